// Adler-32 over 32-byte chunks in independent lanes, for the compiler to vectorise.
#include "Adler32.h"

#include <algorithm>
#include <cstddef>

namespace results {

namespace {

constexpr std::uint32_t Base = 65521;  // the largest prime below 2^16
constexpr std::size_t Chunk = 32;
// The most bytes whose sums cannot overflow 32 bits before they are reduced (zlib's NMAX, 5552),
// in whole chunks.
constexpr std::size_t BlockChunks = 5552 / Chunk;

}  // namespace

std::uint32_t Adler32(std::uint32_t adler, std::string_view bytes) {
    auto p = reinterpret_cast<const unsigned char *>(bytes.data());
    std::size_t n = bytes.size();
    std::uint32_t s1 = adler & 0xFFFF, s2 = adler >> 16;
    while (n >= Chunk) {
        const std::size_t chunks = std::min(n / Chunk, BlockChunks);
        n -= chunks * Chunk;
        // For each position in a chunk: the sum of its bytes over the chunks so far, and the sum of
        // those sums as they stood before each chunk. s2 adds every byte once for each byte from it
        // to the block's end; the lanes give that count back below.
        std::uint32_t sums[Chunk] = {}, earlier[Chunk] = {};
        for (std::size_t c = 0; c < chunks; ++c, p += Chunk) {
            for (std::size_t i = 0; i < Chunk; ++i) {
                earlier[i] += sums[i];
                sums[i] += p[i];
            }
        }
        std::uint32_t sum = 0, fromEarlier = 0, weighted = 0;
        for (std::size_t i = 0; i < Chunk; ++i) {
            sum += sums[i];
            fromEarlier += earlier[i];
            weighted += static_cast<std::uint32_t>(Chunk - i) * sums[i];
        }
        // Each term is part of what a byte-by-byte loop adds to s2 over the block, which the block
        // size keeps below 2^32.
        s2 += static_cast<std::uint32_t>(chunks * Chunk) * s1 +
              static_cast<std::uint32_t>(Chunk) * fromEarlier + weighted;
        s1 += sum;
        s1 %= Base;
        s2 %= Base;
    }
    for (; n != 0; --n) {
        s1 += *p++;
        s2 += s1;
    }
    return (s2 % Base) << 16 | (s1 % Base);
}

}  // namespace results
