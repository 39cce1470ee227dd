// The rescue file in the per-user data folder.
#include "RescueFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

QString RescueFile::Save(const results::ResultsList &list, std::string_view lastPlayerName) {
    if (store_) {
        // The store remembers the file it wrote, and replaces it the next time.
        store_->Save(list, lastPlayerName);
        return path_;
    }
    const QString stem = results::DataFolder() + QLatin1Char('/') + QLatin1String(results::ResultsFileName) +
                         QLatin1Char('.') +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd'T'HH-mm-ss"));
    // The name is taken by creating the file before the save, so two rescues in one second never write
    // over each other.
    for (int n = 1; n <= 100; ++n) {
        const QString path = n == 1 ? stem : stem + QStringLiteral("-%1").arg(n);
        QFile claim(path);
        if (claim.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            claim.close();
            results::ResultsStore store(path);
            try {
                store.Save(list, lastPlayerName);
            } catch (...) {
                QFile::remove(path);
                throw;
            }
            store_.emplace(std::move(store));
            path_ = path;
            return path_;
        }
        if (!QFileInfo(path).isSymLink() && !QFileInfo::exists(path))
            break;  // free, but not writable
    }
    throw results::ResultsError("Cannot create file " + stem.toStdString());
}
