// What the fuzz targets share: the input bytes handed to the readers from
// memory, as a held input file or as a stream, and a scratch folder of their
// own for the whole-run target, created once per process and removed at its
// end.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "input/OPENIN.hpp"

namespace fuzz_support {

// Removes a folder and everything in it (no links are followed).
inline void remove_tree(const std::string& path) {
  if (DIR* dir = opendir(path.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      const std::string child = path + "/" + name;
      struct stat status {};
      if (lstat(child.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        remove_tree(child);
      } else {
        unlink(child.c_str());
      }
    }
    closedir(dir);
  }
  rmdir(path.c_str());
}

// The process's scratch folder, e.g. /tmp/kelvo-fuzz-Ab12Cd; TMPDIR is honoured.
inline const std::string& scratch() {
  static const std::string folder = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                          "/kelvo-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("kelvo fuzz: no scratch folder");
      std::abort();
    }
    static std::string made;
    made = pattern;
    std::atexit([] { remove_tree(made); });
    return pattern;
  }();
  return folder;
}

// Writes the bytes to PATH, for the whole-run target's kelvo; a failure here
// is the machine's, not the target's.
inline void write_file(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || (size > 0 && std::fwrite(data, 1, size, file) != size) ||
      std::fclose(file) != 0) {
    std::perror(path.c_str());
    std::abort();
  }
}

// The input as the data file `name` for kelvo's readers, held in memory: both
// passes read these bytes, and no file is written.
inline const char* input_file(const std::uint8_t* data, std::size_t size, const char* name = "input.dat") {
  if (!hold_input_bytes(name, reinterpret_cast<const char*>(data), size)) {
    std::fputs("kelvo fuzz: no memory for the input\n", stderr);
    std::abort();
  }
  return name;
}

// The bytes as a stream read from memory, for the readers that take one;
// fmemopen refuses a block of no bytes, which /dev/null stands for.
inline std::FILE* stream(const std::uint8_t* data, std::size_t size) {
  static std::string copy;
  copy.assign(reinterpret_cast<const char*>(data), size);
  std::FILE* in = size == 0 ? std::fopen("/dev/null", "r") : fmemopen(copy.data(), copy.size(), "r");
  if (in == nullptr) {
    std::perror("kelvo fuzz: fmemopen");
    std::abort();
  }
  return in;
}

}  // namespace fuzz_support
