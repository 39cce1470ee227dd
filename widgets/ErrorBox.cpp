// The error box shown for a failed handler.
#include "ErrorBox.h"

#include <QMessageBox>

// Builds the error box's text and shows it modally: ShowErrorBox returns only once the box is
// closed.
QString ErrorBoxText(const QString &message) {
    // The emptiness test comes first because back() needs a character; "!" (0x21) sorts below "."
    // (0x2E) and gains nothing.
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void ShowErrorBox(QWidget *parent, const QString &message) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Zorvandika"), ErrorBoxText(message),
                    QMessageBox::Ok, parent);
    box.exec();
}
