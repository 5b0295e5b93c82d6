// kelvo-check's reading of an input file. The file is read by kelvo's own
// pre-scan and loader, never by a reader of ours: a listener on them hears
// every entry, number and dropped character, and the findings say where
// kelvo's reading differs from a person's, or where the counts will end or
// weaken a run.
#include "tools/check/CHECKFILE.hpp"

#include "tools/check/BOOTNOTE.hpp"

#include <algorithm>
#include <cstdarg>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "input/GETFG.hpp"
#include "input/GETNUM.hpp"
#include "input/OPENIN.hpp"
#include "input/PREPRE.hpp"
#include "input/SCANHOOK.hpp"
#include "records/MESSAGE.hpp"
#include "driver/SETUP.hpp"
#include "records/PREPMM.hpp"
#include "tools/check/BOOTNOTE.hpp"

namespace check {

namespace {

// getnum writes the type only for a valid "?T" entry.
constexpr Datatype TYPE_UNTOUCHED = static_cast<Datatype>(0xFFFF);

// The byte just read, which a finding points at.
long last_byte(const Textin& in) {
  const long at = in.tell();
  return at > 0 ? at - 1 : 0;
}

// A NUL byte of the file is shown as \x00: a finding never carries one into
// the output, where a reader or a terminal would cut the line there.
std::string quoted(const std::string& text) {
  std::string shown = "\"";
  for (const char c : text) {
    if (c == '\0') {
      shown += "\\x00";
    } else {
      shown += c;
    }
  }
  return shown + "\"";
}

bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Digits and the commas or semicolons of a list: read as a person reads them.
bool is_plain(char c) { return is_digit(c) || c == ',' || c == ';'; }

std::vector<std::string> digit_runs(const std::string& text) {
  std::vector<std::string> runs;
  std::string run;
  for (const char c : text) {
    if (is_digit(c)) {
      run.push_back(c);
    } else if (!run.empty()) {
      runs.push_back(run);
      run.clear();
    }
  }
  if (!run.empty()) runs.push_back(run);
  return runs;
}

// A run of digits as kelvo stores it: leading zeros dropped.
std::string count_text(const std::string& digits) {
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string::npos ? "0" : digits.substr(first);
}

bool matches_sign(const std::string& core) {
  return core.size() > 1 && core[0] == '-' &&
         std::all_of(core.begin() + 1, core.end(), [](char c) { return is_digit(c); });
}

// digits "." digits, or "." digits.
bool matches_point(const std::string& core) {
  const std::size_t point = core.find('.');
  if (point == std::string::npos || point + 1 == core.size()) return false;
  for (std::size_t k = 0; k < core.size(); ++k) {
    if (k != point && !is_digit(core[k])) return false;
  }
  return true;
}

bool harmless(const std::string& core) {
  if (std::all_of(core.begin(), core.end(), is_plain)) return true;
  // "+12" and "12." read as 12 to a person as well.
  if (core.size() > 1 && core[0] == '+' &&
      std::all_of(core.begin() + 1, core.end(), [](char c) { return is_digit(c); })) {
    return true;
  }
  return core.size() > 1 && core.back() == '.' &&
         std::all_of(core.begin(), core.end() - 1, [](char c) { return is_digit(c); });
}

std::string read_as(const std::vector<std::string>& runs) {
  if (runs.size() == 1) return "the count " + count_text(runs[0]);
  std::string out = "the counts ";
  for (std::size_t k = 0; k < runs.size(); ++k) {
    if (k > 0) out += k + 1 == runs.size() ? " and " : ", ";
    out += count_text(runs[k]);
  }
  return out;
}

const char* samples_failure(int result) {
  switch (result) {
    case -2: return "a comment before its \"=\" is never closed";
    case -3: return "the file ends before its \"=\"";
    case -4: return "the file ends inside its names list";
    case -5: return "a \"/\" after its \"=\" opens no comment";
    case -6: return "a comment after its \"=\" is never closed";
    case -7: return "the file ends before its value";
    default: return "its value is neither a number nor a names list in brackets";
  }
}

const char* type_failure(int result) {
  switch (result) {
    case -2: return "a comment before its \"=\" is never closed";
    case -3: return "the file ends before its \"=\"";
    case -4: return "the file ends inside its brackets";
    case -5: return "its brackets hold a character other than F and S (a blank counts too)";
    case -6: return "a \"/\" after its \"=\" opens no comment";
    case -7: return "a comment after its \"=\" is never closed";
    case -8: return "the file ends before its \"(\"";
    default: return "no \"(\" follows its \"=\"";
  }
}

// A letter or a text without digits that a person may read as a count or as
// the mark of a missing one.
const char* looks_like_count(const std::string& word) {
  if (word == "O" || word == "o") return "0";
  if (word == "l" || word == "I" || word == "|") return "1";
  return nullptr;
}

bool looks_missing(const std::string& word) {
  for (const char* mark : {"-", "?", "*", "NA", "na", "N/A", "n/a", "nd", "ND", "x", "X"}) {
    if (word == mark) return true;
  }
  return false;
}

// Where the rest of an r value's line after its digits would make a person
// read another number: a decimal comma, more digits, or a fraction. The kind
// of it, or nullptr for words, blanks or nothing.
const char* r_value_continued(const std::string& rest) {
  const auto fraction = [](const std::string& text, std::size_t k) {
    if (k >= text.size()) return false;
    const auto c = static_cast<unsigned char>(text[k]);
    const auto d = k + 1 < text.size() ? static_cast<unsigned char>(text[k + 1]) : 0u;
    const auto e = k + 2 < text.size() ? static_cast<unsigned char>(text[k + 2]) : 0u;
    if (c == 0xC2 && d >= 0xBC && d <= 0xBE) return true;               // 1/4, 1/2, 3/4
    if (c == 0xE2 && d == 0x85 && e >= 0x90 && e <= 0x9E) return true;  // 1/7 ... 7/8
    if (c == 0xE2 && d == 0x81 && e == 0x84) return true;               // the fraction slash
    return c == '/' && k + 1 < text.size() && is_digit(text[k + 1]);
  };
  const bool comma = !rest.empty() && rest[0] == ',';
  const bool middle_dot = rest.compare(0, 2, "\xC2\xB7") == 0;
  if ((comma && rest.size() > 1 && is_digit(rest[1])) ||
      (middle_dot && rest.size() > 2 && is_digit(rest[2]))) {
    return "comma";
  }
  std::size_t k = 0;
  while (k < rest.size() && (rest[k] == ' ' || rest[k] == '\t')) ++k;
  if (fraction(rest, k)) return "fraction";
  if (k < rest.size() && rest[k] == ',') ++k;
  while (k < rest.size() && (rest[k] == ' ' || rest[k] == '\t')) ++k;
  if (k < rest.size() && is_digit(rest[k])) return "digits";
  return nullptr;
}

struct Samples_seen {
  long where;
  int result;
  unsigned long long number;
  unsigned long long size;
};

// Hears kelvo's readers. The count tables are cut into words (runs of
// characters without white space or comments), so that "-12", "18.5" or "1x2"
// are seen whole though kelvo reads only their digits.
class Listener : public Scan_listener {
 public:
  std::vector<Finding> findings;
  std::vector<std::string> titles;
  std::vector<long> r_where;          // per enzyme, the place of its r value
  std::vector<Samples_seen> samples;  // the pre-scan's samples entries
  std::vector<Samples_seen> types;    // the pre-scan's type entries (result only)
  long numbers_heard = 0;             // numbers of the current table heard

