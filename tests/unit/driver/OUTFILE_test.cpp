// Checked output files: a tree file is replaced only by a complete one, links
// keep pointing at the new file, and every failed write is reported.
#include "driver/OUTFILE.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Each test works in a fresh folder, as kelvo does in the current directory.
class OUTFILE : public testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "kelvo-outfile-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  // The names in the folder (links as links), to show that no temporary stays.
  static std::set<std::string> entries(const fs::path& dir = ".") {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
  }
  fs::path old_;
  fs::path dir_;
};

TEST_F(OUTFILE, NewFileAppearsOnlyWhenCommitted) {
  Outfile outfile;
  ASSERT_EQ(open_replaced_file("nj.tre", &outfile), 0);
  std::fputs("3 otus  0 replications\n", outfile.stream);
  EXPECT_FALSE(fs::exists("nj.tre"));
  EXPECT_EQ(commit_outfile(&outfile), 0);
  EXPECT_EQ(read("nj.tre"), "3 otus  0 replications\n");
  EXPECT_EQ(entries(), (std::set<std::string>{"nj.tre"}));
}

TEST_F(OUTFILE, OldFileStaysUntilCommitAndSurvivesAFailedWrite) {
  write("upgma.tre", "old tree\n");
  {
    Outfile outfile;
    ASSERT_EQ(open_replaced_file("upgma.tre", &outfile), 0);
    std::fputs("half a tr", outfile.stream);
    std::fgetc(outfile.stream);   // a failed operation sets the stream's error, as a full disk would
    EXPECT_EQ(commit_outfile(&outfile), 1);
    EXPECT_EQ(read("upgma.tre"), "old tree\n");
    EXPECT_EQ(entries(), (std::set<std::string>{"upgma.tre"}));
  }
  Outfile outfile;
  ASSERT_EQ(open_replaced_file("upgma.tre", &outfile), 0);
  std::fputs("new tree\n", outfile.stream);
  EXPECT_EQ(read("upgma.tre"), "old tree\n");
  EXPECT_EQ(commit_outfile(&outfile), 0);
  EXPECT_EQ(read("upgma.tre"), "new tree\n");
  EXPECT_EQ(entries(), (std::set<std::string>{"upgma.tre"}));
}

TEST_F(OUTFILE, UserFileWithTheTemporaryNameIsLeftAlone) {
  write("nj.tre.tmp", "mine\n");
  Outfile outfile;
  ASSERT_EQ(open_replaced_file("nj.tre", &outfile), 0);
  std::fputs("tree\n", outfile.stream);
  EXPECT_EQ(commit_outfile(&outfile), 0);
  EXPECT_EQ(read("nj.tre"), "tree\n");
  EXPECT_EQ(read("nj.tre.tmp"), "mine\n");
  EXPECT_EQ(entries(), (std::set<std::string>{"nj.tre", "nj.tre.tmp"}));
}

TEST_F(OUTFILE, LinkKeepsPointingAtTheNewTree) {
  fs::create_directory("results");
  write("results/run4.tre", "old\n");
  fs::create_symlink("results/run4.tre", "hop");
  fs::create_symlink("hop", "upgma.tre");   // a chain of two links
  Outfile outfile;
  ASSERT_EQ(open_replaced_file("upgma.tre", &outfile), 0);
  std::fputs("new\n", outfile.stream);
  EXPECT_EQ(commit_outfile(&outfile), 0);
  EXPECT_TRUE(fs::is_symlink("upgma.tre"));
  EXPECT_EQ(fs::read_symlink("upgma.tre"), "hop");
  EXPECT_EQ(read("results/run4.tre"), "new\n");
  EXPECT_EQ(entries("results"), (std::set<std::string>{"run4.tre"}));
  EXPECT_EQ(entries(), (std::set<std::string>{"hop", "results", "upgma.tre"}));
}

TEST_F(OUTFILE, DeviceIsWrittenInPlaceAndAFullOneFails) {
  fs::create_symlink("/dev/full", "nj.tre");
  Outfile outfile;
  ASSERT_EQ(open_replaced_file("nj.tre", &outfile), 0);
  EXPECT_TRUE(outfile.temp_name.empty());
  std::fputs("tree\n", outfile.stream);
  EXPECT_EQ(commit_outfile(&outfile), 1);
  EXPECT_TRUE(fs::is_symlink("nj.tre"));

  fs::create_symlink("/dev/null", "upgma.tre");
  ASSERT_EQ(open_replaced_file("upgma.tre", &outfile), 0);
  std::fputs("tree\n", outfile.stream);
  EXPECT_EQ(commit_outfile(&outfile), 0);
  EXPECT_EQ(entries(), (std::set<std::string>{"nj.tre", "upgma.tre"}));
}

TEST_F(OUTFILE, DirectoryInTheWayCannotBeOpened) {
  fs::create_directory("upgma.tre");
  Outfile outfile;
  EXPECT_EQ(open_replaced_file("upgma.tre", &outfile), 1);
  EXPECT_EQ(outfile.stream, nullptr);
  EXPECT_EQ(entries(), (std::set<std::string>{"upgma.tre"}));
}

TEST_F(OUTFILE, CloseOutputReportsALostWrite) {
  std::FILE* full = std::fopen("/dev/full", "a");
  ASSERT_NE(full, nullptr);
  std::fputs(" Input file: data.txt\n", full);
  EXPECT_EQ(close_output(full), 1);
  std::FILE* plain = std::fopen("kelvo.dst", "a");
  ASSERT_NE(plain, nullptr);
  std::fputs(" Input file: data.txt\n", plain);
  EXPECT_EQ(close_output(plain), 0);
}

}  // namespace
