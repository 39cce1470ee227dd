// Decompressing and compressing the results file with zlib's streaming API.
#include "ResultsFile.h"

#include "Adler32.h"

#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace results {

namespace {

// zlib counts both input and output bytes in uInt.
static_assert(std::max({MaxZlibPiece, InflateBlock, SaveBlock}) <= std::numeric_limits<uInt>::max());

// A zlib stream that is ended by End however its user is left, once its init has succeeded.
template <int (*End)(z_streamp)>
struct Stream {
    z_stream stream{};
    bool ready = false;
    Stream() = default;
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;
    ~Stream() {
        if (ready)
            End(&stream);
    }
};

// Feeds the next piece of input once zlib has taken all of the previous one.
void FeedInput(z_stream &stream, std::string_view input, std::size_t &fed) {
    if (stream.avail_in != 0 || fed == input.size())
        return;
    const std::size_t piece = std::min(input.size() - fed, MaxZlibPiece);
    stream.next_in = reinterpret_cast<const Bytef *>(input.data() + fed);
    stream.avail_in = static_cast<uInt>(piece);
    fed += piece;
}

// The most text deflate can make of one byte of its stream (a run of one byte: 258 bytes per
// two-bit code at best, and a little more for the block's framing).
constexpr std::size_t MaxDeflateRatio = 1032;

// The check value that ends a zlib stream, stored most significant byte first just before where
// inflate stopped reading.
std::uint32_t StoredCheck(const z_stream &stream) {
    const Bytef *end = stream.next_in;
    return std::uint32_t{end[-4]} << 24 | std::uint32_t{end[-3]} << 16 | std::uint32_t{end[-2]} << 8 |
           end[-1];
}

// Fills the list from the stream; returns false when the stream is damaged or its text goes on
// past MaxResultsText. ended tells whether the stream reached its end.
bool Inflate(z_stream &stream, std::string_view fileBytes, ResultsList &list, bool &ended) {
    // Room for all the text the file can give holds any text but one of lone breaks (each becomes
    // CR LF), and room costs only address space until it is written: made once up front, it spares
    // the text from being copied while it grows, and fresh memory from being touched for every copy.
    // Deflate packs at most MaxDeflateRatio bytes into one, so a small file gets small room. A block
    // may take the text past the cap before the cap is seen, so the room holds that too.
    ResultsList::Filler filler(
        list, std::min(MaxResultsText + 2 * InflateBlock, fileBytes.size() * MaxDeflateRatio));
    const auto block = std::make_unique_for_overwrite<char[]>(InflateBlock);
    std::size_t fed = 0;
    std::uint32_t check = 1;  // the Adler-32 of no text
    for (;;) {
        FeedInput(stream, fileBytes, fed);
        stream.next_out = reinterpret_cast<Bytef *>(block.get());
        stream.avail_out = static_cast<uInt>(InflateBlock);
        const int status = inflate(&stream, Z_NO_FLUSH);
        const std::string_view text(block.get(), InflateBlock - stream.avail_out);
        // zlib reports the output it wrote even on the call that finds the damage, and all of it
        // goes into the list.
        filler.Append(text);
        if (list.Text().size() > MaxResultsText) {
            list.Truncate(MaxResultsText - CutTextRoom);
            return false;
        }
        check = Adler32(check, text);
        if (status == Z_OK)
            continue;
        // A stream whose text does not match its check value is damaged, as zlib would report it.
        if (status == Z_STREAM_END && check != StoredCheck(stream)) {
            ended = false;
            return false;
        }
        // With room to write, Z_BUF_ERROR means the input ended first: the stream is used as far
        // as it went.
        ended = status == Z_STREAM_END;
        return status == Z_STREAM_END || status == Z_BUF_ERROR;
    }
}

}  // namespace

Loaded DecodeResults(std::string_view fileBytes) {
    Loaded loaded;
    Stream<inflateEnd> inflater;
    inflater.ready = inflateInit(&inflater.stream) == Z_OK;
    // Inflate verifies the check value itself, with a faster Adler-32 than zlib's own.
    if (!inflater.ready || inflateValidate(&inflater.stream, 0) != Z_OK) {
        loaded.Error = "error";
        return loaded;
    }
    bool intact;
    try {
        intact = Inflate(inflater.stream, fileBytes, loaded.List, loaded.Whole);
    } catch (const std::bad_alloc &) {
        // A text too large for this machine's memory is reported like a damaged file, without it
        // and without the memory it took.
        loaded.List.Clear();
        intact = false;
    }
    if (!intact) {
        loaded.Error = "error";
        return loaded;
    }
    // The first line is the last player's name, kept apart from the results.
    loaded.LastPlayerName = loaded.List.FirstLine();
    loaded.List.RemoveFirst();
    return loaded;
}

Loaded NoResultsFile() {
    Loaded fresh;
    fresh.List.Add(ResultsHeader);
    fresh.LastPlayerName = "Player";
    return fresh;
}

std::array<std::string_view, 3> ResultsFilePieces(const ResultsList &list, std::string_view lastPlayerName) {
    return {lastPlayerName, "\r\n", list.Text()};
}

void CompressResults(std::span<const std::string_view> pieces,
                     const std::function<bool(const char *, std::size_t)> &write) {
    Stream<deflateEnd> deflater;
    deflater.ready = deflateInit2(&deflater.stream, 9, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    if (!deflater.ready)
        throw ResultsError("error");
    z_stream &stream = deflater.stream;
    std::vector<char> block(SaveBlock);
    stream.next_out = reinterpret_cast<Bytef *>(block.data());
    stream.avail_out = static_cast<uInt>(block.size());
    std::size_t piece = 0, fed = 0;
    for (;;) {
        // Empty pieces and used-up ones are stepped over; zlib sees one continuous text.
        while (stream.avail_in == 0 && piece < pieces.size() && fed == pieces[piece].size()) {
            ++piece;
            fed = 0;
        }
        if (piece < pieces.size())
            FeedInput(stream, pieces[piece], fed);
        const bool last =
            piece == pieces.size() || (piece + 1 == pieces.size() && fed == pieces[piece].size());
        // The stream is finished once the last of the text has been handed over; zlib keeps
        // taking what is left of it on the following Z_FINISH calls.
        const int status = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
            throw ResultsError("error");
        const std::size_t filled = block.size() - stream.avail_out;
        if (filled != 0 && (stream.avail_out == 0 || status == Z_STREAM_END)) {
            if (!write(block.data(), filled))
                throw ResultsError("Stream write error");
            stream.next_out = reinterpret_cast<Bytef *>(block.data());
            stream.avail_out = static_cast<uInt>(block.size());
        }
        if (status == Z_STREAM_END)
            return;
    }
}

}  // namespace results
