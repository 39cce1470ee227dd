// Adler-32, the check value that ends a zlib stream, computed quickly enough for tens of megabytes.
#pragma once

#include <cstdint>
#include <string_view>

namespace results {

// The Adler-32 of `bytes` continued from `adler` (1 for a fresh start), the same value as zlib's
// adler32(). zlib's own loop goes byte by byte; this one sums 32 bytes at a time in independent
// lanes, which compilers turn into vector code: on a large results file, where the check is a large
// part of the load, that is worth having (bench/README.md has the figures).
std::uint32_t Adler32(std::uint32_t adler, std::string_view bytes);

}  // namespace results
