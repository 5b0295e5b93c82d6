// Checked output files: a tree file is replaced only by a complete one, links
// keep pointing at the new file, and every failed write is reported.
#include "driver/OUTFILE.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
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

// A temporary that no process holds locked was left by a killed run and goes
// with the next one; a locked one belongs to a run still going, and another
// program's temporary is not this one's to judge.
TEST_F(OUTFILE, StaleTemporaryGoesALiveOneStays) {
  const std::string stale = temporary_name("nj.tre", 0);
  const std::string live = temporary_name("upgma.tre", 3);
  write(stale, "half a tree of a killed run");
  write(live, "half a tree of a run still going");
  write("nj.tre.kelvo-other.tmp", "another program's");
  const int holder = ::open(live.c_str(), O_RDONLY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  Outfile outfile;
  ASSERT_EQ(open_replaced_file("nj.tre", &outfile), 0);
  EXPECT_EQ(outfile.temp_name, stale);  // its name is free again
  std::fputs("tree\n", outfile.stream);
  EXPECT_EQ(commit_outfile(&outfile), 0);
  ::close(holder);
  EXPECT_EQ(read("nj.tre"), "tree\n");
  EXPECT_EQ(read(live), "half a tree of a run still going");
  EXPECT_EQ(entries(), (std::set<std::string>{"nj.tre", live, "nj.tre.kelvo-other.tmp"}));
}

// SIGINT or SIGTERM in the middle of a write, or the SIGPIPE of a closed
// pipe: the temporary goes, the append is cut back, the earlier files stay,
// and the program ends by the signal. Where there was no kelvo.dst before,
// none stays (not an empty one). The run is a child forked here, in this
// folder: a death test would run it again in a folder of its own.
TEST_F(OUTFILE, InterruptUndoesTheFileUnderWayAndEndsByTheSignal) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGPIPE}) {
    for (const bool append : {false, true}) {
      for (const bool earlier : {true, false}) {
        SCOPED_TRACE(std::string(append ? "append, " : "replace, ") + (earlier ? "" : "no earlier file, ") +
                     strsignal(signal_number));
        if (earlier) {
          write("kelvo.dst", " Input file: first.dat\n\n");
        } else {
          fs::remove("kelvo.dst");
        }
        const pid_t run = ::fork();
        ASSERT_GE(run, 0);
        if (run == 0) {
          Outfile outfile;
          if ((append ? open_appended_file("kelvo.dst", &outfile)
                      : open_replaced_file("kelvo.dst", &outfile)) != 0) {
            std::_Exit(3);
          }
          std::fputs(" Input file: second.dat\n\n Restriction site da", outfile.stream);
          std::fflush(outfile.stream);
          if (!fs::exists(append ? "kelvo.dst" : outfile.temp_name)) std::_Exit(5);  // the file under way
          std::raise(signal_number);
          std::_Exit(4);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(run, &status, 0), run);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
        if (earlier) {
          EXPECT_EQ(read("kelvo.dst"), " Input file: first.dat\n\n");
          EXPECT_EQ(entries(), (std::set<std::string>{"kelvo.dst"}));
        } else {
          EXPECT_EQ(entries(), (std::set<std::string>{}));
        }
      }
    }
  }
}

// A failed append (a full disk) is cut back to the size before the run; a
// file this run created goes, and one that was already there, even empty,
// stays.
TEST_F(OUTFILE, FailedAppendLeavesTheFileAsBefore) {
  struct Row {
    const char* what;
    bool exists;
    std::string before;
  };
  for (const Row& row : {Row{"no earlier file", false, ""}, Row{"an empty file", true, ""},
                         Row{"an earlier entry", true, " Input file: first.dat\n"}}) {
    SCOPED_TRACE(row.what);
    fs::remove("kelvo.dst");
    if (row.exists) write("kelvo.dst", row.before);
    Outfile outfile;
    ASSERT_EQ(open_appended_file("kelvo.dst", &outfile), 0);
    EXPECT_EQ(outfile.created, !row.exists);
    std::fputs(" Input file: second.dat\n Restriction site da", outfile.stream);
    std::fflush(outfile.stream);
    std::fgetc(outfile.stream);  // a failed operation sets the stream's error, as a full disk would
    EXPECT_EQ(commit_outfile(&outfile), 1);
    EXPECT_EQ(fs::exists("kelvo.dst"), row.exists);
    if (row.exists) {
      EXPECT_EQ(read("kelvo.dst"), row.before);
    }
  }
}

