// Tests of the store: a load and a save of the file, the replaced file's owner and mode, failed writes.
#include "store_test.h"

#include "table_case.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

namespace {

using namespace store_test;

// A missing file counts as a first run, not as a failure: Load answers with the header as the
// list, the name "Player" and an empty error. The second name lies in a folder that does not
// exist, which must make no difference.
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

// Save writes the name, a line break and the list, and Load cuts at the first break, so the list
// must come back untouched, even without a final break. For the player Bob, the lines Ann 1 120
// and Bob 2 95 are stored below a line Bob, and load as the last two.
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

// The Windows-1251 names check that bytes above 127 pass through without conversion. The empty
// list leaves a file that holds just the name line.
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
    // A zlib stream ends with a checksum of its text, so changing the last byte lets the whole
    // text inflate and then fails the check.
    bytes.back() ^= 1;
    WriteBytes(Path(FileName), bytes);
    const results::Loaded loaded = LoadResultsFile();
    // After an error the text is not split: the line Ann, which a good load would take as the
    // player's name, stays at the top of the list.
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
    // The zeros behind the end of the stream are not damage, so the load gives no error and splits
    // off the name as usual.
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
    // The base runs first because it makes the test's folder the current one; the relative names
    // of the cases would otherwise be created wherever the process was started.
    void SetUp() override {
        StoreTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(GetParam().fileName));
        WriteBytes(GetParam().fileName + QStringLiteral("/keep"), "kept");
    }
};

// Something that exists but cannot be opened as a file is an error, unlike a missing file: the
// list and the name stay empty instead of taking the header and "Player".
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

// Save does not create the folders on the way to the file, while a load from the same missing
// folder succeeds with the defaults.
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
    // The old limit is read first, as it supplies both the hard limit kept below and the value the
    // destructor puts back. The signal is ignored before the limit drops, so no write can meet the
    // limit while the signal would still end the process.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        // Just the soft limit is lowered. A process without privileges could not raise a lowered
        // hard limit again, so the destructor would fail to restore it.
        const rlimit cap{bytes, previous_.rlim_max};
        set_ = ::setrlimit(RLIMIT_FSIZE, &cap) == 0;
    }
    // Undoes the constructor in reverse: the limit goes back up before SIGXFSZ regains its old
    // handler.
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

// FullDisk has no free space when the save starts, DiskFillsUp starts with room and runs out, and
// FileSizeLimit needs no mount, as it caps the process instead of the disk.
enum class Failure { FullDisk, DiskFillsUp, FileSizeLimit };

struct WriteFailureCase : results_test::NamedCase {
    Failure failure;
    std::size_t bulkyLines;  // 0 saves a three-line list that fits in one block
    rlim_t limit = 0;        // bytes a file may grow to under a file-size limit
};

// SetUp leaves a good old file in target_ and prepares the disk; Save then makes the failing
// attempt, and the test compares what is left with oldBytes_.
class WriteFailure : public StoreTest, public testing::WithParamInterface<WriteFailureCase> {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        // A failed ASSERT in the base returns from the base's SetUp alone, so it has to be looked
        // for here.
        if (HasFatalFailure())
            return;
        target_ = Path(QStringLiteral("target"));
        ASSERT_TRUE(QDir().mkpath(target_));
        const Failure failure = GetParam().failure;
        if (failure == Failure::FullDisk || failure == Failure::DiskFillsUp) {
            // The skip returns with mounted_ still false, so TearDown does not try to unmount.
            if (::mount("tmpfs", target_.toLocal8Bit().constData(), "tmpfs", 0, "size=256k") != 0)
                GTEST_SKIP() << "a small tmpfs cannot be mounted here (mount needs CAP_SYS_ADMIN): "
                             << std::strerror(errno);
            mounted_ = true;
        }
        // The old file has to be in place before the disk is filled, or this save would fail too.
        SaveResultsFile(ListOf("Old 1 10\r\n"), "Old", FilePath());
        oldBytes_ = ReadBytes(FilePath());
        if (failure == Failure::FullDisk)
            FillDisk();
    }

    // The mount has to go before the base removes the test's folder, since a mount point cannot be
    // deleted. MNT_DETACH lets the unmount succeed even while something still uses it.
    void TearDown() override {
        if (mounted_)
            ::umount2(target_.toLocal8Bit().constData(), MNT_DETACH);
        StoreTest::TearDown();
    }

    QString FilePath() const { return target_ + QLatin1Char('/') + FileName; }

    // Writes blocks until one fails for lack of space. The filler stays in the folder, so it is on
    // both sides of the test's comparison of entries.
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
        // The limit ends when this function returns, so neither SetUp's save nor the checks after
        // the failure run under it.
        const FileSizeLimit limit(c.limit);
        // This text differs from the message the test expects, so a limit that could not be set
        // fails the test.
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

// Cases that name no limit leave it 0, and Save does not use it for them. With a limit of 100, at
// most 100 bytes of a file are stored before a write fails; with 0 nothing fits. The 8000 lines
// must compress to more than the largest limit and the 256 KB disk can take, or those saves would
// succeed.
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
        // The inner block ends the limit before the second save, which has to succeed.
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

// The file replaced is another user's, or this user's own in a group that is not this user's: a
// results file shared through a group stays in it.
TEST_F(OtherUserTest, ReplacedFileKeepsItsOwnerGroupAndMode) {
    struct Owned {
        bool byNobody;  // otherwise root's, the saver's own
        mode_t mode;
    };
    // Mode 0200 does not let even the owner read, and 0604 gives others more than the group; both
    // must be carried over as they are.
    for (const Owned owned : {Owned{true, 0640}, Owned{true, 0200}, Owned{true, 0604}, Owned{false, 0660}}) {
        // The mode is traced in decimal: 0640 shows as 416.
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
        // The next round needs an empty place, so that WriteBytes makes a new file instead of
        // refilling one that has this round's owner and mode.
        ASSERT_EQ(::unlink(results::ResultsFileName), 0);
    }
}

}  // namespace
