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
#include <QTextLayout>
#include <algorithm>
#include <string_view>
#include <utility>

#include "ErrorBox.h"
#include "FocusMark.h"
#include "Invariant.h"
#include "ResultsList.h"
#include "TextCodec.h"

namespace results {

namespace {

// Room between the frame and the text, as a text box leaves it.
constexpr int Margin = 4;

// A line longer than this many characters is laid out in pieces of at most this many, each
// wrapped on its own, cut after the last space in the piece's second half if there is one. No
// layout is then longer than this, so a line of millions of characters costs only its pieces on
// screen; a results line is far shorter and is laid out whole, as a text box would.
constexpr qsizetype PieceLength = 1024;

// Exposes the view as a read-only multi-line text to screen readers, reading lines on demand.
class ResultsViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ResultsViewAccessible(ResultsView *view) : QAccessibleWidget(view, QAccessible::EditableText) {}

    ResultsView *view() const { return static_cast<ResultsView *>(widget()); }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    void *interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    void selection(int index, int *start, int *end) const override {
        *start = *end = 0;
        if (index == 0 && selectionCount() == 1) {
            *start = static_cast<int>(view()->SelectionStart());
            *end = static_cast<int>(view()->SelectionEnd());
        }
    }
    int selectionCount() const override { return view()->SelectionStart() != view()->SelectionEnd() ? 1 : 0; }
    void addSelection(int start, int end) override { view()->SetSelection(start, end); }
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
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Value ? QString() : QAccessibleWidget::text(t);
    }
    QString text(int startOffset, int endOffset) const override {
        return view()->TextRange(startOffset, endOffset);
    }
    int characterCount() const override { return static_cast<int>(view()->CharacterCount()); }
    QRect characterRect(int offset) const override {
        const QRect r = view()->CharacterRect(offset);
        return QRect(view()->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint &point) const override {
        return static_cast<int>(view()->OffsetAt(view()->viewport()->mapFromGlobal(point)));
    }
    void scrollToSubstring(int startIndex, int) override { view()->ShowOffset(startIndex); }
    QString attributes(int offset, int *startOffset, int *endOffset) const override {
        *startOffset = *endOffset = offset;
        return {};
    }
};

QAccessibleInterface *MakeAccessible(const QString &className, QObject *object) {
    if (className == QLatin1String("results::ResultsView") && object && object->isWidgetType())
        return new ResultsViewAccessible(static_cast<ResultsView *>(object));
    return nullptr;
}

}  // namespace