// Two runs that append at once: the second waits for the first's whole
// entry. Without the lock its entry lands inside the first's.
TEST_F(OUTFILE, ConcurrentAppendsDoNotInterleave) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t first = ::fork();
  ASSERT_GE(first, 0);
  if (first == 0) {
    Outfile outfile;
    if (open_appended_file("kelvo.dst", &outfile) != 0) std::_Exit(1);
    std::fputs(" Input file: a.dat\n", outfile.stream);
    std::fflush(outfile.stream);
    (void)!::write(ready[1], "x", 1);
    ::usleep(300000);  // the second run tries meanwhile
    std::fputs(" matrix of a\n", outfile.stream);
    std::_Exit(commit_outfile(&outfile));
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  Outfile outfile;
  ASSERT_EQ(open_appended_file("kelvo.dst", &outfile), 0);
  std::fputs(" Input file: b.dat\n matrix of b\n", outfile.stream);
  EXPECT_EQ(commit_outfile(&outfile), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(first, &status, 0), first);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_EQ(read("kelvo.dst"), " Input file: a.dat\n matrix of a\n Input file: b.dat\n matrix of b\n");
}

// Two first appends at once, where the first run, which created the file,
// fails or is interrupted while the second waits for the lock: the second
// finds the name gone, creates the file afresh, and its entry is the whole
// file.
TEST_F(OUTFILE, FirstAppendThatFailsLeavesTheNameToTheRunWaiting) {
  for (const int ending : {0, SIGINT, SIGTERM}) {
    SCOPED_TRACE(ending == 0 ? "failed write" : strsignal(ending));
    fs::remove("kelvo.dst");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t first = ::fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
      Outfile outfile;
      if (open_appended_file("kelvo.dst", &outfile) != 0 || !outfile.created) std::_Exit(1);
      std::fputs(" Input file: a.dat\n", outfile.stream);
      std::fflush(outfile.stream);
      (void)!::write(ready[1], "x", 1);
      ::usleep(300000);  // the second run opens the file and waits meanwhile
      if (ending != 0) std::raise(ending);
      std::fgetc(outfile.stream);  // as a full disk would
      std::_Exit(commit_outfile(&outfile) == 1 ? 0 : 2);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    Outfile outfile;
    ASSERT_EQ(open_appended_file("kelvo.dst", &outfile), 0);
    EXPECT_TRUE(outfile.created);
    EXPECT_EQ(outfile.old_size, 0);
    std::fputs(" Input file: b.dat\n matrix of b\n", outfile.stream);
    EXPECT_EQ(commit_outfile(&outfile), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    if (ending == 0) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == ending);
    }
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(read("kelvo.dst"), " Input file: b.dat\n matrix of b\n");
    EXPECT_EQ(entries(), (std::set<std::string>{"kelvo.dst"}));
  }
}

// An append that waited while a run with -o put its new file in place goes
// into the new file, not into the one replaced.
TEST_F(OUTFILE, AppendAfterAReplacementFindsTheNewFile) {
  write("kelvo.dst", " Input file: old.dat\n");
  const int holder = ::open("kelvo.dst", O_RDONLY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);  // as a run with -o about to put its file in place
  const pid_t appender = ::fork();
  ASSERT_GE(appender, 0);
  if (appender == 0) {
    ::close(holder);  // the lock is the parent's; its copy here would hold it too
    Outfile outfile;
    if (open_appended_file("kelvo.dst", &outfile) != 0) std::_Exit(1);
    std::fputs(" Input file: appended.dat\n", outfile.stream);
    std::_Exit(commit_outfile(&outfile));
  }
  ::usleep(200000);  // the appender waits for the lock meanwhile
  write("kelvo.dst.new", " Input file: new.dat\n");
  ASSERT_EQ(std::rename("kelvo.dst.new", "kelvo.dst"), 0);
  ::close(holder);
  int status = 0;
  ASSERT_EQ(::waitpid(appender, &status, 0), appender);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(read("kelvo.dst"), " Input file: new.dat\n Input file: appended.dat\n");
}

// A run with -o whose file is complete waits for the lock of the file it
// replaces while another run appends to it: an interrupt meanwhile still
// removes its temporary.
TEST_F(OUTFILE, InterruptWhileAwaitingTheLockRemovesTheTemporary) {
  for (const int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal_number));
    write("kelvo.dst", " Input file: old.dat\n");
    const int holder = ::open("kelvo.dst", O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);  // as an append under way
    const pid_t replacer = ::fork();
    ASSERT_GE(replacer, 0);
    if (replacer == 0) {
      ::close(holder);
      Outfile outfile;
      if (open_replaced_file("kelvo.dst", &outfile) != 0) std::_Exit(1);
      std::fputs(" Input file: new.dat\n", outfile.stream);
      std::_Exit(commit_outfile(&outfile));
    }
    ::usleep(300000);  // the replacer waits for the lock meanwhile
    ASSERT_EQ(::kill(replacer, signal_number), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(replacer, &status, 0), replacer);
    ::close(holder);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number);
    EXPECT_EQ(read("kelvo.dst"), " Input file: old.dat\n");
    EXPECT_EQ(entries(), (std::set<std::string>{"kelvo.dst"}));
  }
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