  void lower_case_marker(const Textin& in, char first, char second) override {
    const long where = in.tell() - 2;
    const char upper = static_cast<char>(second - 'a' + 'A');
    std::string text = quoted(std::string{first, second}) + " is not a marker: kelvo ignores it";
    text += second == 'r' && first == '#' ? " without a warning" : " and warns";
    text += "; the marker is " + quoted(std::string{first, upper});
    add(true, where, std::move(text));
  }

  void unclosed_comment(const Textin& /*in*/, long opened) override {
    add(true, opened, "the comment opened here is never closed: kelvo reads nothing after it");
  }

  void equal_sign(const Textin& in, long line_end, long text) override {
    equals_at = last_byte(in);
    equals_line_end = line_end;
    equals_text = text;
  }

  void samples_entry(const Textin& /*in*/, long marker, int result, unsigned long long number,
                     unsigned long long size) override {
    samples.push_back({marker, result, number, size});
    near_miss(marker, "a samples entry", "its value");
  }

  void type_entry(const Textin& /*in*/, long marker, int result) override {
    // An entry taken for one without "=" is told so, not as not understood.
    if (!near_miss(marker, "a type entry", "its value")) types.push_back({marker, result, 0, 0});
  }

  void zero_byte(long where, bool title) override {
    add(true, where, std::string(title ? "this enzyme's title" : "this sample name") +
                         " holds a NUL byte, which would cut it short: kelvo refuses the file");
  }

  void title(const Textin& in, const char* text) override {
    end_word();
    close_surplus();
    std::string title = text;
    const std::size_t first = title.find_first_not_of(" \t\r");
    const std::size_t last = title.find_last_not_of(" \t\r");
    titles.push_back(first == std::string::npos ? "" : title.substr(first, last - first + 1));
    r_where.push_back(last_byte(in));
    faulted.push_back(false);
    if (titles.back().size() > 1 && titles.back()[0] == '=') {
      add(false, last_byte(in) - static_cast<long>(title.size()) + static_cast<long>(first),
          "looks like an enzyme entry written with \"=\": \"@R\" takes no \"=\", and the title kelvo "
          "keeps is " + quoted(titles.back()),
          current_enzyme());
    }
  }

  void loader_samples_entry(const Textin& /*in*/) override {
    end_word();
    close_surplus();
  }

  void r_value(const Textin& in, const char* skipped, const char* digits,
               double value) override {
    end_word();
    close_surplus();
    // The first digit or point of the value.
    const long where = last_byte(in) - static_cast<long>(std::char_traits<char>::length(digits));
    if (!r_where.empty()) r_where.back() = where;
    r_digits = digits;
    r_at = where;
    near_miss(0, "a data entry \"#R\"", "its r value");  // getnr has just read its "="
    // The shortest text that reads back as the value kelvo took.
    char shown[64];
    const std::to_chars_result end = std::to_chars(shown, shown + sizeof shown - 1, value);
    *end.ptr = '\0';
    r_shown = shown;
    const std::string dropped = skipped;
    if (!dropped.empty()) {
      add(true, where, "the r value is read as " + std::string(shown) + ": kelvo skips " +
                           quoted(dropped) + " before its digits",
          current_enzyme());
    }
    if (std::count(digits, digits + std::char_traits<char>::length(digits), '.') > 1) {
      add(true, where, "the r value " + quoted(digits) + " is read as " + shown +
                           ": kelvo stops at its second decimal point",
          current_enzyme());
    }
  }

  void r_value_rest(const Textin& /*in*/, const char* line_rest) override {
    std::string rest = line_rest;
    while (!rest.empty() && (rest.back() == '\r' || rest.back() == ' ' || rest.back() == '\t')) {
      rest.pop_back();
    }
    const char* kind = r_value_continued(rest);
    if (kind == nullptr) return;  // words after the value, as "6 bases", read as meant
    const std::string written = quoted(r_digits + rest);
    std::string text = "the r value " + written + " is read as " + r_shown + ": kelvo ";
    if (std::string(kind) == "comma") {
      text += "ends the number at the comma and drops the rest of its line; a decimal fraction "
              "is written with a point, as 4.5";
    } else if (std::string(kind) == "fraction") {
      text += "drops the fraction and the rest of its line; write it as a decimal fraction, as 4.5";
    } else {
      text += "reads one number and drops the rest of its line";
    }
    add(true, r_at, std::move(text), current_enzyme());
  }

  void table_begin(const Textin& /*in*/) override {
    end_word();
    close_surplus();
    numbers_heard = 0;
    in_table = true;
  }

