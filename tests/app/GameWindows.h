// What the widget tests of the game's windows share: the windows wired as the program wires them.
#pragma once

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <functional>

#include "ResultsView.h"
#include "SpeedButton.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"

// The random source's seed at noon UTC.
inline constexpr std::uint32_t NoonSeed = 43'200'000;

// Runs `answer` on the next modal window as soon as it is up (the caller is about to block in it).
inline void AnswerNextModal(std::function<void(QWidget *)> answer) {
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            answer(modal);
        }
    });
    timer->start();
}

// The three windows, the main one shown.
struct Windows {
    TForm1 form1{NoonSeed};
    TForm2 form2{form1.Results, form1.Game};
    TAboutBox about;
    Windows() {
        form1.Form2 = &form2;
        form1.AboutBox = &about;
        form1.show();
    }

    // Gives a window the keyboard, as a window manager does on a click.
    static void Activate(QWidget *window) {
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
    }

    // Deals, then puts the tiles one move from the end: tile 15 and the blank exchanged.
    void OneMoveFromTheEnd(int movesSoFar) {
        QTest::mouseClick(form1.SpeedButtonGo, Qt::LeftButton);
        form1.Game.board = puzzle::Board::Home();
        form1.Game.board.enabled = true;
        std::swap(form1.Game.board.tiles[14], form1.Game.board.tiles[puzzle::Blank]);
        form1.Game.MoveCount = movesSoFar;
        form1.ShowGame();
    }

    void WinningClick() { QTest::mouseClick(form1.Tiles[14], Qt::LeftButton); }

    QString ShownResults() const { return form1.Memo1->toPlainText(); }
};
