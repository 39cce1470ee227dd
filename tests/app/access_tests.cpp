// Widget tests of playing without a mouse: the keys, the focus marks, and what screen readers are told.
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QStyleFactory>
#include <QTest>
#include <optional>

#include "ResultsFile.h"
#include "SpeedButton.h"
#include "window_fixture.h"

namespace {

// A key as the keyboard gives it: to whatever has the focus.
void Key(int key, Qt::KeyboardModifiers modifiers = {}) {
    QWidget *target =
        QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    QVERIFY(target);
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
}

// The windows with the main one active, so that it has the keyboard.
struct ActiveWindows : Windows {
    ActiveWindows() { Activate(&Form1); }
};

// The cell of a tile as screen readers are told it.
QString CellText(puzzle::Position p) {
    return QStringLiteral("ряд %1, столбец %2").arg(puzzle::RowOf(p)).arg(puzzle::ColumnOf(p));
}

// A widget as its window shows it now, not drawn afresh for the asking: a change the widget does
// not repaint for stays unseen.
QImage Shown(QWidget *w) {
    QWidget *window = w->window();
    const QPoint p = w->mapTo(window, QPoint(0, 0));
    return window->screen()->grabWindow(window->winId(), p.x(), p.y(), w->width(), w->height()).toImage();
}

// A pixel of a widget as its window shows it now.
QColor ShownPixel(QWidget *w, QPoint at) {
    QWidget *window = w->window();
    const QPoint p = w->mapTo(window, at);
    return window->screen()->grabWindow(window->winId(), p.x(), p.y(), 1, 1).toImage().pixelColor(0, 0);
}

// A widget as it draws itself now, its children included.
QImage Drawn(QWidget *w) {
    w->repaint();
    return Shown(w);
}

}  // namespace

class AccessTests : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { QVERIFY(folder_.emplace().Entered()); }
    void cleanup() { folder_.reset(); }
    void keysDoWhatTheButtonsDo_data();
    void keysDoWhatTheButtonsDo();
    void keysDoNothingUnderTheNameDialog();
    void ctrlQClosesAsTheExitButtonDoes();
    void focusedTileIsFramed();
    void focusedResultsListIsFramed();
    void focusMarkOnlyWhileKeysAreUsed_data();
    void focusMarkOnlyWhileKeysAreUsed();
    void windowAndBoardForScreenReaders();
    void tileDescriptionsFollowTheGame();
    void emptyCellIsNoControl();
    void nameDialogSaysTheWin();

private:
    std::optional<FreshFolder> folder_;
};

void AccessTests::initTestCase() {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));  // the program's style
}

void AccessTests::keysDoWhatTheButtonsDo_data() {
    QTest::addColumn<QString>("focus");  // where the keyboard focus is when the keys come
    QTest::newRow("results list") << "Memo1";
    QTest::newRow("status line") << "Edit1";
    QTest::newRow("tile") << "Button7";
}

void AccessTests::keysDoWhatTheButtonsDo() {
    QFETCH(QString, focus);
    ActiveWindows w;
    puzzle::RandomSource random(NoonSeed);
    QTest::mouseClick(w.Form1.SpeedButtonGo, Qt::LeftButton);  // tiles take the focus only in a game
    puzzle::Deal(random);
    auto *focused = w.Form1.findChild<QWidget *>(focus);
    QVERIFY(focused);
    focused->setFocus();
    QCOMPARE(QApplication::focusWidget(), focused);

    // F2 deals as the new-game button does.
    w.Form1.Game.MoveCount = 9;
    Key(Qt::Key_F2);
    const puzzle::Board expected = puzzle::Deal(random);
    QCOMPARE(w.Form1.Game.Board, expected);
    QCOMPARE(w.Form1.Game.MoveCount, 0);
    QCOMPARE(w.Form1.Tiles[0]->pos(), QPoint(expected.tiles[0].Left, expected.tiles[0].Top));
    QCOMPARE(w.Form1.Label2->text(),
             QStringLiteral("Сложность %1 балов").arg(puzzle::ComputeDifficulty(expected)));

    // F1 opens the About window beside the game, once.
    Key(Qt::Key_F1);
    QVERIFY(w.AboutBox.isVisible());
    Windows::Activate(&w.Form1);
    QCOMPARE(QApplication::focusWidget(), focused);
    Key(Qt::Key_F1);
    QVERIFY(w.AboutBox.isVisible());

    // Space presses the focused tile, as before; other keys leave the game and the list alone.
    const std::string list = w.Form1.Results.List.Text();
    for (int key : {int(Qt::Key_Delete), int(Qt::Key_Backspace), int(Qt::Key_Escape), int(Qt::Key_F3)})
        Key(key);
    QCOMPARE(w.Form1.Game.Board, expected);
    QCOMPARE(w.Form1.Results.List.Text(), list);
    QVERIFY(w.Form1.isVisible());
}

