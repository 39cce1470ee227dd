// Tests of the store: what stands at the results file's name that is no regular file, links, and names that
// are not UTF-8.
#include "store_test.h"

#include "table_case.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QStringList>

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace store_test;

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
        EXPECT_EQ(saved, SavedWithoutError);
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

}  // namespace
