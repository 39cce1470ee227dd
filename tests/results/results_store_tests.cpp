// Tests of loading and saving the results file on disk, failures of the file system included.
#include "ResultsStore.h"
#include "results_test_support.h"
#include "SystemCalls.h"
#include "table_case.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/mount.h>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// gtest shows a QString, and so each name of a QStringList, as its text rather than as its code
// units. Beside QString, where gtest looks for it.
void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using results::ResultsList;
using results_test::ListOf;

const QString FileName = QString::fromLatin1(results::ResultsFileName);

// A load, and a save, each by a store of its own: the save's store has read nothing and so replaces
// whatever regular file is there.
results::Loaded LoadResultsFile(const QString &fileName = FileName) {
    return results::ResultsStore(fileName).Load();
}
std::string SaveResultsFile(const ResultsList &list, std::string_view lastPlayerName,
                            const QString &fileName = FileName) {
    return results::ResultsStore(fileName).Save(list, lastPlayerName);
}

std::string ReadBytes(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void WriteBytes(const QString &path, std::string_view bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
}

// Everything in a folder, hidden entries included, so a temporary file left behind shows up.
QStringList EntriesIn(const QString &folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// The message of the ResultsError that save throws, or a note that it threw none.
template <typename Save>
std::string ErrorOf(Save save) {
    try {
        save();
    } catch (const results::ResultsError &error) {
        return error.what();
    }
    return "saved without an error";
}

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

// Each test works in a temporary folder that is also the current one, so the default file name
// lands there and messages can be checked with the name as the game gives it. The per-user data
// folder is "data" in it. The folder goes with the test, whatever the test left in it: Qt's own
// removal would stop at a folder without write permission or a name that is not UTF-8.
class StoreTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        folder_.setAutoRemove(false);
        previous_ = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(folder_.path()));
        qputenv("XDG_DATA_HOME", folder_.filePath(QStringLiteral("data")).toLocal8Bit());
    }
    void TearDown() override {
        qunsetenv("XDG_DATA_HOME");
        QDir::setCurrent(previous_);
        const QByteArray path = QFile::encodeName(folder_.path());
        RemoveTree(AT_FDCWD, path.constData());
        struct stat st;
        EXPECT_NE(::lstat(path.constData(), &st), 0)
            << "the test's folder is left behind: " << path.constData();
    }

    QString Path(const QString &name) const { return folder_.filePath(name); }

    QTemporaryDir folder_;
    QString previous_;
};

TEST_F(StoreTest, NoFileGivesTheHeaderAndPlayer) {
    // A null name stands for the default argument.
    for (const QString &name : {FileName, QStringLiteral("missing/") + FileName, QString()}) {
        SCOPED_TRACE(name.toStdString());
        const results::Loaded loaded = name.isNull() ? LoadResultsFile() : LoadResultsFile(name);
        EXPECT_EQ(loaded.List.Text(), results::ResultsHeader + "\r\n");
        EXPECT_EQ(loaded.LastPlayerName, "Player");
        EXPECT_EQ(loaded.Error, "");
    }
}

TEST_F(StoreTest, FirstRunWithoutAWinSavesPlayerAndTheHeader) {
    const results::Loaded fresh = LoadResultsFile();
    SaveResultsFile(fresh.List, fresh.LastPlayerName);
    const std::string bytes = ReadBytes(Path(FileName));
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\x78\xDA");
    EXPECT_EQ(results_test::InflateExactly(bytes), "Player\r\n" + results::ResultsHeader + "\r\n");
    EXPECT_EQ(EntriesIn(folder_.path()), QStringList{FileName});
}

struct FileCase : results_test::NamedCase {
    std::string list;
    std::string player;
};

class StoreRoundTrip : public StoreTest, public testing::WithParamInterface<FileCase> {};

TEST_P(StoreRoundTrip, SavingThenLoadingGivesBackTheSameBytes) {
    const FileCase &c = GetParam();
    const ResultsList list = ListOf(c.list);
    SaveResultsFile(list, c.player);
    EXPECT_EQ(results_test::InflateExactly(ReadBytes(Path(FileName))), c.player + "\r\n" + c.list);
    const results::Loaded loaded = LoadResultsFile();
    EXPECT_EQ(loaded.List.Text(), c.list);
    EXPECT_EQ(loaded.LastPlayerName, c.player);
    EXPECT_EQ(loaded.Error, "");
    EXPECT_EQ(EntriesIn(folder_.path()), QStringList{FileName});
}

const FileCase FileCases[] = {
    {"CyrillicNames", results_test::Cp1251("Имя   сложность ход\r\nЁжик 2 88\r\nЯна 1 41\r\n"),
     results_test::Cp1251("Щукарь-Длинноимённый")},
    {"LastLineWithoutBreak", "Ann 1 120\r\nBob 2 95", "Bob"},
    {"EmptyList", "", "Player"},
    {"BulkyList", results_test::BulkyText(20000, 11), "Ann"},
};

INSTANTIATE_TEST_SUITE_P(Files, StoreRoundTrip, testing::ValuesIn(FileCases), results_test::CaseName());

TEST_F(StoreTest, SavingReplacesThePreviousFile) {
    SaveResultsFile(ListOf("Ann 1 120\r\n"), "Ann");
    SaveResultsFile(ListOf("Bob 2 95\r\n"), "Bob");
    const results::Loaded loaded = LoadResultsFile();
    EXPECT_EQ(loaded.List.Text(), "Bob 2 95\r\n");
    EXPECT_EQ(loaded.LastPlayerName, "Bob");
    EXPECT_EQ(EntriesIn(folder_.path()), QStringList{FileName});
}

TEST_F(StoreTest, DamagedFileLoadsWhatPrecedesTheDamage) {
    std::string bytes = results_test::Deflate("Ann\r\nBob 2 95\r\n");
    bytes.back() ^= 1;
    WriteBytes(Path(FileName), bytes);
    const results::Loaded loaded = LoadResultsFile();
    EXPECT_EQ(loaded.List.Text(), "Ann\r\nBob 2 95\r\n");
    EXPECT_EQ(loaded.LastPlayerName, "");
    EXPECT_EQ(loaded.Error, "error");
}

// A results file followed by a terabyte of other bytes (a sparse file, which costs no disk): the
// load reads no further than a results file can reach, and takes the stream it finds.
TEST_F(StoreTest, AHugeFileIsReadOnlyAsFarAsAResultsFileCanReach) {
    QFile file(Path(FileName));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_GT(file.write(QByteArray::fromStdString(results_test::Deflate("Ann\r\nBob 2 95\r\n"))), 0);
    ASSERT_TRUE(file.resize(qint64(1) << 40));
    file.close();
    const results::Loaded loaded = LoadResultsFile();
    EXPECT_EQ(loaded.Error, "");
    EXPECT_EQ(loaded.LastPlayerName, "Ann");
    EXPECT_EQ(loaded.List.Text(), "Bob 2 95\r\n");
}

// A directory, with a file in it, stands where the results file should be.
struct BlockedCase : results_test::NamedCase {
    QString fileName;
};

class BlockedFile : public StoreTest, public testing::WithParamInterface<BlockedCase> {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(GetParam().fileName));
        WriteBytes(GetParam().fileName + QStringLiteral("/keep"), "kept");
    }
};

TEST_P(BlockedFile, LoadingReportsCannotOpenFile) {
    const BlockedCase &c = GetParam();
    const results::Loaded loaded = LoadResultsFile(c.fileName);
    EXPECT_EQ(loaded.List.Text(), "");
    EXPECT_EQ(loaded.LastPlayerName, "");
    EXPECT_EQ(loaded.Error, "Cannot open file " + c.fileName.toStdString());
}

TEST_P(BlockedFile, SavingReportsCannotCreateFileAndLeavesEverythingAsItWas) {
    const BlockedCase &c = GetParam();
    const QStringList before = EntriesIn(folder_.path());
    const ResultsList list = ListOf("Ann 1 120\r\n");
    EXPECT_EQ(ErrorOf([&] { SaveResultsFile(list, "Ann", c.fileName); }),
              "Cannot create file " + c.fileName.toStdString());
    EXPECT_EQ(EntriesIn(folder_.path()), before);
    EXPECT_EQ(list.Text(), "Ann 1 120\r\n");
    EXPECT_EQ(EntriesIn(c.fileName), QStringList{QStringLiteral("keep")});
    EXPECT_EQ(ReadBytes(c.fileName + QStringLiteral("/keep")), "kept");
}

const BlockedCase BlockedCases[] = {
    {"InTheCurrentFolder", FileName},
    {"InASubfolder", QStringLiteral("sub/") + FileName},
};

INSTANTIATE_TEST_SUITE_P(DirectoryInPlace, BlockedFile, testing::ValuesIn(BlockedCases),
                         results_test::CaseName());

TEST_F(StoreTest, SavingIntoAMissingFolderReportsCannotCreateFile) {
    EXPECT_EQ(ErrorOf([] {
                  SaveResultsFile(ListOf("Ann 1 120\r\n"), "Ann", QStringLiteral("missing/") + FileName);
              }),
              "Cannot create file missing/Zorvandika.result");
    EXPECT_TRUE(EntriesIn(folder_.path()).isEmpty());
}

// Lowers this process's file-size limit for as long as it lives, with SIGXFSZ ignored, so that a
// write past the limit fails with EFBIG (after a short write of what still fits) instead of ending
// the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit cap{bytes, previous_.rlim_max};
        set_ = ::setrlimit(RLIMIT_FSIZE, &cap) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    bool IsSet() const { return set_; }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
    bool set_ = false;
};

enum class Failure { FullDisk, DiskFillsUp, FileSizeLimit };

struct WriteFailureCase : results_test::NamedCase {
    Failure failure;
    std::size_t bulkyLines;  // 0 saves a three-line list that fits in one block
    rlim_t limit = 0;        // bytes a file may grow to under a file-size limit
};

class WriteFailure : public StoreTest, public testing::WithParamInterface<WriteFailureCase> {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        if (HasFatalFailure())
            return;
        target_ = Path(QStringLiteral("target"));
        ASSERT_TRUE(QDir().mkpath(target_));
        const Failure failure = GetParam().failure;
        if (failure == Failure::FullDisk || failure == Failure::DiskFillsUp) {
            if (::mount("tmpfs", target_.toLocal8Bit().constData(), "tmpfs", 0, "size=256k") != 0)
                GTEST_SKIP() << "a small tmpfs cannot be mounted here (mount needs CAP_SYS_ADMIN): "
                             << std::strerror(errno);
            mounted_ = true;
        }
        SaveResultsFile(ListOf("Old 1 10\r\n"), "Old", FilePath());
        oldBytes_ = ReadBytes(FilePath());
        if (failure == Failure::FullDisk)
            FillDisk();
    }

    void TearDown() override {
        if (mounted_)
            ::umount2(target_.toLocal8Bit().constData(), MNT_DETACH);
        StoreTest::TearDown();
    }

    QString FilePath() const { return target_ + QLatin1Char('/') + FileName; }

    void FillDisk() {
        const int fd = ::open((target_ + QStringLiteral("/filler")).toLocal8Bit().constData(),
                              O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        const char block[4096] = {};
        while (::write(fd, block, sizeof block) > 0) {
        }
        ::close(fd);
    }

    // Saves the way the case fails and returns the error message.
    std::string Save(const ResultsList &list, std::string_view player) {
        const WriteFailureCase &c = GetParam();
        if (c.failure != Failure::FileSizeLimit)
            return ErrorOf([&] { SaveResultsFile(list, player, FilePath()); });
        const FileSizeLimit limit(c.limit);
        if (!limit.IsSet())
            return "setrlimit failed";
        return ErrorOf([&] { SaveResultsFile(list, player, FilePath()); });
    }

    QString target_;
    bool mounted_ = false;
    std::string oldBytes_;
};

TEST_P(WriteFailure, ReportsStreamWriteErrorAndKeepsTheOldFile) {
    const WriteFailureCase &c = GetParam();
    const std::string text = c.bulkyLines == 0 ? "Ann 1 120\r\nBob 2 95\r\nEve 3 300\r\n"
                                               : results_test::BulkyText(c.bulkyLines, 1);
    const ResultsList list = ListOf(text);
    const QStringList before = EntriesIn(target_);

    EXPECT_EQ(Save(list, "Ann"), "Stream write error");
    EXPECT_EQ(EntriesIn(target_), before) << "no temporary file may be left behind";
    EXPECT_TRUE(ReadBytes(FilePath()) == oldBytes_) << "the previous file must stay byte for byte";
    EXPECT_EQ(list.Text(), text);
    EXPECT_EQ(LoadResultsFile(FilePath()).LastPlayerName, "Old");
}

