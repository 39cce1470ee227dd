// The per-user folder of the game's own files: rescue files, copies kept aside, an in-place save's copy.
#pragma once

#include "AtomicWrite.h"

#include <QString>

namespace results {

// The folder, made when missing: $XDG_DATA_HOME/zorvandika, by default
// ~/.local/share/zorvandika. Throws ResultsError when there is none.
QString DataFolder();

namespace disk {

// The folder's path, whether it is there or not; empty where there is none.
QString DataFolderPath();

// Opens the folder, made first when `make` is set; 0 or the system's error, ENOENT where there is
// none or none can be made.
int OpenDataFolder(bool make, Folder &data);

}  // namespace disk

}  // namespace results
