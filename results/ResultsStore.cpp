// Loading and saving the results file: the file system around the byte-level codec.
#include "ResultsStore.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace results {

Loaded LoadResultsFile(const QString &fileName)
{
    const QFileInfo info(fileName);
    // A dangling link is something by that name as well: it is reported, not replaced.
    if (!info.exists() && !info.isSymLink()) {
        Loaded fresh;
        fresh.list.Add(ResultsHeader);
        fresh.LastPlayerName = "Player";
        return fresh;
    }
    QFile file(fileName);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    if (!file.isOpen() || file.error() != QFileDevice::NoError) {
        Loaded unreadable;
        unreadable.error = "Cannot open file " + fileName.toStdString();
        return unreadable;
    }
    file.close();
    return DecodeResults(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

void SaveResultsFile(const ResultsList &list, std::string_view lastPlayerName, const QString &fileName)
{
    QSaveFile file(fileName);
    SaveResultsFile(list, lastPlayerName, file);
}

void SaveResultsFile(const ResultsList &list, std::string_view lastPlayerName, QSaveFile &file)
{
    if (!file.open(QIODevice::WriteOnly))
        throw ResultsError("Cannot create file " + file.fileName().toStdString());
    // Cancelling before commit makes QSaveFile remove the temporary file and keep the old one.
    const auto discard = [&file] {
        file.cancelWriting();
        file.commit();
    };
    try {
        CompressResults(ResultsFilePieces(list, lastPlayerName), [&file](const char *data, std::size_t size) {
            return file.write(data, static_cast<qint64>(size)) == static_cast<qint64>(size);
        });
    } catch (const ResultsError &) {
        discard();
        throw;
    }
    // commit() flushes too, but it has been seen to rename a partly written file when that final
    // flush failed, so the flush is done and checked here first.
    if (!file.flush()) {
        discard();
        throw ResultsError("Stream write error");
    }
    if (!file.commit())
        throw ResultsError("Stream write error");
}

} // namespace results
