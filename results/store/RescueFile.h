// Where the results go when the game has to end and its results file cannot be written.
#pragma once

#include "FileNames.h"
#include "ResultsList.h"
#include "ResultsStore.h"

#include <QString>

#include <optional>
#include <string_view>

namespace results {

// The rescue file of one run, in the per-user data folder ($XDG_DATA_HOME/zorvandika/, by default
// ~/.local/share/zorvandika/).
class RescueFile {
public:
    // Saves the name line and the list, the bytes a results file would get. The first save makes a
    // new file named after the local time ("Zorvandika.result.2026-12-15T10-44-24", then "-2", "-3" …
    // when that is taken), so an existing file is never written over; later saves write the same file
    // again with the results as they are then. Returns the file's path; throws ResultsError when it
    // cannot be written.
    QString Save(const ResultsList &list, std::string_view lastPlayerName);

    // Whether a save has written the file.
    bool Written() const { return store_.has_value(); }

    // The clock that names the file, as the store's names its copies.
    LocalClock Clock = LocalTimeNow;

private:
    QString path_;
    std::optional<ResultsStore> store_;
};

}  // namespace results
