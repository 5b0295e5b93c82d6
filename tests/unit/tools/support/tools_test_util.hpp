// Helpers shared by the tests of the companion programs.
#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tools/formats/TREEREAD.hpp"

inline std::string fixture(const std::string& name) { return std::string(KELVO_FIXTURES) + "/" + name; }

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs a reader over the bytes of `text` as if they were a file.
template <class Reader>
int read_text(const std::string& text, Reader reader) {
  std::FILE* in = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), in);
  std::rewind(in);
  const int status = reader(in);
  std::fclose(in);
  return status;
}

inline formats::Treefile load_tree(const std::string& name) {
  formats::Treefile tree;
  std::string error;
  std::FILE* in = std::fopen(fixture(name).c_str(), "r");
  if (in == nullptr || formats::read_tree_file(in, tree, error) != 0) {
    ADD_FAILURE() << name << ": " << error;
  }
  if (in != nullptr) std::fclose(in);
  return tree;
}
