// Tests of the store: saves that write into the file itself, and the copy in the data folder that stands for
// it meanwhile.
#include "store_test.h"

#include "table_case.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace store_test;

// A load with a store of the file in the current folder, and a save of New's list with it.
void LoadAndSaveNew(Outcome &outcome) {
    results::ResultsStore store = Store();
    LoadInto(store, outcome);
    SaveInto(store, ListOf("New 2 20\r\n"), "New", outcome);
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

    EXPECT_EQ(AsNobody(LoadAndSaveNew).saves, Saves{SavedWithoutError});
    const struct stat after = Stat(results::ResultsFileName);
    EXPECT_EQ(after.st_uid, 0u);
    EXPECT_EQ(after.st_mode & 07777, 0666u);
    EXPECT_EQ(after.st_ino, inode);
    EXPECT_EQ(results_test::InflateExactly(ReadBytes(FileName)), "New\r\nNew 2 20\r\n");
    QStringList entries{FileName, QStringLiteral("data")};
    if (c.aside) {
        entries.append(AsideName(FileName, c.aside));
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

TEST_F(ReadOnlyFolder, WritableFileIsSavedInPlace) {
    const Outcome run = AsNobody(LoadAndSaveNew);
    EXPECT_EQ(run.loadError, "");
    EXPECT_EQ(run.saves, Saves{SavedWithoutError});
    EXPECT_EQ(Stat(results::ResultsFileName).st_ino, inode_);
    EXPECT_EQ(results_test::InflateExactly(ReadBytes(FileName)), "New\r\nNew 2 20\r\n");
    EXPECT_EQ(EntriesIn(folder_.path()), (QStringList{FileName, QStringLiteral("data")}));
    EXPECT_EQ(EntriesIn(QStringLiteral("data/zorvandika")), QStringList{});
}

// Without a data folder to keep the new file in while the file is cut and written, the file is written
// in place all the same: refused, the save could go nowhere, the rescue file needing that folder too.
TEST_F(ReadOnlyFolder, WithoutADataFolderTheFileIsWrittenInPlaceAllTheSame) {
    const Outcome run = AsNobody([](Outcome &outcome) {
        ::setenv("XDG_DATA_HOME", "/nonexistent", 1);
        LoadAndSaveNew(outcome);
    });
    EXPECT_EQ(run.loadError, "");
    EXPECT_EQ(run.saves, Saves{SavedWithoutError});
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
        const Outcome run = AsNobody([&](Outcome &outcome) {
            ::setenv("XDG_DATA_HOME", home.constData(), 1);
            LoadAndSaveNew(outcome);
        });
        EXPECT_EQ(run.loadError, "");
        EXPECT_EQ(run.saves, Saves{dataFolder ? SavedWithoutError : "Cannot create file Zorvandika.result"});
        EXPECT_EQ(Stat(results::ResultsFileName).st_ino, inode_);
        EXPECT_EQ(EntriesIn(folder_.path()), (QStringList{FileName, QStringLiteral("data")}));
        if (!dataFolder) {
            EXPECT_TRUE(ReadBytes(FileName) == old_) << "the refused save left the file as it was";
        }
    }
    EXPECT_EQ(results_test::InflateExactly(ReadBytes(FileName)), "New\r\nNew 2 20\r\n");
    const QString copy = AsideName(FileName, "damaged");
    EXPECT_TRUE(ReadBytes(data + QStringLiteral("/zorvandika/") + copy) == old_);
    EXPECT_EQ(EntriesIn(data + QStringLiteral("/zorvandika")), QStringList{copy});
}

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

    results::ResultsStore store = Store();
    results::Loaded loaded = store.Load();
    EXPECT_EQ(loaded.Error, "");
    EXPECT_EQ(loaded.LastPlayerName, c.player);
    loaded.List.Add("Ann 30 40");
    store.Save(loaded.List, "Ann");

    EXPECT_EQ(results_test::InflateExactly(ReadBytes(FileName)), "Ann\r\n" + loaded.List.Text());
    QStringList beside{FileName, QStringLiteral("data")};
    if (c.fileAside) {
        beside.append(AsideName(FileName, c.fileAside));
        EXPECT_TRUE(ReadBytes(beside.back()) == c.file);
    }
    beside.sort();
    EXPECT_EQ(EntriesIn(folder_.path()), beside);
    QStringList data;
    if (c.copyAside) {
        data.append(AsideName(FileName, c.copyAside));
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

    const Outcome run = AsNobody([](Outcome &outcome) {
        results::ResultsStore store(QStringLiteral("run/") + FileName);
        results::Loaded loaded = LoadInto(store, outcome);
        loaded.List.Add("Ann 30 40");
        SaveInto(store, loaded.List, "Ann", outcome);
    });
    EXPECT_EQ(run.loadError, "");
    EXPECT_EQ(run.shown, Whole) << "the copy, which this user may not read now, is not taken";
    EXPECT_EQ(run.saves, Saves{"Cannot create file run/Zorvandika.result"});
    EXPECT_EQ(Stat("run/Zorvandika.result").st_ino, inode);
    EXPECT_EQ(results_test::InflateExactly(ReadBytes(file)), Whole);
    EXPECT_EQ(EntriesIn(QStringLiteral("run")), QStringList{FileName});
    EXPECT_TRUE(ReadBytes(copy) == Copied);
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
        return AsNobody([&](Outcome &outcome) { LoadAddAndSave(failAt, error, outcome); });
    }

    // A clean load as nobody, and a save of what it shows.
    static Outcome NextStart() {
        return AsNobody([](Outcome &outcome) {
            results::ResultsStore store(QStringLiteral("run/") + FileName);
            const results::Loaded loaded = LoadInto(store, outcome);
            SaveInto(store, loaded.List, loaded.LastPlayerName, outcome);
        });
    }
};

