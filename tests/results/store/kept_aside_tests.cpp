// Tests of the store: the files a save keeps aside before it replaces them, and the copies kept before.
#include "store_test.h"

#include "table_case.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

using namespace store_test;

// A file that the load did not read whole is kept aside before the first save replaces it.
struct KeptAsideCase : results_test::NamedCase {
    std::function<std::string()> file;
    std::string saved;  // the text the save writes, from what the load took
    const char *what;   // the word in the copy's name; null when nothing is kept aside
};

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

class KeptAside : public StoreTest, public testing::WithParamInterface<KeptAsideCase> {};

TEST_P(KeptAside, OnceBeforeTheFirstSaveWithItsBytesUnchanged) {
    const KeptAsideCase &c = GetParam();
    const std::string old = c.file();
    WriteBytes(FileName, old);

    results::ResultsStore store = Store();
    const results::Loaded loaded = store.Load();
    store.Save(loaded.List, loaded.LastPlayerName);
    store.Save(loaded.List, loaded.LastPlayerName);  // a second save in the same run keeps nothing more

    EXPECT_EQ(results_test::InflateExactly(ReadBytes(FileName)), c.saved);
    QStringList expected{FileName};
    if (c.what) {
        const QString aside = AsideName(FileName, c.what);
        expected.append(aside);
        EXPECT_TRUE(ReadBytes(aside) == old) << "the copy holds the old bytes";
    }
    EXPECT_EQ(EntriesIn(folder_.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(Loads, KeptAside, testing::ValuesIn(KeptAsideCases), results_test::CaseName());

TEST_F(KeptAside, NeverOverAnEarlierCopy) {
    const QString aside = AsideName(FileName, "damaged");
    WriteBytes(aside, "first");
    WriteBytes(aside + QStringLiteral("-2"), "second");
    for (const char *expected : {"-3", "-4"}) {
        // Each run keeps the file it found aside.
        WriteBytes(FileName, "damaged " + std::string(expected));
        results::ResultsStore store = Store();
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
    results::ResultsStore store = Store();
    const results::Loaded loaded = store.Load();
    store.Save(loaded.List, loaded.LastPlayerName);

    const QString aside = AsideName(FileName, "damaged");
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

    const Outcome run = AsNobody([](Outcome &outcome) {
        results::ResultsStore store = Store();
        const results::Loaded loaded = LoadInto(store, outcome);
        SaveInto(store, loaded.List, loaded.LastPlayerName, outcome);
    });
    EXPECT_EQ(run.loadError, "Cannot open file Zorvandika.result");
    EXPECT_EQ(run.shown, "\r\n") << "no name, no list";
    EXPECT_EQ(run.saves, Saves{SavedWithoutError});
    EXPECT_EQ(results_test::InflateExactly(ReadBytes(FileName)), "\r\n");
    EXPECT_EQ(Stat(results::ResultsFileName).st_mode & 07777, 0200u);
    const QString aside = AsideName(FileName, "unreadable");
    EXPECT_TRUE(ReadBytes(aside) == old);
    EXPECT_EQ(EntriesIn(folder_.path()), (QStringList{FileName, aside}));
}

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
    results::ResultsStore store = Store();
    const results::Loaded loaded = store.Load();
    store.Save(loaded.List, loaded.LastPlayerName);

    QStringList expected = AsideIn(folder_.path(), FileName, "damaged");
    expected.removeAll(QString::fromLatin1(EarlierCopy));
    EXPECT_EQ(expected, c.keptAgain ? QStringList{AsideName(FileName, "damaged")} : QStringList{});
}

INSTANTIATE_TEST_SUITE_P(Copies, KeptBefore, testing::ValuesIn(KeptBeforeCases), results_test::CaseName());

}  // namespace
