// Drawing, selection, scrolling and accessibility of the results view.
#include "ResultsView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "ResultsList.h"

namespace {

// Room between the frame and the text, as a text box leaves it.
constexpr int Margin = 4;

// Exposes the view as a read-only multi-line text to screen readers, reading lines on demand.
class ResultsViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    // The role is that of an editable text, which carries the text interface for screen readers;
    // state() takes the editing back by setting readOnly.
    explicit ResultsViewAccessible(ResultsView *view) : QAccessibleWidget(view, QAccessible::EditableText) {}

    ResultsView *view() const { return static_cast<ResultsView *>(widget()); }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    // The cast must be made on this type: the text interface is a second base at its own address,
    // so a plain `this` passed through void* would point at the wrong part of the object.
    void *interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // With no selection, or an index other than 0, the range comes back as 0, 0, so the caller
    // never reads unset numbers.
    void selection(int index, int *start, int *end) const override {
        *start = *end = 0;
        if (index == 0 && selectionCount() == 1) {
            *start = static_cast<int>(view()->SelectionStart());
            *end = static_cast<int>(view()->SelectionEnd());
        }
    }
    int selectionCount() const override { return view()->SelectionStart() != view()->SelectionEnd() ? 1 : 0; }
    void addSelection(int start, int end) override { view()->SetSelection(start, end); }
    // Removing the selection collapses it to its end, the same offset that cursorPosition()
    // reports.
    void removeSelection(int index) override {
        if (index == 0)
            view()->SetSelection(view()->SelectionEnd(), view()->SelectionEnd());
    }
    void setSelection(int index, int start, int end) override {
        if (index == 0)
            view()->SetSelection(start, end);
    }
    int cursorPosition() const override { return static_cast<int>(view()->SelectionEnd()); }
    void setCursorPosition(int position) override { view()->SetSelection(position, position); }
    // The contents are handed out by range through the text interface, so no copy of a long list
    // is made for Value.
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Value ? QString() : QAccessibleWidget::text(t);
    }
    QString text(int startOffset, int endOffset) const override { return view()->TextRange(startOffset, endOffset); }
    int characterCount() const override { return static_cast<int>(view()->CharacterCount()); }
    // The view measures in viewport coordinates while accessibility tools work in screen
    // coordinates, so the corner is mapped here and offsetAtPoint() maps the other way.
    QRect characterRect(int offset) const override {
        const QRect r = view()->CharacterRect(offset);
        return QRect(view()->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint &point) const override {
        return static_cast<int>(view()->OffsetAt(view()->viewport()->mapFromGlobal(point)));
    }
    // Just the start of the substring is brought into view; its end is not looked at.
    void scrollToSubstring(int startIndex, int) override { view()->ShowOffset(startIndex); }
    QString attributes(int offset, int *startOffset, int *endOffset) const override {
        *startOffset = *endOffset = offset;
        return {};
    }
};

// Qt asks the installed factories in turn by class name; null means this object is not ours and
// lets the search go on.
QAccessibleInterface *MakeAccessible(const QString &className, QObject *object) {
    if (className == QLatin1String("ResultsView") && object && object->isWidgetType())
        return new ResultsViewAccessible(static_cast<ResultsView *>(object));
    return nullptr;
}

}  // namespace

