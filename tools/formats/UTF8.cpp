// UTF-8 validity by the table of well-formed byte sequences: each lead byte
// allows a narrower range for its first continuation byte, which is what
// keeps out overlong forms, surrogates and code points above U+10FFFF.
#include "tools/formats/UTF8.hpp"

#include <cstdio>

namespace formats {

namespace {

// The length of the well-formed sequence at `at`, or 0 when there is none.
std::size_t sequence_length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned low = 0x80, high = 0xBF;   // the range of the first continuation byte
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead == 0xE0) { length = 3; low = 0xA0; }
  else if (lead == 0xED) { length = 3; high = 0x9F; }
  else if (lead >= 0xE1 && lead <= 0xEF) length = 3;
  else if (lead == 0xF0) { length = 4; low = 0x90; }
  else if (lead == 0xF4) { length = 4; high = 0x8F; }
  else if (lead >= 0xF1 && lead <= 0xF3) length = 4;
  else return 0;
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(at + k) < 0x80 || byte(at + k) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

std::size_t utf8_invalid_at(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t length = sequence_length(text, at);
    if (length == 0) return at;
    at += length;
  }
  return std::string_view::npos;
}

std::string utf8_bytes_shown(std::string_view text, std::size_t at) {
  if (at >= text.size()) return "";
  // The lead byte and the continuation bytes that follow it, as far as a
  // reader would take them to belong together.
  std::size_t end = at + 1;
  while (end < text.size() && end < at + 4 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80 &&
         static_cast<unsigned char>(text[at]) >= 0xC0) {
    ++end;
  }
  std::string shown = end - at == 1 ? "byte" : "bytes";
  for (std::size_t k = at; k < end; ++k) {
    char hex[8];
    std::snprintf(hex, sizeof hex, " 0x%02x", static_cast<unsigned>(static_cast<unsigned char>(text[k])));
    shown += hex;
  }
  return shown;
}

}  // namespace formats