void AccessTests::keysDoNothingUnderTheNameDialog() {
    ActiveWindows w;
    w.OneMoveFromTheEnd(3);
    const puzzle::Board finished = puzzle::Board::Home();  // frozen, in order
    bool blocked = false;
    ModalAnswers answers([&](QWidget *modal) {
        QCOMPARE(modal, &w.Form2);
        // Even if the window system lets the main window have the keyboard, its keys do nothing now.
        Windows::Activate(&w.Form1);
        for (auto [key, modifiers] :
             {std::pair{Qt::Key_F2, Qt::NoModifier}, std::pair{Qt::Key_F1, Qt::NoModifier},
              std::pair{Qt::Key_Q, Qt::ControlModifier}})
            QTest::keyClick(&w.Form1, key, modifiers);
        blocked = w.Form1.isVisible() && !w.AboutBox.isVisible() && w.Form1.Game.Board == finished &&
                  w.Form2.isVisible() && !QFile::exists(QString::fromLatin1(results::ResultsFileName));
        Windows::Activate(&w.Form2);
        QTest::keyClick(w.Form2.Edit1, Qt::Key_Return);
    });
    QTest::mouseClick(w.Form1.Tiles[14], Qt::LeftButton);
    QVERIFY(blocked);
    QCOMPARE(w.Form1.Game.MoveCount, 4);
    QVERIFY(w.Form1.Results.List.Text().ends_with(" 4\r\n"));

    // Once the dialog is gone the keys work again.
    Windows::Activate(&w.Form1);
    Key(Qt::Key_F2);
    QVERIFY(w.Form1.Game.Board.enabled);
}

