// Reads restriction-site data from a NEXUS file: the taxa, the MATRIX of a
// DATA or CHARACTERS block of DATATYPE=RESTRICTION (or the restriction part
// of DATATYPE=mixed), and the CHARSETs that can tell which sites belong to
// which enzyme. Blocks the program does not need are skipped whole.
#include "tools/sites/NEXUSSITES.hpp"

#include <map>
#include <string_view>

namespace sites {

namespace {

// More taxa or characters than this cannot come from a real file of scores.
constexpr unsigned long LARGEST = 100000000;

// Changes only the ASCII letters, whatever the locale, so the bytes of a UTF-8 name outside ASCII
// stay as they are.
std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// A carriage return is not listed because read_nexus_sites() has already turned it into a line
// feed.
bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f'; }

// Characters that stand alone as a token in the commands.
bool punctuation(char c) {
  switch (c) {
    case ';': case '=': case ',': case '(': case ')': case '{': case '}': case '"': case '\\':
    case '-': case '*': case ':': case '[': case ']': case '\'':
      return true;
    default:
      return false;
  }
}

// `quoted` keeps a quoted ';' apart from the one that ends a command, so tests for a mark or a
// keyword look at it as well as at the text. The text of a quoted token may be empty.
struct Token {
  std::string text;
  bool quoted = false;
  unsigned line = 0;
  bool end = false;            // the end of the file
};

// The position `k` and the line number belong together. get() moves both, and code that steps back
// has to restore both or later messages name the wrong line.
struct Scanner {
  std::string text;            // line ends made LF
  std::size_t k = 0;
  unsigned line = 1;
  std::string error;

  std::string at() const { return "line " + std::to_string(line) + ": "; }
  std::string at(unsigned where) const { return "line " + std::to_string(where) + ": "; }

  bool done() const { return k >= text.size(); }
  char peek() const { return k < text.size() ? text[k] : '\0'; }
  // Does not check for the end; a caller has to know from done() or peek() that a character is
  // left.
  char get() {
    const char c = text[k++];
    if (c == '\n') ++line;
    return c;
  }

  // A comment in square brackets, nested ones inside; k stands on the "[".
  bool comment() {
    const unsigned start = line;
    // The first character taken is the opening bracket, which makes the depth 1. In "[a[b]c]" the
    // depth runs 1, 2, 1, 0, and only the last bracket ends the comment.
    int depth = 0;
    while (!done()) {
      const char c = get();
      if (c == '[') ++depth;
      else if (c == ']' && --depth == 0) return true;
    }
    error = at(start) + "a comment in square brackets is not closed";
    return false;
  }

  // Skips white space and comments; with `in_line`, stops at a line feed.
  bool skip(bool in_line = false) {
    while (!done()) {
      const char c = peek();
      if (c == '[') {
        // A comment is taken whole even with `in_line`, so one that spans lines does not end the
        // row of a MATRIX at the line feeds inside it.
        if (!comment()) return false;
      } else if (space(c) && !(in_line && c == '\n')) {
        get();
      } else {
        break;
      }
    }
    return true;
  }

  // A quoted word, k on the opening quote; '' stands for one quote.
  bool quoted_word(std::string& word) {
    // Kept for the message: an unclosed quote runs to the end of the file, and the line reached by
    // then would not help to find it.
    const unsigned start = line;
    get();
    while (!done()) {
      const char c = get();
      if (c == '\'') {
        // A quote followed by another is part of the word: 'a''b' gives a'b. Any other quote
        // closes it.
        if (peek() == '\'') {
          get();
          word += '\'';
          continue;
        }
        return true;
      }
      word += c;
    }
    error = at(start) + "a quoted name is not closed";
    return false;
  }

  // The next token of a command: a quoted word, a punctuation mark or a word.
  bool next(Token& token) {
    token = Token{};
    if (!skip()) return false;
    // Taken after the skipping, so it is the token's own line and not the line where the token
    // before it ended.
    token.line = line;
    if (done()) {
      // The end of the file counts as success with `end` set, so a caller that loops over tokens
      // must test it or it would not stop.
      token.end = true;
      return true;
    }
    const char c = peek();
    if (c == '\'') {
      token.quoted = true;
      return quoted_word(token.text);
    }
    if (punctuation(c)) {
      token.text = std::string(1, get());
      return true;
    }
    while (!done() && !space(peek()) && !punctuation(peek())) token.text += get();
    return true;
  }

