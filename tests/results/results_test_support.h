// Helpers shared by the results tests: zlib streams made on the spot, Windows-1251 text, bulky text,
// lists holding a given text.
#pragma once

#include "ResultsFile.h"
#include "ResultsList.h"

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace results_test {

// A zlib stream whose parts each end on a sync flush, so the stream can be cut or damaged exactly
// where a part ends. partEnds[i] is the offset just after part i's flush.
struct PartedStream {
    std::string bytes;
    std::vector<std::size_t> partEnds;
};

// Compresses the parts one after another into one stream with the given level and window bits
// (15 for zlib, 31 for gzip). Each part but the last ends on a sync flush; the last finishes the
// stream.
PartedStream DeflateParts(const std::vector<std::string> &parts, int level = 9, int windowBits = 15);

// One complete zlib stream of text at level 9.
std::string Deflate(std::string_view text);

// The stream zlib's own one-shot compress2 makes of text at level 9: window bits 15, memory level 8
// and the default strategy.
std::string CompressInOneGo(std::string_view text);

// The whole content of a complete zlib stream; throws std::runtime_error when the stream is damaged,
// cut short or followed by other bytes.
std::string InflateExactly(std::string_view stream);

// UTF-8 text converted to Windows-1251 by the C library's iconv.
std::string Cp1251(std::string_view utf8);

// The results list's header line in Windows-1251, for the tests' tables. Written out here because a
// table is made before the library's own constant when the test's file is linked first.
inline const std::string Header = Cp1251("Имя   сложность ход");

// Lines of letters and digits picked at random from a fixed seed: text that hardly compresses.
std::string BulkyText(std::size_t lines, unsigned seed);

// A list holding the text, its breaks normalised, filled as a load fills it.
results::ResultsList ListOf(std::string_view text);

// The whole text a save compresses: the name line, then the list.
inline std::string FileText(const results::ResultsList &list, std::string_view lastPlayerName) {
    std::string text;
    for (std::string_view piece : results::ResultsFilePieces(list, lastPlayerName))
        text.append(piece);
    return text;
}

// Compresses a whole text as a save compresses its pieces.
inline void CompressText(std::string_view text, const std::function<bool(const char *, std::size_t)> &write) {
    results::CompressResults(std::span(&text, 1), write);
}

}  // namespace results_test
