// Keeping a file whole under a name that says why and when, before a save replaces or writes over it.
#pragma once

#include "FileState.h"

#include <QDateTime>

#include <sys/stat.h>

#include <string>

namespace results {

// Why a file is kept aside before a save replaces it: the bytes a save would otherwise destroy hold
// results the game does not have.
enum class KeptAside {
    Damaged,     // it did not decode whole: the game has only the part before the damage
    Unreadable,  // it could not be read at all
    Changed,     // it is not the file the game read: it appeared, was replaced or was written since
};

namespace disk {

// Keeps the file `name` in folder, whose state is st, as one of leaf's copies under a new name that
// says why and when ("<leaf>.<damaged|unreadable|changed>-<local time>"), never over another file:
// beside it as a second name of the same file where the file system allows and mayLink is set (not
// for a save in place, which writes into the file itself), otherwise as a copy of its bytes, beside
// it or, where its folder takes no new file, in the per-user data folder. Bytes that either folder
// holds under such a name already are not kept again. False when the file could not be kept.
bool KeepAside(int folder, const std::string &name, const std::string &leaf, KeptAside why,
               const QDateTime &now, const struct stat &st, bool mayLink);

// Removes the name in folder where it still stands for the file in state `was`.
void RemoveIfSame(int folder, const std::string &name, const FileState &was);

}  // namespace disk

}  // namespace results
