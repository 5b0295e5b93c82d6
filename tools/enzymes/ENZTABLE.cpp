// Enzyme tables for kelvo-digest and kelvo-gendata: the bundled REBASE data,
// users' tables in the own format or REBASE's emboss_e format, and r values.
#include "tools/enzymes/ENZTABLE.hpp"

#include <bit>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "tools/enzymes/ENZYMES.hpp"

namespace enzymes {

// Each base has its own bit, so a code's mask is the union of its bases: R (A or G) is 1 | 4 = 5.
// No code has mask 0, which lets r_value and check_site use 0 as the sign of a foreign letter.
// Lower-case letters give 0 too, so a site must be upper-cased first, as check_site does.
unsigned letter_mask(char letter) {
  switch (letter) {
    case 'A': return 1;
    case 'C': return 2;
    case 'G': return 4;
    case 'T': return 8;
    case 'R': return 1 | 4;
    case 'Y': return 2 | 8;
    case 'S': return 2 | 4;
    case 'W': return 1 | 8;
    case 'K': return 4 | 8;
    case 'M': return 1 | 2;
    case 'B': return 2 | 4 | 8;
    case 'D': return 1 | 4 | 8;
    case 'H': return 1 | 2 | 8;
    case 'V': return 1 | 2 | 4;
    case 'N': return 15;
    default: return 0;
  }
}

// The number of bits set in a letter's mask decides what it adds. GTYRAC gives 4 * 1 + 2 * 0.5 =
// 5. An N has four bits, matches no branch and adds nothing, so a site of N alone gives 0, as does
// an empty one.
double r_value(const std::string& site) {
  double r = 0.0;
  for (char c : site) {
    const unsigned mask = letter_mask(c);
    if (mask == 0) return -1.0;
    const int allowed = std::popcount(mask);
    if (allowed == 1) r += 1.0;
    else if (allowed == 2) r += 0.5;
    else if (allowed == 3) r += THREE_FOLD;
  }
  return r;
}

// Tries one decimal, then two, and so on, and returns the first text that strtod turns back into
// exactly the same double: 4.5 is done at one decimal.
std::string r_text(double r) {
  char text[64];
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(text, sizeof text, "%.*f", precision, r);
    // Trailing zeros of the fraction say nothing; "6.0" becomes "6".
    std::string s = text;
    while (s.back() == '0') s.pop_back();
    // The decimal point stops the loop above, so 10.0 loses only its fraction and becomes "10",
    // not "1".
    if (s.back() == '.') s.pop_back();
    if (std::strtod(s.c_str(), nullptr) == r) return s;
  }
  // Reached only when no shorter text reads back exactly; the zeros at the end then stay.
  std::snprintf(text, sizeof text, "%.17f", r);
  return text;
}

// Built on the first call and kept until the program ends, so pointers to its entries, such as
// those find_enzyme returns, stay valid.
const std::vector<Enzyme>& bundled_table() {
  static const std::vector<Enzyme> table = [] {
    std::vector<Enzyme> t;
    t.reserve(BUNDLED_COUNT);
    for (std::size_t k = 0; k < BUNDLED_COUNT; ++k) {
      const Bundled_enzyme& b = BUNDLED_ENZYMES[k];
      Enzyme e;
      e.name = b.name;
      e.site = b.site;
      e.number_cuts = b.number_cuts;
      for (int j = 0; j < 4; ++j) e.cut[j] = b.cut[j];
      e.availability = b.commercial ? Availability::COMMERCIAL : Availability::NOT_COMMERCIAL;
      t.push_back(std::move(e));
    }
    return t;
  }();
  return table;
}

const char* bundled_version() { return BUNDLED_VERSION; }

namespace {

// The casts to unsigned char are needed because tolower is undefined for negative values, which a
// plain char above 127 can have.
bool same_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// A name stands in the title line of an input file entry: letters, digits
// and a few marks, nothing that could open a comment or an entry there.
bool valid_name(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) return false;
  }
  return true;
}

// Splits at runs of white space. A carriage return counts as white space, so lines that end in CR
// LF give the same fields.
std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t k = 0;
  while (k < line.size()) {
    while (k < line.size() && std::isspace(static_cast<unsigned char>(line[k]))) ++k;
    std::size_t end = k;
    while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end]))) ++end;
    // After trailing blanks nothing is left between k and end; without the test an empty field
    // would be added.
    if (end > k) fields.push_back(line.substr(k, end - k));
    k = end;
  }
  return fields;
}

