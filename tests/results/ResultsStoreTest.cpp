// Tests of loading and saving the results file on disk, failures of the file system included.
#include "ResultsStore.h"
#include "ResultsTestSupport.h"
#include "TableCase.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>

namespace {

using results::LoadResultsFile;
using results::ResultsList;
using results::SaveResultsFile;

// A relative name, so it resolves inside whatever folder is current. StoreTest makes its temporary
// folder current before a test uses it.
const QString FileName = QString::fromLatin1(results::ResultsFileName);

// Gives a marker text instead of failing when the file cannot be opened, so a comparison with
// expected bytes fails and shows the reason in its output.
std::string ReadBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    const QByteArray bytes = file.readAll();
    // The size is passed along because compressed data may hold zero bytes, at which a plain C
    // string would end.
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Replaces any previous content. The assertions need a void function, and a failed one returns
// from here only: the calling test goes on.
void WriteBytes(const QString &path, std::string_view bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
}

// Everything in a folder, hidden entries included, so a temporary file left behind shows up.
QStringList EntriesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// The message of the ResultsError that save throws, or a note that it threw none.
template <typename Save>
std::string ErrorOf(Save save)
{
    // Only ResultsError becomes text. An exception of another type passes through and fails the
    // test, so a save has to report its failures as ResultsError.
    try {
        save();
    } catch (const results::ResultsError &error) {
        return error.what();
    }
    return "saved without an error";
}

ResultsList ListOf(const std::string &text)
{
    ResultsList list;
    list.SetText(text);
    return list;
}

// Each test works in a temporary folder that is also the current one, so the default file name
// lands there and messages can be checked with the name as the game gives it.
class StoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        // The old folder has to be noted before the switch, since TearDown goes back to it.
        previous_ = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(folder_.path()));
    }
    // Leaves the temporary folder before folder_ is destroyed, which deletes it with its contents.
    void TearDown() override { QDir::setCurrent(previous_); }

    QString Path(const QString &name) const { return folder_.filePath(name); }

    QTemporaryDir folder_;
    QString previous_;
};

// A file that is not there counts as a first run and not as an error, even when its folder is
// missing too: the list holds just the header, the player has a default name and the error stays
// empty.
TEST_F(StoreTest, NoFileGivesTheHeaderAndPlayer)
{
    // A null name stands for the default argument.
    for (const QString &name : {FileName, QStringLiteral("missing/") + FileName, QString()}) {
        SCOPED_TRACE(name.toStdString());
        const results::Loaded loaded = name.isNull() ? LoadResultsFile() : LoadResultsFile(name);
        EXPECT_EQ(loaded.list.Text(), results::ResultsHeader + "\r\n");
        EXPECT_EQ(loaded.LastPlayerName, "Player");
        EXPECT_EQ(loaded.error, "");
    }
}

TEST_F(StoreTest, FirstRunWithoutAWinSavesPlayerAndTheHeader)
{
    const results::Loaded fresh = LoadResultsFile();
    SaveResultsFile(fresh.list, fresh.LastPlayerName);
    const std::string bytes = ReadBytes(Path(FileName));
    ASSERT_GE(bytes.size(), 2u);
    // A zlib stream opens with these two bytes: 78 is deflate with a 32 KB window, DA marks the
    // strongest compression level. Together they must divide by 31, and 0x78DA = 30938 = 31 · 998.
    EXPECT_EQ(bytes.substr(0, 2), "\x78\xDA");
    EXPECT_EQ(results_test::InflateExactly(bytes), "Player\r\n" + results::ResultsHeader + "\r\n");
    EXPECT_EQ(EntriesIn(folder_.path()), QStringList{FileName});
}

struct FileCase : results_test::NamedCase {
    std::string list;
    std::string player;
};

class StoreRoundTrip : public StoreTest, public testing::WithParamInterface<FileCase> {};

// Checks the unpacked bytes on disk as well as the loaded result, because a mistake made alike in
// saving and loading would cancel out in a plain round trip.
TEST_P(StoreRoundTrip, SavingThenLoadingGivesBackTheSameBytes)
{
    const FileCase &c = GetParam();
    const ResultsList list = ListOf(c.list);
    SaveResultsFile(list, c.player);
    EXPECT_EQ(results_test::InflateExactly(ReadBytes(Path(FileName))), c.player + "\r\n" + c.list);
    const results::Loaded loaded = LoadResultsFile();
    EXPECT_EQ(loaded.list.Text(), c.list);
    EXPECT_EQ(loaded.LastPlayerName, c.player);
    EXPECT_EQ(loaded.error, "");
    EXPECT_EQ(EntriesIn(folder_.path()), QStringList{FileName});
}

