// FASTA for kelvo-digest: headers, sequence lines, gaps, and the checks that
// make the records one alignment of named samples. gzip input through zlib
// where the build found it.
#include "tools/formats/FASTA.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <set>

#include "tools/formats/UTF8.hpp"

#if defined(KELVO_HAVE_ZLIB)
#include <zlib.h>
#endif

namespace formats {

namespace {

bool is_gzip(const std::string& data) {
  return data.size() >= 2 && static_cast<unsigned char>(data[0]) == 0x1f &&
         static_cast<unsigned char>(data[1]) == 0x8b;
}

std::string shown(char c) {
  const auto u = static_cast<unsigned char>(c);
  char text[16];
  if (u >= 33 && u < 127) std::snprintf(text, sizeof text, "'%c'", c);
  else std::snprintf(text, sizeof text, "byte 0x%02x", u);
  return text;
}

// What a byte of a sequence line gives: its column (a letter in upper case,
// '-' for a gap, '.' read as one, '?' for an unknown base), nothing for
// white space, or its refusal.
constexpr char SKIPPED = 0;
constexpr char REFUSED = 1;
constexpr std::array<char, 256> COLUMN_OF = [] {
  std::array<char, 256> table{};
  table.fill(REFUSED);
  for (char c : {' ', '\t', '\r', '\f', '\v'}) table[static_cast<unsigned char>(c)] = SKIPPED;
  for (char c = 'A'; c <= 'Z'; ++c) {
    table[static_cast<unsigned char>(c)] = c;
    table[static_cast<unsigned char>(c - 'A' + 'a')] = c;
  }
  table['-'] = '-';
  table['.'] = '-';
  table['?'] = '?';  // an unknown base, as N
  return table;
}();

// Whether every byte is a column as it stands or once in upper case:
// letters, '-', '.' and '?'. Without a branch per byte, so that the compiler
// may test many at once.
bool plain_columns(const char* from, std::size_t size) {
  unsigned char other = 0;  // a byte, so that the test keeps to bytes
  for (std::size_t i = 0; i < size; ++i) {
    const auto c = static_cast<unsigned char>(from[i]);
    const bool letter = static_cast<unsigned char>((c | 0x20U) - 'a') < 26;
    other = static_cast<unsigned char>(other | !(letter || c == '-' || c == '.' || c == '?'));
  }
  return other == 0;
}

// Plain columns (see plain_columns) as COLUMN_OF gives them, in place.
void to_columns(char* columns, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    const char c = columns[i];
    columns[i] = c == '.' ? '-' : c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
  }
}

}  // namespace

bool gzip_supported() {
#if defined(KELVO_HAVE_ZLIB)
  return true;
#else
  return false;
#endif
}

int gunzip(const std::string& data, std::string& text, std::string& error) {
  if (!is_gzip(data)) {
    text = data;
    return 0;
  }
#if defined(KELVO_HAVE_ZLIB)
  text.clear();
  z_stream stream{};
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
    error = "cannot start gzip decompression";
    return 1;
  }
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  std::size_t left = data.size();
  char buffer[1 << 16];
  int status = Z_OK;
  for (;;) {
    if (stream.avail_in == 0 && left > 0) {
      const std::size_t chunk = left < (1u << 30) ? left : (1u << 30);
      stream.avail_in = static_cast<uInt>(chunk);
      left -= chunk;
    }
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    text.append(buffer, sizeof buffer - stream.avail_out);
    if (status == Z_STREAM_END) {
      // Concatenated members are one file to gzip; so they are here.
      if (stream.avail_in == 0 && left == 0) break;
      if (inflateReset(&stream) != Z_OK) break;
      continue;
    }
    if (status != Z_OK) break;
    if (stream.avail_in == 0 && left == 0 && stream.avail_out != 0) {
      status = Z_BUF_ERROR;
      break;
    }
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END) {
    error = status == Z_BUF_ERROR ? "the gzip data end early" : "damaged gzip data";
    return 1;
  }
  return 0;
#else
  error = "gzip-compressed input, and this kelvo-digest was built without zlib (decompress it first)";
  return 1;
#endif
}

Fasta_reader::Fasta_reader(std::vector<Fasta_record>& records) : records_(records) { records_.clear(); }

