// Widget tests of the main window: layout, new game, moves and the frozen board after a win.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "ErrorBox.h"
#include "Game.h"
#include "ResultsView.h"
#include "SpeedButton.h"
#include "Unit1.h"

namespace {

// Drives a TForm1 built directly from a fixed seed and compares its widgets with the puzzle model,
// then checks the text rule of the error box without a window. Each test owns its form on the
// stack, so no game state passes between tests. The seed is noon in milliseconds, 12 * 3,600 *
// 1,000, and the deal test starts its own random source from it to predict the form's boards. The
// win test skips playing by writing a nearly solved board into the form's game.
constexpr std::uint32_t Seed = 43'200'000;  // noon UTC

QPoint Centre(const QWidget *w) { return w->rect().center(); }

void Click(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, Centre(w)); }

}  // namespace

class MainWindowTests : public QObject {
    Q_OBJECT
private slots:
    void layoutAtStart_data();
    void layoutAtStart();
    void startsIdle();
    void newGameDealsFromTheSeed();
    void tileNextToTheBlankSlidesAndCounts();
    void winningMoveFreezesTheBoard();
    void errorBoxAddsAFullStop();
};

// Each row names a control by its object name and gives its place relative to its parent. The tile
// rows sample the grid of 100-pixel cells from (50, 50): tile 14 has index 13, so column 1 and row
// 3, which gives (150, 350).
void MainWindowTests::layoutAtStart_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("go") << "SpeedButtonGo" << QRect(56, 464, 50, 50);
    QTest::newRow("clear") << "SpeedButtonClear" << QRect(536, 464, 50, 50);
    QTest::newRow("minimise") << "SpeedButtonMin" << QRect(336, 464, 50, 50);
    QTest::newRow("help") << "SpeedButtonHelp" << QRect(280, 464, 50, 50);
    QTest::newRow("exit") << "SpeedButton1" << QRect(592, 464, 50, 50);
    QTest::newRow("results") << "Memo1" << QRect(464, 48, 185, 401);
    QTest::newRow("status line") << "Edit1" << QRect(0, 520, 662, 21);
    QTest::newRow("tile 1") << "Button1" << QRect(50, 50, 100, 100);
    QTest::newRow("tile 8") << "Button8" << QRect(350, 150, 100, 100);
    QTest::newRow("tile 14") << "Button14" << QRect(150, 350, 100, 100);
    QTest::newRow("blank") << "Button16" << QRect(350, 350, 100, 100);
}

void MainWindowTests::layoutAtStart() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    // The form is not shown here, so the geometry has to be set by construction alone.
    TForm1 form(Seed);
    auto *w = form.findChild<QWidget *>(name);
    QVERIFY(w);
    QCOMPARE(w->geometry(), geometry);
}

