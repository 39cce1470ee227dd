// Widget tests of the status-line hints and the About window.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "ResultsView.h"
#include "SpeedButton.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"

namespace {

// A mouse move with no button held, delivered the way the application delivers it: to the widget
// under the pointer, passed up to its parents while they do not track the mouse.
void MoveOver(QWidget *w, QPoint at = {-1, -1}) {
    const QPoint local = at == QPoint(-1, -1) ? w->rect().center() : at;
    QMouseEvent move(QEvent::MouseMove, local, w->mapToGlobal(local), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

}  // namespace

class ShellTests : public QObject {
    Q_OBJECT
private slots:
    void hintOfEachControl_data();
    void hintOfEachControl();
    void controlsWithoutHintLeaveTheLastOne();
    void aboutBoxLayout();
    void aboutBoxIsOneModelessWindow();
    void accessibleNames();
};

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
    TForm1 form(1);
    form.show();
    QVERIFY(form.Edit1->text().isEmpty());  // no hint before the first move
    QWidget *w = control == "Form1" ? &form : form.findChild<QWidget *>(control);
    QVERIFY(w);
    if (auto *memo = qobject_cast<ResultsView *>(w))
        w = memo->viewport();
    // The background between the tiles and the buttons, for the window itself.
    MoveOver(w, w == &form ? QPoint(20, 480) : QPoint(-1, -1));
    QCOMPARE(form.Edit1->text(), hint);
    form.Edit1->clear();
    MoveOver(w, w == &form ? QPoint(20, 480) : QPoint(-1, -1));  // set again on every move
    QCOMPARE(form.Edit1->text(), hint);
}

void ShellTests::controlsWithoutHintLeaveTheLastOne() {
    TForm1 form(1);
    form.show();
    MoveOver(form.SpeedButtonGo);
    const QString last = form.Edit1->text();
    // Disabled tiles at start-up, then enabled ones after a deal; the logo; the status line.
    for (bool dealt : {false, true}) {
        if (dealt)
            QTest::mouseClick(form.SpeedButtonGo, Qt::LeftButton);
        for (int t = 0; t < puzzle::Blank; ++t) {
            MoveOver(form.Tiles[t]);
            QCOMPARE(form.Edit1->text(), last);
        }
    }
    MoveOver(form.Label1);
    QCOMPARE(form.Edit1->text(), last);
    MoveOver(form.Edit1);
    QCOMPARE(form.Edit1->text(), last);
    // The blank is never drawn: its cell is background.
    const QPoint blankCell = form.Tiles[puzzle::Blank]->geometry().center();
    MoveOver(&form, blankCell);
    QCOMPARE(form.Edit1->text(), QStringLiteral("Зорвандики"));
}

void ShellTests::aboutBoxLayout() {
    TAboutBox box;
    QCOMPARE(box.windowTitle(), QStringLiteral("About"));
    QCOMPARE(box.size(), QSize(298, 241));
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
    QCOMPARE(lines.mid(0, rules.size()), rules);
    QCOMPARE(lines.size(), rules.size() + 4);  // then the four lines on the terms of distribution
    QCOMPARE(box.OKButton->geometry(), QRect(119, 212, 75, 25));
    QVERIFY(box.OKButton->isDefault());
}

void ShellTests::aboutBoxIsOneModelessWindow() {
    TForm1 form(1);
    TAboutBox box;
    form.AboutBox = &box;
    form.show();

    for (auto close :
         {+[](TAboutBox &b) { QTest::mouseClick(b.OKButton, Qt::LeftButton); },
          +[](TAboutBox &b) { QTest::keyClick(&b, Qt::Key_Return); }, +[](TAboutBox &b) { b.close(); }}) {
        const int windowsBefore = QApplication::topLevelWidgets().size();
        QTest::mouseClick(form.SpeedButtonHelp, Qt::LeftButton);
        QVERIFY(box.isVisible());
        QVERIFY(!box.isModal());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QTest::mouseClick(form.SpeedButtonHelp, Qt::LeftButton);  // again: the same window
        QCOMPARE(QApplication::topLevelWidgets().size(), windowsBefore);
        // The game goes on while it is open.
        QTest::mouseClick(form.SpeedButtonGo, Qt::LeftButton);
        QVERIFY(form.Tiles[0]->isEnabled());
        close(box);
        QVERIFY(!box.isVisible());
    }
}

void ShellTests::accessibleNames() {
    TForm1 form(1);
    for (int t = 0; t < puzzle::Blank; ++t)
        QCOMPARE(form.Tiles[t]->accessibleName(), QString::number(t + 1));
    const std::pair<SpeedButton *, const char *> buttons[] = {
        {form.SpeedButtonGo, "Начать новую игру"},
        {form.SpeedButtonHelp, "Помощь"},
        {form.SpeedButtonClear, "Очистить спсок результатов"},
        {form.SpeedButtonMin, "Свернуть"},
        {form.SpeedButton1, "Выход - оно Вам надо?"}};
    for (auto [button, name] : buttons)
        QCOMPARE(button->accessibleName(), QString::fromUtf8(name));
    QVERIFY(!form.Memo1->accessibleName().isEmpty());
    QVERIFY(!form.Edit1->accessibleName().isEmpty());
    // The other windows' text fields too; buttons and labels are announced by their text.
    TAboutBox about;
    QVERIFY(!about.Memo1->accessibleName().isEmpty());
    results::Results results;
    TForm2 dialog(results, form.Game);
    QVERIFY(!dialog.Edit1->accessibleName().isEmpty());
}

QTEST_MAIN(ShellTests)
#include "shell_tests.moc"
