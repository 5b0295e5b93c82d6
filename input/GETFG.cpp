// Reads one restriction enzyme's data entry: the r value after "#R" and the
// count table that follows it, n counts per sample and then one per pair of
// samples, and copies the table into the enzyme's record.
#include "input/GETFG.hpp"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "input/BYTEMASK.hpp"
#include "input/GETNUM.hpp"
#include "input/PREPRE.hpp"
#include "input/SCANHOOK.hpp"
#include "records/MESSAGE.hpp"

namespace {

using namespace bytemask;

// The digits that fit the buffer beside its terminating zero.
constexpr std::size_t MAX_DIGITS = SIZE_NUMBER_BUFFER - 1;

int incomplete_table(int result) {
  run_time_error("\r getfg: incomplete data for a locus\n");
  return result;
}

// Besides the digits, the bytes that end a run of separators without a
// listener: the characters that may begin an entry or a comment.
inline std::uint64_t entry_bytes(std::uint64_t x) { return bytes_among(x, '/', '#', '@', '@'); }

// The value of the first length digits (1 to 7) of x, in file order.
std::uint32_t digits_value(std::uint64_t x, unsigned length) {
  std::uint64_t v = (x - 0x30 * ONES) & ((std::uint64_t{1} << (8 * length)) - 1);
  v <<= 8 * (8 - length);  // leading zeros
  v = v * 10 + (v >> 8);
  v = (((v & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
       (((v >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >>
      32;
  return static_cast<std::uint32_t>(v);
}

// The window of a count table read at once, its last byte, which is read
// again as the first of the next window, and the bytes that must be at hand
// for it: a count that begins in it is loaded whole.
constexpr unsigned WINDOW = 32;
constexpr unsigned WINDOW_LAST = WINDOW - 1;
constexpr std::ptrdiff_t WINDOW_AHEAD = WINDOW + 8;

// One bit per byte of the window, of the kind that mask finds.
template <class Mask>
std::uint32_t window_bits(const std::uint64_t (&words)[4], Mask mask) {
  return byte_bits(mask(words[0])) | byte_bits(mask(words[1])) << 8 |
         byte_bits(mask(words[2])) << 16 | byte_bits(mask(words[3])) << 24;
}

// The characters that end a run of separators in a count table: a digit,
// and those that may begin an entry or a comment.
constexpr Stop_table TABLE_STOPS("/#@", true);
// Every character but white space.
constexpr Stop_table NOT_WHITE(" \t\n\r\v\f", false, true);

// A samples entry inside a count table; 0, or -4 when it cannot be read.
int samples_in_table(Textin& in, Otulist* otulist, std::uint16_t size_sample_names) {
  if (size_sample_names == 0) {
    std::uint16_t dropped = 0;  // the names are the numbers 1 ... n whatever it says
    if (getn(in, &dropped) <= -1) return -4;
    rgsns(otulist);
    return 0;
  }
  if (getns(in, otulist, size_sample_names) != 0) return -4;
  return 0;
}

// What getfg's steps share while one count table is read.
struct Table_reading {
  Table_reading(Textin& in_, char* buffer_, Otulist* otulist_, std::uint16_t* fg_,
                std::size_t number_read_, std::uint16_t size_sample_names_)
      : in(in_),
        buffer(buffer_),
        otulist(otulist_),
        fg(fg_),
        number_read(number_read_),
        size_sample_names(size_sample_names_),
        listener(scan_listener()) {}
  Textin& in;
  char* const buffer;  // the digits of one number, SIZE_NUMBER_BUFFER characters
  Otulist* const otulist;
  std::uint16_t* const fg;
  const std::size_t number_read;  // the numbers of the table, n(n+1)/2
  const std::uint16_t size_sample_names;
  Scan_listener* const listener;
  std::size_t stored = 0;  // numbers of the table stored in fg
  // For a listener: whether white space, a comment or the start of the table
  // came before the current character.
  bool spaced = true;
};

// A step's result while the table goes on; every other result is getfg's.
constexpr int READING = 1;

// The plain counts of the windows not yet told to a listener: a run of them
// from the table's number counts_from.
struct Untold_counts {
  unsigned long counts = 0;
  std::size_t counts_from = 0;
};

void tell_counts(Table_reading& t, Untold_counts& untold) {
  if (untold.counts == 0) return;
  t.listener->table_counts(t.in, untold.counts_from, untold.counts);
  untold.counts = 0;
}

// A listener hears a count between white space that is not the table's last
// in a run of such counts, and any other count alone, with its digits, the
// stream placed after it.
void tell_window_count(Table_reading& t, const char* p, unsigned start, unsigned end, unsigned cut,
                       Untold_counts& untold) {
  if ((start > 0 || t.spaced) && end < cut && t.stored + 1 < t.number_read) {
    if (untold.counts == 0) untold.counts_from = t.stored;  // white space before and after it
    ++untold.counts;
    return;
  }
  const unsigned length = end - start;
  t.in.skip_to(p + start);
  tell_counts(t, untold);
  std::memcpy(t.buffer, p + start, 8);
  t.buffer[length] = '\0';
  t.in.skip_to(p + end);
  t.listener->table_number(t.in, t.buffer, length, t.stored, start > 0 || t.spaced);
}

// Where the reading of a window stops: resume, the byte from the window's
// first where the reading goes on, and whether it goes on with the next
// window (else byte-wise), unless the table's last count has been stored.
struct Window_stop {
  unsigned resume = 0;
  bool next_window = false;
};

// The counts of the window at p, found from its masks of digits and of
// other characters.
Window_stop read_window(Table_reading& t, const char* p, Untold_counts& untold) {
  const std::uint64_t words[4] = {load8(p), load8(p + 8), load8(p + 16), load8(p + 24)};
  const std::uint32_t digits = window_bits(words, digit_bytes);
  const std::uint32_t separators = t.listener == nullptr
                                       ? ~(digits | window_bits(words, entry_bytes))
                                       : window_bits(words, white_bytes);
  // The window holds digits and separators up to cut: its first other
  // character, or its last byte, which may continue a count and is read
  // again as the first of the next window.
  const unsigned cut =
      static_cast<unsigned>(std::countr_zero(~(digits | separators) | 1u << WINDOW_LAST));
  std::uint32_t starts = digits & ~(digits << 1) & ((1u << cut) - 1);
  Window_stop stop;
  stop.resume = cut;                      // where the window's reading stops
  stop.next_window = cut == WINDOW_LAST;  // else the byte-wise reading goes on
  while (starts != 0) {
    const unsigned start = static_cast<unsigned>(std::countr_zero(starts));
    starts &= starts - 1;
    const unsigned end = start + static_cast<unsigned>(std::countr_zero(~(digits >> start)));
    const unsigned length = end - start;
    if (end >= WINDOW_LAST) {  // may run past the window
      stop.resume = start;
      stop.next_window = start > 0;
      break;
    }
    const std::uint32_t value = length <= 7 ? digits_value(load8(p + start), length) : 0;
    if (length > 7 || value > MAX_COUNT) {
      stop.resume = start;
      stop.next_window = false;
      break;
    }
    if (t.listener != nullptr) tell_window_count(t, p, start, end, cut, untold);
    t.fg[t.stored++] = static_cast<std::uint16_t>(value);
    if (t.stored == t.number_read) {
      t.in.skip_to(p + end);  // the byte after the count is left for the loader's scan
      return stop;
    }
  }
  // With a listener every separator is white space.
  if (stop.resume > 0) t.spaced = (digits >> (stop.resume - 1) & 1u) == 0;
  return stop;
}

// Short counts between blanks, a window of WINDOW bytes at a time while
// WINDOW_AHEAD are at hand, c the first digit. Only what a window cannot
// settle (a count of more than 7 digits or above the limit, a character other
// than a separator, a count running past the window) is left to the
// byte-wise reading, from the byte where this one stops, which becomes c.
// True when the table is complete.
bool read_windows(Table_reading& t, int& c) {
  const char* p = t.in.ahead() - 1;  // c
  const char* const last = t.in.ahead_end() - WINDOW_AHEAD;
  Untold_counts untold;  // with a listener, the plain counts are told in runs
  for (;;) {
    const Window_stop stop = read_window(t, p, untold);
    if (t.stored == t.number_read) return true;
    p += stop.resume;
    if (!stop.next_window || p > last) break;
  }
  if (t.listener != nullptr) {
    t.in.skip_to(p);
    tell_counts(t, untold);
  }
  c = static_cast<unsigned char>(*p);
  t.in.skip_to(p + 1);
  return false;
}

// A number read byte by byte, c its first digit: its digits, then the
// character that ends it, which becomes c.
int read_count(Table_reading& t, int& c) {
  const bool number_spaced = t.spaced;
  std::size_t length = 0;
  unsigned long value = 0;  // saturated above MAX_COUNT
  do {
    if (length == MAX_DIGITS) {
      char text[160];
      std::snprintf(text, sizeof text,
                    "\r getfg: number %zu of the count table has more than %zu digits; a "
                    "count is at most %lu\n",
                    t.stored + 1, MAX_DIGITS, MAX_COUNT);
      run_time_error(text);
      return -10;
    }
    t.buffer[length++] = static_cast<char>(c);
    if (value <= MAX_COUNT) value = value * 10 + static_cast<unsigned long>(c - '0');
    c = t.in.get();
  } while (is_digit(c));
  t.buffer[length] = '\0';
  if (t.listener != nullptr) {
    t.listener->table_number(t.in, t.buffer, length, t.stored, number_spaced);
  }
  t.spaced = false;
  if (value > MAX_COUNT) {
    char text[SIZE_NUMBER_BUFFER + 120];
    std::snprintf(text, sizeof text,
                  "\r getfg: count %s (number %zu of the count table) exceeds the limit "
                  "of %lu\n",
                  t.buffer, t.stored + 1, MAX_COUNT);
    run_time_error(text);
    return -9;
  }
  t.fg[t.stored++] = static_cast<std::uint16_t>(value);
  if (t.stored == t.number_read) {
    if (c == EOF) return -1;
    t.in.unget();  // left for the loader's scan
    return 0;
  }
  return READING;
}

// After "/": a comment is skipped; any other character is dispatched afresh.
int after_slash(Table_reading& t, int& c) {
  c = t.in.get();
  if (c == '*') {
    if (endcom(t.in) != 0) {
      run_time_warning("\r getfg: no end of comment\n");
      return incomplete_table(-2);
    }
    if (t.listener != nullptr) t.listener->table_comment(t.in);
    t.spaced = true;
    c = t.in.get();
  } else if (c == EOF) {
    return incomplete_table(-2);
  } else if (t.listener != nullptr) {
    t.listener->table_char(t.in, '/', t.spaced);
    t.spaced = false;
  }
  return READING;
}

// After "#": "#R" ends the table early, "#S" is a samples entry inside it;
// any other character is dispatched afresh.
int after_hash(Table_reading& t, int& c) {
  c = t.in.get();
  if (c == 'R' || c == EOF) return incomplete_table(-3);
  if (c == 'S') {
    if (t.listener != nullptr) t.listener->table_samples_entry(t.in);
    t.spaced = true;
    if (samples_in_table(t.in, t.otulist, t.size_sample_names) != 0) {
      run_time_error("\r getfg: fail to get the names of samples\n");
      return -4;
    }
    c = t.in.get();
  } else if (t.listener != nullptr) {
    t.listener->table_char(t.in, '#', t.spaced);
    t.spaced = false;
  }
  return READING;
}

// After "@": "@R" ends the table early; any other character is dispatched
// afresh.
int after_at(Table_reading& t, int& c) {
  c = t.in.get();
  if (c == 'R' || c == EOF) return incomplete_table(-5);
  if (t.listener != nullptr) {
    t.listener->table_char(t.in, '@', t.spaced);
    t.spaced = false;
  }
  return READING;
}

// A separator, c, dropped: without a listener with the separators up to the
// next digit or character that may begin an entry or a comment; c becomes
// the character after them.
void skip_separators(Table_reading& t, int& c) {
  if (t.listener == nullptr) {
    c = t.in.next_of(TABLE_STOPS.stop);
  } else if (is_white(c)) {
    t.spaced = true;
    c = t.in.next_of(NOT_WHITE.stop);
  } else {
    t.listener->table_char(t.in, c, t.spaced);
    t.spaced = false;
    c = t.in.get();
  }
}

}  // namespace

int getnr(Textin& in, double* number) {
  const int to_equal = skip_to_equal(in);
  if (to_equal != 0) return to_equal;
  // Everything up to the first digit or decimal point is skipped, a sign or
  // the characters of a comment included.
  Scan_listener* const listener = scan_listener();
  std::string skipped;  // for a listener only: what a person may take for part of the number
  int c = in.get();
  while (!is_digit(c) && c != '.') {
    if (c == EOF) return -4;
    if (listener != nullptr && !is_white(c)) skipped.push_back(static_cast<char>(c));
    c = in.get();
  }
  char buffer[SIZE_NUMBER_BUFFER];
  std::size_t length = 0;
  for (; is_digit(c) || c == '.'; c = in.get()) {
    if (length == MAX_DIGITS) {
      run_time_error(
          "\r getnr: an r value of more than 131 digits and decimal points is not supported\n");
      return -6;
    }
    buffer[length++] = static_cast<char>(c);
  }
  if (c == EOF) return -4;
  buffer[length] = '\0';
  // Only digits and points were collected, so the conversion reads a plain
  // decimal fraction and stops at a second point.
  *number = std::strtod(buffer, nullptr);
  if (listener != nullptr) {
    listener->r_value(in, skipped.c_str(), buffer, *number);
    // The rest of the line, which kelvo drops, read here for the listener.
    std::string rest;
    for (; c != '\n'; c = in.get()) {
      if (c == EOF) return -5;
      rest.push_back(static_cast<char>(c));
    }
    listener->r_value_rest(in, rest.c_str());
    return 0;
  }
  if (c != '\n' && in.next_byte('\n') == EOF) return -5;
  return 0;
}

int getfg(Textin& in, Otulist* otulist, std::uint16_t* fg, std::uint16_t number_samples,
          std::uint16_t size_sample_names) {
  if (number_samples == 0) return -8;
  const std::size_t n = number_samples;
  char buffer[SIZE_NUMBER_BUFFER];
  Table_reading t(in, buffer, otulist, fg, n * (n + 1) / 2, size_sample_names);
  int c = in.get();
  for (;;) {
    if (WORDS_IN_FILE_ORDER && is_digit(c) && in.ahead_end() - in.ahead() >= WINDOW_AHEAD &&
        read_windows(t, c)) {
      return 0;
    }
    if (is_digit(c)) {
      const int result = read_count(t, c);
      if (result != READING) return result;
    }
    int result = READING;
    switch (c) {
      case '/': result = after_slash(t, c); break;
      case '#': result = after_hash(t, c); break;
      case '@': result = after_at(t, c); break;
      case EOF: return incomplete_table(-6);
      default: skip_separators(t, c); break;
    }
    if (result != READING) return result;
  }
}

int getnr(std::FILE* filein, double* number) {
  char byte = 0;
  Textin in(filein, &byte, 1, std::ftell(filein));
  const int result = getnr(in, number);
  in.give_back();
  return result;
}

int getfg(std::FILE* filein, Otulist* otulist, std::uint16_t* fg, std::uint16_t number_samples,
          std::uint16_t size_sample_names) {
  char byte = 0;
  Textin in(filein, &byte, 1, std::ftell(filein));
  const int result = getfg(in, otulist, fg, number_samples, size_sample_names);
  in.give_back();
  return result;
}

int trnfg(Redata* redata, const std::uint16_t* fg, std::uint16_t number_samples) {
  const std::size_t n = number_samples;
  const std::size_t number_pairs = n * (n - (n > 0 ? 1 : 0)) / 2;
  for (std::size_t i = 0; i < n; ++i) redata->fragment[i] = fg[i];
  for (std::size_t k = 0; k < number_pairs; ++k) redata->shared_fragment[k] = fg[n + k];
  return 0;
}
