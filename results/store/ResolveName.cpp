// Resolving a results file's name: links followed only where another user cannot have planted them.
#include "ResolveName.h"

#include "FileNames.h"
#include "SystemCalls.h"

#include <unistd.h>

#include <cerrno>
#include <optional>

namespace results::disk {

namespace {

// As many links as the kernel follows on one path.
constexpr int MaxLinks = 40;

// In a world-writable sticky folder (the system's temporary folder, say) a link is followed only
// when it belongs to this user or to the folder's owner, the rule Linux applies to opening through
// links there: otherwise another user could plant a link that makes a save write over a file of
// the planter's choosing. Nothing when the folder cannot be looked at.
std::optional<bool> MayFollow(const std::string &folder, const struct stat &link) {
    struct stat dir;
    if (base::sys::Stat(folder.c_str(), &dir) != 0)
        return std::nullopt;
    const bool shared = (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
    return !shared || link.st_uid == ::geteuid() || link.st_uid == dir.st_uid;
}

// The target of a link, or an empty string when it cannot be read.
std::string LinkTarget(const std::string &path, const struct stat &link) {
    std::string to(static_cast<std::size_t>(link.st_size > 0 ? link.st_size : 64), '\0');
    for (;;) {
        const ssize_t got = base::sys::ReadLink(path.c_str(), to.data(), to.size());
        if (got < 0)
            return {};
        if (static_cast<std::size_t>(got) < to.size()) {
            to.resize(static_cast<std::size_t>(got));
            return to;
        }
        to.resize(to.size() * 2);
    }
}

}  // namespace

Target Resolve(std::string path) {
    for (int links = 0; links <= MaxLinks; ++links) {
        const auto [folder, leaf] = SplitPath(path);
        struct stat st;
        if (leaf.empty() || leaf == "." || leaf == "..")
            return {Target::Refused, path};
        if (base::sys::Lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT && errno != ENOTDIR)
                return {Target::Failed, path};
            return {links == 0 ? Target::Free : Target::Refused, path};
        }
        if (S_ISREG(st.st_mode))
            return {Target::Regular, path, st};
        if (!S_ISLNK(st.st_mode))
            return {Target::Refused, path};
        const std::optional<bool> may = MayFollow(folder, st);
        if (!may || !*may)
            return {may ? Target::Refused : Target::Failed, path};
        const std::string to = LinkTarget(path, st);
        if (to.empty())
            return {Target::Failed, path};
        // A relative target is relative to the link's own folder.
        path = to.front() == '/' || folder == "." ? to : folder + '/' + to;
    }
    return {Target::Refused, path};
}

}  // namespace results::disk
