// Widget tests of the pieces every window shares: the error box's text and the game's icon.
#include <QDir>
#include <QTest>
#include <algorithm>
#include <utility>

#include "ErrorBox.h"
#include "GameIcon.h"

class WidgetsTests : public QObject {
    Q_OBJECT
private slots:
    void errorBoxAddsAFullStop();
    void iconHasEverySizeOfAWindowIconTheGameInstalls();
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

void WidgetsTests::iconHasEverySizeOfAWindowIconTheGameInstalls() {
    // The sizes of the icon the game installs for the desktop, one folder each ("48x48"), up to the
    // largest a window icon takes.
    QList<QSize> installed;
    const QDir hicolor(QStringLiteral(ZORVANDIKA_SOURCE_DIR "/resources/icons/hicolor"));
    for (const QString &folder : hicolor.entryList({QStringLiteral("*x*")}, QDir::Dirs)) {
        const int size = folder.section(QLatin1Char('x'), 0, 0).toInt();
        if (size <= 128)
            installed.append(QSize(size, size));
    }
    QVERIFY(installed.size() > 1);
    QList<QSize> carried = GameIcon().availableSizes();
    const auto byWidth = [](QSize a, QSize b) { return a.width() < b.width(); };
    std::sort(installed.begin(), installed.end(), byWidth);
    std::sort(carried.begin(), carried.end(), byWidth);
    QCOMPARE(carried, installed);
}

QTEST_MAIN(WidgetsTests)
#include "widgets_tests.moc"
