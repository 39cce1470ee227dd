// Turns SIGTERM, SIGINT and SIGHUP into a close request of the main window, so those exits save too.
#pragma once

#include <QObject>

class QSocketNotifier;
class QWidget;

class ExitSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers for the lifetime of this object; a signal closes `window` the usual way.
    explicit ExitSignals(QWidget *window);
    ~ExitSignals() override;

private:
    void Arrived();

    QWidget *window_;
    QSocketNotifier *notifier_ = nullptr;
};