void MainWindowTests::startsIdle() {
    TForm1 form(Seed);
    // Needed for the visibility checks below: isVisible is false for every child while the window
    // itself is hidden.
    form.show();
    QCOMPARE(form.size(), QSize(654, 543));
    QVERIFY(form.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(form.Label2->text(), QStringLiteral("Сложность"));
    QCOMPARE(form.Label2->pos(), QPoint(264, 16));
    QCOMPARE(form.Label1->text(), QStringLiteral("Зорвандика"));
    QVERIFY(form.Edit1->text().isEmpty());
    QVERIFY(form.Edit1->isReadOnly());
    QCOMPARE(form.Memo1->toPlainText(), QStringLiteral("Имя   сложность ход"));
    QCOMPARE(form.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    for (int t = 0; t < puzzle::TileCount; ++t) {
        QVERIFY(!form.Tiles[t]->isEnabled());
        // Only the blank is hidden, and it also has no number.
        QCOMPARE(form.Tiles[t]->isVisible(), t != puzzle::Blank);
        QCOMPARE(form.Tiles[t]->text(), t == puzzle::Blank ? QString() : QString::number(t + 1));
        QCOMPARE(form.Tiles[t]->cursor().shape(), Qt::PointingHandCursor);
    }
    // Focus runs through the tiles, then the results list, then the status line.
    QCOMPARE(form.Tiles[0]->nextInFocusChain(), form.Tiles[1]);
    QCOMPARE(form.Tiles[puzzle::Blank]->nextInFocusChain(), form.Memo1);
    QWidget *afterMemo = form.Memo1->nextInFocusChain();
    // The list is a scroll area with child widgets of its own in the chain; they are stepped over,
    // so the check does not depend on how many there are.
    while (form.Memo1->isAncestorOf(afterMemo))
        afterMemo = afterMemo->nextInFocusChain();  // the memo's own scroll bars
    QCOMPARE(afterMemo, form.Edit1);
    QCOMPARE(form.SpeedButtonGo->focusPolicy(), Qt::NoFocus);

    // A click on a disabled tile does nothing.
    Click(form.Tiles[14]);
    // Both checks matter, because tile 15 is beside the blank and could move if it took the click.
    QCOMPARE(form.Game.MoveCount, 0);
    QCOMPARE(form.Tiles[14]->pos(), QPoint(250, 350));
}

void MainWindowTests::newGameDealsFromTheSeed() {
    TForm1 form(Seed);
    form.show();
    Click(form.SpeedButtonGo);

    puzzle::RandomSource random(Seed);
    // Replays the deal apart from the form. The source is kept for the second deal as well, since
    // its state after the first must equal that of the form's source.
    const puzzle::Board expected = puzzle::Deal(random);
    for (int t = 0; t < puzzle::TileCount; ++t) {
        QCOMPARE(form.Tiles[t]->pos(), QPoint(expected.tiles[t].Left, expected.tiles[t].Top));
        QVERIFY(form.Tiles[t]->isEnabled());
    }
    QVERIFY(!form.Tiles[puzzle::Blank]->isVisible());
    const int difficulty = puzzle::ComputeDifficulty(expected);
    // The expected text is built from the difficulty of the predicted board, so this also ties the
    // label to the board on show.
    QCOMPARE(form.Label2->text(), QStringLiteral("Сложность %1 балов").arg(difficulty));
    QVERIFY(form.Label2->width() > 95);  // the label grows with its text
    QCOMPARE(form.Game.MoveCount, 0);

    // A second press deals afresh from the random source's next state.
    const puzzle::Board second = puzzle::Deal(random);
    Click(form.SpeedButtonGo);
    QCOMPARE(form.Tiles[0]->pos(), QPoint(second.tiles[0].Left, second.tiles[0].Top));
}

void MainWindowTests::tileNextToTheBlankSlidesAndCounts() {
    TForm1 form(Seed);
    form.show();
    Click(form.SpeedButtonGo);

    const QPoint blank = form.Tiles[puzzle::Blank]->pos();
    QPushButton *neighbour = nullptr;
    QPushButton *far = nullptr;
    for (int t = 0; t < puzzle::Blank; ++t) {
        const QPoint d = form.Tiles[t]->pos() - blank;
        // One cell across or down is exactly 100; two cells in a line or one diagonal step give
        // 200. The blank is left out of the loop, as its own distance is 0.
        if (d.manhattanLength() == 100)
            neighbour = form.Tiles[t];
        else if (d.manhattanLength() > 100)
            far = form.Tiles[t];
    }
    QVERIFY(neighbour && far);

    const QPoint farAt = far->pos();
    Click(far);
    // A refused click must cost no move, or the count saved with a win would be too high.
    QCOMPARE(form.Game.MoveCount, 0);
    QCOMPARE(far->pos(), farAt);

    const QPoint from = neighbour->pos();
    Click(neighbour);
    QCOMPARE(form.Game.MoveCount, 1);
    QCOMPARE(neighbour->pos(), blank);
    // The move is an exchange: the hidden blank takes the place the tile left, ready for the next
    // move's neighbour test.
    QCOMPARE(form.Tiles[puzzle::Blank]->pos(), from);
}

void MainWindowTests::winningMoveFreezesTheBoard() {
    TForm1 form(Seed);
    form.show();
    Click(form.SpeedButtonGo);
    // One move from the end: tile 15 and the blank exchanged.
    form.Game.board = puzzle::Board::Home();
    // Set after Home() has replaced the whole board, since the assignment also overwrites the flag
    // left by the new game.
    form.Game.board.enabled = true;
    // Tile 15 now has the blank's place at (350, 350) and the blank has (250, 350), so one click
    // on tile 15 solves the board.
    std::swap(form.Game.board.tiles[14], form.Game.board.tiles[puzzle::Blank]);
    // The lines above change only the model; this brings the buttons to the new places before one
    // is clicked.
    form.ShowGame();

    Click(form.Tiles[14]);
    QCOMPARE(form.Tiles[14]->pos(), QPoint(250, 350));
    for (auto *tile : form.Tiles)
        QVERIFY(!tile->isEnabled());
    const int moves = form.Game.MoveCount;
    // Tile 12 is directly above the solved board's blank, so only the freeze stops this move.
    Click(form.Tiles[11]);
    QCOMPARE(form.Game.MoveCount, moves);

    // A new game makes the tiles clickable again.
    Click(form.SpeedButtonGo);
    QVERIFY(form.Tiles[0]->isEnabled());
}

void MainWindowTests::errorBoxAddsAFullStop() {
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
    // By character code, "!" (0x21) and "%" (0x25) come before "." (0x2E) and gain nothing, while
    // Latin and Cyrillic letters come after it. An empty message stays empty, as it has no last
    // character to compare.
    for (const auto &[message, shown] : cases)
        QCOMPARE(ErrorBoxText(message), shown);
}

QTEST_MAIN(MainWindowTests)
#include "mainwindow_tests.moc"