  // A taxon name: a quoted word, or a word up to white space, ";" or a
  // comment, in which an underscore stands for a blank.
  bool name(Token& token) {
    token = Token{};
    if (!skip()) return false;
    token.line = line;
    if (done()) {
      token.end = true;
      return true;
    }
    if (peek() == '\'') {
      token.quoted = true;
      return quoted_word(token.text);
    }
    if (peek() == ';') {
      token.text = std::string(1, get());
      return true;
    }
    // Unlike next(), this does not split at punctuation, so "Taxon_a-2" is one name, "Taxon a-2".
    // A quoted name was returned above and keeps its underscores.
    while (!done() && !space(peek()) && peek() != ';' && peek() != '[') {
      const char c = get();
      token.text += c == '_' ? ' ' : c;
    }
    return true;
  }
};

// `word` must be written in capitals, as only the token is converted. A quoted token is not taken
// for a keyword, so 'END' can be a name.
bool is(const Token& token, const char* word) { return !token.quoted && upper(token.text) == word; }

bool whole_number(const std::string& text, unsigned long& value) {
  // The limit of nine digits keeps the sum below from overflowing. Unlike a count in an enzyme
  // map, 0 passes here, and callers that cannot use it test for it.
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  return true;
}

// The ranges are kept as tokens because a CHARSET may stand before the MATRIX, when neither "."
// nor the highest allowed number is known. make_charsets() resolves them at the end.
struct Charsetspec {
  std::string name;
  unsigned line = 0;
  std::vector<Token> items;
};

// One part of DATATYPE=mixed(TYPE:RANGE, ...).
struct Mixedpart {
  std::string type;             // as written
  std::vector<Token> items;     // its range, read as a CHARSET's
};

// Characters from 1 as ranges, "1-40, 51, 60-.": for the notes.
std::string ranges_text(const std::vector<bool>& in) {
  std::string out;
  // Each turn takes one unbroken run. For present, present, absent, present the result is "1-2,
  // 4"; a run of one character is written without a dash.
  for (std::size_t k = 0; k < in.size();) {
    if (!in[k]) { ++k; continue; }
    std::size_t end = k;
    while (end + 1 < in.size() && in[end + 1]) ++end;
    if (!out.empty()) out += ", ";
    out += std::to_string(k + 1);
    if (end > k) out += "-" + std::to_string(end + 1);
    k = end + 1;
  }
  return out;
}

// Reads the file in one pass over its tokens. read() picks a method for each block, and these keep
// what they find in the fields. A method returns false once `error` is set, and its caller passes
// that on at once. CHARSETs and the split of a mixed matrix wait until all blocks are read.
struct Reader {
  // Both references belong to the caller. `error` must be empty at the start, since mark_ranges()
  // takes a text in it as the sign that a message has already been made.
  Reader(std::string& error_text, Nexusfile& nexus) : error(error_text), file(nexus) {}
  Scanner scan;
  std::string& error;
  Nexusfile& file;
  // TAXA block
  bool have_taxa = false;
  // 0 means not given, which is unambiguous because number_value() refuses 0.
  unsigned long taxa_ntax = 0;
  // The taxa in the order of TAXLABELS; label_lines runs parallel to it and gives each label's
  // line for messages.
  std::vector<std::string> labels;
  std::vector<unsigned> label_lines;
  // DATA or CHARACTERS block
  bool have_matrix = false;
  // Kept apart from have_matrix, as a block without a MATRIX also counts as the one that may be
  // read.
  bool have_data_block = false;
  unsigned long ntax = 0;
  unsigned long nchar = 0;
  char missing = '?';
  char gap = '-';
  char matchchar = '\0';
  bool interleave = false;
  std::vector<Charsetspec> charsets;
  // DATATYPE=mixed: its parts, and per character of the MATRIX whether it
  // stands in the restriction part (made when the MATRIX begins).
  bool mixed = false;
  unsigned mixed_line = 0;
  std::vector<Mixedpart> parts;
  std::vector<bool> restriction;

  // Returns false so that a caller can set the message and give up in one statement.
  bool fail(const std::string& text) {
    error = text;
    return false;
  }

  bool token(Token& t) {
    if (!scan.next(t)) return fail(scan.error);
    return true;
  }

  // The rest of a command up to its ";".
  bool skip_command() {
    Token t;
    while (true) {
      if (!token(t)) return false;
      if (t.end) return fail("the file ends inside a command, before its \";\"");
      // A semicolon inside quotes or inside a comment does not end the command, because the
      // scanner delivers the first as a quoted token and skips the second.
      if (!t.quoted && t.text == ";") return true;
    }
  }

  // "=" then one token: the value of KEY=VALUE.
  bool value(const Token& key, Token& t) {
    if (!token(t)) return false;
    if (t.quoted || t.text != "=") return fail(scan.at(key.line) + key.text + " must be followed by \"=\"");
    if (!token(t)) return false;
    if (t.end) return fail(scan.at(key.line) + key.text + "= has no value");
    return true;
  }

  bool number_value(const Token& key, unsigned long& number) {
    Token t;
    if (!value(key, t)) return false;
    const bool digits = !t.text.empty() && t.text.find_first_not_of("0123456789") == std::string::npos;
    // A value of digits only gets the message on size: 1234567890 has too many digits for
    // whole_number(), and 999999999 is read but lies above LARGEST. LARGEST itself is accepted.
    if (digits && (!whole_number(t.text, number) || number > LARGEST)) {
      return fail(scan.at(t.line) + upper(key.text) + "=" + t.text + " is more than the " +
                  std::to_string(LARGEST) + " " + (is(key, "NCHAR") ? "characters" : "taxa") +
                  " that kelvo-sites reads");
    }
    // What remains to be refused here is 0 and text that is not a number.
    if (!whole_number(t.text, number) || number == 0) {
      return fail(scan.at(t.line) + upper(key.text) + "=" + t.text + " is not a number of " +
                  (is(key, "NCHAR") ? "characters" : "taxa"));
    }
    return true;
  }

