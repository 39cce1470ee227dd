// What the store's tests share: the test's own folder, files written and read back, other users, the
// system calls logged and failed, what a run in another process came to, and the sweep over every call.
#pragma once

#include "ResultsStore.h"
#include "results_test_support.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// gtest shows a QString, and so each name of a QStringList, as its text rather than as its code
// units. Beside QString, where gtest looks for it.
void PrintTo(const QString &text, std::ostream *out);

namespace store_test {

using results::ResultsList;
using results_test::ListOf;

const QString FileName = QString::fromLatin1(results::ResultsFileName);

// The one time every test's store reads, so that the names of the copies it keeps aside are known: the
// clock gives FixedTime(), and a copy's name carries FixedStamp.
QDateTime FixedTime();
inline constexpr char FixedStamp[] = "2026-12-15T12-00-05";
// A store of the file at fileName whose clock is the fixed one.
results::ResultsStore Store(const QString &fileName = FileName);
// The name of leaf's copy kept aside for the reason given ("damaged", "unreadable", "changed") at the
// fixed time.
QString AsideName(const QString &leaf, const char *why);

// A load, and a save, each by a store of its own: the save's store has read nothing and so replaces
// whatever regular file is there.
results::Loaded LoadResultsFile(const QString &fileName = FileName);
std::string SaveResultsFile(const ResultsList &list, std::string_view lastPlayerName,
                            const QString &fileName = FileName);

// A file's bytes, or "<unreadable>".
std::string ReadBytes(const QString &path);
void WriteBytes(const QString &path, std::string_view bytes);
// The text of a complete zlib stream, or a note that it is none.
std::string Inflated(std::string_view bytes);
// A results file's text without its name line.
std::string_view ListPart(std::string_view text);

// Everything in a folder, hidden entries included, so a temporary file left behind shows up.
QStringList EntriesIn(const QString &folder);
// Whether name is one a copy of leaf is kept aside under.
bool IsAsideName(const QString &name, const QString &leaf);
// The entries of a folder named "<leaf>.<what>-…", the copies kept aside of leaf.
QStringList AsideIn(const QString &folder, const QString &leaf, const char *what);
// The name of the copy an in-place save of the file at path keeps in the data folder.
QString InPlaceCopyOf(const QString &path);

// A link at `at` to `to`.
void MakeLink(const char *to, const char *at = results::ResultsFileName);
// Sets a file's modification time the given number of seconds before now.
void MakeOlder(const QString &path, int seconds);

// What a save that succeeded without a warning comes to.
inline const std::string SavedWithoutError = "saved without an error";

// The message of the ResultsError that save throws, or SavedWithoutError.
template <typename Save>
std::string ErrorOf(Save save) {
    try {
        save();
    } catch (const results::ResultsError &error) {
        return error.what();
    }
    return SavedWithoutError;
}

// The bytes the tests write and expect: a whole results file, another program's, the results a killed
// save left newer than the file beside it, and those an in-place save was writing when its write failed.
inline const std::string Whole = "Ann\r\nAnn 1 10\r\nBob 2 20\r\n";
inline const std::string Theirs = results_test::Deflate("Eve\r\nEve 9 99\r\nEve 8 88\r\nEve 7 77\r\n");
inline const std::string Killed = results_test::Deflate("Kim\r\nKim 5 50\r\nKim 6 60\r\n");
inline constexpr char KilledName[] = "Zorvandika.result.new-1234567";
inline const std::string Copied = results_test::Deflate("Mid\r\nMid 3 30\r\nMid 4 40\r\n");

// ---- The test's folder ------------------------------------------------------------------------

// Each test works in a temporary folder that is also the current one, so the default file name
// lands there and messages can be checked with the name as the game gives it. The per-user data
// folder is "data" in it. The folder goes with the test, whatever the test left in it: Qt's own
// removal would stop at a folder without write permission or a name that is not UTF-8.
class StoreTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString Path(const QString &name) const { return folder_.filePath(name); }

    QTemporaryDir folder_;
    QString previous_;
};

// ---- Other users ------------------------------------------------------------------------------