// A header line, whole: the record's name is its first word.
bool Fasta_reader::header(std::string& error) {
  const std::string where = "line " + std::to_string(line_) + ": ";
  const std::string& text = header_;
  // A NUL byte would end the name in every program that reads it next.
  if (text.find('\0') != std::string::npos) {
    error = where + "the header line holds a NUL byte, which no name may hold";
    return false;
  }
  std::size_t a = 1;
  while (a < text.size() && (text[a] == ' ' || text[a] == '\t')) ++a;
  std::size_t b = a;
  while (b < text.size() && !std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  if (b == a) {
    error = where + "a header without a name";
    return false;
  }
  if (!records_.empty() && records_.back().columns.empty()) {
    error = "line " + std::to_string(records_.back().line) + ": " + records_.back().name + " has no sequence";
    return false;
  }
  // The name goes into kelvo's input file and on into trees that other
  // programs read, which refuse what is not UTF-8.
  const std::string_view name(text.data() + a, b - a);
  const std::size_t bad = formats::utf8_invalid_at(name);
  if (bad != std::string_view::npos) {
    error = where + "the name of record " + std::to_string(records_.size() + 1) + " is not UTF-8 (" +
            formats::utf8_bytes_shown(name, bad) +
            (bad > 0 ? " after '" + std::string(name.substr(0, bad)) + "'" : std::string(" at its start")) +
            "); convert the file to UTF-8 first, for instance with iconv -f cp1252 -t utf-8";
    return false;
  }
  // An alignment's records are of one length: the room of the first is
  // taken at once, so that the columns never hold twice their size.
  const std::size_t room = records_.empty() ? 0 : records_.front().columns.size();
  if (!records_.empty()) records_.back().columns.shrink_to_fit();
  Fasta_record r;
  r.name = std::string(name);
  r.line = line_;
  r.columns.reserve(room);
  records_.push_back(std::move(r));
  return true;
}

// The columns of a sequence line's bytes from `from` to `to`, which hold no
// line feed, onto the last record: a block of them at a time converted
// through COLUMN_OF without a branch per byte, then appended whole.
bool Fasta_reader::add_columns(const char* from, const char* to, std::string& error) {
  std::string& columns = records_.back().columns;
  // Blanks and the CR of a CR LF at the end of a line give nothing.
  while (to != from && COLUMN_OF[static_cast<unsigned char>(to[-1])] == SKIPPED) --to;
  const auto length = static_cast<std::size_t>(to - from);
  if (plain_columns(from, length)) {
    // The common line: appended as it is, then put in upper case where it lies.
    const std::size_t at = columns.size();
    columns.append(from, length);
    to_columns(columns.data() + at, length);
    return true;
  }
  char block[4096];
  while (from != to) {
    const std::size_t size = std::min(static_cast<std::size_t>(to - from), sizeof block);
    std::size_t kept = 0;
    unsigned refused = 0;
    for (std::size_t i = 0; i < size; ++i) {
      const char column = COLUMN_OF[static_cast<unsigned char>(from[i])];
      block[kept] = column;
      kept += static_cast<std::size_t>(column > REFUSED);
      refused |= static_cast<unsigned>(column == REFUSED);
    }
    if (refused != 0) {
      // The columns before the refused byte are kept, as a byte at a time keeps them.
      const char* bad = from;
      for (; COLUMN_OF[static_cast<unsigned char>(*bad)] != REFUSED; ++bad) {
        if (COLUMN_OF[static_cast<unsigned char>(*bad)] != SKIPPED) columns += COLUMN_OF[static_cast<unsigned char>(*bad)];
      }
      error = "line " + std::to_string(line_) + ": " + shown(*bad) + " in the sequence of " + records_.back().name;
      return false;
    }
    columns.append(block, kept);
    from += size;
  }
  return true;
}

bool Fasta_reader::feed(const char* data, std::size_t size, std::string& error) {
  if (failed_) return false;
  const char* at = data;
  const char* const end = data + size;
  while (at != end) {
    if (line_start_) {
      line_start_ = false;
      in_header_ = *at == '>';
    }
    const auto* line_end = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
    const char* stop = line_end == nullptr ? end : line_end;
    if (in_header_) {
      header_.append(at, stop);
    } else if (records_.empty()) {
      for (; at != stop; ++at) {
        if (COLUMN_OF[static_cast<unsigned char>(*at)] == SKIPPED) continue;
        // Refused at the first bytes: nothing more of the input is read.
        error = "line " + std::to_string(line_) + ": text before the first header line ('>')";
        return !(failed_ = true);
      }
    } else if (!add_columns(at, stop, error)) {
      return !(failed_ = true);
    }
    if (line_end == nullptr) break;
    at = line_end + 1;
    if (in_header_ && !header(error)) return !(failed_ = true);
    header_.clear();
    in_header_ = false;
    line_start_ = true;
    ++line_;
  }
  return true;
}

bool Fasta_reader::finish(std::string& error) {
  if (failed_) return false;
  if (in_header_ && !header(error)) return false;
  if (records_.empty()) {
    error = "no FASTA record";
    return false;
  }
  if (records_.back().columns.empty()) {
    error = "line " + std::to_string(records_.back().line) + ": " + records_.back().name + " has no sequence";
    return false;
  }
  records_.back().columns.shrink_to_fit();
  return true;
}

int read_fasta(const std::string& text, std::vector<Fasta_record>& records, std::string& error) {
  Fasta_reader reader(records);
  return reader.feed(text.data(), text.size(), error) && reader.finish(error) ? 0 : 1;
}

int read_fasta_file(std::FILE* in, std::vector<Fasta_record>& records, std::string& error) {
  Fasta_reader reader(records);
  std::vector<char> block(1 << 16);
  std::size_t got = std::fread(block.data(), 1, block.size(), in);
  const bool compressed = got >= 2 && static_cast<unsigned char>(block[0]) == 0x1f &&
                          static_cast<unsigned char>(block[1]) == 0x8b;
  bool fine = true;
  if (!compressed) {
    while (fine && got > 0) {
      fine = reader.feed(block.data(), got, error);
      if (fine) got = std::fread(block.data(), 1, block.size(), in);
    }
  } else {
#if defined(KELVO_HAVE_ZLIB)
    // Inflated a block at a time straight into the reader, so that neither
    // the compressed nor the inflated file is ever held whole.
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
      error = "cannot start gzip decompression";
      return 1;
    }
    std::vector<char> out(1 << 16);
    int status = Z_OK;
    bool at_end = false;  // of the input
    while (fine) {
      if (stream.avail_in == 0 && !at_end) {
        if (got == 0) got = std::fread(block.data(), 1, block.size(), in);
        if (got == 0) {
          at_end = true;
        } else {
          stream.next_in = reinterpret_cast<Bytef*>(block.data());
          stream.avail_in = static_cast<uInt>(got);
          got = 0;
        }
      }
      stream.next_out = reinterpret_cast<Bytef*>(out.data());
      stream.avail_out = static_cast<uInt>(out.size());
      status = inflate(&stream, Z_NO_FLUSH);
      fine = reader.feed(out.data(), out.size() - stream.avail_out, error);
      if (!fine) break;
      if (status == Z_STREAM_END) {
        // Concatenated members are one file to gzip; so they are here.
        if (stream.avail_in == 0) {
          got = std::fread(block.data(), 1, block.size(), in);
          if (got == 0) break;
        }
        if (inflateReset(&stream) != Z_OK) break;
        status = Z_OK;
        continue;
      }
      if (status != Z_OK && !(status == Z_BUF_ERROR && !at_end)) break;
      if (at_end && stream.avail_in == 0 && stream.avail_out != 0) {
        status = Z_BUF_ERROR;
        break;
      }
    }
    inflateEnd(&stream);
    if (fine && status != Z_STREAM_END) {
      error = status == Z_BUF_ERROR ? "the gzip data end early" : "damaged gzip data";
      return 1;
    }
#else
    error = "gzip-compressed input, and this kelvo-digest was built without zlib (decompress it first)";
    return 1;
#endif
  }
  if (fine && std::ferror(in) != 0) {
    error = std::string("cannot read: ") + std::strerror(errno);
    return 1;
  }
  return fine && reader.finish(error) ? 0 : 1;
}

