// Files as other systems save them turned into UTF-8: each encoding's own
// characters (cp1252's dashes and euro sign, Latin-1's letters, UTF-16 of
// either byte order with and without its mark), and the refusals that name
// the line.
#include "tools/formats/ENCODING.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using formats::Encoding;

// Feeds byte strings to text_as_utf8, which replaces them in place with UTF-8 and returns 0, or
// returns 1 with a message. The outcome depends on the bytes, the encoding passed in and told,
// which says whether the user named that encoding. A byte-order mark can settle an untold
// encoding, but it is refused when it contradicts a told one. The last test covers the step
// before, turning a name into an Encoding.
TEST(Encoding, ConvertsToUtf8) {
  const struct {
    const char* what;
    // Text with zero bytes needs the length given, or it would end at the first one. Some literals
    // are split after \xFE because a hex escape swallows every hex digit that follows, and the
    // letter e is one.
    std::string bytes;
    Encoding encoding;
    bool told;
    std::string text;
  } cases[] = {
      {"UTF-8 as it is, its mark kept for the readers", "\xEF\xBB\xBFM\xC3\xA9s\n", Encoding::UTF8, false,
       "\xEF\xBB\xBFM\xC3\xA9s\n"},
      {"cp1252: e acute, en dash, curly quotes, euro", "M\xE9s \x96 \x93x\x94 \x80\r\n", Encoding::CP1252, true,
       "M\xC3\xA9s \xE2\x80\x93 \xE2\x80\x9Cx\xE2\x80\x9D \xE2\x82\xAC\r\n"},
      {"latin1: every byte a letter of its own", "M\xE9s \xFF", Encoding::LATIN1, true, "M\xC3\xA9s \xC3\xBF"},
      {"UTF-16 little-endian by its mark, untold", std::string("\xFF\xFE" "e\0\xE9\0\n\0", 8), Encoding::UTF8,
       false, "e\xC3\xA9\n"},
      {"UTF-16 big-endian by its mark", std::string("\xFE\xFF\0e\0\xE9", 6), Encoding::UTF16, true,
       "e\xC3\xA9"},
      {"UTF-16 without a mark: little-endian", std::string("e\0,\0", 4), Encoding::UTF16, true, "e,"},
      {"UTF-16 without a mark, a zero first: big-endian", std::string("\0e\0,", 4), Encoding::UTF16, true,
       "e,"},
      {"UTF-16 beyond the plane of 16 bits", std::string("\xFF\xFE\x3D\xD8\x2C\xDE", 6), Encoding::UTF8,
       false, "\xF0\x9F\x98\xAC"},
      {"an empty file", "", Encoding::CP1252, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A copy, because the conversion overwrites its argument and the case is const.
    std::string bytes = c.bytes;
    std::string error;
    ASSERT_EQ(formats::text_as_utf8(bytes, c.encoding, c.told, error), 0) << error;
    // For the surrogate pair D83D DE2C: 0x3D shifted left by 10 bits, plus 0x22C and 0x10000, is
    // U+1F62C, in UTF-8 F0 9F 98 AC.
    EXPECT_EQ(bytes, c.text);
  }
}

TEST(Encoding, Refusals) {
  const struct {
    const char* what;
    std::string bytes;
    Encoding encoding;
    bool told;
    const char* error;
  } cases[] = {
      {"a byte that cp1252 leaves undefined, on line 2", "a,b\r\nc\x81,d\n", Encoding::CP1252, true,
       "line 2: byte 0x81 is not a character of cp1252"},
      {"UTF-16 cut inside a character", std::string("\xFF\xFE" "a\0b", 5), Encoding::UTF8, false,
       "line 1: the file ends inside a character of utf-16"},
      {"UTF-16 with half a surrogate pair", std::string("\xFF\xFE" "a\0\n\0\x3D\xD8" "b\0", 10),
       Encoding::UTF8, false, "line 2: a half of a UTF-16 surrogate pair without its other half; the file is not UTF-16"},
      {"a UTF-16 mark against --encoding cp1252", std::string("\xFF\xFE" "a\0", 4), Encoding::CP1252, true,
       "the file begins with the byte-order mark of UTF-16, not --encoding cp1252; give --encoding utf-16 "
       "or leave it out"},
      {"a UTF-8 mark against --encoding latin1", "\xEF\xBB\xBF" "a", Encoding::LATIN1, true,
       "the file begins with the byte-order mark of UTF-8, not --encoding latin1; leave --encoding out"},
      {"UTF-16 saved without its mark, untold", std::string("e\0n\0", 4), Encoding::UTF8, false,
       "line 1: the file begins with a zero byte beside a character, as UTF-16 without a byte-order mark "
       "does; give --encoding utf-16"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = c.bytes;
    std::string error;
    // UTF-16 without a mark is not guessed when untold: the zero byte leads to a refusal that
    // suggests the option, whereas the same kind of bytes convert once UTF-16 is told.
    EXPECT_EQ(formats::text_as_utf8(bytes, c.encoding, c.told, error), 1);
    EXPECT_EQ(error, c.error);
  }
}

TEST(Encoding, Names) {
  Encoding encoding = Encoding::UTF8;
  for (const char* name : {"latin1", "ISO-8859-1", "cp1252", "Windows-1252", "utf-16", "UTF-8"}) {
    SCOPED_TRACE(name);
    // Only recognition is checked here, for aliases and mixed case; the value stored is checked
    // for CP1252 below.
    EXPECT_TRUE(formats::encoding_named(name, encoding));
  }
  EXPECT_TRUE(formats::encoding_named("CP1252", encoding));
  EXPECT_EQ(encoding, Encoding::CP1252);
  EXPECT_FALSE(formats::encoding_named("ebcdic", encoding));
  EXPECT_FALSE(formats::encoding_named("", encoding));
}

}  // namespace
