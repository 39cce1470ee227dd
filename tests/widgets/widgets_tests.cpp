// Widget tests of the pieces every window shares: the error box's text.
#include <QTest>
#include <utility>

#include "ErrorBox.h"

class WidgetsTests : public QObject {
    Q_OBJECT
private slots:
    void errorBoxAddsAFullStop();
};

void WidgetsTests::errorBoxAddsAFullStop() {
    // Only a last character that sorts after "." gains one.
    const std::pair<QString, QString> cases[] = {
        {"error", "error."},
        {"Cannot open file Zorvandika.result", "Cannot open file Zorvandika.result."},
        {"Ошибка", "Ошибка."},
        {"done.", "done."},
        {"what!", "what!"},
        {"100%", "100%"},
        {"", ""},
    };
    for (const auto &[message, shown] : cases)
        QCOMPARE(ErrorBoxText(message), shown);
}

QTEST_MAIN(WidgetsTests)
#include "widgets_tests.moc"