  // NTAX or NCHAR of a DIMENSIONS command. Once the MATRIX is read, its
  // sizes are the file's: a later DIMENSIONS may repeat them but not change
  // them, or the CHARSETs would be judged against characters no row has.
  bool dimension(const Token& key, unsigned long& number, std::size_t in_matrix) {
    if (!number_value(key, number)) return false;
    if (have_matrix && number != in_matrix) {
      return fail(scan.at(key.line) + upper(key.text) + "=" + std::to_string(number) +
                  " after a MATRIX of " + std::to_string(in_matrix) + " " +
                  (is(key, "NCHAR") ? "characters" : "taxa"));
    }
    return true;
  }

  // A one-character symbol, as MISSING=? or GAP=- give it.
  bool symbol_value(const Token& key, char& symbol) {
    Token t;
    if (!value(key, t)) return false;
    // 0 and 1 are the states themselves, and states() looks for them first, so such a symbol would
    // not be recognised. A ";" here means that the command ended without a value.
    if (t.text.size() != 1 || t.text[0] == '0' || t.text[0] == '1' || t.text[0] == ';') {
      return fail(scan.at(t.line) + upper(key.text) + "=" + t.text +
                  " is not one character other than the states 0 and 1");
    }
    symbol = t.text[0];
    return true;
  }

  bool block_end(const Token& t) { return is(t, "END") || is(t, "ENDBLOCK"); }

  bool skip_block() {
    Token t;
    while (true) {
      if (!token(t)) return false;
      if (t.end) return fail("the file ends inside a block, before its END;");
      // block_end() has only matched the word; skip_command() then takes the ";" after it, so
      // read() goes on behind the block.
      if (block_end(t)) return skip_command();
    }
  }

  bool read_taxa() {
    have_taxa = true;
    Token t;
    while (true) {
      if (!token(t)) return false;
      if (t.end) return fail("the file ends inside the TAXA block, before its END;");
      if (block_end(t)) return skip_command();
      if (is(t, "DIMENSIONS")) {
        while (true) {
          if (!token(t)) return false;
          if (t.end) return fail("the file ends inside DIMENSIONS");
          if (!t.quoted && t.text == ";") break;
          // Other words of the command, with their values, are passed over one token at a time.
          if (is(t, "NTAX") && !number_value(t, taxa_ntax)) return false;
        }
      } else if (is(t, "TAXLABELS")) {
        while (true) {
          // Labels are read by name() and not as ordinary tokens, so a dash or a bracket does not
          // split them and underscores become blanks, as in the names of the MATRIX rows.
          if (!scan.name(t)) return fail(scan.error);
          if (t.end) return fail("the file ends inside TAXLABELS");
          if (!t.quoted && t.text == ";") break;
          labels.push_back(t.text);
          label_lines.push_back(t.line);
        }
      } else if (!skip_command()) {
        return false;
      }
    }
  }

  bool read_format() {
    Token t;
    // A key not named below falls through, and so do its "=" and value, token by token. Symbols
    // and layout apply to the MATRIX read after them, since that is read at once with the fields
    // as they stand.
    while (true) {
      if (!token(t)) return false;
      if (t.end) return fail("the file ends inside FORMAT");
      if (!t.quoted && t.text == ";") return true;
      if (is(t, "DATATYPE")) {
        Token type;
        if (!value(t, type)) return false;
        if (is(type, "MIXED")) {
          if (!read_mixed(type)) return false;
        } else if (upper(type.text) != "RESTRICTION") {
          return fail(scan.at(type.line) + "DATATYPE=" + type.text +
                      ": kelvo-sites reads restriction sites, DATATYPE=RESTRICTION or the "
                      "restriction part of DATATYPE=mixed");
        }
      } else if (is(t, "MISSING")) {
        if (!symbol_value(t, missing)) return false;
      } else if (is(t, "GAP")) {
        if (!symbol_value(t, gap)) return false;
      } else if (is(t, "MATCHCHAR")) {
        if (!symbol_value(t, matchchar)) return false;
      } else if (is(t, "INTERLEAVE")) {
        interleave = true;
        // INTERLEAVE alone, or INTERLEAVE=YES or =NO.
        const std::size_t k = scan.k;
        const unsigned line = scan.line;
        Token equals;
        if (!token(equals)) return false;
        if (!equals.quoted && equals.text == "=") {
          Token answer;
          if (!token(answer)) return false;
          if (is(answer, "NO")) interleave = false;
          else if (!is(answer, "YES")) return fail(scan.at(answer.line) + "INTERLEAVE=" + answer.text + " is neither YES nor NO");
        } else {
          // The token read belongs to what follows, the next key or the closing ";", so the
          // scanner goes back to read it again in the loop.
          scan.k = k;
          scan.line = line;
        }
      } else if (is(t, "SYMBOLS")) {
        Token open;
        if (!value(t, open)) return false;
        if (open.text != "\"") return fail(scan.at(open.line) + "SYMBOLS must be given in double quotes");
        while (true) {
          Token s;
          if (!token(s)) return false;
          if (s.end) return fail("the file ends inside SYMBOLS");
          // The double quote is a token of its own, so "01" arrives as one word between two marks
          // and "0 1" as two; each character is checked either way.
          if (s.text == "\"") break;
          for (char c : s.text) {
            if (c != '0' && c != '1') {
              return fail(scan.at(s.line) + "SYMBOLS holds \"" + std::string(1, c) +
                          "\"; restriction sites have the states 0 and 1");
            }
          }
        }
      } else if (is(t, "TRANSPOSE") || is(t, "TOKENS") || is(t, "EQUATE") || is(t, "ITEMS")) {
        return fail(scan.at(t.line) + "FORMAT " + upper(t.text) + " is not read by kelvo-sites");
      }
    }
  }

