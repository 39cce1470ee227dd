// Widget tests of the main window: layout, new game, moves and the frozen board after a win.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <optional>

#include "Game.h"
#include "SpeedButton.h"
#include "window_fixture.h"

namespace {

// Drives the main window with mouse clicks and compares its widgets with the puzzle model. Before
// each test function or data row, init enters a new folder; the test then builds its own Windows,
// which is gone before cleanup drops the folder. Expected deals come from a second random source
// started with the same seed. Tiles are addressed by index: index t carries the number t + 1, and
// puzzle::Blank is the hidden one.
QPoint Centre(const QWidget *w) { return w->rect().center(); }

void Click(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, Centre(w)); }

}  // namespace

class MainWindowTests : public QObject {
    Q_OBJECT
private slots:
    void init() { QVERIFY(folder_.emplace().Entered()); }
    void cleanup() { folder_.reset(); }
    void layoutAtStart_data();
    void layoutAtStart();
    void startsIdle();
    void newGameDealsFromTheSeed();
    void tileNextToTheBlankSlidesAndCounts();
    void winningMoveFreezesTheBoard();

private:
    // Optional, so that init can build a new folder for each run and cleanup can destroy it while
    // the test object itself lives on.
    std::optional<FreshFolder> folder_;
};

void MainWindowTests::layoutAtStart_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("go") << "SpeedButtonGo" << QRect(56, 464, 50, 50);
    QTest::newRow("clear") << "SpeedButtonClear" << QRect(536, 464, 50, 50);
    QTest::newRow("minimise") << "SpeedButtonMin" << QRect(336, 464, 50, 50);
    QTest::newRow("help") << "SpeedButtonHelp" << QRect(280, 464, 50, 50);
    QTest::newRow("exit") << "SpeedButton1" << QRect(592, 464, 50, 50);
    QTest::newRow("results") << "Memo1" << QRect(464, 48, 185, 401);
    // At 662 pixels in a window 654 wide, the line runs 8 pixels past the right edge.
    QTest::newRow("status line") << "Edit1" << QRect(0, 520, 662, 21);
    QTest::newRow("tile 1") << "Button1" << QRect(50, 50, 100, 100);
    // Cells are 100 pixels square from (50, 50). Tile 8 is in column 3, row 1, counted from 0, so
    // x = 50 + 3 * 100 and y = 50 + 100.
    QTest::newRow("tile 8") << "Button8" << QRect(350, 150, 100, 100);
    QTest::newRow("tile 14") << "Button14" << QRect(150, 350, 100, 100);
    QTest::newRow("blank") << "Button16" << QRect(350, 350, 100, 100);
}

void MainWindowTests::layoutAtStart() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    Windows w;
    // The lookup goes by object name, so a control that has lost its name fails here even if it is
    // placed correctly.
    auto *control = w.Form1.findChild<QWidget *>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), geometry);
}

