// Writing a file whole before anybody sees it: the folder it goes in, the new file, its owner and
// mode, and the flushes that make it outlast a power cut.
#pragma once

#include "Descriptor.h"
#include "ResultsList.h"

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace results::disk {

// Writes all of data, however the system splits it; false on the first failure, with errno set.
bool WriteAll(int fd, const char *data, std::size_t size);

// Compresses the name line and the list into fd and flushes it to the disk. Throws
// ResultsError("Stream write error") when that fails.
void WriteResults(int fd, const ResultsList &list, std::string_view lastPlayerName);

// The folder a file is written in, open for the calls that work beside the file and for flushing
// the folder itself once a new file has been put in place.
struct Folder {
    std::string path;
    base::Descriptor fd;
    bool flushable = true;
};

// Opens the folder at path; false, with errno set, when it cannot be.
bool OpenFolder(const std::string &path, Folder &folder);

// Flushes the folder's entries, so that a power cut cannot bring back the file a save replaced.
bool FlushFolder(const Folder &folder);

// A new file that nobody sees before it takes a file's place: unnamed where the system allows, so
// that a process killed while writing it leaves nothing behind, and otherwise under a temporary name
// that is removed unless the file is put in place. Once complete and flushed it is named, then
// renamed into place: a process killed between the two leaves it whole under the temporary name,
// "<leaf>.new-<digits>", where the next load looks for a results file's own.
class NewFile {
public:
    explicit NewFile(int folder) : folder_(folder) {}
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;
    ~NewFile();

    int fd() const { return fd_.get(); }

    // Creates the file with the given mode (less the umask); 0 or the system's error.
    int Create(const std::string &leaf, mode_t mode);

    // Puts the written file in leaf's place in one step.
    bool Replace(const std::string &leaf);

private:
    int folder_;
    base::Descriptor fd_;
    std::string name_;  // empty while the file has no name of its own
};

// Gives the new file the replaced file's owner, group and mode; 0 or the system's error. The owner
// must be kept: a save by a user who may write to another user's file must not make it the
// saver's own. The group is kept where the system lets the saver set it.
int TakeOwnerAndMode(int fd, const struct stat &old);

}  // namespace results::disk