  // The parts of DATATYPE=mixed(TYPE:RANGE, TYPE:RANGE, ...), as a MrBayes
  // file gives them; `type` is the word "mixed".
  bool read_mixed(const Token& type) {
    // The parts say which characters of the MATRIX are sites; a MATRIX read
    // before them was read as sites throughout and cannot be split afterwards.
    if (have_matrix) {
      return fail(scan.at(type.line) + "DATATYPE=mixed after the MATRIX; its FORMAT must come before it");
    }
    mixed = true;
    mixed_line = type.line;
    // The scanner stands behind the word "mixed". The example mixed(restriction:1-40,dna:41-500)
    // becomes two parts, with the items 1, -, 40 and 41, -, 500.
    Token t;
    if (!token(t)) return false;
    if (t.quoted || t.text != "(") {
      return fail(scan.at(type.line) + "DATATYPE=mixed must be followed by its parts in brackets, "
                  "as mixed(restriction:1-40,dna:41-500)");
    }
    while (true) {
      Mixedpart part;
      if (!token(t)) return false;
      // The tests for the end and for quotes come first: a token that passes both has at least one
      // character, so text[0] exists.
      if (t.end || t.quoted || punctuation(t.text[0])) {
        return fail(scan.at(type.line) + "DATATYPE=mixed: a part without its type, as restriction:1-40");
      }
      part.type = t.text;
      if (!token(t)) return false;
      if (t.quoted || t.text != ":") {
        return fail(scan.at(t.line) + "DATATYPE=mixed: the type " + part.type +
                    " must be followed by \":\" and its characters");
      }
      while (true) {
        if (!token(t)) return false;
        if (t.end) return fail("the file ends inside DATATYPE=mixed");
        // A comma starts the next part, so several ranges within one part are parted by blanks.
        if (!t.quoted && (t.text == "," || t.text == ")" || t.text == ";")) break;
        part.items.push_back(t);
      }
      if (part.items.empty()) {
        return fail(scan.at(t.line) + "DATATYPE=mixed: the part " + part.type + " names no characters");
      }
      parts.push_back(std::move(part));
      if (t.text == ")") return true;
      if (t.text == ";") return fail(scan.at(t.line) + "DATATYPE=mixed: its brackets are not closed");
    }
  }

  // Which characters of the MATRIX the restriction part of DATATYPE=mixed
  // holds; every character must stand in exactly one part.
  bool make_restriction_part() {
    // The part that holds each character, or -1 for none yet. It needs NCHAR, so it is made when
    // the MATRIX begins and not while FORMAT is read.
    std::vector<int> part_of(nchar, -1);
    bool any = false;
    for (std::size_t p = 0; p < parts.size(); ++p) {
      std::vector<bool> in;
      if (!mark_ranges(parts[p].items, "DATATYPE=mixed " + parts[p].type, nchar, in)) return false;
      for (std::size_t c = 0; c < nchar; ++c) {
        if (!in[c]) continue;
        if (part_of[c] >= 0) {
          return fail(scan.at(mixed_line) + "DATATYPE=mixed: character " + std::to_string(c + 1) +
                      " stands in two parts, " + parts[static_cast<std::size_t>(part_of[c])].type +
                      " and " + parts[p].type);
        }
        part_of[c] = static_cast<int>(p);
      }
      // More than one part may be of type restriction; their characters are then read together as
      // one set.
      any = any || upper(parts[p].type) == "RESTRICTION";
    }
    if (!any) {
      return fail(scan.at(mixed_line) + "DATATYPE=mixed has no restriction part; kelvo-sites "
                  "reads restriction sites");
    }
    restriction.assign(nchar, false);
    for (std::size_t c = 0; c < nchar; ++c) {
      if (part_of[c] < 0) {
        return fail(scan.at(mixed_line) + "DATATYPE=mixed: character " + std::to_string(c + 1) +
                    " stands in none of its parts");
      }
      restriction[c] = upper(parts[static_cast<std::size_t>(part_of[c])].type) == "RESTRICTION";
    }
    return true;
  }

