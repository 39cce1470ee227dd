// Tests of the store: files that other programs write while the game runs, and names the load could not read.
#include "store_test.h"

#include "table_case.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>

namespace {

using namespace store_test;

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
    results::ResultsStore store = Store();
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
    const QString aside = AsideName(info.fileName(), "changed");
    EXPECT_EQ(AsideIn(info.path(), info.fileName(), "*"), QStringList{aside});
    EXPECT_TRUE(ReadBytes(info.path() + QLatin1Char('/') + aside) == found)
        << "the other file is kept byte for byte";
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangedMeanwhile, testing::ValuesIn(ChangeCases), results_test::CaseName());

// A save that fails after keeping another program's file aside leaves that file at the name, and the
// next save replaces it without a second copy. Another file that a program (a sync tool, a restore)
// puts there before that save is kept aside too.
TEST_F(StoreTest, EveryOtherFileIsKeptAsideThoughOneWasAlready) {
    WriteBytes(FileName, results_test::Deflate(Whole));
    results::ResultsStore store = Store();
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
    EXPECT_EQ(ErrorOf([&] { store.Save(loaded.List, "Ann"); }), SavedWithoutError);

    EXPECT_EQ(results_test::InflateExactly(ReadBytes(FileName)), "Ann\r\n" + loaded.List.Text());
    const QString aside = AsideName(FileName, "changed");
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
    results::ResultsStore store = Store();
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

}  // namespace
