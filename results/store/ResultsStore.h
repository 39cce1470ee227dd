// The results file of one run: what a load takes, what a save may replace, and what it keeps aside.
#pragma once

#include "FileNames.h"
#include "FileState.h"
#include "InPlaceCopy.h"
#include "KeepAside.h"
#include "KilledSaves.h"
#include "ResultsFile.h"

#include <QString>

#include <sys/stat.h>

#include <future>
#include <optional>
#include <string>
#include <string_view>

namespace results {

// The results file of one run: it is loaded once and saved at every close. The name is taken as
// given, relative to the current folder when it is relative.
//
// Only a regular file is read or replaced, by its name or through links to one. Anything else by
// that name (a folder, a FIFO, a socket, a device, a dangling link, a link that another user put
// in a shared sticky folder such as the system's temporary folder) cannot be opened at load and
// cannot be created at save, and is left as it is.
//
// A save replaces only the file the load read whole, or the file an earlier save of the store
// wrote. A save killed after naming its new file and before putting it in place leaves it beside the
// older one; the next load takes that newer file, and the next save puts it in place. A save in place
// that fails once the file is cut leaves the new file whole in the per-user data folder, and the
// next load takes that. Any other file at the name is kept aside first, beside it as
// "<name>.<damaged|unreadable|changed>-<local time>" (never over an earlier copy), or in the
// per-user data folder when its folder allows no new file; bytes that are kept aside already are
// not copied again. So is a newer file of a killed save, or an in-place save's copy, that the load
// could not read or find. Lists are never merged: the other file is kept whole, beside the game's
// own.
class ResultsStore {
public:
    explicit ResultsStore(QString fileName = QString::fromLatin1(ResultsFileName));

    // When nothing exists by that name the game starts afresh: the list holds the header line and
    // the name is "Player". A file that cannot be opened or read gives an empty list, an empty
    // name and the error "Cannot open file <fileName>"; damaged data are decoded as far as they go.
    Loaded Load();

    // Saves the name line and the list. The file is written beside the old one and put in its
    // place only when complete and flushed, so a failed save keeps the previous file and leaves
    // nothing behind; the replaced file's owner and mode are kept. Where the folder allows no new
    // file, or the new file could not keep the old one's owner, the file is written in place, once
    // its new bytes are safe in the data folder: a write that fails after the file is cut leaves
    // that copy for the next load (where the data folder takes no copy, the file is written all the
    // same, unprotected). Throws ResultsError("Cannot create file <fileName>") when the file cannot be
    // created, replaced or kept aside, or another copy in the data folder that the next load would
    // take instead of it cannot be kept aside; and ResultsError("Stream write error") when writing it
    // fails. Returns a warning for the player's terminal when the save succeeded but may not outlast a
    // power cut (its folder, or the file written in place, could not be flushed), or an empty string.
    std::string Save(const ResultsList &list, std::string_view lastPlayerName);

    // The clock that names a kept-aside copy.
    LocalClock Clock = LocalTimeNow;

private:
    // Why the file now at the name, in the state given, is kept aside before a save replaces it;
    // nothing when it may go.
    std::optional<KeptAside> AsideFor(const FileState &now) const;
    // Writes the results into the file open as fd, at path, in state `file`, keeping its owner and
    // mode. The new bytes are first made safe as a copy in the data folder (disk::InPlaceCopy).
    std::string SaveInPlace(int fd, const std::string &path, const struct stat &file, const ResultsList &list,
                            std::string_view lastPlayerName);
    // Makes the file now at the name, in the state given, the store's own: the one the next save may
    // replace, whatever it holds.
    void Own(const FileState &now);
    // The file just written holds the results: it is the store's own, and what stood for the results
    // while it did not goes; `flushed`: it is on the disk.
    void Wrote(const FileState &written, bool flushed);

    QString fileName_;
    // What the store last found at the name, or wrote there.
    enum class Seen {
        Anything,  // neither loaded nor saved: whatever regular file is there may be replaced
        Nothing,   // certainly no regular file
        File,      // the file in file_
        Unknown,   // the load could not tell
    } seen_ = Seen::Anything;
    FileState file_;
    // Why the file in file_ is kept aside even unchanged: it did not load whole.
    std::optional<KeptAside> loadedAside_;
    // The state already kept aside in this run, which a failed save leaves at the name.
    std::optional<FileState> keptAside_;
    // What the load found of the killed saves' new files: whether it could tell, and the one it took,
    // which the first save that puts the results in place removes.
    disk::LeftoverSearch leftovers_;
    // The in-place save's copy of the file.
    disk::InPlaceCopy copy_;
};

// A load with the store that made it, which remembers for its saves what the load found.
struct StoreLoad {
    ResultsStore store;
    Loaded loaded;
};

// Starts loading on a thread of its own, so that reading and inflating a large file goes on beside
// whatever the program does meanwhile; where no thread can be had, the load runs when the outcome is
// first asked for. It only reads, and needs no application object.
std::future<StoreLoad> StartLoad(QString fileName = QString::fromLatin1(ResultsFileName));

}  // namespace results