  // Most counts stand alone: their digits are copied only when a character
  // joins them, while getfg's buffer still holds them, or when the table
  // ends with them or they may be too large, after which the buffer is gone.
  void table_number(const Textin& /*in*/, const char* digits, std::size_t length,
                    unsigned long stored, bool spaced) override {
    // A word that ends here ends before this number is counted.
    if (spaced && word_length != 0) end_word();
    ++numbers_heard;
    if (spaced) {
      alone_digits = digits;
      alone_length = length;
      alone_position = static_cast<long>(stored);
      if (numbers_heard < table_size && length < 5) return;
      alone_digits = nullptr;
    }
    if (word_position < 0) word_position = static_cast<long>(stored);
    word_append(digits, length);
  }

  // Plain counts between blanks: heard, and nothing else to note, since
  // no character joins them.
  void table_counts(const Textin& /*in*/, unsigned long /*stored*/,
                    unsigned long count) override {
    if (word_length != 0) end_word();
    numbers_heard += static_cast<long>(count);
    alone_digits = nullptr;
  }

  void table_char(const Textin& in, int c, bool spaced) override {
    if (spaced) {
      end_word();
    } else if (word_length == 0 && alone_digits != nullptr) {
      // The character joins the count just read.
      word_position = alone_position;
      word_append(alone_digits, alone_length);
    }
    alone_digits = nullptr;
    add_char(in, c);
  }

  void table_comment(const Textin& /*in*/) override {
    alone_digits = nullptr;
    end_word();
  }

  void table_samples_entry(const Textin& in) override {
    alone_digits = nullptr;
    end_word();
    add(true, in.tell() - 2,
        "a samples entry \"#S\" inside the count table: kelvo reads it as the samples entry "
        "and goes on with the table after it",
        current_enzyme());
  }

  void table_end(const Textin& in, int result) override {
    alone_digits = nullptr;  // getfg's buffer is gone
    if (result == 0) {  // the character after the last number is read as free text
      end_word();
      in_table = false;
      surplus_open = true;
      return;
    }
    const long where = last_byte(in);
    const std::string got = std::to_string(numbers_heard);
    switch (result) {
      case -1:
        break;
      case -3:
      case -5:
        add(true, where - 1, std::string("the count table ends early, at the marker ") +
                             (result == -3 ? "\"#R\"" : "\"@R\"") + " here, after " + got +
                             " of " + std::to_string(table_size) +
                             " counts: kelvo refuses the file (an entry marker inside a table "
                             "ends it)",
            current_enzyme());
        break;
      case -6:
        add(true, where, "the count table ends early, at the end of the file, after " + got +
                             " of " + std::to_string(table_size) +
                             " counts: kelvo refuses the file",
            current_enzyme());
        break;

      case -2:
        add(true, where, "the count table ends early, at a comment never closed or a \"/\" "
                         "at the end of the file, after " + got + " of " +
                             std::to_string(table_size) + " counts: kelvo refuses the file",
            current_enzyme());
        break;
      case -4:
        add(true, where, "the samples entry inside the count table cannot be read: kelvo "
                         "refuses the file",
            current_enzyme());
        break;
      case -9: {
        const std::vector<std::string> runs = digit_runs(std::string(word_text, word_length));
        // The count's first digit; the byte read last ended it.
        add(true, where - static_cast<long>(runs.empty() ? 0 : runs.back().size()),
            "the count " + (runs.empty() ? std::string("read") : count_text(runs.back())) +
                " is above 65535: kelvo refuses the file",
            current_enzyme(), numbers_heard - 1);
        break;
      }
      case -10:
        add(true, where, "a count of more than 131 digits: kelvo refuses the file",
            current_enzyme(), numbers_heard);
        break;
      default:
        add(true, where, "the count table cannot be read: kelvo refuses the file",
            current_enzyme());
        break;
    }
    if (result == -3 || result == -5 || result == -6) table_for_other_samples(numbers_heard);
    end_word();
  }

  // "# S", "@ R", "? T": a marker with a blank inside, free text to kelvo.
  // The bytes after it are looked at where the reader has them already.
  void lone_marker(const Textin& in, char first, int next) override {
    if (next != ' ' && next != '\t') return;
    const char* p = in.ahead();
    const char* const end = in.ahead_end();
    while (p != end && (*p == ' ' || *p == '\t')) ++p;
    if (p == end) return;
    const char letter = *p;
    const bool entry_letter = first == '#' ? letter == 'S' || letter == 'R'
                                           : letter == (first == '@' ? 'R' : 'T');
    if (!entry_letter) return;
    ++p;
    if (p != end && *p != ' ' && *p != '\t' && *p != '=' && *p != '\n' && *p != '\r') return;
    const std::string marker{first, letter};
    const char* entry = marker == "#S" ? "a samples entry"
                        : marker == "#R" ? "a data entry"
                        : marker == "@R" ? "an enzyme entry"
                                         : "a type entry";
    add(true, in.tell() - 2,
        std::string("looks like ") + entry + " \"" + marker +
            "\" with a blank inside its marker: kelvo reads it as free text" +
            (marker == "@R" ? " and counts no enzyme" : ""));
  }

  void free_char(const Textin& in, int c) override {
    if (!surplus_open) return;
    if (is_letter(c)) {
      add_char(in, c);
      close_surplus();
      return;
    }
    if (is_digit(c)) {
      if (!in_surplus_digits) {
        if (surplus_count == 0) surplus_where = last_byte(in);
        ++surplus_count;
      }
      in_surplus_digits = true;
    } else {
      in_surplus_digits = false;
    }
    add_char(in, c);
  }

  // The end of the loader's reading: a word or surplus numbers still open.
  void finish() {
    end_word();
    close_surplus();
  }

  // Whether a table holds text that moves its counts: its counts as kelvo
  // reads them are then not judged, since they are not the ones meant.
  std::vector<bool> faulted;  // per enzyme

  void add(bool problem, long where, std::string text, int enzyme = -1, long position = -1) {
    Finding finding;
    finding.problem = problem;
    finding.where = where;
    finding.enzyme = enzyme;
    finding.position = position;
    finding.text = std::move(text);
    findings.push_back(std::move(finding));
  }

  long table_size = 0;  // numbers of a complete table

