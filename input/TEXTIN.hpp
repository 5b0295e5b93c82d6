// The readers' view of the input file: its bytes taken from a block of their
// own, filled with fread, so that a run of free text, of a comment or of a
// count table is walked with a pointer rather than with a library call per
// byte. The stream itself is never read behind the reader's back.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>

class Textin {
 public:
  // Reads file through block[0 .. size - 1]; offset is the file position of
  // the first byte read, which tell() counts from.
  Textin(std::FILE* file, char* block, std::size_t size, long offset = 0)
      : file_(file), block_(block), size_(size), next_(block), end_(block), start_(offset) {}
  Textin(const Textin&) = delete;
  Textin& operator=(const Textin&) = delete;

  // The next byte, or EOF.
  int get() {
    if (next_ != end_) return static_cast<unsigned char>(*next_++);
    return refill();
  }

  // Puts back the byte the last get() gave; only directly after a get() that
  // did not give EOF.
  void unget() { --next_; }

  // The file position of the next byte get() gives.
  long tell() const { return start_ + static_cast<long>(next_ - block_); }

  // Reads on to the first byte for which stop[byte] is true and gives it, or
  // EOF.
  int next_of(const bool* stop) {
    for (;;) {
      const char* p = next_;
      const char* const end = end_;
      while (p != end) {
        const auto byte = static_cast<unsigned char>(*p++);
        if (stop[byte]) {
          next_ = p;
          return byte;
        }
      }
      next_ = p;
      const int c = refill();
      if (c == EOF || stop[c]) return c;
    }
  }

  // Reads on to the next byte equal to wanted and gives it, or EOF.
  int next_byte(char wanted) {
    for (;;) {
      const auto left = static_cast<std::size_t>(end_ - next_);
      if (left > 0) {
        const void* found = std::memchr(next_, wanted, left);
        if (found != nullptr) {
          next_ = static_cast<const char*>(found) + 1;
          return static_cast<unsigned char>(wanted);
        }
        next_ = end_;
      }
      const int c = refill();
      if (c == EOF || c == static_cast<unsigned char>(wanted)) return c;
    }
  }

  // The bytes read ahead and not yet given, [ahead(), ahead_end()), for a
  // reader that walks a run of them itself and then moves on to the first
  // byte it leaves, with skip_to.
  const char* ahead() const { return next_; }
  const char* ahead_end() const { return end_; }
  void skip_to(const char* next) { next_ = next; }

  // The bytes read ahead and not given are handed back to the stream, so that
  // its next reader starts where this one stopped. Only the one byte of an
  // unget() can be handed back: a reader that must leave the stream exact
  // reads through a block of one byte.
  void give_back() {
    if (next_ != end_) std::ungetc(static_cast<unsigned char>(*next_), file_);
    next_ = end_;
  }

 private:
  int refill() {
    start_ += static_cast<long>(end_ - block_);
    const std::size_t got = std::fread(block_, 1, size_, file_);
    next_ = block_;
    end_ = block_ + got;
    if (got == 0) return EOF;
    return static_cast<unsigned char>(*next_++);
  }

  std::FILE* file_;
  char* block_;
  std::size_t size_;
  const char* next_;
  const char* end_;
  long start_;  // file position of block_[0]
};

// A table of the bytes that stop next_of: true for each byte listed in
// stops, and the digits too when digits is set.
struct Stop_table {
  bool stop[256] = {};
  constexpr Stop_table(const char* stops, bool digits, bool invert = false) {
    for (const char* s = stops; *s != '\0'; ++s) stop[static_cast<unsigned char>(*s)] = true;
    if (digits) {
      for (int d = '0'; d <= '9'; ++d) stop[d] = true;
    }
    if (invert) {
      for (bool& b : stop) b = !b;
    }
  }
};
