// libFuzzer target over the results-file loader: any bytes load without throwing, keep exactly what zlib
// produced, stay in memory linear in it, and save to a file that loads back the same.
//
// The target is built with the codec's tiny blocks and cap (ZORVANDIKA_TINY_BLOCKS), so short
// inputs reach every block boundary and the cap. For every input:
// - DecodeResults returns; error is "" or "error", and "error" exactly when zlib itself finds the
//   stream damaged or its text, every break made CR LF, goes on past MaxResultsText (a stream cut
//   short, trailing bytes and an empty file are not damage);
// - the list holds exactly what zlib produced, every break made CR LF: all of it after damage (the
//   name line too, the name left empty), its first MaxResultsText - CutTextRoom bytes after too
//   much text, otherwise all but the first line, which is the name;
// - the list's text has CR LF breaks only, and LineCount, LineStart, Line and FirstLine agree with
//   it;
// - the list's room and the heap used while loading grow with the text, not beyond it;
// - for texts of up to RoundTripText bytes and for texts cut at the cap, saving what loaded and
//   loading the save gives the same name and list (see CheckSaveLoadsBack); other large ones
//   would spend most of the time in deflate.
#include "ResultsFile.h"
#include "ResultsList.h"

#define ZLIB_CONST
#include <zlib.h>

#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <span>
#include <string_view>