const WriteFailureCase WriteFailureCases[] = {
    {"FirstWriteRefused", Failure::FileSizeLimit, 0, 0},
    {"WriteRefusedAfterTheFirstBlock", Failure::FileSizeLimit, 8000, 65536},
    {"ShortWrite", Failure::FileSizeLimit, 8000, 100},
    {"FileSizeLimitMidway", Failure::FileSizeLimit, 8000, 100'000},
    {"FullDiskFailsTheFinalFlush", Failure::FullDisk, 0},
    {"FullDiskFailsABlock", Failure::FullDisk, 8000},
    {"DiskFillsUpMidway", Failure::DiskFillsUp, 8000},
};

INSTANTIATE_TEST_SUITE_P(Failures, WriteFailure, testing::ValuesIn(WriteFailureCases),
                         results_test::CaseName());

// The name goes in front of the list only in the saved text: a failed save must not leave it in
// the list, or the next save would write it twice.
TEST_F(StoreTest, FailedSaveLeavesTheListForTheNextSaveToWriteOneNameLine) {
    ResultsList list = ListOf(results::ResultsHeader + "\r\nAnn 1 120\r\n");
    const std::string before = list.Text();
    {
        const FileSizeLimit limit(0);
        ASSERT_TRUE(limit.IsSet());
        EXPECT_EQ(ErrorOf([&] { SaveResultsFile(list, "Bob"); }), "Stream write error");
    }
    EXPECT_EQ(list.Text(), before);

    list.Add("Bob 2 95");
    SaveResultsFile(list, "Bob");
    EXPECT_EQ(results_test::InflateExactly(ReadBytes(Path(FileName))),
              "Bob\r\n" + results::ResultsHeader + "\r\nAnn 1 120\r\nBob 2 95\r\n");
    const results::Loaded loaded = LoadResultsFile();
    EXPECT_EQ(loaded.LastPlayerName, "Bob");
    EXPECT_EQ(loaded.List.Text(), results::ResultsHeader + "\r\nAnn 1 120\r\nBob 2 95\r\n");
}

// What stands at a path without following a link there: its kind, and a link's target.
std::string Entry(const std::string &path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return "nothing";
    if (S_ISLNK(st.st_mode)) {
        char to[4096];
        const ssize_t got = ::readlink(path.c_str(), to, sizeof to);
        return "link to " + std::string(to, static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    }
    if (S_ISREG(st.st_mode))
        return "file";
    if (S_ISDIR(st.st_mode))
        return "folder";
    if (S_ISFIFO(st.st_mode))
        return "fifo";
    if (S_ISSOCK(st.st_mode))
        return "socket";
    if (S_ISCHR(st.st_mode))
        return "device";
    return "other";
}

// Something other than a regular file stands at the results file's name, or a link that must not
// be followed: loading and saving report it, block on nothing, and leave everything as it was.
struct NotAFileCase : results_test::NamedCase {
    std::function<void()> make;  // run in the test's folder
    const char *lookedAt;        // a path the save must leave as it was, besides the name itself
};

void MakeLink(const char *to, const char *at = results::ResultsFileName) {
    ASSERT_EQ(::symlink(to, at), 0) << std::strerror(errno);
}

void MakeFifo(const char *at) { ASSERT_EQ(::mkfifo(at, 0666), 0) << std::strerror(errno); }

// A listening socket, left bound after its descriptor is closed.
void MakeSocket(const char *at) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, at, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0)
        << std::strerror(errno);
    ::close(fd);
}

const NotAFileCase NotAFileCases[] = {
    {"Fifo", [] { MakeFifo(results::ResultsFileName); }, ""},
    {"Socket", [] { MakeSocket(results::ResultsFileName); }, ""},
    {"Folder", [] { ASSERT_EQ(::mkdir(results::ResultsFileName, 0777), 0); }, ""},
    {"LinkToADevice", [] { MakeLink("/dev/null"); }, "/dev/null"},
    {"LinkToAnEndlessDevice", [] { MakeLink("/dev/zero"); }, "/dev/zero"},
    {"LinkToAFifo",
     [] {
         MakeFifo("pipe");
         MakeLink("pipe");
     },
     "pipe"},
    {"LinkToAFolder",
     [] {
         ASSERT_EQ(::mkdir("folder", 0777), 0);
         MakeLink("folder");
     },
     "folder"},
    {"DanglingLink", [] { MakeLink("nowhere"); }, "nowhere"},
    {"DanglingLinkIntoAFolder",
     [] {
         ASSERT_EQ(::mkdir("folder", 0777), 0);
         MakeLink("folder/nowhere");
     },
     "folder/nowhere"},
    {"LinkToADanglingLink",
     [] {
         MakeLink("nowhere", "second");
         MakeLink("second");
     },
     "nowhere"},
    {"LinkToItself", [] { MakeLink(results::ResultsFileName); }, ""},
};

class NotAFile : public StoreTest, public testing::WithParamInterface<NotAFileCase> {};

TEST_P(NotAFile, CannotBeOpenedNorCreatedAndIsLeftAsItWas) {
    const NotAFileCase &c = GetParam();
    c.make();
    const QStringList before = EntriesIn(folder_.path());
    const std::string entry = Entry(results::ResultsFileName);
    const std::string lookedAt = *c.lookedAt ? Entry(c.lookedAt) : "";

    results::ResultsStore store;
    const results::Loaded loaded = store.Load();
    EXPECT_EQ(loaded.Error, "Cannot open file Zorvandika.result");
    EXPECT_EQ(loaded.List.Text(), "");
    EXPECT_EQ(loaded.LastPlayerName, "");
    EXPECT_EQ(ErrorOf([&] { store.Save(ListOf("Ann 1 120\r\n"), "Ann"); }),
              "Cannot create file Zorvandika.result");

    EXPECT_EQ(Entry(results::ResultsFileName), entry);
    if (*c.lookedAt) {
        EXPECT_EQ(Entry(c.lookedAt), lookedAt) << c.lookedAt;
    }
    EXPECT_EQ(EntriesIn(folder_.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotAFile, testing::ValuesIn(NotAFileCases), results_test::CaseName());

// A link to a regular file is followed: a player may keep the file elsewhere on purpose.
struct LinkCase : results_test::NamedCase {
    QString fileName;  // the name given to the store
    const char *link;  // where the link stands
    std::function<std::string(const QString &folder)> to;
    const char *target;  // the regular file, relative to the test's folder
};

const LinkCase LinkCases[] = {
    {"Relative", FileName, results::ResultsFileName, [](const QString &) { return std::string("kept/real"); },
     "kept/real"},
    {"Absolute", FileName, results::ResultsFileName,
     [](const QString &folder) { return (folder + QStringLiteral("/kept/real")).toStdString(); },
     "kept/real"},
    // A relative target is relative to the link's folder, not to the current one.
    {"FromASubfolder", QStringLiteral("sub/") + FileName, "sub/Zorvandika.result",
     [](const QString &) { return std::string("../kept/real"); }, "kept/real"},
    {"ThroughTwoLinks", FileName, results::ResultsFileName,
     [](const QString &) { return std::string("sub/hop"); }, "kept/real"},
};

class LinkToAFile : public StoreTest, public testing::WithParamInterface<LinkCase> {};

TEST_P(LinkToAFile, IsReadAndWrittenThrough) {
    const LinkCase &c = GetParam();
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("kept")));
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("sub")));
    MakeLink("../kept/real", "sub/hop");
    WriteBytes(QStringLiteral("kept/real"), results_test::Deflate("Old\r\nOld 1 10\r\n"));
    MakeLink(c.to(folder_.path()).c_str(), c.link);
    const std::string link = Entry(c.link);

    results::ResultsStore store(c.fileName);
    const results::Loaded loaded = store.Load();
    EXPECT_EQ(loaded.Error, "");
    EXPECT_EQ(loaded.LastPlayerName, "Old");
    store.Save(ListOf("New 2 20\r\n"), "New");

    EXPECT_EQ(Entry(c.link), link) << "the link stays a link";
    EXPECT_EQ(results_test::InflateExactly(ReadBytes(QString::fromLatin1(c.target))), "New\r\nNew 2 20\r\n");
    EXPECT_EQ(EntriesIn(QStringLiteral("kept")), QStringList{QStringLiteral("real")});
}

INSTANTIATE_TEST_SUITE_P(Links, LinkToAFile, testing::ValuesIn(LinkCases), results_test::CaseName());

TEST_F(StoreTest, SavingIntoAFolderWhoseNameIsNotUtf8) {
    const char folder[] = "\xCF\xF0\xE8\xE2\xE5\xF2";  // "Привет" in Windows-1251
    ASSERT_EQ(::mkdir(folder, 0777), 0);
    ASSERT_EQ(::chdir(folder), 0);
    SaveResultsFile(ListOf("Ann 1 120\r\n"), "Ann");
    EXPECT_EQ(results_test::InflateExactly(ReadBytes(FileName)), "Ann\r\nAnn 1 120\r\n");
    EXPECT_EQ(LoadResultsFile().LastPlayerName, "Ann");
    // Qt lists no name that is not UTF-8, so the folder is read with the system's own calls.
    std::vector<std::string> names;
    if (DIR *dir = ::opendir(".")) {
        while (const dirent *entry = ::readdir(dir))
            names.emplace_back(entry->d_name);
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", results::ResultsFileName}));
    ASSERT_EQ(::chdir(".."), 0);
}

// The user nobody, whom the file system's permissions bind when the tests run as root.
struct Nobody {
    uid_t uid;
    gid_t gid;
};

Nobody TheNobodyUser() {
    const passwd *user = ::getpwnam("nobody");
    const group *nogroup = ::getgrnam("nogroup");
    return {user ? user->pw_uid : 65534, nogroup ? nogroup->gr_gid : (user ? user->pw_gid : 65534)};
}

void ChangeOwner(const std::string &path, uid_t uid, gid_t gid) {
    ASSERT_EQ(::lchown(path.c_str(), uid, gid), 0) << path << ": " << std::strerror(errno);
}

// Runs work in a child process and returns what it returned, or a note that the child failed. The
// child starts in the current folder.
std::string InChild(const std::function<std::string()> &work) {
    int channel[2];
    if (::pipe(channel) != 0)
        return std::string("pipe failed: ") + std::strerror(errno);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        const std::string answer = work();
        const bool sent =
            ::write(channel[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(channel[1]);
    std::string answer;
    char buffer[256];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(got));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child did not finish cleanly";
    return answer;
}

// The same as the user nobody.
std::string AsNobody(const std::function<std::string()> &work) {
    return InChild([&] {
        const Nobody nobody = TheNobodyUser();
        if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody.gid, nobody.gid, nobody.gid) != 0 ||
            ::setresuid(nobody.uid, nobody.uid, nobody.uid) != 0)
            return std::string("cannot become nobody: ") + std::strerror(errno);
        return work();
    });
}

// Tests that need another user's files or permissions that bind: they run as root and act as nobody.
class OtherUserTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        if (HasFatalFailure())
            return;
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root, to act as the user nobody and to own files for another user";
        ASSERT_EQ(::chmod(".", 0755), 0);
        nobody_ = TheNobodyUser();
    }

    struct stat Stat(const char *path) const {
        struct stat st{};
        EXPECT_EQ(::lstat(path, &st), 0) << path;
        return st;
    }

    Nobody nobody_{};
};

// The file replaced is another user's, or this user's own in a group that is not this user's: a
// results file shared through a group stays in it.
TEST_F(OtherUserTest, ReplacedFileKeepsItsOwnerGroupAndMode) {
    struct Owned {
        bool byNobody;  // otherwise root's, the saver's own
        mode_t mode;
    };
    for (const Owned owned : {Owned{true, 0640}, Owned{true, 0200}, Owned{true, 0604}, Owned{false, 0660}}) {
        SCOPED_TRACE(std::string(owned.byNobody ? "nobody's" : "root's") + " file, mode " +
                     std::to_string(owned.mode));
        const uid_t owner = owned.byNobody ? nobody_.uid : 0;
        WriteBytes(FileName, results_test::Deflate("Old\r\n"));
        ChangeOwner(results::ResultsFileName, owner, nobody_.gid);
        ASSERT_EQ(::chmod(results::ResultsFileName, owned.mode), 0);
        const ino_t before = Stat(results::ResultsFileName).st_ino;

        SaveResultsFile(ListOf("New 2 20\r\n"), "New");

        const struct stat after = Stat(results::ResultsFileName);
        EXPECT_NE(after.st_ino, before) << "the file is replaced, not written in place";
        EXPECT_EQ(after.st_uid, owner);
        EXPECT_EQ(after.st_gid, nobody_.gid);
        EXPECT_EQ(after.st_mode & 07777, owned.mode);
        EXPECT_EQ(results_test::InflateExactly(ReadBytes(FileName)), "New\r\nNew 2 20\r\n");
        EXPECT_EQ(EntriesIn(folder_.path()), QStringList{FileName});
        ASSERT_EQ(::unlink(results::ResultsFileName), 0);
    }
}

