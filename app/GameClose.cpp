// The close of the game: saves, rescues, and the requests that come while a close runs.
#include "GameClose.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "Dialogs.h"
#include "ErrorBox.h"

namespace {

// While a close runs, Qt takes a window system's close request for the window as done (the widget is
// closing already) and takes the window down, which would end the program unsaved. This turns those
// requests away for its lifetime.
class RefuseWindowCloses : public QObject {
public:
    explicit RefuseWindowCloses(QWindow *window) : window_(window) {
        if (window_)
            window_->installEventFilter(this);
    }
    ~RefuseWindowCloses() override {
        if (window_)
            window_->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() != QEvent::Close)
            return false;
        event->ignore();
        return true;
    }

private:
    QPointer<QWindow> window_;
};

// The close the exit handler saves for: the process ends with exit() from inside the event loop when the X
// or the Wayland connection breaks (EndOnLostDisplay), past every close.
GameClose *atExit = nullptr;

}  // namespace

GameClose::GameClose(QWidget &window, results::Results &results, Dialogs &dialogs)
    : window_(window), results_(results), dialogs_(dialogs) {
    [[maybe_unused]] static const bool registered = std::atexit([] {
                                                        if (atExit)
                                                            atExit->SaveAtExit();
                                                    }) == 0;
    atExit = this;
}

GameClose::~GameClose() {
    if (atExit == this)
        atExit = nullptr;
}

void GameClose::TakeStore(results::ResultsStore store) { store_ = std::move(store); }

bool GameClose::Request() {
    // A request while a close is running is left to that close, whose error box answers it.
    return !closing_ && Run(0);
}

void GameClose::Signal(int signal) {
    if (dialogs_.ConfirmOpenNameDialog()) {
        signalAfterWin_ = signal;
        return;
    }
    if (!closing_) {
        Run(signal);
        return;
    }
    // The running close's error box goes, and that close runs again as this signal's.
    signalWhileClosing_ = signal;
    if (auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
        box->reject();
}

void GameClose::WinPending(std::int32_t difficulty, std::int32_t moves) {
    pendingWin_ = Win{difficulty, moves};
}

void GameClose::WinRecorded() {
    pendingWin_.reset();
    if (const int signal = std::exchange(signalAfterWin_, 0))
        Signal(signal);
}

bool GameClose::Run(int signal) {
    closing_ = true;
    const RefuseWindowCloses refuse(window_.windowHandle());
    int status = 0;
    bool ended = false;
    for (;;) {
        // The close ends the game once its results are saved, or rescued where it may end so.
        ended = Guarded(&window_, [&] {
            try {
                Save();
            } catch (const std::exception &e) {
                // Nothing waits for the next close: the results are in the rescue file before the box.
                const bool rescuedBefore = rescueFile_.Written();
                if (!Rescue(e) || (signal == 0 && !rescuedBefore))
                    throw;
                status = signal != 0 ? 128 + signal : 1;
            }
        });
        if (ended || signalWhileClosing_ == 0)
            break;
        signal = std::exchange(signalWhileClosing_, 0);
    }
    closing_ = false;
    if (ended) {
        ended_ = true;
        // Every event loop ends, a modal window's too: the other windows go with the main one. Like quit(),
        // only while a loop runs; outside one exit() would end the next loop as soon as it began.
        if (QThread::currentThread()->loopLevel() > 0)
            QCoreApplication::exit(status);
    }
    return ended;
}

void GameClose::Save() {
    const std::string warning = store_.Save(results_.List, results_.LastPlayerName);
    if (!warning.empty())
        std::fprintf(stderr, "Zorvandika: %s\n", warning.c_str());
}

bool GameClose::Rescue(const std::exception &why) noexcept {
    try {
        const QString where =
            QDir::toNativeSeparators(rescueFile_.Save(results_.List, results_.LastPlayerName));
        std::fprintf(stderr, "Zorvandika: %s; the results are saved in %s\n", why.what(), qPrintable(where));
        return true;
    } catch (...) {
        return false;
    }
}

void GameClose::SaveAtExit() noexcept {
    if (ended_)
        return;
    try {
        // The event loop is gone for good, so the dialog cannot be confirmed as a signal confirms it: the
        // win goes into the results with the name the dialog would have given.
        if (pendingWin_) {
            if (const auto name = dialogs_.NameInOpenDialog())
                results_.ConfirmName(*name, pendingWin_->difficulty, pendingWin_->moves);
            pendingWin_.reset();
        }
        Save();
        ended_ = true;
    } catch (const std::exception &e) {
        ended_ = Rescue(e);
        if (!ended_)
            std::fprintf(stderr, "Zorvandika: %s; the results could not be saved\n", e.what());
    } catch (...) {
    }
}