// The whole text must be the number: "5x" fails because the parse ends before the last character,
// and a leading '+' or blank fails as well. Values run from -99999 to 99999.
bool parse_int(const std::string& text, int& value) {
  if (text.empty()) return false;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  const auto [end, ec] = std::from_chars(first, last, value);
  return ec == std::errc() && end == last && value > -100000 && value < 100000;
}

bool all_digits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// "c1/c2" or "c1/c2,c3/c4" or "-".
bool parse_cuts(const std::string& text, Enzyme& e) {
  if (text == "-") {
    e.number_cuts = 0;
    return true;
  }
  std::size_t start = 0;
  int pairs = 0;
  // With <= a trailing comma is still seen: "1/5," leaves an empty last pair, which has no slash
  // and is refused.
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    const std::string pair = text.substr(start, comma - start);
    const std::size_t slash = pair.find('/');
    // A third pair is refused before anything is stored, since e.cut has room for two.
    if (pairs == 2 || slash == std::string::npos) return false;
    if (!parse_int(pair.substr(0, slash), e.cut[2 * pairs]) ||
        !parse_int(pair.substr(slash + 1), e.cut[2 * pairs + 1])) {
      return false;
    }
    ++pairs;
    start = comma + 1;
    if (comma == text.size()) break;
  }
  e.number_cuts = pairs;
  return true;
}

// Upper-cases the site in place, so the table holds the form letter_mask needs. Returns the
// complaint, or an empty string for a good site.
std::string check_site(std::string& site) {
  for (char& c : site) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (site.size() > MAXIMUM_SITE) return "a recognition sequence longer than 32 bases";
  for (char c : site) {
    if (letter_mask(c) == 0) return std::string("the letter '") + c + "' in a recognition sequence";
  }
  // Must follow the letter check, since r_value gives -1 for a foreign letter, which would be
  // reported here as N only. An empty site has r = 0 and is refused here too.
  if (r_value(site) <= 0.0) return "a recognition sequence of N only";
  return {};
}

}  // namespace

// The pointer leads into the table's own storage and is void once the vector grows or is cleared.
const Enzyme* find_enzyme(const std::vector<Enzyme>& table, const std::string& name) {
  for (const Enzyme& e : table) {
    if (same_name(e.name, name)) return &e;
  }
  return nullptr;
}

