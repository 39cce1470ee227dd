// The results list: normalising breaks and keeping the line index in step with the text.
#include "ResultsList.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>

#include "Invariant.h"

namespace results {

// "Имя   сложность ход" in Windows-1251.
const std::string ResultsHeader = "\xC8\xEC\xFF   \xF1\xEB\xEE\xE6\xED\xEE\xF1\xF2\xFC \xF5\xEE\xE4";

namespace {

constexpr std::string_view Break = "\r\n";

bool IsBreakByte(char c) { return c == '\r' || c == '\n'; }

// CR and LF are the only bytes below this that matter here; tabs and the like are rare in text.
constexpr unsigned char ControlLimit = 14;
static_assert('\r' < ControlLimit && '\n' < ControlLimit);

// The first byte below ControlLimit, or end. Long lists are mostly text between breaks, so eight
// bytes are tested at a time.
const char *FindControlByte(const char *p, const char *end) {
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t Ones = 0x0101010101010101;
        constexpr std::uint64_t HighBits = 0x8080808080808080;
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            // The lowest byte flagged here is the first one below the limit; flags above it may
            // be false, so only the lowest is used.
            const std::uint64_t below = (word - Ones * ControlLimit) & ~word & HighBits;
            if (below != 0)
                return p + std::countr_zero(below) / 8;
            p += 8;
        }
    }
    while (p != end && static_cast<unsigned char>(*p) >= ControlLimit)
        ++p;
    return p;
}

}  // namespace

void ResultsList::NoteBreak(std::size_t next) {
    ++breaks_;
    const Mark last = marks_.empty() ? Mark{} : marks_.back();
    if (breaks_ - last.line >= MarkLines || next - last.offset >= MarkBytes)
        marks_.push_back({breaks_, next});
}

void ResultsList::AppendBreak() {
    text_ += Break;
    NoteBreak(text_.size());
}

void ResultsList::AppendNormalized(std::string_view bytes) {
    // Text that already has CR LF breaks is copied in long runs; only a lone CR or LF interrupts a
    // run to be written out as CR LF. Bytes before `copied` are in the text already.
    const char *const end = bytes.data() + bytes.size();
    const char *copied = bytes.data();
    for (const char *p = FindControlByte(copied, end); p != end; p = FindControlByte(p, end)) {
        if (*p == '\r' && p + 1 != end && p[1] == '\n') {
            p += Break.size();
        } else if (IsBreakByte(*p)) {
            text_.append(copied, p);
            text_ += Break;
            copied = ++p;
        } else {
            ++p;
            continue;
        }
        NoteBreak(text_.size() + static_cast<std::size_t>(p - copied));
    }
    text_.append(copied, end);
}

void ResultsList::Add(std::string_view line) {
    const std::less<const char *> before;
    if (!before(line.data(), text_.data()) && before(line.data(), text_.data() + text_.size())) {
        // The line is a view into this text (say, one of its own lines): growing the text would
        // pull it from under us, so it is copied first.
        Add(std::string(line));
        return;
    }
    if (AtLineStart()) {
        AppendNormalized(line);
        AppendBreak();
    } else {
        AppendBreak();
        AppendNormalized(line);
    }
}

std::string ResultsList::FirstLine() const { return LineCount() == 0 ? std::string() : std::string(Line(0)); }

void ResultsList::RemoveFirst() {
    if (LineCount() <= 1) {
        Clear();
        return;
    }
    const std::size_t removed = LineStart(1);
    text_.erase(0, removed);
    --breaks_;
    // Every mark moves up a line; the one of the old second line is now that of the first, which
    // needs none.
    for (Mark &mark : marks_) {
        --mark.line;
        mark.offset -= removed;
    }
    if (!marks_.empty() && marks_.front().line == 0)
        marks_.erase(marks_.begin());
}

void ResultsList::Clear() {
    // Swapped out rather than cleared: a cleared string keeps its buffer, however large.
    std::string().swap(text_);
    std::vector<Mark>().swap(marks_);
    breaks_ = 0;
}

void ResultsList::Truncate(std::size_t size) {
    if (size >= text_.size())
        return;
    // Every CR in the text begins a CR LF.
    if (size > 0 && text_[size - 1] == '\r')
        --size;
    breaks_ -= static_cast<std::size_t>(
        std::count(text_.begin() + static_cast<std::ptrdiff_t>(size), text_.end(), '\n'));
    // A mark at the new end stays: it is where the next line added will start.
    marks_.erase(std::upper_bound(marks_.begin(), marks_.end(), size,
                                  [](std::size_t offset, const Mark &mark) { return offset < mark.offset; }),
                 marks_.end());
    text_.resize(size);
}

ResultsList::Filler::Filler(ResultsList &list, std::size_t expectedSize) : list_(list) {
    list_.Clear();
    list_.text_.reserve(expectedSize);
}

void ResultsList::Filler::Append(std::string_view piece) {
    if (piece.empty())
        return;
    // The CR that ended the last piece already stands for this break.
    if (afterCr_ && piece.front() == '\n')
        piece.remove_prefix(1);
    afterCr_ = piece.ends_with('\r');
    list_.AppendNormalized(piece);
}

std::size_t ResultsList::LineStart(std::size_t i) const {
    base::Expect(i < LineCount(), "a line of the list");
    // The last mark at or before line i, then on from it break by break.
    const auto after = std::upper_bound(marks_.begin(), marks_.end(), i,
                                        [](std::size_t line, const Mark &mark) { return line < mark.line; });
    const Mark from = after == marks_.begin() ? Mark{} : *std::prev(after);
    std::size_t start = from.offset;
    for (std::size_t line = from.line; line < i; ++line) {
        const void *br = std::memchr(text_.data() + start, '\n', text_.size() - start);
        base::Expect(br != nullptr, "a break after every line before the one asked for");
        start = static_cast<std::size_t>(static_cast<const char *>(br) - text_.data()) + 1;
    }
    return start;
}

std::string_view ResultsList::Line(std::size_t i) const {
    const std::size_t begin = LineStart(i);
    std::size_t end = text_.size();
    if (i < breaks_) {
        // A line that is long enough to matter has the next line marked, which saves reading it.
        const auto next =
            std::lower_bound(marks_.begin(), marks_.end(), i + 1,
                             [](const Mark &mark, std::size_t line) { return mark.line < line; });
        if (next != marks_.end() && next->line == i + 1) {
            end = next->offset - Break.size();
        } else {
            const void *br = std::memchr(text_.data() + begin, '\n', text_.size() - begin);
            base::Expect(br != nullptr, "a break at the end of a line that is not the last");
            end = static_cast<std::size_t>(static_cast<const char *>(br) - text_.data()) - 1;
        }
    }
    return std::string_view(text_).substr(begin, end - begin);
}

}  // namespace results