// Another user's file that this user may write to but could not give its owner back: written in
// place, which keeps both owner and mode, rather than taken over or refused. The copy of the new
// file that the save keeps in the data folder meanwhile is gone once the file is written. A file that
// did not load whole is kept aside beside it first as a copy of its bytes: a second name of the file
// would be written over with the rest.
struct WrittenToCase : results_test::NamedCase {
    std::string file;
    const char *aside;  // what the file is kept aside as; null when it is not
};

class OnlyWrittenTo : public OtherUserTest, public testing::WithParamInterface<WrittenToCase> {};

TEST_P(OnlyWrittenTo, IsWrittenInPlace) {
    const WrittenToCase &c = GetParam();
    ASSERT_EQ(::chmod(".", 0777), 0);  // nobody may create files here, so only the owner forces it
    WriteBytes(FileName, c.file);
    ASSERT_EQ(::chmod(results::ResultsFileName, 0666), 0);
    const ino_t inode = Stat(results::ResultsFileName).st_ino;

    EXPECT_EQ(AsNobody([] {
                  results::ResultsStore store;
                  store.Clock = [] { return QDateTime(QDate(2026, 12, 15), QTime(12, 0, 5)); };
                  store.Load();
                  return ErrorOf([&] { store.Save(ListOf("New 2 20\r\n"), "New"); });
              }),
              "saved without an error");
    const struct stat after = Stat(results::ResultsFileName);
    EXPECT_EQ(after.st_uid, 0u);
    EXPECT_EQ(after.st_mode & 07777, 0666u);
    EXPECT_EQ(after.st_ino, inode);
    EXPECT_EQ(results_test::InflateExactly(ReadBytes(FileName)), "New\r\nNew 2 20\r\n");
    QStringList entries{FileName, QStringLiteral("data")};
    if (c.aside) {
        entries.append(FileName + QLatin1Char('.') + QLatin1String(c.aside) +
                       QStringLiteral("-2026-12-15T12-00-05"));
        EXPECT_TRUE(ReadBytes(entries.back()) == c.file) << "the copy holds the old bytes";
        EXPECT_EQ(Stat(entries.back().toLatin1().constData()).st_nlink, 1u) << "a copy, not a second name";
    }
    entries.sort();
    EXPECT_EQ(EntriesIn(folder_.path()), entries);
    EXPECT_EQ(EntriesIn(QStringLiteral("data/zorvandika")), QStringList{});
}

const WrittenToCase WrittenToCases[] = {
    {"WholeFile", results_test::Deflate("Old\r\nOld 1 10\r\n"), nullptr},
    {"DamagedFile", results_test::Deflate("Old\r\nOld 1 10\r\n").substr(0, 12), "damaged"},
};

INSTANTIATE_TEST_SUITE_P(AnotherUsersFile, OnlyWrittenTo, testing::ValuesIn(WrittenToCases),
                         results_test::CaseName());

// A folder where nobody may create no file, holding a results file nobody may write to, and nobody's
// data folder.
class ReadOnlyFolder : public OtherUserTest {
protected:
    void SetUp() override {
        OtherUserTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        WriteBytes(FileName, old_);
        ChangeOwner(results::ResultsFileName, nobody_.uid, nobody_.gid);
        inode_ = Stat(results::ResultsFileName).st_ino;
        ASSERT_TRUE(QDir().mkdir(QStringLiteral("data")));
        ChangeOwner("data", nobody_.uid, nobody_.gid);
    }

    std::string old_ = results_test::Deflate("Old\r\nOld 1 10\r\n");
    ino_t inode_ = 0;
};

TEST_F(ReadOnlyFolder, WritableFileIsSavedInPlace) {
    EXPECT_EQ(AsNobody([] {
                  results::ResultsStore store;
                  const results::Loaded loaded = store.Load();
                  return loaded.Error + ErrorOf([&] { store.Save(ListOf("New 2 20\r\n"), "New"); });
              }),
              "saved without an error");
    EXPECT_EQ(Stat(results::ResultsFileName).st_ino, inode_);
    EXPECT_EQ(results_test::InflateExactly(ReadBytes(FileName)), "New\r\nNew 2 20\r\n");
    EXPECT_EQ(EntriesIn(folder_.path()), (QStringList{FileName, QStringLiteral("data")}));
    EXPECT_EQ(EntriesIn(QStringLiteral("data/zorvandika")), QStringList{});
}

// Without a data folder to keep the new file in while the file is cut and written, the file is written
// in place all the same: refused, the save could go nowhere, the rescue file needing that folder too.
TEST_F(ReadOnlyFolder, WithoutADataFolderTheFileIsWrittenInPlaceAllTheSame) {
    EXPECT_EQ(AsNobody([] {
                  ::setenv("XDG_DATA_HOME", "/nonexistent", 1);
                  results::ResultsStore store;
                  const results::Loaded loaded = store.Load();
                  return loaded.Error + ErrorOf([&] { store.Save(ListOf("New 2 20\r\n"), "New"); });
              }),
              "saved without an error");
    EXPECT_EQ(results_test::InflateExactly(ReadBytes(FileName)), "New\r\nNew 2 20\r\n");
    EXPECT_EQ(Stat(results::ResultsFileName).st_ino, inode_);
}

// A file that did not load whole, where no file can be created beside it: its bytes are kept in
// the per-user data folder, and the file is written in place. Without such a folder an in-place
// save would destroy them, and the save is refused.
TEST_F(ReadOnlyFolder, FileThatDidNotLoadWholeIsCopiedToTheDataFolderFirst) {
    old_.resize(old_.size() / 2);
    WriteBytes(FileName, old_);
    const QString data = folder_.filePath(QStringLiteral("data"));
    for (const bool dataFolder : {false, true}) {
        SCOPED_TRACE(dataFolder ? "with a data folder" : "without one");
        const QByteArray home = dataFolder ? data.toLocal8Bit() : QByteArrayLiteral("/nonexistent");
        EXPECT_EQ(AsNobody([&] {
                      ::setenv("XDG_DATA_HOME", home.constData(), 1);
                      results::ResultsStore store;
                      store.Clock = [] { return QDateTime(QDate(2026, 12, 15), QTime(12, 0, 5)); };
                      const results::Loaded loaded = store.Load();
                      return loaded.Error + ErrorOf([&] { store.Save(ListOf("New 2 20\r\n"), "New"); });
                  }),
                  dataFolder ? "saved without an error" : "Cannot create file Zorvandika.result");
        EXPECT_EQ(Stat(results::ResultsFileName).st_ino, inode_);
        EXPECT_EQ(EntriesIn(folder_.path()), (QStringList{FileName, QStringLiteral("data")}));
        if (!dataFolder) {
            EXPECT_TRUE(ReadBytes(FileName) == old_) << "the refused save left the file as it was";
        }
    }
    EXPECT_EQ(results_test::InflateExactly(ReadBytes(FileName)), "New\r\nNew 2 20\r\n");
    const QString copy = QStringLiteral("Zorvandika.result.damaged-2026-12-15T12-00-05");
    EXPECT_TRUE(ReadBytes(data + QStringLiteral("/zorvandika/") + copy) == old_);
    EXPECT_EQ(EntriesIn(data + QStringLiteral("/zorvandika")), QStringList{copy});
}

// Links in a world-writable sticky folder: followed only when this user or the folder's owner
// owns them.
struct StickyCase : results_test::NamedCase {
    bool linkByNobody;
    bool folderByNobody;
    bool followed;
};

class StickyFolder : public OtherUserTest, public testing::WithParamInterface<StickyCase> {};

TEST_P(StickyFolder, FollowsOnlyLinksOfThisUserOrTheFolderOwner) {
    const StickyCase &c = GetParam();
    ASSERT_EQ(::mkdir("shared", 0777), 0);
    ASSERT_EQ(::chmod("shared", 01777), 0);
    if (c.folderByNobody)
        ChangeOwner("shared", nobody_.uid, nobody_.gid);
    const std::string old = results_test::Deflate("Old\r\n");
    WriteBytes(QStringLiteral("victim"), old);
    MakeLink("../victim", "shared/Zorvandika.result");
    if (c.linkByNobody)
        ChangeOwner("shared/Zorvandika.result", nobody_.uid, nobody_.gid);

    const QString name = QStringLiteral("shared/") + FileName;
    const results::Loaded loaded = LoadResultsFile(name);
    const std::string saved = ErrorOf([&] { SaveResultsFile(ListOf("New 2 20\r\n"), "New", name); });
    if (c.followed) {
        EXPECT_EQ(loaded.LastPlayerName, "Old");
        EXPECT_EQ(saved, "saved without an error");
        EXPECT_EQ(results_test::InflateExactly(ReadBytes(QStringLiteral("victim"))), "New\r\nNew 2 20\r\n");
    } else {
        EXPECT_EQ(loaded.Error, "Cannot open file shared/Zorvandika.result");
        EXPECT_EQ(saved, "Cannot create file shared/Zorvandika.result");
        EXPECT_EQ(ReadBytes(QStringLiteral("victim")), old);
    }
    EXPECT_EQ(Entry("shared/Zorvandika.result"), "link to ../victim");
}

const StickyCase StickyCases[] = {
    {"LinkOfThisUser", false, false, true},
    {"LinkOfTheFolderOwner", true, true, true},
    {"LinkOfAnotherUser", true, false, false},
};

INSTANTIATE_TEST_SUITE_P(Owners, StickyFolder, testing::ValuesIn(StickyCases), results_test::CaseName());

// A file that the load did not read whole is kept aside before the first save replaces it.
struct KeptAsideCase : results_test::NamedCase {
    std::function<std::string()> file;
    std::string saved;  // the text the save writes, from what the load took
    const char *what;   // the word in the copy's name; null when nothing is kept aside
};

const std::string Whole = "Ann\r\nAnn 1 10\r\nBob 2 20\r\n";

const KeptAsideCase KeptAsideCases[] = {
    {"WrongChecksum",
     [] {
         std::string bytes = results_test::Deflate(Whole);
         bytes.back() ^= 1;
         return bytes;
     },
     "\r\n" + Whole, "damaged"},
    {"NotAZlibStream", [] { return std::string("plain text\r\n"); }, "\r\n", "damaged"},
    {"CutShort",
     [] {
         const results_test::PartedStream stream =
             results_test::DeflateParts({"Ann\r\nAnn 1 10\r\n", "Bob 2 20\r\n"});
         return stream.bytes.substr(0, stream.partEnds[0]);
     },
     "Ann\r\nAnn 1 10\r\n", "damaged"},
    {"Whole", [] { return results_test::Deflate(Whole); }, Whole, nullptr},
    {"TrailingBytes", [] { return results_test::Deflate(Whole) + "more"; }, Whole, nullptr},
    {"Empty", [] { return std::string(); }, "\r\n", nullptr},
};

class KeptAside : public StoreTest, public testing::WithParamInterface<KeptAsideCase> {
protected:
    static QDateTime Noon() { return QDateTime(QDate(2026, 12, 15), QTime(12, 0, 5)); }
    static constexpr char Stamp[] = "2026-12-15T12-00-05";
};

