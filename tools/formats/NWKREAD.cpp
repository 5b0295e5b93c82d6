// Reads Newick trees without recursion, so that a tree as deep as it has
// leaves, or hostile input, cannot exhaust the stack. Every error names the
// line and says what was expected there.
#include "tools/formats/NWKREAD.hpp"

#include <algorithm>
#include <cstdlib>

namespace formats {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Characters that end an unquoted label or a length.
bool is_delimiter(char c) {
  switch (c) {
    case '(': case ')': case '[': case ']': case '\'': case ':': case ';': case ',':
      return true;
    default:
      return is_blank(c);
  }
}

struct Parser {
  const std::string& text;
  std::size_t at = 0;
  unsigned line = 1;
  std::string error;

  bool fail(const std::string& what) {
    error = "line " + std::to_string(line) + ": " + what;
    return false;
  }

  // Skips blanks and bracketed comments; false on a comment left open.
  bool skip() {
    while (at < text.size()) {
      const char c = text[at];
      if (c == '\n') ++line;
      if (is_blank(c)) {
        ++at;
      } else if (c == '[') {
        const unsigned opened = line;
        while (at < text.size() && text[at] != ']') {
          if (text[at] == '\n') ++line;
          ++at;
        }
        if (at == text.size()) {
          line = opened;
          return fail("a comment \"[\" is not closed");
        }
        ++at;
      } else {
        break;
      }
    }
    return true;
  }

  bool at_end() const { return at >= text.size(); }
  char peek() const { return text[at]; }

  // A quoted or unquoted label, possibly empty.
  bool label(std::string& out) {
    out.clear();
    if (!at_end() && peek() == '\'') {
      const unsigned opened = line;
      ++at;
      for (;;) {
        if (at_end()) {
          line = opened;
          return fail("a quoted label is not closed");
        }
        const char c = text[at++];
        if (c == '\n') ++line;
        if (c == '\'') {
          if (!at_end() && peek() == '\'') {
            out += '\'';
            ++at;
          } else {
            break;
          }
        } else {
          out += c;
        }
      }
      return true;
    }
    // "_" stands for itself, as kelvo's writers and ape read it, so that a
    // tree written by kelvo reads back with the very same names.
    while (!at_end() && !is_delimiter(peek())) out += text[at++];
    return true;
  }

  // After ":": a number in decimal or exponent notation.
  bool length(Nwknode& node) {
    if (!skip()) return false;
    const std::size_t start = at;
    while (!at_end() && !is_delimiter(peek())) ++at;
    const std::string number = text.substr(start, at - start);
    if (number.empty()) return fail("a branch length is missing after \":\"");
    char* end = nullptr;
    node.length = std::strtod(number.c_str(), &end);
    if (end != number.c_str() + number.size()) {
      return fail("the branch length \"" + number + "\" is not a number");
    }
    node.has_length = true;
    node.length_line = line;
    return true;
  }

  // What may follow a subtree: a label, then a length.
  bool label_and_length(Nwknode& node) {
    if (!skip()) return false;
    if (!label(node.label)) return false;
    if (!skip()) return false;
    if (!at_end() && peek() == ':') {
      ++at;
      if (!length(node)) return false;
    }
    return true;
  }

  // One tree, from its first token to its ";".
  bool tree(Nwktree& out) {
    out.nodes.assign(1, Nwknode{});
    out.line = line;
    std::vector<unsigned> open;  // inner nodes whose ")" is still to come
    unsigned current = 0;        // the node being read
    for (;;) {
      if (!skip()) return false;
      if (at_end()) return fail("the tree that begins on line " + std::to_string(out.line) +
                                " ends without \";\"");
      if (peek() == '(') {
        ++at;
        open.push_back(current);
        const auto child = static_cast<unsigned>(out.nodes.size());
        out.nodes.push_back(Nwknode{});
        out.nodes[child].parent = current;
        out.nodes[current].children.push_back(child);
        current = child;
        continue;
      }
      // A leaf, or the node after its ")".
      Nwknode& node = out.nodes[current];
      if (!label_and_length(node)) return false;
      if (node.children.empty() && node.label.empty()) {
        return fail(at_end() || peek() == ';' || peek() == ',' || peek() == ')'
                        ? "a leaf without a name"
                        : std::string("unexpected \"") + peek() + "\"");
      }
      if (!skip()) return false;
      if (at_end()) return fail("the tree that begins on line " + std::to_string(out.line) +
                                " ends without \";\"");
      const char c = peek();
      if (c == ',') {
        if (open.empty()) return fail("\",\" outside the brackets of the tree");
        ++at;
        const unsigned parent = open.back();
        const auto child = static_cast<unsigned>(out.nodes.size());
        out.nodes.push_back(Nwknode{});
        out.nodes[child].parent = parent;
        out.nodes[parent].children.push_back(child);
        current = child;
      } else if (c == ')') {
        if (open.empty()) return fail("\")\" without its \"(\"");
        ++at;
        current = open.back();
        open.pop_back();
      } else if (c == ';') {
        if (!open.empty()) {
          return fail("\";\" with " + std::to_string(open.size()) + " bracket" +
                      (open.size() == 1 ? "" : "s") + " still open");
        }
        ++at;
        return true;
      } else {
        return fail(std::string("unexpected \"") + c + "\"");
      }
    }
  }
};

}  // namespace

std::vector<unsigned> Nwktree::leaves() const {
  std::vector<unsigned> found;
  for (unsigned k = 0; k < nodes.size(); ++k) {
    if (nodes[k].children.empty()) found.push_back(k);
  }
  return found;
}

int read_newick_text(const std::string& text, std::vector<Nwktree>& trees, std::string& error) {
  // A NUL byte in a name would end it in every program that reads it next.
  if (const std::size_t zero = text.find('\0'); zero != std::string::npos) {
    const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(zero), '\n');
    error = "line " + std::to_string(line) + ": a NUL byte, which no name of a tree may hold";
    return 1;
  }
  trees.clear();
  Parser parser{text, 0, 1, std::string()};
  for (;;) {
    if (!parser.skip()) {
      error = parser.error;
      return 1;
    }
    if (parser.at_end()) break;
    if (text[parser.at] != '(') {
      // A one-leaf tree "A;" is Newick too, but of no use here; more likely
      // this is some other file, such as a tree file of kelvo.
      error = "line " + std::to_string(parser.line) + ": a Newick tree begins with \"(\", not with \"" +
              text[parser.at] + "\"";
      return 1;
    }
    Nwktree tree;
    if (!parser.tree(tree)) {
      error = "tree " + std::to_string(trees.size() + 1) + ", " + parser.error;
      return 1;
    }
    trees.push_back(std::move(tree));
  }
  if (trees.empty()) {
    error = "no Newick tree in the file";
    return 1;
  }
  return 0;
}

int read_newick_file(std::FILE* in, std::vector<Nwktree>& trees, std::string& error) {
  std::string text;
  char buffer[65536];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, got);
  if (std::ferror(in)) {
    error = "the file cannot be read";
    return 1;
  }
  return read_newick_text(text, trees, error);
}

bool looks_like_newick(const std::string& text) {
  for (char c : text) {
    if (is_blank(c)) continue;
    return c == '(' || c == '[';
  }
  return false;
}

}  // namespace formats
