// The text of a user's file in UTF-8, whatever the program that saved it
// used: Windows' cp1252, Latin-1, or UTF-16 ("Unicode text"), converted
// with the C library's iconv.
#pragma once

#include <string>
#include <string_view>

namespace formats {

enum class Encoding { UTF8, LATIN1, CP1252, UTF16 };

// "utf-8", "latin1" (or "iso-8859-1"), "cp1252" (or "windows-1252"),
// "utf-16", in any case; false for any other name.
bool encoding_named(std::string_view name, Encoding& encoding);

// Turns `bytes`, the whole file, into UTF-8 in place. A file that begins
// with the byte-order mark of UTF-16 is UTF-16 without being told; UTF-16
// without one is little-endian, as Windows writes it, unless its first byte
// is zero. `told`: the encoding was named by the user, so a byte-order mark
// that contradicts it is refused instead of followed. UTF-8 is left as it
// is (its names are checked where they are read), except that a file that
// begins like UTF-16 without its mark is refused. 0, or 1 with the refusal,
// naming the line, in `error`.
int text_as_utf8(std::string& bytes, Encoding encoding, bool told, std::string& error);

}  // namespace formats
