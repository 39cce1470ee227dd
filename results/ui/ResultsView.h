// A read-only view of the results list that lays out and draws only the lines on screen.
#pragma once

#include <QAbstractScrollArea>
#include <QClipboard>
#include <QStringDecoder>
#include <memory>
#include <vector>

class QPainter;
class QTextLayout;

namespace results {

class ResultsList;

// Looks and behaves like a read-only multi-line text box: vertical scroll bar, text selectable by
// mouse and keyboard shortcuts, copyable, readable by accessibility tools. The list may hold
// millions of lines, and a line millions of characters; nothing here walks all of them, or all of
// such a line, except copying a selection that spans them.
class ResultsView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ResultsView(QWidget *parent);
    ~ResultsView() override;

    // The list must outlive the view; call ListChanged after every change to it.
    void SetList(const ResultsList *list);
    // Redraws after a change; `showEnd` scrolls so the last line is in view (a line was added),
    // otherwise the view goes back to the top (the list was replaced or cleared).
    void ListChanged(bool showEnd);

    // The text as shown: the lines joined by line feeds, with no break after the last.
    qsizetype CharacterCount() const;
    QString TextRange(qsizetype from, qsizetype to) const;
    QString toPlainText() const { return TextRange(0, CharacterCount()); }

    // The selection as character offsets into the shown text; empty when both are equal.
    qsizetype SelectionStart() const { return std::min(anchor_, cursor_); }
    qsizetype SelectionEnd() const { return std::max(anchor_, cursor_); }
    void SetSelection(qsizetype anchor, qsizetype cursor);
    QString selectedText() const { return TextRange(SelectionStart(), SelectionEnd()); }
    void selectAll();
    void copy();

    // Character offset under a viewport point, and the box of a character in viewport coordinates.
    qsizetype OffsetAt(QPoint point) const;
    QRect CharacterRect(qsizetype offset) const;
    // Scrolls so that the line holding the offset is in view.
    void ShowOffset(qsizetype offset);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    qsizetype LineCount() const;
    qsizetype LineLength(qsizetype line) const;
    // Offset of a line's first character in the shown text.
    qsizetype LineOffset(qsizetype line) const;
    qsizetype LineAt(qsizetype offset) const;
    int LineHeight() const;
    // Rows of text the view has room for; a long line takes several.
    int VisibleRows() const;

    // Characters [begin, end) of a line, laid out on their own: a long line is cut into pieces so
    // that no layout grows with the line's length (PieceLength in the source).
    struct Piece {
        qsizetype begin;
        qsizetype end;
    };
    // The piece of the line that starts at `begin`.
    Piece PieceAt(qsizetype line, qsizetype begin) const;
    // The piece of the line that holds `column`; the last piece for a column past the end.
    Piece PieceHolding(qsizetype line, qsizetype column) const;
    QString PieceText(qsizetype line, Piece piece) const;
    // The piece laid out at the view's width: from the pieces laid out last, or afresh.
    const QTextLayout &LaidOut(qsizetype line, Piece piece) const;
    // Lays out the line's pieces in order and hands each to visit(layout, piece), until visit
    // returns false or the line ends.
    template <class Visit>
    void ForEachPiece(qsizetype line, Visit visit) const;
    // The line's rows, counted only until they pass atMost.
    int RowsOf(qsizetype line, int atMost) const;
    // Draws a laid-out piece whose first character is at `offset` in the shown text, with the
    // selection on it; `endsLine` when the line's break comes after it.
    void DrawPiece(QPainter &painter, const QTextLayout &layout, qsizetype offset, bool endsLine,
                   int top) const;
    // The first line of the longest run of whole lines that ends with `last` and fits the view.
    qsizetype FirstLineShowing(qsizetype last) const;
    void UpdateScrollRange();
    // Puts the selection on the clipboard given, where there is one.
    void CopySelection(QClipboard::Mode mode);
    void SelectionChanged();

    const ResultsList *list_ = nullptr;
    mutable QStringDecoder decoder_;
    // The pieces laid out last, the latest at the back. Counting the rows for the scroll range,
    // drawing and hit-testing go over the same few pieces, which are laid out once for all of them;
    // forgotten when the list or the font changes.
    struct Laid {
        qsizetype line;
        qsizetype begin;
        int width;
        std::unique_ptr<QTextLayout> layout;
    };
    mutable std::vector<Laid> laid_;
    qsizetype anchor_ = 0;
    qsizetype cursor_ = 0;
    bool dragging_ = false;
    qsizetype shownCount_ = 0;  // characters at the last change, to tell readers what was added
};

}  // namespace results