TEST_P(KeptAside, OnceBeforeTheFirstSaveWithItsBytesUnchanged) {
    const KeptAsideCase &c = GetParam();
    const std::string old = c.file();
    WriteBytes(FileName, old);

    results::ResultsStore store;
    store.Clock = Noon;
    const results::Loaded loaded = store.Load();
    store.Save(loaded.List, loaded.LastPlayerName);
    store.Save(loaded.List, loaded.LastPlayerName);  // a second save in the same run keeps nothing more

    EXPECT_EQ(results_test::InflateExactly(ReadBytes(FileName)), c.saved);
    QStringList expected{FileName};
    if (c.what) {
        const QString aside =
            FileName + QStringLiteral(".%1-%2").arg(QLatin1String(c.what), QLatin1String(Stamp));
        expected.append(aside);
        EXPECT_TRUE(ReadBytes(aside) == old) << "the copy holds the old bytes";
    }
    EXPECT_EQ(EntriesIn(folder_.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(Loads, KeptAside, testing::ValuesIn(KeptAsideCases), results_test::CaseName());

TEST_F(KeptAside, NeverOverAnEarlierCopy) {
    const QString aside = FileName + QStringLiteral(".damaged-") + QLatin1String(Stamp);
    WriteBytes(aside, "first");
    WriteBytes(aside + QStringLiteral("-2"), "second");
    for (const char *expected : {"-3", "-4"}) {
        // Each run keeps the file it found aside.
        WriteBytes(FileName, "damaged " + std::string(expected));
        results::ResultsStore store;
        store.Clock = Noon;
        store.Load();
        store.Save(ListOf(""), "");
        EXPECT_EQ(ReadBytes(aside + QLatin1String(expected)), "damaged " + std::string(expected));
    }
    EXPECT_EQ(ReadBytes(aside), "first");
    EXPECT_EQ(ReadBytes(aside + QStringLiteral("-2")), "second");
    EXPECT_EQ(EntriesIn(folder_.path()).size(), 5);
}

// Where the file system cannot give the file a second name (here it has as many links as ext2
// allows), the file is kept aside as a copy of its bytes.
class CopiedAside : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        if (HasFatalFailure())
            return;
        QFile image(QStringLiteral("ext2.img"));
        ASSERT_TRUE(image.open(QIODevice::WriteOnly) && image.resize(4 << 20));
        image.close();
        ASSERT_TRUE(QDir().mkdir(QStringLiteral("disk")));
        if (std::system("mkfs.ext2 -q ext2.img >/dev/null 2>&1 && mount -o loop ext2.img disk 2>/dev/null") !=
            0)
            GTEST_SKIP()
                << "an ext2 image cannot be made and mounted here (needs e2fsprogs, root and loop devices)";
        mounted_ = true;
        ASSERT_EQ(::chdir("disk"), 0);
    }
    void TearDown() override {
        if (mounted_) {
            ASSERT_EQ(::chdir(".."), 0);
            ::umount2("disk", MNT_DETACH);
        }
        StoreTest::TearDown();
    }
    bool mounted_ = false;
};

TEST_F(CopiedAside, WhenTheFileHasAllTheLinksItMay) {
    const std::string old = results_test::Deflate("Ann\r\nAnn 1 10\r\n").substr(0, 10);
    WriteBytes(FileName, old);
    ASSERT_EQ(::mkdir("links", 0777), 0);
    for (int n = 0;; ++n) {
        if (::link(results::ResultsFileName, ("links/" + std::to_string(n)).c_str()) != 0) {
            ASSERT_EQ(errno, EMLINK) << std::strerror(errno);
            break;
        }
    }
    results::ResultsStore store;
    store.Clock = [] { return QDateTime(QDate(2026, 12, 15), QTime(9, 0)); };
    const results::Loaded loaded = store.Load();
    store.Save(loaded.List, loaded.LastPlayerName);

    const QString aside = FileName + QStringLiteral(".damaged-2026-12-15T09-00-00");
    EXPECT_TRUE(ReadBytes(aside) == old);
    struct stat st{};
    ASSERT_EQ(::stat(aside.toLatin1().constData(), &st), 0);
    EXPECT_EQ(st.st_nlink, 1u) << "a copy, not another name of the old file";
    EXPECT_EQ(results_test::InflateExactly(ReadBytes(FileName)), "Ann\r\nAn");  // what the cut file held
    EXPECT_EQ(EntriesIn(QStringLiteral(".")),
              (QStringList{FileName, aside, QStringLiteral("links"), QStringLiteral("lost+found")}));
}

// The file could not be opened (writable, not readable, as a careless chmod leaves it): the exit
// writes the empty name line alone, after keeping the old bytes aside.
TEST_F(OtherUserTest, UnreadableFileIsKeptAside) {
    ASSERT_EQ(::chown(".", nobody_.uid, nobody_.gid), 0);
    const std::string old = results_test::Deflate(Whole);
    WriteBytes(FileName, old);
    ChangeOwner(results::ResultsFileName, nobody_.uid, nobody_.gid);
    ASSERT_EQ(::chmod(results::ResultsFileName, 0200), 0);

    EXPECT_EQ(AsNobody([] {
                  results::ResultsStore store;
                  store.Clock = [] { return QDateTime(QDate(2026, 12, 15), QTime(10, 44, 24)); };
                  const results::Loaded loaded = store.Load();
                  return loaded.Error + "|" + loaded.List.Text() + "|" + loaded.LastPlayerName + "|" +
                         ErrorOf([&] { store.Save(loaded.List, loaded.LastPlayerName); });
              }),
              "Cannot open file Zorvandika.result|||saved without an error");
    EXPECT_EQ(results_test::InflateExactly(ReadBytes(FileName)), "\r\n");
    EXPECT_EQ(Stat(results::ResultsFileName).st_mode & 07777, 0200u);
    const QString aside = FileName + QStringLiteral(".unreadable-2026-12-15T10-44-24");
    EXPECT_TRUE(ReadBytes(aside) == old);
    EXPECT_EQ(EntriesIn(folder_.path()), (QStringList{FileName, aside}));
}

// ---- Files that change while the game runs ---------------------------------------------------

const std::string Theirs = results_test::Deflate("Eve\r\nEve 9 99\r\nEve 8 88\r\nEve 7 77\r\n");

// Whether name is one a copy of leaf is kept aside under.
bool IsAsideName(const QString &name, const QString &leaf) {
    const QRegularExpression aside(
        QStringLiteral(
            "^%1\\.(damaged|unreadable|changed)-\\d{4}-\\d\\d-\\d\\dT\\d\\d-\\d\\d-\\d\\d(-\\d+)?$")
            .arg(QRegularExpression::escape(leaf)));
    return aside.match(name).hasMatch();
}

// The entries of a folder named "<leaf>.<what>-…", the copies kept aside of leaf.
QStringList AsideIn(const QString &folder, const QString &leaf, const char *what) {
    return QDir(folder).entryList({leaf + QLatin1Char('.') + QLatin1String(what) + QStringLiteral("-*")},
                                  QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Another program writes the folder between the load and the save: the save keeps what it finds
// whole beside the game's own file, once.
struct ChangeCase : results_test::NamedCase {
    std::function<void()> before;  // the folder at the load
    std::function<void()> during;  // what another program does while the game runs
    const char *target;            // where the file lies, through any link
    std::string error;             // the load's
};

void WriteTheirs(const char *path, const std::string &bytes = Theirs) {
    // Through a new file renamed into place, as most programs save.
    WriteBytes(QStringLiteral("theirs.tmp"), bytes);
    ASSERT_EQ(::rename("theirs.tmp", path), 0) << std::strerror(errno);
}

// Sets a file's modification time to the given second and nanosecond.
void SetModified(const char *path, std::time_t seconds, long nanoseconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path, times, 0), 0) << std::strerror(errno);
}

// A second long past, in which a file is written twice.
constexpr std::time_t OneSecond = 1'700'000'000;

const ChangeCase ChangeCases[] = {
    {"FileAppeared", [] {}, [] { WriteTheirs(results::ResultsFileName); }, results::ResultsFileName, ""},
    {"FileReplaced", [] { WriteBytes(FileName, results_test::Deflate(Whole)); },
     [] { WriteTheirs(results::ResultsFileName); }, results::ResultsFileName, ""},
    {"FileWrittenTo", [] { WriteBytes(FileName, results_test::Deflate(Whole)); },
     [] { WriteBytes(FileName, Theirs); }, results::ResultsFileName, ""},
    {"SavedByAnotherGame", [] { WriteBytes(FileName, results_test::Deflate(Whole)); },
     [] {
         results::ResultsStore other;
         const results::Loaded loaded = other.Load();
         other.Save(loaded.List, "Eve");
     },
     results::ResultsFileName, ""},
    {"LinkTargetAppeared",
     [] {
         ASSERT_EQ(::mkdir("kept", 0777), 0);
         MakeLink("kept/real");
     },
     [] { WriteTheirs("kept/real"); }, "kept/real", "Cannot open file Zorvandika.result"},
    // Written over in place with as many bytes within the second the load saw: only the nanoseconds of
    // its time tell.
    {"RewrittenWithinTheSameSecond",
     [] {
         WriteBytes(FileName, results_test::Deflate(Whole));
         SetModified(results::ResultsFileName, OneSecond, 100'000'000);
     },
     [] {
         std::string bytes = results_test::Deflate(Whole);
         bytes[bytes.size() / 2] ^= 0x5A;
         WriteBytes(FileName, bytes);
         SetModified(results::ResultsFileName, OneSecond, 700'000'000);
     },
     results::ResultsFileName, ""},
};

class ChangedMeanwhile : public StoreTest, public testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangedMeanwhile, IsKeptAsideWholeBeforeTheSave) {
    const ChangeCase &c = GetParam();
    c.before();
    results::ResultsStore store;
    store.Clock = [] { return QDateTime(QDate(2026, 12, 15), QTime(12, 0, 5)); };
    results::Loaded loaded = store.Load();
    EXPECT_EQ(loaded.Error, c.error);
    c.during();
    const std::string found = ReadBytes(QString::fromLatin1(c.target));
    loaded.List.Add("Ann 30 40");

    store.Save(loaded.List, "Ann");
    store.Save(loaded.List, "Ann");  // the game's own file goes without a copy

    const QString target = QString::fromLatin1(c.target);
    const QFileInfo info(target);
    EXPECT_EQ(results_test::InflateExactly(ReadBytes(target)), "Ann\r\n" + loaded.List.Text());
    const QString aside = info.fileName() + QStringLiteral(".changed-2026-12-15T12-00-05");
    EXPECT_EQ(AsideIn(info.path(), info.fileName(), "*"), QStringList{aside});
    EXPECT_TRUE(ReadBytes(info.path() + QLatin1Char('/') + aside) == found)
        << "the other file is kept byte for byte";
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangedMeanwhile, testing::ValuesIn(ChangeCases), results_test::CaseName());

// The store's system calls as a test sees them: every call's name in order, and which one fails.
struct CallLog {
    explicit CallLog(std::size_t failAt = SIZE_MAX, int error = 0, std::string failOnly = {})
        : failAt(failAt), error(error), failOnly(std::move(failOnly)) {}
    std::vector<std::string> calls;
    std::size_t failAt;
    int error;
    std::string failOnly;   // when set, only calls of this name are logged and counted
    bool failFrom = false;  // every call from failAt on fails, not only that one
};

CallLog *callLog = nullptr;

int LogAndFail(const char *call) {
    if (!callLog->failOnly.empty() && callLog->failOnly != call)
        return 0;
    const std::size_t n = callLog->calls.size();
    callLog->calls.emplace_back(call);
    return n == callLog->failAt || (callLog->failFrom && n > callLog->failAt) ? callLog->error : 0;
}

// Sends the store's calls through a log for as long as it lives.
class Logged {
public:
    explicit Logged(CallLog &log) {
        callLog = &log;
        base::sys::SetFaultHook(LogAndFail);
    }
    ~Logged() {
        base::sys::SetFaultHook(nullptr);
        callLog = nullptr;
    }
    Logged(const Logged &) = delete;
    Logged &operator=(const Logged &) = delete;
};

// A save that fails after keeping another program's file aside leaves that file at the name, and the
// next save replaces it without a second copy. Another file that a program (a sync tool, a restore)
// puts there before that save is kept aside too.
TEST_F(StoreTest, EveryOtherFileIsKeptAsideThoughOneWasAlready) {
    WriteBytes(FileName, results_test::Deflate(Whole));
    results::ResultsStore store;
    store.Clock = [] { return QDateTime(QDate(2026, 12, 15), QTime(12, 0, 5)); };
    results::Loaded loaded = store.Load();
    loaded.List.Add("Ann 30 40");
    WriteTheirs(results::ResultsFileName);
    {
        CallLog log(0, EIO, "renameat");
        const Logged logged(log);
        EXPECT_EQ(ErrorOf([&] { store.Save(loaded.List, "Ann"); }), "Stream write error");
    }
    const std::string restored = results_test::Deflate("Sue\r\nSue 4 44\r\n");
    WriteTheirs(results::ResultsFileName, restored);
    EXPECT_EQ(ErrorOf([&] { store.Save(loaded.List, "Ann"); }), "saved without an error");

    EXPECT_EQ(results_test::InflateExactly(ReadBytes(FileName)), "Ann\r\n" + loaded.List.Text());
    const QString aside = FileName + QStringLiteral(".changed-2026-12-15T12-00-05");
    ASSERT_EQ(AsideIn(folder_.path(), FileName, "*"), (QStringList{aside, aside + QStringLiteral("-2")}));
    EXPECT_TRUE(ReadBytes(aside) == Theirs);
    EXPECT_TRUE(ReadBytes(aside + QStringLiteral("-2")) == restored);
}