  // Entries without their "=", in the order found, each with the byte of the
  // "=" that kelvo took instead.
  std::vector<Finding> near_misses;

 private:
  // The current word of a count table; only its first WORD_KEPT characters
  // are kept for the message.
  static constexpr std::size_t WORD_KEPT = 200;
  char word_text[WORD_KEPT];
  std::size_t word_length = 0;
  bool word_plain = true;            // only digits, commas and semicolons so far
  bool in_table = false;             // between the start of a count table and its end
  long equals_at = -1;               // the last "=" of an entry, as equal_sign told it
  long equals_line_end = -1;
  long equals_text = -1;
  std::string r_digits;              // the current r value's digits, its value and place
  std::string r_shown;
  long r_at = -1;

  // An entry whose "=" kelvo found only on a later line, with text on the
  // entry's own line before it: the "=" is missing there. `after`: the "="
  // told must come after this byte to be the entry's own.
  bool near_miss(long after, const char* entry, const char* value) {
    if (equals_at < after || equals_line_end < 0 || equals_text < 0) return false;
    Finding finding;
    finding.problem = true;
    finding.where = equals_text;
    finding.also = equals_at;
    finding.enzyme = std::string(entry).find("#R") != std::string::npos ? current_enzyme() : -1;
    finding.text = std::string("looks like ") + entry + " without \"=\": kelvo skips to the next \"=\", "
                   "on line {line}, and reads " + value + " after it";
    near_misses.push_back(std::move(finding));
    return true;
  }

  void mark_faulted() {
    const int enzyme = current_enzyme();
    if (enzyme >= 0) faulted[static_cast<std::size_t>(enzyme)] = true;
  }
  const char* alone_digits = nullptr;  // the last count, not yet copied, in getfg's buffer
  std::size_t alone_length = 0;
  long alone_position = -1;
  long word_where = -1;              // its first character that is none of those
  long word_position = -1;           // table position of its first number
  bool surplus_open = false;         // after a complete table, before a letter or entry
  bool in_surplus_digits = false;
  long surplus_count = 0;
  long surplus_where = -1;

  int current_enzyme() const { return static_cast<int>(titles.size()) - 1; }

  // A table of the size m(m + 1)/2 for another number m of samples than the
  // samples entry's: the likelier cause of its surplus or missing numbers.
  void table_for_other_samples(long numbers) {
    long m = 1;
    while (m * (m + 1) / 2 < numbers) ++m;
    if (m * (m + 1) / 2 != numbers || numbers == table_size) return;
    long n = 1;
    while (n * (n + 1) / 2 < table_size) ++n;
    add(true, -1,
        "the count table holds " + std::to_string(numbers) + " numbers, as a table of " +
            std::to_string(m) + " samples does, but the samples entry gives " +
            std::to_string(n) + " samples (" + std::to_string(table_size) + " numbers)",
        current_enzyme());
  }

  void word_append(const char* text, std::size_t length) {
    const std::size_t room = WORD_KEPT - word_length;
    const std::size_t kept = length < room ? length : room;
    for (std::size_t k = 0; k < kept; ++k) word_text[word_length + k] = text[k];
    word_length += kept;
  }

  void add_char(const Textin& in, int c) {
    if (is_white(c)) {
      end_word();
      return;
    }
    const char kept = static_cast<char>(c);
    if (!is_plain(kept) && word_plain) {
      word_plain = false;
      word_where = last_byte(in);
    }
    word_append(&kept, 1);
  }

  void end_word() {
    if (word_length == 0) return;
    const long position = word_position;
    const bool plain = word_plain;
    const std::size_t length = word_length;
    word_length = 0;
    word_plain = true;
    word_position = -1;
    if (position < 0 && !plain && in_table) {
      skipped_word(std::string(word_text, length));
      return;
    }
    if (position < 0 || plain) return;  // free text only, or digits and list separators
    const std::string text(word_text, length);
    std::string core = text;
    while (!core.empty() && (core.back() == ',' || core.back() == ';')) core.pop_back();
    std::size_t lead = 0;
    while (lead < core.size() && (core[lead] == ',' || core[lead] == ';')) ++lead;
    core.erase(0, lead);
    if (harmless(core)) return;
    const long where = word_where;
    const std::vector<std::string> runs = digit_runs(core);
    std::string said;
    if (matches_sign(core)) {
      said = "the text " + quoted(core) + " is read as " + count_text(runs[0]) +
             ": kelvo drops the sign";
    } else if (matches_point(core)) {
      said = "the text " + quoted(core) + " is read as " +
             (runs.size() == 2 ? "two counts, " + count_text(runs[0]) + " and " +
                                     count_text(runs[1])
                               : read_as(runs)) +
             ": a decimal point separates counts";
    } else {
      said = "the text " + quoted(core) + " is read as " + read_as(runs) +
             ": kelvo reads only the digits of a count";
    }
    add(true, where, std::move(said), current_enzyme(), position);
    mark_faulted();
  }

  // A text without digits inside a count table: kelvo skips it, and the next
  // number fills the count a person may have meant it for.
  void skipped_word(const std::string& word) {
    const bool letter = std::any_of(word.begin(), word.end(), [](char c) { return is_letter(c); });
    if (!letter && !looks_missing(word)) return;  // separators, as "|" or ":"
    std::string text = "the text " + quoted(word) + " is not a count: kelvo skips it and takes the "
                       "next number for this count";
    if (const char* digit = looks_like_count(word)) {
      text += "; if it is meant as " + std::string(digit) + ", write the digit";
    } else if (looks_missing(word)) {
      text += "; kelvo has no mark for a missing count";
    } else {
      text += "; a remark belongs in a comment, /* ... */";
    }
    add(true, word_where, std::move(text), current_enzyme(), numbers_heard);
    mark_faulted();
  }

