// Reading and writing the results file on disk: only a regular file, links followed with care, atomic saves.
#pragma once

#include "ResultsFile.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <future>
#include <string_view>

namespace results {

// The results file of one run: it is loaded once and saved at every close. The name is taken as
// given, relative to the current folder when it is relative.
//
// Only a regular file is read or replaced, by its name or through links to one. Anything else by
// that name (a folder, a FIFO, a socket, a device, a dangling link, a link that another user put
// in a shared sticky folder such as the system's temporary folder) cannot be opened at load and
// cannot be created at save, and is left as it is.
class ResultsStore {
public:
    explicit ResultsStore(QString fileName = QString::fromLatin1(ResultsFileName));

    // When nothing exists by that name the game starts afresh: the list holds the header line and
    // the name is "Player". A file that cannot be opened or read gives an empty list, an empty
    // name and the error "Cannot open file <fileName>"; damaged data are decoded as far as they go.
    Loaded Load();

    // Saves the name line and the list. The file is written beside the old one and put in its
    // place only when complete and flushed, so a failed save keeps the previous file and leaves
    // nothing behind; the replaced file's owner and mode are kept, and a save that could not keep
    // the owner is refused. Where the folder allows no new file the file is written in place.
    // A file that the load did not read whole and intact is first kept aside in its folder, once
    // per run, as "<name>.damaged-<local time>" (or ".unreadable-"), never over an earlier one.
    // Throws ResultsError("Cannot create file <fileName>") when the file cannot be created,
    // replaced or kept aside, and ResultsError("Stream write error") when writing it fails.
    void Save(const ResultsList &list, std::string_view lastPlayerName);

    // The clock that names a kept-aside copy, in local time.
    std::function<QDateTime()> Clock = [] { return QDateTime::currentDateTime(); };

private:
    QString fileName_;
    // What the file on disk is called when it is kept aside ("damaged", "unreadable"), or null
    // when it needs no keeping aside: it loaded whole, or it has been kept aside already.
    const char *keepAside_ = nullptr;
};

// A load with the store that made it, which remembers for its saves what the load found.
struct StoreLoad {
    ResultsStore store;
    Loaded loaded;
};

// Starts loading on a thread of its own, so that reading and inflating a large file goes on beside
// whatever the program does meanwhile; where no thread can be had, the load runs when the outcome is
// first asked for. It reads only the file and needs no application object.
std::future<StoreLoad> StartLoad(QString fileName = QString::fromLatin1(ResultsFileName));

// A load by a store of its own.
Loaded LoadResultsFile(const QString &fileName = QString::fromLatin1(ResultsFileName));

// A save by a store of its own: the same checks, nothing kept aside. Serves any path, a new file
// in another folder too.
void SaveResultsFile(const ResultsList &list, std::string_view lastPlayerName,
                     const QString &fileName = QString::fromLatin1(ResultsFileName));

} // namespace results
