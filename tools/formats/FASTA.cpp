// FASTA for kelvo-digest: headers, sequence lines, gaps, and the checks that
// make the records one alignment of named samples. gzip input through zlib
// where the build found it.
#include "tools/formats/FASTA.hpp"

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

bool Fasta_reader::feed(const char* data, std::size_t size, std::string& error) {
  if (failed_) return false;
  for (std::size_t i = 0; i < size; ++i) {
    const char c = data[i];
    if (line_start_) {
      line_start_ = false;
      in_header_ = c == '>';
    }
    if (c == '\n') {
      if (in_header_ && !header(error)) return !(failed_ = true);
      header_.clear();
      in_header_ = false;
      line_start_ = true;
      ++line_;
      continue;
    }
    if (in_header_) {
      header_ += c;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') continue;
    const std::string where = "line " + std::to_string(line_) + ": ";
    if (records_.empty()) {
      // Refused at the first bytes: nothing more of the input is read.
      error = where + "text before the first header line ('>')";
      return !(failed_ = true);
    }
    std::string& columns = records_.back().columns;
    if (c == '-' || c == '.') {
      columns += '-';
    } else if (c == '?') {
      columns += '?';   // an unknown base, as N
    } else if (c >= 'A' && c <= 'Z') {
      columns += c;
    } else if (c >= 'a' && c <= 'z') {
      columns += static_cast<char>(c - 'a' + 'A');
    } else {
      error = where + shown(c) + " in the sequence of " + records_.back().name;
      return !(failed_ = true);
    }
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
