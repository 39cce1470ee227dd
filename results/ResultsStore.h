// Reading and writing the results file on disk through Qt's file classes.
#pragma once

#include "ResultsFile.h"

#include <QString>

#include <string_view>

class QSaveFile;

namespace results {

// Loads the results file. When nothing exists by that name the game starts afresh: the list holds
// the header line and the name is "Player". A file that cannot be opened or read gives an empty
// list, an empty name and the error "Cannot open file <fileName>".
Loaded LoadResultsFile(const QString &fileName = QString::fromLatin1(ResultsFileName));

// Saves the name line and the list. The file is written beside the old one and put in its place
// only when complete, so a failed save keeps the previous file and leaves nothing behind.
// Throws ResultsError("Cannot create file <fileName>") when the file cannot be opened for writing
// and ResultsError("Stream write error") when writing it fails.
void SaveResultsFile(const ResultsList &list, std::string_view lastPlayerName,
                     const QString &fileName = QString::fromLatin1(ResultsFileName));

// The same into a save file that has its name but is not open yet; the way to hand in a file whose
// writes fail.
void SaveResultsFile(const ResultsList &list, std::string_view lastPlayerName, QSaveFile &file);

} // namespace results
