// Files as Windows and older systems save them, turned into UTF-8 through
// iconv before any reader looks at them, so that every reader sees one
// encoding and a name keeps its letters.
#include "tools/formats/ENCODING.hpp"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace formats {

namespace {

// Only ASCII letters change, so the result does not depend on the locale and other bytes pass
// through.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

const char* name_of(Encoding encoding) {
  switch (encoding) {
    case Encoding::LATIN1: return "latin1";
    case Encoding::CP1252: return "cp1252";
    case Encoding::UTF16: return "utf-16";
    case Encoding::UTF8: break;
  }
  return "utf-8";
}

// compare clamps the range to the string's length, so a file shorter than the mark is simply
// unequal.
bool starts(const std::string& bytes, std::string_view mark) {
  return bytes.compare(0, mark.size(), mark) == 0;
}

// The line, from 1, that the text converted so far ends in: LF, CR LF and
// CR all end a line, as the readers take them.
unsigned line_after(const std::string& text) {
  unsigned line = 1;
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (text[k] == '\n' || (text[k] == '\r' && (k + 1 >= text.size() || text[k + 1] != '\n'))) ++line;
  }
  return line;
}

std::string hex(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", static_cast<unsigned>(byte));
  return text;
}

// iconv from `from` to UTF-8 of the whole of `bytes`; 0, or 1 with `error`.
int convert(std::string& bytes, const char* from, Encoding encoding, std::string& error) {
  const iconv_t cd = iconv_open("UTF-8", from);
  if (cd == reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1))) {
    error = std::string("this system's iconv cannot convert from ") + from;
    return 1;
  }
  std::string out;
  // Two bytes for each input byte are enough for Latin-1, but a cp1252 character such as the euro
  // sign takes three in UTF-8, so the buffer may still fill up. The 16 keeps it from being tiny
  // for short input.
  out.resize(bytes.size() * 2 + 16);
  char* in = bytes.data();
  std::size_t in_left = bytes.size();
  std::size_t done = 0;
  int status = 0;
  while (in_left > 0) {
    // The output pointer is worked out anew from the offset `done` on each pass, because growing
    // `out` may move its storage.
    char* to = out.data() + done;
    std::size_t to_left = out.size() - done;
    const std::size_t result = iconv(cd, &in, &in_left, &to, &to_left);
    done = out.size() - to_left;
    if (result != static_cast<std::size_t>(-1)) continue;
    // iconv has already moved `in` and `in_left` past what it converted, so after doubling the
    // buffer the loop resumes there and nothing is converted twice.
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    // Cut to the converted text first, so that line_after does not read the unused rest of the
    // buffer.
    out.resize(done);
    const std::string at = "line " + std::to_string(line_after(out)) + ": ";
    if (errno == EILSEQ && encoding == Encoding::UTF16) {
      error = at + "a half of a UTF-16 surrogate pair without its other half; the file is not "
                   "UTF-16";
    } else if (errno == EILSEQ) {
      error = at + "byte " + hex(static_cast<unsigned char>(*in)) + " is not a character of " +
              name_of(encoding);
    } else {
      // iconv reports an incomplete character at the end of its input separately from an invalid
      // one, for example the single byte left over in a UTF-16 file of odd length.
      error = at + "the file ends inside a character of " + std::string(name_of(encoding));
    }
    status = 1;
    break;
  }
  iconv_close(cd);
  if (status == 0) {
    // `bytes` is replaced only once everything is converted; on failure it keeps the input as it
    // was passed in.
    out.resize(done);
    bytes = std::move(out);
  }
  return status;
}

}  // namespace

// `encoding` is written only when the name is known, so a caller's default survives a false
// return.
bool encoding_named(std::string_view name, Encoding& encoding) {
  const std::string given = lower(name);
  if (given == "utf-8" || given == "utf8") encoding = Encoding::UTF8;
  else if (given == "latin1" || given == "latin-1" || given == "iso-8859-1") encoding = Encoding::LATIN1;
  else if (given == "cp1252" || given == "windows-1252") encoding = Encoding::CP1252;
  else if (given == "utf-16" || given == "utf16") encoding = Encoding::UTF16;
  else return false;
  return true;
}

int text_as_utf8(std::string& bytes, Encoding encoding, bool told, std::string& error) {
  const bool utf16_le = starts(bytes, "\xFF\xFE");
  const bool utf16_be = starts(bytes, "\xFE\xFF");
  if (utf16_le || utf16_be) {
    if (told && encoding != Encoding::UTF16) {
      error = std::string("the file begins with the byte-order mark of UTF-16, not --encoding ") +
              name_of(encoding) + "; give --encoding utf-16 or leave it out";
      return 1;
    }
    // The mark has done its work by choosing the byte order. Given an explicit UTF-16LE or
    // UTF-16BE, iconv would take it for a character and leave it at the front of the text.
    bytes.erase(0, 2);
    return convert(bytes, utf16_le ? "UTF-16LE" : "UTF-16BE", Encoding::UTF16, error);
  }
  if (told && encoding != Encoding::UTF8 && starts(bytes, "\xEF\xBB\xBF")) {
    error = std::string("the file begins with the byte-order mark of UTF-8, not --encoding ") +
            name_of(encoding) + "; leave --encoding out";
    return 1;
  }
  switch (encoding) {
    case Encoding::UTF8: {
      // A letter and a zero byte: UTF-16 saved without its byte-order mark.
      const bool zero_first = bytes.size() >= 2 && bytes[0] == '\0' && bytes[1] != '\0';
      // Only the first two bytes are looked at: 'A' then zero sets this one, zero then 'A' the one
      // above, and two zeros set neither.
      const bool zero_second = bytes.size() >= 2 && bytes[0] != '\0' && bytes[1] == '\0';
      if (zero_first || zero_second) {
        error = "line 1: the file begins with a zero byte beside a character, as UTF-16 without "
                "a byte-order mark does; give --encoding utf-16";
        return 1;
      }
      return 0;
    }
    case Encoding::LATIN1:
      return convert(bytes, "ISO-8859-1", encoding, error);
    case Encoding::CP1252:
      return convert(bytes, "CP1252", encoding, error);
    case Encoding::UTF16:
      // An ASCII first character shows the order: 00 41 is a big-endian 'A', 41 00 a little-endian
      // one. Under two bytes there is nothing to judge by and little-endian is taken; an empty
      // file converts to an empty text.
      return convert(bytes, bytes.size() >= 2 && bytes[0] == '\0' ? "UTF-16BE" : "UTF-16LE",
                     encoding, error);
  }
  return 0;
}

}  // namespace formats
