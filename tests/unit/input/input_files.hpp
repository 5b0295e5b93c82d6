// Small input files for the readers' tests: a stream over given bytes, a named
// temporary file for the functions that open a file themselves, and the rest
// of a stream, which shows what a reader left unread.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace input_test {

// A temporary stream holding exactly these bytes (NUL bytes included),
// positioned at the start.
inline std::FILE* stream_of(const std::string& bytes) {
  std::FILE* stream = std::tmpfile();
  if (stream == nullptr) return nullptr;
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
  std::rewind(stream);
  return stream;
}

// What is left in the stream, read to its end.
inline std::string rest_of(std::FILE* stream) {
  std::string rest;
  for (int c = std::getc(stream); c != EOF; c = std::getc(stream)) rest.push_back(static_cast<char>(c));
  return rest;
}

// A file of the given bytes under a unique name, removed with the object.
class Temp_file {
  std::string path_;

 public:
  explicit Temp_file(const std::string& bytes) {
    std::string pattern = testing::TempDir() + "kelvo_input_XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd >= 0) {
      std::size_t done = 0;
      while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      close(fd);
      path_ = pattern;
    }
  }
  ~Temp_file() {
    if (!path_.empty()) std::remove(path_.c_str());
  }
  Temp_file(const Temp_file&) = delete;
  Temp_file& operator=(const Temp_file&) = delete;
  const char* path() const { return path_.c_str(); }
};

inline std::string fixture(const char* name) { return std::string(KELVO_FIXTURES) + "/" + name; }

// The bytes of a fixture file.
inline std::string fixture_bytes(const char* name) {
  std::FILE* stream = std::fopen(fixture(name).c_str(), "rb");
  if (stream == nullptr) return "";
  std::string bytes = rest_of(stream);
  std::fclose(stream);
  return bytes;
}

inline std::string error_text(const std::string& text) { return "\n Run-Time Error: " + text + "\n"; }
inline std::string warning_text(const std::string& text) {
  return "\n Run-Time Warning: " + text + "\n";
}

}  // namespace input_test
