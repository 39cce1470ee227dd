// What the widget tests of the game's windows share: a folder of each test's own, and the windows made as
// the program makes them (the answers to modal windows come from widget_support.h).
#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstdint>
#include <future>
#include <optional>
#include <utility>

#include "GameWindows.h"
#include "ResultsStore.h"
#include "ResultsView.h"
#include "SpeedButton.h"
#include "widget_support.h"

// The random source's seed at noon UTC.
inline constexpr std::uint32_t NoonSeed = 43'200'000;

// A folder of one test's own for all the windows read and write, removed with everything in it when it
// goes: the current folder (the results file's) is a folder in it, and so are the per-user data folder
// (the copies kept aside, the rescue files) and the runtime folder. The previous ones come back when it
// goes.
class FreshFolder {
public:
    // Makes the folder and enters it. A test's init() checks Entered(), so that a test whose folder
    // could not be made fails without running in a folder that is not its own.
    FreshFolder() : entered_(Enter()) {}
    ~FreshFolder() {
        if (current_ == this)
            current_ = nullptr;
        if (!previousFolder_.isEmpty())
            QDir::setCurrent(previousFolder_);
        for (const Variable &v : variables_) {
            if (!v.replaced)
                continue;
            if (v.previous)
                qputenv(v.name, *v.previous);
            else
                qunsetenv(v.name);
        }
    }
    FreshFolder(const FreshFolder &) = delete;
    FreshFolder &operator=(const FreshFolder &) = delete;

    // Whether the folder was made and is the current one.
    bool Entered() const { return entered_; }

    // The game's per-user data folder, $XDG_DATA_HOME/zorvandika, which the game makes when it needs it.
    QString GameData() const { return root_.filePath(QStringLiteral("data/zorvandika")); }

    // True while a fresh folder is the current folder.
    static bool InUse() { return current_ && QDir::currentPath() == current_->work_; }

private:
    struct Variable {
        const char *name;
        const char *folder;
        std::optional<QByteArray> previous;
        bool replaced = false;
    };

    bool Enter() {
        const QDir root(root_.path());
        if (!root_.isValid() || !root.mkdir(QStringLiteral("work")) || !root.mkdir(QStringLiteral("data")) ||
            !root.mkdir(QStringLiteral("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            return false;
        const QString previous = QDir::currentPath();
        if (!QDir::setCurrent(root.filePath(QStringLiteral("work"))))
            return false;
        previousFolder_ = previous;
        work_ = QDir::currentPath();
        for (Variable &v : variables_) {
            if (qEnvironmentVariableIsSet(v.name))
                v.previous = qgetenv(v.name);
            qputenv(v.name, QFile::encodeName(root.filePath(QString::fromLatin1(v.folder))));
            v.replaced = true;
        }
        current_ = this;
        return true;
    }

    QTemporaryDir root_;
    QString previousFolder_;
    QString work_;
    Variable variables_[2] = {{"XDG_DATA_HOME", "data", {}}, {"XDG_RUNTIME_DIR", "runtime", {}}};
    bool entered_;
    static inline FreshFolder *current_ = nullptr;
};

// The three windows as the program makes and wires them, the main one shown, with the results file
// loaded from the current folder, which is to be a fresh folder: a test never reads what lies in
// ctest's folder.
struct Windows : GameWindows {
    Windows() : GameWindows(NoonSeed, LoadFromFreshFolder()) { Form1.show(); }

    // Gives a window the keyboard, as a window manager does on a click. The window system's activations
    // come in order: one it still holds for another window (shown, asked for earlier) is taken first, so
    // that it cannot undo this one later, and the wait is for the window system's focus itself, which may
    // differ from the active window of the widgets.
    static void Activate(QWidget *window) {
        QCoreApplication::processEvents();
        window->activateWindow();
        QVERIFY(
            QTest::qWaitFor([window] { return QGuiApplication::focusWindow() == window->windowHandle(); }));
        QVERIFY(QTest::qWaitForWindowActive(window));
    }

    // Deals, then puts the tiles one move from the end: tile 15 and the blank exchanged.
    void OneMoveFromTheEnd(int movesSoFar) {
        QTest::mouseClick(Form1.SpeedButtonGo, Qt::LeftButton);
        Form1.Game.Board = puzzle::Board::Home();
        Form1.Game.Board.enabled = true;
        std::swap(Form1.Game.Board.tiles[14], Form1.Game.Board.tiles[puzzle::Blank]);
        Form1.Game.MoveCount = movesSoFar;
        Form1.ShowGame();
    }

    void WinningClick() { QTest::mouseClick(Form1.Tiles[14], Qt::LeftButton); }

    QString ShownResults() const { return Form1.Memo1->toPlainText(); }

private:
    static std::future<results::StoreLoad> LoadFromFreshFolder() {
        if (!FreshFolder::InUse())
            qFatal("The windows are made outside a fresh folder: they would read ctest's results file");
        return results::StartLoad();
    }
};
