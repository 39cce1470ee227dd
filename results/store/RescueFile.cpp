// The rescue file in the per-user data folder, named and dated as the store names its copies.
#include "RescueFile.h"

#include "DataFolder.h"
#include "Descriptor.h"
#include "SystemCalls.h"

#include <fcntl.h>

#include <cerrno>
#include <string>

namespace results {

QString RescueFile::Save(const ResultsList &list, std::string_view lastPlayerName) {
    if (store_) {
        // The store remembers the file it wrote, and replaces it the next time.
        store_->Save(list, lastPlayerName);
        return path_;
    }
    const QString folder = DataFolder() + QLatin1Char('/');
    const std::string stem = std::string(ResultsFileName) + '.' + disk::TimeStamp(Clock());
    // The name is taken by creating the file before the save, so two rescues in one second never write
    // over each other.
    std::string name;
    const int claimed = disk::FirstFreeName(stem, [&](const std::string &free) {
        const base::Descriptor claim(
            base::sys::Open(disk::Encoded(folder + QString::fromStdString(free)).c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!claim)
            return errno;
        name = free;
        return 0;
    });
    if (claimed != 0)
        throw ResultsError("Cannot create file " + (folder + QString::fromStdString(stem)).toStdString());
    const QString path = folder + QString::fromStdString(name);
    ResultsStore store(path);
    try {
        store.Save(list, lastPlayerName);
    } catch (...) {
        base::sys::UnlinkAt(AT_FDCWD, disk::Encoded(path).c_str(), 0);
        throw;
    }
    store_.emplace(std::move(store));
    path_ = path;
    return path_;
}

}  // namespace results
