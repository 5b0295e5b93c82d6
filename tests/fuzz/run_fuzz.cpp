// A whole run of kelvo on a small input: the first byte picks the options, the
// rest is the data file. The run itself happens in a child process, the
// sanitized program kelvo-fuzzrun beside this one, because kelvo ends itself
// with exit status 1 on impossible data. Exit statuses 0 and 1 are the
// program's own; a signal (an assertion included), a sanitizer report
// (status 86), a hang, a stray file or a damaged earlier output is a finding.
// The pre-scan and the loader also run here, in the fuzzer's own process, so
// that the coverage of the readers guides the mutations.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "input/GETNUM.hpp"
#include "input/PREPRE.hpp"
#include "records/PREPMM.hpp"
#include "tests/fuzz/fuzz_support.hpp"

namespace {

constexpr int SANITIZER_STATUS = 86;   // set for the child; kelvo never uses it
constexpr unsigned RUN_SECONDS = 60;   // a run on a few kilobytes takes milliseconds
constexpr const char* EARLIER_DST = "an earlier distance file\n";
constexpr const char* EARLIER_UPGMA = "an earlier upgma.tre\n";
constexpr const char* EARLIER_NJ = "an earlier nj.tre\n";
constexpr std::uint16_t REPLICATIONS[4] = {0, 1, 2, 11};

std::string program_beside_this_one() {
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) std::abort();
  self[length] = '\0';
  std::string path = self;
  return path.substr(0, path.rfind('/') + 1) + "kelvo-fuzzrun";
}

std::string contents(const std::string& path, bool* exists) {
  std::string text;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  *exists = file != nullptr;
  if (file == nullptr) return text;
  for (int c = std::getc(file); c != EOF; c = std::getc(file)) text.push_back(static_cast<char>(c));
  std::fclose(file);
  return text;
}

void finding(const char* what, const std::string& folder) {
  bool exists = false;
  std::fprintf(stderr, "kelvo fuzz: %s\n--- standard error of the run:\n%s\n", what,
               contents(fuzz_support::scratch() + "/stderr", &exists).c_str());
  std::fprintf(stderr, "--- run folder: %s\n", folder.c_str());
  std::abort();
}

// A tree file as a complete run writes it: "N otus  R replications", N name
// lines and 2N - 3 branch lines, the last line ended.
bool complete_tree_file(const std::string& text) {
  unsigned n = 0;
  unsigned replications = 0;
  if (std::sscanf(text.c_str(), "%u otus  %u replications", &n, &replications) != 2 || n < 3) {
    return false;
  }
  std::size_t lines = 0;
  for (const char c : text) lines += c == '\n' ? 1 : 0;
  return !text.empty() && text.back() == '\n' && lines == 1 + n + (2 * n - 3);
}

