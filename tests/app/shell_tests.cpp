// Widget tests of the status-line hints and the About window.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <optional>

#include "SpeedButton.h"
#include "window_fixture.h"

namespace {

// A mouse move with no button held, delivered the way the application delivers it: to the widget
// under the pointer, passed up to its parents while they do not track the mouse.
void MoveOver(QWidget *w, QPoint at = {-1, -1}) {
    // The default of (-1, -1) stands for the centre, as no point inside a widget has negative
    // coordinates: in a 298 by 241 widget the move lands on (148, 120).
    const QPoint local = at == QPoint(-1, -1) ? w->rect().center() : at;
    QMouseEvent move(QEvent::MouseMove, local, w->mapToGlobal(local), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // sendEvent handles the move before it returns, so a test can read the status line on its next
    // line without running the event loop.
    QApplication::sendEvent(w, &move);
}

}  // namespace

// Qt Test runs init() and cleanup() around each test function, and around each data row of
// hintOfEachControl. The folder has to be entered before a Windows is made, because its
// constructor aborts the program outside a fresh folder. Each Windows is local to its test, so it
// is gone before cleanup() removes the folder.
class ShellTests : public QObject {
    Q_OBJECT
private slots:
    void init() { QVERIFY(folder_.emplace().Entered()); }
    void cleanup() { folder_.reset(); }
    void hintOfEachControl_data();
    void hintOfEachControl();
    void controlsWithoutHintLeaveTheLastOne();
    void aboutBoxLayout();
    void aboutBoxIsOneModelessWindow();
    void accessibleNames();

private:
    // Optional, so that each test gets a new folder built in place: FreshFolder cannot be copied
    // and keeps its own address as the current one.
    std::optional<FreshFolder> folder_;
};

// The first column is an object name that hintOfEachControl() looks up, the second the exact text
// expected in Edit1.
void ShellTests::hintOfEachControl_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("hint");
    QTest::newRow("background") << "Form1"
                                << "Зорвандики";
    QTest::newRow("new game") << "SpeedButtonGo"
                              << "Начать новую игру";
    QTest::newRow("help") << "SpeedButtonHelp"
                          << "Помощь";
    QTest::newRow("clear") << "SpeedButtonClear"
                           << "Очистить спсок результатов";
    QTest::newRow("results") << "Memo1"
                             << "Список результатов";
    QTest::newRow("minimise") << "SpeedButtonMin"
                              << "Свернуть";
    QTest::newRow("exit") << "SpeedButton1"
                          << "Выход - оно Вам надо?";
    QTest::newRow("difficulty") << "Label2"
                                << "Сложность игры";
}

void ShellTests::hintOfEachControl() {
    QFETCH(QString, control);
    QFETCH(QString, hint);
    Windows w;
    QVERIFY(w.Form1.Edit1->text().isEmpty());  // no hint before the first move
    // findChild searches only descendants, so the window's own row is picked out by name.
    QWidget *target = control == "Form1" ? &w.Form1 : w.Form1.findChild<QWidget *>(control);
    QVERIFY(target);
    // A scroll area's viewport covers its contents and is what lies under a real pointer, so the
    // move goes there.
    if (auto *memo = qobject_cast<results::ResultsView *>(target))
        target = memo->viewport();
    // The background between the tiles and the buttons, for the window itself.
    MoveOver(target, target == &w.Form1 ? QPoint(20, 480) : QPoint(-1, -1));
    QCOMPARE(w.Form1.Edit1->text(), hint);
    // Emptied so that the second comparison cannot pass on the text left by the first move.
    w.Form1.Edit1->clear();
    MoveOver(target, target == &w.Form1 ? QPoint(20, 480) : QPoint(-1, -1));  // set again on every move
    QCOMPARE(w.Form1.Edit1->text(), hint);
}

void ShellTests::controlsWithoutHintLeaveTheLastOne() {
    Windows w;
    // Starts from a control with a hint, so that a line wrongly cleared later would differ from
    // this text.
    MoveOver(w.Form1.SpeedButtonGo);
    const QString last = w.Form1.Edit1->text();
    // Disabled tiles at start-up, then enabled ones after a deal; the logo; the status line.
    for (bool dealt : {false, true}) {
        if (dealt)
            QTest::mouseClick(w.Form1.SpeedButtonGo, Qt::LeftButton);
        for (int t = 0; t < puzzle::Blank; ++t) {
            MoveOver(w.Form1.Tiles[t]);
            QCOMPARE(w.Form1.Edit1->text(), last);
        }
    }
    MoveOver(w.Form1.Label1);
    QCOMPARE(w.Form1.Edit1->text(), last);
    MoveOver(w.Form1.Edit1);
    QCOMPARE(w.Form1.Edit1->text(), last);
    // The blank is never drawn: its cell is background.
    const QPoint blankCell = w.Form1.Tiles[puzzle::Blank]->geometry().center();
    // The move is sent to the window itself, at the centre of the blank's geometry. The text now
    // changes, which also shows that the status line still responds after all the moves that left
    // it alone.
    MoveOver(&w.Form1, blankCell);
    QCOMPARE(w.Form1.Edit1->text(), QStringLiteral("Зорвандики"));
}