  // The taxon of a matrix row: by its place in the TAXA block, by its name
  // there (in any case), or, without a TAXA block, the next new row.
  bool row_of(const Token& name, bool first_pass, std::size_t next, std::size_t& row) {
    std::vector<std::string>& names = file.matrix.samples;
    // The whole list is searched for the exact name before case is ignored, so taxa "a" and "A"
    // each find their own row.
    for (std::size_t k = 0; k < names.size(); ++k) {
      if (names[k] == name.text) { row = k; return true; }
    }
    for (std::size_t k = 0; k < names.size(); ++k) {
      if (upper(names[k]) == upper(name.text)) { row = k; return true; }
    }
    // A number is tried last, so a taxon whose label is "3" is found by that name and not as the
    // third of the list.
    unsigned long number = 0;
    if (have_taxa && !name.quoted && whole_number(name.text, number) && number >= 1 &&
        number <= names.size()) {
      row = number - 1;
      return true;
    }
    // The sizes agree only while every row so far brought a new taxon. After the rows a, b, a
    // there are two names but `next` is 3, so a new name c is refused.
    if (!have_taxa && first_pass && names.size() == next) {
      // The names, places and scores grow together, since one row number indexes all three.
      names.push_back(name.text);
      file.matrix.places.push_back(scan.at(name.line));
      file.matrix.scores.emplace_back();
      row = next;
      return true;
    }
    return fail(scan.at(name.line) + "the MATRIX names the taxon " + quote(name.text) + ", which " +
                (have_taxa ? "the TAXA block does not list" : "is not one of its taxa"));
  }

  // The states of one row: up to `limit` of them, or to the end of the line.
  bool states(std::size_t row, bool to_line_end) {
    // States are added to those the taxon already has, so in an interleaved MATRIX each later line
    // of a taxon continues its row. The length is also the column of the next character.
    std::string& scores = file.matrix.scores[row];
    while (true) {
      if (!scan.skip(to_line_end)) return fail(scan.error);
      if (scan.done()) return true;
      if (to_line_end && scan.peek() == '\n') return true;
      // Without INTERLEAVE a row ends only when it is full, so it may run over several lines, and
      // what follows is the next taxon's name.
      if (!to_line_end && scores.size() == nchar) return true;
      const char c = scan.peek();
      // The semicolon is left in place, as read_matrix() needs it to see the end of the MATRIX.
      if (c == ';') return true;
      const unsigned line = scan.line;
      scan.get();
      char state;
      // This has to come before restriction[scores.size()] is read, which a full row would put
      // past its end. Only an interleaved row gets here full.
      if (mixed && scores.size() == nchar) {
        return fail(scan.at(line) + "taxon " + quote(file.matrix.samples[row]) + " has more than the " +
                    std::to_string(nchar) + " characters of NCHAR");
      }
      if (mixed && !restriction[scores.size()]) {
        // A character of another part of DATATYPE=mixed, left out after the
        // MATRIX; "(AG)" or "{AG}" is one state.
        const char close = c == '(' ? ')' : c == '{' ? '}' : '\0';
        // Takes everything up to the closing bracket, so that "(AG)" fills one column and not
        // four.
        while (close != '\0' && !scan.done() && scan.get() != close) {
        }
        // A placeholder that keeps the columns in step with NCHAR; keep_restriction_part() takes
        // it out again.
        state = 'x';
      } else if (c == '0' || c == '1') {
        state = c;
      } else if (c == missing || c == gap) {
        // A gap is counted as a missing score, the same as the MISSING symbol.
        state = '?';
      } else if (matchchar != '\0' && c == matchchar) {
        // The first taxon cannot refer to itself, and it must already have this column, as the
        // others copy from it.
        if (row == 0 || file.matrix.scores[0].size() <= scores.size()) {
          return fail(scan.at(line) + "the match character " + quote(std::string(1, c)) +
                      " has no state of the first taxon to stand for");
        }
        // What is copied is the state already worked out, so a missing score of the first taxon is
        // missing here too.
        state = file.matrix.scores[0][scores.size()];
      } else if (c == '(' || c == '{') {
        return fail(scan.at(line) + "an ambiguous state " + quote(std::string(1, c)) +
                    "...; a site is present, absent or missing");
      } else {
        return fail(scan.at(line) + quote(std::string(1, c)) +
                    " is not a state of DATATYPE=RESTRICTION (0, 1, the MISSING or the GAP symbol)");
      }
      if (scores.size() == nchar) {
        return fail(scan.at(line) + "taxon " + quote(file.matrix.samples[row]) + " has more than the " +
                    std::to_string(nchar) + " characters of NCHAR");
      }
      scores += state;
    }
  }

