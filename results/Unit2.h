// The player-name dialog that a win opens.
#pragma once

#include <QDialog>

#include "Game.h"
#include "Results.h"

class QKeyEvent;
class QLineEdit;
class SpeedButton;

class TForm2 : public QDialog {
    Q_OBJECT
public:
    // The dialog reads the finished game and adds its line to the results.
    TForm2(results::Results &results, const puzzle::Game &game, QWidget *parent = nullptr);

    QLineEdit *Edit1;
    SpeedButton *SpeedButton1;

    void SpeedButton1Click();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FormShow();
    bool Edit1KeyDown(QKeyEvent *event);
    void ConfirmName();

    results::Results &results_;
    const puzzle::Game &game_;
    // The name field's text as the dialog offered it.
    QString offered_;
};
