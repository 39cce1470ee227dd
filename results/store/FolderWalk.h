// Looking through a folder's entries, with a failed listing told apart from an empty folder.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string_view>

namespace results::disk {

// What a look through a folder came to.
enum class Walk {
    Found,    // the look found what it was after, and stopped
    Nothing,  // it saw every entry and none was it
    Unknown,  // a call failed: what the folder holds is not known
};

// Calls visit(listing, name) for each entry of the folder at path (relative to `at`) until it
// answers other than Walk::Nothing, and returns that answer. A folder that is missing, or that this
// user may not list (a folder that may be written in but not read, say), holds nothing to find, for
// good: only a failed call leaves open what it holds.
Walk ForEachEntry(int at, const char *path, const std::function<Walk(int listing, const char *name)> &visit);

// The same over the regular files whose names `wanted` accepts, with their state.
Walk ForEachFile(int at, const char *path, const std::function<bool(std::string_view name)> &wanted,
                 const std::function<Walk(int listing, const char *name, const struct stat &st)> &visit);

}  // namespace results::disk
