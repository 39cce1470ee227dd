// A start's launch tokens, and the bytes of the hand-over that tell the running game them.
#include "HandOverMessage.h"

#include <QByteArrayList>
#include <QtGlobal>

namespace {

constexpr QByteArrayView ActivationName = "XDG_ACTIVATION_TOKEN=";
constexpr QByteArrayView StartupIdName = "DESKTOP_STARTUP_ID=";

// A token goes on to the window system as it stands, so nothing but the characters tokens are made of
// gets through: no space, no control character, nothing beyond ASCII.
bool IsToken(QByteArrayView token) {
    if (token.isEmpty() || token.size() > LaunchTokenLimit)
        return false;
    for (const char c : token) {
        if (c < '!' || c > '~')
            return false;
    }
    return true;
}

void AddLine(QByteArray &message, QByteArrayView name, const QByteArray &token) {
    if (IsToken(token))
        message.append(name).append(token).append('\n');
}

}  // namespace

LaunchTokens OwnLaunchTokens() { return {qgetenv("XDG_ACTIVATION_TOKEN"), qgetenv("DESKTOP_STARTUP_ID")}; }

QByteArray HandOverMessage(const LaunchTokens &tokens) {
    QByteArray message;
    AddLine(message, ActivationName, tokens.activation);
    AddLine(message, StartupIdName, tokens.startupId);
    return message;
}

LaunchTokens ReadHandOverMessage(QByteArrayView message) {
    LaunchTokens tokens;
    if (message.size() > HandOverLimit)
        return tokens;
    // The piece after the last line break is a line cut short, or nothing.
    const qsizetype end = message.lastIndexOf('\n') + 1;
    for (const QByteArray &line : message.first(end).toByteArray().split('\n')) {
        const auto take = [&line](QByteArrayView name, QByteArray &token) {
            if (line.startsWith(name) && IsToken(QByteArrayView(line).sliced(name.size())))
                token = line.sliced(name.size());
        };
        take(ActivationName, tokens.activation);
        take(StartupIdName, tokens.startupId);
    }
    return tokens;
}