void AccessTests::ctrlQClosesAsTheExitButtonDoes() {
    ActiveWindows w;
    // A save that fails keeps the window open, as for the exit button.
    QVERIFY(QDir().mkdir(QString::fromLatin1(results::ResultsFileName)));
    QString text;
    ModalAnswers answers([&](QWidget *modal) {
        text = static_cast<QMessageBox *>(modal)->text();
        static_cast<QMessageBox *>(modal)->accept();
    });
    Key(Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(text, QStringLiteral("Cannot create file Zorvandika.result."));
    QVERIFY(w.Form1.isVisible());

    QVERIFY(QDir().rmdir(QString::fromLatin1(results::ResultsFileName)));
    Windows::Activate(&w.Form1);
    Key(Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!w.Form1.isVisible());
    QVERIFY(QFile::exists(QString::fromLatin1(results::ResultsFileName)));
}

void AccessTests::focusedTileIsFramed() {
    ActiveWindows w;
    QTest::mouseClick(w.Form1.SpeedButtonGo, Qt::LeftButton);
    Tile *tile = w.Form1.Tiles[4];
    w.Form1.Tiles[3]->setFocus();
    const QColor face = tile->palette().color(QPalette::Button);
    QTRY_COMPARE(ShownPixel(tile, QPoint(6, 50)), face);

    // The tile Tab reaches: a solid frame in the number's colour, all round, inside the bevel.
    Key(Qt::Key_Tab);
    QVERIFY(tile->hasFocus());
    const QColor number = tile->palette().color(QPalette::ButtonText);
    QVERIFY(number != face);
    QTRY_COMPARE(ShownPixel(tile, QPoint(6, 50)), number);
    for (QPoint at : {QPoint(93, 50), QPoint(50, 6), QPoint(50, 93), QPoint(6, 6), QPoint(93, 93)})
        QCOMPARE(ShownPixel(tile, at), number);
    QCOMPARE(ShownPixel(tile, QPoint(3, 50)), face);  // the bevel stays as it was

    // It goes with the focus.
    Key(Qt::Key_Tab);
    QTRY_COMPARE(ShownPixel(tile, QPoint(6, 50)), face);
    QTRY_COMPARE(ShownPixel(w.Form1.Tiles[5], QPoint(6, 50)), number);
}

void AccessTests::focusedResultsListIsFramed() {
    ActiveWindows w;
    results::ResultsView *list = w.Form1.Memo1;
    QWidget *view = list->viewport();
    const QPoint edge(1, 200);
    w.Form1.Edit1->setFocus();
    QTRY_COMPARE(ShownPixel(view, edge), list->palette().color(QPalette::Base));
    Key(Qt::Key_Tab, Qt::ShiftModifier);  // the tiles take no focus before a deal
    QVERIFY(list->hasFocus());
    QTRY_COMPARE(ShownPixel(view, edge), list->palette().color(QPalette::Text));
    Key(Qt::Key_Tab);
    QTRY_COMPARE(ShownPixel(view, edge), list->palette().color(QPalette::Base));
}

void AccessTests::focusMarkOnlyWhileKeysAreUsed_data() {
    QTest::addColumn<bool>("onTile");  // a tile that cannot move, or the results list
    QTest::newRow("tile") << true;
    QTest::newRow("results list") << false;
}

void AccessTests::focusMarkOnlyWhileKeysAreUsed() {
    QFETCH(bool, onTile);
    ActiveWindows w;
    QTest::mouseClick(w.Form1.SpeedButtonGo, Qt::LeftButton);
    int stuck = 0;
    while (w.Form1.Game.Board.NextToBlank(stuck))
        ++stuck;
    QWidget *control = onTile ? static_cast<QWidget *>(w.Form1.Tiles[stuck]) : w.Form1.Memo1;
    QWidget *drawn = onTile ? control : w.Form1.Memo1->viewport();  // where the mark goes
    const QPoint edge = onTile ? QPoint(6, 50) : QPoint(1, 200);
    const QColor mark = control->palette().color(onTile ? QPalette::ButtonText : QPalette::Text);
    const QPoint background(20, 480);  // the window's bare background, left of the new-game button

    // The control without the focus, as a game without focus marks draws it.
    w.Form1.Edit1->setFocus();
    const QImage plain = Drawn(control);
    const QColor unmarked = plain.pixelColor(drawn->mapTo(control, edge));
    QVERIFY(unmarked != mark);

    // A click gives it the focus and changes nothing on it.
    const puzzle::Board dealt = w.Form1.Game.Board;
    QTest::mouseClick(drawn, Qt::LeftButton, {}, QPoint(50, 60));
    QCOMPARE(w.Form1.Game.Board, dealt);
    QVERIFY(control->hasFocus());
    QCOMPARE(Drawn(control), plain);

    // A key shows the mark where the focus is, even one that moves nothing; a mouse press anywhere in
    // the window takes it away, and the focus stays.
    Key(Qt::Key_F3);
    QTRY_COMPARE(ShownPixel(drawn, edge), mark);
    QTest::mouseClick(&w.Form1, Qt::LeftButton, {}, background);
    QVERIFY(control->hasFocus());
    QTRY_COMPARE(ShownPixel(drawn, edge), unmarked);
    QCOMPARE(Drawn(control), plain);

    // The window's activation takes it away as well.
    Key(Qt::Key_F3);
    QTRY_COMPARE(ShownPixel(drawn, edge), mark);
    w.AboutBox.ShowModeless();
    QVERIFY(QTest::qWaitForWindowActive(&w.AboutBox));
    Windows::Activate(&w.Form1);
    QVERIFY(control->hasFocus());
    QTRY_COMPARE(ShownPixel(drawn, edge), unmarked);
    QCOMPARE(Drawn(control), plain);

    // Tab back to it brings the mark.
    Key(Qt::Key_Tab, Qt::ShiftModifier);
    QVERIFY(!control->hasFocus());
    QTRY_COMPARE(ShownPixel(drawn, edge), unmarked);
    Key(Qt::Key_Tab);
    QVERIFY(control->hasFocus());
    QTRY_COMPARE(ShownPixel(drawn, edge), mark);
}

void AccessTests::windowAndBoardForScreenReaders() {
    ActiveWindows w;
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(&w.Form1);
    QVERIFY(window);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Zorvandika"));

    // Every object's children name it as their parent and know their place; no tile stands directly in
    // the window; the board group holds the fifteen numbered tiles, in order.
    QAccessibleInterface *board = nullptr;
    std::function<void(QAccessibleInterface *)> check = [&](QAccessibleInterface *node) {
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface *child = node->child(i);
            QVERIFY(child);
            QCOMPARE(child->parent(), node);
            QCOMPARE(node->indexOfChild(child), i);
            if (child->role() == QAccessible::Grouping &&
                child->text(QAccessible::Name) == QStringLiteral("Поле"))
                board = child;
            check(child);
        }
    };
    check(window);
    for (int i = 0; i < window->childCount(); ++i)
        QVERIFY(!qobject_cast<Tile *>(window->child(i)->object()));
    QVERIFY(board);
    QCOMPARE(board->parent(), window);
    QCOMPARE(board->childCount(), 15);
    for (int t = 0; t < 15; ++t) {
        QAccessibleInterface *tile = board->child(t);
        QCOMPARE(tile->object(), w.Form1.Tiles[t]);
        QCOMPARE(tile->role(), QAccessible::Button);
        QCOMPARE(tile->text(QAccessible::Name), QString::number(t + 1));
        QCOMPARE(QAccessible::queryAccessibleInterface(w.Form1.Tiles[t])->parent(), board);
    }
    // The board lies where the tiles are; it draws nothing and takes no input.
    QCOMPARE(board->rect(), QRect(w.Form1.mapToGlobal(QPoint(50, 50)), QSize(400, 400)));
    QVERIFY(board->text(QAccessible::Description).isEmpty());  // nothing dealt yet

    // Focus on a tile is found through the board.
    QTest::mouseClick(w.Form1.SpeedButtonGo, Qt::LeftButton);
    w.Form1.Tiles[2]->setFocus();
    QCOMPARE(window->focusChild()->object(), w.Form1.Tiles[2]);
    QCOMPARE(board->focusChild()->object(), w.Form1.Tiles[2]);
}

