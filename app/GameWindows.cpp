// The windows' making and what each asks of the others.
#include "GameWindows.h"

#include <QEvent>
#include <utility>

#include "WindowManager.h"

namespace {

// Keeps the dialog it watches out of task bars. Qt sends a widget's show event before it maps the
// window; a spontaneous one comes from the window system for a window already mapped.
class LeftOutOfTaskBars : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show && !event->spontaneous())
            SkipTaskBar(static_cast<QWidget *>(watched));
        return false;
    }
};

}  // namespace

GameWindows::GameWindows(std::uint32_t seed, std::future<results::StoreLoad> load)
    : Form1(seed, std::move(load), *this), Form2(&Form1), AboutBox(&Form1) {
    Form2.installEventFilter(new LeftOutOfTaskBars(&Form2));
}

std::optional<std::string> GameWindows::AskName(std::int32_t difficulty, std::int32_t moves,
                                                const std::string &offered) {
    return Form2.Ask(difficulty, moves, offered);
}

bool GameWindows::ConfirmOpenNameDialog() {
    if (!Form2.isVisible())
        return false;
    Form2.SpeedButton1Click();
    return !Form2.isVisible();
}

std::optional<std::string> GameWindows::NameInOpenDialog() const { return Form2.NameInField(); }

void GameWindows::ShowAbout() { AboutBox.ShowModeless(); }
