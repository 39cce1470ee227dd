// One running game per results file: a second start over the same file hands over to the running game.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSocketDescriptor>
#include <optional>
#include <unordered_map>

#include "Descriptor.h"
#include "FileLock.h"
#include "HandOverMessage.h"
#include "RuntimeLock.h"

class QSocketNotifier;
class QWidget;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // The results file is the current folder's, so the folder is what identifies it: its device and inode,
    // whatever path reaches it. The lock and the hand-over's local socket are named after them in the
    // user's runtime folder; nothing is made in the player's folder. The folder itself carries an advisory
    // lock as well, which needs no file at all.
    SingleInstance() = default;
    // Gives the socket's name and the locks back.
    ~SingleInstance() override;

    // Takes the current folder's results file for this process. False when this start is to end: a
    // running game of this user's has the file and has been handed `launched`, this start's launch
    // tokens, to come forward with; or the folder's lock is taken, by a game that cannot be reached
    // or is another user's, and a line on stderr says so. True as well when no lock can be had at
    // all, so that the game can still be played.
    bool Claim(const LaunchTokens &launched);

    // Brings `window` to the front whenever another start hands over, from now on and for a start that
    // came before.
    void SetWindow(QWidget *window);

private:
    base::LockOutcome LockFolder();
    // Sends `launched` to the game listening on the socket; false when none answers.
    bool HandOver(const LaunchTokens &launched) const;
    void Listen();
    void Accept();
    void Read(QSocketDescriptor connection);
    void Forward(const LaunchTokens &tokens);

    QByteArray path_;  // the hand-over's socket; the lock's is this with ".lock"
    RuntimeLock lock_;
    base::Descriptor folder_;  // the current folder, locked while the game runs
    base::Descriptor server_;  // the listening socket, none while there is none
    QSocketNotifier *notifier_ = nullptr;
    // A connection of a second start: what it has sent so far, and its notifier, which goes before the
    // connection's descriptor is closed.
    struct Incoming {
        base::Descriptor connection;
        QByteArray message;
        QSocketNotifier *notifier;
    };
    std::unordered_map<int, Incoming> incoming_;  // by descriptor
    QPointer<QWidget> window_;
    std::optional<LaunchTokens> asked_;  // a start handed over before there was a window
};
