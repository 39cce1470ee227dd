// The error box and the guard that keeps exceptions from leaving an event handler.
#pragma once

#include <QString>
#include <exception>

class QWidget;

// The message as the error box shows it: a full stop is added when the last character sorts after ".".
QString ErrorBoxText(const QString &message);

// Shows the stop-icon box captioned with the application title.
void ShowErrorBox(QWidget *parent, const QString &message);

// Runs one event handler; an exception leaving it is shown in the error box and the program carries on.
// Returns false when the handler failed.
template <typename Handler>
bool Guarded(QWidget *parent, Handler &&handler) noexcept {
    try {
        handler();
        return true;
    } catch (const std::exception &e) {
        ShowErrorBox(parent, QString::fromUtf8(e.what()));
    } catch (...) {
        ShowErrorBox(parent, QStringLiteral("Unknown error"));
    }
    return false;
}