// Every system call of a load and its save in place fails in turn, with EIO, ENOSPC, EDQUOT and
// EINTR. Whatever fails, the file at the name is the old one whole, the new one whole, or cut short
// with the copy that the next start takes without a box; a save reported failed did not write its
// results whole after all; the newest results are shown at the next start or kept aside whole; and
// the next start's save removes the copy. An interruption ends as a clean run does.
TEST_P(InPlaceEveryCallFailing, LeavesAWholeFileOrOneTheNextStartTakes) {
    const InPlaceCase &c = GetParam();
    const Outcome clean = Run(NoFailure, 0);
    const QStringList cleanData = EntriesIn(QStringLiteral("data/zorvandika"));
    const std::string newest = c.copy.empty() ? c.file : c.copy;
    const std::string newestText = results_test::InflateExactly(newest);

    const auto run = [this](std::size_t failAt, int error) { return Run(failAt, error); };
    SweepCalls(clean, {EIO, ENOSPC, EDQUOT, EINTR}, run, [&](const Outcome &got, int error) {
        const std::string now = ReadBytes(QStringLiteral("run/") + FileName);
        const QStringList data = EntriesIn(QStringLiteral("data/zorvandika"));
        EXPECT_EQ(EntriesIn(QStringLiteral("run")), QStringList{FileName});
        if (error == EINTR) {
            EXPECT_TRUE(Inflated(now) == got.written);
            EXPECT_EQ(data, cleanData);
            return;
        }
        const QString copy = InPlaceCopyOf(QStringLiteral("run/") + FileName);
        bool newestKept = false;
        for (const QString &name : data) {
            EXPECT_TRUE(name == copy || IsAsideName(name, FileName)) << "left behind: " << name.toStdString();
            newestKept = newestKept ||
                         (name != copy && ReadBytes(QStringLiteral("data/zorvandika/") + name) == newest);
        }
        const bool saved = Saved(got.saves.back());
        if (!saved) {
            EXPECT_FALSE(Inflated(now) == got.written) << "a save reported failed wrote it all";
        }
        const Outcome next = NextStart();
        EXPECT_EQ(next.loadError, "") << "a box at the next start";
        if (saved) {
            EXPECT_EQ(next.shown, got.written);
        } else {
            EXPECT_TRUE(next.shown == got.written || now == c.file)
                << "neither the old file nor the new results";
        }
        EXPECT_TRUE(ListPart(next.shown).starts_with(ListPart(newestText)) || newestKept)
            << "the newest results are neither shown nor kept aside";
        EXPECT_EQ(next.saves, Saves{SavedWithoutError});
        EXPECT_EQ(results_test::InflateExactly(ReadBytes(QStringLiteral("run/") + FileName)), next.shown);
        EXPECT_FALSE(EntriesIn(QStringLiteral("data/zorvandika")).contains(copy))
            << "the next save left the copy";
    });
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

    // A load as nobody, and a save of the list given as Ann's after it where there is one.
    Outcome LoadAndSave(const std::optional<std::string> &text) {
        return AsNobody([&](Outcome &outcome) {
            results::ResultsStore store(File());
            LoadInto(store, outcome);
            if (text)
                SaveInto(store, ListOf(*text), "Ann", outcome);
        });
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
    const Outcome failed = LoadAndSave(bulky);
    EXPECT_EQ(failed.saves, Saves{c.error});
    if (c.damaged) {
        // Nor is any part of a copy left where it could pass for a whole one.
        EXPECT_TRUE(ReadBytes(File()) == old_) << "the damaged file is written over";
        EXPECT_EQ(EntriesIn(gameData_), QStringList{});
        return;
    }
    EXPECT_EQ(failed.loadError, "");
    EXPECT_EQ(failed.shown, "Old\r\nOld 1 10\r\n");
    if (c.dataFolderFull) {
        // No room for the copy, but for the file: it is written in place all the same.
        EXPECT_TRUE(Inflated(ReadBytes(File())) == "Ann\r\n" + bulky) << "the file is not whole";
        return;
    }
    const Outcome next = LoadAndSave(std::nullopt);
    EXPECT_EQ(next.loadError, "");
    EXPECT_TRUE(next.shown == "Ann\r\n" + bulky) << "the next start does not take the copy";
    ASSERT_EQ(::unlink("disk/filler"), 0);
    const Outcome roomy = LoadAndSave(bulky);
    EXPECT_EQ(roomy.saves, Saves{SavedWithoutError});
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
        AsNobody([](Outcome &outcome) {
            // The copy's flush, its folder's, then the file's.
            CallLog log(2, EIO, "fsync");
            const Logged logged(log);
            LoadAndSaveNew(outcome);
        }).saves,
        Saves{"saved with a warning: the results are saved in Zorvandika.result, but could not be flushed "
              "to the disk: Input/output error"});
    EXPECT_EQ(results_test::InflateExactly(ReadBytes(FileName)), "New\r\nNew 2 20\r\n");
    const QString copy = QStringLiteral("data/zorvandika/") + InPlaceCopyOf(FileName);
    EXPECT_EQ(EntriesIn(QStringLiteral("data/zorvandika")), QStringList{QFileInfo(copy).fileName()})
        << "the copy went while the file may not outlast a power cut";
    EXPECT_EQ(Inflated(ReadBytes(copy)), "New\r\nNew 2 20\r\n");
    const Outcome next = AsNobody([](Outcome &outcome) {
        results::ResultsStore store;
        const results::Loaded loaded = LoadInto(store, outcome);
        SaveInto(store, loaded.List, loaded.LastPlayerName, outcome);
    });
    EXPECT_EQ(next.loadError, "");
    EXPECT_EQ(next.shown, "New\r\nNew 2 20\r\n");
    EXPECT_EQ(next.saves, Saves{SavedWithoutError});
    EXPECT_EQ(EntriesIn(QStringLiteral("data/zorvandika")), QStringList{});
}

