// Reads one restriction enzyme's data entry: the r value after "#R" and the
// count table that follows it, n counts per sample and then one per pair of
// samples, and copies the table into the enzyme's record.
#include "input/GETFG.hpp"

#include <cstdlib>
#include <string>

#include "input/GETNUM.hpp"
#include "input/PREPRE.hpp"
#include "input/SCANHOOK.hpp"
#include "records/MESSAGE.hpp"

namespace {

// The digits that fit the buffer beside its terminating zero.
constexpr std::size_t MAX_DIGITS = SIZE_NUMBER_BUFFER - 1;

int incomplete_table(int result) {
  run_time_error("\r getfg: incomplete data for a locus\n");
  return result;
}

// Value of a run of at most MAX_DIGITS digits, saturated above MAX_COUNT.
unsigned long count_value(const char* digits) {
  unsigned long value = 0;
  for (const char* d = digits; *d != '\0'; ++d) {
    value = value * 10 + static_cast<unsigned long>(*d - '0');
    if (value > MAX_COUNT) return MAX_COUNT + 1;
  }
  return value;
}

// A samples entry inside a count table; 0, or -4 when it cannot be read.
int samples_in_table(std::FILE* filein, Otulist* otulist, std::uint16_t size_sample_names) {
  if (size_sample_names == 0) {
    std::uint16_t dropped = 0;  // the names are the numbers 1 ... n whatever it says
    if (getn(filein, &dropped) <= -1) return -4;
    rgsns(otulist);
    return 0;
  }
  if (getns(filein, otulist, size_sample_names) != 0) return -4;
  return 0;
}

}  // namespace

int getnr(std::FILE* filein, double* number) {
  const int to_equal = skip_to_equal(filein);
  if (to_equal != 0) return to_equal;
  // Everything up to the first digit or decimal point is skipped, a sign or
  // the characters of a comment included.
  Scan_listener* const listener = scan_listener();
  std::string skipped;  // for a listener only: what a person may take for part of the number
  int c = getc_unlocked(filein);
  while (!is_digit(c) && c != '.') {
    if (c == EOF) return -4;
    if (listener != nullptr && !is_white(c)) skipped.push_back(static_cast<char>(c));
    c = getc_unlocked(filein);
  }
  char buffer[SIZE_NUMBER_BUFFER];
  std::size_t length = 0;
  for (; is_digit(c) || c == '.'; c = getc_unlocked(filein)) {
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
  if (listener != nullptr) listener->r_value(filein, skipped.c_str(), buffer, *number);
  if (c != '\n') {
    do c = getc_unlocked(filein);
    while (c != '\n' && c != EOF);
    if (c == EOF) return -5;
  }
  return 0;
}

int getfg(std::FILE* filein, Otulist* otulist, std::uint16_t* fg, std::uint16_t number_samples,
          std::uint16_t size_sample_names) {
  if (number_samples == 0) return -8;
  const std::size_t n = number_samples;
  const std::size_t number_read = n * (n + 1) / 2;
  std::size_t stored = 0;  // numbers of the table stored in fg
  char buffer[SIZE_NUMBER_BUFFER];
  std::size_t length = 0;  // digits of the open number
  Scan_listener* const listener = scan_listener();
  // For a listener: whether white space, a comment or the start of the table
  // came before the current character, and before the open number.
  bool spaced = true;
  bool number_spaced = true;
  int c = getc_unlocked(filein);
  for (;;) {
    if (is_digit(c)) {
      if (length == 0) number_spaced = spaced;
      if (length == MAX_DIGITS) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "\r getfg: number %zu of the count table has more than %zu digits; a "
                      "count is at most %lu\n",
                      stored + 1, MAX_DIGITS, MAX_COUNT);
        run_time_error(text);
        return -10;
      }
      buffer[length++] = static_cast<char>(c);
      c = getc_unlocked(filein);
      continue;
    }
    if (length > 0) {  // this character ends the open number
      buffer[length] = '\0';
      if (listener != nullptr) listener->table_number(filein, buffer, length, stored, number_spaced);
      length = 0;
      spaced = false;
      const unsigned long value = count_value(buffer);
      if (value > MAX_COUNT) {
        char text[SIZE_NUMBER_BUFFER + 120];
        std::snprintf(text, sizeof text,
                      "\r getfg: count %s (number %zu of the count table) exceeds the limit "
                      "of %lu\n",
                      buffer, stored + 1, MAX_COUNT);
        run_time_error(text);
        return -9;
      }
      fg[stored++] = static_cast<std::uint16_t>(value);
      if (stored == number_read) {
        if (c == EOF) return -1;
        std::ungetc(c, filein);  // left for the loader's scan
        return 0;
      }
    }
    switch (c) {
      case '/':
        c = getc_unlocked(filein);
        if (c == '*') {
          if (endcom(filein) != 0) {
            run_time_warning("\r getfg: no end of comment\n");
            return incomplete_table(-2);
          }
          if (listener != nullptr) listener->table_comment(filein);
          spaced = true;
          c = getc_unlocked(filein);
        } else if (c == EOF) {
          return incomplete_table(-2);
        } else if (listener != nullptr) {
          listener->table_char(filein, '/', spaced);
          spaced = false;
        }
        break;  // any other character after "/" is dispatched afresh
      case '#':
        c = getc_unlocked(filein);
        if (c == 'R' || c == EOF) return incomplete_table(-3);
        if (c == 'S') {
          if (listener != nullptr) listener->table_samples_entry(filein);
          spaced = true;
          if (samples_in_table(filein, otulist, size_sample_names) != 0) {
            run_time_error("\r getfg: fail to get the names of samples\n");
            return -4;
          }
          c = getc_unlocked(filein);
        } else if (listener != nullptr) {
          listener->table_char(filein, '#', spaced);
          spaced = false;
        }
        break;
      case '@':
        c = getc_unlocked(filein);
        if (c == 'R' || c == EOF) return incomplete_table(-5);
        if (listener != nullptr) {
          listener->table_char(filein, '@', spaced);
          spaced = false;
        }
        break;
      case EOF:
        return incomplete_table(-6);
      default:  // a separator
        if (listener != nullptr) {
          if (is_white(c)) {
            spaced = true;
          } else {
            listener->table_char(filein, c, spaced);
            spaced = false;
          }
        }
        c = getc_unlocked(filein);
        break;
    }
  }
}

int trnfg(Redata* redata, const std::uint16_t* fg, std::uint16_t number_samples) {
  const std::size_t n = number_samples;
  const std::size_t number_pairs = n * (n - (n > 0 ? 1 : 0)) / 2;
  for (std::size_t i = 0; i < n; ++i) redata->fragment[i] = fg[i];
  for (std::size_t k = 0; k < number_pairs; ++k) redata->shared_fragment[k] = fg[n + k];
  return 0;
}