namespace {

// ---- Reporting -------------------------------------------------------------------------------

// At most this many bytes of a text are shown in a failure message.
constexpr std::size_t ShownBytes = 96;

// The bytes as a C string literal, cut after ShownBytes, with the full length.
std::string Show(std::string_view bytes) {
    std::string out = "\"";
    for (std::size_t i = 0; i < bytes.size() && i < ShownBytes; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += bytes.size() > ShownBytes ? "\"..." : "\"";
    return out + " (" + std::to_string(bytes.size()) + " bytes)";
}

// Where two texts first differ, for a failure message.
std::string Difference(std::string_view got, std::string_view expected) {
    const auto mismatch = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
    const auto at = static_cast<std::size_t>(mismatch.first - got.begin());
    const std::size_t from = at > 16 ? at - 16 : 0;
    return "first difference at byte " + std::to_string(at) + "\n  got      " + Show(got.substr(from)) +
           "\n  expected " + Show(expected.substr(from)) + "\n  (both shown from byte " +
           std::to_string(from) + ")";
}

[[noreturn]] void Fail(const char *file, int line, const char *condition, const std::string &detail) {
    std::fprintf(stderr, "\n%s:%d: results_fuzz: check failed: %s\n", file, line, condition);
    if (!detail.empty())
        std::fprintf(stderr, "  %s\n", detail.c_str());
    std::fflush(stderr);
    // A trap rather than assert, which NDEBUG would remove; libFuzzer saves the input as a crash.
    __builtin_trap();
}

// Checks a condition in every build; the detail is only worked out when the check fails.
#define FUZZ_CHECK(condition, detail)                       \
    do {                                                    \
        if (!(condition))                                   \
            Fail(__FILE__, __LINE__, #condition, (detail)); \
    } while (false)

// ---- zlib's own view of the input -------------------------------------------------------------

enum class StreamEnd { Complete, CutShort, Damaged, TooLong };

struct Inflated {
    StreamEnd end = StreamEnd::CutShort;
    std::size_t consumed = 0;  // input bytes zlib took
};

// An output block of an odd size, unlike the loader's, so that agreeing with it also shows that
// where zlib's output is cut into pieces makes no difference.
constexpr std::size_t ReferenceBlock = 4093;

// Inflates the input with zlib directly into bytes, pulling output until the stream ends, zlib
// reports damage, the input runs out, or the output has gone past MaxResultsText (and so has the
// text made of it).
Inflated InflateWithZlib(std::string_view input, std::string &bytes) {
    FUZZ_CHECK(input.size() <= UINT_MAX, "input too long for one zlib call");
    Inflated out;
    bytes.clear();
    z_stream stream{};
    FUZZ_CHECK(inflateInit(&stream) == Z_OK, "the harness could not start zlib");
    stream.next_in = reinterpret_cast<const Bytef *>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    char block[ReferenceBlock];
    for (;;) {
        stream.next_out = reinterpret_cast<Bytef *>(block);
        stream.avail_out = static_cast<uInt>(sizeof block);
        const int status = inflate(&stream, Z_NO_FLUSH);
        bytes.append(block, sizeof block - stream.avail_out);
        if (bytes.size() > results::MaxResultsText) {
            out.end = StreamEnd::TooLong;
            break;
        }
        if (status == Z_OK)
            continue;
        // With room left to write, Z_BUF_ERROR can only mean that the input ran out.
        out.end = status == Z_STREAM_END  ? StreamEnd::Complete
                  : status == Z_BUF_ERROR ? StreamEnd::CutShort
                                          : StreamEnd::Damaged;
        break;
    }
    out.consumed = input.size() - stream.avail_in;
    inflateEnd(&stream);
    return out;
}

// Every CR LF, lone CR and lone LF as one CR LF, written byte by byte and independently of the
// list's own scanning.
void NormalizeBreaks(std::string_view bytes, std::string &out) {
    out.clear();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            out += "\r\n";
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else if (bytes[i] == '\n') {
            out += "\r\n";
        } else {
            out += bytes[i];
        }
    }
}

// Lines of CR LF text as the list counts them: an empty remainder after the last break is not one.
std::size_t CountLines(std::string_view text) {
    std::size_t lines = 0;
    for (std::size_t at = 0; at < text.size(); ++lines) {
        const std::size_t end = text.find("\r\n", at);
        at = end == std::string_view::npos ? text.size() : end + 2;
    }
    return lines;
}

// The largest text whose save is checked to load back, but for texts cut at the cap; a deflate at
// level 9 and two loads of it would otherwise take most of each run.
constexpr std::size_t RoundTripText = 1024;

// What the list keeps of a normalised text that goes on past the cap: its first bytes, less one
// where the cut would split a CR LF.
std::string_view CutAtTheCap(std::string_view text) {
    std::size_t size = results::MaxResultsText - results::CutTextRoom;
    if (text[size - 1] == '\r')
        --size;
    return text.substr(0, size);
}

// ---- Heap use while loading ------------------------------------------------------------------

// The sanitizer allocator's hooks add up the bytes allocated and freed while tracking is on.
std::atomic<bool> tracking{false};
std::atomic<std::int64_t> liveBytes{0};
std::atomic<std::int64_t> peakBytes{0};

void OnMalloc(const volatile void *, std::size_t size) {
    if (!tracking.load(std::memory_order_relaxed))
        return;
    const std::int64_t now = liveBytes.fetch_add(static_cast<std::int64_t>(size), std::memory_order_relaxed) +
                             static_cast<std::int64_t>(size);
    std::int64_t peak = peakBytes.load(std::memory_order_relaxed);
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void OnFree(const volatile void *pointer) {
    if (!tracking.load(std::memory_order_relaxed))
        return;
    // Called before the block is released, so the allocator still knows its size.
    liveBytes.fetch_sub(static_cast<std::int64_t>(__sanitizer_get_allocated_size(pointer)),
                        std::memory_order_relaxed);
}

// The most heap the call had in use at once, counted from nothing when it began.
template <class Call>
std::int64_t PeakHeapDuring(Call call) {
    liveBytes = 0;
    peakBytes = 0;
    tracking = true;
    call();
    tracking = false;
    return peakBytes;
}

// ---- The loader's results --------------------------------------------------------------------

// The list's text has only CR LF breaks, and LineCount, LineStart, Line and FirstLine agree with
// the text.
void CheckListShape(const results::ResultsList &list) {
    const std::string &text = list.Text();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r')
            FUZZ_CHECK(i + 1 < text.size() && text[i + 1] == '\n',
                       "CR without LF at byte " + std::to_string(i) + " of " + Show(text));
        if (text[i] == '\n')
            FUZZ_CHECK(i > 0 && text[i - 1] == '\r',
                       "LF without CR at byte " + std::to_string(i) + " of " + Show(text));
    }
    std::size_t index = 0;
    for (std::size_t at = 0; at < text.size(); ++index) {
        std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos)
            end = text.size();
        FUZZ_CHECK(index < list.LineCount(), "LineCount " + std::to_string(list.LineCount()) +
                                                 " but the text has more lines: " + Show(text));
        FUZZ_CHECK(list.LineStart(index) == at, "LineStart(" + std::to_string(index) + ") is " +
                                                    std::to_string(list.LineStart(index)) +
                                                    ", the text has " + std::to_string(at));
        const std::string_view expected = std::string_view(text).substr(at, end - at);
        FUZZ_CHECK(list.Line(index) == expected, "Line(" + std::to_string(index) + ") is " +
                                                     Show(list.Line(index)) + ", the text has " +
                                                     Show(expected));
        at = end == text.size() ? end : end + 2;
    }
    FUZZ_CHECK(list.LineCount() == index, "LineCount " + std::to_string(list.LineCount()) +
                                              " but the text has " + std::to_string(index) +
                                              " lines: " + Show(text));
    FUZZ_CHECK(list.FirstLine() == (index == 0 ? std::string_view() : list.Line(0)),
               "FirstLine " + Show(list.FirstLine()));
}

results::Loaded Decode(std::string_view fileBytes) {
    try {
        return results::DecodeResults(fileBytes);
    } catch (const std::exception &error) {
        Fail(__FILE__, __LINE__, "DecodeResults does not throw", error.what());
    } catch (...) {
        Fail(__FILE__, __LINE__, "DecodeResults does not throw", "a non-standard exception");
    }
}

// A save of whatever a load gave, the name and the list, is a file that loads back exactly the
// same. This holds for every input, not only for files the game wrote:
// - the name never holds a CR or LF (it is a line), so the save's first break ends it again;
// - the list's text is already normalised, so loading it again changes no byte of it, wherever
//   the loader's blocks cut it (a CR LF split between two blocks is still one break);
// - a list that does not end with a break is saved as it is and comes back so;
// - an empty file loads as name "" and an empty list, saves as "\r\n", and loads back the same;
// - a damaged file loads with an empty name and its name line at the top of the list; saved, it
//   becomes "\r\n" and that list, and loads back the same. (So once such a file has been saved,
//   its old name line stays a line of the list: the load keeps the bytes, not the meaning.)
// - a text cut at the cap keeps room below the cap for the name line, so its save loads whole.
void CheckSaveLoadsBack(const results::Loaded &loaded) {
    const std::string &list = loaded.List.Text();
    const std::string &name = loaded.LastPlayerName;
    std::string text;
    static std::string file;
    static std::string fromPieces;
    file.clear();
    fromPieces.clear();
    const auto collect = [](std::string &into) {
        return [&into](const char *data, std::size_t size) {
            FUZZ_CHECK(size > 0 && size <= results::SaveBlock,
                       "a block of " + std::to_string(size) + " bytes");
            into.append(data, size);
            return true;
        };
    };
    try {
        const auto pieces = results::ResultsFilePieces(loaded.List, name);
        text.clear();
        for (const std::string_view piece : pieces)
            text.append(piece);
        const std::string_view joined = text;
        results::CompressResults(std::span(&joined, 1), collect(file));
        // The game saves the pieces without joining them first; that must make the same file.
        results::CompressResults(pieces, collect(fromPieces));
    } catch (const std::exception &error) {
        Fail(__FILE__, __LINE__, "saving does not throw", error.what());
    }
    FUZZ_CHECK(fromPieces == file,
               "saving the pieces gives " + Show(fromPieces) + ", saving the joined text " + Show(file));
    FUZZ_CHECK(text.size() == name.size() + 2 + list.size() && text.starts_with(name) &&
                   std::string_view(text).substr(name.size()).starts_with("\r\n") && text.ends_with(list),
               Difference(text, name + "\r\n" + list));

    // One complete zlib stream at level 9 holding exactly that text.
    FUZZ_CHECK(file.size() >= 2 && static_cast<unsigned char>(file[0]) == 0x78 &&
                   static_cast<unsigned char>(file[1]) == 0xDA,
               "zlib header " + Show(std::string_view(file).substr(0, 2)));
    static std::string savedText;
    const Inflated saved = InflateWithZlib(file, savedText);
    FUZZ_CHECK(saved.end == StreamEnd::Complete && saved.consumed == file.size(),
               "the saved file is not exactly one complete zlib stream");
    FUZZ_CHECK(savedText == text, Difference(savedText, text));

    const results::Loaded again = Decode(file);
    FUZZ_CHECK(again.Error.empty(), "reloading the save gave error " + Show(again.Error));
    FUZZ_CHECK(again.LastPlayerName == name,
               "name " + Show(name) + " came back as " + Show(again.LastPlayerName));
    FUZZ_CHECK(again.List.Text() == list, Difference(again.List.Text(), list));
    CheckListShape(again.List);
}

// ---- Memory limits ---------------------------------------------------------------------------

// Before it knows what the stream holds, DecodeResults makes room for MaxResultsText bytes of
// text and the two blocks' worth it may go past the cap by; room costs address space only until
// it is written, but the list keeps it whatever the stream held. Everything else must grow with the text
// itself, which is measured after its breaks are made CR LF: a text of lone LFs doubles.

// The most room DecodeResults makes for a text before it knows the text.
constexpr std::size_t MaxRoom = results::MaxResultsText + 2 * results::InflateBlock;
// zlib's state (about 7 KiB) and window (32 KiB) and the loader's output block.
constexpr std::int64_t FixedHeap = 48 << 10;
// What one mark of the list's sparse index costs: a line number and an offset.
constexpr std::size_t MarkSize = 2 * sizeof(std::size_t);
// The short-string buffer, and the rounding up of a small first allocation.
constexpr std::size_t SmallText = 32;

// The list's text is never more than twice the largest text it held (the name line included)
// or the room made for it at the start; the heap in use while loading stays within the room,
// zlib's fixed amount, three bytes per byte of text (a text that doubles, while it is copied) and
// three times the marks the sparse index may need: one per MarkLines lines or MarkBytes bytes.
// An index of a line start per line would break it for a text of short lines.
void CheckMemory(const results::Loaded &loaded, std::int64_t peak, std::size_t fileSize, std::size_t fullText,
                 std::size_t lines) {
    const std::size_t capacity = loaded.List.Text().capacity();
    const std::size_t allowed = std::max(2 * fullText, MaxRoom) + SmallText;
    FUZZ_CHECK(capacity <= allowed, "the list keeps " + std::to_string(capacity) +
                                        " bytes of room for a text of " + std::to_string(fullText) +
                                        " bytes from a file of " + std::to_string(fileSize) + " bytes");
    // The hooks must have seen the text's own allocation, or the next check would prove nothing.
    if (capacity >= SmallText)
        FUZZ_CHECK(peak > static_cast<std::int64_t>(capacity), "the heap hooks missed the list's allocation");
    const std::int64_t peakAllowed =
        FixedHeap + static_cast<std::int64_t>(MaxRoom + 3 * fullText +
                                              3 * MarkSize *
                                                  (lines / results::ResultsList::MarkLines +
                                                   fullText / results::ResultsList::MarkBytes + 1));
    FUZZ_CHECK(peak <= peakAllowed, "loading used up to " + std::to_string(peak) +
                                        " bytes of heap for a text of " + std::to_string(fullText) +
                                        " bytes in " + std::to_string(lines) + " lines from a file of " +
                                        std::to_string(fileSize) + " bytes (allowed " +
                                        std::to_string(peakAllowed) + ")");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    if (__sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) == 0) {
        std::fprintf(stderr, "results_fuzz: cannot install the heap hooks\n");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    // Kept from run to run, so that their memory is not allocated and faulted in afresh each time.
    static std::string inflated;
    static std::string full;
    const Inflated reference = InflateWithZlib(input, inflated);
    NormalizeBreaks(inflated, full);

    results::Loaded loaded;
    const std::int64_t peak = PeakHeapDuring([&] { loaded = Decode(input); });

    // Damage is reported exactly when zlib finds it or the text goes on past the cap, and only with
    // the one message.
    const bool tooLong = full.size() > results::MaxResultsText;
    const bool damaged = reference.end == StreamEnd::Damaged || tooLong;
    FUZZ_CHECK(loaded.Error.empty() || loaded.Error == "error", "error " + Show(loaded.Error));
    FUZZ_CHECK(loaded.Error.empty() == !damaged, loaded.Error.empty()
                                                     ? "zlib finds damage or too much text, the loader none"
                                                     : "the loader reports damage, zlib finds none");
    CheckListShape(loaded.List);

    const std::string &list = loaded.List.Text();
    if (!loaded.Error.empty()) {
        // Every byte zlib produced before the damage stays in the list, the name line too; a text
        // past the cap is cut below it.
        FUZZ_CHECK(loaded.LastPlayerName.empty(), "name " + Show(loaded.LastPlayerName));
        const std::string_view kept = tooLong ? CutAtTheCap(full) : std::string_view(full);
        FUZZ_CHECK(list == kept, Difference(list, kept));
    } else {
        // The first line is the name, the rest is the list as zlib produced it.
        const std::size_t nameEnd = std::min(full.find("\r\n"), full.size());
        const std::string_view name = std::string_view(full).substr(0, nameEnd);
        const std::string_view rest = std::string_view(full).substr(std::min(nameEnd + 2, full.size()));
        FUZZ_CHECK(loaded.LastPlayerName == name, Difference(loaded.LastPlayerName, name));
        FUZZ_CHECK(list == rest, Difference(list, rest));
    }
    FUZZ_CHECK(loaded.LastPlayerName.find_first_of("\r\n") == std::string::npos,
               "name " + Show(loaded.LastPlayerName));

    CheckMemory(loaded, peak, size, full.size(), CountLines(full));
    if (full.size() <= RoundTripText || tooLong)
        CheckSaveLoadsBack(loaded);
    return 0;
}
