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

// A failed save; what() is the message shown to the player as it stands.
struct ResultsError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What a results file held. error is empty when the file was read without trouble.
struct Loaded {
    ResultsList list;
    std::string LastPlayerName;
    std::string error;
    // True only when the zlib stream ran to its end: false when it was damaged or the file ended first.
    bool whole = false;
};

// Decompresses a results file. A stream cut short is used as far as it goes and trailing bytes
// after its end are ignored; damaged data sets error to "error", keeps every byte decompressed
// before the damage in the list (its first line included) and leaves the name empty.
Loaded DecodeResults(std::string_view fileBytes);

// The text a save compresses: the name line, then the list as it is. The list is not touched, so a
// save that fails leaves it as it was. The pieces refer to the list and the name, and spare a save
// a copy of the whole text.
std::array<std::string_view, 3> ResultsFilePieces(const ResultsList &list, std::string_view lastPlayerName);
std::string ResultsFileText(const ResultsList &list, std::string_view lastPlayerName);

// Compresses text as one zlib stream at level 9 and hands the output to write in blocks of at most
// 65536 bytes. Throws ResultsError("Stream write error") when write returns false and
// ResultsError("error") when zlib fails.
void CompressResults(std::string_view text, const std::function<bool(const char *, std::size_t)> &write);
// The same for a text given as consecutive pieces.
void CompressResults(std::span<const std::string_view> pieces,
                     const std::function<bool(const char *, std::size_t)> &write);

} // namespace results
