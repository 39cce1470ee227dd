// The main window: the board, the picture buttons, the results list and the status line.
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>

#include "Game.h"
#include "RandomSource.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class SpeedButton;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // `seed` is the random source's seed, taken from the clock by the caller.
    explicit TForm1(std::uint32_t seed, QWidget *parent = nullptr);

    QLabel *Label1;
    SpeedButton *SpeedButtonGo;
    SpeedButton *SpeedButtonClear;
    QLabel *Label2;
    SpeedButton *SpeedButtonMin;
    SpeedButton *SpeedButtonHelp;
    SpeedButton *SpeedButton1;
    std::array<QPushButton *, puzzle::TileCount> Tiles;  // Button1 … Button16
    QPlainTextEdit *Memo1;
    QLineEdit *Edit1;

    puzzle::RandomSource Random{0};
    puzzle::Game Game;

    // Copies the game into the tiles' geometry and enabled flags and the difficulty label.
    void ShowGame();

    void SpeedButtonGoClick();
    void Button1Click(QPushButton *sender);
    void SpeedButtonMinClick();
    void SpeedButton1Click();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate(std::uint32_t seed);
    void FormClose(QCloseEvent *event);
};
