// The new files that saves killed before putting them in place left beside a results file.
#pragma once

#include "FileState.h"
#include "ResultsFile.h"

#include <QDateTime>

#include <sys/stat.h>

#include <optional>
#include <string>

namespace results::disk {

// A new file that a killed save left under its temporary name, in the state it was read in.
struct Leftover {
    std::string path;
    FileState state;
};

// What a load found of the killed saves' new files, which its saves act on.
struct LeftoverSearch {
    bool known = true;              // false: a newer one may be there, which could not be found or read
    std::optional<Leftover> found;  // the one whose results the load took instead of the file's
};

// A save killed after it named its new file and before the file took the results file's place leaves it,
// complete and flushed, under that name beside the older file: it holds the newest results there are.
// Finds the newest such file in folder that is newer than `than` (the file at the name, where there is
// one) and loads whole, and puts its results in `loaded`.
LeftoverSearch FindLeftover(const std::string &folder, const std::string &leaf, const struct stat *than,
                            Loaded &loaded);

// Keeps aside as unreadable every killed save's new file in the folder that is newer than the file
// `than` (every one where there is none), and then takes away its own name, which the copy stands
// for; false when the folder could not be walked or a file could not be kept.
bool KeepLeftoversAside(int folder, const std::string &leaf, const struct stat *than, const QDateTime &now);

}  // namespace results::disk