// A copy for the file that the store does not know of turns up in the data folder after the load (a sync
// tool or a restore puts one back): a save in place keeps it aside as changed before it writes its own.
// Where that copy cannot be kept aside (its second name is refused), the save is refused and leaves the
// file and that copy as they are: written without a copy of its own, the file would lose to that one at
// the next start, which takes a whole copy over a file that is no start of it.
struct ForeignCopyCase : results_test::NamedCase {
    int linkError;      // the answer to the first linkat, the one of the copy kept aside; 0: none
    const char *saved;  // what the save comes to
    bool written;       // the file holds the save's results
    bool keptAside;     // the other copy is kept aside, rather than left where it is
};

class ForeignCopy : public ReadOnlyFolder, public testing::WithParamInterface<ForeignCopyCase> {};

TEST_P(ForeignCopy, IsKeptAsideBeforeTheFileIsWritten) {
    const ForeignCopyCase &c = GetParam();
    const QString copy = InPlaceCopyOf(FileName);
    const Outcome run = AsNobody([&](Outcome &outcome) {
        results::ResultsStore store = Store();
        LoadInto(store, outcome);
        QFile theirs(QStringLiteral("data/zorvandika/") + copy);
        if (!QDir().mkpath(QStringLiteral("data/zorvandika")) || !theirs.open(QIODevice::WriteOnly) ||
            theirs.write(QByteArray::fromStdString(Theirs)) != static_cast<qint64>(Theirs.size()) ||
            !theirs.flush()) {
            outcome.loadError = "cannot write the other copy";
            return;
        }
        CallLog log(0, c.linkError, "linkat");
        const Logged logged(log);
        SaveInto(store, ListOf("New 2 20\r\n"), "New", outcome);
    });
    EXPECT_EQ(run.loadError, "");
    EXPECT_EQ(run.saves, Saves{c.saved});
    EXPECT_EQ(Inflated(ReadBytes(FileName)), c.written ? "New\r\nNew 2 20\r\n" : "Old\r\nOld 1 10\r\n");
    const QString theirs = c.keptAside ? AsideName(FileName, "changed") : copy;
    EXPECT_EQ(EntriesIn(QStringLiteral("data/zorvandika")), QStringList{theirs});
    EXPECT_TRUE(ReadBytes(QStringLiteral("data/zorvandika/") + theirs) == Theirs)
        << "the other copy is not whole";
    if (c.written) {
        const Outcome next = AsNobody([](Outcome &outcome) {
            results::ResultsStore store;
            LoadInto(store, outcome);
        });
        EXPECT_EQ(next.shown, "New\r\nNew 2 20\r\n") << "the other copy is taken over the file";
    }
}