  void close_surplus() {
    if (surplus_open && surplus_count > 0) {
      mark_faulted();
      add(true, surplus_where,
          std::to_string(surplus_count) + (surplus_count == 1 ? " number follows" : " numbers follow") +
              " the complete count table: kelvo ignores " + (surplus_count == 1 ? "it" : "them"),
          current_enzyme());
      table_for_other_samples(table_size + surplus_count);
    }
    surplus_open = false;
    in_surplus_digits = false;
    surplus_count = 0;
  }
};

// kelvo's messages while its readers run are its own; the findings say what
// they mean.
struct Quiet {
  Message_sink sink;
  Quiet() {
    sink.write = [](Message_sink*, const char*, std::va_list) {};
    set_message_sink(&sink);
  }
  ~Quiet() { set_message_sink(nullptr); }
  Quiet(const Quiet&) = delete;
  Quiet& operator=(const Quiet&) = delete;
};

// The pre-scan's findings that do not depend on the loader.
void samples_findings(const Listener& listener, std::vector<Finding>* out) {
  const std::vector<Samples_seen>& seen = listener.samples;
  if (seen.empty()) return;
  const Samples_seen& kept = seen.back();
  for (std::size_t k = 0; k + 1 < seen.size(); ++k) {
    const Samples_seen& entry = seen[k];
    if (entry.result <= -2 || entry.number == kept.number) continue;
    Finding finding;
    finding.problem = true;
    finding.where = entry.where;
    finding.text = "this samples entry gives " + std::to_string(entry.number) + " samples" +
                   (entry.result == 1 ? " (a names list)" : " (a number)") +
                   ", the last one gives " + std::to_string(kept.number) +
                   (kept.result == 1 ? " (a names list)" : " (a number)") +
                   ": kelvo sizes everything by the last";
    out->push_back(std::move(finding));
  }
}

std::string sample_label(const Checkresult& result, int sample) {
  std::string label = "sample " + std::to_string(sample + 1);
  if (static_cast<std::size_t>(sample) < result.names.size()) {
    label += " " + quoted(result.names[static_cast<std::size_t>(sample)]);
  }
  return label;
}

std::string pair_label(const Checkresult& result, int i, int j) {
  std::string a = sample_label(result, i);
  std::string b = sample_label(result, j);
  return "samples " + a.substr(7) + " and " + b.substr(7);
}

Finding data_finding(bool problem, int enzyme, int sample1, int sample2, std::string text) {
  Finding finding;
  finding.problem = problem;
  finding.enzyme = enzyme;
  finding.sample1 = sample1;
  finding.sample2 = sample2;
  finding.text = std::move(text);
  return finding;
}

// What the estimate will make of the counts.
void count_findings(const Relist& relist, std::size_t n, Datatype type_data,
                    const std::vector<long>& r_where, const std::vector<bool>& faulted,
                    std::vector<Finding>* out) {
  const std::size_t enzymes = relist.size;
  const bool sites = type_data == RESTRICTION_SITE;
  const char* word = sites ? "site" : "fragment";
  for (std::size_t k = 0; k < enzymes; ++k) {
    if (relist.data[k].number_bases <= 0.0) {
      Finding finding = data_finding(
          true, static_cast<int>(k), -1, -1,
          std::string("the r value is 0: kelvo's estimate ends at once (") +
              (sites ? "\"restst: non psotive value for r\")" : "\"restfg: negative r value\")"));
      finding.where = k < r_where.size() ? r_where[k] : -1;
      out->push_back(std::move(finding));
    }
  }
  std::vector<unsigned long> total(n, 0);  // sites of a sample over every enzyme
  for (std::size_t k = 0; k < enzymes; ++k) {
    for (std::size_t i = 0; i < n; ++i) total[i] += relist.data[k].fragment[i];
  }
  std::vector<unsigned char> shared_any(n * (n - 1) / 2, 0);
  // Fragment data: kelvo tests a pair's enzymes in turn and ends at the
  // first failing test; every failing test is reported here.
  for (std::size_t k = 0; k < enzymes; ++k) {
    const Redata& data = relist.data[k];
    // A table whose text moved its counts is reported at that text; the
    // counts kelvo read from it are not the ones meant, and are not judged.
    const bool judged = k >= faulted.size() || !faulted[k];
    if (!sites && judged) {
      for (std::size_t i = 0; i < n; ++i) {
        if (data.fragment[i] == 0) {
          out->push_back(data_finding(
              true, static_cast<int>(k), static_cast<int>(i), -1,
              "no fragment: kelvo's fragment estimate ends at the first pair with this sample "
              "(\"restfg: no fragment in a sample\")"));
        }
      }
    }
    std::size_t index = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
      // A row of pairs is first looked over in one plain pass; only a row
      // with something to report is gone through finding by finding.
      const std::size_t row = n - 1 - i;
      const std::uint16_t* const shared_row = data.shared_fragment + index;
      const std::uint16_t* const counts_after = data.fragment + i + 1;
      unsigned char* const any_row = shared_any.data() + index;
      const unsigned own = data.fragment[i];
      unsigned flagged = 0;
      for (std::size_t t = 0; t < row; ++t) {
        const unsigned shared = shared_row[t];
        const unsigned other = counts_after[t];
        any_row[t] = static_cast<unsigned char>(any_row[t] | (shared > 0 ? 1u : 0u));
        flagged |= (shared > own ? 1u : 0u) | (shared > other ? 1u : 0u);
        if (!sites) flagged |= own > 0 && other > 0 && shared == 0 ? 1u : 0u;
      }
      if (flagged == 0 || !judged) {
        index += row;
        continue;
      }
      for (std::size_t j = i + 1; j < n; ++j, ++index) {
        const unsigned shared = data.shared_fragment[index];
        const unsigned mi = data.fragment[i];
        const unsigned mj = data.fragment[j];
        if (shared > 0) shared_any[index] = 1;
        if (shared > mi || shared > mj) {
          const bool first = shared > mi;
          out->push_back(data_finding(
              true, static_cast<int>(k), static_cast<int>(i), static_cast<int>(j),
              "they share " + std::to_string(shared) + " " + word + "s, but sample " +
                  std::to_string((first ? i : j) + 1) + " has " +
                  std::to_string(first ? mi : mj) + ": kelvo's estimate ends (" +
                  (sites ? "\"restst: # of shared fragments > # of fragments\")"
                         : "\"restfg: the number of shared fragments > the number of "
                           "fragments\")")));
        } else if (!sites && mi > 0 && mj > 0 && shared == 0) {
          out->push_back(data_finding(
              true, static_cast<int>(k), static_cast<int>(i), static_cast<int>(j),
              "no shared fragment: kelvo's fragment estimate ends (\"restfg: no shared "
              "fragment\")"));
        }
      }
    }
  }
  if (!sites) return;
  for (std::size_t i = 0; i < n; ++i) {
    if (total[i] == 0) {
      out->push_back(data_finding(true, -1, static_cast<int>(i), -1,
                                  "no site of any enzyme: its distance to every other sample is "
                                  "the saturated value"));
    }
  }
  std::size_t index = 0;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j, ++index) {
      if (shared_any[index] == 0 && total[i] > 0 && total[j] > 0) {
        out->push_back(data_finding(true, -1, static_cast<int>(i), static_cast<int>(j),
                                    "they share no site of any enzyme: their distance and its "
                                    "standard error are the saturated value, with a warning"));
      }
    }
  }
}

