// The rescue file in the per-user data folder.
#include "RescueFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "ResultsStore.h"

QString SaveRescueFile(const results::ResultsList &list, std::string_view lastPlayerName) {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        throw results::ResultsError("No folder for a rescue file");
    const QString folder = data + QStringLiteral("/zorvandika");
    if (!QDir().mkpath(folder))
        throw results::ResultsError("Cannot create folder " + folder.toStdString());
    const QString stem = folder + QLatin1Char('/') + QLatin1String(results::ResultsFileName) + QLatin1Char('.') +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd'T'HH-mm-ss"));
    // The name is taken by creating the file before the save, so two rescues in one second never write
    // over each other.
    for (int n = 1; n <= 100; ++n) {
        const QString path = n == 1 ? stem : stem + QStringLiteral("-%1").arg(n);
        QFile claim(path);
        if (claim.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            claim.close();
            try {
                results::SaveResultsFile(list, lastPlayerName, path);
            } catch (...) {
                QFile::remove(path);
                throw;
            }
            return path;
        }
        if (!QFileInfo(path).isSymLink() && !QFileInfo::exists(path))
            break;  // free, but not writable
    }
    throw results::ResultsError("Cannot create file " + stem.toStdString());
}
