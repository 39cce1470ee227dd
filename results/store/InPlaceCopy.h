// The copy of its new bytes that a save in place keeps in the per-user data folder while it writes the file.
#pragma once

#include "FileState.h"
#include "KeepAside.h"
#include "ResultsFile.h"

#include <QDateTime>

#include <sys/stat.h>

#include <optional>
#include <string>

namespace results::disk {

// A save that cannot put a new file in the results file's place (its folder takes no new file, or the
// new file could not keep another user's ownership) writes into the file itself. Its new bytes first go,
// complete and flushed, into a copy in the data folder named after the file's leaf, device and inode, so
// that a write that fails once the file is cut leaves the next load a whole file to take; the copy goes
// once the file holds its bytes and is on the disk. This is what a store knows of the copy for its file,
// from the load on, and what each save does with it.
class InPlaceCopy {
public:
    // What a load takes from the copy instead of the file.
    struct Taken {
        Loaded loaded;
        // Why the file is kept aside before a save writes over it: it holds something the copy lacks, or
        // it could not be read. Nothing where it is cut short on the way to the copy's bytes.
        std::optional<KeptAside> fileAside;
    };

    // Looks for the copy of the file (its leaf, its state, and its bytes where it could be read), and
    // takes it where the file is cut short on the way to its bytes or holds something else.
    std::optional<Taken> Load(const std::string &leaf, const struct stat &file, const std::string *bytes);

    // The load could not tell what stands at the name, and so whether there is a copy for it.
    void Unseen();

    // Before a save puts a new file (a new inode) in the file's place, which would cut the copy off from
    // its file for good: keeps aside a copy the load found and could not take. False when the data folder
    // could not be looked at or the copy not be kept.
    bool KeepAsideUntaken(const std::string &leaf, const struct stat &file, const QDateTime &now);

    // What writing the copy came to.
    enum class Written {
        Copied,       // the copy holds the bytes, flushed with its folder
        Unprotected,  // the data folder takes no copy: the file may only be written without one
        Refused,      // a copy there that is not the store's could not be kept aside, or the folder not
                      // flushed: the file must not be written
    };
    // Writes `bytes`, the file's new bytes, as its copy before a save cuts the file. A copy there that
    // the store does not know is kept aside first (as changed), since the next load would take it over
    // the file the save writes.
    Written Write(const std::string &leaf, const struct stat &file, const std::string &bytes,
                  const QDateTime &now);

    // The file was left as it was: a copy written for it goes, unless the file lacks its results.
    void Drop();
    // A write into the file failed once it was cut: the file lacks the results of whatever copy there is,
    // which stays for the next load.
    void FileCut();
    // The file holds the copy's results now; the copy goes once the file is on the disk (`flushed`).
    void FileWritten(bool flushed);

private:
    // The copy's name in the data folder.
    static std::string Name(const std::string &leaf, const struct stat &file);
    // Clears the copy's name in the open data folder: what stands there that is not the store's own copy
    // is kept aside first. False when that cannot be done.
    bool MakeWay(int data, const std::string &leaf, const struct stat &file, const QDateTime &now);

    enum class State {
        None,     // the store knows of no copy for its file
        Untaken,  // the load found one it could not take (why_), or could not tell whether there is one
        Held,     // the store's own (path_, copy_), whose results the file holds too
        Ahead,    // the store's own, whose results the file lacks: it stays until a save writes them
    } state_ = State::None;
    KeptAside why_ = KeptAside::Unreadable;
    std::string path_;
    FileState copy_;
};

}  // namespace results::disk