  bool read_matrix() {
    if (nchar == 0) return fail(scan.at() + "MATRIX before DIMENSIONS NCHAR");
    if (have_matrix) return fail(scan.at() + "a second MATRIX; kelvo-sites reads one");
    if (mixed && !make_restriction_part()) return false;
    have_matrix = true;
    // NTAX of this block goes first, then NTAX of the TAXA block, then the number of labels.
    std::size_t number = ntax != 0 ? ntax : taxa_ntax != 0 ? taxa_ntax : labels.size();
    if (have_taxa) {
      if (labels.empty()) return fail("the TAXA block lists no TAXLABELS");
      if (number != labels.size()) {
        return fail("NTAX=" + std::to_string(number) + ", but TAXLABELS lists " +
                    std::to_string(labels.size()) + " taxa");
      }
      // With a TAXA block the rows exist before the MATRIX is read and keep the order of
      // TAXLABELS, whatever the order in the MATRIX.
      file.matrix.samples = labels;
      for (unsigned line : label_lines) file.matrix.places.push_back(scan.at(line));
      file.matrix.scores.assign(labels.size(), std::string());
    }
    if (number == 0) return fail(scan.at() + "MATRIX before DIMENSIONS NTAX");
    file.matrix.number_sites = nchar;
    std::size_t rows = 0;   // rows read, for the order of the first pass
    Token name;
    while (true) {
      if (!scan.name(name)) return fail(scan.error);
      if (name.end) return fail("the file ends inside the MATRIX, before its \";\"");
      if (!name.quoted && name.text == ";") break;
      // Only the first `number` rows can bring new taxa; later rows of an interleaved MATRIX have
      // to name one already known.
      const bool first_pass = rows < number;
      std::size_t row = 0;
      if (!row_of(name, first_pass, rows, row)) return false;
      ++rows;
      if (!states(row, interleave)) return false;
    }
    for (std::size_t k = 0; k < file.matrix.samples.size(); ++k) {
      // This also finds a taxon of the TAXA block that has no row, since its scores are then 0
      // characters long. `name` holds the closing ";" here, so the message gives the line where
      // the MATRIX ends.
      if (file.matrix.scores[k].size() != nchar) {
        return fail(scan.at(name.line) + "the MATRIX ends with " +
                    std::to_string(file.matrix.scores[k].size()) + " of the " + std::to_string(nchar) +
                    " characters of taxon " + quote(file.matrix.samples[k]));
      }
    }
    // Can differ only without a TAXA block, when the rows themselves supplied the names and there
    // were fewer than NTAX.
    if (file.matrix.samples.size() != number) {
      return fail(scan.at(name.line) + "the MATRIX gives " + std::to_string(file.matrix.samples.size()) +
                  " of the " + std::to_string(number) + " taxa of NTAX");
    }
    return true;
  }

  bool read_data(bool characters) {
    if (have_data_block) return fail(scan.at() + "a second DATA or CHARACTERS block; kelvo-sites reads one");
    have_data_block = true;
    Token t;
    while (true) {
      if (!token(t)) return false;
      if (t.end) return fail("the file ends inside the DATA block, before its END;");
      if (block_end(t)) return skip_command();
      if (is(t, "DIMENSIONS")) {
        while (true) {
          if (!token(t)) return false;
          if (t.end) return fail("the file ends inside DIMENSIONS");
          if (!t.quoted && t.text == ";") break;
          // The sizes passed are those of the record, which dimension() compares only once a
          // MATRIX has been read.
          if (is(t, "NTAX") && !dimension(t, ntax, file.matrix.samples.size())) return false;
          if (is(t, "NCHAR") && !dimension(t, nchar, file.matrix.number_sites)) return false;
          if (is(t, "NEWTAXA") && characters) {
            return fail(scan.at(t.line) + "NEWTAXA in a CHARACTERS block is not read by kelvo-sites");
          }
        }
      } else if (is(t, "FORMAT")) {
        if (!read_format()) return false;
      } else if (is(t, "MATRIX")) {
        if (!read_matrix()) return false;
      } else if (is(t, "ELIMINATE")) {
        return fail(scan.at(t.line) + "ELIMINATE is not read by kelvo-sites");
      } else if (!skip_command()) {
        return false;
      }
    }
  }

  // The CHARSETs of a SETS, ASSUMPTIONS, MRBAYES or PAUP block; its other
  // commands are skipped.
  bool read_sets(const Token& block) {
    Token t;
    while (true) {
      if (!token(t)) return false;
      if (t.end) return fail("the file ends inside the " + upper(block.text) + " block, before its END;");
      if (block_end(t)) return skip_command();
      if (!is(t, "CHARSET")) {
        if (!skip_command()) return false;
        continue;
      }
      Charsetspec given;
      given.line = t.line;
      if (!token(t)) return false;
      // A "*" before the name is passed over, and the name is read in its place.
      if (!t.quoted && t.text == "*" && !token(t)) return false;
      if (t.end || (!t.quoted && punctuation(t.text[0]))) {
        return fail(scan.at(given.line) + "CHARSET without a name");
      }
      given.name = t.text;
      if (!token(t)) return false;
      // Words in brackets between the name and "=" are passed over, except VECTOR, whose values
      // are not ranges and would be misread as character numbers.
      if (!t.quoted && t.text == "(") {
        while (true) {
          if (!token(t)) return false;
          if (t.end) return fail("the file ends inside CHARSET " + given.name);
          if (is(t, "VECTOR")) return fail(scan.at(t.line) + "CHARSET " + given.name + " in the VECTOR form is not read by kelvo-sites");
          if (!t.quoted && t.text == ")") break;
        }
        if (!token(t)) return false;
      }
      if (t.quoted || t.text != "=") return fail(scan.at(given.line) + "CHARSET " + given.name + " has no \"=\"");
      while (true) {
        if (!token(t)) return false;
        if (t.end) return fail("the file ends inside CHARSET " + given.name);
        if (!t.quoted && t.text == ";") break;
        given.items.push_back(t);
      }
      charsets.push_back(std::move(given));
    }
  }