ResultsView::ResultsView(QWidget *parent) : QAbstractScrollArea(parent), decoder_("windows-1251") {
    // The static initialiser runs once, however many views are made, so the factory is installed a
    // single time; the comma expression merely gives it a value to keep.
    static const bool accessibleRegistered = (QAccessible::installFactory(MakeAccessible), true);
    Q_UNUSED(accessibleRegistered);
    Q_ASSERT(decoder_.isValid());
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    // The scroll bar counts lines, not pixels: its value is the index of the top line shown, and
    // painting and hit testing both rely on that.
    verticalScrollBar()->setSingleStep(1);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// The list is neither copied nor owned, so it must outlive its use here. Null is allowed and shows
// as an empty list. After the list's text changes, ListChanged() has to be called, since the
// scroll range and selection are kept here.
void ResultsView::SetList(const results::ResultsList *list) {
    list_ = list;
    ListChanged(false);
}

void ResultsView::ListChanged(bool showEnd) {
    // The list may have shrunk, so the old cursor is cut to the new length: at 100 in a text now
    // 80 long it becomes 80. Setting both ends alike drops the selection.
    anchor_ = cursor_ = std::min(cursor_, CharacterCount());
    if (!showEnd)
        anchor_ = cursor_ = 0;
    // The range comes before the value, because the bar limits a value to its current range and
    // would stop short of newly added lines.
    UpdateScrollRange();
    verticalScrollBar()->setValue(showEnd ? verticalScrollBar()->maximum() : 0);
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

// A null list counts as no lines. The methods below that read list_ directly rely on their callers
// having ruled that out through this count.
qsizetype ResultsView::LineCount() const {
    return list_ ? static_cast<qsizetype>(list_->LineCount()) : 0;
}

// Bytes can be counted as characters because windows-1251 has one byte per character; all offset
// arithmetic here rests on that, and a multi-byte encoding would break it.
qsizetype ResultsView::LineLength(qsizetype line) const {
    return static_cast<qsizetype>(list_->Line(static_cast<std::size_t>(line)).size());
}

qsizetype ResultsView::LineOffset(qsizetype line) const {
    // Each CR LF in the list is one line feed in the shown text.
    const char *start = list_->Line(static_cast<std::size_t>(line)).data();
    // The line's view points into the list's own text, so the pointer difference is its byte
    // position; one CR per line above is then taken off. In "ab\r\ncd" the second line starts at
    // byte 4 and so at offset 3.
    return static_cast<qsizetype>(start - list_->Text().data()) - line;
}

qsizetype ResultsView::LineAt(qsizetype offset) const {
    qsizetype low = 0, high = LineCount();  // the last line whose offset is at most `offset`
    while (high - low > 1) {
        const qsizetype mid = low + (high - low) / 2;
        (LineOffset(mid) <= offset ? low : high) = mid;
    }
    return low;
}

// The break after the last line is not counted: "ab\r\ncd\r\n" has 3 + 2 = 5 characters, and 5 is
// the largest valid offset.
qsizetype ResultsView::CharacterCount() const {
    const qsizetype n = LineCount();
    return n == 0 ? 0 : LineOffset(n - 1) + LineLength(n - 1);
}

QString ResultsView::LineText(qsizetype line) const {
    const std::string_view bytes = list_->Line(static_cast<std::size_t>(line));
    return decoder_.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

QString ResultsView::TextRange(qsizetype from, qsizetype to) const {
    // `to` is limited from below by the already limited `from`, so a reversed range becomes empty.
    // An empty or null list returns here too, before list_ is read.
    from = std::clamp<qsizetype>(from, 0, CharacterCount());
    to = std::clamp<qsizetype>(to, from, CharacterCount());
    if (from == to)
        return {};
    // Offsets map to bytes by adding the CRs before them: one per line above.
    const qsizetype first = LineAt(from), last = LineAt(to);
    const char *text = list_->Text().data();
    // For offsets 1 to 4 of "ab\r\ncd" the lines are 0 and 1, so bytes 1 to 5 are taken: "b\r\nc",
    // which becomes "b\nc" once the CR is dropped.
    const QByteArrayView bytes(text + from + first, (to + last) - (from + first));
    QString decoded = decoder_.decode(bytes);
    decoded.removeIf([](QChar c) { return c == QLatin1Char('\r'); });
    return decoded;
}

int ResultsView::LineHeight() const {
    return fontMetrics().height();
}

// Counts whole lines: a height of 100 with lines of 16 gives 96 / 16 = 6. The minimum of 1 keeps
// the page step and ShowOffset() working in a very low viewport.
int ResultsView::VisibleLines() const {
    return std::max(1, (viewport()->height() - Margin) / LineHeight());
}

void ResultsView::UpdateScrollRange() {
    // With 50 lines and 6 visible the top line can go from 0 to 44, which leaves the last line at
    // the bottom.
    const qsizetype hidden = std::max<qsizetype>(0, LineCount() - VisibleLines());
    verticalScrollBar()->setRange(0, static_cast<int>(std::min<qsizetype>(hidden, INT_MAX)));
    verticalScrollBar()->setPageStep(VisibleLines());
}

void ResultsView::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollRange();
}

void ResultsView::paintEvent(QPaintEvent *) {
    QPainter p(viewport());
    const QFontMetrics fm = fontMetrics();
    const qsizetype first = verticalScrollBar()->value();
    // One line beyond the whole ones is drawn, as it may show in part at the bottom. Lines out of
    // view are not decoded, so painting does not slow down with the length of the list.
    const qsizetype last = std::min(LineCount(), first + VisibleLines() + 1);
    const qsizetype selStart = SelectionStart(), selEnd = SelectionEnd();
    for (qsizetype line = first; line < last; ++line) {
        const QString text = LineText(line);
        const int top = Margin + static_cast<int>(line - first) * LineHeight();
        const qsizetype offset = LineOffset(line);
        // The part of the selection on this line, the line feed after it included.
        const qsizetype a = std::clamp(selStart - offset, qsizetype(0), text.size() + 1);
        // The upper limit of size + 1 stands for the line feed. With "ab" at offset 0 and a
        // selection of 1 to 4, a is 1 and b is 3, so the highlight runs a space's width past the
        // text; the next line, at offset 3, gets 0 to 1.
        const qsizetype b = std::clamp(selEnd - offset, qsizetype(0), text.size() + 1);
        if (a < b) {
            const int x0 = Margin + fm.horizontalAdvance(text.left(a));
            const int x1 = Margin + fm.horizontalAdvance(text.left(b)) +
                           (b > text.size() ? fm.horizontalAdvance(QLatin1Char(' ')) : 0);
            p.fillRect(QRect(x0, top, x1 - x0, LineHeight()), palette().highlight());
            p.setPen(palette().color(QPalette::Text));
            p.drawText(Margin, top + fm.ascent(), text.left(a));
            p.setPen(palette().color(QPalette::HighlightedText));
            p.drawText(x0, top + fm.ascent(), text.mid(a, b - a));
            p.setPen(palette().color(QPalette::Text));
            // When b counts the line feed it is one past the text; left() then gives the whole
            // line and mid() nothing, so no special case is needed.
            p.drawText(Margin + fm.horizontalAdvance(text.left(b)), top + fm.ascent(), text.mid(b));
        } else {
            p.setPen(palette().color(QPalette::Text));
            p.drawText(Margin, top + fm.ascent(), text);
        }
    }
}

qsizetype ResultsView::OffsetAt(QPoint point) const {
    if (LineCount() == 0)
        return 0;
    // Integer division rounds towards zero, so points just above the text would count as row 0;
    // they are given row -1 instead, the line above the top one. The clamp below handles both ends
    // of the list.
    const qsizetype row = point.y() < Margin ? -1 : (point.y() - Margin) / LineHeight();
    const qsizetype line = std::clamp<qsizetype>(verticalScrollBar()->value() + row, 0, LineCount() - 1);
    const QString text = LineText(line);
    const QFontMetrics fm = fontMetrics();
    // The nearest gap between characters.
    qsizetype column = 0;
    // A character is passed once the point lies beyond its middle. With characters 10 wide, x = 9
    // still gives column 0, x = 10 gives column 1 and x = 20 gives column 2.
    while (column < text.size() &&
           Margin + fm.horizontalAdvance(text.left(column)) + fm.horizontalAdvance(text.at(column)) / 2 <
               point.x())
        ++column;
    return LineOffset(line) + column;
}

QRect ResultsView::CharacterRect(qsizetype offset) const {
    if (LineCount() == 0)
        return {};
    const qsizetype line = LineAt(offset);
    const QString text = LineText(line);
    // An offset at the line feed, or past the end of the text, gives a rectangle of zero width
    // after the last character.
    const qsizetype column = std::min(offset - LineOffset(line), text.size());
    const QFontMetrics fm = fontMetrics();
    const int x = Margin + fm.horizontalAdvance(text.left(column));
    const int width = column < text.size() ? fm.horizontalAdvance(text.at(column)) : 0;
    // Lines scrolled out of view get a position above or below the viewport, not an empty
    // rectangle.
    const int top = Margin + static_cast<int>(line - verticalScrollBar()->value()) * LineHeight();
    return QRect(x, top, width, LineHeight());
}

void ResultsView::ShowOffset(qsizetype offset) {
    const qsizetype line = LineAt(std::clamp<qsizetype>(offset, 0, CharacterCount()));
    QScrollBar *bar = verticalScrollBar();
    if (line < bar->value())
        bar->setValue(static_cast<int>(line));
    else if (line >= bar->value() + VisibleLines())
        bar->setValue(static_cast<int>(line - VisibleLines() + 1));
}

// The anchor stays put while the cursor moves, so the anchor may be the larger of the two. Offsets
// from outside are cut to the text here, which lets accessibility calls pass theirs unchecked.
void ResultsView::SetSelection(qsizetype anchor, qsizetype cursor) {
    const qsizetype n = CharacterCount();
    anchor_ = std::clamp<qsizetype>(anchor, 0, n);
    cursor_ = std::clamp<qsizetype>(cursor, 0, n);
    SelectionChanged();
}

void ResultsView::selectAll() {
    SetSelection(0, CharacterCount());
}

// With nothing selected the clipboard keeps what it had.
void ResultsView::copy() const {
    if (SelectionStart() != SelectionEnd())
        QApplication::clipboard()->setText(selectedText());
}

void ResultsView::SelectionChanged() {
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleTextSelectionEvent changed(this, static_cast<int>(SelectionStart()),
                                              static_cast<int>(SelectionEnd()));
        QAccessible::updateAccessibility(&changed);
    }
}

void ResultsView::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    const qsizetype at = OffsetAt(event->position().toPoint());
    // Shift keeps the old anchor and so extends the selection: with the anchor at 10, a click at
    // 25 selects 10 to 25. A plain click leaves an empty selection, from which a drag starts.
    SetSelection(event->modifiers() & Qt::ShiftModifier ? anchor_ : at, at);
    dragging_ = true;
}

