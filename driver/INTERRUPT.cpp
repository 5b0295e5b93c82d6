// The interrupt handlers of every program that writes files: a table of the
// files under way that the handler can walk with async-signal-safe calls
// only (unlink, ftruncate, fstat, stat), written by the program and read by the handler.
#include "driver/INTERRUPT.hpp"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

namespace {

enum Watch_kind : int { FREE = 0, TEMPORARY = 1, APPEND = 2 };

struct Watch {
  volatile std::sig_atomic_t kind = FREE;  // set last when a slot is filled, cleared first
  char path[4096] = {};                    // a temporary's name, or of an appended file this run created
  int fd = -1;                             // an appended file
  off_t old_size = 0;
  bool created = false;                    // the appended file is this run's: path names it
};

// kelvo-replicates writes two files at once, the others one.
constexpr int SLOTS = 8;
Watch watches[SLOTS];
bool handlers_installed = false;

void undo_files_and_end(int signal_number) {
  for (Watch& watch : watches) {
    if (watch.kind == TEMPORARY) {
      (void)::unlink(watch.path);
    } else if (watch.kind == APPEND) {
      (void)::ftruncate(watch.fd, watch.old_size);
      // The file this run created goes with its name, unless another run
      // replaced it meanwhile. The lock is still held, so a run that waits
      // for it finds the name gone and creates the file afresh.
      struct stat by_fd {};
      struct stat by_name {};
      if (watch.created && watch.old_size == 0 && ::fstat(watch.fd, &by_fd) == 0 &&
          ::stat(watch.path, &by_name) == 0 && by_fd.st_dev == by_name.st_dev && by_fd.st_ino == by_name.st_ino) {
        (void)::unlink(watch.path);
      }
    }
  }
  // The handler was reset to the default on entry (SA_RESETHAND); the signal
  // is raised again and, once unblocked, ends the program as if unhandled.
  (void)::raise(signal_number);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  (void)::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

// SIGPIPE too: a program whose progress lines go into a pipe that closed
// (kelvo-replicates ... | head) ends by it as ever, without its temporaries.
void install_handlers() {
  if (handlers_installed) return;
  handlers_installed = true;
  for (const int signal_number : {SIGINT, SIGTERM, SIGPIPE}) {
    struct sigaction old_action {};
    if (::sigaction(signal_number, nullptr, &old_action) != 0) continue;
    if (old_action.sa_handler == SIG_IGN) continue;  // as nohup or a background job started it
    struct sigaction action {};
    action.sa_handler = undo_files_and_end;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaddset(&action.sa_mask, SIGPIPE);
    action.sa_flags = static_cast<int>(SA_RESETHAND);
    (void)::sigaction(signal_number, &action, nullptr);
  }
}

int free_slot() {
  for (int k = 0; k < SLOTS; ++k) {
    if (watches[k].kind == FREE) return k;
  }
  return -1;
}

}  // namespace

int watch_temporary(const char* path) {
  install_handlers();
  const int k = free_slot();
  if (k < 0 || std::strlen(path) >= sizeof watches[k].path) return -1;
  std::strcpy(watches[k].path, path);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  watches[k].kind = TEMPORARY;
  return k;
}

int watch_append(int fd, long old_size, const char* created_name) {
  install_handlers();
  const int k = free_slot();
  if (k < 0) return -1;
  watches[k].fd = fd;
  watches[k].old_size = static_cast<off_t>(old_size);
  watches[k].created = created_name != nullptr && std::strlen(created_name) < sizeof watches[k].path;
  if (watches[k].created) std::strcpy(watches[k].path, created_name);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  watches[k].kind = APPEND;
  return k;
}

void forget_watch(int slot) {
  if (slot < 0 || slot >= SLOTS) return;
  watches[slot].kind = FREE;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}