// The replicates that the bootstrap will leave out, estimated from the
// tables: for the pairs that share sites of only one or two enzymes.
void bootstrap_note(const Relist& relist, std::size_t n, const std::vector<std::string>& titles,
                    std::vector<Finding>* out) {
  const Bootrisk risk = bootstrap_risk(relist, n);
  if (risk.left_out == 0 && risk.pairs == 0) return;
  std::string which;
  for (std::size_t e = 0; e < risk.enzymes.size(); ++e) {
    const std::size_t k = risk.enzymes[e];
    which += e == 0 ? "" : e + 1 == risk.enzymes.size() ? " and " : ", ";
    which += "enzyme " + std::to_string(k + 1);
    if (k < titles.size()) which += " " + quoted(titles[k]);
  }
  char numbers[320];
  const double share = static_cast<double>(risk.left_out) / ESTIMATE_DRAWS;
  std::snprintf(numbers, sizeof numbers, " (%.1f%% of bootstrap replicates draw none: (1 - %zu/%u)^%u); ",
                100.0 * risk.pair_missed, risk.enzymes.size(), unsigned{relist.size},
                unsigned{relist.size});
  std::string text = "they share sites of only " + which + numbers;
  if (risk.pairs > 0) {
    text += std::to_string(risk.pairs) + (risk.pairs == 1 ? " pair shares" : " pairs share") +
            " sites of only one or two enzymes. ";
  } else {
    text += "no pair shares sites of only one or two enzymes. ";
  }
  std::snprintf(numbers, sizeof numbers,
                "Of %u replicates drawn as kelvo draws them, %u (%.1f%%) draw none of the enzymes "
                "of some pair: about %.0f of every 100 replicates will be left out of kelvo's "
                "counts",
                ESTIMATE_DRAWS, risk.left_out, 100.0 * share, 100.0 * share);
  text += numbers;
  out->push_back(data_finding(false, -1, risk.sample1, risk.sample2, text));
}

// The names of a loading that failed, when every sample got one: each is
// read no further than the end of the names block, which a list unlike the
// pre-scan's may have filled without a terminating zero.
std::vector<std::string> names_read(const Otulist& otulist, std::size_t n,
                                    std::size_t size_names) {
  std::size_t digits = 1;
  for (std::size_t v = n; v >= 10; v /= 10) ++digits;
  const std::size_t size_block = size_names != 0 ? size_names : n * (digits + 1);
  const char* block = otulist.name[0];
  std::vector<std::string> names;
  for (std::size_t i = 0; i < n; ++i) {
    const char* name = otulist.name[i];
    if (name == nullptr || name < block || name >= block + size_block) return {};
    const auto room = static_cast<std::size_t>(block + size_block - name);
    names.emplace_back(name, strnlen(name, room));
  }
  return names;
}

// The pre-scan's own findings, in file order.
std::vector<Finding> prescan_findings(Listener& listener, int scanned) {
  std::vector<Finding> scan = std::move(listener.findings);
  listener.findings.clear();
  for (Finding& finding : listener.near_misses) scan.push_back(std::move(finding));
  listener.near_misses.clear();
  samples_findings(listener, &scan);
  for (const Samples_seen& entry : listener.types) {
    if (entry.result < 0) {
      Finding finding;
      finding.problem = true;
      finding.where = entry.where;
      finding.text = std::string("this type entry is not understood, ") +
                     type_failure(entry.result) + ": kelvo ignores it";
      if (entry.result == -5) finding.text += ", except for a letter before that character";
      scan.push_back(std::move(finding));
    }
  }
  if (scanned == 15) {
    const Samples_seen& entry = listener.samples.back();
    Finding finding;
    finding.problem = true;
    finding.where = entry.where;
    finding.text = std::string("kelvo cannot read this samples entry, ") +
                   samples_failure(entry.result) + ": it refuses the file";
    scan.push_back(std::move(finding));
  }
  std::stable_sort(scan.begin(), scan.end(),
                   [](const Finding& a, const Finding& b) { return a.where < b.where; });
  return scan;
}