// The first entry fixes the format for all later lines. On an error the table keeps the entries
// read before the bad line, so callers must go by the return value.
int read_enzyme_table(std::FILE* in, std::vector<Enzyme>& table, std::string& error, std::string* version) {
  table.clear();
  bool have_version = false;
  enum class Format { UNDECIDED, OWN, EMBOSS } format = Format::UNDECIDED;
  std::string line;
  unsigned number = 0;
  bool more = true;
  while (more) {
    line.clear();
    int c;
    while ((c = std::fgetc(in)) != EOF && c != '\n') line += static_cast<char>(c);
    more = c != EOF;
    // End of file right after a newline is no further line, but a last line without a newline is
    // still read.
    if (c == EOF && line.empty()) break;
    ++number;
    const std::string where = "line " + std::to_string(number) + ": ";
    // Tested before the comment is cut off, so a NUL inside a comment is refused too.
    if (line.find('\0') != std::string::npos) {
      error = where + "a NUL byte";
      return 1;
    }
    const std::size_t hash = line.find('#');
    if (hash != std::string::npos) {
      const std::vector<std::string> words = fields_of(line.substr(hash + 1));
      bool names_version = false;
      for (const std::string& w : words) names_version = names_version || w == "version";
      if (names_version && !have_version && version != nullptr) {
        // The comment's words, one space apart, up to the first that no
        // longer belongs to the title (REBASE pads it out to a file name).
        std::string text;
        for (const std::string& w : words) {
          if (w.find("emboss_") == 0) break;
          text += (text.empty() ? "" : " ") + w;
        }
        *version = text;
        have_version = true;
      }
      line.erase(hash);
    }
    const std::vector<std::string> f = fields_of(line);
    // Blank and comment lines are skipped after being counted, so the numbers in errors match the
    // file.
    if (f.empty()) continue;
    if (format == Format::UNDECIDED) {
      // A valid entry in the own format has at most four fields, so it cannot be taken for the
      // nine of emboss_e.
      format = f.size() == 9 && all_digits(f[2]) ? Format::EMBOSS : Format::OWN;
    }
    Enzyme e;
    e.name = f[0];
    e.site = f.size() > 1 ? f[1] : "";
    if (format == Format::EMBOSS) {
      // name, site, its length, number of cuts (0, 2 or 4), blunt or not, c1 c2 c3 c4
      int length = 0, cuts = 0, blunt = 0;
      // The field count is tested first, because the later tests index up to f[8].
      bool fine = f.size() == 9 && parse_int(f[2], length) && parse_int(f[3], cuts) &&
                  parse_int(f[4], blunt) && (cuts == 0 || cuts == 2 || cuts == 4);
      for (int j = 0; j < 4 && fine; ++j) fine = parse_int(f[5 + static_cast<std::size_t>(j)], e.cut[j]);
      if (!fine) {
        error = where + "not an emboss_e entry (name, site, length, 0/2/4 cuts, blunt, c1 c2 c3 c4)";
        return 1;
      }
      if (static_cast<std::size_t>(length) != e.site.size()) {
        error = where + "the site's length is not " + f[2];
        return 1;
      }
      // emboss_e counts single strand cuts, Enzyme counts pairs: 4 becomes 2. Values beyond the
      // pairs in use are cleared.
      e.number_cuts = cuts / 2;
      for (int j = 2 * e.number_cuts; j < 4; ++j) e.cut[j] = 0;
    } else {
      if (f.size() < 2 || f.size() > 4) {
        error = where + "expected a name, a recognition sequence, cuts (c1/c2, c1/c2,c3/c4 or -) "
                        "and yes, no or - for commercial availability";
        return 1;
      }
      // Cuts and availability may be missing; the entry then keeps Enzyme's defaults, no known
      // cuts and UNKNOWN.
      if (f.size() > 2 && !parse_cuts(f[2], e)) {
        error = where + "cuts are c1/c2, c1/c2,c3/c4 or -, not '" + f[2] + "'";
        return 1;
      }
      if (f.size() > 3) {
        if (f[3] == "yes") e.availability = Availability::COMMERCIAL;
        else if (f[3] == "no") e.availability = Availability::NOT_COMMERCIAL;
        else if (f[3] != "-") {
          error = where + "availability is yes, no or -, not '" + f[3] + "'";
          return 1;
        }
      }
    }
    if (!valid_name(e.name)) {
      error = where + "an enzyme name of letters, digits, '_', '-' and '.' only, not '" + e.name + "'";
      return 1;
    }
    const std::string bad = check_site(e.site);
    if (!bad.empty()) {
      error = where + bad;
      return 1;
    }
    // Names are compared without regard to case, so two that differ only in case count as the same
    // enzyme.
    if (find_enzyme(table, e.name) != nullptr) {
      error = where + "enzyme " + e.name + " is named twice";
      return 1;
    }
    table.push_back(std::move(e));
  }
  // fgetc returns EOF for a failed read as well; without this test a broken read would pass as a
  // shorter table.
  if (std::ferror(in)) {
    error = std::string("read error: ") + std::strerror(errno);
    return 1;
  }
  if (table.empty()) {
    error = "no enzyme in the table";
    return 1;
  }
  return 0;
}

std::string cut_text(const Enzyme& enzyme) {
  if (enzyme.number_cuts == 0) return "-";
  std::string text;
  for (int p = 0; p < enzyme.number_cuts; ++p) {
    if (p > 0) text += ',';
    text += std::to_string(enzyme.cut[2 * p]) + "/" + std::to_string(enzyme.cut[2 * p + 1]);
  }
  return text;
}

// read_enzyme_table can read the result back: headings and r values stand behind '#', and the sold
// column uses its words yes, no and -. Each title must be a single line, or its remainder would
// stand as an entry.
void write_enzyme_table(std::FILE* out, const std::vector<Enzyme>& table,
                        const std::vector<std::string>& title) {
  for (const std::string& line : title) std::fprintf(out, "# %s\n", line.c_str());
  std::fprintf(out, "# %-14s %-16s %-14s %-4s %s\n", "name", "site", "cuts", "sold", "r");
  for (const Enzyme& e : table) {
    const char* sold = e.availability == Availability::COMMERCIAL       ? "yes"
                       : e.availability == Availability::NOT_COMMERCIAL ? "no"
                                                                         : "-";
    std::fprintf(out, "%-16s %-16s %-14s %-4s # r = %s\n", e.name.c_str(), e.site.c_str(),
                 cut_text(e).c_str(), sold, r_text(r_value(e.site)).c_str());
  }
}

}  // namespace enzymes
