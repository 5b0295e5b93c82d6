// FASTA for kelvo-digest: headers, sequence lines, gaps, and the checks that
// make the records one alignment of named samples. gzip input through zlib
// where the build found it.
#include "tools/formats/FASTA.hpp"

#include <cctype>
#include <cstdio>
#include <set>

#include "tools/formats/UTF8.hpp"

#if defined(KELVO_HAVE_ZLIB)
#include <zlib.h>
#endif

namespace digest {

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

int read_fasta(const std::string& text, std::vector<Fasta_record>& records, std::string& error) {
  records.clear();
  unsigned line = 1;
  std::size_t k = 0;
  const std::size_t size = text.size();
  while (k < size) {
    const std::size_t end_of_line = [&] {
      const std::size_t e = text.find('\n', k);
      return e == std::string::npos ? size : e;
    }();
    const std::string where = "line " + std::to_string(line) + ": ";
    if (text[k] == '>') {
      // A NUL byte would end the name in every program that reads it next.
      if (text.find('\0', k) < end_of_line) {
        error = where + "the header line holds a NUL byte, which no name may hold";
        return 1;
      }
      std::size_t a = k + 1;
      while (a < end_of_line && (text[a] == ' ' || text[a] == '\t')) ++a;
      std::size_t b = a;
      while (b < end_of_line && !std::isspace(static_cast<unsigned char>(text[b]))) ++b;
      if (b == a) {
        error = where + "a header without a name";
        return 1;
      }
      if (!records.empty() && records.back().columns.empty()) {
        error = "line " + std::to_string(records.back().line) + ": " + records.back().name + " has no sequence";
        return 1;
      }
      // The name goes into kelvo's input file and on into trees that other
      // programs read, which refuse what is not UTF-8.
      const std::string_view name(text.data() + a, b - a);
      const std::size_t bad = formats::utf8_invalid_at(name);
      if (bad != std::string_view::npos) {
        error = where + "the name of record " + std::to_string(records.size() + 1) + " is not UTF-8 (" +
                formats::utf8_bytes_shown(name, bad) +
                (bad > 0 ? " after '" + std::string(name.substr(0, bad)) + "'" : std::string(" at its start")) +
                "); convert the file to UTF-8 first, for instance with iconv -f cp1252 -t utf-8";
        return 1;
      }
      Fasta_record r;
      r.name = std::string(name);
      r.line = line;
      records.push_back(std::move(r));
    } else {
      for (std::size_t i = k; i < end_of_line; ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') continue;
        if (records.empty()) {
          error = where + "text before the first header line ('>')";
          return 1;
        }
        if (c == '-' || c == '.') {
          records.back().columns += '-';
        } else if (c == '?') {
          records.back().columns += '?';   // an unknown base, as N
        } else if (c >= 'A' && c <= 'Z') {
          records.back().columns += c;
        } else if (c >= 'a' && c <= 'z') {
          records.back().columns += static_cast<char>(c - 'a' + 'A');
        } else {
          error = where + shown(c) + " in the sequence of " + records.back().name;
          return 1;
        }
      }
    }
    k = end_of_line + 1;
    ++line;
  }
  if (records.empty()) {
    error = "no FASTA record";
    return 1;
  }
  if (records.back().columns.empty()) {
    error = "line " + std::to_string(records.back().line) + ": " + records.back().name + " has no sequence";
    return 1;
  }
  return 0;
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

}  // namespace digest