// The pre-scan's refusals and the counts with which kelvo ends or refuses
// the file at once. True when the loader is to run.
bool prescan_refusals(const Listener& listener, int scanned, std::uint16_t enzymes,
                      std::uint16_t n, bool typed, std::vector<Finding>& out) {
  bool go_on = scanned == 0;
  if (scanned >= 16 && scanned <= 18) {
    Finding finding;
    finding.problem = true;
    if (scanned != 18 && !listener.samples.empty()) finding.where = listener.samples.back().where;
    if (scanned == 16) {
      const unsigned long long number = listener.samples.back().number;
      finding.text = (number == ~0ULL ? std::string("a number of samples beyond every count")
                                      : std::to_string(number) + " samples") +
                     ": kelvo supports at most 256 samples and refuses the file";
    } else if (scanned == 17) {
      finding.text = "the names need " + std::to_string(listener.samples.back().size) +
                     " bytes with a terminating zero each: kelvo supports at most 65535 bytes "
                     "and refuses the file";
    } else {
      finding.text = "more than 65535 enzymes (\"@R\" entries): kelvo supports at most 65535 "
                     "and refuses the file";
    }
    out.push_back(std::move(finding));
  }
  if (go_on && listener.samples.empty()) {
    Finding finding;
    finding.problem = true;
    finding.text = "no samples entry (\"#S\"): kelvo ends, less than 2 samples";
    out.push_back(std::move(finding));
    go_on = false;
  } else if (go_on && n < 2) {
    Finding finding;
    finding.problem = true;
    finding.where = listener.samples.back().where;
    finding.text = std::to_string(n) + " sample" + (n == 1 ? "" : "s") +
                   ": kelvo ends, less than 2 samples";
    out.push_back(std::move(finding));
    go_on = false;
  }
  if (scanned == 0 && enzymes == 0) {
    Finding finding;
    finding.problem = true;
    finding.text = "no enzyme (\"@R\" entry): kelvo ends, no restriction enzyme data";
    out.push_back(std::move(finding));
    go_on = false;
  }
  if (scanned == 0 && !typed) {
    Finding finding;
    finding.problem = true;
    finding.text = "no valid type entry (\"?T = (S)\" for sites, \"?T = (F)\" for fragments): "
                   "kelvo refuses the file";
    out.push_back(std::move(finding));
  }
  return go_on;
}

// The loader's findings in file order, its entries without "=" among them.
// Each goes before the first finding placed after it; the findings without a
// place keep theirs, after the finding they follow.
void loader_findings(Listener& listener, std::vector<Finding>& out) {
  std::vector<Finding> loaded_findings = std::move(listener.findings);
  for (Finding& finding : listener.near_misses) {
    auto at = std::find_if(loaded_findings.begin(), loaded_findings.end(),
                           [&](const Finding& other) { return other.where > finding.where; });
    loaded_findings.insert(at, std::move(finding));
  }
  for (Finding& finding : loaded_findings) out.push_back(std::move(finding));
}

// What the loader's status says of the file.
void loader_status(int loaded, std::uint16_t enzymes, const Listener& listener,
                   Checkresult& result) {
  std::vector<Finding>& out = result.findings;
  const int enzyme_now = static_cast<int>(listener.titles.size()) - 1;
  auto loader_fails = [&](std::string text, int enzyme) {
    Finding finding;
    finding.problem = true;
    finding.enzyme = enzyme;
    finding.text = std::move(text);
    out.push_back(std::move(finding));
  };
  switch (loaded) {
    case 0:
    case 23:  // the table's own finding says why
      break;
    case 21:
      result.failure = "cannot open the file a second time";
      break;
    case 24:
      loader_fails("kelvo cannot read the r value (the file ends in it or in its line, or it "
                   "has more than 131 digits): it refuses the file",
                   enzyme_now);
      break;
    case 25:
      loader_fails("a data entry \"#R\" without an \"@R\" entry before it: kelvo refuses the "
                   "file",
                   -1);
      break;
    case 26:
      loader_fails("kelvo cannot read the names of the samples (a names list unlike the "
                   "pre-scan's, or a samples entry it does not meet): it refuses the file",
                   -1);
      break;
    case 27:
      loader_fails("a second \"@R\" follows before the \"#R\" entry of this enzyme: kelvo "
                   "refuses the file",
                   enzyme_now);
      break;
    case 28:
      loader_fails("kelvo reads data (\"#R\") for a number of enzymes other than the " +
                       std::to_string(enzymes) +
                       " \"@R\" entries the pre-scan counts (an \"@R\" without \"#R\", or an "
                       "\"@R\" on the line of a type entry): it refuses the file",
                   -1);
      break;
    default:
      loader_fails("kelvo's loader fails: it refuses the file", -1);
      break;
  }
}

// The closing notes of a file that loaded: the counts, the names, and what
// will weaken the run.
void closing_notes(const Relist& relist, const Otulist& otulist, std::uint16_t n,
                   std::uint16_t enzymes, Datatype type_data, const Listener& listener,
                   Checkresult& result) {
  std::vector<Finding>& out = result.findings;
  const bool typed = type_data != TYPE_UNTOUCHED;
  for (std::size_t i = 0; i < n; ++i) result.names.emplace_back(otulist.name[i]);
  if (typed) count_findings(relist, n, type_data, listener.r_where, listener.faulted, &out);
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& name = result.names[i];
    if (!name.empty() && (is_white(name.front()) || is_white(name.back()))) {
      out.push_back(data_finding(false, -1, static_cast<int>(i), -1,
                                 std::string("the name ") +
                                     (is_white(name.front()) ? "begins" : "ends") +
                                     " with a blank, which kelvo keeps in its output"));
    }
  }
  if (typed && type_data == RESTRICTION_FRAGMENT) {
    out.push_back(data_finding(false, -1, -1, -1,
                               "fragment data: no bootstrap runs, the tree files record 0 "
                               "replications"));
  } else if (typed && enzymes < 10) {
    out.push_back(data_finding(false, -1, -1, -1,
                               std::to_string(enzymes) +
                                   (enzymes == 1 ? " enzyme" : " enzymes") +
                                   ", fewer than 10: no bootstrap runs, the tree files record "
                                   "0 replications"));
  }
  if (n == 2) {
    out.push_back(data_finding(false, -1, -1, -1, "two samples: no tree is built"));
  }
  if (typed && type_data == RESTRICTION_SITE && enzymes >= 10 && n > 2) {
    bootstrap_note(relist, n, result.titles, &out);
  }
}

}  // namespace

