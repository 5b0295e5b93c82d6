// Output files whose every write is checked. A full disk must end the run as
// a failure; a file written afresh is replaced only by a complete one (it is
// written to a temporary file in the same directory and renamed over the old
// file), and a file appended to gets back its old end.
#include "driver/OUTFILE.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "driver/INTERRUPT.hpp"

namespace {

namespace fs = std::filesystem;

// Enough attempts for temporaries of runs still going; beyond that the
// directory is taken as unusable.
constexpr int TEMP_ATTEMPTS = 100;
// Reopenings of an appended file that another run replaced meanwhile.
constexpr int APPEND_ATTEMPTS = 100;

// Links are followed to the file they lead to, so that a link the user made
// (say upgma.tre -> results/run4.tre) keeps pointing at the new tree instead
// of being replaced by a plain file.
fs::path follow_links(const fs::path& name) {
  fs::path path = name;
  for (int depth = 0; depth < 40; ++depth) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(path, error))) return path;
    const fs::path target = fs::read_symlink(path, error);
    if (error) return path;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return path;
}

// An exclusive lock, waited for; a file system without locks is written
// unlocked rather than not at all.
void lock_waiting(int fd) {
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
}

// fd still is the file that path names (no other run removed or replaced it
// while this one waited for its lock).
bool same_file(int fd, const char* path) {
  struct stat by_fd {};
  struct stat by_name {};
  return ::fstat(fd, &by_fd) == 0 && ::stat(path, &by_name) == 0 && by_fd.st_dev == by_name.st_dev &&
         by_fd.st_ino == by_name.st_ino;
}

const char* program_name() { return program_invocation_short_name; }

// name is a temporary of this program: it ends in ".PROGRAM.tmp" and digits.
bool own_temporary_name(const std::string& name) {
  std::size_t end = name.size();
  while (end > 0 && name[end - 1] >= '0' && name[end - 1] <= '9') --end;
  const std::string suffix = std::string(".") + program_name() + ".tmp";
  return end > suffix.size() && name.compare(end - suffix.size(), suffix.size(), suffix) == 0;
}

// Removes the temporaries of this program in folder that no process holds
// locked: a run that SIGKILL or a crash ended left them. A temporary of a run
// still going is locked and stays; the lock is held while it is removed, and
// the name is checked to be still that file, so that no new one goes.
void remove_stale_temporaries(const fs::path& folder) {
  const std::string dir = folder.empty() ? std::string(".") : folder.string();
  DIR* entries = ::opendir(dir.c_str());
  if (entries == nullptr) return;
  while (const dirent* entry = ::readdir(entries)) {
    const std::string name = entry->d_name;
    if (!own_temporary_name(name)) continue;
    const std::string path = dir + "/" + name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        same_file(fd, path.c_str())) {
      (void)::unlink(path.c_str());
    }
    ::close(fd);
  }
  ::closedir(entries);
}

// A temporary beside the final file, created exclusively so that no file of
// the user's is ever overwritten by it, and locked before it is written.
int create_temporary(Outfile* outfile) {
  for (int attempt = 0; attempt < TEMP_ATTEMPTS; ++attempt) {
    const std::string name = temporary_name(outfile->final_name, attempt);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno != EEXIST) break;  // not a name clash
      continue;
    }
    const int watch = watch_temporary(name.c_str());
    lock_waiting(fd);
    // A run that took the name for a stale one removed it while this one
    // waited for the lock: the name is taken afresh.
    if (!same_file(fd, name.c_str())) {
      forget_watch(watch);
      ::close(fd);
      --attempt;
      continue;
    }
    const int lock_fd = ::dup(fd);
    std::FILE* stream = lock_fd < 0 ? nullptr : ::fdopen(fd, "w");
    if (stream == nullptr) {
      const int reason = errno;
      forget_watch(watch);
      (void)::unlink(name.c_str());
      ::close(fd);
      if (lock_fd >= 0) ::close(lock_fd);
      errno = reason;
      return 1;
    }
    outfile->temp_name = name;
    outfile->stream = stream;
    outfile->lock_fd = lock_fd;
    outfile->watch = watch;
    return 0;
  }
  return 1;
}