void AccessTests::tileDescriptionsFollowTheGame() {
    ActiveWindows w;
    QAccessibleInterface *board = QAccessible::queryAccessibleInterface(w.Form1.BoardGroup);
    // Before a game every tile is at home and none can move.
    for (int t = 0; t < puzzle::Blank; ++t)
        QCOMPARE(w.Form1.Tiles[t]->accessibleDescription(), CellText(puzzle::HomePosition(t)));

    // A deal tells every tile's new cell, and which tiles can slide. (The change events that go with
    // it are read from the real accessibility bus by the real-display tests.)
    QTest::mouseClick(w.Form1.SpeedButtonGo, Qt::LeftButton);
    const puzzle::Board &board0 = w.Form1.Game.Board;
    int movable = 0;
    for (int t = 0; t < puzzle::Blank; ++t) {
        const bool next = board0.NextToBlank(t);
        movable += next;
        QCOMPARE(QAccessible::queryAccessibleInterface(w.Form1.Tiles[t])->text(QAccessible::Description),
                 CellText(board0.tiles[t]) + (next ? QStringLiteral(", можно сдвинуть") : QString()));
    }
    QVERIFY(movable >= 2 && movable <= 4);
    const QString dealt = QStringLiteral("Сложность %1, ходов 0").arg(w.Form1.Game.Difficulty);
    QCOMPARE(board->text(QAccessible::Description), dealt);

    // A move through the tile's press action, as a screen reader asks for it: the tile tells its new
    // cell, and the board the move count.
    int mover = 0;
    while (!board0.NextToBlank(mover))
        ++mover;
    const puzzle::Board before = board0;
    QAccessibleInterface *tile = QAccessible::queryAccessibleInterface(w.Form1.Tiles[mover]);
    QVERIFY(tile->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    tile->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(w.Form1.Game.MoveCount, 1);
    QCOMPARE(w.Form1.Game.Board.tiles[mover], before.tiles[puzzle::Blank]);
    QCOMPARE(
        tile->text(QAccessible::Description),
        CellText(before.tiles[puzzle::Blank]) + QStringLiteral(", можно сдвинуть"));  // it can slide back
    QCOMPARE(board->text(QAccessible::Description),
             QStringLiteral("Сложность %1, ходов 1").arg(w.Form1.Game.Difficulty));
    for (int t = 0; t < puzzle::Blank; ++t)
        QCOMPARE(w.Form1.Tiles[t]->accessibleDescription(),
                 CellText(w.Form1.Game.Board.tiles[t]) +
                     (w.Form1.Game.Board.NextToBlank(t) ? QStringLiteral(", можно сдвинуть") : QString()));

    // After a win no tile can move.
    w.OneMoveFromTheEnd(0);
    ModalAnswers answers([&](QWidget *) { QTest::keyClick(w.Form2.Edit1, Qt::Key_Return); });
    QTest::mouseClick(w.Form1.Tiles[14], Qt::LeftButton);
    for (int t = 0; t < puzzle::Blank; ++t)
        QCOMPARE(w.Form1.Tiles[t]->accessibleDescription(), CellText(puzzle::HomePosition(t)));
    QCOMPARE(board->text(QAccessible::Description),
             QStringLiteral("Сложность %1, ходов 1").arg(w.Form1.Game.Difficulty));
}

void AccessTests::emptyCellIsNoControl() {
    ActiveWindows w;
    QTest::mouseClick(w.Form1.SpeedButtonGo, Qt::LeftButton);  // the blank is enabled with the others
    QAccessibleInterface *blank = QAccessible::queryAccessibleInterface(w.Form1.Tiles[puzzle::Blank]);
    QVERIFY(blank);
    QVERIFY(!blank->state().focusable);
    QVERIFY(blank->state().invisible);
    QVERIFY(blank->role() != QAccessible::Button);
    QVERIFY(blank->actionInterface()->actionNames().isEmpty());
    // Asking it to press does nothing.
    const puzzle::Board before = w.Form1.Game.Board;
    blank->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTest::qWait(300);
    QCOMPARE(w.Form1.Game.Board, before);
    // Nothing in the window leads to it.
    std::function<bool(QAccessibleInterface *)> holdsBlank = [&](QAccessibleInterface *node) {
        for (int i = 0; i < node->childCount(); ++i)
            if (node->child(i)->object() == w.Form1.Tiles[puzzle::Blank] || holdsBlank(node->child(i)))
                return true;
        return false;
    };
    QVERIFY(!holdsBlank(QAccessible::queryAccessibleInterface(&w.Form1)));
    // The focus order still runs through it, as the tiles' model has it; Tab passes over it.
    QCOMPARE(w.Form1.Tiles[puzzle::Blank - 1]->nextInFocusChain(), w.Form1.Tiles[puzzle::Blank]);
    w.Form1.Tiles[puzzle::Blank - 1]->setFocus();
    QTest::keyClick(w.Form1.Tiles[puzzle::Blank - 1], Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.Form1.Memo1);
}

void AccessTests::nameDialogSaysTheWin() {
    ActiveWindows w;
    w.OneMoveFromTheEnd(41);
    QString description, name;
    ModalAnswers answers([&](QWidget *) {
        description = QAccessible::queryAccessibleInterface(&w.Form2)->text(QAccessible::Description);
        name = QAccessible::queryAccessibleInterface(w.Form2.Edit1)->text(QAccessible::Name);
        QTest::keyClick(w.Form2.Edit1, Qt::Key_Return);
    });
    QTest::mouseClick(w.Form1.Tiles[14], Qt::LeftButton);
    QCOMPARE(description,
             QStringLiteral("Победа! Сложность %1, ходов 42. Введите имя.").arg(w.Form1.Game.Difficulty));
    QCOMPARE(name, QStringLiteral("Имя игрока"));
}

QTEST_MAIN(AccessTests)
#include "access_tests.moc"
