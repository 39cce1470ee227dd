// The list of finished games as one Windows-1251 text with CR LF line breaks and an index of its lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace results {

// The list's first line: "Имя   сложность ход" (name, difficulty, moves) in Windows-1251.
extern const std::string ResultsHeader;

// The text is kept whole because it is saved and shown as one piece; the line index lets a view
// draw only the lines it can see. Every break inside the text is CR LF: whatever comes in is
// normalised on the way, so the index can rely on two-byte breaks.
//
// The index is sparse: it marks the start of a line every MarkLines lines, and sooner where the
// lines since the last mark hold MarkBytes bytes or more. A line is found from the mark before it
// by stepping over at most MarkLines breaks in less than MarkBytes bytes, so finding any line, or
// its end, costs the same however long the lines are; and the index costs a small part of the text
// even for a text of nothing but breaks.
class ResultsList {
public:
    const std::string &Text() const { return text_; }

    // Appends a line. After a final break the line gets its own break; after an unfinished last
    // line the break goes before it and the text keeps ending without one, as it came. Breaks
    // inside the line are normalised as a Filler does, so it may add several lines.
    void Add(std::string_view line);

    // The text up to the first break, all of it when there is none; empty on an empty list.
    std::string FirstLine() const;

    // Removes the first line and its break; an empty list stays empty.
    void RemoveFirst();

    // Empties the list and gives its memory back.
    void Clear();

    // Keeps the text's first `size` bytes, one fewer where the cut would split a CR LF.
    void Truncate(std::size_t size);

    // Lines of the text; an empty remainder after the last break is not a line.
    std::size_t LineCount() const { return breaks_ + (AtLineStart() ? 0 : 1); }

    // Offset in Text() of line i's first byte (i < LineCount()).
    std::size_t LineStart(std::size_t i) const;

    // Line i (i < LineCount()) without its break; valid until the list changes.
    std::string_view Line(std::size_t i) const;

    // The most lines and the most bytes between two marks of the index.
    static constexpr std::size_t MarkLines = 32;
    static constexpr std::size_t MarkBytes = 4096;

    class Filler;

private:
    // A line's number and the offset of its first byte.
    struct Mark {
        std::size_t line = 0;
        std::size_t offset = 0;
    };

    bool AtLineStart() const { return text_.empty() || text_.back() == '\n'; }
    void AppendBreak();
    // Counts a break that has just been written; `next` is where the line after it starts.
    void NoteBreak(std::size_t next);
    // Appends bytes whose breaks may be of any kind, normalising them and indexing new lines.
    void AppendNormalized(std::string_view bytes);

    std::string text_;
    // CR LF pairs in text_: the lines that have ended.
    std::size_t breaks_ = 0;
    // Marks of lines after the first (which starts at 0), ascending; see the class comment.
    std::vector<Mark> marks_;
};

// Fills a list with text that arrives in pieces, as from a decompressor, without gathering the
// pieces first. CR LF, a lone CR and a lone LF each become one CR LF break; a CR that ends one piece
// and an LF that starts the next are one break.
class ResultsList::Filler {
public:
    // Empties the list and makes room for about expectedSize bytes: room only, which costs no
    // memory until it is written, and saves copying the text as it grows.
    Filler(ResultsList &list, std::size_t expectedSize);

    void Append(std::string_view piece);

private:
    ResultsList &list_;
    bool afterCr_ = false;
};

}  // namespace results