// Puts the complete temporary in place under the lock of the file it
// replaces, so that an append of another run is never lost in a file already
// replaced: it ends first, or it finds the new file. An interrupt while the
// lock is awaited still removes the temporary; from the rename on, it leaves
// the name alone, which another run may take once it is free.
int put_in_place(Outfile* outfile) {
  const int old_fd = ::open(outfile->final_name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (old_fd >= 0) lock_waiting(old_fd);
  forget_watch(outfile->watch);
  outfile->watch = -1;
  const int renamed = std::rename(outfile->temp_name.c_str(), outfile->final_name.c_str());
  if (old_fd >= 0) ::close(old_fd);
  return renamed == 0 ? 0 : 1;
}

// The descriptor of name opened for appending, created when there was no
// file, and *created then set; -1 when it cannot be opened (errno says why),
// -2 when the name went between the two opens. Only a file this run created
// may be removed again, so it is created exclusively.
int open_for_append(const char* name, bool* created) {
  int fd = ::open(name, O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    *created = true;
    return fd;
  }
  if (errno != EEXIST) return -1;
  fd = ::open(name, O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd >= 0 || errno != ENOENT) return fd < 0 ? -1 : fd;
  // A link that leads nowhere yet: its file is created, as ever, but it is
  // not this run's to remove.
  struct stat status {};
  if (::lstat(name, &status) != 0) return -2;
  fd = ::open(name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  return fd < 0 ? -1 : fd;
}

// Removes the file this run created for an append that did not succeed, while
// its lock is held and only when the name still leads to it.
void remove_created_file(const Outfile* outfile) {
  if (!outfile->created || outfile->old_size != 0 || outfile->lock_fd < 0) return;
  if (same_file(outfile->lock_fd, outfile->final_name.c_str())) (void)::unlink(outfile->final_name.c_str());
}

void release_lock(Outfile* outfile) {
  if (outfile->lock_fd >= 0) ::close(outfile->lock_fd);
  outfile->lock_fd = -1;
}

}  // namespace

std::string temporary_name(const std::string& final_name, int attempt) {
  std::string name = final_name + "." + program_name() + ".tmp";
  if (attempt > 0) name += std::to_string(attempt);
  return name;
}

int close_output(std::FILE* stream) {
  const bool written = std::ferror(stream) == 0;
  const bool closed = std::fclose(stream) == 0;
  return written && closed ? 0 : 1;
}

int open_replaced_file(const char* name, Outfile* outfile) {
  const fs::path target = follow_links(name);
  *outfile = Outfile{};
  outfile->final_name = target.string();
  std::error_code error;
  const fs::file_status status = fs::status(target, error);
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    // A device or a pipe has nothing to preserve: it is written in place.
    outfile->stream = std::fopen(name, "w");
    return outfile->stream != nullptr ? 0 : 1;
  }
  remove_stale_temporaries(target.parent_path());
  return create_temporary(outfile);
}

int open_appended_file(const char* name, Outfile* outfile) {
  *outfile = Outfile{};
  outfile->final_name = name;
  remove_stale_temporaries(fs::path(name).parent_path());
  for (int attempt = 0; attempt < APPEND_ATTEMPTS; ++attempt) {
    bool created = false;
    const int fd = open_for_append(name, &created);
    if (fd == -2) continue;  // the name went between two tries
    if (fd < 0) return 1;
    std::FILE* stream = ::fdopen(fd, "a");
    if (stream == nullptr) {
      const int reason = errno;
      if (created && same_file(fd, name)) (void)::unlink(name);
      ::close(fd);
      errno = reason;
      return 1;
    }
    lock_waiting(fd);
    // Another run put a new file in place while this one waited, or removed
    // the file it had created for an append that failed: append to the file
    // now at that name.
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && !same_file(fd, name)) {
      std::fclose(stream);
      continue;
    }
    outfile->stream = stream;
    outfile->created = created;
    outfile->lock_fd = ::dup(fd);
    if (std::fseek(stream, 0, SEEK_END) == 0) outfile->old_size = std::ftell(stream);
    if (outfile->lock_fd >= 0 && outfile->old_size >= 0) {
      outfile->watch = watch_append(outfile->lock_fd, outfile->old_size, created ? name : nullptr);
    }
    return 0;
  }
  errno = EAGAIN;
  return 1;
}

int commit_outfile(Outfile* outfile) {
  errno = 0;
  const int closed = close_output(outfile->stream);
  outfile->error = closed != 0 ? errno : 0;
  outfile->stream = nullptr;
  if (outfile->temp_name.empty()) {
    // Appended to: a failed write is cut back while the lock is still held.
    // A device has no size to restore; truncate then fails and changes nothing.
    if (closed != 0 && outfile->old_size >= 0) {
      if (outfile->lock_fd >= 0) {
        (void)::ftruncate(outfile->lock_fd, static_cast<off_t>(outfile->old_size));
        remove_created_file(outfile);
      } else {
        (void)::truncate(outfile->final_name.c_str(), static_cast<off_t>(outfile->old_size));
      }
    }
    forget_watch(outfile->watch);
    outfile->watch = -1;
    release_lock(outfile);
    return closed;
  }
  const int placed = closed == 0 ? put_in_place(outfile) : 1;
  if (closed == 0 && placed != 0) outfile->error = errno;
  forget_watch(outfile->watch);
  outfile->watch = -1;
  if (placed != 0) std::remove(outfile->temp_name.c_str());
  release_lock(outfile);
  return placed;
}
