// UTF-8 as the companions take text from users' files: names and titles go
// into kelvo's input file and from there into trees that other programs
// read, and those refuse bytes that are not UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace formats {

// Where `text` stops being UTF-8: the offset of the first byte of the first
// sequence that is malformed (a stray continuation byte, a lead byte without
// its continuations, an overlong form, a surrogate, a code point above
// U+10FFFF), or std::string_view::npos when all of it is UTF-8.
std::size_t utf8_invalid_at(std::string_view text);

// The bytes of an invalid sequence for a message, as "byte 0xe9" or
// "bytes 0xc3 0x28": at most the four bytes from `at` that belong to it.
std::string utf8_bytes_shown(std::string_view text, std::size_t at);

}  // namespace formats
