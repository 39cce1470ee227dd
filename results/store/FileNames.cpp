// Paths taken apart, names dated, and the store's clock.
#include "FileNames.h"

#include <QFile>

namespace results {

QDateTime LocalTimeNow() { return QDateTime::currentDateTime(); }

namespace disk {

std::string Encoded(const QString &fileName) { return QFile::encodeName(fileName).toStdString(); }

std::pair<std::string, std::string> SplitPath(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    // A slash at offset 0 is the root folder itself: "/scores" gives "/" and "scores", where the
    // substring before the slash would be empty.
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string TimeStamp(const QDateTime &time) {
    // Whole seconds only, so two files made within one second get equal stamps.
    return time.toString(QStringLiteral("yyyy-MM-dd'T'HH-mm-ss")).toStdString();
}

}  // namespace disk

}  // namespace results
