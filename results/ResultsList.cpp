// The results list: normalising breaks and keeping the line index in step with the text.
#include "ResultsList.h"

#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <functional>

namespace results {

// "Имя   сложность ход" in Windows-1251.
const std::string ResultsHeader = "\xC8\xEC\xFF   \xF1\xEB\xEE\xE6\xED\xEE\xF1\xF2\xFC \xF5\xEE\xE4";

namespace {

constexpr std::string_view Break = "\r\n";

bool IsBreakByte(char c)
{
    return c == '\r' || c == '\n';
}

// CR and LF are the only bytes below this that matter here; tabs and the like are rare in text.
constexpr unsigned char ControlLimit = 14;
static_assert('\r' < ControlLimit && '\n' < ControlLimit);

// The first byte below ControlLimit, or end. Long lists are mostly text between breaks, so eight
// bytes are tested at a time.
const char *FindControlByte(const char *p, const char *end)
{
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

} // namespace

void ResultsList::AppendBreak()
{
    // A break at the start of a line ends an empty line, which still counts.
    if (AtLineStart())
        lineStarts_.push_back(text_.size());
    text_ += Break;
}

void ResultsList::AppendNormalized(std::string_view bytes)
{
    if (bytes.empty())
        return;
    if (AtLineStart())
        lineStarts_.push_back(text_.size());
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
        lineStarts_.push_back(text_.size() + static_cast<std::size_t>(p - copied));
    }
    text_.append(copied, end);
    // A start at the very end belongs to a line that has not begun.
    assert(!lineStarts_.empty());
    if (lineStarts_.back() == text_.size())
        lineStarts_.pop_back();
}

void ResultsList::SetText(std::string_view text)
{
    // Built aside so that a view into this very list stays valid while it is read.
    ResultsList fresh;
    Filler(fresh, text.size()).Append(text);
    *this = std::move(fresh);
}

void ResultsList::Add(std::string_view line)
{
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

void ResultsList::InsertFirst(std::string_view line)
{
    ResultsList first;
    first.AppendNormalized(line);
    first.AppendBreak();
    const std::size_t shift = first.text_.size();
    for (std::size_t &start : lineStarts_)
        start += shift;
    lineStarts_.insert(lineStarts_.begin(), first.lineStarts_.begin(), first.lineStarts_.end());
    text_.insert(0, first.text_);
}

std::string ResultsList::FirstLine() const
{
    return LineCount() == 0 ? std::string() : std::string(Line(0));
}

void ResultsList::RemoveFirst()
{
    if (LineCount() == 0)
        return;
    const std::size_t removed = LineCount() > 1 ? lineStarts_[1] : text_.size();
    text_.erase(0, removed);
    lineStarts_.erase(lineStarts_.begin());
    for (std::size_t &start : lineStarts_)
        start -= removed;
}

void ResultsList::Clear()
{
    text_.clear();
    lineStarts_.clear();
}

ResultsList::Filler::Filler(ResultsList &list, std::size_t expectedSize) : list_(list)
{
    list_.Clear();
    list_.text_.reserve(expectedSize);
    // Results lines are rarely shorter than this, so the index seldom has to grow either.
    constexpr std::size_t ShortLine = 16;
    list_.lineStarts_.reserve(expectedSize / ShortLine);
}

void ResultsList::Filler::Append(std::string_view piece)
{
    if (piece.empty())
        return;
    // The CR that ended the last piece already stands for this break.
    if (afterCr_ && piece.front() == '\n')
        piece.remove_prefix(1);
    afterCr_ = piece.ends_with('\r');
    list_.AppendNormalized(piece);
}

std::string_view ResultsList::Line(std::size_t i) const
{
    assert(i < LineCount());
    const std::size_t begin = lineStarts_[i];
    std::size_t end = text_.size();
    if (i + 1 < LineCount())
        end = lineStarts_[i + 1] - Break.size();
    else if (text_.back() == '\n')
        end -= Break.size();
    return std::string_view(text_).substr(begin, end - begin);
}

} // namespace results
