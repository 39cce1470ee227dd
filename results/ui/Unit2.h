// The player-name dialog that a win opens.
#pragma once

#include <QDialog>
#include <cstdint>
#include <optional>
#include <string>

class QKeyEvent;
class QLineEdit;
class SpeedButton;

class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget *parent = nullptr);

    QLineEdit *Edit1;
    SpeedButton *SpeedButton1;

    // Shows the dialog modally over a finished game of the difficulty and moves given, the name offered
    // (Windows-1251, as the results keep it) in its field and selected. Returns the name confirmed, in
    // Windows-1251: the one offered, byte for byte, when the field still shows it; nothing when the
    // dialog was closed another way.
    std::optional<std::string> Ask(std::int32_t difficulty, std::int32_t moves, const std::string &offered);

    void SpeedButton1Click();

    // While Ask waits: the name confirming would give now, worked out from the dialog's own copy of its
    // field, without asking a widget, for an end of the program that cannot wait for the event loop. Nothing
    // when the dialog is not asking.
    std::optional<std::string> NameInField() const;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FormShow();
    bool Edit1KeyDown(QKeyEvent *event);
    void ConfirmName();

    // What this showing is about, and what it gives back.
    std::int32_t difficulty_ = 0;
    std::int32_t moves_ = 0;
    std::string offered_;
    QString offeredText_;  // the name field's text as the dialog offered it
    QString fieldText_;    // the name field's text now, kept as it changes
    bool asking_ = false;
    std::optional<std::string> confirmed_;
};
