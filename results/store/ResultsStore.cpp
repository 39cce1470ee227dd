// Loading and saving the results file: the file system around the byte-level codec.
//
// The work is done on descriptors with the system's own calls rather than through QSaveFile,
// because QSaveFile makes a relative name absolute through the current folder's name, which a
// QString cannot hold when that name is not UTF-8 (every save would then go to a mangled path),
// and because a save here must check what it replaces on the very descriptor it writes.
#include "ResultsStore.h"

#include "SystemCalls.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace results {

namespace {

// A descriptor that is closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor() { Reset(); }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void Reset(int fd = -1) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// The flags every open of a results file or its copies shares: a FIFO never blocks the open, a
// terminal never becomes the controlling one, and the descriptor does not outlive the process.
constexpr int OpenFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// The folder part of a path ("." for a bare name) and its last part.
std::pair<std::string, std::string> SplitPath(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

bool SameFile(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

FileState StateOf(const struct stat &st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::int64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec),
            static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

// What stands at a results file's name once links are followed.
struct Target {
    enum Kind {
        Free,     // nothing, not even a link
        Regular,  // a regular file
        Refused,  // something that is no regular file, a link to nothing, or a link not to be followed
        Failed,   // a call failed, so what stands there is not known
    } kind;
    std::string path;   // through the links; relative where they were
    struct stat st {};  // of the regular file
};

// As many links as the kernel follows on one path.
constexpr int MaxLinks = 40;

// In a world-writable sticky folder (the system's temporary folder, say) a link is followed only
// when it belongs to this user or to the folder's owner, the rule Linux applies to opening through
// links there: otherwise another user could plant a link that makes a save write over a file of
// the planter's choosing. Nothing when the folder cannot be looked at.
std::optional<bool> MayFollow(const std::string &folder, const struct stat &link) {
    struct stat dir;
    if (sys::Stat(folder.c_str(), &dir) != 0)
        return std::nullopt;
    const bool shared = (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
    return !shared || link.st_uid == ::geteuid() || link.st_uid == dir.st_uid;
}

// The target of a link, or an empty string when it cannot be read.
std::string LinkTarget(const std::string &path, const struct stat &link) {
    std::string to(static_cast<std::size_t>(link.st_size > 0 ? link.st_size : 64), '\0');
    for (;;) {
        const ssize_t got = sys::ReadLink(path.c_str(), to.data(), to.size());
        if (got < 0)
            return {};
        if (static_cast<std::size_t>(got) < to.size()) {
            to.resize(static_cast<std::size_t>(got));
            return to;
        }
        to.resize(to.size() * 2);
    }
}

// Follows links at the name itself until a regular file, nothing, or something not to be used.
// A link is followed only to an existing regular file: a dangling one is refused, so that no file
// is ever created at a link's target.
Target Resolve(std::string path) {
    for (int links = 0; links <= MaxLinks; ++links) {
        const auto [folder, leaf] = SplitPath(path);
        struct stat st;
        if (leaf.empty() || leaf == "." || leaf == "..")
            return {Target::Refused, path};
        if (sys::Lstat(path.c_str(), &st) != 0) {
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

// What reading a file came to.
enum class Read {
    Done,
    Missing,  // no regular file there: nothing, something else, or a link
    Failed,   // a call failed or memory ran out: what the file holds is not known
};

// Reads a regular file, up to MaxResultsFileBytes of it, and its state as the reading began.
Read ReadRegularFile(const std::string &path, std::string &bytes, struct stat &st) {
    const Descriptor fd(sys::Open(path.c_str(), O_RDONLY | O_NOFOLLOW | OpenFlags));
    if (!fd)
        return errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? Read::Missing : Read::Failed;
    if (sys::Fstat(fd.get(), &st) != 0)
        return Read::Failed;
    if (!S_ISREG(st.st_mode))
        return Read::Missing;
    try {
        // One byte of room more than the size seen, so that the end shows without growing.
        bytes.resize(std::min(static_cast<std::size_t>(st.st_size) + 1, MaxResultsFileBytes));
        std::size_t size = 0;
        while (size < MaxResultsFileBytes) {
            if (size == bytes.size())
                bytes.resize(std::min(bytes.size() * 2, MaxResultsFileBytes));
            const ssize_t got = sys::Read(fd.get(), bytes.data() + size, bytes.size() - size);
            if (got < 0)
                return Read::Failed;
            if (got == 0)
                break;
            size += static_cast<std::size_t>(got);
        }
        bytes.resize(size);
    } catch (const std::exception &) {
        // A file larger than this process's memory (bad_alloc) or than a string (length_error)
        // cannot be read.
        bytes = std::string();
        return Read::Failed;
    }
    return Read::Done;
}

// Writes all of data, however the system splits it; false on the first failure, with errno set.
bool WriteAll(int fd, const char *data, std::size_t size) {
    while (size != 0) {
        const ssize_t put = sys::Write(fd, data, size);
        if (put < 0)
            return false;
        // A write that takes nothing of a non-empty block has found no room.
        if (put == 0) {
            errno = ENOSPC;
            return false;
        }
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

// Compresses the name line and the list into fd and flushes it to the disk.
void WriteResults(int fd, const ResultsList &list, std::string_view lastPlayerName) {
    CompressResults(ResultsFilePieces(list, lastPlayerName),
                    [fd](const char *data, std::size_t size) { return WriteAll(fd, data, size); });
    if (sys::Fsync(fd) != 0)
        throw ResultsError("Stream write error");
}

// The folder a file is written in, open for the calls that work beside the file and for flushing
// the folder itself once a new file has been put in place.
struct Folder {
    std::string path;
    Descriptor fd;
    bool flushable = true;
};

bool OpenFolder(const std::string &path, Folder &folder) {
    folder.path = path;
    folder.fd.Reset(sys::Open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
#ifdef O_PATH
    // A folder that may be entered but not listed can still be written in, only not flushed.
    if (!folder.fd && errno == EACCES) {
        folder.fd.Reset(sys::Open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        folder.flushable = false;
    }
#endif
    return static_cast<bool>(folder.fd);
}

// Flushes the folder's entries, so that a power cut cannot bring back the file a save replaced.
bool FlushFolder(const Folder &folder) {
    // Some file systems have nothing to flush for a folder and say so with EINVAL.
    return !folder.flushable || sys::Fsync(folder.fd.get()) == 0 || errno == EINVAL;
}

// A name beside the results file for a file that is about to take its place.
std::string TemporaryName(const std::string &leaf) {
    return leaf + ".new-" + std::to_string(QRandomGenerator::system()->generate());
}

// A new file that nobody sees before it takes a file's place: unnamed where the system allows, so
// that a process killed while writing it leaves nothing behind, and otherwise under a temporary name
// that is removed unless the file is put in place. Once complete and flushed it is named, then
// renamed into place: a process killed between the two leaves it whole under the temporary name,
// where the next load looks for a results file's own.
class NewFile {
public:
    explicit NewFile(int folder) : folder_(folder) {}
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;
    ~NewFile() {
        if (!name_.empty())
            sys::UnlinkAt(folder_, name_.c_str(), 0);
    }

    int fd() const { return fd_.get(); }

    // Creates the file with the given mode (less the umask); 0 or the system's error.
    int Create(const std::string &leaf, mode_t mode) {
#ifdef O_TMPFILE
        // The unnamed file gets its name through its descriptor's entry in /proc.
        if (sys::Access("/proc/self/fd", X_OK) == 0) {
            fd_.Reset(sys::OpenAt(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
            if (fd_)
                return 0;
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
                return errno;
        }
#endif
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string name = TemporaryName(leaf);
            fd_.Reset(sys::OpenAt(folder_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                  mode));
            if (fd_) {
                name_ = name;
                return 0;
            }
            if (errno != EEXIST)
                return errno;
        }
        return EEXIST;
    }

    // Puts the written file in leaf's place in one step.
    bool Replace(const std::string &leaf) {
        if (name_.empty()) {
            const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
            for (int attempt = 0; name_.empty(); ++attempt) {
                const std::string name = TemporaryName(leaf);
                if (sys::LinkAt(AT_FDCWD, self.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
                    name_ = name;
                else if (errno != EEXIST || attempt == 100)
                    return false;
            }
        }
        if (sys::RenameAt(folder_, name_.c_str(), folder_, leaf.c_str()) != 0)
            return false;
        name_.clear();
        return true;
    }

private:
    int folder_;
    Descriptor fd_;
    std::string name_;  // empty while the file has no name of its own
};

// Gives the new file the replaced file's owner, group and mode; 0 or the system's error. The owner
// must be kept: a save by a user who may write to another user's file must not make it the
// saver's own. The group is kept where the system lets the saver set it.
int TakeOwnerAndMode(int fd, const struct stat &old) {
    struct stat st;
    if (sys::Fstat(fd, &st) != 0)
        return errno;
    if (st.st_uid != old.st_uid) {
        if (sys::Fchown(fd, old.st_uid, old.st_gid) != 0)
            return errno;
    } else if (st.st_gid != old.st_gid) {
        [[maybe_unused]] const int kept = sys::Fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    }
    // After the owner, which clears the set-user and set-group bits.
    return sys::Fchmod(fd, old.st_mode & 07777) == 0 ? 0 : errno;
}

std::string Encoded(const QString &fileName) { return QFile::encodeName(fileName).toStdString(); }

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

// What a look through a folder came to.
enum class Walk {
    Found,    // the look found what it was after, and stopped
    Nothing,  // it saw every entry and none was it
    Unknown,  // a call failed: what the folder holds is not known
};

// Calls visit(listing, name) for each entry of the folder at path (relative to `at`) until it answers
// other than Walk::Nothing, and returns that answer. A folder that is missing, or that this user may
// not list (a folder that may be written in but not read, say), holds nothing to find, for good:
// only a failed call leaves open what it holds. The entries are read with the store's own call, so
// that an interrupted read is retried and a failed one is not taken for the folder's end.
template <typename Visit>
Walk ForEachEntry(int at, const char *path, Visit visit) {
    const Descriptor listing(sys::OpenAt(at, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing) {
        if (errno == ENOENT || errno == ENOTDIR)
            return Walk::Nothing;
        if (errno == EACCES && sys::FaccessAt(at, path, R_OK, AT_EACCESS) != 0 && errno == EACCES)
            return Walk::Nothing;
        return Walk::Unknown;
    }
    alignas(dirent64) char entries[32768];
    for (;;) {
        const ssize_t got = sys::GetDents(listing.get(), entries, sizeof entries);
        if (got <= 0)
            return got == 0 ? Walk::Nothing : Walk::Unknown;
        for (ssize_t next = 0; next < got;) {
            const auto *entry = reinterpret_cast<const dirent64 *>(entries + next);
            next += entry->d_reclen;
            if (const Walk answer = visit(listing.get(), entry->d_name); answer != Walk::Nothing)
                return answer;
        }
    }
}

// The same over the regular files whose names `wanted` accepts: visit(listing, name, state).
template <typename Wanted, typename Visit>
Walk ForEachFile(int at, const char *path, Wanted wanted, Visit visit) {
    return ForEachEntry(at, path, [&](int listing, const char *name) {
        if (!wanted(std::string_view(name)))
            return Walk::Nothing;
        struct stat st;
        if (sys::FstatAt(listing, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? Walk::Nothing : Walk::Unknown;  // gone since the listing, or not known
        return S_ISREG(st.st_mode) ? visit(listing, name, st) : Walk::Nothing;
    });
}

bool NewerThan(const struct stat &a, const struct stat &b) {
    return a.st_mtim.tv_sec != b.st_mtim.tv_sec ? a.st_mtim.tv_sec > b.st_mtim.tv_sec
                                                : a.st_mtim.tv_nsec > b.st_mtim.tv_nsec;
}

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

// A new file that a killed save left under its temporary name, and what it holds.
struct Leftover {
    std::string path;
    struct stat st;
    Loaded loaded;
};

// What a load found of the killed saves' new files.
struct LeftoverSearch {
    bool known = true;  // false: a newer one may be there, which could not be found or read
    std::optional<Leftover> found;
};

// A save killed after it named its new file and before the file took the results file's place leaves
// it, complete and flushed, under that name beside the older file: it holds the newest results there
// are. Finds the newest such file in folder that is newer than `than` (the file at the name, where
// there is one) and loads whole.
LeftoverSearch FindLeftover(const std::string &folder, const std::string &leaf, const struct stat *than) {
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
    Leftover leftover{folder == "." ? newest->first : folder + '/' + newest->first, {}, {}};
    std::string bytes;
    if (ReadRegularFile(leftover.path, bytes, leftover.st) != Read::Done ||
        !SameFile(leftover.st, newest->second))
        return {false, {}};
    leftover.loaded = DecodeResults(bytes);
    // One that does not load whole was cut short by its kill: the older file is the one to take.
    if (!leftover.loaded.Error.empty() || !leftover.loaded.Whole)
        return {};
    return {true, std::move(leftover)};
}

// Whether the files open as a and b hold the same bytes.
bool SameBytes(int a, int b) {
    char blockA[65536], blockB[sizeof blockA];
    for (off_t at = 0;;) {
        const ssize_t gotA = sys::PRead(a, blockA, sizeof blockA, at);
        const ssize_t gotB = sys::PRead(b, blockB, sizeof blockB, at);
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
               const Descriptor copy(sys::OpenAt(listing, name, O_RDONLY | O_NOFOLLOW | OpenFlags));
               return copy && SameBytes(source, copy.get()) ? Walk::Found : Walk::Nothing;
           }) == Walk::Found;
}

// Copies the bytes of source into a new file name in folder; 0 or the system's error, with no
// file left behind.
int CopyInto(int source, int folder, const std::string &name, mode_t mode) {
    const Descriptor to(
        sys::OpenAt(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | OpenFlags, mode));
    if (!to)
        return errno;
    char block[65536];
    int error = 0;
    for (off_t at = 0; error == 0;) {
        const ssize_t got = sys::PRead(source, block, sizeof block, at);
        if (got == 0)
            break;
        if (got < 0 || !WriteAll(to.get(), block, static_cast<std::size_t>(got)))
            error = errno;
        at += got;
    }
    if (error == 0 && sys::Fsync(to.get()) != 0)
        error = errno;
    if (error != 0)
        sys::UnlinkAt(folder, name.c_str(), 0);
    return error;
}

// Tries stem, then "stem-2", "stem-3" … while attempt says the name is taken (EEXIST); returns what
// the last attempt returned.
template <typename Attempt>
int FirstFreeName(const std::string &stem, Attempt attempt) {
    int result = EEXIST;
    for (int n = 1; n <= 1000 && result == EEXIST; ++n)
        result = attempt(n == 1 ? stem : stem + '-' + std::to_string(n));
    return result;
}

// The errors that say a folder takes no new file.
bool NoRoom(int error) {
    return error == EACCES || error == EPERM || error == EROFS || error == ENOSPC || error == EDQUOT;
}

// The per-user data folder's path; empty where there is none.
QString DataFolderPath() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data.isEmpty() ? data : data + QStringLiteral("/zorvandika");
}

// Opens the per-user data folder, made first when `make` is set; 0 or the system's error, ENOENT
// where there is none or none can be made.
int OpenDataFolder(bool make, Folder &data) {
    const QString path = DataFolderPath();
    if (path.isEmpty())
        return ENOENT;
    if (make) {
        try {
            DataFolder();
        } catch (const ResultsError &) {
            return ENOENT;
        }
    }
    return OpenFolder(Encoded(path), data) ? 0 : errno;
}

// Removes the name in folder where it still stands for the file in state `was`.
void RemoveIfSame(int folder, const std::string &name, const FileState &was) {
    struct stat st;
    if (sys::FstatAt(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && StateOf(st) == was)
        sys::UnlinkAt(folder, name.c_str(), 0);
}

// Keeps the file `name` in folder, whose state is st, as one of leaf's copies under a new name that
// says why and when, never over another file: beside it as a second name of the same file where the
// file system allows and mayLink is set (not for a save in place, which writes into the file
// itself), otherwise as a copy of its bytes, beside it or, where its folder takes no new file, in the
// per-user data folder. Bytes that either folder holds under such a name already are not kept again.
bool KeepAside(int folder, const std::string &name, const std::string &leaf, KeptAside why,
               const QDateTime &now, const struct stat &st, bool mayLink) {
    Descriptor source(sys::OpenAt(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | OpenFlags));
    struct stat opened;
    // A file that cannot be read can be kept only by a second name.
    if (source && (sys::Fstat(source.get(), &opened) != 0 || !SameFile(opened, st)))
        source.Reset();
    const int from = source ? source.get() : -1;
    Folder data;
    OpenDataFolder(false, data);
    if (HoldsCopy(folder, leaf, st, from) || (data.fd && HoldsCopy(data.fd.get(), leaf, st, from)))
        return true;

    const std::string stem =
        leaf + '.' + Word(why) + '-' + now.toString(QStringLiteral("yyyy-MM-dd'T'HH-mm-ss")).toStdString();
    const mode_t mode = st.st_mode & 0777;
    const int beside = FirstFreeName(stem, [&](const std::string &aside) {
        if (mayLink) {
            if (sys::LinkAt(folder, name.c_str(), folder, aside.c_str(), 0) == 0)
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

// Keeps aside as unreadable every killed save's new file in the folder that is newer than the file
// `than` (every one where there is none), and then takes away its own name, which the copy stands
// for; false when the folder could not be walked or a file could not be kept.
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

// The name of the copy of its new file that a save in place keeps in the data folder while it
// writes the file itself: after the file's leaf, device and inode, so that the next load finds it
// for that very file without listing anything.
std::string InPlaceCopyName(const std::string &leaf, const struct stat &file) {
    return leaf + ".in-place-" + std::to_string(file.st_dev) + '-' + std::to_string(file.st_ino);
}

}  // namespace

ResultsStore::ResultsStore(QString fileName) : fileName_(std::move(fileName)) {}

Loaded ResultsStore::Load() {
    const Target target = Resolve(Encoded(fileName_));
    loadedAside_.reset();
    keptAside_.reset();
    leftover_.reset();
    copy_.reset();
    copyAside_.reset();
    fileLacksCopy_ = false;
    leftoversKnown_ = true;
    if (target.kind == Target::Free || target.kind == Target::Regular) {
        const auto [folder, leaf] = SplitPath(target.path);
        LeftoverSearch search =
            FindLeftover(folder, leaf, target.kind == Target::Regular ? &target.st : nullptr);
        leftoversKnown_ = search.known;
        if (search.found) {
            // The older file at the name holds nothing the new one lacks: the next save replaces it.
            seen_ = target.kind == Target::Regular ? Seen::File : Seen::Nothing;
            file_ = StateOf(target.st);
            leftover_ = {std::move(search.found->path), StateOf(search.found->st)};
            return std::move(search.found->loaded);
        }
    }
    if (target.kind == Target::Free) {
        seen_ = Seen::Nothing;
        return NoResultsFile();
    }
    Loaded unreadable;
    unreadable.Error = "Cannot open file " + fileName_.toStdString();
    if (target.kind != Target::Regular) {
        // A failed call leaves open what stands there, and so whether a killed save's new file or an
        // in-place save's copy is newer; anything else is certainly no file to read.
        seen_ = target.kind == Target::Failed ? Seen::Unknown : Seen::Nothing;
        if (target.kind == Target::Failed) {
            leftoversKnown_ = false;
            copyAside_ = KeptAside::Unreadable;
        }
        return unreadable;
    }
    seen_ = Seen::File;
    file_ = StateOf(target.st);
    std::string bytes;
    struct stat opened;
    const bool read = ReadRegularFile(target.path, bytes, opened) == Read::Done;
    if (read)
        file_ = StateOf(opened);
    if (std::optional<Loaded> copied =
            LoadCopy(SplitPath(target.path).second, target.st, read ? &bytes : nullptr))
        return std::move(*copied);
    if (!read) {
        // A regular file that could not be read may hold results all the same.
        loadedAside_ = KeptAside::Unreadable;
        return unreadable;
    }
    Loaded loaded = DecodeResults(bytes);
    // The next save would write only what was taken from the file.
    if (!loaded.Error.empty() || !loaded.Whole)
        loadedAside_ = KeptAside::Damaged;
    return loaded;
}

std::optional<Loaded> ResultsStore::LoadCopy(const std::string &leaf, const struct stat &file,
                                             const std::string *bytes) {
    const QString data = DataFolderPath();
    if (data.isEmpty())
        return std::nullopt;
    const std::string path = Encoded(data) + '/' + InPlaceCopyName(leaf, file);
    std::string copied;
    struct stat st;
    switch (ReadRegularFile(path, copied, st)) {
    case Read::Missing:
        return std::nullopt;
    case Read::Failed:
        // It may hold the newest results: the save keeps it aside rather than write over it.
        copyAside_ = KeptAside::Unreadable;
        return std::nullopt;
    case Read::Done:
        break;
    }
    Loaded loaded = DecodeResults(copied);
    if (!loaded.Error.empty() || !loaded.Whole) {
        copyAside_ = KeptAside::Damaged;
        return std::nullopt;
    }
    copy_ = {path, StateOf(st)};
    // The save finished the file: it is the one to load, and the copy goes at the next save.
    if (bytes && *bytes == copied)
        return std::nullopt;
    fileLacksCopy_ = true;
    // The file is cut short on the way to the copy's bytes (an empty one too): it holds nothing the
    // copy lacks. Anything else was put there since, or cannot be told, and is kept aside at the save.
    if (!bytes)
        loadedAside_ = KeptAside::Unreadable;
    else if (!std::string_view(copied).starts_with(*bytes))
        loadedAside_ = KeptAside::Changed;
    return loaded;
}

std::optional<KeptAside> ResultsStore::AsideFor(const FileState &now) const {
    // An empty file holds no results, and a state kept aside once is not kept again.
    if (now.size == 0 || keptAside_ == now)
        return std::nullopt;
    switch (seen_) {
    case Seen::Anything:
        return std::nullopt;
    case Seen::Nothing:
        return KeptAside::Changed;
    case Seen::Unknown:
        return KeptAside::Unreadable;
    case Seen::File:
        return now == file_ ? loadedAside_ : KeptAside::Changed;
    }
    return std::nullopt;
}

void ResultsStore::Wrote(const FileState &written, bool flushed) {
    seen_ = Seen::File;
    file_ = written;
    loadedAside_.reset();
    keptAside_.reset();
    // The results of a killed save's new file, or of an in-place save's copy, are in the file now. The
    // copy stays while the file may not outlast a power cut.
    const auto remove = [](std::optional<std::pair<std::string, FileState>> &done) {
        if (done)
            RemoveIfSame(AT_FDCWD, done->first, done->second);
        done.reset();
    };
    remove(leftover_);
    if (flushed)
        remove(copy_);
    fileLacksCopy_ = false;
}

bool ResultsStore::MakeWayForCopy(int data, const std::string &leaf, const struct stat &file) {
    const std::string name = InPlaceCopyName(leaf, file);
    struct stat st;
    if (sys::FstatAt(data, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    // Only a regular file there holds results, and the store's own copy holds none that it lacks.
    if (S_ISREG(st.st_mode) && !(copy_ && copy_->second == StateOf(st))) {
        if (!KeepAside(data, name, leaf, copyAside_.value_or(KeptAside::Changed), Clock(), st, true))
            return false;
        RemoveIfSame(data, name, StateOf(st));
    }
    copyAside_.reset();
    return true;
}

std::string ResultsStore::Save(const ResultsList &list, std::string_view lastPlayerName) {
    const ResultsError cannotCreate("Cannot create file " + fileName_.toStdString());
    const Target target = Resolve(Encoded(fileName_));
    if (target.kind != Target::Free && target.kind != Target::Regular)
        throw cannotCreate;
    const bool replacing = target.kind == Target::Regular;
    const auto [folderPath, leaf] = SplitPath(target.path);
    Folder folder;
    if (!OpenFolder(folderPath, folder))
        throw cannotCreate;
    // What the load could not account for is kept aside before anything is replaced: the killed saves'
    // new files that may be newer than the file, and an in-place save's copy for it.
    if (!leftoversKnown_) {
        if (!KeepLeftoversAside(folder.fd.get(), leaf, replacing ? &target.st : nullptr, Clock()))
            throw cannotCreate;
        leftoversKnown_ = true;
    }
    if (copyAside_ && replacing) {
        Folder data;
        const int opened = OpenDataFolder(false, data);
        if (opened == 0 ? !MakeWayForCopy(data.fd.get(), leaf, target.st) : opened != ENOENT)
            throw cannotCreate;
    }
    // Keeps aside what stands at the name, in the state given, where it must not simply go.
    const auto keepAside = [&](const struct stat &st, bool mayLink) {
        const FileState now = StateOf(st);
        const std::optional<KeptAside> why = AsideFor(now);
        if (!why)
            return;
        if (!KeepAside(folder.fd.get(), leaf, leaf, *why, Clock(), st, mayLink))
            throw cannotCreate;
        keptAside_ = now;
    };

    // The file to be replaced must be one this process may write to, as a plain create-or-truncate
    // of it would need; it is kept open to be written in place when that is the way.
    Descriptor old;
    struct stat oldStat {};
    if (replacing) {
        old.Reset(sys::OpenAt(folder.fd.get(), leaf.c_str(), O_WRONLY | O_NOFOLLOW | OpenFlags));
        if (!old || sys::Fstat(old.get(), &oldStat) != 0 || !S_ISREG(oldStat.st_mode) ||
            !SameFile(oldStat, target.st))
            throw cannotCreate;
    }
    auto newFile = std::make_unique<NewFile>(folder.fd.get());
    // Until it has the old file's mode the new one is the saver's alone.
    const int created = newFile->Create(leaf, replacing ? 0600 : 0666);
    // Where the folder allows no new file, or the new file could not keep another user's
    // ownership, the old one is written in place, and what is kept aside of it must be a copy, not
    // a second name of the file written.
    bool inPlace = replacing && created == EACCES;
    if (!inPlace && created != 0)
        throw cannotCreate;
    if (replacing && !inPlace) {
        const int kept = TakeOwnerAndMode(newFile->fd(), oldStat);
        inPlace = kept == EPERM;
        if (kept != 0 && !inPlace)
            throw cannotCreate;
    }
    if (inPlace) {
        newFile.reset();
        keepAside(oldStat, false);
        return SaveInPlace(old.get(), target.path, oldStat, list, lastPlayerName);
    }

    struct stat written;
    WriteResults(newFile->fd(), list, lastPlayerName);
    if (sys::Fstat(newFile->fd(), &written) != 0)
        throw ResultsError("Stream write error");
    // What stands at the name is looked at again right before it goes, as writing may have taken a
    // while: only a regular file is replaced, and only once kept aside where it must be.
    struct stat now;
    if (sys::FstatAt(folder.fd.get(), leaf.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(now.st_mode))
            throw cannotCreate;
        keepAside(now, true);
    } else if (errno != ENOENT) {
        throw cannotCreate;
    }
    if (!newFile->Replace(leaf))
        throw ResultsError("Stream write error");
    Wrote(StateOf(written), true);
    // The new file is in place and holds the results; only a power cut could still bring the old
    // one back.
    if (!FlushFolder(folder))
        return "the results are saved in " + target.path +
               ", but its folder could not be flushed to the disk: " + std::strerror(errno);
    return {};
}

std::string ResultsStore::SaveInPlace(int fd, const std::string &path, const struct stat &file,
                                      const ResultsList &list, std::string_view lastPlayerName) {
    const ResultsError cannotCreate("Cannot create file " + fileName_.toStdString());
    const std::string leaf = SplitPath(path).second;
    std::string bytes;
    CompressResults(ResultsFilePieces(list, lastPlayerName), [&bytes](const char *data, std::size_t size) {
        bytes.append(data, size);
        return true;
    });

    // The new file, complete and flushed, in the data folder before the file is cut: where no such
    // copy can be made the file is not touched.
    Folder data;
    if (OpenDataFolder(true, data) != 0 || !MakeWayForCopy(data.fd.get(), leaf, file))
        throw cannotCreate;
    const std::string copyName = InPlaceCopyName(leaf, file);
    struct stat copied;
    {
        NewFile copy(data.fd.get());
        if (copy.Create(copyName, 0600) != 0 || !WriteAll(copy.fd(), bytes.data(), bytes.size()) ||
            sys::Fsync(copy.fd()) != 0 || sys::Fstat(copy.fd(), &copied) != 0 || !copy.Replace(copyName))
            throw cannotCreate;
    }
    copy_ = {data.path + '/' + copyName, StateOf(copied)};
    if (!FlushFolder(data) || sys::Ftruncate(fd, 0) != 0) {
        // The file is as it was. Where it lacks the results of the copy just written over, the new
        // copy, which holds them too, stays for the next load; otherwise it stands for nothing.
        if (!fileLacksCopy_) {
            RemoveIfSame(data.fd.get(), copyName, copy_->second);
            copy_.reset();
        }
        throw cannotCreate;
    }

    const bool written = WriteAll(fd, bytes.data(), bytes.size());
    const bool flushed = written && sys::Fsync(fd) == 0;
    const int flushError = errno;
    // A failed flush, or a failed look at the file after it, does not say the file lacks the results:
    // what stands at the name is looked at before the save is called failed.
    struct stat now;
    std::string there;
    if (!(flushed && sys::Fstat(fd, &now) == 0) &&
        !(written && ReadRegularFile(path, there, now) == Read::Done && SameFile(now, file) &&
          there == bytes)) {
        // The file holds the first part of the copy's bytes, which the next load takes instead: a
        // further save may write over it.
        fileLacksCopy_ = true;
        if (sys::Fstat(fd, &now) == 0) {
            seen_ = Seen::File;
            file_ = StateOf(now);
            loadedAside_.reset();
            keptAside_.reset();
        }
        throw ResultsError("Stream write error");
    }
    Wrote(StateOf(now), flushed);
    if (!flushed)
        return "the results are saved in " + path +
               ", but could not be flushed to the disk: " + std::strerror(flushError);
    return {};
}

std::future<StoreLoad> StartLoad(QString fileName) {
    return std::async(std::launch::async | std::launch::deferred, [fileName = std::move(fileName)] {
        StoreLoad started{ResultsStore(fileName), {}};
        started.loaded = started.store.Load();
        return started;
    });
}

Loaded LoadResultsFile(const QString &fileName) { return ResultsStore(fileName).Load(); }

std::string SaveResultsFile(const ResultsList &list, std::string_view lastPlayerName,
                            const QString &fileName) {
    return ResultsStore(fileName).Save(list, lastPlayerName);
}

QString DataFolder() {
    const QString folder = DataFolderPath();
    if (folder.isEmpty())
        throw ResultsError("No per-user data folder");
    // Each missing folder on the way is made in turn, as the shell's mkdir -p does, private to this
    // user as the folders of per-user data are meant to be.
    const std::string path = Encoded(folder);
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        if (sys::Mkdir(path.substr(0, end).c_str(), 0700) != 0 && errno != EEXIST)
            break;
        if (end == std::string::npos)
            break;
    }
    struct stat st;
    if (sys::Stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw ResultsError("Cannot create folder " + folder.toStdString());
    return folder;
}

}  // namespace results
