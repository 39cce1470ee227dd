// The About window: the product name, the version and the rules.
#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *parent = nullptr);

    QFrame *Panel1;
    QLabel *ProductName;
    QLabel *Version;
    QLabel *Distribution;
    QLabel *Author;
    QLabel *Contact;
    QLabel *PlaceAndYear;
    QPlainTextEdit *Memo1;
    QPushButton *OKButton;

    // Shows the window without blocking the game, or brings it forward when it is already open.
    void ShowModeless();

    void OKButtonClick();

protected:
    void moveEvent(QMoveEvent *event) override;

private:
    // Set once the window stands centred with the window manager's frame around it.
    bool frameCentred_ = false;
};
