// Eight bytes of the input file at a time: masks of the bytes of one kind in
// a 64-bit word, for the readers' long runs of free text and of counts. Each
// mask has the high bit of every byte that is of its kind; bytes from 0x80
// up are of none. The words are taken in file order only where the machine
// stores them so (WORDS_IN_FILE_ORDER); elsewhere the readers go byte by
// byte.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace bytemask {

constexpr bool WORDS_IN_FILE_ORDER = std::endian::native == std::endian::little;

constexpr std::uint64_t ONES = 0x0101010101010101ULL;
constexpr std::uint64_t HIGH = 0x8080808080808080ULL;
constexpr std::uint64_t LOW7 = 0x7F7F7F7F7F7F7F7FULL;

// Bytes of y (high bits clear) from v up; no byte carries into the next.
constexpr std::uint64_t bytes_from(std::uint64_t y, unsigned v) {
  return (y + (0x80 - v) * ONES) & HIGH;
}

// Bytes of y (high bits clear) equal to v.
constexpr std::uint64_t bytes_equal(std::uint64_t y, unsigned v) {
  const std::uint64_t z = y ^ (v * ONES);
  return ~(((z & LOW7) + LOW7) | z) & HIGH;
}

inline std::uint64_t load8(const char* p) {
  std::uint64_t x;
  std::memcpy(&x, p, sizeof x);
  return x;
}

inline std::uint64_t digit_bytes(std::uint64_t x) {
  const std::uint64_t y = x & LOW7;
  return bytes_from(y, '0') & ~bytes_from(y, '9' + 1) & ~x;
}

// Space, tab, line feed, vertical tab, form feed, carriage return.
inline std::uint64_t white_bytes(std::uint64_t x) {
  const std::uint64_t y = x & LOW7;
  return (bytes_equal(y, ' ') | (bytes_from(y, '\t') & ~bytes_from(y, '\r' + 1))) & ~x & HIGH;
}

// Bytes equal to one of a, b, c, d.
inline std::uint64_t bytes_among(std::uint64_t x, unsigned a, unsigned b, unsigned c, unsigned d) {
  const std::uint64_t y = x & LOW7;
  return (bytes_equal(y, a) | bytes_equal(y, b) | bytes_equal(y, c) | bytes_equal(y, d)) & ~x &
         HIGH;
}

// One bit per byte of a mask, the first byte in file order the lowest bit.
inline std::uint32_t byte_bits(std::uint64_t mask) {
  return static_cast<std::uint32_t>(((mask >> 7) * 0x0102040810204080ULL) >> 56);
}

// Index of the first byte in file order of a mask that is not 0.
inline unsigned first_byte(std::uint64_t mask) {
  return static_cast<unsigned>(std::countr_zero(mask)) / 8;
}

}  // namespace bytemask