// The list text has to survive exactly: names in a single-byte Cyrillic encoding, a last line that
// must not gain a line break, and an empty list, for which the file unpacks to just "Player\r\n".
const FileCase FileCases[] = {
    {"CyrillicNames", results_test::Cp1251("Имя   сложность ход\r\nЁжик 2 88\r\nЯна 1 41\r\n"),
     results_test::Cp1251("Щукарь-Длинноимённый")},
    {"LastLineWithoutBreak", "Ann 1 120\r\nBob 2 95", "Bob"},
    {"EmptyList", "", "Player"},
    {"BulkyList", results_test::BulkyText(20000, 11), "Ann"},
};

INSTANTIATE_TEST_SUITE_P(Files, StoreRoundTrip, testing::ValuesIn(FileCases), results_test::CaseName());

// The second save must leave no trace of the first: no old line in the list, no old name, and no
// second entry in the folder.
TEST_F(StoreTest, SavingReplacesThePreviousFile)
{
    SaveResultsFile(ListOf("Ann 1 120\r\n"), "Ann");
    SaveResultsFile(ListOf("Bob 2 95\r\n"), "Bob");
    const results::Loaded loaded = LoadResultsFile();
    EXPECT_EQ(loaded.list.Text(), "Bob 2 95\r\n");
    EXPECT_EQ(loaded.LastPlayerName, "Bob");
    EXPECT_EQ(EntriesIn(folder_.path()), QStringList{FileName});
}

TEST_F(StoreTest, DamagedFileLoadsWhatPrecedesTheDamage)
{
    std::string bytes = results_test::Deflate("Ann\r\nBob 2 95\r\n");
    // A zlib stream ends with a checksum of the unpacked data. Flipping one bit of its last byte
    // leaves the text itself readable, so the damage shows only after everything has been
    // unpacked.
    bytes.back() ^= 1;
    WriteBytes(Path(FileName), bytes);
    const results::Loaded loaded = LoadResultsFile();
    // All the text was recovered, yet "Ann" stays in the list as an ordinary line and is not taken
    // out as the player's name, as it would be from an intact file.
    EXPECT_EQ(loaded.list.Text(), "Ann\r\nBob 2 95\r\n");
    EXPECT_EQ(loaded.LastPlayerName, "");
    EXPECT_EQ(loaded.error, "error");
}

// A directory, with a file in it, stands where the results file should be.
struct BlockedCase : results_test::NamedCase {
    // Relative to the temporary folder, and expected in the error messages exactly as written
    // here.
    QString fileName;
};

class BlockedFile : public StoreTest, public testing::WithParamInterface<BlockedCase> {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // The relative path lands in the temporary folder only because StoreTest::SetUp has
        // already made that folder current. Missing parents such as "sub" are created as well.
        ASSERT_TRUE(QDir().mkpath(GetParam().fileName));
        WriteBytes(GetParam().fileName + QStringLiteral("/keep"), "kept");
    }
};

// Something that exists but cannot be opened is told apart from a missing file: the list lacks
// even the header, and no default player is given.
TEST_P(BlockedFile, LoadingReportsCannotOpenFile)
{
    const BlockedCase &c = GetParam();
    const results::Loaded loaded = LoadResultsFile(c.fileName);
    EXPECT_EQ(loaded.list.Text(), "");
    EXPECT_EQ(loaded.LastPlayerName, "");
    EXPECT_EQ(loaded.error, "Cannot open file " + c.fileName.toStdString());
}

