// zlib, iconv, random-text and list helpers for building the results tests' fixtures.
#include "results_test_support.h"

#define ZLIB_CONST
#include <zlib.h>

#include <iconv.h>

#include <random>
#include <stdexcept>

namespace results_test {

// One z_stream runs through all the parts, so a later part can refer back to text of an earlier
// one and cannot be inflated alone. An empty list of parts never reaches Z_FINISH and gives no
// bytes at all.
PartedStream DeflateParts(const std::vector<std::string> &parts, int level, int windowBits) {
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    PartedStream result;
    char block[4096];
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // A single part gets Z_FINISH at once, so Deflate's streams hold no sync flush.
        const int flush = i + 1 == parts.size() ? Z_FINISH : Z_SYNC_FLUSH;
        stream.next_in = reinterpret_cast<const Bytef *>(parts[i].data());
        stream.avail_in = static_cast<uInt>(parts[i].size());
        int status;
        // Z_SYNC_FLUSH is done when output room is left over; Z_FINISH when the stream has ended.
        do {
            stream.next_out = reinterpret_cast<Bytef *>(block);
            stream.avail_out = sizeof block;
            status = deflate(&stream, flush);
            // Z_BUF_ERROR only means there was nothing left to do, as when the last call filled
            // the block exactly or an empty part follows a flushed one. The block then stays empty
            // and the sync loop ends.
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
                deflateEnd(&stream);
                throw std::runtime_error("deflate failed");
            }
            result.bytes.append(block, sizeof block - stream.avail_out);
        } while (flush == Z_FINISH ? status != Z_STREAM_END : stream.avail_out == 0);
        result.partEnds.push_back(result.bytes.size());
    }
    deflateEnd(&stream);
    return result;
}

std::string Deflate(std::string_view text) { return DeflateParts({std::string(text)}).bytes; }

std::string CompressInOneGo(std::string_view text) {
    // compressBound gives the worst-case length; compress2 overwrites size with the real one, to
    // which the string is then cut.
    uLongf size = compressBound(text.size());
    std::string stream(size, '\0');
    if (compress2(reinterpret_cast<Bytef *>(stream.data()), &size,
                  reinterpret_cast<const Bytef *>(text.data()), text.size(), 9) != Z_OK)
        throw std::runtime_error("compress2 failed");
    stream.resize(size);
    return stream;
}

std::string InflateExactly(std::string_view input) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        throw std::runtime_error("inflateInit failed");
    stream.next_in = reinterpret_cast<const Bytef *>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    std::string out;
    char block[65536];
    int status;
    // Input that is cut short ends the loop too: with nothing left to read, inflate stops
    // returning Z_OK.
    do {
        stream.next_out = reinterpret_cast<Bytef *>(block);
        stream.avail_out = sizeof block;
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(block, sizeof block - stream.avail_out);
    } while (status == Z_OK);
    // Bytes left in avail_in after Z_STREAM_END are data following the stream.
    const bool whole = status == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    if (!whole)
        throw std::runtime_error("not exactly one complete zlib stream, inflate status " +
                                 std::to_string(status));
    return out;
}

std::string Cp1251(std::string_view utf8) {
    const iconv_t converter = iconv_open("CP1251", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("iconv cannot convert UTF-8 to CP1251 here");
    std::string in(utf8);
    // Windows-1251 takes one byte per character and UTF-8 at least one, so the input's length is
    // always enough. "Оля" is 6 bytes in and 3 out, leaving outLeft at 3 to trim.
    std::string out(in.size(), '\0');
    char *inPtr = in.data();
    std::size_t inLeft = in.size();
    char *outPtr = out.data();
    std::size_t outLeft = out.size();
    const std::size_t converted = iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(converter);
    if (converted == static_cast<std::size_t>(-1) || inLeft != 0)
        throw std::runtime_error("text has no Windows-1251 form");
    out.resize(out.size() - outLeft);
    return out;
}

// Each line is 62 bytes with its break, so 100 lines make 6200.
std::string BulkyText(std::size_t lines, unsigned seed) {
    static constexpr std::string_view Alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::mt19937 random(seed);
    // Both bounds are inclusive, hence the minus one.
    std::uniform_int_distribution<std::size_t> pick(0, Alphabet.size() - 1);
    std::string text;
    for (std::size_t line = 0; line < lines; ++line) {
        for (int i = 0; i < 60; ++i)
            text += Alphabet[pick(random)];
        text += "\r\n";
    }
    return text;
}

results::ResultsList ListOf(std::string_view text) {
    results::ResultsList list;
    // The Filler is a temporary, destroyed at the end of this statement, before the list is
    // returned.
    results::ResultsList::Filler(list, text.size()).Append(text);
    return list;
}

}  // namespace results_test