const ForeignCopyCase ForeignCopyCases[] = {
    {"KeptAside", 0, "saved without an error", true, true},
    {"CannotBeKeptAside", EIO, "Cannot create file Zorvandika.result", false, false},
};

INSTANTIATE_TEST_SUITE_P(Copies, ForeignCopy, testing::ValuesIn(ForeignCopyCases), results_test::CaseName());

// A save in place whose write fails once the file is cut leaves the results in the copy alone. Further
// saves of the same run that fail too, before the file is cut again or after, leave their own copy,
// which holds them as well: the next start takes the newest results without a box. A save that could
// write no copy and failed once it had cut the file leaves the file lacking the copy's results all the
// more, and the copy of a save after it stays too.
struct Fault {
    const char *call;     // the call that fails
    std::size_t at;       // which of the calls of that name
    bool onward = false;  // and every one of that name after it
};

struct SecondFailureCase : results_test::NamedCase {
    std::vector<Fault> faults;  // of each save after the first, all of New's list
    Saves saves;                // what those saves come to
};

class SecondFailedSave : public ReadOnlyFolder, public testing::WithParamInterface<SecondFailureCase> {};

TEST_P(SecondFailedSave, LeavesTheCopyForTheNextStart) {
    const SecondFailureCase &c = GetParam();
    Saves saves{"Stream write error"};
    saves.insert(saves.end(), c.saves.begin(), c.saves.end());
    EXPECT_EQ(AsNobody([&](Outcome &outcome) {
                  results::ResultsStore store;
                  LoadInto(store, outcome);
                  {
                      // The copy's write, then the file's.
                      CallLog log(1, EIO, "write");
                      const Logged logged(log);
                      SaveInto(store, ListOf("Mid 3 30\r\n"), "Mid", outcome);
                  }
                  for (const Fault &fault : c.faults) {
                      CallLog log(fault.at, EIO, fault.call);
                      log.failFrom = fault.onward;
                      const Logged logged(log);
                      SaveInto(store, ListOf("New 2 20\r\n"), "New", outcome);
                  }
              }).saves,
              saves);
    const Outcome next = AsNobody([](Outcome &outcome) {
        results::ResultsStore store;
        LoadInto(store, outcome);
    });
    EXPECT_EQ(next.loadError, "");
    EXPECT_EQ(next.shown, "New\r\nNew 2 20\r\n");
}

const SecondFailureCase SecondFailureCases[] = {
    {"FileNotCut", {{"ftruncate", 0}}, {"Cannot create file Zorvandika.result"}},
    // The copy's flush, then its folder's.
    {"DataFolderNotFlushed", {{"fsync", 1}}, {"Cannot create file Zorvandika.result"}},
    {"FileNotWritten", {{"write", 1}}, {"Stream write error"}},
    // Neither the copy nor the file takes a byte, and then the file cannot be cut.
    {"NoCopyThenFileNotCut",
     {{"write", 0, true}, {"ftruncate", 0}},
     {"Stream write error", "Cannot create file Zorvandika.result"}},
};

INSTANTIATE_TEST_SUITE_P(Calls, SecondFailedSave, testing::ValuesIn(SecondFailureCases),
                         results_test::CaseName());

// Every file a save in place writes is on the disk before the file is cut: the copy of a file that did
// not load whole and the copy of the new bytes, both in the data folder; and the file itself before
// the save ends. A power cut after the cut finds them whole.
TEST_F(ReadOnlyFolder, EveryCopyIsFlushedBeforeTheFileIsCut) {
    old_.resize(old_.size() / 2);
    WriteBytes(FileName, old_);
    const std::vector<std::string> calls = AsNobody([](Outcome &outcome) {
                                               results::ResultsStore store = Store();
                                               store.Load();
                                               CallLog log;
                                               {
                                                   const Logged logged(log);
                                                   store.Save(ListOf("New 2 20\r\n"), "New");
                                               }
                                               outcome.calls = log.calls;
                                           }).calls;
    ASSERT_TRUE(ReadBytes(QStringLiteral("data/zorvandika/") + AsideName(FileName, "damaged")) == old_)
        << "the damaged file is not kept aside in the data folder";
    ASSERT_EQ(std::count(calls.begin(), calls.end(), "ftruncate"), 1) << "the file is not written in place";
    ASSERT_GE(std::count(calls.begin(), calls.end(), "write"), 3) << "the copies' writes are not seen";
    EXPECT_EQ(UnflushedWrite(calls), "");
}

}  // namespace
