// One running game per results file: a second start over the same file hands over to the running game.
#pragma once

#include <QLockFile>
#include <QObject>
#include <QPointer>
#include <QString>

#include "WindowManager.h"

class QSocketNotifier;
class QWidget;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // The results file is the current folder's, so the folder is what identifies it: its device and inode,
    // whatever path reaches it. The lock and the hand-over's local socket are named after them in the
    // user's runtime folder; nothing is made in the player's folder. The folder itself carries an advisory
    // lock as well, which needs no file at all.
    SingleInstance();
    // Gives the socket's name back.
    ~SingleInstance() override;

    // Takes the current folder's results file for this process. False when a running game has it: that
    // game has been asked to bring its window forward, and this start is to end. Where the runtime folder
    // cannot take the lock (full, read-only, missing), the folder's own lock decides, and a start that
    // finds it taken ends without the hand-over. True as well when no lock can be had at all, so that the
    // game can still be played. `launched` are this start's launch tokens, which a hand-over passes on
    // for the running game to come forward with.
    bool Claim(const LaunchTokens &launched);

    // Brings `window` to the front whenever another start hands over, from now on and for a start that
    // came before.
    void SetWindow(QWidget *window);

private:
    // Locks the current folder; false only when another process holds its lock.
    bool LockFolder();
    bool HandOver() const;
    void Listen();
    void Accept();
    void Forward();

    QString name_;  // the path of the hand-over's socket; the lock's is this with ".lock"
    QLockFile lock_;
    int folder_ = -1;  // the current folder, locked while the game runs
    int server_ = -1;  // the listening socket, -1 while there is none
    QSocketNotifier *notifier_ = nullptr;
    QPointer<QWidget> window_;
    bool asked_ = false;  // a start handed over before there was a window
};
