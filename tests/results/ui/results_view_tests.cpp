// Widget tests of the results view: what it shows, selection and copying, scrolling, accessibility.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTest>

#include "ResultsList.h"
#include "ResultsView.h"
#include "TextCodec.h"

namespace {

results::ResultsList ListOf(const QString &text) {
    const std::string bytes = results::ToWindows1251(text);
    results::ResultsList list;
    results::ResultsList::Filler(list, bytes.size()).Append(bytes);
    return list;
}

// A view the size of the main window's results list.
struct Shown {
    results::ResultsList list;
    results::ResultsView view{nullptr};
    explicit Shown(const QString &text) : list(ListOf(text)) {
        view.resize(185, 401);
        view.SetList(&list);
        view.show();
    }
};

}  // namespace

class ResultsViewTests : public QObject {
    Q_OBJECT
private slots:
    void showsTheLinesWithoutTheirBreaks_data();
    void showsTheLinesWithoutTheirBreaks();
    void textRangesAcrossLines();
    void selectingWithTheMouseAndCopying();
    void keyboardSelectAllAndScrolling();
    void addingScrollsToTheEnd();
    void longLinesWrap();
    void accessibleText();
    void millionLinesShowTheirEnd();
    void longLineShowsItsFirstRowsOnly();
    void rowsFollowTheListTheWidthAndTheFont();
};

void ResultsViewTests::showsTheLinesWithoutTheirBreaks_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("final break") << "Имя\r\nОля 2 3\r\n"
                                 << "Имя\nОля 2 3";
    QTest::newRow("no final break") << "Имя\r\nОля 2 3"
                                    << "Имя\nОля 2 3";
    QTest::newRow("empty lines") << "\r\n\r\nx\r\n"
                                 << "\n\nx";
    QTest::newRow("lone LF and CR") << "a\nb\rc"
                                    << "a\nb\nc";
}

void ResultsViewTests::showsTheLinesWithoutTheirBreaks() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    Shown s(text);
    QCOMPARE(s.view.toPlainText(), shown);
    QCOMPARE(s.view.CharacterCount(), shown.size());
}

void ResultsViewTests::textRangesAcrossLines() {
    Shown s(QStringLiteral("Имя   сложность ход\r\nОля 24 131\r\nBob 2 3\r\n"));
    const QString shown = s.view.toPlainText();
    // Every range of the shown text comes back as the same slice.
    for (qsizetype from = 0; from <= shown.size(); ++from)
        for (qsizetype to = from; to <= shown.size(); ++to)
            QCOMPARE(s.view.TextRange(from, to), shown.mid(from, to - from));
    QCOMPARE(s.view.TextRange(-5, 3), shown.left(3));
    QCOMPARE(s.view.TextRange(30, 1000), shown.mid(30));
}

void ResultsViewTests::selectingWithTheMouseAndCopying() {
    Shown s(QStringLiteral("Имя   сложность ход\r\nОля 24 131\r\nBob 2 3\r\n"));
    QWidget *vp = s.view.viewport();
    const QRect first = s.view.CharacterRect(0);
    const QRect bob = s.view.CharacterRect(s.view.toPlainText().indexOf(QLatin1String("Bob")) + 3);
    // Drag from the start of the first line to just after "Bob".
    QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(first.left() + 1, first.center().y()));
    QTest::mouseMove(vp, QPoint(bob.left(), bob.center().y()));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(bob.left(), bob.center().y()));
    QCOMPARE(s.view.selectedText(), QStringLiteral("Имя   сложность ход\nОля 24 131\nBob"));

    QApplication::clipboard()->clear();
    QTest::keyClick(&s.view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Имя   сложность ход\nОля 24 131\nBob"));

    // A double click takes the word under the pointer.
    const QRect ola = s.view.CharacterRect(s.view.toPlainText().indexOf(QStringLiteral("Оля")) + 1);
    QTest::mouseDClick(vp, Qt::LeftButton, {}, ola.center());
    QCOMPARE(s.view.selectedText(), QStringLiteral("Оля"));
}

