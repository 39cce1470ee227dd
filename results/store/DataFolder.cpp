// Finding, making and opening the per-user data folder.
#include "DataFolder.h"

#include "FileNames.h"
#include "ResultsFile.h"
#include "SystemCalls.h"

#include <QStandardPaths>

#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace results {

QString DataFolder() {
    const QString folder = disk::DataFolderPath();
    if (folder.isEmpty())
        throw ResultsError("No per-user data folder");
    // Each missing folder on the way is made in turn, as the shell's mkdir -p does, private to this
    // user as the folders of per-user data are meant to be.
    const std::string path = disk::Encoded(folder);
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        if (base::sys::Mkdir(path.substr(0, end).c_str(), 0700) != 0 && errno != EEXIST)
            break;
        if (end == std::string::npos)
            break;
    }
    struct stat st;
    if (base::sys::Stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw ResultsError("Cannot create folder " + folder.toStdString());
    return folder;
}

namespace disk {

QString DataFolderPath() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data.isEmpty() ? data : data + QStringLiteral("/zorvandika");
}

int OpenDataFolder(bool make, Folder &data) {
    QString path;
    try {
        path = make ? DataFolder() : DataFolderPath();
    } catch (const ResultsError &) {
        return ENOENT;
    }
    if (path.isEmpty())
        return ENOENT;
    return OpenFolder(Encoded(path), data) ? 0 : errno;
}

}  // namespace disk

}  // namespace results
