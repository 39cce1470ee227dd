// What the store's tests share: folders, files, other users, logged calls, runs in a child, the sweep.
#include "store_test.h"

#include "SystemCalls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <utility>

// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in the global
// namespace beside QString and not in store_test.
void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace store_test {

namespace {

// Removes the entry name in the folder at, and all it holds, without following links. A folder gets
// its owner's read, write and search bits back first, so that a read-only one goes too, and names are
// taken as the system's bytes, so that one that is not UTF-8 goes as well.
void RemoveTree(int at, const char *name) {
    struct stat st;
    if (::fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlinkat(at, name, 0);
        return;
    }
    ::fchmodat(at, name, (st.st_mode & 07777) | S_IRWXU, 0);
    const int fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Once fdopendir succeeds, closedir closes the descriptor as well; it is closed by hand just
    // where fdopendir failed. A folder that could not be opened still goes if it is empty.
    if (DIR *folder = fd >= 0 ? ::fdopendir(fd) : nullptr) {
        while (const dirent *entry = ::readdir(folder)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                RemoveTree(::dirfd(folder), entry->d_name);
        }
        ::closedir(folder);
    } else if (fd >= 0) {
        ::close(fd);
    }
    ::unlinkat(at, name, AT_REMOVEDIR);
}

// Set while a Logged lives. LogAndFail uses it without a null check, so the hook must not be
// installed without it.
CallLog *callLog = nullptr;

// Returns the errno the call should fail with, or 0 to let it through. Calls that failOnly filters
// out are neither logged nor counted: with failOnly "fsync" and failAt 1, the second fsync fails,
// however many writes come between. With failFrom set, the later ones fail too.
int LogAndFail(const char *call) {
    if (!callLog->failOnly.empty() && callLog->failOnly != call)
        return 0;
    const std::size_t n = callLog->calls.size();
    callLog->calls.emplace_back(call);
    return n == callLog->failAt || (callLog->failFrom && n > callLog->failAt) ? callLog->error : 0;
}

// An outcome as the bytes a child sends back: each string as its length, a colon and its bytes, so
// that any bytes get through.
void Put(std::string &out, const std::string &field) { out += std::to_string(field.size()) + ':' + field; }
// The count goes first, as a string of its own: the fields write and fsync become
// 1:25:write5:fsync.
void Put(std::string &out, const std::vector<std::string> &fields) {
    Put(out, std::to_string(fields.size()));
    for (const std::string &field : fields)
        Put(out, field);
}
// Decode reads the fields in this same order, so a field added here has to be added there at the
// same place.
std::string Encode(const Outcome &outcome) {
    std::string out;
    Put(out, outcome.loadError);
    Put(out, outcome.shown);
    Put(out, outcome.written);
    Put(out, outcome.saves);
    Put(out, outcome.calls);
    return out;
}

// The next string of what Encode wrote; nothing where the bytes end or are no such string.
std::optional<std::string> Take(std::string_view &in) {
    const std::size_t colon = in.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const std::size_t size = std::strtoull(std::string(in.substr(0, colon)).c_str(), nullptr, 10);
    // The colon lies inside the input, so the subtraction cannot wrap; adding the size to the
    // position instead could overflow for a huge length.
    if (in.size() - colon - 1 < size)
        return std::nullopt;
    std::string field(in.substr(colon + 1, size));
    in.remove_prefix(colon + 1 + size);
    return field;
}
// On failure the vector may already hold some of the fields; Decode then drops the whole outcome.
bool Take(std::string_view &in, std::vector<std::string> &fields) {
    const std::optional<std::string> count = Take(in);
    if (!count)
        return false;
    for (std::size_t n = std::strtoull(count->c_str(), nullptr, 10); n > 0; --n) {
        std::optional<std::string> field = Take(in);
        if (!field)
            return false;
        fields.push_back(std::move(*field));
    }
    return true;
}
std::optional<Outcome> Decode(std::string_view in) {
    Outcome outcome;
    for (std::string *field : {&outcome.loadError, &outcome.shown, &outcome.written}) {
        std::optional<std::string> taken = Take(in);
        if (!taken)
            return std::nullopt;
        *field = std::move(*taken);
    }
    // Bytes left over are refused as well as missing ones, so an answer counts only if it is used
    // up exactly.
    if (!Take(in, outcome.saves) || !Take(in, outcome.calls) || !in.empty())
        return std::nullopt;
    return outcome;
}

}  // namespace

QDateTime FixedTime() { return QDateTime(QDate(2026, 12, 15), QTime(12, 0, 5)); }

// The fixed clock replaces the store's own, so a name that carries the time can be predicted by a
// test.
results::ResultsStore Store(const QString &fileName) {
    results::ResultsStore store(fileName);
    store.Clock = FixedTime;
    return store;
}

QString AsideName(const QString &leaf, const char *why) {
    return leaf + QLatin1Char('.') + QLatin1String(why) + QLatin1Char('-') + QLatin1String(FixedStamp);
}

// Makes a new store for the one call, so nothing a store remembers from a load reaches a later
// save. A test that needs both on one store uses Store.
results::Loaded LoadResultsFile(const QString &fileName) { return results::ResultsStore(fileName).Load(); }

// The returned text is a warning, empty when there is none; a save that fails throws instead.
std::string SaveResultsFile(const ResultsList &list, std::string_view lastPlayerName,
                            const QString &fileName) {
    return results::ResultsStore(fileName).Save(list, lastPlayerName);
}

std::string ReadBytes(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// QFile buffers what it is given, and the rest reaches the disk when the file object is destroyed
// on return. A failed ASSERT ends this function but not the caller.
void WriteBytes(const QString &path, std::string_view bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
}

std::string Inflated(std::string_view bytes) {
    try {
        return results_test::InflateExactly(bytes);
    } catch (const std::runtime_error &) {
        return "<not a whole stream>";
    }
}

// Without a line break, find gives npos, which wraps to 0 when 1 is added, so the text is returned
// whole. With a break at index 4 the result starts at index 5.
std::string_view ListPart(std::string_view text) {
    return text.substr(std::min(text.find('\n') + 1, text.size()));
}

// Hidden and System bring in dot files and broken links, so that leftovers of those kinds are seen
// too. Sorting by name makes two listings comparable.
QStringList EntriesIn(const QString &folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// The leaf is escaped so that its dots match only dots. For the leaf a.b, both
// a.b.damaged-2026-12-15T12-00-05 and the same name with -2 behind it match.
bool IsAsideName(const QString &name, const QString &leaf) {
    const QRegularExpression aside(
        QStringLiteral(
            "^%1\\.(damaged|unreadable|changed)-\\d{4}-\\d\\d-\\d\\dT\\d\\d-\\d\\d-\\d\\d(-\\d+)?$")
            .arg(QRegularExpression::escape(leaf)));
    return aside.match(name).hasMatch();
}

QStringList AsideIn(const QString &folder, const QString &leaf, const char *what) {
    return QDir(folder).entryList({leaf + QLatin1Char('.') + QLatin1String(what) + QStringLiteral("-*")},
                                  QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Built from the device and inode the file has now, so it must be called before a save replaces
// the file. A link is followed for the numbers, but the name in front is the link's own.
QString InPlaceCopyOf(const QString &path) {
    struct stat st{};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return QFileInfo(path).fileName() + QStringLiteral(".in-place-%1-%2").arg(st.st_dev).arg(st.st_ino);
}

void MakeLink(const char *to, const char *at) { ASSERT_EQ(::symlink(to, at), 0) << std::strerror(errno); }

void MakeOlder(const QString &path, int seconds) {
    const timespec now{::time(nullptr), 0};
    // The first entry is the access time, which becomes now; the second, the modification time, is
    // the one moved back.
    const timespec times[2] = {now, {now.tv_sec - seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0)
        << std::strerror(errno);
}

void StoreTest::SetUp() {
    ASSERT_TRUE(folder_.isValid());
    // TearDown removes the folder itself, through RemoveTree, which also copes with read-only
    // folders.
    folder_.setAutoRemove(false);
    previous_ = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder_.path()));
    // Keeps what goes to the user's data location inside the test's folder, where TearDown removes
    // it.
    qputenv("XDG_DATA_HOME", folder_.filePath(QStringLiteral("data")).toLocal8Bit());
}

void StoreTest::TearDown() {
    qunsetenv("XDG_DATA_HOME");
    QDir::setCurrent(previous_);
    const QByteArray path = QFile::encodeName(folder_.path());
    RemoveTree(AT_FDCWD, path.constData());
    struct stat st;
    EXPECT_NE(::lstat(path.constData(), &st), 0) << "the test's folder is left behind: " << path.constData();
}

// Falls back step by step: the group nogroup, then nobody's own group, then 65534.
Nobody TheNobodyUser() {
    const passwd *user = ::getpwnam("nobody");
    const group *nogroup = ::getgrnam("nogroup");
    return {user ? user->pw_uid : 65534, nogroup ? nogroup->gr_gid : (user ? user->pw_gid : 65534)};
}

void ChangeOwner(const std::string &path, uid_t uid, gid_t gid) {
    ASSERT_EQ(::lchown(path.c_str(), uid, gid), 0) << path << ": " << std::strerror(errno);
}

void OtherUserTest::SetUp() {
    StoreTest::SetUp();
    if (HasFatalFailure())
        return;
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to act as the user nobody and to own files for another user";
    // QTemporaryDir makes its folder for the owner alone; nobody could not even enter it without
    // this.
    ASSERT_EQ(::chmod(".", 0755), 0);
    nobody_ = TheNobodyUser();
}

struct stat OtherUserTest::Stat(const char *path) const {
    struct stat st{};
    EXPECT_EQ(::lstat(path, &st), 0) << path;
    return st;
}

void ReadOnlyFolder::SetUp() {
    OtherUserTest::SetUp();
    // A skip in the base returns from the base's SetUp alone, so it is checked here together with
    // failures.
    if (IsSkipped() || HasFatalFailure())
        return;
    WriteBytes(FileName, old_);
    // The file becomes nobody's while the folder around it stays root's with mode 0755: nobody may
    // write the file but not create, rename or delete entries beside it. The data folder is handed
    // over below, so one place stays writable.
    ChangeOwner(results::ResultsFileName, nobody_.uid, nobody_.gid);
    inode_ = Stat(results::ResultsFileName).st_ino;
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("data")));
    ChangeOwner("data", nobody_.uid, nobody_.gid);
}

CallLog::CallLog(std::size_t failAt, int error, std::string failOnly)
    : failAt(failAt), error(error), failOnly(std::move(failOnly)) {}

// The pointer is set before the hook that uses it, and the destructor clears them in the opposite
// order. The log must outlive this object.
Logged::Logged(CallLog &log) {
    callLog = &log;
    base::sys::SetFaultHook(LogAndFail);
}

Logged::~Logged() {
    base::sys::SetFaultHook(nullptr);
    callLog = nullptr;
}

// Describes the first write whose run of writes and preads does not end in an fsync, or returns an
// empty text. Write, pread, write, fsync passes; write, rename gives "call 0 (write), followed by
// rename".
std::string UnflushedWrite(const std::vector<std::string> &calls) {
    for (std::size_t at = 0; at < calls.size(); ++at) {
        if (calls[at] != "write")
            continue;
        std::size_t next = at + 1;
        while (next < calls.size() && (calls[next] == "write" || calls[next] == "pread"))
            ++next;
        if (next == calls.size() || calls[next] != "fsync")
            return "call " + std::to_string(at) + " (write), followed by " +
                   (next == calls.size() ? std::string("nothing") : calls[next]);
    }
    return {};
}

// A save that succeeded with a warning counts as saved too.
bool Saved(const std::string &save) { return save.starts_with("saved"); }

results::Loaded LoadInto(results::ResultsStore &store, Outcome &outcome) {
    results::Loaded loaded = store.Load();
    outcome.loadError = loaded.Error;
    outcome.shown = results_test::FileText(loaded.List, loaded.LastPlayerName);
    return loaded;
}

void SaveInto(results::ResultsStore &store, const ResultsList &list, std::string_view lastPlayerName,
              Outcome &outcome) {
    // Recorded before the attempt, so a failed save still tells what it was meant to write.
    outcome.written = results_test::FileText(list, lastPlayerName);
    try {
        const std::string warning = store.Save(list, lastPlayerName);
        outcome.saves.push_back(warning.empty() ? SavedWithoutError : "saved with a warning: " + warning);
    } catch (const results::ResultsError &error) {
        outcome.saves.emplace_back(error.what());
    }
}

void LoadAddAndSave(std::size_t failAt, int error, Outcome &outcome) {
    CallLog log(failAt, error);
    {
        // The store and the list are made after this object and destroyed before it, so calls made
        // while they are destroyed are logged too.
        const Logged logged(log);
        results::ResultsStore store = Store(QStringLiteral("run/") + FileName);
        results::Loaded loaded = LoadInto(store, outcome);
        loaded.List.Add("Ann 30 40");
        SaveInto(store, loaded.List, "Ann", outcome);
    }
    outcome.calls = log.calls;
}

// Runs the work in a forked child and brings its Outcome back through a pipe. A check that fails
// inside the child is not counted in the parent, so the work should record results in the Outcome
// and leave the checking to the caller.
Outcome InChild(const std::function<void(Outcome &)> &work) {
    int channel[2];
    if (::pipe(channel) != 0) {
        ADD_FAILURE() << "pipe failed: " << std::strerror(errno);
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        Outcome outcome;
        work(outcome);
        const std::string answer = Encode(outcome);
        const bool sent =
            ::write(channel[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(channel[1]);
    std::string answer;
    char buffer[4096];
    // Reads to the end before waiting: a child whose answer overfills the pipe would block in its
    // write, and a parent already in waitpid would wait forever. The end comes because the parent
    // has closed its own writing side.
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(got));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    const std::optional<Outcome> outcome = Decode(answer);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !outcome) {
        ADD_FAILURE() << "the child did not finish cleanly";
        return {};
    }
    return *outcome;
}

Outcome AsNobody(const std::function<void(Outcome &)> &work) {
    return InChild([&](Outcome &outcome) {
        const Nobody nobody = TheNobodyUser();
        // The groups go first, since changing them needs the privileges that the change of user
        // gives up. Real, effective and saved ids are set together, so there is no way back, which
        // is why this runs in a child.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody.gid, nobody.gid, nobody.gid) != 0 ||
            ::setresuid(nobody.uid, nobody.uid, nobody.uid) != 0) {
            outcome.loadError = std::string("cannot become nobody: ") + std::strerror(errno);
            return;
        }
        work(outcome);
    });
}

// Runs the work once for each pair of a call in the clean run and an error: 10 calls and 2 errors
// make 20 runs.
void SweepCalls(const Outcome &clean, std::initializer_list<int> errors,
                const std::function<Outcome(std::size_t failAt, int error)> &run,
                const std::function<void(const Outcome &failed, int error)> &check) {
    ASSERT_EQ(clean.saves, Saves{SavedWithoutError}) << "the clean run did not save";
    // An empty log would make the loop below pass without testing anything.
    ASSERT_FALSE(clean.calls.empty()) << "the clean run's calls are not seen";
    for (std::size_t at = 0; at < clean.calls.size(); ++at) {
        for (const int error : errors) {
            SCOPED_TRACE("call " + std::to_string(at) + " (" + clean.calls[at] + ") failing with " +
                         std::strerror(error));
            const Outcome failed = run(at, error);
            // An interrupted call has to be retried unseen, so the results must equal the clean
            // run's. The calls are not compared, as a retry adds one.
            if (error == EINTR) {
                EXPECT_EQ(failed.loadError, clean.loadError);
                EXPECT_EQ(failed.saves, clean.saves);
            }
            check(failed, error);
        }
    }
}

}  // namespace store_test