// A load that cannot tell what stands at the name, or cannot read it, takes nothing from it; the
// save keeps the old bytes aside before it writes the empty list.
struct UnreadCase : results_test::NamedCase {
    const char *call;
    int error;
    bool throughALink;
};

class UnreadAtTheLoad : public StoreTest, public testing::WithParamInterface<UnreadCase> {};

TEST_P(UnreadAtTheLoad, KeepsTheFileAsideAtTheSave) {
    const UnreadCase &c = GetParam();
    const std::string old = results_test::Deflate(Whole);
    WriteBytes(QStringLiteral("real"), old);
    if (c.throughALink)
        MakeLink("real");
    else
        ASSERT_EQ(::rename("real", results::ResultsFileName), 0);
    results::ResultsStore store;
    store.Clock = [] { return QDateTime(QDate(2026, 12, 15), QTime(12, 0, 5)); };
    results::Loaded loaded;
    {
        CallLog log(0, c.error, c.call);
        const Logged logged(log);
        loaded = store.Load();
    }
    EXPECT_EQ(loaded.Error, "Cannot open file Zorvandika.result");
    store.Save(loaded.List, loaded.LastPlayerName);

    const QString leaf = c.throughALink ? QStringLiteral("real") : FileName;
    EXPECT_EQ(results_test::InflateExactly(ReadBytes(leaf)), "\r\n");
    const QStringList aside = AsideIn(folder_.path(), leaf, "unreadable");
    ASSERT_EQ(aside.size(), 1) << EntriesIn(folder_.path()).join(u' ').toStdString();
    EXPECT_TRUE(ReadBytes(aside.front()) == old);
}

const UnreadCase UnreadCases[] = {
    {"LstatFails", "lstat", EIO, false},      {"LstatOutOfMemory", "lstat", ENOMEM, false},
    {"ReadlinkFails", "readlink", EIO, true}, {"StatOfTheLinksFolderFails", "stat", EIO, true},
    {"OpenFails", "open", EIO, false},        {"ReadFails", "read", EIO, false},
};

INSTANTIATE_TEST_SUITE_P(Calls, UnreadAtTheLoad, testing::ValuesIn(UnreadCases), results_test::CaseName());

// Bytes already kept aside under such a name, as a second name of the file or a copy of it, beside
// it or in the per-user data folder, are not kept again; other bytes of the same size are.
struct KeptBeforeCase : results_test::NamedCase {
    std::function<void(const std::string &old)> keep;
    bool keptAgain;
};

const char EarlierCopy[] = "Zorvandika.result.damaged-2026-01-02T03-04-05";

const KeptBeforeCase KeptBeforeCases[] = {
    {"SecondName", [](const std::string &) { ASSERT_EQ(::link(results::ResultsFileName, EarlierCopy), 0); },
     false},
    {"CopyBeside", [](const std::string &old) { WriteBytes(QString::fromLatin1(EarlierCopy), old); }, false},
    {"CopyInTheDataFolder",
     [](const std::string &old) {
         ASSERT_TRUE(QDir().mkpath(QStringLiteral("data/zorvandika")));
         WriteBytes(QStringLiteral("data/zorvandika/") + QString::fromLatin1(EarlierCopy), old);
     },
     false},
    {"OtherBytesOfTheSameSize",
     [](std::string old) {
         old.back() ^= 0x5A;
         WriteBytes(QString::fromLatin1(EarlierCopy), old);
     },
     true},
};

class KeptBefore : public StoreTest, public testing::WithParamInterface<KeptBeforeCase> {};

TEST_P(KeptBefore, IsNotKeptAgain) {
    const KeptBeforeCase &c = GetParam();
    const std::string old = results_test::Deflate(Whole).substr(0, 20);
    WriteBytes(FileName, old);
    c.keep(old);
    results::ResultsStore store;
    store.Clock = [] { return QDateTime(QDate(2026, 12, 15), QTime(12, 0, 5)); };
    const results::Loaded loaded = store.Load();
    store.Save(loaded.List, loaded.LastPlayerName);

    QStringList expected = AsideIn(folder_.path(), FileName, "damaged");
    expected.removeAll(QString::fromLatin1(EarlierCopy));
    EXPECT_EQ(expected, c.keptAgain ? QStringList{FileName + QStringLiteral(".damaged-2026-12-15T12-00-05")}
                                    : QStringList{});
}

INSTANTIATE_TEST_SUITE_P(Copies, KeptBefore, testing::ValuesIn(KeptBeforeCases), results_test::CaseName());

// ---- Failed and interrupted system calls ------------------------------------------------------

