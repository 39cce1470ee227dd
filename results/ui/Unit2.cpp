// Layout and handlers of the player-name dialog.
#include "Unit2.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QValidator>

#include "ErrorBox.h"
#include "FixedLayout.h"
#include "Fonts.h"
#include "SpeedButton.h"
#include "TextCodec.h"

namespace {

constexpr int NameLimit = 8;

// Lets through only what the results file can store: at most eight characters typed (a longer
// name from the file stays as it is and may only get shorter), each one Windows-1251 can encode
// and none a control character, which would break the name's line in the file.
class NameValidator : public QValidator {
public:
    explicit NameValidator(QLineEdit *edit) : QValidator(edit), edit_(edit) {}

    State validate(QString &input, int &) const override {
        if (input.size() > NameLimit && input.size() >= edit_->text().size())
            return Invalid;
        for (QChar c : input)
            if (c.category() == QChar::Other_Control)
                return Invalid;
        return results::IsStorable(input) ? Acceptable : Invalid;
    }

private:
    QLineEdit *edit_;
};

}  // namespace

TForm2::TForm2(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    const Fonts &fonts = AppFonts();
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Form2"));
    setModal(true);
    setFixedSize(247, 70);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);

    const QColor silver(0xC0, 0xC0, 0xC0);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(8, 8, 233, 22);
    Edit1->setFrame(false);  // a flat edge, drawn in the background's black
    Edit1->setFont(PixelFont(fonts.sans, 13, true));
    QPalette edit = Edit1->palette();
    edit.setColor(QPalette::Base, Qt::black);
    edit.setColor(QPalette::Text, silver);
    Edit1->setPalette(edit);
    Edit1->setValidator(new NameValidator(Edit1));
    Edit1->setAccessibleName(QStringLiteral("Имя игрока"));
    Edit1->installEventFilter(this);
    connect(Edit1, &QLineEdit::textChanged, this, [this](const QString &text) { fieldText_ = text; });

    SpeedButton1 = new SpeedButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setGeometry(40, 40, 161, 25);
    SpeedButton1->setText(QStringLiteral("Ok"));
    SpeedButton1->setFont(PixelFont(fonts.sans, 16, true));
    QPalette button = SpeedButton1->palette();
    button.setColor(QPalette::ButtonText, silver);
    SpeedButton1->setPalette(button);
    connect(SpeedButton1, &QAbstractButton::clicked, this, &TForm2::SpeedButton1Click);

    CentreOnScreen(this);
}

void TForm2::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    Guarded(this, [&] { FormShow(); });
}

std::optional<std::string> TForm2::Ask(std::int32_t difficulty, std::int32_t moves,
                                       const std::string &offered) {
    difficulty_ = difficulty;
    moves_ = moves;
    offered_ = offered;
    confirmed_.reset();
    asking_ = true;
    exec();
    asking_ = false;
    return confirmed_;
}

void TForm2::FormShow() {
    // Not drawn: what a screen reader says as the dialog comes up, before the name field.
    setAccessibleDescription(
        QStringLiteral("Победа! Сложность %1, ходов %2. Введите имя.").arg(difficulty_).arg(moves_));
    Edit1->setText(results::FromWindows1251(offered_));
    offeredText_ = Edit1->text();
    Edit1->selectAll();
    Edit1->setFocus();
}

bool TForm2::eventFilter(QObject *watched, QEvent *event) {
    if (watched == Edit1 && event->type() == QEvent::KeyPress)
        return Edit1KeyDown(static_cast<QKeyEvent *>(event));
    return QDialog::eventFilter(watched, event);
}

bool TForm2::Edit1KeyDown(QKeyEvent *event) {
    // Only Enter, the main one or the keypad's, confirms; every other key edits the field.
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    Guarded(this, [&] { ConfirmName(); });
    return true;
}

void TForm2::keyPressEvent(QKeyEvent *event) {
    // Escape does not close the dialog: only confirming or the window system's close request do.
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}

void TForm2::SpeedButton1Click() {
    Guarded(this, [&] { ConfirmName(); });
}

std::optional<std::string> TForm2::NameInField() const {
    if (!asking_)
        return std::nullopt;
    // The field holds at most 32,767 characters, so a longer name from the file is offered cut short;
    // confirmed as offered, it is the stored name that counts, whole and byte for byte.
    return fieldText_ == offeredText_ ? offered_ : results::ToWindows1251(fieldText_);
}

void TForm2::ConfirmName() {
    confirmed_ = NameInField();
    accept();
}
