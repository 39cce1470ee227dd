// The results file's bytes: a zlib stream of the last player's name line followed by the results list.
#pragma once

#include "ResultsList.h"

#include <cstddef>
#include <array>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace results {

inline constexpr char ResultsFileName[] = "Zorvandika.result";

// How much text a load takes, and how zlib's work is cut up. The fuzzing build makes them tiny
// (ZORVANDIKA_TINY_BLOCKS), so that inputs of a few dozen bytes reach every block boundary and the
// cap, and no input costs more than a few kilobytes of text.
#ifdef ZORVANDIKA_TINY_BLOCKS
inline constexpr std::size_t MaxResultsText = 4096;
inline constexpr std::size_t CutTextRoom = 512;
inline constexpr std::size_t InflateBlock = 61;
inline constexpr std::size_t SaveBlock = 97;
inline constexpr std::size_t MaxZlibPiece = 29;
#else
// A million results are about 14 MB of text; a file whose text goes on past this cap is not a
// results list but damage, however well it inflates (a few kilobytes of zlib data can claim
// gigabytes). The cap counts the text as the list keeps it, every break made CR LF, which is
// also the text a save writes.
inline constexpr std::size_t MaxResultsText = std::size_t(64) << 20;
// A text cut at the cap keeps this much less than the cap: room for the name line a save puts in
// front of it and for the lines of far more games than a run can add, so that the file the game
// saves of it loads whole again.
inline constexpr std::size_t CutTextRoom = std::size_t(1) << 20;
// Bytes zlib hands out per call: large enough that a call is worth making, small enough to stay in
// the cache on their way into the list.
inline constexpr std::size_t InflateBlock = 256 * 1024;
// The largest block a saved file is written in.
inline constexpr std::size_t SaveBlock = 65536;
// zlib counts bytes in uInt, so longer input is handed over in pieces of at most this size.
inline constexpr std::size_t MaxZlibPiece = 0xFFFFFFFF;
#endif
// The most of a file a load reads. A stream whose text stays within MaxResultsText is shorter than
// twice that even when stored uncompressed, so what lies beyond is trailing bytes, or the rest of a
// stream padded out on purpose, which is then taken as cut short there.
inline constexpr std::size_t MaxResultsFileBytes = 2 * MaxResultsText;

// A failed save; what() is the message shown to the player as it stands.
struct ResultsError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What a results file held. Error is empty when the file was read without trouble.
struct Loaded {
    ResultsList List;
    std::string LastPlayerName;
    std::string Error;
    // True only when the zlib stream ran to its end: false when it was damaged or the file ended first.
    bool Whole = false;
};

// Decompresses a results file. A stream cut short is used as far as it goes and trailing bytes
// after its end are ignored; damaged data sets Error to "error", keeps every byte decompressed
// before the damage in the list (its first line included) and leaves the name empty. A text longer
// than MaxResultsText is damage too, and the list keeps its first MaxResultsText - CutTextRoom
// bytes. A text too large for the memory there is loads as damage with an empty list, its memory
// given back.
Loaded DecodeResults(std::string_view fileBytes);

// What a start finds where there is no results file: the list holds the header line, the name is
// "Player".
Loaded NoResultsFile();

// The text a save compresses: the name line, then the list as it is. The list is not touched, so a
// save that fails leaves it as it was. The pieces refer to the list and the name, and spare a save
// a copy of the whole text.
std::array<std::string_view, 3> ResultsFilePieces(const ResultsList &list, std::string_view lastPlayerName);

// Compresses a text, given as consecutive pieces, as one zlib stream at level 9 and hands the output
// to write in blocks of at most SaveBlock bytes. Throws ResultsError("Stream write error") when write
// returns false and ResultsError("error") when zlib fails.
void CompressResults(std::span<const std::string_view> pieces,
                     const std::function<bool(const char *, std::size_t)> &write);

}  // namespace results