// Sets a file's modification time the given number of seconds before now.
void MakeOlder(const QString &path, int seconds) {
    const timespec now{::time(nullptr), 0};
    const timespec times[2] = {now, {now.tv_sec - seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0)
        << std::strerror(errno);
}

// The results a killed save left, newer than the file beside it.
const std::string Killed = results_test::Deflate("Kim\r\nKim 5 50\r\nKim 6 60\r\n");
const char KilledName[] = "Zorvandika.result.new-1234567";

// What stands in the folder before a load: a whole file, a damaged one, none, a link to a file, or a
// killed save's newer file beside a file or alone.
struct SweepCase : results_test::NamedCase {
    std::function<void()> make;  // in the folder "run"
    const char *leaf;            // the regular file's name, where there is one
    bool whole;                  // a load reads all of it
    const char *newest;          // the file that holds the newest results, where there is one
};

const SweepCase SweepCases[] = {
    {"WholeFile", [] { WriteBytes(QStringLiteral("run/") + FileName, results_test::Deflate(Whole)); },
     "Zorvandika.result", true, "Zorvandika.result"},
    {"DamagedFile",
     [] { WriteBytes(QStringLiteral("run/") + FileName, results_test::Deflate(Whole).substr(0, 20)); },
     "Zorvandika.result", false, "Zorvandika.result"},
    {"NoFile", [] {}, "Zorvandika.result", true, nullptr},
    {"LinkToAFile",
     [] {
         WriteBytes(QStringLiteral("run/real"), results_test::Deflate(Whole));
         MakeLink("real", "run/Zorvandika.result");
     },
     "real", true, "real"},
    {"KilledSaveBesideAFile",
     [] {
         WriteBytes(QStringLiteral("run/") + FileName, results_test::Deflate(Whole));
         MakeOlder(QStringLiteral("run/") + FileName, 100);
         WriteBytes(QStringLiteral("run/") + QLatin1String(KilledName), Killed);
     },
     "Zorvandika.result", true, KilledName},
    {"KilledSaveAlone", [] { WriteBytes(QStringLiteral("run/") + QLatin1String(KilledName), Killed); },
     "Zorvandika.result", true, KilledName},
};

class EveryCallFailing : public StoreTest, public testing::WithParamInterface<SweepCase> {
protected:
    struct Outcome {
        results::Loaded loaded;
        std::string saved;  // the save's error or warning
        bool threw = false;
    };

    // A fresh folder as the case makes it, then a load and a save, the call at failAt failing.
    Outcome Run(CallLog &log) {
        EXPECT_TRUE(QDir(QStringLiteral("run")).removeRecursively() && QDir().mkdir(QStringLiteral("run")) &&
                    QDir(QStringLiteral("data")).removeRecursively());
        GetParam().make();
        old_ = ReadBytes(QStringLiteral("run/") + QLatin1String(GetParam().leaf));
        newest_ =
            GetParam().newest ? ReadBytes(QStringLiteral("run/") + QLatin1String(GetParam().newest)) : "";
        Outcome outcome;
        const Logged logged(log);
        results::ResultsStore store(QStringLiteral("run/") + FileName);
        store.Clock = [] { return QDateTime(QDate(2026, 12, 15), QTime(12, 0, 5)); };
        outcome.loaded = store.Load();
        outcome.loaded.List.Add("Ann 30 40");
        try {
            outcome.saved = store.Save(outcome.loaded.List, "Ann");
        } catch (const results::ResultsError &error) {
            outcome.saved = error.what();
            outcome.threw = true;
        }
        return outcome;
    }

    // What the folder holds besides the file, and the copies in the data folder.
    QStringList Others() const {
        QStringList others;
        for (const QString &folder : {QStringLiteral("run"), QStringLiteral("data/zorvandika")}) {
            for (const QString &entry : EntriesIn(folder))
                if (entry != QLatin1String(GetParam().leaf) && entry != FileName)
                    others.append(folder + QLatin1Char('/') + entry);
        }
        return others;
    }

    std::string old_;     // "<unreadable>" where there was none
    std::string newest_;  // the bytes of the newest results, where there are any
};

// Every system call of a load and the save after it fails in turn, with EIO, ENOSPC and EINTR: the
// folder ends with the old file whole or the new one whole, the old bytes kept aside where the
// load did not read them whole, nothing else left behind, and an interruption never reported. The
// newest results are never out of reach: the next start shows them, or they are kept aside whole.
TEST_P(EveryCallFailing, LeavesTheOldFileOrTheNewOneWhole) {
    const SweepCase &c = GetParam();
    CallLog clean;
    const Outcome expected = Run(clean);
    ASSERT_FALSE(expected.threw) << expected.saved;
    const QStringList cleanOthers = Others();
    const std::string newText = "Ann\r\n" + expected.loaded.List.Text();
    const bool hadFile = old_ != "<unreadable>";

    for (std::size_t at = 0; at < clean.calls.size(); ++at) {
        for (const int error : {EIO, ENOSPC, EINTR}) {
            SCOPED_TRACE("call " + std::to_string(at) + " (" + clean.calls[at] + ") failing with " +
                         std::strerror(error));
            CallLog log(at, error);
            const Outcome got = Run(log);
            const std::string now = ReadBytes(QStringLiteral("run/") + QLatin1String(c.leaf));
            const QStringList others = Others();
            if (error == EINTR) {
                EXPECT_EQ(got.loaded.Error, expected.loaded.Error);
                EXPECT_EQ(got.saved, "");
                EXPECT_EQ(results_test::InflateExactly(now), newText);
                EXPECT_EQ(others, cleanOthers);
                continue;
            }
            bool newestKept = false;
            for (const QString &other : others) {
                const QString name = QFileInfo(other).fileName();
                const bool aside = IsAsideName(name, QLatin1String(c.leaf));
                // The killed save's file may stay, for the next load to take or with its results in the file.
                EXPECT_TRUE(aside || (c.newest == KilledName && name == QLatin1String(c.newest)))
                    << "left behind: " << other.toStdString();
                newestKept = newestKept || (aside && c.newest && ReadBytes(other) == newest_);
            }
            const results::Loaded next = LoadResultsFile(QStringLiteral("run/") + FileName);
            EXPECT_EQ(next.Error, now == old_ ? expected.loaded.Error : "");
            if (c.newest) {
                EXPECT_TRUE(next.List.Text().starts_with(results::DecodeResults(newest_).List.Text()) ||
                            newestKept)
                    << "the newest results are neither shown nor kept aside";
            }
            if (got.threw || now == old_) {
                EXPECT_TRUE(now == old_) << "the old file is not whole";
                continue;
            }
            EXPECT_EQ(results_test::InflateExactly(now), "Ann\r\n" + got.loaded.List.Text());
            // Unless the load took all of it, the old file is kept aside whole.
            const bool readWhole = got.loaded.Error.empty() && c.whole;
            if (hadFile && !readWhole) {
                // Once, and beside it at most the killed save's file that was kept aside too.
                EXPECT_EQ(std::count_if(others.begin(), others.end(),
                                        [&](const QString &other) { return ReadBytes(other) == old_; }),
                          1);
                EXPECT_LE(others.size(), c.newest == KilledName ? 2 : 1) << others.join(u' ').toStdString();
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, EveryCallFailing, testing::ValuesIn(SweepCases), results_test::CaseName());

// Once the new file has taken the old one's place, a failed flush of the folder fails nothing: the
// results are saved, and the save only warns that a power cut might bring the old file back.
TEST_F(StoreTest, FailedFolderFlushAfterTheReplaceIsOnlyAWarning) {
    WriteBytes(FileName, results_test::Deflate(Whole));
    CallLog clean;
    {
        const Logged logged(clean);
        results::ResultsStore store;
        store.Load();
        EXPECT_EQ(store.Save(ListOf("New 2 20\r\n"), "New"), "");
    }
    const auto last = std::find(clean.calls.rbegin(), clean.calls.rend(), "fsync");
    ASSERT_TRUE(last != clean.calls.rend() && std::next(last) != clean.calls.rend());
    ASSERT_EQ(*std::next(last), "renameat") << "the folder is flushed right after the replace";

    WriteBytes(FileName, results_test::Deflate(Whole));
    CallLog log(static_cast<std::size_t>(clean.calls.rend() - last - 1), EIO);
    const Logged logged(log);
    results::ResultsStore store;
    store.Load();
    const std::string warning = store.Save(ListOf("Ann 1 10\r\n"), "Ann");
    EXPECT_NE(warning.find("could not be flushed"), std::string::npos) << warning;
    EXPECT_EQ(results_test::InflateExactly(ReadBytes(FileName)), "Ann\r\nAnn 1 10\r\n");
    EXPECT_EQ(EntriesIn(folder_.path()), QStringList{FileName});
}

// Where the first write in calls is that is not flushed before its file is put to use: what comes
// after it, but for further writes and reads of the bytes being copied, must be the file's fsync.
// Empty where every write is flushed.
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

// The new file is on the disk before it takes the old one's place: otherwise a power cut soon after
// the save could leave an empty or partial file where the old one was.
TEST_F(StoreTest, TheNewFileIsFlushedBeforeItTakesThePlace) {
    WriteBytes(FileName, results_test::Deflate(Whole));
    CallLog log;
    {
        const Logged logged(log);
        results::ResultsStore store;
        store.Load();
        EXPECT_EQ(store.Save(ListOf(results_test::BulkyText(4000, 5)), "New"), "");
    }
    ASSERT_GT(std::count(log.calls.begin(), log.calls.end(), "write"), 1) << "the save's writes are not seen";
    ASSERT_EQ(std::count(log.calls.begin(), log.calls.end(), "renameat"), 1);
    EXPECT_EQ(UnflushedWrite(log.calls), "");
}

// Every write goes through the store's calls: one that a network or FUSE file system reports
// interrupted is made again, and one that fails fails the save.
struct WriteCallCase : results_test::NamedCase {
    int error;          // the first write's
    std::size_t calls;  // the writes the save makes of a short list
    const char *saved;  // the save's error
    QStringList after;  // what the folder holds then
};

class FirstWrite : public StoreTest, public testing::WithParamInterface<WriteCallCase> {};

TEST_P(FirstWrite, FailsTheSaveUnlessInterrupted) {
    const WriteCallCase &c = GetParam();
    CallLog log(0, c.error, "write");
    {
        const Logged logged(log);
        EXPECT_EQ(ErrorOf([] { SaveResultsFile(ListOf("Ann 1 120\r\n"), "Ann"); }), c.saved);
    }
    EXPECT_EQ(log.calls, std::vector<std::string>(c.calls, "write"));
    EXPECT_EQ(EntriesIn(folder_.path()), c.after);
    if (!c.after.isEmpty()) {
        EXPECT_EQ(results_test::InflateExactly(ReadBytes(FileName)), "Ann\r\nAnn 1 120\r\n");
    }
}

const WriteCallCase WriteCallCases[] = {
    {"Interrupted", EINTR, 2, "saved without an error", {FileName}},
    {"Failed", EIO, 1, "Stream write error", {}},
    {"NoRoom", ENOSPC, 1, "Stream write error", {}},
};

INSTANTIATE_TEST_SUITE_P(Errors, FirstWrite, testing::ValuesIn(WriteCallCases), results_test::CaseName());

// Where the file system makes no unnamed file, the new file is made under a temporary name beside the
// old one and renamed into place all the same: a FUSE file system that refuses O_TMPFILE (bindfs, a
// real one mounted here), and a kernel older than O_TMPFILE, which takes it for a folder and answers
// EISDIR (through the fault hook, on the one open of a first save that asks for an unnamed file).
struct UnnamedCase : results_test::NamedCase {
    bool fuse;
    int error;  // the fault hook's answer to the first openat; 0 for none
};

class NoUnnamedFiles : public StoreTest, public testing::WithParamInterface<UnnamedCase> {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        if (HasFatalFailure() || !GetParam().fuse)
            return;
        ASSERT_TRUE(QDir().mkdir(QStringLiteral("under")) && QDir().mkdir(QStringLiteral("disk")));
        if (std::system("bindfs under disk >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "a FUSE file system cannot be mounted here (needs bindfs, /dev/fuse and root)";
        mounted_ = true;
    }
    void TearDown() override {
        if (mounted_)
            ::umount2("disk", MNT_DETACH);
        StoreTest::TearDown();
    }
    bool mounted_ = false;
};

TEST_P(NoUnnamedFiles, TheNewFileIsNamedUntilItTakesThePlace) {
    const UnnamedCase &c = GetParam();
    const QString folder = c.fuse ? QStringLiteral("disk") : QStringLiteral(".");
    const QString file = folder + QLatin1Char('/') + FileName;
    {
        CallLog log(0, c.error, "openat");
        const Logged logged(log);
        ASSERT_EQ(ErrorOf([&] { SaveResultsFile(ListOf("Ann 1 120\r\n"), "Ann", file); }),
                  "saved without an error");
    }
    EXPECT_EQ(results_test::InflateExactly(ReadBytes(file)), "Ann\r\nAnn 1 120\r\n");
    // The second save replaces the file the first one made.
    EXPECT_EQ(ErrorOf([&] { SaveResultsFile(ListOf("Bob 2 95\r\n"), "Bob", file); }),
              "saved without an error");
    EXPECT_EQ(results_test::InflateExactly(ReadBytes(file)), "Bob\r\nBob 2 95\r\n");
    EXPECT_EQ(EntriesIn(folder), QStringList{FileName}) << "a temporary name is left";
}

const UnnamedCase UnnamedCases[] = {
    {"FuseFileSystem", true, 0},
    {"KernelWithoutTmpfile", false, EISDIR},
};

INSTANTIATE_TEST_SUITE_P(FileSystems, NoUnnamedFiles, testing::ValuesIn(UnnamedCases),
                         results_test::CaseName());

// A save killed between naming its new file and putting it in place leaves the new file beside the old
// one: the next load takes it where it is newer and whole, and the next save puts it in place.
struct LeftoverCase : results_test::NamedCase {
    bool file;   // an older results file at the name
    int age;     // the leftover's age against that file, in seconds: negative is newer
    bool whole;  // the leftover is a complete stream
    bool taken;  // the load takes the leftover
};

class KilledSave : public StoreTest, public testing::WithParamInterface<LeftoverCase> {};

TEST_P(KilledSave, LeavesANewFileThatTheNextStartTakes) {
    const LeftoverCase &c = GetParam();
    const QString leftover = FileName + QStringLiteral(".new-1234567");
    const std::string theirs = results_test::Deflate("New\r\nNew 2 20\r\n");
    WriteBytes(leftover, c.whole ? theirs : theirs.substr(0, theirs.size() - 6));
    if (c.file)
        WriteBytes(FileName, results_test::Deflate(Whole));
    const timespec now{::time(nullptr), 0};
    const timespec times[2] = {now, {now.tv_sec - c.age, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, leftover.toLatin1().constData(), times, 0), 0);

    results::ResultsStore store;
    const results::Loaded loaded = store.Load();
    EXPECT_EQ(loaded.Error, "");
    EXPECT_EQ(loaded.LastPlayerName, c.taken ? "New" : c.file ? "Ann" : "Player");
    store.Save(loaded.List, loaded.LastPlayerName);
    EXPECT_EQ(results_test::InflateExactly(ReadBytes(FileName)),
              loaded.LastPlayerName + "\r\n" + loaded.List.Text());
    EXPECT_EQ(EntriesIn(folder_.path()), c.taken ? QStringList{FileName} : (QStringList{FileName, leftover}));
}

const LeftoverCase LeftoverCases[] = {
    {"NewerThanTheFile", true, -10, true, true},
    {"NoFileAtTheName", false, 0, true, true},
    {"OlderThanTheFile", true, 10, true, false},
    {"CutShort", true, -10, false, false},
};

INSTANTIATE_TEST_SUITE_P(Leftovers, KilledSave, testing::ValuesIn(LeftoverCases), results_test::CaseName());

// Of several killed saves' files the newest holds the newest results: the next start takes that one,
// whatever order the folder lists them in, and its save leaves the file newer than all the others.
TEST_F(StoreTest, TheNewestOfSeveralKilledSavesIsTaken) {
    WriteBytes(FileName, results_test::Deflate(Whole));
    MakeOlder(FileName, 100);
    const struct {
        const char *name;
        const char *player;
        int age;
    } killed[] = {{".new-111", "Kim", 30}, {".new-222", "Lou", 10}, {".new-333", "Max", 20}};
    for (const auto &k : killed) {
        const QString path = FileName + QLatin1String(k.name);
        WriteBytes(path, results_test::Deflate(std::string(k.player) + "\r\n" + k.player + " 5 50\r\n"));
        MakeOlder(path, k.age);
    }

    results::ResultsStore store;
    const results::Loaded loaded = store.Load();
    EXPECT_EQ(loaded.LastPlayerName, "Lou");
    store.Save(loaded.List, loaded.LastPlayerName);
    EXPECT_EQ(results_test::InflateExactly(ReadBytes(FileName)), "Lou\r\nLou 5 50\r\n");
    EXPECT_EQ(LoadResultsFile().LastPlayerName, "Lou");
}

// ---- Killed saves' files that a load cannot find or read -------------------------------------

// A walk of the folder that never finishes (every listing fails) is no answer: the load shows the
// file at the name, and the save, which cannot tell either, is refused before it replaces anything,
// so the next start that can list the folder takes the killed save's newer file.
TEST_F(StoreTest, AWalkThatFailsHidesNoNewerFile) {
    WriteBytes(FileName, results_test::Deflate(Whole));
    MakeOlder(FileName, 100);
    WriteBytes(QLatin1String(KilledName), Killed);
    const QStringList before = EntriesIn(folder_.path());
    {
        CallLog log(0, EIO, "getdents64");
        log.failFrom = true;
        const Logged logged(log);
        results::ResultsStore store;
        const results::Loaded loaded = store.Load();
        EXPECT_EQ(loaded.Error, "");
        EXPECT_EQ(loaded.LastPlayerName, "Ann");
        EXPECT_EQ(ErrorOf([&] { store.Save(loaded.List, "Ann"); }), "Cannot create file Zorvandika.result");
    }
    EXPECT_EQ(EntriesIn(folder_.path()), before);
    EXPECT_EQ(LoadResultsFile().LastPlayerName, "Kim");
}

// A folder that this user may write in but not list (mode 0311) lastingly shows nothing: that is no
// failure, and the game loads and saves there as anywhere.
TEST_F(OtherUserTest, AFolderThatMayNotBeListedIsNoFailure) {
    ASSERT_EQ(::mkdir("hidden", 0311), 0);
    ChangeOwner("hidden", nobody_.uid, nobody_.gid);
    WriteBytes(QStringLiteral("hidden/") + FileName, results_test::Deflate(Whole));
    ChangeOwner("hidden/Zorvandika.result", nobody_.uid, nobody_.gid);
    EXPECT_EQ(AsNobody([] {
                  results::ResultsStore store(QStringLiteral("hidden/") + FileName);
                  results::Loaded loaded = store.Load();
                  loaded.List.Add("Ann 30 40");
                  return loaded.Error + "|" + loaded.LastPlayerName + "|" +
                         ErrorOf([&] { store.Save(loaded.List, "Ann"); });
              }),
              "|Ann|saved without an error");
    EXPECT_EQ(results_test::InflateExactly(ReadBytes(QStringLiteral("hidden/") + FileName)),
              Whole + "Ann 30 40\r\n");
}

// The killed save's newer file is too large for the memory the process may have: the load shows the
// older file, and the save keeps the newer one aside as unreadable before it writes.
TEST_F(StoreTest, ANewerFileThatDoesNotFitInMemoryIsKeptAside) {
    WriteBytes(FileName, results_test::Deflate(Whole));
    MakeOlder(FileName, 100);
    // A whole stream, and a hole of many megabytes after it that costs no disk.
    QFile killed{QLatin1String(KilledName)};
    ASSERT_TRUE(killed.open(QIODevice::WriteOnly));
    ASSERT_EQ(killed.write(QByteArray::fromStdString(Killed)), static_cast<qint64>(Killed.size()));
    ASSERT_TRUE(killed.resize(qint64(100) << 20));
    killed.close();
    const std::string kept = ReadBytes(QLatin1String(KilledName));

    EXPECT_EQ(InChild([] {
                  // The address space the process has now and a little more: no room for the file.
                  long pages = 0;
                  if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
                      if (std::fscanf(statm, "%ld", &pages) != 1)
                          pages = 0;
                      std::fclose(statm);
                  }
                  const rlim_t room =
                      static_cast<rlim_t>(pages) * ::sysconf(_SC_PAGESIZE) + (rlim_t(48) << 20);
                  const rlimit cap{room, room};
                  if (pages == 0 || ::setrlimit(RLIMIT_AS, &cap) != 0)
                      return std::string("cannot limit the address space");
                  results::ResultsStore store;
                  store.Clock = [] { return QDateTime(QDate(2026, 12, 15), QTime(12, 0, 5)); };
                  const results::Loaded loaded = store.Load();
                  return loaded.Error + "|" + loaded.LastPlayerName + "|" +
                         ErrorOf([&] { store.Save(loaded.List, loaded.LastPlayerName); });
              }),
              "|Ann|saved without an error");
    const QString aside = FileName + QStringLiteral(".unreadable-2026-12-15T12-00-05");
    EXPECT_EQ(EntriesIn(folder_.path()), (QStringList{FileName, aside}));
    EXPECT_TRUE(ReadBytes(aside) == kept);
}

// ---- Saves in place ----------------------------------------------------------------------------

// The name of the copy an in-place save of the file at path keeps in the data folder.
QString InPlaceCopyOf(const QString &path) {
    struct stat st{};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return QFileInfo(path).fileName() + QStringLiteral(".in-place-%1-%2").arg(st.st_dev).arg(st.st_ino);
}

// The results an in-place save was writing when its write failed.
const std::string Copied = results_test::Deflate("Mid\r\nMid 3 30\r\nMid 4 40\r\n");

// The file at the name beside the copy an in-place save left of its new file in the data folder: the
// load takes the copy's results where the file is cut short on the way to them, and the save then
// writes them and removes the copy; anything else at the name is kept aside first.
struct LeftInPlaceCase : results_test::NamedCase {
    std::string file;       // the bytes at the name
    std::string copy;       // the copy's bytes
    std::string player;     // the name the load takes, with no error
    const char *fileAside;  // what the file is kept aside as, beside it; null when it is not
    const char *copyAside;  // what the copy is kept aside as, in the data folder; null when it is not
};

const LeftInPlaceCase LeftInPlaceCases[] = {
    {"FileCutShort", Copied.substr(0, 12), Copied, "Mid", nullptr, nullptr},
    {"FileEmpty", "", Copied, "Mid", nullptr, nullptr},
    {"FileWhole", Copied, Copied, "Mid", nullptr, nullptr},
    {"FileWrittenSince", Theirs, Copied, "Mid", "changed", nullptr},
    // The file's own cut-short stream gives the same name.
    {"CopyDamaged", Copied.substr(0, 12), Copied.substr(0, Copied.size() - 3), "Mid", "damaged", "damaged"},
};

class LeftInPlace : public StoreTest, public testing::WithParamInterface<LeftInPlaceCase> {};

TEST_P(LeftInPlace, IsTakenWhereTheFileIsCutShortOnTheWayToIt) {
    const LeftInPlaceCase &c = GetParam();
    WriteBytes(FileName, c.file);
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("data/zorvandika")));
    const QString copy = QStringLiteral("data/zorvandika/") + InPlaceCopyOf(FileName);
    WriteBytes(copy, c.copy);

    results::ResultsStore store;
    store.Clock = [] { return QDateTime(QDate(2026, 12, 15), QTime(12, 0, 5)); };
    results::Loaded loaded = store.Load();
    EXPECT_EQ(loaded.Error, "");
    EXPECT_EQ(loaded.LastPlayerName, c.player);
    loaded.List.Add("Ann 30 40");
    store.Save(loaded.List, "Ann");

    EXPECT_EQ(results_test::InflateExactly(ReadBytes(FileName)), "Ann\r\n" + loaded.List.Text());
    const QString stamp = QStringLiteral("-2026-12-15T12-00-05");
    QStringList beside{FileName, QStringLiteral("data")};
    if (c.fileAside) {
        beside.append(FileName + QLatin1Char('.') + QLatin1String(c.fileAside) + stamp);
        EXPECT_TRUE(ReadBytes(beside.back()) == c.file);
    }
    beside.sort();
    EXPECT_EQ(EntriesIn(folder_.path()), beside);
    QStringList data;
    if (c.copyAside) {
        data.append(FileName + QLatin1Char('.') + QLatin1String(c.copyAside) + stamp);
        EXPECT_TRUE(ReadBytes(QStringLiteral("data/zorvandika/") + data.back()) == c.copy);
    }
    EXPECT_EQ(EntriesIn(QStringLiteral("data/zorvandika")), data)
        << "the copy is gone once the file is saved";
}

INSTANTIATE_TEST_SUITE_P(Files, LeftInPlace, testing::ValuesIn(LeftInPlaceCases), results_test::CaseName());

// An in-place save's copy that the load could not read may hold the newest results, and only the
// file's inode leads to it: a save that put a new file (a new inode) in place would lose it for
// good. Where the data folder cannot be opened to keep the copy aside first (here this user may no
// longer enter it), the save is refused and the file and the copy stay as they are.
TEST_F(OtherUserTest, ACopyThatCannotBeKeptAsideIsNotCutOffFromItsFile) {
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("run")));
    ChangeOwner("run", nobody_.uid, nobody_.gid);
    const QString file = QStringLiteral("run/") + FileName;
    WriteBytes(file, results_test::Deflate(Whole));
    ChangeOwner(file.toStdString(), nobody_.uid, nobody_.gid);
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("data/zorvandika")));
    const QString copy = QStringLiteral("data/zorvandika/") + InPlaceCopyOf(file);
    WriteBytes(copy, Copied);
    ASSERT_EQ(::chmod("data", 0700), 0);
    const ino_t inode = Stat("run/Zorvandika.result").st_ino;

    EXPECT_EQ(AsNobody([] {
                  results::ResultsStore store(QStringLiteral("run/") + FileName);
                  results::Loaded loaded = store.Load();
                  loaded.List.Add("Ann 30 40");
                  return loaded.Error + "|" + loaded.LastPlayerName + "|" +
                         ErrorOf([&] { store.Save(loaded.List, "Ann"); });
              }),
              "|Ann|Cannot create file run/Zorvandika.result");
    EXPECT_EQ(Stat("run/Zorvandika.result").st_ino, inode);
    EXPECT_EQ(results_test::InflateExactly(ReadBytes(file)), Whole);
    EXPECT_EQ(EntriesIn(QStringLiteral("run")), QStringList{FileName});
    EXPECT_TRUE(ReadBytes(copy) == Copied);
}

