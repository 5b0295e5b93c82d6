// kelvo-measure: runs one program and reports its wall time, processor times
// and peak resident memory, so that the benchmark needs no time(1).
//
//   kelvo-measure [-i IN] [-o OUT] [-e ERR] PROGRAM [ARGUMENTS...]
//
// The program's standard input, output and error come from / go to the files
// given (by default the measurer's own). One line goes to the measurer's
// standard output:
//   status S wall W user U sys Y maxrss_kib M wall_us N
// S is the exit status, or 128 + the signal that ended the program; times are
// in seconds, and N is the wall time again in whole microseconds for scripts
// that have only integer arithmetic. The measurer ends with the status S.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

bool redirect(const char* path, int fd, int flags) {
  if (path == nullptr) return true;
  const int file = open(path, flags, 0644);
  if (file < 0) return false;
  const bool done = dup2(file, fd) >= 0;
  close(file);
  return done;
}

double seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
}

}  // namespace

int main(int argc, char** argv) {
  const char* in = nullptr;
  const char* out = nullptr;
  const char* err = nullptr;
  int a = 1;
  for (; a + 1 < argc && argv[a][0] == '-' && argv[a][1] != '\0' && argv[a][2] == '\0'; a += 2) {
    if (argv[a][1] == 'i') in = argv[a + 1];
    else if (argv[a][1] == 'o') out = argv[a + 1];
    else if (argv[a][1] == 'e') err = argv[a + 1];
    else break;
  }
  if (a < argc && std::strcmp(argv[a], "--") == 0) ++a;
  if (a >= argc) {
    std::fprintf(stderr, "usage: kelvo-measure [-i IN] [-o OUT] [-e ERR] PROGRAM [ARGUMENTS...]\n");
    return 2;
  }

  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t child = fork();
  if (child < 0) {
    std::fprintf(stderr, "kelvo-measure: fork: %s\n", std::strerror(errno));
    return 2;
  }
  if (child == 0) {
    if (!redirect(in, STDIN_FILENO, O_RDONLY) ||
        !redirect(out, STDOUT_FILENO, O_WRONLY | O_CREAT | O_TRUNC) ||
        !redirect(err, STDERR_FILENO, O_WRONLY | O_CREAT | O_TRUNC)) {
      std::fprintf(stderr, "kelvo-measure: redirection: %s\n", std::strerror(errno));
      _exit(127);
    }
    execvp(argv[a], argv + a);
    std::fprintf(stderr, "kelvo-measure: %s: %s\n", argv[a], std::strerror(errno));
    _exit(127);
  }
  int wstatus = 0;
  while (waitpid(child, &wstatus, 0) < 0) {
    if (errno != EINTR) {
      std::fprintf(stderr, "kelvo-measure: waitpid: %s\n", std::strerror(errno));
      return 2;
    }
  }
  timespec end{};
  clock_gettime(CLOCK_MONOTONIC, &end);
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);

  const int status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  const long long wall_us = static_cast<long long>(end.tv_sec - start.tv_sec) * 1000000LL +
                            static_cast<long long>(end.tv_nsec - start.tv_nsec) / 1000LL;
  // Linux reports ru_maxrss in KiB.
  std::printf("status %d wall %.6f user %.6f sys %.6f maxrss_kib %ld wall_us %lld\n", status,
              static_cast<double>(wall_us) * 1e-6, seconds(usage.ru_utime),
              seconds(usage.ru_stime), usage.ru_maxrss, wall_us);
  return status;
}
