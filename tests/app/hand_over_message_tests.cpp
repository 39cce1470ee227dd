// Tests of the hand-over's message as the running game reads it: what any process may have sent.
#include <QTest>

#include "HandOverMessage.h"

// Feeds ReadHandOverMessage raw bytes and compares the two launch tokens it returns with the
// expected ones. The data function supplies a message and both results for each row, and the check
// runs once per row. An expected empty token stands both for one that is absent and for one that
// is refused, since the reader's result does not tell them apart here.
class HandOverMessageTests : public QObject {
    Q_OBJECT
private slots:
    void tokensRead_data();
    void tokensRead();
};

void HandOverMessageTests::tokensRead_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("activation");
    QTest::addColumn<QByteArray>("startupId");

    // The limit counts the token alone, without its name, equals sign or line break.
    const QByteArray longest(LaunchTokenLimit, 'a');
    QTest::newRow("both") << QByteArray("XDG_ACTIVATION_TOKEN=9f3c\nDESKTOP_STARTUP_ID=id_TIME5\n")
                          << QByteArray("9f3c") << QByteArray("id_TIME5");
    QTest::newRow("either order, other names between")
        << QByteArray("DESKTOP_STARTUP_ID=id\nWAYLAND_DISPLAY=w\nXDG_ACTIVATION_TOKEN=t\n") << QByteArray("t")
        << QByteArray("id");
    QTest::newRow("nothing: an older start") << QByteArray() << QByteArray() << QByteArray();
    // A line counts only when its line break has arrived: the first still gives t, while id_TI is
    // dropped, not taken for a short token.
    QTest::newRow("last line cut short")
        << QByteArray("XDG_ACTIVATION_TOKEN=t\nDESKTOP_STARTUP_ID=id_TI") << QByteArray("t") << QByteArray();
    QTest::newRow("no line break at all")
        << QByteArray("XDG_ACTIVATION_TOKEN=t") << QByteArray() << QByteArray();
    // The name ends at the first equals sign; the later ones belong to the token.
    QTest::newRow("equals signs inside")
        << QByteArray("XDG_ACTIVATION_TOKEN==a=b=\n") << QByteArray("=a=b=") << QByteArray();
    // These are 0x21 and 0x7E. The rows below step outside that range, with a space at 0x20 and
    // DEL at 0x7F, and lose the token.
    QTest::newRow("the ends of the characters")
        << QByteArray("XDG_ACTIVATION_TOKEN=!~\n") << QByteArray("!~") << QByteArray();
    QTest::newRow("empty token") << QByteArray("XDG_ACTIVATION_TOKEN=\nDESKTOP_STARTUP_ID=id\n")
                                 << QByteArray() << QByteArray("id");
    QTest::newRow("space") << QByteArray("XDG_ACTIVATION_TOKEN=a b\n") << QByteArray() << QByteArray();
    QTest::newRow("carriage return") << QByteArray("XDG_ACTIVATION_TOKEN=t\r\n") << QByteArray()
                                     << QByteArray();
    // The length is given because a C string would end at the NUL: 20 bytes of name, the sign, a,
    // NUL, b and the line break make 25.
    QTest::newRow("NUL") << QByteArray("XDG_ACTIVATION_TOKEN=a\0b\n", 25) << QByteArray() << QByteArray();
    QTest::newRow("DEL") << QByteArray("XDG_ACTIVATION_TOKEN=a\x7f\n") << QByteArray() << QByteArray();
    QTest::newRow("beyond ASCII") << QByteArray("DESKTOP_STARTUP_ID=\xd0\xb8\n") << QByteArray()
                                  << QByteArray();
    QTest::newRow("name in another case")
        << QByteArray("desktop_startup_id=id\n") << QByteArray() << QByteArray();
    QTest::newRow("name with a space before the sign")
        << QByteArray("DESKTOP_STARTUP_ID =id\n") << QByteArray() << QByteArray();
    QTest::newRow("name given twice") << QByteArray("DESKTOP_STARTUP_ID=one\nDESKTOP_STARTUP_ID=two\n")
                                      << QByteArray() << QByteArray("two");
    QTest::newRow("token at its longest") << "DESKTOP_STARTUP_ID=" + longest + "\n"
                                          << QByteArray() << longest;
    // One character too many refuses the token whole; it is not cut to the limit.
    QTest::newRow("token a character longer") << "DESKTOP_STARTUP_ID=" + longest + "b\n"
                                              << QByteArray() << QByteArray();
    const QByteArray line = "DESKTOP_STARTUP_ID=id\n";
    // The line takes 22 bytes, so HandOverLimit - 22 line breaks before it fill the message
    // exactly. The empty lines they form are skipped.
    QTest::newRow("message at its longest")
        << QByteArray(HandOverLimit - line.size(), '\n') + line << QByteArray() << QByteArray("id");
    // The line itself is intact, yet the size of the message alone costs it the token.
    QTest::newRow("message a byte longer")
        << QByteArray(HandOverLimit - line.size() + 1, '\n') + line << QByteArray() << QByteArray();
}

void HandOverMessageTests::tokensRead() {
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, activation);
    QFETCH(QByteArray, startupId);
    const LaunchTokens tokens = ReadHandOverMessage(message);
    QCOMPARE(tokens.activation, activation);
    QCOMPARE(tokens.startupId, startupId);
}

QTEST_GUILESS_MAIN(HandOverMessageTests)
#include "hand_over_message_tests.moc"