void ShellTests::aboutBoxLayout() {
    TAboutBox box;
    QCOMPARE(box.windowTitle(), QStringLiteral("About"));
    QCOMPARE(box.size(), QSize(298, 241));
    // Equal limits keep the window from being resized.
    QCOMPARE(box.minimumSize(), box.maximumSize());
    QCOMPARE(box.Panel1->geometry(), QRect(8, 8, 281, 201));
    QCOMPARE(box.ProductName->text(), QStringLiteral("Zorvandika"));
    QCOMPARE(box.ProductName->pos(), QPoint(80, 8));
    QCOMPARE(box.Version->text(), QStringLiteral("Version 1.0"));
    QCOMPARE(box.Version->pos(), QPoint(104, 32));
    QCOMPARE(box.Distribution->pos(), QPoint(112, 48));
    QCOMPARE(box.Author->pos(), QPoint(88, 152));
    QCOMPARE(box.Contact->pos(), QPoint(32, 168));
    QCOMPARE(box.PlaceAndYear->pos(), QPoint(88, 184));
    QVERIFY(box.Author->text().contains(QStringLiteral("Команда Зорвандики")));
    QVERIFY(box.PlaceAndYear->text().contains(QStringLiteral("2026")));
    QCOMPARE(box.Memo1->geometry(), QRect(8, 64, 265, 89));
    QVERIFY(box.Memo1->isReadOnly());
    const QStringList lines = box.Memo1->toPlainText().split(QLatin1Char('\n'));
    const QStringList rules = {"Ваша цель - расположить фишки по ",
                               "возрастанию ",
                               "их номеров(фишки 14 и 15 могут ",
                               "располагаться ",
                               "не по порядку).",
                               ""};
    // mid() returns fewer lines when the text is short, so a missing line fails the comparison
    // instead of reading past the end.
    QCOMPARE(lines.mid(0, rules.size()), rules);
    // Six and four make ten lines, hence nine line breaks; one more break at the end would count
    // as an eleventh line.
    QCOMPARE(lines.size(), rules.size() + 4);  // then the four lines on the terms of distribution
    QCOMPARE(box.OKButton->geometry(), QRect(119, 212, 75, 25));
    QVERIFY(box.OKButton->isDefault());
}

// Each round opens the same box and closes it another way, so every way of closing must leave it
// fit to be opened again.
void ShellTests::aboutBoxIsOneModelessWindow() {
    Windows w;
    TAboutBox &box = w.AboutBox;

    // The unary plus turns each lambda into a plain function pointer; without it the three would
    // have different types and could not share one list.
    for (auto close :
         {+[](TAboutBox &b) { QTest::mouseClick(b.OKButton, Qt::LeftButton); },
          +[](TAboutBox &b) { QTest::keyClick(&b, Qt::Key_Return); }, +[](TAboutBox &b) { b.close(); }}) {
        // topLevelWidgets() counts hidden windows too, so showing the existing box leaves the
        // number unchanged, while a box made anew on a click would raise it.
        const int windowsBefore = QApplication::topLevelWidgets().size();
        QTest::mouseClick(w.Form1.SpeedButtonHelp, Qt::LeftButton);
        QVERIFY(box.isVisible());
        QVERIFY(!box.isModal());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QTest::mouseClick(w.Form1.SpeedButtonHelp, Qt::LeftButton);  // again: the same window
        QCOMPARE(QApplication::topLevelWidgets().size(), windowsBefore);
        // The game goes on while it is open.
        QTest::mouseClick(w.Form1.SpeedButtonGo, Qt::LeftButton);
        // Tiles are disabled until the first deal, so an enabled one shows that the main window
        // took the click.
        QVERIFY(w.Form1.Tiles[0]->isEnabled());
        close(box);
        QVERIFY(!box.isVisible());
    }
}

void ShellTests::accessibleNames() {
    Windows w;
    // Names count from one: index 0 is announced as "1" and index 14 as "15".
    for (int t = 0; t < puzzle::Blank; ++t)
        QCOMPARE(w.Form1.Tiles[t]->accessibleName(), QString::number(t + 1));
    // These repeat the hints in hintOfEachControl_data(), so a changed wording has to be changed
    // in both places.
    const std::pair<SpeedButton *, const char *> buttons[] = {
        {w.Form1.SpeedButtonGo, "Начать новую игру"},
        {w.Form1.SpeedButtonHelp, "Помощь"},
        {w.Form1.SpeedButtonClear, "Очистить спсок результатов"},
        {w.Form1.SpeedButtonMin, "Свернуть"},
        {w.Form1.SpeedButton1, "Выход - оно Вам надо?"}};
    for (auto [button, name] : buttons)
        QCOMPARE(button->accessibleName(), QString::fromUtf8(name));
    QVERIFY(!w.Form1.Memo1->accessibleName().isEmpty());
    QVERIFY(!w.Form1.Edit1->accessibleName().isEmpty());
    // The other windows' text fields too; buttons and labels are announced by their text.
    QVERIFY(!w.AboutBox.Memo1->accessibleName().isEmpty());
    QVERIFY(!w.Form2.Edit1->accessibleName().isEmpty());
}

QTEST_MAIN(ShellTests)
#include "shell_tests.moc"