  // A character number of a CHARSET (`label` "CHARSET x") or of a part of
  // DATATYPE=mixed: 1 to `sites`, or "." for the last.
  bool site_number(const Token& t, const std::string& label, std::size_t sites, std::size_t& site) {
    // `sites` must be at least 1, or "." would give 0 and the subtraction below would wrap. NCHAR
    // cannot be 0, so both callers keep to this.
    unsigned long value = 0;
    if (!t.quoted && t.text == ".") value = sites;
    else if (!whole_number(t.text, value) || value == 0 || value > sites) {
      return fail(scan.at(t.line) + label + ": " + quote(t.text) +
                  " is not a character number from 1 to " + std::to_string(sites));
    }
    // From the file's count from 1 to an index from 0.
    site = value - 1;
    return true;
  }

  // The characters that ranges as "1-5 8 10-.\2" name, among `sites`.
  bool mark_ranges(const std::vector<Token>& items, const std::string& label, std::size_t sites,
                   std::vector<bool>& in) {
    in.assign(sites, false);
    // With 14 characters, "1-5 8 10-.\2" marks 1 to 5, then 8, then 10, 12 and 14. Ranges may
    // overlap or stand in any order, as marking a character twice changes nothing.
    for (std::size_t k = 0; k < items.size();) {
      std::size_t from = 0, to = 0;
      if (!site_number(items[k], label, sites, from)) return false;
      to = from;
      std::size_t step = 1;
      ++k;
      if (k < items.size() && items[k].text == "-" && !items[k].quoted) {
        if (k + 1 >= items.size() || !site_number(items[k + 1], label, sites, to)) {
          // If the number after the dash was bad, site_number() has already set the fuller message
          // and it is kept; an empty `error` means that nothing followed the dash.
          return fail(error.empty() ? scan.at(items[k].line) + label + ": a range without its end" : error);
        }
        if (to < from) return fail(scan.at(items[k].line) + label + ": a range that runs backwards");
        k += 2;
        // A step is looked for only after a range. After a single number the "\" becomes the next
        // item, which site_number() refuses.
        if (k < items.size() && items[k].text == "\\" && !items[k].quoted) {
          unsigned long value = 0;
          if (k + 1 >= items.size() || !whole_number(items[k + 1].text, value) || value == 0) {
            return fail(scan.at(items[k].line) + label + ": a step that is not a number above 0");
          }
          step = value;
          k += 2;
        }
      }
      for (std::size_t site = from; site <= to; site += step) in[site] = true;
    }
    return true;
  }

  bool make_charsets() {
    std::map<std::string, unsigned> seen;
    for (const Charsetspec& given : charsets) {
      // Names of CHARSETs are compared exactly, letter case included, unlike the keywords.
      if (seen.count(given.name) != 0) {
        return fail(scan.at(given.line) + "CHARSET " + given.name + " stands already in line " +
                    std::to_string(seen[given.name]));
      }
      seen[given.name] = given.line;
      std::vector<bool> in;
      if (!mark_ranges(given.items, "CHARSET " + given.name, file.matrix.number_sites, in)) return false;
      Charset charset;
      charset.name = given.name;
      // Going through the marks gives the sites in ascending order and each once: "5 1-2" becomes
      // 0, 1, 4.
      for (std::size_t site = 0; site < in.size(); ++site) {
        if (in[site]) charset.sites.push_back(site);
      }
      file.charsets.push_back(std::move(charset));
    }
    return true;
  }

