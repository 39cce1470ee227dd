// Tests of the store: the new files that killed saves left, found, taken, and kept aside where unread.
#include "store_test.h"

#include "table_case.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

using namespace store_test;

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
    const Outcome run = AsNobody([](Outcome &outcome) {
        results::ResultsStore store(QStringLiteral("hidden/") + FileName);
        results::Loaded loaded = LoadInto(store, outcome);
        loaded.List.Add("Ann 30 40");
        SaveInto(store, loaded.List, "Ann", outcome);
    });
    EXPECT_EQ(run.loadError, "");
    EXPECT_EQ(run.shown, Whole);
    EXPECT_EQ(run.saves, Saves{SavedWithoutError});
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

    const Outcome run = InChild([](Outcome &outcome) {
        // The address space the process has now and a little more: no room for the file.
        long pages = 0;
        if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        const rlim_t room = static_cast<rlim_t>(pages) * ::sysconf(_SC_PAGESIZE) + (rlim_t(48) << 20);
        const rlimit cap{room, room};
        if (pages == 0 || ::setrlimit(RLIMIT_AS, &cap) != 0) {
            outcome.loadError = "cannot limit the address space";
            return;
        }
        results::ResultsStore store = Store();
        const results::Loaded loaded = LoadInto(store, outcome);
        SaveInto(store, loaded.List, loaded.LastPlayerName, outcome);
    });
    EXPECT_EQ(run.loadError, "");
    EXPECT_EQ(run.shown, Whole) << "the older file is shown";
    EXPECT_EQ(run.saves, Saves{SavedWithoutError});
    const QString aside = AsideName(FileName, "unreadable");
    EXPECT_EQ(EntriesIn(folder_.path()), (QStringList{FileName, aside}));
    EXPECT_TRUE(ReadBytes(aside) == kept);
}

}  // namespace