TEST_P(BlockedFile, SavingReportsCannotCreateFileAndLeavesEverythingAsItWas)
{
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

TEST_F(StoreTest, DanglingLinkCannotBeOpened)
{
    // The link exists but its target does not. A check that follows links would call the file
    // absent and give the header and "Player"; the expectations below demand an error instead.
    ASSERT_EQ(::symlink("nowhere", FileName.toLocal8Bit().constData()), 0) << std::strerror(errno);
    const results::Loaded loaded = LoadResultsFile();
    EXPECT_EQ(loaded.list.Text(), "");
    EXPECT_EQ(loaded.LastPlayerName, "");
    EXPECT_EQ(loaded.error, "Cannot open file Zorvandika.result");
}

// Saving does not create the folder for the caller, and the failed attempt leaves nothing in the
// current one.
TEST_F(StoreTest, SavingIntoAMissingFolderReportsCannotCreateFile)
{
    EXPECT_EQ(ErrorOf([] {
                  SaveResultsFile(ListOf("Ann 1 120\r\n"), "Ann", QStringLiteral("missing/") + FileName);
              }),
              "Cannot create file missing/Zorvandika.result");
    EXPECT_TRUE(EntriesIn(folder_.path()).isEmpty());
}

// A save file whose writes fail once a byte budget is spent: refused outright, or cut short.
class FailingSaveFile : public QSaveFile {
public:
    FailingSaveFile(const QString &name, qint64 budget, bool shortWrites)
        : QSaveFile(name), budget_(budget), shortWrites_(shortWrites)
    {
    }

protected:
    // With a budget of 100 and a write of 300 bytes, the short-write mode stores 100 and returns
    // 100, after which the budget is 0 and further writes store nothing. The other mode returns
    // -1, stores nothing and keeps its budget. A write exactly as long as the budget still
    // succeeds.
    qint64 writeData(const char *data, qint64 length) override
    {
        if (length > budget_ && !shortWrites_)
            return -1;
        const qint64 written = QSaveFile::writeData(data, std::min(length, budget_));
        budget_ -= written;
        return written;
    }

private:
    qint64 budget_;
    bool shortWrites_;
};

// Injected uses FailingSaveFile. FullDisk fills a small file system before the save, while
// DiskFillsUp leaves it to the save to use up the space. FileSizeLimit caps file growth in a child
// process.
enum class Failure { Injected, FullDisk, DiskFillsUp, FileSizeLimit };

struct WriteFailureCase : results_test::NamedCase {
    Failure failure;
    std::size_t bulkyLines; // 0 saves a three-line list that fits in Qt's write buffer
    qint64 budget = 0;      // bytes an injected save file writes before failing
    bool shortWrites = false;
};

class WriteFailure : public StoreTest, public testing::WithParamInterface<WriteFailureCase> {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so it has to be
        // checked here before going on.
        if (HasFatalFailure())
            return;
        target_ = Path(QStringLiteral("target"));
        ASSERT_TRUE(QDir().mkpath(target_));
        const Failure failure = GetParam().failure;
        if (failure == Failure::FullDisk || failure == Failure::DiskFillsUp) {
            // The mount comes before the first save, because mounting over a folder hides what it
            // already holds. Without the needed privilege the case is skipped, and mounted_ stays
            // false so that TearDown unmounts nothing.
            if (::mount("tmpfs", target_.toLocal8Bit().constData(), "tmpfs", 0, "size=256k") != 0)
                GTEST_SKIP() << "a small tmpfs cannot be mounted here (mount needs CAP_SYS_ADMIN): "
                             << std::strerror(errno);
            mounted_ = true;
        }
        // The old file must be written and read back before the disk is filled, while there is
        // still room for it.
        SaveResultsFile(ListOf("Old 1 10\r\n"), "Old", FilePath());
        oldBytes_ = ReadBytes(FilePath());
        if (failure == Failure::FullDisk)
            FillDisk();
    }

    void TearDown() override
    {
        // The detaching unmount works even if something still holds the mount open, and it comes
        // before the temporary folder is deleted.
        if (mounted_)
            ::umount2(target_.toLocal8Bit().constData(), MNT_DETACH);
        StoreTest::TearDown();
    }

    QString FilePath() const { return target_ + QLatin1Char('/') + FileName; }

    void FillDisk()
    {
        const int fd = ::open((target_ + QStringLiteral("/filler")).toLocal8Bit().constData(),
                              O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        const char block[4096] = {};
        // Writes until the file system takes no more. The filler keeps its space after closing,
        // and it is already there when the test lists the folder before saving.
        while (::write(fd, block, sizeof block) > 0) {
        }
        ::close(fd);
    }

    // Saves the way the case fails and returns the error message.
    std::string Save(const ResultsList &list, std::string_view player)
    {
        const WriteFailureCase &c = GetParam();
        // The case works only with a list whose compressed form exceeds 100,000 bytes; a smaller
        // one would be saved without an error.
        if (c.failure == Failure::FileSizeLimit)
            return SaveUnderFileSizeLimit(list, player, 100'000);
        if (c.failure != Failure::Injected)
            return ErrorOf([&] { SaveResultsFile(list, player, FilePath()); });
        FailingSaveFile file(FilePath(), c.budget, c.shortWrites);
        const std::string message = ErrorOf([&] { SaveResultsFile(list, player, file); });
        // The failed save must have given the new content up already: a commit now must not put
        // it in the old file's place.
        file.commit();
        return message;
    }

    // Saves in a child process whose files may not grow past limit bytes; SIGXFSZ is ignored so
    // the write fails with EFBIG instead of killing the child. Returns the child's error message.
    std::string SaveUnderFileSizeLimit(const ResultsList &list, std::string_view player, rlim_t limit)
    {
        int channel[2];
        if (::pipe(channel) != 0)
            return std::string("pipe failed: ") + std::strerror(errno);
        // The limit is set in a child because it applies to the whole process, and a lowered hard
        // limit cannot be raised again without privilege.
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(channel[0]);
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit cap{limit, limit};
            const std::string message = ::setrlimit(RLIMIT_FSIZE, &cap) != 0
                                            ? "setrlimit failed"
                                            : ErrorOf([&] { SaveResultsFile(list, player, FilePath()); });
            // The exit code tells the parent whether the whole message went through the pipe.
            // Leaving by _exit skips destructors and exit handlers, so the child neither deletes
            // the parent's temporary folder nor runs further tests.
            const bool sent =
                ::write(channel[1], message.data(), message.size()) == static_cast<ssize_t>(message.size());
            ::_exit(sent ? 0 : 1);
        }
        ::close(channel[1]);
        std::string message;
        char buffer[256];
        // Reading ends when no write end is open any more, which is why the parent has just closed
        // its own. It also comes before the wait, so a child blocked on a full pipe could not hang
        // both.
        for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
            message.append(buffer, static_cast<std::size_t>(got));
        ::close(channel[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return "the saving child did not finish cleanly";
        return message;
    }

    QString target_;
    bool mounted_ = false;
    std::string oldBytes_;
};

TEST_P(WriteFailure, ReportsStreamWriteErrorAndKeepsTheOldFile)
{
    const WriteFailureCase &c = GetParam();
    const std::string text = c.bulkyLines == 0 ? "Ann 1 120\r\nBob 2 95\r\nEve 3 300\r\n"
                                               : results_test::BulkyText(c.bulkyLines, 1);
    const ResultsList list = ListOf(text);
    const QStringList before = EntriesIn(target_);

    EXPECT_EQ(Save(list, "Ann"), "Stream write error");
    EXPECT_EQ(EntriesIn(target_), before) << "no temporary file may be left behind";
    // Compared inside EXPECT_TRUE so that a failure does not print the compressed bytes.
    EXPECT_TRUE(ReadBytes(FilePath()) == oldBytes_) << "the previous file must stay byte for byte";
    EXPECT_EQ(list.Text(), text);
    EXPECT_EQ(LoadResultsFile(FilePath()).LastPlayerName, "Old");
}

// The small lists reach the disk only at the final flush, the bulky ones already during the save,
// so both places have to notice a failure. A budget of 0 refuses the very first write; 65536 lets
// writes through until one no longer fits.
const WriteFailureCase WriteFailureCases[] = {
    {"FirstWriteRefused", Failure::Injected, 0, 0},
    {"WriteRefusedAfterTheFirstBlock", Failure::Injected, 8000, 65536},
    {"ShortWrite", Failure::Injected, 8000, 100, true},
    {"FullDiskFailsTheFinalFlush", Failure::FullDisk, 0},
    {"FullDiskFailsABlock", Failure::FullDisk, 8000},
    {"DiskFillsUpMidway", Failure::DiskFillsUp, 8000},
    {"FileSizeLimit", Failure::FileSizeLimit, 8000},
};

INSTANTIATE_TEST_SUITE_P(Failures, WriteFailure, testing::ValuesIn(WriteFailureCases),
                         results_test::CaseName());

// The name goes in front of the list only in the saved text: a failed save must not leave it in
// the list, or the next save would write it twice.
TEST_F(StoreTest, FailedSaveLeavesTheListForTheNextSaveToWriteOneNameLine)
{
    ResultsList list = ListOf(results::ResultsHeader + "\r\nAnn 1 120\r\n");
    const std::string before = list.Text();
    {
        // The block destroys this save file before the same name is saved again below.
        FailingSaveFile failing(Path(FileName), 0, false);
        EXPECT_THROW(SaveResultsFile(list, "Bob", failing), results::ResultsError);
    }
    EXPECT_EQ(list.Text(), before);

    list.Add("Bob 2 95");
    SaveResultsFile(list, "Bob");
    EXPECT_EQ(results_test::InflateExactly(ReadBytes(Path(FileName))),
              "Bob\r\n" + results::ResultsHeader + "\r\nAnn 1 120\r\nBob 2 95\r\n");
    const results::Loaded loaded = LoadResultsFile();
    EXPECT_EQ(loaded.LastPlayerName, "Bob");
    EXPECT_EQ(loaded.list.Text(), results::ResultsHeader + "\r\nAnn 1 120\r\nBob 2 95\r\n");
}

} // namespace
