// The results file of one run: what a load takes, what a save may replace, and what it keeps aside.
#pragma once

#include "FileNames.h"
#include "FileState.h"
#include "KeepAside.h"
#include "ResultsFile.h"

#include <QString>

#include <sys/stat.h>

#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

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
    // created, replaced or kept aside, and ResultsError("Stream write error") when writing it fails.
    // Returns a warning
    // for the player's terminal when the save succeeded but may not outlast a power cut (its folder,
    // or the file written in place, could not be flushed), or an empty string.
    std::string Save(const ResultsList &list, std::string_view lastPlayerName);

    // The clock that names a kept-aside copy.
    LocalClock Clock = LocalTimeNow;

private:
    // The results of the copy that an in-place save of the file (with the given leaf and state) left
    // in the data folder, where the load takes them instead of the file's: the file, whose bytes
    // are given where it could be read, is cut short on the way to them or holds something else.
    std::optional<Loaded> LoadCopy(const std::string &leaf, const struct stat &file,
                                   const std::string *bytes);
    // Why the file now at the name, in the state given, is kept aside before a save replaces it;
    // nothing when it may go.
    std::optional<KeptAside> AsideFor(const FileState &now) const;
    // Clears the way in the open data folder for an in-place save's copy of the file: a copy there
    // that is not the store's own is kept aside first. False when that cannot be done.
    bool MakeWayForCopy(int data, const std::string &leaf, const struct stat &file);
    // Writes the results into the file open as fd, at path, in state `file`, keeping its owner and
    // mode. The new bytes are first made safe as a copy in the data folder, where it takes one, so that
    // a write that fails once the file is cut leaves a whole file for the next load.
    std::string SaveInPlace(int fd, const std::string &path, const struct stat &file, const ResultsList &list,
                            std::string_view lastPlayerName);
    // Makes the file just written the one the next save may replace; `flushed`: it is on the disk.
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
    // The new file of a killed save that the load took instead of the older file at the name, and its
    // state: the first save that puts the results in place removes it.
    std::optional<std::pair<std::string, FileState>> leftover_;
    // False when the load could not tell whether a killed save left a newer file: the folder could
    // not be walked, the newest such file not read, or what stands at the name not looked at.
    bool leftoversKnown_ = true;
    // The in-place save's copy whose results the store has (taken by the load, or written by a
    // save) and its state: a save may write over it, and removes it once the file holds them.
    std::optional<std::pair<std::string, FileState>> copy_;
    // The file at the name lacks the results of copy_ (it was cut short on the way to them, or holds
    // something else): the copy, or one that holds them too, stays until a save writes them.
    bool fileLacksCopy_ = false;
    // Why a copy of an in-place save that the load could not take is kept aside at the save.
    std::optional<KeptAside> copyAside_;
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