void ResultsView::mouseMoveEvent(QMouseEvent *event) {
    if (!dragging_)
        return QAbstractScrollArea::mouseMoveEvent(event);
    const QPoint at = event->position().toPoint();
    // Dragging past the edge scrolls on by a line.
    if (at.y() < 0)
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (at.y() > viewport()->height())
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // This comes after the scrolling because OffsetAt() depends on the top line; the line just
    // scrolled in is thus selected by the same move.
    SetSelection(anchor_, OffsetAt(at));
}

void ResultsView::mouseReleaseEvent(QMouseEvent *event) {
    if (!dragging_)
        return QAbstractScrollArea::mouseReleaseEvent(event);
    dragging_ = false;
    // Where the platform has a separate selection clipboard, it is filled once, at the end of the
    // drag, not at each move.
    if (QApplication::clipboard()->supportsSelection() && SelectionStart() != SelectionEnd())
        QApplication::clipboard()->setText(selectedText(), QClipboard::Selection);
}

void ResultsView::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || LineCount() == 0)
        return QAbstractScrollArea::mouseDoubleClickEvent(event);
    // Selects the word under the pointer.
    const qsizetype at = OffsetAt(event->position().toPoint());
    const qsizetype line = LineAt(at);
    const QString text = LineText(line);
    // The bounds test ends both loops at the ends of the line, so a word never runs on into the
    // next one.
    const auto isWord = [&](qsizetype i) { return i >= 0 && i < text.size() && text.at(i).isLetterOrNumber(); };
    // Both ends start at the gap nearest the pointer and move apart. In "abc 12" a start at column
    // 5 grows to 4 and 6; between two characters that are no letters or digits the selection stays
    // empty.
    qsizetype begin = at - LineOffset(line), end = begin;
    while (isWord(begin - 1))
        --begin;
    while (isWord(end))
        ++end;
    SetSelection(LineOffset(line) + begin, LineOffset(line) + end);
}

