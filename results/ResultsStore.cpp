// Loading and saving the results file: the file system around the byte-level codec.
//
// The work is done on descriptors with the system's own calls rather than through QSaveFile,
// because QSaveFile makes a relative name absolute through the current folder's name, which a
// QString cannot hold when that name is not UTF-8 (every save would then go to a mangled path),
// and because a save here must check what it replaces on the very descriptor it writes.
#include "ResultsStore.h"

#include <QFile>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <string>
#include <utility>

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
    void Reset(int fd = -1)
    {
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
std::pair<std::string, std::string> SplitPath(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

bool SameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// What stands at a results file's name once links are followed.
struct Target {
    enum Kind { Free, Regular, Refused } kind;
    std::string path;  // through the links; relative where they were
    struct stat st {}; // of the regular file
};

// As many links as the kernel follows on one path.
constexpr int MaxLinks = 40;

// In a world-writable sticky folder (the system's temporary folder, say) a link is followed only
// when it belongs to this user or to the folder's owner, the rule Linux applies to opening through
// links there: otherwise another user could plant a link that makes a save write over a file of
// the planter's choosing.
bool MayFollow(const std::string &folder, const struct stat &link)
{
    struct stat dir;
    if (::stat(folder.c_str(), &dir) != 0)
        return false;
    const bool shared = (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
    return !shared || link.st_uid == ::geteuid() || link.st_uid == dir.st_uid;
}

// The target of a link, or an empty string when it cannot be read.
std::string LinkTarget(const std::string &path, const struct stat &link)
{
    std::string to(static_cast<std::size_t>(link.st_size > 0 ? link.st_size : 64), '\0');
    for (;;) {
        const ssize_t got = ::readlink(path.c_str(), to.data(), to.size());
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
Target Resolve(std::string path)
{
    for (int links = 0; links <= MaxLinks; ++links) {
        const auto [folder, leaf] = SplitPath(path);
        struct stat st;
        if (leaf.empty() || leaf == "." || leaf == "..")
            return {Target::Refused, path};
        if (::lstat(path.c_str(), &st) != 0) {
            const bool missing = errno == ENOENT || errno == ENOTDIR;
            return {missing && links == 0 ? Target::Free : Target::Refused, path};
        }
        if (S_ISREG(st.st_mode))
            return {Target::Regular, path, st};
        if (!S_ISLNK(st.st_mode) || !MayFollow(folder, st))
            return {Target::Refused, path};
        const std::string to = LinkTarget(path, st);
        if (to.empty())
            return {Target::Refused, path};
        // A relative target is relative to the link's own folder.
        path = to.front() == '/' || folder == "." ? to : folder + '/' + to;
    }
    return {Target::Refused, path};
}

// Reads a regular file, up to MaxResultsFileBytes of it; false when it cannot be opened or read, or
// is no regular file now.
bool ReadRegularFile(const std::string &path, std::string &bytes)
{
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | OpenFlags));
    struct stat st;
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    try {
        // One byte of room more than the size seen, so that the end shows without growing.
        bytes.resize(std::min(static_cast<std::size_t>(st.st_size) + 1, MaxResultsFileBytes));
        std::size_t size = 0;
        while (size < MaxResultsFileBytes) {
            if (size == bytes.size())
                bytes.resize(std::min(bytes.size() * 2, MaxResultsFileBytes));
            const ssize_t got = ::read(fd.get(), bytes.data() + size, bytes.size() - size);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return false;
            if (got == 0)
                break;
            size += static_cast<std::size_t>(got);
        }
        bytes.resize(size);
    } catch (const std::exception &) {
        // A file larger than this process's memory (bad_alloc) or than a string (length_error)
        // cannot be read.
        bytes = std::string();
        return false;
    }
    return true;
}

// Writes all of data, however the system splits it; false on the first failure.
bool WriteAll(int fd, const char *data, std::size_t size)
{
    while (size != 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

// The folder a file is written in, open for the calls that work beside the file and for flushing
// the folder itself once a new file has been put in place.
struct Folder {
    Descriptor fd;
    bool flushable = true;
};

bool OpenFolder(const std::string &path, Folder &folder)
{
    folder.fd.Reset(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
#ifdef O_PATH
    // A folder that may be entered but not listed can still be written in, only not flushed.
    if (!folder.fd && errno == EACCES) {
        folder.fd.Reset(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        folder.flushable = false;
    }
#endif
    return static_cast<bool>(folder.fd);
}

// Flushes the folder's entries, so that a power cut cannot bring back the file a save replaced.
bool FlushFolder(const Folder &folder)
{
    // Some file systems have nothing to flush for a folder and say so with EINVAL.
    return !folder.flushable || ::fsync(folder.fd.get()) == 0 || errno == EINVAL;
}

// A name beside the results file for a file that is about to take its place.
std::string TemporaryName(const std::string &leaf)
{
    return leaf + ".new-" + std::to_string(QRandomGenerator::system()->generate());
}

// A new file beside the results file that nobody sees before it takes the file's place: unnamed
// where the system allows, so that a process killed while saving leaves nothing behind, and
// otherwise under a temporary name that is removed unless the file is put in place.
class NewFile {
public:
    explicit NewFile(int folder) : folder_(folder) {}
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;
    ~NewFile()
    {
        if (!name_.empty())
            ::unlinkat(folder_, name_.c_str(), 0);
    }

    int fd() const { return fd_.get(); }

    // Creates the file with the given mode (less the umask); 0 or the system's error.
    int Create(const std::string &leaf, mode_t mode)
    {
#ifdef O_TMPFILE
        // The unnamed file gets its name through its descriptor's entry in /proc.
        if (::access("/proc/self/fd", X_OK) == 0) {
            fd_.Reset(::openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
            if (fd_)
                return 0;
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
                return errno;
        }
#endif
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string name = TemporaryName(leaf);
            fd_.Reset(::openat(folder_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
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
    bool Replace(const std::string &leaf)
    {
        if (name_.empty()) {
            const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
            for (int attempt = 0; name_.empty(); ++attempt) {
                const std::string name = TemporaryName(leaf);
                if (::linkat(AT_FDCWD, self.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
                    name_ = name;
                else if (errno != EEXIST || attempt == 100)
                    return false;
            }
        }
        if (::renameat(folder_, name_.c_str(), folder_, leaf.c_str()) != 0)
            return false;
        name_.clear();
        return true;
    }

private:
    int folder_;
    Descriptor fd_;
    std::string name_; // empty while the file has no name of its own
};

// Gives the new file the replaced file's owner, group and mode. The owner must be kept: a save by
// a user who may write to another user's file must not make it the saver's own. The group is kept
// where the system lets the saver set it.
bool TakeOwnerAndMode(int fd, const struct stat &old)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return false;
    if (st.st_uid != old.st_uid) {
        if (::fchown(fd, old.st_uid, old.st_gid) != 0)
            return false;
    } else if (st.st_gid != old.st_gid) {
        [[maybe_unused]] const int kept = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    }
    // After the owner, which clears the set-user and set-group bits.
    return ::fchmod(fd, old.st_mode & 07777) == 0;
}

// Copies the file at leaf into a new file aside; false when it cannot, with no copy left.
bool CopyAside(int folder, const std::string &leaf, const std::string &aside, const struct stat &old)
{
    const Descriptor from(::openat(folder, leaf.c_str(), O_RDONLY | O_NOFOLLOW | OpenFlags));
    struct stat st;
    if (!from || ::fstat(from.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const Descriptor to(::openat(folder, aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | OpenFlags,
                                 old.st_mode & 0777));
    if (!to)
        return false;
    char block[65536];
    bool copied = true;
    for (;;) {
        const ssize_t got = ::read(from.get(), block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            copied = got == 0;
            break;
        }
        if (!WriteAll(to.get(), block, static_cast<std::size_t>(got))) {
            copied = false;
            break;
        }
    }
    if (copied && ::fsync(to.get()) == 0)
        return true;
    ::unlinkat(folder, aside.c_str(), 0);
    return false;
}

// Keeps the file at leaf under a new name that says what it is and when, beside it, never over
// another file: as a second name of the same file where the file system allows (its bytes stay
// untouched once the new file takes the old name), as a copy of its bytes otherwise.
bool KeepAside(int folder, const std::string &leaf, const std::string &what, const QDateTime &now,
               const struct stat &old)
{
    const std::string stamp = leaf + '.' + what + '-' +
                              now.toString(QStringLiteral("yyyy-MM-dd'T'HH-mm-ss")).toStdString();
    for (int n = 1; n <= 1000; ++n) {
        const std::string aside = n == 1 ? stamp : stamp + '-' + std::to_string(n);
        if (::linkat(folder, leaf.c_str(), folder, aside.c_str(), 0) == 0)
            return true;
        if (errno == EEXIST)
            continue;
        // A file system without hard links, or too many of them to this file: a copy will do.
        if (errno != EPERM && errno != EMLINK && errno != EOPNOTSUPP)
            return false;
        if (::faccessat(folder, aside.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        return CopyAside(folder, leaf, aside, old);
    }
    return false;
}

std::string Encoded(const QString &fileName)
{
    return QFile::encodeName(fileName).toStdString();
}

} // namespace

ResultsStore::ResultsStore(QString fileName) : fileName_(std::move(fileName)) {}

Loaded ResultsStore::Load()
{
    const Target target = Resolve(Encoded(fileName_));
    if (target.kind == Target::Free) {
        Loaded fresh;
        fresh.list.Add(ResultsHeader);
        fresh.LastPlayerName = "Player";
        return fresh;
    }
    std::string bytes;
    if (target.kind != Target::Regular || !ReadRegularFile(target.path, bytes)) {
        // A regular file that could not be read may hold results all the same.
        if (target.kind == Target::Regular && target.st.st_size > 0)
            keepAside_ = "unreadable";
        Loaded unreadable;
        unreadable.error = "Cannot open file " + fileName_.toStdString();
        return unreadable;
    }
    Loaded loaded = DecodeResults(bytes);
    // The next save would write only what was taken from the file; an empty file holds nothing.
    if ((!loaded.error.empty() || !loaded.whole) && !bytes.empty())
        keepAside_ = "damaged";
    return loaded;
}

void ResultsStore::Save(const ResultsList &list, std::string_view lastPlayerName)
{
    const ResultsError cannotCreate("Cannot create file " + fileName_.toStdString());
    const Target target = Resolve(Encoded(fileName_));
    if (target.kind == Target::Refused)
        throw cannotCreate;
    const bool replacing = target.kind == Target::Regular;
    const auto [folderPath, leaf] = SplitPath(target.path);
    Folder folder;
    if (!OpenFolder(folderPath, folder))
        throw cannotCreate;

    // The file to be replaced must be one this process may write to, as a plain create-or-truncate
    // of it would need; it is kept open to be written in place when that is the way.
    Descriptor old;
    struct stat oldStat {};
    if (replacing) {
        old.Reset(::openat(folder.fd.get(), leaf.c_str(), O_WRONLY | O_NOFOLLOW | OpenFlags));
        if (!old || ::fstat(old.get(), &oldStat) != 0 || !S_ISREG(oldStat.st_mode) || !SameFile(oldStat, target.st))
            throw cannotCreate;
    }
    NewFile newFile(folder.fd.get());
    // Until it has the old file's mode the new one is the saver's alone.
    const int created = newFile.Create(leaf, replacing ? 0600 : 0666);
    // Where the folder allows no new file, the old one is written in place. That cannot keep it
    // whole if the save fails midway, and leaves no room for a copy aside.
    const bool inPlace = created == EACCES && replacing && keepAside_ == nullptr;
    if (inPlace) {
        if (::ftruncate(old.get(), 0) != 0)
            throw cannotCreate;
    } else if (created != 0 || (replacing && !TakeOwnerAndMode(newFile.fd(), oldStat))) {
        throw cannotCreate;
    }
    const int fd = inPlace ? old.get() : newFile.fd();

    CompressResults(ResultsFilePieces(list, lastPlayerName),
                    [fd](const char *data, std::size_t size) { return WriteAll(fd, data, size); });
    if (::fsync(fd) != 0)
        throw ResultsError("Stream write error");
    if (inPlace)
        return;
    if (replacing && keepAside_ != nullptr) {
        if (!KeepAside(folder.fd.get(), leaf, keepAside_, Clock(), oldStat))
            throw cannotCreate;
        keepAside_ = nullptr;
    }
    if (!newFile.Replace(leaf) || !FlushFolder(folder))
        throw ResultsError("Stream write error");
}

std::future<StoreLoad> StartLoad(QString fileName)
{
    return std::async(std::launch::async | std::launch::deferred, [fileName = std::move(fileName)] {
        StoreLoad started{ResultsStore(fileName), {}};
        started.loaded = started.store.Load();
        return started;
    });
}

Loaded LoadResultsFile(const QString &fileName)
{
    return ResultsStore(fileName).Load();
}

void SaveResultsFile(const ResultsList &list, std::string_view lastPlayerName, const QString &fileName)
{
    ResultsStore(fileName).Save(list, lastPlayerName);
}

} // namespace results