ResultsView::ResultsView(QWidget *parent) : QAbstractScrollArea(parent), decoder_(Windows1251) {
    static const bool accessibleRegistered = (QAccessible::installFactory(MakeAccessible), true);
    Q_UNUSED(accessibleRegistered);
    base::Expect(decoder_.isValid(), "a Windows-1251 decoder for the results view");
    setFocusPolicy(Qt::StrongFocus);
    FollowKeyboardUse();
    viewport()->setCursor(Qt::IBeamCursor);
    verticalScrollBar()->setSingleStep(1);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

ResultsView::~ResultsView() = default;

void ResultsView::SetList(const ResultsList *list) {
    list_ = list;
    ListChanged(false);
}

void ResultsView::ListChanged(bool showEnd) {
    laid_.clear();
    // A line added only lengthens the text, so the selection stays; anything else starts afresh.
    if (!showEnd)
        anchor_ = cursor_ = 0;
    base::Expect(SelectionEnd() <= CharacterCount(), "a selection within the list");
    UpdateScrollRange();
    verticalScrollBar()->setValue(showEnd ? verticalScrollBar()->maximum() : 0);
    viewport()->update();
    const qsizetype count = CharacterCount();
    if (showEnd && QAccessible::isActive() && count > shownCount_) {
        QAccessibleTextInsertEvent added(this, static_cast<int>(shownCount_), TextRange(shownCount_, count));
        QAccessible::updateAccessibility(&added);
    }
    shownCount_ = count;
}

qsizetype ResultsView::LineCount() const { return list_ ? static_cast<qsizetype>(list_->LineCount()) : 0; }

qsizetype ResultsView::LineLength(qsizetype line) const {
    return static_cast<qsizetype>(list_->Line(static_cast<std::size_t>(line)).size());
}

qsizetype ResultsView::LineOffset(qsizetype line) const {
    // Each CR LF in the list is one line feed in the shown text.
    return static_cast<qsizetype>(list_->LineStart(static_cast<std::size_t>(line))) - line;
}

qsizetype ResultsView::LineAt(qsizetype offset) const {
    qsizetype low = 0, high = LineCount();  // the last line whose offset is at most `offset`
    while (high - low > 1) {
        const qsizetype mid = low + (high - low) / 2;
        (LineOffset(mid) <= offset ? low : high) = mid;
    }
    return low;
}

qsizetype ResultsView::CharacterCount() const {
    const qsizetype n = LineCount();
    return n == 0 ? 0 : LineOffset(n - 1) + LineLength(n - 1);
}

ResultsView::Piece ResultsView::PieceAt(qsizetype line, qsizetype begin) const {
    const std::string_view bytes = list_->Line(static_cast<std::size_t>(line));
    const auto length = static_cast<qsizetype>(bytes.size());
    if (length - begin <= PieceLength)
        return {begin, length};
    const qsizetype half = PieceLength / 2;
    const std::size_t space = bytes.substr(static_cast<std::size_t>(begin + half), half).rfind(' ');
    return {begin, space == std::string_view::npos ? begin + PieceLength
                                                   : begin + half + static_cast<qsizetype>(space) + 1};
}

ResultsView::Piece ResultsView::PieceHolding(qsizetype line, qsizetype column) const {
    Piece piece = PieceAt(line, 0);
    while (column >= piece.end && piece.end < LineLength(line))
        piece = PieceAt(line, piece.end);
    return piece;
}

QString ResultsView::PieceText(qsizetype line, Piece piece) const {
    // One byte is one character in Windows-1251, so a piece's characters are its bytes.
    const std::string_view bytes =
        list_->Line(static_cast<std::size_t>(line))
            .substr(static_cast<std::size_t>(piece.begin), static_cast<std::size_t>(piece.end - piece.begin));
    return decoder_.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

QString ResultsView::TextRange(qsizetype from, qsizetype to) const {
    from = std::clamp<qsizetype>(from, 0, CharacterCount());
    to = std::clamp<qsizetype>(to, from, CharacterCount());
    if (from == to)
        return {};
    // Offsets map to bytes by adding the CRs before them: one per line above.
    const qsizetype first = LineAt(from), last = LineAt(to);
    const char *text = list_->Text().data();
    const QByteArrayView bytes(text + from + first, (to + last) - (from + first));
    QString decoded = decoder_.decode(bytes);
    decoded.removeIf([](QChar c) { return c == QLatin1Char('\r'); });
    return decoded;
}

int ResultsView::LineHeight() const { return fontMetrics().height(); }

int ResultsView::VisibleRows() const { return std::max(1, (viewport()->height() - Margin) / LineHeight()); }

const QTextLayout &ResultsView::LaidOut(qsizetype line, Piece piece) const {
    const int width = std::max(1, viewport()->width() - 2 * Margin);
    const auto found = std::find_if(laid_.begin(), laid_.end(), [&](const Laid &l) {
        return l.line == line && l.begin == piece.begin && l.width == width;
    });
    if (found != laid_.end()) {
        std::rotate(found, found + 1, laid_.end());
        return *laid_.back().layout;
    }
    // Enough for the pieces of a full view twice over: the top rows drawn, the bottom ones counted.
    constexpr std::size_t Kept = 64;
    if (laid_.size() == Kept)
        laid_.erase(laid_.begin());
    auto layout = std::make_unique<QTextLayout>();
    // Long lines wrap at word boundaries, or anywhere in a word wider than the view.
    layout->setText(PieceText(line, piece));
    layout->setFont(font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->beginLayout();
    for (int row = 0;; ++row) {
        QTextLine textLine = layout->createLine();
        if (!textLine.isValid())
            break;
        textLine.setLineWidth(width);
        textLine.setPosition(QPointF(0, row * LineHeight()));
    }
    layout->endLayout();
    laid_.push_back({line, piece.begin, width, std::move(layout)});
    return *laid_.back().layout;
}

template <class Visit>
void ResultsView::ForEachPiece(qsizetype line, Visit visit) const {
    const qsizetype length = LineLength(line);
    Piece piece{0, 0};
    do {
        piece = PieceAt(line, piece.end);
        if (!visit(LaidOut(line, piece), piece))
            return;
    } while (piece.end < length);
}

int ResultsView::RowsOf(qsizetype line, int atMost) const {
    int rows = 0;
    ForEachPiece(line, [&](const QTextLayout &layout, Piece) {
        rows += std::max(1, layout.lineCount());
        return rows <= atMost;
    });
    return rows;
}

qsizetype ResultsView::FirstLineShowing(qsizetype last) const {
    // Lines above `last` are added while they fit whole; `last` itself is shown even when taller.
    const int visible = VisibleRows();
    qsizetype first = last;
    int rows = RowsOf(last, visible);
    while (first > 0 && rows <= visible) {
        rows += RowsOf(first - 1, visible);
        if (rows > visible)
            break;
        --first;
    }
    return first;
}

void ResultsView::UpdateScrollRange() {
    // The bar counts lines: at its end the last line stands at the bottom of the view.
    const qsizetype hidden = LineCount() == 0 ? 0 : FirstLineShowing(LineCount() - 1);
    verticalScrollBar()->setRange(0, static_cast<int>(std::min<qsizetype>(hidden, INT_MAX)));
    verticalScrollBar()->setPageStep(VisibleRows());
}

void ResultsView::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollRange();
}

void ResultsView::DrawPiece(QPainter &painter, const QTextLayout &layout, qsizetype offset, bool endsLine,
                            int top) const {
    const qsizetype length = layout.text().size();
    // The part of the selection on this piece; a selected line feed shows as a space after it.
    const qsizetype reach = endsLine ? length + 1 : length;
    const qsizetype a = std::clamp(SelectionStart() - offset, qsizetype(0), reach);
    const qsizetype b = std::clamp(SelectionEnd() - offset, qsizetype(0), reach);
    QList<QTextLayout::FormatRange> selections;
    if (a < b) {
        QTextCharFormat selected;
        selected.setBackground(palette().highlight());
        selected.setForeground(palette().highlightedText());
        selections.append({static_cast<int>(a), static_cast<int>(std::min(b, length) - a), selected});
    }
    layout.draw(&painter, QPointF(Margin, top), selections);
    if (b > length) {
        const int rows = std::max(1, layout.lineCount());
        const int x = Margin + static_cast<int>(layout.lineAt(rows - 1).naturalTextWidth());
        painter.fillRect(QRect(x, top + (rows - 1) * LineHeight(),
                               fontMetrics().horizontalAdvance(QLatin1Char(' ')), LineHeight()),
                         palette().highlight());
    }
}

void ResultsView::paintEvent(QPaintEvent *) {
    QPainter p(viewport());
    p.setPen(palette().color(QPalette::Text));
    const int height = viewport()->height();
    int top = Margin;
    for (qsizetype line = verticalScrollBar()->value(); line < LineCount() && top < height; ++line) {
        const qsizetype offset = LineOffset(line), length = LineLength(line);
        ForEachPiece(line, [&](const QTextLayout &layout, Piece piece) {
            DrawPiece(p, layout, offset + piece.begin, piece.end == length, top);
            top += std::max(1, layout.lineCount()) * LineHeight();
            return top < height;
        });
    }
    if (FocusMarkShown(this)) {  // a plain mark of the keyboard focus, in the text's colour
        p.setPen(QPen(palette().color(QPalette::Text), 2));
        p.drawRect(viewport()->rect().adjusted(1, 1, -1, -1));
    }
}

qsizetype ResultsView::OffsetAt(QPoint point) const {
    // Down the lines and their pieces to the one under the point; past the end, the last line;
    // past the bottom of the view, the last piece in it.
    qsizetype at = 0;
    bool found = false;
    int top = Margin;
    for (qsizetype line = verticalScrollBar()->value(); line < LineCount() && !found; ++line) {
        const qsizetype offset = LineOffset(line);
        ForEachPiece(line, [&](const QTextLayout &layout, Piece piece) {
            const int rows = std::max(1, layout.lineCount());
            const int row = std::clamp((point.y() - top) / LineHeight(), 0, rows - 1);
            at = offset + piece.begin;
            if (layout.lineCount() > 0)
                at += layout.lineAt(row).xToCursor(point.x() - Margin);
            top += rows * LineHeight();
            found = point.y() < top || top >= viewport()->height();
            return !found;
        });
    }
    return at;
}

QRect ResultsView::CharacterRect(qsizetype offset) const {
    if (LineCount() == 0)
        return {};
    const qsizetype line = LineAt(offset);
    const qsizetype first = verticalScrollBar()->value();
    const int height = viewport()->height();
    // Lines above the view are counted a row each; they are out of sight either way.
    int top = Margin + static_cast<int>(std::min<qsizetype>(line - first, 0)) * LineHeight();
    for (qsizetype above = first; above < line && top < height; ++above)
        top += RowsOf(above, VisibleRows()) * LineHeight();
    const qsizetype length = LineLength(line);
    const qsizetype column = std::min(offset - LineOffset(line), length);
    QRect rect(Margin, top, 0, LineHeight());
    ForEachPiece(line, [&](const QTextLayout &layout, Piece piece) {
        if (column < piece.end || piece.end == length) {
            if (layout.lineCount() > 0) {
                const int at = static_cast<int>(column - piece.begin);
                const QTextLine row = layout.lineForTextPosition(at);
                const int x = Margin + static_cast<int>(row.cursorToX(at));
                const int width =
                    at < layout.text().size() ? fontMetrics().horizontalAdvance(layout.text().at(at)) : 0;
                rect = QRect(x, top + row.lineNumber() * LineHeight(), width, LineHeight());
            }
            return false;
        }
        top += std::max(1, layout.lineCount()) * LineHeight();
        // Below the view the character is out of sight, and the rest of the line is not laid out.
        rect = QRect(Margin, top, 0, LineHeight());
        return top < height;
    });
    return rect;
}

void ResultsView::ShowOffset(qsizetype offset) {
    const qsizetype line = LineAt(std::clamp<qsizetype>(offset, 0, CharacterCount()));
    QScrollBar *bar = verticalScrollBar();
    if (line < bar->value())
        bar->setValue(static_cast<int>(line));
    else
        bar->setValue(static_cast<int>(std::max<qsizetype>(bar->value(), FirstLineShowing(line))));
}

void ResultsView::SetSelection(qsizetype anchor, qsizetype cursor) {
    const qsizetype n = CharacterCount();
    anchor_ = std::clamp<qsizetype>(anchor, 0, n);
    cursor_ = std::clamp<qsizetype>(cursor, 0, n);
    SelectionChanged();
}

void ResultsView::selectAll() { SetSelection(0, CharacterCount()); }

void ResultsView::copy() { CopySelection(QClipboard::Clipboard); }

void ResultsView::CopySelection(QClipboard::Mode mode) {
    // The whole of a long list is a large text: one that cannot be had is an error box.
    Guarded(this, [&] {
        if (SelectionStart() != SelectionEnd())
            QApplication::clipboard()->setText(selectedText(), mode);
    });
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
    SetSelection(anchor_, OffsetAt(at));
}

void ResultsView::mouseReleaseEvent(QMouseEvent *event) {
    if (!dragging_)
        return QAbstractScrollArea::mouseReleaseEvent(event);
    dragging_ = false;
    if (QApplication::clipboard()->supportsSelection())
        CopySelection(QClipboard::Selection);
}

void ResultsView::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || LineCount() == 0)
        return QAbstractScrollArea::mouseDoubleClickEvent(event);
    // Selects the word under the pointer, as far as the piece of the line that holds it goes.
    const qsizetype at = OffsetAt(event->position().toPoint());
    const qsizetype line = LineAt(at);
    const Piece piece = PieceHolding(line, at - LineOffset(line));
    const qsizetype offset = LineOffset(line) + piece.begin;
    const QString text = PieceText(line, piece);
    const auto isWord = [&](qsizetype i) {
        return i >= 0 && i < text.size() && text.at(i).isLetterOrNumber();
    };
    qsizetype begin = at - offset, end = begin;
    while (isWord(begin - 1))
        --begin;
    while (isWord(end))
        ++end;
    SetSelection(offset + begin, offset + end);
}