// The text of a complete zlib stream, or a note that it is none.
std::string Inflated(std::string_view bytes) {
    try {
        return results_test::InflateExactly(bytes);
    } catch (const std::runtime_error &) {
        return "<not a whole stream>";
    }
}

// A results file's text without its name line.
std::string_view ListPart(std::string_view text) {
    return text.substr(std::min(text.find('\n') + 1, text.size()));
}

// Splits what a child sends back at its NUL bytes.
std::vector<std::string> Fields(const std::string &answer) {
    std::vector<std::string> fields(1);
    for (const char ch : answer) {
        if (ch == '\0')
            fields.emplace_back();
        else
            fields.back().push_back(ch);
    }
    return fields;
}

// A file in a folder where nobody may create no file, written in place: a whole file, or one an
// earlier save cut short, with its copy.
struct InPlaceCase : results_test::NamedCase {
    std::string file;
    std::string copy;  // empty when there is none
};

const InPlaceCase InPlaceCases[] = {
    {"WholeFile", results_test::Deflate(Whole), ""},
    {"CutShortWithItsCopy", Copied.substr(0, 12), Copied},
};

class InPlaceEveryCallFailing : public OtherUserTest, public testing::WithParamInterface<InPlaceCase> {
protected:
    struct Outcome {
        std::vector<std::string> calls;
        std::string error;  // the load's
        std::string text;   // what the save writes
        std::string saved;  // the save's error or warning
        bool threw = false;
    };

    // The folder "run" of root's with nobody's file in it, nobody's data folder, and in it the copy
    // where the case has one.
    void Make() {
        const InPlaceCase &c = GetParam();
        ASSERT_TRUE(QDir(QStringLiteral("run")).removeRecursively() && QDir().mkdir(QStringLiteral("run")) &&
                    QDir(QStringLiteral("data")).removeRecursively() && QDir().mkdir(QStringLiteral("data")));
        ChangeOwner("data", nobody_.uid, nobody_.gid);
        WriteBytes(QStringLiteral("run/") + FileName, c.file);
        ChangeOwner("run/Zorvandika.result", nobody_.uid, nobody_.gid);
        if (!c.copy.empty()) {
            ASSERT_TRUE(QDir().mkdir(QStringLiteral("data/zorvandika")));
            ChangeOwner("data/zorvandika", nobody_.uid, nobody_.gid);
            const QString copy =
                QStringLiteral("data/zorvandika/") + InPlaceCopyOf(QStringLiteral("run/") + FileName);
            WriteBytes(copy, c.copy);
            ChangeOwner(copy.toStdString(), nobody_.uid, nobody_.gid);
        }
    }

    // A load and a save as nobody, the call at failAt failing with error.
    Outcome Run(std::size_t failAt, int error) {
        Make();
        const std::vector<std::string> fields = Fields(AsNobody([&] {
            CallLog log(failAt, error);
            std::string saved, threw = "0";
            results::Loaded loaded;
            {
                const Logged logged(log);
                results::ResultsStore store(QStringLiteral("run/") + FileName);
                store.Clock = [] { return QDateTime(QDate(2026, 12, 15), QTime(12, 0, 5)); };
                loaded = store.Load();
                loaded.List.Add("Ann 30 40");
                try {
                    saved = store.Save(loaded.List, "Ann");
                } catch (const results::ResultsError &e) {
                    saved = e.what();
                    threw = "1";
                }
            }
            std::string answer;
            for (const std::string &call : log.calls)
                answer += call + ' ';
            return answer + '\0' + loaded.Error + '\0' + "Ann\r\n" + loaded.List.Text() + '\0' + saved +
                   '\0' + threw;
        }));
        EXPECT_EQ(fields.size(), 5u) << fields.front();
        if (fields.size() != 5)
            return {};
        Outcome outcome{{}, fields[1], fields[2], fields[3], fields[4] == "1"};
        std::string call;
        for (const char ch : fields[0]) {
            if (ch != ' ') {
                call.push_back(ch);
            } else {
                outcome.calls.push_back(call);
                call.clear();
            }
        }
        return outcome;
    }

    // A clean load as nobody, and a save of what it shows: the load's error and text, the save's error.
    std::vector<std::string> NextStart() {
        return Fields(AsNobody([] {
            results::ResultsStore store(QStringLiteral("run/") + FileName);
            const results::Loaded loaded = store.Load();
            return loaded.Error + '\0' + loaded.LastPlayerName + "\r\n" + loaded.List.Text() + '\0' +
                   ErrorOf([&] { store.Save(loaded.List, loaded.LastPlayerName); });
        }));
    }
};

