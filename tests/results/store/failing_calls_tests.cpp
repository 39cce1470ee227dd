// Tests of the store: every system call of a load and a save failed or interrupted in turn, and the flushes.
#include "store_test.h"

#include "table_case.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace store_test;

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
    // A fresh folder as the case makes it, then a load and a save, the call at failAt failing.
    Outcome Run(std::size_t failAt, int error) {
        EXPECT_TRUE(QDir(QStringLiteral("run")).removeRecursively() && QDir().mkdir(QStringLiteral("run")) &&
                    QDir(QStringLiteral("data")).removeRecursively());
        GetParam().make();
        old_ = ReadBytes(QStringLiteral("run/") + QLatin1String(GetParam().leaf));
        newest_ =
            GetParam().newest ? ReadBytes(QStringLiteral("run/") + QLatin1String(GetParam().newest)) : "";
        Outcome outcome;
        LoadAddAndSave(failAt, error, outcome);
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
    const Outcome clean = Run(NoFailure, 0);
    const QStringList cleanOthers = Others();
    const bool hadFile = old_ != "<unreadable>";

    const auto run = [this](std::size_t failAt, int error) { return Run(failAt, error); };
    SweepCalls(clean, {EIO, ENOSPC, EINTR}, run, [&](const Outcome &got, int error) {
        const std::string now = ReadBytes(QStringLiteral("run/") + QLatin1String(c.leaf));
        const QStringList others = Others();
        if (error == EINTR) {
            EXPECT_EQ(Inflated(now), clean.written);
            EXPECT_EQ(others, cleanOthers);
            return;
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
        EXPECT_EQ(next.Error, now == old_ ? clean.loadError : "");
        if (c.newest) {
            EXPECT_TRUE(next.List.Text().starts_with(results::DecodeResults(newest_).List.Text()) ||
                        newestKept)
                << "the newest results are neither shown nor kept aside";
        }
        if (!Saved(got.saves.back()) || now == old_) {
            EXPECT_TRUE(now == old_) << "the old file is not whole";
            return;
        }
        EXPECT_EQ(Inflated(now), got.written);
        // Unless the load took all of it, the old file is kept aside whole.
        const bool readWhole = got.loadError.empty() && c.whole;
        if (hadFile && !readWhole) {
            // Once, and beside it at most the killed save's file that was kept aside too.
            EXPECT_EQ(std::count_if(others.begin(), others.end(),
                                    [&](const QString &other) { return ReadBytes(other) == old_; }),
                      1);
            EXPECT_LE(others.size(), c.newest == KilledName ? 2 : 1) << others.join(u' ').toStdString();
        }
    });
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
        ASSERT_EQ(ErrorOf([&] { SaveResultsFile(ListOf("Ann 1 120\r\n"), "Ann", file); }), SavedWithoutError);
    }
    EXPECT_EQ(results_test::InflateExactly(ReadBytes(file)), "Ann\r\nAnn 1 120\r\n");
    // The second save replaces the file the first one made.
    EXPECT_EQ(ErrorOf([&] { SaveResultsFile(ListOf("Bob 2 95\r\n"), "Bob", file); }), SavedWithoutError);
    EXPECT_EQ(results_test::InflateExactly(ReadBytes(file)), "Bob\r\nBob 2 95\r\n");
    EXPECT_EQ(EntriesIn(folder), QStringList{FileName}) << "a temporary name is left";
}

const UnnamedCase UnnamedCases[] = {
    {"FuseFileSystem", true, 0},
    {"KernelWithoutTmpfile", false, EISDIR},
};

INSTANTIATE_TEST_SUITE_P(FileSystems, NoUnnamedFiles, testing::ValuesIn(UnnamedCases),
                         results_test::CaseName());

}  // namespace