void ResultsView::keyPressEvent(QKeyEvent *event) {
    // With nothing to edit, the movement keys scroll.
    static constexpr std::pair<QKeySequence::StandardKey, QAbstractSlider::SliderAction> Scrolls[] = {
        {QKeySequence::MoveToPreviousLine, QAbstractSlider::SliderSingleStepSub},
        {QKeySequence::MoveToNextLine, QAbstractSlider::SliderSingleStepAdd},
        {QKeySequence::MoveToPreviousPage, QAbstractSlider::SliderPageStepSub},
        {QKeySequence::MoveToNextPage, QAbstractSlider::SliderPageStepAdd},
        {QKeySequence::MoveToStartOfDocument, QAbstractSlider::SliderToMinimum},
        {QKeySequence::MoveToEndOfDocument, QAbstractSlider::SliderToMaximum},
    };
    if (event->matches(QKeySequence::Copy))
        return copy();
    if (event->matches(QKeySequence::SelectAll))
        return selectAll();
    for (const auto &[key, action] : Scrolls) {
        if (event->matches(key))
            return verticalScrollBar()->triggerAction(action);
    }
    event->ignore();  // Enter, Tab and the rest belong to the window
}

void ResultsView::contextMenuEvent(QContextMenuEvent *event) {
    QMenu menu(this);
    QAction *copyAction =
        menu.addAction(tr("&Copy") + QLatin1Char('\t') + QKeySequence(QKeySequence::Copy).toString(), this,
                       &ResultsView::copy);
    copyAction->setEnabled(SelectionStart() != SelectionEnd());
    menu.addSeparator();
    menu.addAction(tr("Select All") + QLatin1Char('\t') + QKeySequence(QKeySequence::SelectAll).toString(),
                   this, &ResultsView::selectAll);
    menu.exec(event->globalPos());
}

void ResultsView::focusInEvent(QFocusEvent *event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();  // the focus frame
}

void ResultsView::focusOutEvent(QFocusEvent *event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void ResultsView::changeEvent(QEvent *event) {
    if (event->type() == QEvent::FontChange)
        laid_.clear();
    QAbstractScrollArea::changeEvent(event);
}

}  // namespace results