void MainWindowTests::startsIdle() {
    Windows w;
    QCOMPARE(w.Form1.size(), QSize(654, 543));
    QVERIFY(w.Form1.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(w.Form1.Label2->text(), QStringLiteral("Сложность"));
    QCOMPARE(w.Form1.Label2->pos(), QPoint(264, 16));
    QCOMPARE(w.Form1.Label1->text(), QStringLiteral("Зорвандика"));
    QVERIFY(w.Form1.Edit1->text().isEmpty());
    QVERIFY(w.Form1.Edit1->isReadOnly());
    QCOMPARE(w.Form1.Memo1->toPlainText(), QStringLiteral("Имя   сложность ход"));
    QCOMPARE(w.Form1.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    for (int t = 0; t < puzzle::TileCount; ++t) {
        QVERIFY(!w.Form1.Tiles[t]->isEnabled());
        QCOMPARE(w.Form1.Tiles[t]->isVisible(), t != puzzle::Blank);
        QCOMPARE(w.Form1.Tiles[t]->text(), t == puzzle::Blank ? QString() : QString::number(t + 1));
        QCOMPARE(w.Form1.Tiles[t]->cursor().shape(), Qt::PointingHandCursor);
    }
    // Focus runs through the tiles, then the results list, then the status line.
    QCOMPARE(w.Form1.Tiles[0]->nextInFocusChain(), w.Form1.Tiles[1]);
    // The chain also holds hidden and disabled widgets, so the blank keeps its place between tile
    // 15 and the list.
    QCOMPARE(w.Form1.Tiles[puzzle::Blank]->nextInFocusChain(), w.Form1.Memo1);
    QWidget *afterMemo = w.Form1.Memo1->nextInFocusChain();
    while (w.Form1.Memo1->isAncestorOf(afterMemo))
        afterMemo = afterMemo->nextInFocusChain();  // the memo's own scroll bars
    QCOMPARE(afterMemo, w.Form1.Edit1);
    QCOMPARE(w.Form1.SpeedButtonGo->focusPolicy(), Qt::NoFocus);

    // A click on a disabled tile does nothing.
    Click(w.Form1.Tiles[14]);
    // Tile 15 starts beside the blank, so this click would count as a move if the tile were
    // enabled.
    QCOMPARE(w.Form1.Game.MoveCount, 0);
    QCOMPARE(w.Form1.Tiles[14]->pos(), QPoint(250, 350));
}

void MainWindowTests::newGameDealsFromTheSeed() {
    Windows w;
    Click(w.Form1.SpeedButtonGo);

    // The same seed gives the same deal only if both sides draw the same numbers in the same
    // order; an extra draw by the window before dealing would break the match.
    puzzle::RandomSource random(NoonSeed);
    const puzzle::Board expected = puzzle::Deal(random);
    for (int t = 0; t < puzzle::TileCount; ++t) {
        QCOMPARE(w.Form1.Tiles[t]->pos(), QPoint(expected.tiles[t].Left, expected.tiles[t].Top));
        // The blank is enabled with the others, though it stays hidden.
        QVERIFY(w.Form1.Tiles[t]->isEnabled());
    }
    QVERIFY(!w.Form1.Tiles[puzzle::Blank]->isVisible());
    const int difficulty = puzzle::ComputeDifficulty(expected);
    QCOMPARE(w.Form1.Label2->text(), QStringLiteral("Сложность %1 балов").arg(difficulty));
    QVERIFY(w.Form1.Label2->width() > 95);  // the label grows with its text
    QCOMPARE(w.Form1.Game.MoveCount, 0);

    // A second press deals afresh from the random source's next state.
    const puzzle::Board second = puzzle::Deal(random);
    Click(w.Form1.SpeedButtonGo);
    QCOMPARE(w.Form1.Tiles[0]->pos(), QPoint(second.tiles[0].Left, second.tiles[0].Top));
}

void MainWindowTests::tileNextToTheBlankSlidesAndCounts() {
    Windows w;
    Click(w.Form1.SpeedButtonGo);

    const QPoint blank = w.Form1.Tiles[puzzle::Blank]->pos();
    QPushButton *neighbour = nullptr;
    QPushButton *far = nullptr;
    for (int t = 0; t < puzzle::Blank; ++t) {
        const QPoint d = w.Form1.Tiles[t]->pos() - blank;
        // Cells lie 100 apart, so a distance of 100 means one step across or down. A diagonal
        // neighbour is at 200 and counts as far.
        if (d.manhattanLength() == 100)
            neighbour = w.Form1.Tiles[t];
        else if (d.manhattanLength() > 100)
            far = w.Form1.Tiles[t];
    }
    // The blank has two to four neighbours, which leaves at least 11 of the 15 tiles far from it,
    // so any deal supplies both.
    QVERIFY(neighbour && far);

    const QPoint farAt = far->pos();
    // The far tile goes first: it must change nothing, so the blank's recorded place still holds
    // for the real move.
    Click(far);
    QCOMPARE(w.Form1.Game.MoveCount, 0);
    QCOMPARE(far->pos(), farAt);

    const QPoint from = neighbour->pos();
    Click(neighbour);
    QCOMPARE(w.Form1.Game.MoveCount, 1);
    QCOMPARE(neighbour->pos(), blank);
    QCOMPARE(w.Form1.Tiles[puzzle::Blank]->pos(), from);
}

void MainWindowTests::winningMoveFreezesTheBoard() {
    Windows w;
    w.OneMoveFromTheEnd(0);
    // Must exist before the winning click, which brings up the modal name dialog; closing it lets
    // the click return.
    ModalAnswers nameDialog([](QWidget *dialog) { dialog->close(); });
    Click(w.Form1.Tiles[14]);
    QCOMPARE(w.Form1.Tiles[14]->pos(), QPoint(250, 350));
    for (auto *tile : w.Form1.Tiles)
        QVERIFY(!tile->isEnabled());
    const int moves = w.Form1.Game.MoveCount;
    // Tile 12 is at home right above the blank, so on a live board this click would be a legal
    // move and raise the count.
    Click(w.Form1.Tiles[11]);
    QCOMPARE(w.Form1.Game.MoveCount, moves);

    // A new game makes the tiles clickable again.
    Click(w.Form1.SpeedButtonGo);
    QVERIFY(w.Form1.Tiles[0]->isEnabled());
}

QTEST_MAIN(MainWindowTests)
#include "main_window_tests.moc"