int check_alignment(const std::vector<Fasta_record>& records, std::size_t maximum, std::string& error) {
  if (records.size() < 2) {
    error = "one sequence; a digest compares two or more";
    return 1;
  }
  if (records.size() > maximum) {
    error = std::to_string(records.size()) + " sequences; kelvo reads at most " + std::to_string(maximum);
    return 1;
  }
  std::set<std::string> names;
  std::size_t storage = 0;
  for (const Fasta_record& r : records) {
    const std::string where = "line " + std::to_string(r.line) + ": ";
    if (r.name.find_first_of(",)") != std::string::npos) {
      error = where + "the name " + r.name + " holds ',' or ')', which end a name in kelvo's sample list";
      return 1;
    }
    if (!names.insert(r.name).second) {
      error = where + "the name " + r.name + " is given twice";
      return 1;
    }
    storage += r.name.size() + 1;
    if (r.columns.size() != records.front().columns.size()) {
      error = where + r.name + " has " + std::to_string(r.columns.size()) + " columns, " +
              records.front().name + " " + std::to_string(records.front().columns.size()) +
              ": the sequences must be aligned";
      return 1;
    }
  }
  if (storage > 65535) {
    error = "the names take " + std::to_string(storage) + " bytes; kelvo holds at most 65535";
    return 1;
  }
  return 0;
}

}  // namespace formats
