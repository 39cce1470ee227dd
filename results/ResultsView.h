// A read-only view of the results list that lays out and draws only the lines on screen.
#pragma once

#include <QAbstractScrollArea>
#include <QStringDecoder>

namespace results {
class ResultsList;
}
class QTextLayout;

// Looks and behaves like a read-only multi-line text box: vertical scroll bar, text selectable by
// mouse and keyboard shortcuts, copyable, readable by accessibility tools. The list may hold
// millions of lines; nothing here walks all of them except copying a selection that spans them.
class ResultsView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ResultsView(QWidget *parent);

    // The list must outlive the view; call ListChanged after every change to it.
    void SetList(const results::ResultsList *list);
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
    void copy() const;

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

private:
    qsizetype LineCount() const;
    qsizetype LineLength(qsizetype line) const;
    // Offset of a line's first character in the shown text.
    qsizetype LineOffset(qsizetype line) const;
    qsizetype LineAt(qsizetype offset) const;
    QString LineText(qsizetype line) const;
    int LineHeight() const;
    // Rows of text the view has room for; a long line takes several.
    int VisibleRows() const;
    void LayOut(QTextLayout &layout, qsizetype line) const;
    int RowsOf(qsizetype line) const;
    // The first line of the longest run of whole lines that ends with `last` and fits the view.
    qsizetype FirstLineShowing(qsizetype last) const;
    void UpdateScrollRange();
    void SelectionChanged();

    const results::ResultsList *list_ = nullptr;
    mutable QStringDecoder decoder_;
    qsizetype anchor_ = 0;
    qsizetype cursor_ = 0;
    bool dragging_ = false;
    qsizetype shownCount_ = 0;  // characters at the last change, to tell readers what was added
};