void ResultsViewTests::keyboardSelectAllAndScrolling() {
    QString text;
    for (int i = 0; i < 100; ++i)
        text += QStringLiteral("Игрок%1 2 3\r\n").arg(i);
    Shown s(text);
    QTest::keyClick(&s.view, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(s.view.selectedText(), s.view.toPlainText());

    QScrollBar *bar = s.view.verticalScrollBar();
    QCOMPARE(bar->value(), 0);
    QVERIFY(bar->maximum() > 0);
    QTest::keyClick(&s.view, Qt::Key_Down);
    QCOMPARE(bar->value(), 1);
    QTest::keyClick(&s.view, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(bar->value(), bar->maximum());
    // At the bottom the last line is in view and nothing below it.
    QCOMPARE(bar->maximum() + bar->pageStep(), 100);
    QTest::keyClick(&s.view, Qt::Key_PageUp);
    QCOMPARE(bar->value(), bar->maximum() - bar->pageStep());
}

void ResultsViewTests::addingScrollsToTheEnd() {
    QString text;
    for (int i = 0; i < 60; ++i)
        text += QStringLiteral("Игрок%1 2 3\r\n").arg(i);
    Shown s(text);
    s.list.Add(results::ToWindows1251(QStringLiteral("Новый 4 5")));
    s.view.ListChanged(true);
    QScrollBar *bar = s.view.verticalScrollBar();
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(s.view.toPlainText().endsWith(QStringLiteral("\nНовый 4 5")));
    s.list.Clear();
    s.view.ListChanged(false);
    QCOMPARE(bar->maximum(), 0);
    QCOMPARE(s.view.toPlainText(), QString());
}

void ResultsViewTests::longLinesWrap() {
    const QString name = QStringLiteral("Александра Петровна Иванова-Сидорова");
    QString text;
    for (int i = 0; i < 100; ++i)
        text += name + QStringLiteral(" %1 131\r\n").arg(i, 2, 10, QLatin1Char('0'));  // all alike
    Shown s(text);
    const QString shown = s.view.toPlainText();
    const qsizetype end = shown.indexOf(QLatin1Char('\n'));  // the first line's end
    const QRect first = s.view.CharacterRect(0), last = s.view.CharacterRect(end - 1);
    QVERIFY2(last.top() > first.top(), "the line goes on on a row of its own");
    QVERIFY(last.right() < s.view.viewport()->width());
    QCOMPARE(s.view.OffsetAt(last.center()), end - 1);
    // The second line starts below all the rows of the first.
    QVERIFY(s.view.CharacterRect(end + 1).top() > last.top());

    // At the end of the bar the last line stands whole at the bottom, however many rows it takes.
    QScrollBar *bar = s.view.verticalScrollBar();
    bar->setValue(bar->maximum());
    const QRect tail = s.view.CharacterRect(shown.size() - 1);
    QVERIFY(tail.bottom() <= s.view.viewport()->height());
    QVERIFY(tail.top() >= 0);
    const int rowsPerLine = (last.top() - first.top()) / first.height() + 1;
    QCOMPARE(bar->maximum(), 100 - bar->pageStep() / rowsPerLine);
}

void ResultsViewTests::accessibleText() {
    Shown s(QStringLiteral("Имя\r\nОля 24 131\r\n"));
    s.view.setAccessibleName(QStringLiteral("Список результатов"));
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&s.view);
    QVERIFY(a);
    QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Список результатов"));
    QVERIFY(a->state().readOnly);
    QAccessibleTextInterface *text = a->textInterface();
    QVERIFY(text);
    QCOMPARE(text->characterCount(), 14);
    QCOMPARE(text->text(0, text->characterCount()), QStringLiteral("Имя\nОля 24 131"));
    text->setSelection(0, 4, 7);
    QCOMPARE(s.view.selectedText(), QStringLiteral("Оля"));
    int start = -1, end = -1;
    text->selection(0, &start, &end);
    QCOMPARE(std::pair(start, end), std::pair(4, 7));
}

// A list of a million lines scrolls to its end at once and maps the far end's offsets to the screen and
// back. What showing it costs, the same at every size, is measured by the benchmark (bench/README.md).
void ResultsViewTests::millionLinesShowTheirEnd() {
    results::ResultsList list;
    for (int i = 0; i < 1'000'000; ++i)
        list.Add("Player " + std::to_string(i % 65) + " " + std::to_string(i));
    results::ResultsView view(nullptr);
    view.resize(185, 401);
    view.SetList(&list);
    view.show();
    view.ListChanged(true);
    QImage image(view.size(), QImage::Format_RGB32);
    view.render(&image);
    const qsizetype count = view.CharacterCount();
    // The last line is on screen and the offsets of the far end map back to it.
    QCOMPARE(view.TextRange(count - 17, count), QStringLiteral("\nPlayer 39 999999"));
    QCOMPARE(view.verticalScrollBar()->maximum() + view.verticalScrollBar()->pageStep(), 1'000'000);
    const QRect last = view.CharacterRect(count - 1);
    QVERIFY(view.viewport()->rect().contains(last.center()));
    QCOMPARE(view.OffsetAt(last.center()), count - 1);
}

void ResultsViewTests::longLineShowsItsFirstRowsOnly() {
    // A million characters in one line: words of one to nine letters, and early on one word far
    // wider than the view, which has to be broken anywhere.
    std::string line;
    for (int word = 0; line.size() < 1'000'000; ++word) {
        line.append(word == 20 ? 1500 : word % 9 + 1, static_cast<char>('a' + word % 26));
        line += ' ';
    }
    line.resize(1'000'000);
    results::ResultsList list;
    list.Add("before");
    list.Add(line);
    list.Add("after");
    results::ResultsView view(nullptr);
    view.resize(185, 1200);  // room for a couple of thousand characters
    view.SetList(&list);
    view.show();
    QImage image(view.size(), QImage::Format_RGB32);
    view.render(&image);

    // Down the view the line's characters follow each other row by row, without a gap or an
    // overlap, each inside the view and found again under the pointer.
    const qsizetype start = 7;
    const int height = view.viewport()->height();
    QRect previous = view.CharacterRect(start - 1);
    qsizetype at = start;
    for (; at < start + 20'000; ++at) {
        const QRect r = view.CharacterRect(at);
        if (r.bottom() >= height)
            break;
        QVERIFY2(r.top() == previous.top() || r.top() == previous.bottom() + 1,
                 qPrintable(QStringLiteral("character %1 at %2, the one before at %3")
                                .arg(at)
                                .arg(r.top())
                                .arg(previous.top())));
        QVERIFY(r.right() < view.viewport()->width());
        if (line[static_cast<std::size_t>(at - start)] != ' ')
            QCOMPARE(view.OffsetAt(QPoint(r.left() + 1, r.center().y())), at);
        previous = r;
    }
    QVERIFY2(at - start > 1500, "the view shows the line's first thousand characters and more");
    // Far along the line the characters are below the view.
    QVERIFY(view.CharacterRect(start + 900'000).top() >= height);
    QCOMPARE(view.TextRange(start, start + 1'000'000), QString::fromLatin1(line));

    // A double click takes the word under the pointer, in a piece after the first one too.
    const std::size_t from = line.find(' ', 1650) + 1, to = line.find(' ', from);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {},
                       view.CharacterRect(start + static_cast<qsizetype>(from)).center());
    QCOMPARE(view.selectedText(), QString::fromLatin1(line.substr(from, to - from)));
    view.selectAll();
    view.render(&image);

    // The long line alone fills the view, so at the end of the bar only the last line is shown.
    const int firstTop = view.CharacterRect(0).top();
    QScrollBar *bar = view.verticalScrollBar();
    QCOMPARE(bar->maximum(), 2);
    bar->setValue(bar->maximum());
    QCOMPARE(view.CharacterRect(view.CharacterCount() - 5).top(), firstTop);
}

void ResultsViewTests::rowsFollowTheListTheWidthAndTheFont() {
    // The rows of a line are worked out once and drawn, counted and hit-tested from then on; each
    // change that moves them must be seen.
    Shown s(QStringLiteral("Имя\r\nОля 2 3"));
    const auto rowsOfLast = [&] {
        QImage image(s.view.size(), QImage::Format_RGB32);
        s.view.render(&image);
        const QRect first = s.view.CharacterRect(4), end = s.view.CharacterRect(s.view.CharacterCount() - 1);
        return (end.top() - first.top()) / first.height() + 1;
    };
    QCOMPARE(rowsOfLast(), 1);

    s.list = ListOf(QStringLiteral("Имя\r\nАлександра Петровна Иванова-Сидорова 12 131"));
    s.view.ListChanged(false);
    QVERIFY2(rowsOfLast() > 1, "the new line wraps in the main window's width");

    s.view.resize(1000, 401);
    QCOMPARE(rowsOfLast(), 1);

    QFont large = s.view.font();
    large.setPixelSize(48);
    s.view.setFont(large);
    QVERIFY(rowsOfLast() > 1);
    const qsizetype last = s.view.CharacterCount() - 1;
    QCOMPARE(s.view.OffsetAt(s.view.CharacterRect(last).center()), last);
}

QTEST_MAIN(ResultsViewTests)
#include "results_view_tests.moc"