  bool read() {
    Token t;
    if (!token(t)) return false;
    // An empty file ends here as well, because the token at the end has no text.
    if (!is(t, "#NEXUS")) return fail("this is not a NEXUS file: it does not begin with #NEXUS");
    while (true) {
      if (!token(t)) return false;
      if (t.end) break;
      if (!is(t, "BEGIN")) {
        return fail(scan.at(t.line) + quote(t.text) + " outside a block; blocks begin with BEGIN");
      }
      Token block;
      if (!token(block)) return false;
      if (block.end) return fail("the file ends after BEGIN");
      // Takes the ";" after the block's name, so each method starts at the first command of its
      // block.
      if (!skip_command()) return false;
      bool read_ok = true;
      if (is(block, "TAXA")) {
        if (have_taxa) return fail(scan.at(block.line) + "a second TAXA block; kelvo-sites reads one");
        read_ok = read_taxa();
      } else if (is(block, "DATA")) {
        read_ok = read_data(false);
      } else if (is(block, "CHARACTERS")) {
        read_ok = read_data(true);
      } else if (is(block, "SETS") || is(block, "ASSUMPTIONS") || is(block, "MRBAYES") ||
                 is(block, "PAUP")) {
        read_ok = read_sets(block);
      } else {
        read_ok = skip_block();
      }
      if (!read_ok) return false;
    }
    if (!have_matrix) return fail("the file has no DATA or CHARACTERS block with a MATRIX");
    // CHARSETs number the characters of the whole MATRIX, so they must be resolved before the
    // other parts are taken out and the rest is renumbered.
    if (!make_charsets()) return false;
    if (mixed) keep_restriction_part();
    return true;
  }

  // DATATYPE=mixed: the characters of the other parts taken out of the
  // scores and the CHARSETs, which then count the restriction characters
  // from 1 as the scores do; each thing left out is told in a note.
  void keep_restriction_part() {
    std::vector<std::size_t> index(nchar, 0);   // new index of a restriction character
    std::size_t kept = 0;
    for (std::size_t c = 0; c < nchar; ++c) {
      // For restriction, other, restriction, restriction the new indices are 0, 1 and 2 for
      // characters 1, 3 and 4. The entry of an other character stays 0 and is not used below.
      if (restriction[c]) index[c] = kept++;
    }
    std::string others;
    for (const Mixedpart& part : parts) {
      if (upper(part.type) == "RESTRICTION") continue;
      std::vector<bool> in;
      // The result needs no check: make_restriction_part() accepted the same items, and NCHAR
      // cannot change after the MATRIX.
      mark_ranges(part.items, part.type, nchar, in);   // read once already
      others += (others.empty() ? "" : "; ") + part.type + " " + ranges_text(in);
    }
    file.notes.push_back(scan.at(mixed_line) + "DATATYPE=mixed: the " + std::to_string(kept) +
                         " characters of its restriction part (" + ranges_text(restriction) +
                         ") are read, the others left out (" + others + ")");
    for (std::string& scores : file.matrix.scores) {
      std::string restricted;
      restricted.reserve(kept);
      for (std::size_t c = 0; c < nchar; ++c) {
        if (restriction[c]) restricted += scores[c];
      }
      scores = std::move(restricted);
    }
    // Set together with the shortened scores, since from here on the number of sites has to match
    // the length of each row.
    file.matrix.number_sites = kept;
    std::vector<Charset> charsets_kept;
    for (Charset& charset : file.charsets) {
      std::vector<std::size_t> sites;
      for (std::size_t site : charset.sites) {
        if (restriction[site]) sites.push_back(index[site]);
      }
      const std::size_t out = charset.sites.size() - sites.size();
      if (sites.empty()) {
        file.notes.push_back("CHARSET " + charset.name +
                             " holds no character of the restriction part; it is left out");
        // An empty CHARSET has to go here, because groups_from_charsets() refuses the file over
        // one that holds no site.
        continue;
      }
      if (out > 0) {
        file.notes.push_back("CHARSET " + charset.name + ": " + std::to_string(out) +
                             " of its characters stand outside the restriction part and are left out");
      }
      charset.sites = std::move(sites);
      charsets_kept.push_back(std::move(charset));
    }
    file.charsets = std::move(charsets_kept);
  }
};

}  // namespace

int read_nexus_sites(std::FILE* in, Nexusfile& file, std::string& error) {
  file = Nexusfile{};
  error.clear();
  Reader reader(error, file);
  // LF, CR LF and CR all end a line; the text is held once, as the
  // scanner reads it, with its line ends made LF.
  std::string& text = reader.scan.text;
  char block[1 << 16];
  bool first = true;
  // Kept from block to block, so a CR at the end of one and the LF at the start of the next still
  // make one line end.
  bool after_cr = false;
  std::size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, in)) > 0) {
    std::size_t k = 0;
    // The three bytes of a UTF-8 byte-order mark are left out, or the first token would not be
    // "#NEXUS".
    if (first && got >= 3 && std::string_view(block, 3) == "\xEF\xBB\xBF") k = 3;
    first = false;
    for (; k < got; ++k) {
      const char c = block[k];
      if (after_cr && c == '\n') {
        after_cr = false;
        continue;
      }
      after_cr = c == '\r';
      // A CR is written as a line feed at once and an LF right after it is dropped, so "a\r\nb\rc"
      // becomes three lines and the line numbers hold.
      text += after_cr ? '\n' : c;
    }
  }
  if (std::ferror(in)) {
    error = "the file cannot be read";
    return 1;
  }
  if (!reader.read()) {
    // After a failure the caller gets an empty record and not one filled halfway; the message
    // stays in `error`.
    file = Nexusfile{};
    return 1;
  }
  return 0;
}

}  // namespace sites