// Every system call of a load and its save in place fails in turn, with EIO, ENOSPC, EDQUOT and
// EINTR. Whatever fails, the file at the name is the old one whole, the new one whole, or cut short
// with the copy that the next start takes without a box; a save reported failed did not write its
// results whole after all; the newest results are shown at the next start or kept aside whole; and
// the next start's save removes the copy. An interruption ends as a clean run does.
TEST_P(InPlaceEveryCallFailing, LeavesAWholeFileOrOneTheNextStartTakes) {
    const InPlaceCase &c = GetParam();
    const Outcome clean = Run(SIZE_MAX, 0);
    ASSERT_FALSE(clean.threw) << clean.saved;
    ASSERT_EQ(clean.saved, "");
    const QStringList cleanData = EntriesIn(QStringLiteral("data/zorvandika"));
    const std::string newest = c.copy.empty() ? c.file : c.copy;
    const std::string newestText = results_test::InflateExactly(newest);

    for (std::size_t at = 0; at < clean.calls.size(); ++at) {
        for (const int error : {EIO, ENOSPC, EDQUOT, EINTR}) {
            SCOPED_TRACE("call " + std::to_string(at) + " (" + clean.calls[at] + ") failing with " +
                         std::strerror(error));
            const Outcome got = Run(at, error);
            const std::string now = ReadBytes(QStringLiteral("run/") + FileName);
            const QStringList data = EntriesIn(QStringLiteral("data/zorvandika"));
            EXPECT_EQ(EntriesIn(QStringLiteral("run")), QStringList{FileName});
            if (error == EINTR) {
                EXPECT_EQ(got.error, clean.error);
                EXPECT_EQ(got.saved, "");
                EXPECT_TRUE(Inflated(now) == got.text);
                EXPECT_EQ(data, cleanData);
                continue;
            }
            const QString copy = InPlaceCopyOf(QStringLiteral("run/") + FileName);
            bool newestKept = false;
            for (const QString &name : data) {
                EXPECT_TRUE(name == copy || IsAsideName(name, FileName))
                    << "left behind: " << name.toStdString();
                newestKept = newestKept ||
                             (name != copy && ReadBytes(QStringLiteral("data/zorvandika/") + name) == newest);
            }
            if (got.threw) {
                EXPECT_FALSE(Inflated(now) == got.text) << "a save reported failed wrote it all";
            }
            const std::vector<std::string> next = NextStart();
            ASSERT_EQ(next.size(), 3u) << next.front();
            EXPECT_EQ(next[0], "") << "a box at the next start";
            const std::string shown = next[1];
            if (got.threw) {
                EXPECT_TRUE(shown == got.text || now == c.file) << "neither the old file nor the new results";
            } else {
                EXPECT_EQ(shown, got.text);
            }
            EXPECT_TRUE(ListPart(shown).starts_with(ListPart(newestText)) || newestKept)
                << "the newest results are neither shown nor kept aside";
            EXPECT_EQ(next[2], "saved without an error");
            EXPECT_EQ(results_test::InflateExactly(ReadBytes(QStringLiteral("run/") + FileName)), shown);
            const QStringList after = EntriesIn(QStringLiteral("data/zorvandika"));
            EXPECT_FALSE(after.contains(InPlaceCopyOf(QStringLiteral("run/") + FileName)))
                << "the next save left the copy";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, InPlaceEveryCallFailing, testing::ValuesIn(InPlaceCases),
                         results_test::CaseName());

// A save in place onto a real small file system that is full: where the file's own file system fills up
// once the file is cut, the save fails, the next start takes the copy in the data folder without a
// box, and once there is room its save writes the file whole and removes the copy. Where the data
// folder is the full one, the file is written in place all the same, unless it did not load whole:
// then it could be kept aside nowhere, and the save is refused rather than write over it.
struct FullInPlaceCase : results_test::NamedCase {
    bool dataFolderFull;  // the data folder is on the full file system, the file beside it on another
    bool damaged;         // the file is cut short
    const char *error;    // the save's
};

class FullInPlace : public OtherUserTest, public testing::WithParamInterface<FullInPlaceCase> {
protected:
    void SetUp() override {
        OtherUserTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(QDir().mkdir(QStringLiteral("disk")) && QDir().mkdir(QStringLiteral("run")));
        if (::mount("tmpfs", "disk", "tmpfs", 0, "size=256k,mode=0755") != 0)
            GTEST_SKIP() << "a small tmpfs cannot be mounted here (mount needs CAP_SYS_ADMIN): "
                         << std::strerror(errno);
        mounted_ = true;
        // The file in a folder of root's, nobody's data folder, one of them on the small disk.
        const bool dataFull = GetParam().dataFolderFull;
        fileFolder_ = dataFull ? QStringLiteral("run") : QStringLiteral("disk");
        const QString data = dataFull ? QStringLiteral("disk/data") : QStringLiteral("data");
        gameData_ = data + QStringLiteral("/zorvandika");
        ASSERT_TRUE(QDir().mkdir(data) && QDir().mkdir(gameData_));
        ChangeOwner(data.toStdString(), nobody_.uid, nobody_.gid);
        ChangeOwner(gameData_.toStdString(), nobody_.uid, nobody_.gid);
        qputenv("XDG_DATA_HOME", folder_.filePath(data).toLocal8Bit());
        if (GetParam().damaged)
            old_.resize(12);
        WriteBytes(File(), old_);
        ChangeOwner(File().toStdString(), nobody_.uid, nobody_.gid);
        const int fd = ::open("disk/filler", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        const char block[4096] = {};
        while (::write(fd, block, sizeof block) > 0) {
        }
        ::close(fd);
    }
    void TearDown() override {
        if (mounted_)
            ::umount2("disk", MNT_DETACH);
        OtherUserTest::TearDown();
    }

    QString File() const { return fileFolder_ + QLatin1Char('/') + FileName; }

    // A load as nobody, and a save of the list given after it where there is one.
    struct Start {
        std::string error;  // the load's
        std::string text;   // the name line and the list that the load shows
        std::string saved;  // the save's error
    };
    Start LoadAndSave(const std::optional<std::string> &text) {
        const std::vector<std::string> fields = Fields(AsNobody([&] {
            results::ResultsStore store(File());
            const results::Loaded loaded = store.Load();
            return loaded.Error + '\0' + loaded.LastPlayerName + "\r\n" + loaded.List.Text() + '\0' +
                   (text ? ErrorOf([&] { store.Save(ListOf(*text), "Ann"); }) : "");
        }));
        EXPECT_EQ(fields.size(), 3u) << fields.front();
        return fields.size() == 3 ? Start{fields[0], fields[1], fields[2]} : Start{};
    }

    bool mounted_ = false;
    QString fileFolder_;
    QString gameData_;  // the game's own folder in the data folder
    std::string old_ = results_test::Deflate("Old\r\nOld 1 10\r\n");
};

TEST_P(FullInPlace, LeavesAWholeFileOrOneTheNextStartTakes) {
    const FullInPlaceCase &c = GetParam();
    // Far more than the room the cut file gives back.
    const std::string bulky = results_test::BulkyText(2000, 3);
    const Start failed = LoadAndSave(bulky);
    EXPECT_EQ(failed.saved, c.error);
    if (c.damaged) {
        // Nor is any part of a copy left where it could pass for a whole one.
        EXPECT_TRUE(ReadBytes(File()) == old_) << "the damaged file is written over";
        EXPECT_EQ(EntriesIn(gameData_), QStringList{});
        return;
    }
    EXPECT_EQ(failed.error, "");
    EXPECT_EQ(failed.text, "Old\r\nOld 1 10\r\n");
    if (c.dataFolderFull) {
        // No room for the copy, but for the file: it is written in place all the same.
        EXPECT_TRUE(Inflated(ReadBytes(File())) == "Ann\r\n" + bulky) << "the file is not whole";
        return;
    }
    const Start next = LoadAndSave(std::nullopt);
    EXPECT_EQ(next.error, "");
    EXPECT_TRUE(next.text == "Ann\r\n" + bulky) << "the next start does not take the copy";
    ASSERT_EQ(::unlink("disk/filler"), 0);
    const Start roomy = LoadAndSave(bulky);
    EXPECT_EQ(roomy.saved, "saved without an error");
    EXPECT_TRUE(Inflated(ReadBytes(File())) == "Ann\r\n" + bulky) << "the file is not whole";
    EXPECT_EQ(EntriesIn(gameData_), QStringList{}) << "the copy is left";
}

const FullInPlaceCase FullInPlaceCases[] = {
    {"FileSystemFillsUp", false, false, "Stream write error"},
    {"DataFolderFull", true, false, "saved without an error"},
    {"DamagedFileWithTheDataFolderFull", true, true, "Cannot create file run/Zorvandika.result"},
};

INSTANTIATE_TEST_SUITE_P(Disks, FullInPlace, testing::ValuesIn(FullInPlaceCases), results_test::CaseName());

// The flush of the file written in place fails once all of it is written: what stands at the name is
// the file, with every byte, so the save succeeds with a warning. The copy stays, for a power cut
// that takes the unflushed bytes, until the next save finds the file whole.
TEST_F(ReadOnlyFolder, FailedFlushOfAFileWrittenWholeIsOnlyAWarning) {
    EXPECT_EQ(
        AsNobody([] {
            results::ResultsStore store;
            store.Load();
            // The copy's flush, its folder's, then the file's.
            CallLog log(2, EIO, "fsync");
            const Logged logged(log);
            return ErrorOf([&] { throw results::ResultsError(store.Save(ListOf("New 2 20\r\n"), "New")); });
        }),
        "the results are saved in Zorvandika.result, but could not be flushed to the disk: "
        "Input/output error");
    EXPECT_EQ(results_test::InflateExactly(ReadBytes(FileName)), "New\r\nNew 2 20\r\n");
    const QString copy = QStringLiteral("data/zorvandika/") + InPlaceCopyOf(FileName);
    EXPECT_EQ(EntriesIn(QStringLiteral("data/zorvandika")), QStringList{QFileInfo(copy).fileName()})
        << "the copy went while the file may not outlast a power cut";
    EXPECT_EQ(Inflated(ReadBytes(copy)), "New\r\nNew 2 20\r\n");
    EXPECT_EQ(AsNobody([] {
                  results::ResultsStore store;
                  const results::Loaded loaded = store.Load();
                  return loaded.Error + "|" + loaded.LastPlayerName + "|" +
                         ErrorOf([&] { store.Save(loaded.List, loaded.LastPlayerName); });
              }),
              "|New|saved without an error");
    EXPECT_EQ(EntriesIn(QStringLiteral("data/zorvandika")), QStringList{});
}

// A save in place whose write fails once the file is cut leaves the results in the copy alone. A
// further save of the same run that fails too, before the file is cut again or after, leaves its own
// copy, which holds them as well: the next start takes the newest results without a box.
struct SecondFailureCase : results_test::NamedCase {
    const char *call;  // the call of the second save that fails
    std::size_t at;    // which of the calls of that name
    const char *error;
};

class SecondFailedSave : public ReadOnlyFolder, public testing::WithParamInterface<SecondFailureCase> {};

TEST_P(SecondFailedSave, LeavesTheCopyForTheNextStart) {
    const SecondFailureCase &c = GetParam();
    EXPECT_EQ(AsNobody([&] {
                  results::ResultsStore store;
                  store.Load();
                  std::string first, second;
                  {
                      // The copy's write, then the file's.
                      CallLog log(1, EIO, "write");
                      const Logged logged(log);
                      first = ErrorOf([&] { store.Save(ListOf("Mid 3 30\r\n"), "Mid"); });
                  }
                  CallLog log(c.at, EIO, c.call);
                  const Logged logged(log);
                  second = ErrorOf([&] { store.Save(ListOf("New 2 20\r\n"), "New"); });
                  return first + "|" + second;
              }),
              std::string("Stream write error|") + c.error);
    EXPECT_EQ(AsNobody([] {
                  const results::Loaded loaded = LoadResultsFile();
                  return loaded.Error + "|" + loaded.LastPlayerName + "|" + loaded.List.Text();
              }),
              "|New|New 2 20\r\n");
}

const SecondFailureCase SecondFailureCases[] = {
    {"FileNotCut", "ftruncate", 0, "Cannot create file Zorvandika.result"},
    // The copy's flush, then its folder's.
    {"DataFolderNotFlushed", "fsync", 1, "Cannot create file Zorvandika.result"},
    {"FileNotWritten", "write", 1, "Stream write error"},
};

INSTANTIATE_TEST_SUITE_P(Calls, SecondFailedSave, testing::ValuesIn(SecondFailureCases),
                         results_test::CaseName());

// Every file a save in place writes is on the disk before the file is cut: the copy of a file that did
// not load whole and the copy of the new bytes, both in the data folder; and the file itself before
// the save ends. A power cut after the cut finds them whole.
TEST_F(ReadOnlyFolder, EveryCopyIsFlushedBeforeTheFileIsCut) {
    old_.resize(old_.size() / 2);
    WriteBytes(FileName, old_);
    const std::vector<std::string> calls = Fields(AsNobody([] {
        results::ResultsStore store;
        store.Clock = [] { return QDateTime(QDate(2026, 12, 15), QTime(12, 0, 5)); };
        store.Load();
        CallLog log;
        {
            const Logged logged(log);
            store.Save(ListOf("New 2 20\r\n"), "New");
        }
        std::string answer;
        for (const std::string &call : log.calls)
            answer += call + '\0';
        return answer;
    }));
    ASSERT_TRUE(ReadBytes(QStringLiteral("data/zorvandika/Zorvandika.result.damaged-2026-12-15T12-00-05")) ==
                old_)
        << "the damaged file is not kept aside in the data folder";
    ASSERT_EQ(std::count(calls.begin(), calls.end(), "ftruncate"), 1) << "the file is not written in place";
    ASSERT_GE(std::count(calls.begin(), calls.end(), "write"), 3) << "the copies' writes are not seen";
    EXPECT_EQ(UnflushedWrite(calls), "");
}

}  // namespace