// The user nobody, whom the file system's permissions bind when the tests run as root.
struct Nobody {
    uid_t uid;
    gid_t gid;
};
Nobody TheNobodyUser();

void ChangeOwner(const std::string &path, uid_t uid, gid_t gid);

// Tests that need another user's files or permissions that bind: they run as root and act as nobody.
class OtherUserTest : public StoreTest {
protected:
    void SetUp() override;

    struct stat Stat(const char *path) const;

    Nobody nobody_{};
};

// A folder where nobody may create no file, holding a results file nobody may write to, and nobody's
// data folder.
class ReadOnlyFolder : public OtherUserTest {
protected:
    void SetUp() override;

    std::string old_ = results_test::Deflate("Old\r\nOld 1 10\r\n");
    ino_t inode_ = 0;
};

// ---- The store's system calls -----------------------------------------------------------------

// The store's system calls as a test sees them: every call's name in order, and which one fails.
struct CallLog {
    explicit CallLog(std::size_t failAt = SIZE_MAX, int error = 0, std::string failOnly = {});
    std::vector<std::string> calls;
    std::size_t failAt;
    int error;
    std::string failOnly;   // when set, only calls of this name are logged and counted
    bool failFrom = false;  // every call from failAt on fails, not only that one
};

// Sends the store's calls through a log for as long as it lives.
class Logged {
public:
    explicit Logged(CallLog &log);
    ~Logged();
    Logged(const Logged &) = delete;
    Logged &operator=(const Logged &) = delete;
};

// Where the first write in calls is that is not flushed before its file is put to use: what comes
// after it, but for further writes and reads of the bytes being copied, must be the file's fsync.
// Empty where every write is flushed.
std::string UnflushedWrite(const std::vector<std::string> &calls);

// ---- What a run came to -----------------------------------------------------------------------

// What a load and the saves after it came to, as a test gets it back from the process that ran them:
// this one, or a child acting as another user or within limits of its own.
struct Outcome {
    std::string loadError;           // the load's error; empty when it had none
    std::string shown;               // what the load shows: the name line and the list
    std::string written;             // the name line and the list the last save was given
    std::vector<std::string> saves;  // each save's error, SavedWithoutError, or "saved with a warning: …"
    std::vector<std::string> calls;  // the store's system calls, where the run logged them
};

// What each save came to, in order.
using Saves = std::vector<std::string>;

// Whether a save's outcome says that it saved.
bool Saved(const std::string &save);

// Loads with store, noting in outcome what the load shows, and returns what it loaded.
results::Loaded LoadInto(results::ResultsStore &store, Outcome &outcome);
// Saves the list and the name with store, noting in outcome what the save was given and came to.
void SaveInto(results::ResultsStore &store, const ResultsList &list, std::string_view lastPlayerName,
              Outcome &outcome);

// The sweeps' run: loads run/Zorvandika.result, adds a result and saves, the call at failAt failing with
// error, noting in outcome what the load and the save came to and every call they made.
void LoadAddAndSave(std::size_t failAt, int error, Outcome &outcome);

// Runs work in a child process, which starts in the current folder, and gives back the outcome it noted;
// a child that does not finish cleanly fails the test.
Outcome InChild(const std::function<void(Outcome &)> &work);
// The same as the user nobody.
Outcome AsNobody(const std::function<void(Outcome &)> &work);

// ---- Every call failing in turn ---------------------------------------------------------------

// No call fails.
inline constexpr std::size_t NoFailure = SIZE_MAX;

// The sweep over a load and its save: given the clean run's outcome (a single save, with no warning,
// and its calls), `run(failAt, error)` makes the folder afresh and runs them again with the call at
// failAt failing with error, for every call of the clean run and every error given in turn, under a
// trace that names them. An interrupted call (EINTR) is retried, so that run must load and save as the
// clean one did; `check(failed, error)` looks at what each run left.
void SweepCalls(const Outcome &clean, std::initializer_list<int> errors,
                const std::function<Outcome(std::size_t failAt, int error)> &run,
                const std::function<void(const Outcome &failed, int error)> &check);

}  // namespace store_test
