// Where the results go when the game has to end and its results file cannot be written.
#pragma once

#include <QString>
#include <string_view>

#include "ResultsList.h"

// Saves the name line and the list, the bytes a results file would get, into a new file in the per-user
// data folder ($XDG_DATA_HOME/zorvandika/, by default ~/.local/share/zorvandika/), named after the local
// time ("Zorvandika.result.2026-12-15T10-44-24", then "-2", "-3" … when that is taken); an existing file
// is never written over. Returns the file's path; throws results::ResultsError when it cannot be written.
QString SaveRescueFile(const results::ResultsList &list, std::string_view lastPlayerName);
