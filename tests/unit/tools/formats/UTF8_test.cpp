// The UTF-8 check: well-formed text of every length of sequence, and each
// kind of malformed sequence found at its first byte.
#include "tools/formats/UTF8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8, FirstMalformedSequenceAndItsBytes) {
  const std::size_t none = std::string_view::npos;
  // The shown bytes are the lead byte and the continuation bytes that follow it, up to the length
  // it announces: "\xe2\x82" gives two, while "\xc3(" gives one because "(" continues nothing. In
  // the last case the literal is split before "a", which would otherwise be read as another hex
  // digit of the escape.
  const struct {
    const char* what;
    std::string text;
    std::size_t at;
    const char* shown;
  } cases[] = {
      {"ASCII", "Mus musculus 1", none, ""},
      {"two, three and four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\xa7\xac", none, ""},
      {"the edges: U+0080, U+07FF, U+FFFF, U+10FFFF", "\xc2\x80\xdf\xbf\xef\xbf\xbf\xf4\x8f\xbf\xbf", none, ""},
      {"empty", "", none, ""},
      {"cp1252 e acute", "caf\xe9", 3, "byte 0xe9"},
      {"cp1252 en dash between letters", "a\x96z", 1, "byte 0x96"},
      {"a stray continuation byte", "a\x80", 1, "byte 0x80"},
      {"a lead byte cut short by ASCII", "\xc3(", 0, "byte 0xc3"},
      {"a lead byte at the end", "ab\xe2\x82", 2, "bytes 0xe2 0x82"},
      {"overlong slash", "\xc0\xaf", 0, "bytes 0xc0 0xaf"},
      {"overlong three bytes", "\xe0\x80\xaf", 0, "bytes 0xe0 0x80 0xaf"},
      {"a surrogate", "x\xed\xa0\x80", 1, "bytes 0xed 0xa0 0x80"},
      {"above U+10FFFF", "\xf4\x90\x80\x80", 0, "bytes 0xf4 0x90 0x80 0x80"},
      {"0xff", "\xff", 0, "byte 0xff"},
      {"a UTF-16 byte-order mark", "\xff\xfe" "a", 0, "byte 0xff"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(formats::utf8_invalid_at(c.text), c.at);
    // For well-formed text the result is npos, which is no position in the string, so the bytes
    // are asked for only where a malformed sequence is expected.
    if (c.at != none) {
      EXPECT_EQ(formats::utf8_bytes_shown(c.text, c.at), c.shown);
    }
  }
}

}  // namespace
