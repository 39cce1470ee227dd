// What the widget tests of the game's windows share: a folder of each test's own, the windows made as
// the program makes them, and the answers to the modal windows a test blocks in.
#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <utility>

#include "GameWindows.h"
#include "ResultsStore.h"
#include "ResultsView.h"
#include "SpeedButton.h"

// The random source's seed at noon UTC.
inline constexpr std::uint32_t NoonSeed = 43'200'000;

// A folder of one test's own for all the windows read and write, removed with everything in it when it
// goes: the current folder (the results file's) is a folder in it, and so are the per-user data folder
// (the copies kept aside, the rescue files) and the runtime folder. The previous ones come back when it
// goes.
class FreshFolder {
public:
    FreshFolder() {
        QVERIFY(root_.isValid());
        const QDir root(root_.path());
        QVERIFY(
            root.mkdir(QStringLiteral("work")) && root.mkdir(QStringLiteral("data")) &&
            root.mkdir(QStringLiteral("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        previousFolder_ = QDir::currentPath();
        QVERIFY(QDir::setCurrent(root.filePath(QStringLiteral("work"))));
        work_ = QDir::currentPath();
        for (Variable &v : variables_) {
            if (qEnvironmentVariableIsSet(v.name))
                v.previous = qgetenv(v.name);
            qputenv(v.name, QFile::encodeName(root.filePath(QString::fromLatin1(v.folder))));
        }
        current_ = this;
    }
    ~FreshFolder() {
        current_ = nullptr;
        QDir::setCurrent(previousFolder_);
        for (const Variable &v : variables_) {
            if (v.previous)
                qputenv(v.name, *v.previous);
            else
                qunsetenv(v.name);
        }
    }
    FreshFolder(const FreshFolder &) = delete;
    FreshFolder &operator=(const FreshFolder &) = delete;

    // The game's per-user data folder, $XDG_DATA_HOME/zorvandika, which the game makes when it needs it.
    QString GameData() const { return root_.filePath(QStringLiteral("data/zorvandika")); }

    // True while a fresh folder is the current folder.
    static bool InUse() { return current_ && QDir::currentPath() == current_->work_; }

private:
    struct Variable {
        const char *name;
        const char *folder;
        std::optional<QByteArray> previous;
    };

    QTemporaryDir root_;
    QString previousFolder_;
    QString work_;
    Variable variables_[2] = {{"XDG_DATA_HOME", "data", {}}, {"XDG_RUNTIME_DIR", "runtime", {}}};
    static inline FreshFolder *current_ = nullptr;
};

// Answers every modal window that shows while this lives, once, as soon as it is up and the caller
// blocks in it: `answer` gets the window. The message boxes' texts are kept, in order.
class ModalAnswers : public QObject {
public:
    explicit ModalAnswers(std::function<void(QWidget *)> answer) : answer_(std::move(answer)) {
        qApp->installEventFilter(this);
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, &ModalAnswers::AnswerTheActiveOne);
        timer_.start();
    }

    QStringList texts;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // Each showing counts, of a dialog kept for the next one too; the window system's own showing of
        // a window already up does not.
        auto *widget = qobject_cast<QWidget *>(watched);
        if (event->type() == QEvent::Show && !event->spontaneous() && widget && widget->isWindow() &&
            widget->isModal())
            shown_.append(widget);
        return false;
    }

private:
    void AnswerTheActiveOne() {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !shown_.removeOne(modal))
            return;
        if (const auto *box = qobject_cast<QMessageBox *>(modal))
            texts.append(box->text());
        answer_(modal);
    }

    std::function<void(QWidget *)> answer_;
    QList<QPointer<QWidget>> shown_;
    QTimer timer_;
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