// The movement keys scroll the view and leave the selection as it is.
void ResultsView::keyPressEvent(QKeyEvent *event) {
    QScrollBar *bar = verticalScrollBar();
    if (event->matches(QKeySequence::Copy))
        copy();
    else if (event->matches(QKeySequence::SelectAll))
        selectAll();
    else if (event->matches(QKeySequence::MoveToPreviousLine))
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (event->matches(QKeySequence::MoveToNextLine))
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    else if (event->matches(QKeySequence::MoveToPreviousPage))
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    else if (event->matches(QKeySequence::MoveToNextPage))
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    else if (event->matches(QKeySequence::MoveToStartOfDocument))
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
    else if (event->matches(QKeySequence::MoveToEndOfDocument))
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
    else
        event->ignore();  // Enter, Tab and the rest belong to the window
}

void ResultsView::contextMenuEvent(QContextMenuEvent *event) {
    QMenu menu(this);
    // The text after the tab is shown as the shortcut but registers none; the keys themselves are
    // handled in keyPressEvent().
    QAction *copyAction = menu.addAction(tr("&Copy") + QLatin1Char('\t') + QKeySequence(QKeySequence::Copy).toString(),
                                         this, &ResultsView::copy);
    copyAction->setEnabled(SelectionStart() != SelectionEnd());
    menu.addSeparator();
    menu.addAction(tr("Select All") + QLatin1Char('\t') + QKeySequence(QKeySequence::SelectAll).toString(), this,
                   &ResultsView::selectAll);
    // exec() returns when the menu has closed, so the menu can live on the stack.
    menu.exec(event->globalPos());
}
