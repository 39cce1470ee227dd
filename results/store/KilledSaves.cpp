// Finding the killed saves' new files by their names, loading the newest, keeping them aside.
#include "KilledSaves.h"

#include "FileState.h"
#include "FolderWalk.h"
#include "KeepAside.h"
#include "ReadFile.h"

#include <fcntl.h>

#include <string_view>
#include <utility>
#include <vector>

namespace results::disk {

namespace {

// The killed saves' new files of leaf in the folder at path (relative to `at`): "<leaf>.new-<digits>",
// regular files, each with its state. Nothing when the folder could not be walked.
std::optional<std::vector<std::pair<std::string, struct stat>>> Leftovers(int at, const char *path,
                                                                          const std::string &leaf) {
    const std::string prefix = leaf + ".new-";
    const auto isNew = [&](std::string_view name) {
        return name.starts_with(prefix) && name.size() > prefix.size() &&
               name.find_first_not_of("0123456789", prefix.size()) == std::string_view::npos;
    };
    std::vector<std::pair<std::string, struct stat>> found;
    const Walk walk = ForEachFile(at, path, isNew, [&](int, const char *name, const struct stat &st) {
        found.emplace_back(name, st);
        return Walk::Nothing;
    });
    if (walk == Walk::Unknown)
        return std::nullopt;
    return found;
}

}  // namespace

LeftoverSearch FindLeftover(const std::string &folder, const std::string &leaf, const struct stat *than,
                            Loaded &loaded) {
    const auto all = Leftovers(AT_FDCWD, folder.c_str(), leaf);
    if (!all)
        return {false, {}};
    const std::pair<std::string, struct stat> *newest = nullptr;
    for (const auto &leftover : *all) {
        if ((!than || NewerThan(leftover.second, *than)) &&
            (!newest || NewerThan(leftover.second, newest->second)))
            newest = &leftover;
    }
    if (!newest)
        return {};
    const std::string path = folder == "." ? newest->first : folder + '/' + newest->first;
    std::string bytes;
    struct stat st;
    if (ReadRegularFile(path, bytes, st) != Read::Done || !SameFile(st, newest->second))
        return {false, {}};
    Loaded found = DecodeResults(bytes);
    // One that does not load whole was cut short by its kill: the older file is the one to take.
    if (!found.Error.empty() || !found.Whole)
        return {};
    loaded = std::move(found);
    return {true, Leftover{path, StateOf(st)}};
}

bool KeepLeftoversAside(int folder, const std::string &leaf, const struct stat *than, const QDateTime &now) {
    const auto all = Leftovers(folder, ".", leaf);
    if (!all)
        return false;
    for (const auto &[name, st] : *all) {
        if (than && !NewerThan(st, *than))
            continue;
        if (!KeepAside(folder, name, leaf, KeptAside::Unreadable, now, st, true))
            return false;
        RemoveIfSame(folder, name, StateOf(st));
    }
    return true;
}

}  // namespace results::disk
