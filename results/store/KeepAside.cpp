// Copies kept aside: a second name of the file or a copy of its bytes, found again by their names.
#include "KeepAside.h"

#include "AtomicWrite.h"
#include "DataFolder.h"
#include "Descriptor.h"
#include "FileNames.h"
#include "FolderWalk.h"
#include "OpenFlags.h"
#include "SystemCalls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace results::disk {

namespace {

// The word in a copy's name that says why it was kept.
const char *Word(KeptAside why) {
    switch (why) {
    case KeptAside::Damaged:
        return "damaged";
    case KeptAside::Unreadable:
        return "unreadable";
    case KeptAside::Changed:
        return "changed";
    }
    return "kept";
}

// Whether name is one that KeepAside gives a copy of leaf: "<leaf>.<word>-…".
bool IsAsideName(std::string_view name, std::string_view leaf) {
    if (!name.starts_with(leaf) || name.substr(leaf.size(), 1) != ".")
        return false;
    name.remove_prefix(leaf.size() + 1);
    for (const KeptAside why : {KeptAside::Damaged, KeptAside::Unreadable, KeptAside::Changed}) {
        const std::string_view word = Word(why);
        if (name.starts_with(word) && name.substr(word.size(), 1) == "-")
            return true;
    }
    return false;
}

// Whether the files open as a and b hold the same bytes.
bool SameBytes(int a, int b) {
    char blockA[65536], blockB[sizeof blockA];
    for (off_t at = 0;;) {
        const ssize_t gotA = base::sys::PRead(a, blockA, sizeof blockA, at);
        const ssize_t gotB = base::sys::PRead(b, blockB, sizeof blockB, at);
        if (gotA < 0 || gotA != gotB || std::memcmp(blockA, blockB, static_cast<std::size_t>(gotA)) != 0)
            return false;
        if (gotA == 0)
            return true;
        at += gotA;
    }
}

// Whether folder holds, under a name KeepAside gives leaf's copies, the file st itself or a copy of
// its bytes, which are read through source where it is open. Where that cannot be told, it does not.
bool HoldsCopy(int folder, const std::string &leaf, const struct stat &st, int source) {
    const auto isAside = [&](std::string_view name) { return IsAsideName(name, leaf); };
    return ForEachFile(folder, ".", isAside, [&](int listing, const char *name, const struct stat &other) {
               if (SameFile(other, st))
                   return Walk::Found;
               if (source < 0 || other.st_size != st.st_size)
                   return Walk::Nothing;
               const base::Descriptor copy(
                   base::sys::OpenAt(listing, name, O_RDONLY | O_NOFOLLOW | OpenFlags));
               return copy && SameBytes(source, copy.get()) ? Walk::Found : Walk::Nothing;
           }) == Walk::Found;
}

// Copies the bytes of source into a new file name in folder; 0 or the system's error, with no
// file left behind.
int CopyInto(int source, int folder, const std::string &name, mode_t mode) {
    const base::Descriptor to(
        base::sys::OpenAt(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | OpenFlags, mode));
    if (!to)
        return errno;
    char block[65536];
    int error = 0;
    for (off_t at = 0; error == 0;) {
        const ssize_t got = base::sys::PRead(source, block, sizeof block, at);
        if (got == 0)
            break;
        if (got < 0 || !WriteAll(to.get(), block, static_cast<std::size_t>(got)))
            error = errno;
        at += got;
    }
    if (error == 0 && base::sys::Fsync(to.get()) != 0)
        error = errno;
    if (error != 0)
        base::sys::UnlinkAt(folder, name.c_str(), 0);
    return error;
}

// The errors that say a folder takes no new file.
bool NoRoom(int error) {
    return error == EACCES || error == EPERM || error == EROFS || error == ENOSPC || error == EDQUOT;
}

}  // namespace

bool KeepAside(int folder, const std::string &name, const std::string &leaf, KeptAside why,
               const QDateTime &now, const struct stat &st, bool mayLink) {
    base::Descriptor source(base::sys::OpenAt(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | OpenFlags));
    struct stat opened;
    // A file that cannot be read can be kept only by a second name.
    if (source && (base::sys::Fstat(source.get(), &opened) != 0 || !SameFile(opened, st)))
        source.Reset();
    const int from = source ? source.get() : -1;
    Folder data;
    OpenDataFolder(false, data);
    if (HoldsCopy(folder, leaf, st, from) || (data.fd && HoldsCopy(data.fd.get(), leaf, st, from)))
        return true;

    const std::string stem = leaf + '.' + Word(why) + '-' + TimeStamp(now);
    const mode_t mode = st.st_mode & 0777;
    const int beside = FirstFreeName(stem, [&](const std::string &aside) {
        if (mayLink) {
            if (base::sys::LinkAt(folder, name.c_str(), folder, aside.c_str(), 0) == 0)
                return 0;
            // A file system without hard links, or too many of them to this file: a copy will do.
            if (errno != EPERM && errno != EMLINK && errno != EOPNOTSUPP)
                return errno;
        }
        return from < 0 ? EBADF : CopyInto(from, folder, aside, mode);
    });
    if (beside == 0)
        return true;
    if (!NoRoom(beside) || from < 0)
        return false;
    if (!data.fd && OpenDataFolder(true, data) != 0)
        return false;
    return FirstFreeName(stem, [&](const std::string &aside) {
               return CopyInto(from, data.fd.get(), aside, mode);
           }) == 0;
}

void RemoveIfSame(int folder, const std::string &name, const FileState &was) {
    struct stat st;
    if (base::sys::FstatAt(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && StateOf(st) == was)
        base::sys::UnlinkAt(folder, name.c_str(), 0);
}

}  // namespace results::disk