void write_text(const std::string& path, const char* text) {
  fuzz_support::write_file(path, reinterpret_cast<const std::uint8_t*>(text), std::strlen(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned options = data[0];
  const bool upgma = (options & 1u) != 0;
  const bool njt = (options & 2u) != 0;
  const bool overwrite = (options & 4u) != 0;
  const std::uint16_t replications = REPLICATIONS[(options >> 3) & 3u];
  const bool seed_option = (options & 32u) != 0;
  const bool earlier_outputs = (options & 64u) != 0;

  // The pre-scan and the loader in this process, for the coverage; their
  // messages are of no interest here, while this target's own reports must
  // stay readable.
  {
    const std::string path = fuzz_support::input_file(data + 1, size - 1);
    Datatype type_data = RESTRICTION_SITE;
    std::uint16_t enzymes = 0, samples = 0, size_names = 0;
    std::fflush(stderr);
    const int saved = dup(2);
    const int null = open("/dev/null", O_WRONLY);
    if (saved < 0 || null < 0 || dup2(null, 2) < 0) std::abort();
    if (getnum(path.c_str(), &type_data, &enzymes, &samples, &size_names) == 0 && enzymes > 0 &&
        samples >= 2) {
      Btbrnlist brnlist1, brnlist2;
      Relist relist;
      Otulist otulist;
      Tvcdata wgt_re;
      Utmtx dst, dstmtx;
      const auto size_partition = static_cast<std::uint16_t>((samples - 1) / CHARBIT + 1);
      if (prepmm(&brnlist1, &brnlist2, &relist, &otulist, enzymes, samples, size_names,
                 size_partition, &wgt_re, &dst, &dstmtx) == 0) {
        prepre(path.c_str(), &relist, &otulist, enzymes, samples, size_names);
        finmm(&brnlist1, &brnlist2, &relist, &otulist, &wgt_re, &dst, &dstmtx);
      }
    }
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(null);
  }

  static const std::string program = program_beside_this_one();
  const std::string scratch = fuzz_support::scratch();
  const std::string folder = scratch + "/run";
  fuzz_support::remove_tree(folder);
  if (mkdir(folder.c_str(), 0755) != 0) {
    std::perror(folder.c_str());
    std::abort();
  }
  fuzz_support::write_file(folder + "/d.dat", data + 1, size - 1);
  if (earlier_outputs) {
    write_text(folder + "/kelvo.dst", EARLIER_DST);
    write_text(folder + "/upgma.tre", EARLIER_UPGMA);
    write_text(folder + "/nj.tre", EARLIER_NJ);
  }
  // The confirmation, then a seed in case the options carry none.
  write_text(scratch + "/stdin", "y\n-5\n");

  std::string arguments[6];
  int count = 0;
  arguments[count++] = "-fd.dat";
  if (overwrite) arguments[count++] = "-o";
  if (upgma) arguments[count++] = "-tu";
  if (njt) arguments[count++] = "-tn";
  arguments[count++] = "-r" + std::to_string(replications);
  if (seed_option) arguments[count++] = "-s3";

  const pid_t child = fork();
  if (child < 0) std::abort();
  if (child == 0) {
    const std::string in = scratch + "/stdin";
    const std::string out = scratch + "/stdout";
    const std::string err = scratch + "/stderr";
    const int fd_in = open(in.c_str(), O_RDONLY);
    const int fd_out = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int fd_err = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd_in < 0 || fd_out < 0 || fd_err < 0 || dup2(fd_in, 0) < 0 || dup2(fd_out, 1) < 0 ||
        dup2(fd_err, 2) < 0 || chdir(folder.c_str()) != 0) {
      _exit(120);
    }
    const std::string status = "exitcode=" + std::to_string(SANITIZER_STATUS);
    setenv("ASAN_OPTIONS", (status + ":detect_leaks=1:abort_on_error=0").c_str(), 1);
    setenv("UBSAN_OPTIONS", (status + ":halt_on_error=1:print_stacktrace=1").c_str(), 1);
    char* argv[8];
    argv[0] = const_cast<char*>("kelvo");
    for (int k = 0; k < count; ++k) argv[k + 1] = arguments[k].data();
    argv[count + 1] = nullptr;
    alarm(RUN_SECONDS);  // survives the exec: a hang ends by SIGALRM
    execv(program.c_str(), argv);
    _exit(121);
  }
  int status = 0;
  // The fuzzer's own timer interrupts the wait now and then.
  while (waitpid(child, &status, 0) != child) {
    if (errno != EINTR) std::abort();
  }
  if (WIFSIGNALED(status)) {
    finding(WTERMSIG(status) == SIGALRM ? "the run hangs" : "the run ended by a signal", folder);
  }
  const int code = WEXITSTATUS(status);
  if (code == 120 || code == 121) finding("the child could not start kelvo-fuzzrun", folder);
  if (code != 0 && code != 1) {
    finding(code == SANITIZER_STATUS ? "a sanitizer report"
                                     : "the run ended with a status kelvo never uses",
            folder);
  }

  // What a failing run may leave: the outputs it completed, nothing else.
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != ".." && name != "d.dat" && name != "kelvo.dst" &&
          name != "upgma.tre" && name != "nj.tre") {
        closedir(dir);
        finding("a stray file is left behind", folder);
      }
    }
    closedir(dir);
  }
  bool exists = false;
  const std::string dst = contents(folder + "/kelvo.dst", &exists);
  if (exists) {
    // Appended to, or started afresh with "-o"; what this run added is a
    // header with its matrices, never a header alone.
    const std::size_t earlier = std::strlen(EARLIER_DST);
    const bool earlier_kept = earlier_outputs && dst.compare(0, earlier, EARLIER_DST) == 0;
    if (earlier_outputs && !overwrite && !earlier_kept) finding("kelvo.dst lost what it held", folder);
    const std::string added = earlier_kept ? dst.substr(earlier) : dst;
    if (!added.empty() && (added.rfind(" Input file: d.dat", 0) != 0 ||
                           added.find("\n matrix: ") == std::string::npos)) {
      finding("kelvo.dst holds an incomplete part", folder);
    }
  }
  const char* earlier_trees[2] = {EARLIER_UPGMA, EARLIER_NJ};
  const char* tree_names[2] = {"upgma.tre", "nj.tre"};
  for (int t = 0; t < 2; ++t) {
    const std::string tree = contents(folder + "/" + tree_names[t], &exists);
    if (!exists) continue;
    const bool kept = earlier_outputs && tree == earlier_trees[t];
    if (!kept && !complete_tree_file(tree)) finding("a tree file is incomplete", folder);
  }
  return 0;
}