Checkresult check_input_file(const char* path) {
  Checkresult result;
  Listener listener;
  set_scan_listener(&listener);
  Datatype type_data = TYPE_UNTOUCHED;
  std::uint16_t enzymes = 0;
  std::uint16_t n = 0;
  std::uint16_t size_names = 0;
  int scanned = 0;
  {
    Quiet quiet;
    scanned = getnum(path, &type_data, &enzymes, &n, &size_names);
  }
  if (scanned == 11 || scanned == 12) {
    set_scan_listener(nullptr);
    result.failure = scanned == 11 ? "cannot open the file" : "cannot read the file";
    return result;
  }
  const bool typed = type_data != TYPE_UNTOUCHED;
  result.findings = prescan_findings(listener, scanned);
  if (!prescan_refusals(listener, scanned, enzymes, n, typed, result.findings)) {
    set_scan_listener(nullptr);
    return result;
  }

  Runstorage storage;
  Relist& relist = storage.relist;
  Otulist& otulist = storage.otulist;
  const auto size_partition = static_cast<std::uint16_t>((n - 1) / CHARBIT + 1);
  if (prepmm(&storage.brnlist1, &storage.brnlist2, &relist, &otulist, enzymes, n, size_names,
             size_partition, &storage.wgt_re, &storage.dst, &storage.dstmtx) != 0) {
    set_scan_listener(nullptr);
    result.failure = "out of memory";
    return result;
  }
  storage.allocated = true;
  listener.table_size = static_cast<long>(n) * (n + 1) / 2;
  result.number_samples = n;
  int loaded = 0;
  {
    Quiet quiet;
    loaded = prepre(path, &relist, &otulist, enzymes, n, size_names);
  }
  listener.finish();
  set_scan_listener(nullptr);
  loader_findings(listener, result.findings);
  result.titles = listener.titles;
  loader_status(loaded, enzymes, listener, result);
  if (loaded != 0) {
    result.names = names_read(otulist, n, size_names);
    return result;
  }
  closing_notes(relist, otulist, n, enzymes, type_data, listener, result);
  return result;
}

namespace {

// Line numbers, from 1, of the given bytes of the file.
struct Place {
  long line = 1;    // from 1
  long column = 1;  // the character of its line, from 1
};

// Lines and columns of the given bytes of the file. A column counts the
// characters of UTF-8 (the bytes that begin one), a tab as one.
std::vector<Place> lines_of(const char* path, std::vector<long> bytes) {
  std::vector<long> sorted = bytes;
  std::sort(sorted.begin(), sorted.end());
  std::vector<Place> line_at(sorted.size());
  // The copy the readers read, when the file could be read only once.
  std::FILE* in = open_input_file(path, Input_pass::AGAIN);
  if (in != nullptr) {
    long offset = 0;
    Place place;
    place.column = 0;  // the characters before this byte on its line
    std::size_t next = 0;
    char buffer[1 << 16];
    std::size_t got = 0;
    while (next < sorted.size() && (got = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
      for (std::size_t k = 0; k < got && next < sorted.size(); ++k, ++offset) {
        const auto byte = static_cast<unsigned char>(buffer[k]);
        const bool continuation = (byte & 0xC0) == 0x80;
        while (next < sorted.size() && sorted[next] == offset) {
          line_at[next++] = {place.line, place.column + (continuation ? 0 : 1)};
        }
        if (byte == '\n') {
          ++place.line;
          place.column = 0;
        } else if (!continuation) {
          ++place.column;
        }
      }
    }
    while (next < sorted.size()) line_at[next++] = {place.line, place.column + 1};
    std::fclose(in);
  }
  std::vector<Place> out;
  out.reserve(bytes.size());
  for (const long b : bytes) {
    const auto at = std::lower_bound(sorted.begin(), sorted.end(), b) - sorted.begin();
    out.push_back(line_at[static_cast<std::size_t>(at)]);
  }
  return out;
}

// Which sample or pair a position of a count table counts for.
void table_subject(long position, std::size_t n, int* sample1, int* sample2) {
  const auto p = static_cast<std::size_t>(position);
  if (p < n) {
    *sample1 = static_cast<int>(p);
    return;
  }
  std::size_t index = p - n;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const std::size_t row = n - 1 - i;
    if (index < row) {
      *sample1 = static_cast<int>(i);
      *sample2 = static_cast<int>(i + 1 + index);
      return;
    }
    index -= row;
  }
}

}  // namespace

std::string format_findings(const char* path, const Checkresult& result) {
  std::vector<long> bytes;
  for (const Finding& finding : result.findings) {
    if (finding.where >= 0) bytes.push_back(finding.where);
    if (finding.also >= 0) bytes.push_back(finding.also);
  }
  const std::vector<Place> lines = bytes.empty() ? std::vector<Place>{} : lines_of(path, bytes);
  std::size_t next_line = 0;
  const std::size_t n = result.number_samples;
  std::string out;
  for (const Finding& finding : result.findings) {
    std::string line = path;
    if (finding.where >= 0) {
      const Place& place = lines[next_line++];
      line += ":" + std::to_string(place.line) + ":" + std::to_string(place.column);
    }
    std::string text = finding.text;
    if (finding.also >= 0) {
      const std::size_t at = text.find("{line}");
      const std::string other = std::to_string(lines[next_line++].line);
      if (at != std::string::npos) text.replace(at, 6, other);
    }
    line += finding.problem ? ": problem: " : ": note: ";
    if (finding.enzyme >= 0) {
      line += "enzyme " + std::to_string(finding.enzyme + 1);
      if (static_cast<std::size_t>(finding.enzyme) < result.titles.size()) {
        line += " " + quoted(result.titles[static_cast<std::size_t>(finding.enzyme)]);
      }
      line += ", ";
    }
    int sample1 = finding.sample1;
    int sample2 = finding.sample2;
    bool counted = false;
    if (finding.position >= 0 && n == 0) {
      line += "number " + std::to_string(finding.position + 1) + " of the count table, ";
    } else if (finding.position >= 0) {
      table_subject(finding.position, n, &sample1, &sample2);
      counted = true;
    }
    if (sample1 >= 0 && sample2 >= 0) {
      line += (counted ? "the shared count of " : "") + pair_label(result, sample1, sample2);
      line += counted ? ", " : ": ";
    } else if (sample1 >= 0) {
      line += (counted ? "the count of " : "") + sample_label(result, sample1);
      line += counted ? ", " : ": ";
    }
    line += text + "\n";
    out += line;
  }
  return out;
}

int check_status(const Checkresult& result) {
  for (const Finding& finding : result.findings) {
    if (finding.problem) return 1;
  }
  return 0;
}

}  // namespace check
