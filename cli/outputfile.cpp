#include "cli/outputfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

namespace cli {

enum Slot : int { freeslot, filling, armed };
// A list that only grows, one entry for each temporary file open at once
// (an entry is used again once its file is gone): the handler walks it
// without allocating or locking, whatever the number of files -batch holds.
struct Temporary {
  std::atomic<int> state{filling};
  Temporary* next = nullptr;  // set before the entry is published
  size_t capacity = 0;
  std::unique_ptr<char[]> path;
};

namespace {

using Backing = OutputFile::Backing;

// Writes all of [data, data + n) to fd; false with errno set.
bool writeall(int fd, const char* data, size_t n) {
  while (n > 0) {
    const ssize_t done = ::write(fd, data, n);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return false;
    data += done;
    n -= static_cast<size_t>(done);
  }
  return true;
}

// The stream's callbacks. A write never fails towards the stream: the first
// failure is kept in the backing and what follows is dropped, so that a writer
// above sees no failure to report, and commit() reports the one reason.
ssize_t backingwrite(void* cookie, const char* data, size_t n) {
  Backing& backing = *static_cast<Backing*>(cookie);
  if (n > 0) backing.written = true;
  if (backing.code != 0) return static_cast<ssize_t>(n);
  if (backing.spooling) {
    // The stream's callers are C: memory that runs out is a failure here.
    try {
      if (backing.pos + n > backing.spool.size()) backing.spool.resize(backing.pos + n);
    } catch (const std::bad_alloc&) {
      backing.code = ENOMEM;
      return static_cast<ssize_t>(n);
    }
    std::memcpy(backing.spool.data() + backing.pos, data, n);
    backing.pos += n;
  } else if (!writeall(backing.fd, data, n)) {
    backing.code = errno;
  }
  return static_cast<ssize_t>(n);
}

int backingseek(void* cookie, off64_t* offset, int whence) {
  Backing& backing = *static_cast<Backing*>(cookie);
  if (backing.spooling) {
    const off64_t base = whence == SEEK_CUR   ? static_cast<off64_t>(backing.pos)
                         : whence == SEEK_END ? static_cast<off64_t>(backing.spool.size())
                                              : 0;
    if (base + *offset < 0) return -1;
    backing.pos = static_cast<size_t>(base + *offset);
    *offset = static_cast<off64_t>(backing.pos);
    return 0;
  }
  const off_t at = lseek(backing.fd, static_cast<off_t>(*offset), whence);
  if (at < 0) return -1;
  *offset = at;
  return 0;
}

// The descriptor is closed by the OutputFile, which needs its result.
int backingclose(void*) { return 0; }

// The temporary files a signal must not leave behind. The handler reads
// fixed slots, so that it neither allocates nor locks: it removes every
// armed path and ends the program by the signal it caught.
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots");
std::atomic<Temporary*> temporaries{nullptr};
const int endingsignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

extern "C" void removetemporaries(int signal) {
  for (Temporary* t = temporaries.load(); t != nullptr; t = t->next) {
    if (t->state.load() == armed) ::unlink(t->path.get());
  }
  // The action is the default again (SA_RESETHAND): the signal, delivered
  // once the handler returns, ends the program with the usual status.
  raise(signal);
}

// Installs the handler for the signals that end a program and still have
// their default action: not those the program was started to ignore
// (nohup) or another handler takes. Each time a file is opened, so that a
// forked child whose actions were reset is covered too.
void catchendingsignals() {
  for (const int signal : endingsignals) {
    struct sigaction old;
    if (sigaction(signal, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL)
      continue;
    struct sigaction action = {};
    action.sa_handler = removetemporaries;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
}

// Blocks the ending signals while a temporary file is made and armed.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : endingsignals) sigaddset(&held, signal);
    pthread_sigmask(SIG_BLOCK, &held, &saved_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t saved_;
};

// The entry that now holds path: a free one large enough, or a new one.
Temporary* arm(const std::string& path) {
  Temporary* entry = nullptr;
  for (Temporary* t = temporaries.load(); t != nullptr && entry == nullptr; t = t->next) {
    int expected = freeslot;
    if (t->capacity > path.size() && t->state.compare_exchange_strong(expected, filling)) entry = t;
  }
  if (entry == nullptr) {
    entry = new Temporary;  // never freed: the handler may be walking the list
    entry->capacity = std::max<size_t>(path.size() + 1, 256);
    entry->path = std::make_unique<char[]>(entry->capacity);
    entry->next = temporaries.load();
    while (!temporaries.compare_exchange_weak(entry->next, entry)) {
    }
  }
  std::memcpy(entry->path.get(), path.c_str(), path.size() + 1);
  entry->state.store(armed);
  return entry;
}

void disarm(Temporary* entry) {
  if (entry != nullptr) entry->state.store(freeslot);
}

// The permissions a file created now gets: 0666 less the umask.
mode_t newfilemode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

std::string directoryof(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows the symbolic links at path to the name of what they point at
// (which need not exist), link by link as the kernel's protection of links
// does: in a sticky folder that everyone may write, only a link owned by
// the user or by the folder's owner is followed. 0, or the errno.
int followlinks(std::string& path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat link;
    if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return 0;
    const std::string folder = directoryof(path);
    struct stat shared;
    if (stat(folder.c_str(), &shared) != 0) return errno;
    const bool sticky = (shared.st_mode & S_ISVTX) != 0 && (shared.st_mode & S_IWOTH) != 0;
    if (sticky && link.st_uid != geteuid() && link.st_uid != shared.st_uid) return EACCES;
    char to[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), to, sizeof to);
    if (n < 0) return errno;
    if (n == static_cast<ssize_t>(sizeof to)) return ENAMETOOLONG;
    path =
        to[0] == '/' ? std::string(to, static_cast<size_t>(n)) : folder + "/" + std::string(to, static_cast<size_t>(n));
  }
  return ELOOP;
}

// Gives the new file the permissions of the one it replaces (its owner and
// group too, which only root may set), or those of a new file. The
// set-user and set-group bits are not kept, as writing into a file drops them.
bool setmode(int fd, const struct stat* replaced) {
  if (replaced == nullptr) return fchmod(fd, newfilemode()) == 0;
  if (geteuid() == 0 && fchown(fd, replaced->st_uid, replaced->st_gid) != 0) return false;
  return fchmod(fd, replaced->st_mode & 01777) == 0;
}

}  // namespace

// A folder that may not be read cannot be synced, and some file systems do
// not sync folders (EINVAL).
int syncfolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  const int code = fsync(fd) != 0 && errno != EINVAL ? errno : 0;
  ::close(fd);
  return code;
}

bool OutputFile::failopen(int code) {
  problem_ = Problem{name_, code, ""};
  discard();
  return false;
}

bool OutputFile::open(const char* path, const Input* input, Access access) {
  discard();
  problem_ = Problem();
  backing_ = Backing();
  standard_ = std::strcmp(path, "-") == 0;
  name_ = standard_ ? "standard output" : path;
  target_ = path;

  struct stat info;
  const bool exists = standard_ ? fstat(1, &info) == 0 : stat(path, &info) == 0;
  if (!exists && (standard_ || errno != ENOENT)) return failopen(errno);
  const bool regular = exists && S_ISREG(info.st_mode);
  if (regular && input != nullptr && input->isfile(info.st_dev, info.st_ino)) {
    problem_ = Problem{name_, 0, "input and output are the same file"};
    return false;
  }
  if (exists && S_ISDIR(info.st_mode)) return failopen(EISDIR);
  // A file that may not be written is not replaced either.
  if (regular && !standard_ && ::access(path, W_OK) != 0) return failopen(errno);
  if (!opentarget(path, regular || !exists, regular ? &info : nullptr)) return failopen(errno);

  // Whatever the program wrote to standard output before comes first.
  if (standard_) std::fflush(stdout);
  backing_.spooling = access == seekable && (standard_ || temporary_.empty());
  const cookie_io_functions_t functions{nullptr, backingwrite, backingseek, backingclose};
  stream_ = fopencookie(&backing_, "w", functions);
  if (stream_ == nullptr) return failopen(errno);
  return true;
}

// Sets backing_.fd: standard output, the device or FIFO itself, or a new
// temporary file beside a regular target (with the mode of the file it
// replaces, when there is one). False with errno set.
bool OutputFile::opentarget(const std::string& path, bool regular, const struct stat* replaced) {
  if (standard_) {
    backing_.fd = 1;
    return true;
  }
  if (!regular) {
    backing_.fd = ::open(path.c_str(), O_WRONLY);
    return backing_.fd >= 0;
  }
  // Through a symbolic link the file it names is written, not the link.
  const int code = followlinks(target_);
  if (code != 0) {
    errno = code;
    return false;
  }
  const size_t slash = target_.rfind('/');
  const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  std::string pattern = directoryof(target_) + "/." + base + ".XXXXXX";
  catchendingsignals();
  {
    const SignalsHeld held;
    backing_.fd = mkstemp(pattern.data());
    if (backing_.fd < 0) return false;
    temporary_ = pattern;
    slot_ = arm(temporary_);
  }
  return setmode(backing_.fd, replaced);
}

bool OutputFile::empty() {
  if (stream_ != nullptr) std::fflush(stream_);
  return !backing_.written;
}

void OutputFile::fail(int code) {
  if (backing_.code == 0) backing_.code = code != 0 ? code : EIO;
}

void OutputFile::closestream() {
  if (stream_ == nullptr) return;
  std::fclose(stream_);
  stream_ = nullptr;
}

// The new file must be on the disk before it takes the old one's place.
bool OutputFile::commit() {
  if (!finish()) return false;
  const bool renamed = !temporary_.empty();
  if (!place()) return false;
  const int code = renamed ? syncfolder(directoryof(target_)) : 0;
  if (code != 0) {
    problem_ = Problem{name_, code, ""};
    return false;
  }
  return true;
}

bool OutputFile::finish() {
  if (stream_ == nullptr) {
    if (problem_.name.empty()) problem_ = Problem{name_, EBADF, ""};
    return false;
  }
  if (std::fflush(stream_) != 0 || std::ferror(stream_)) fail(errno);
  closestream();
  if (backing_.spooling && backing_.code == 0 && !writeall(backing_.fd, backing_.spool.data(), backing_.spool.size()))
    fail(errno);
  return settle();
}

// The new file must be on the disk before it takes the old one's place.
bool OutputFile::place() {
  if (!problem_.name.empty()) return false;
  if (!temporary_.empty() && backing_.code == 0 && fsync(backing_.fd) != 0) fail(errno);
  if (!standard_ && backing_.fd >= 0 && ::close(backing_.fd) != 0) fail(errno);
  backing_.fd = -1;
  if (backing_.code == 0 && !temporary_.empty() && std::rename(temporary_.c_str(), target_.c_str()) != 0) fail(errno);
  if (!settle()) return false;
  temporary_.clear();
  disarm(slot_);
  slot_ = nullptr;
  return true;
}

// After a failure the output is dropped, with the first failure's reason.
bool OutputFile::settle() {
  if (backing_.code == 0) return true;
  problem_ = Problem{name_, backing_.code, ""};
  discard();
  return false;
}

void OutputFile::discard() {
  closestream();
  if (backing_.fd >= 0 && !standard_) ::close(backing_.fd);
  backing_.fd = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  disarm(slot_);
  slot_ = nullptr;
}

bool flushstdout(Problem& problem) {
  errno = 0;
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return true;
  // A failure in an earlier automatic flush has left no errno behind.
  problem = Problem{"standard output", errno != 0 ? errno : EIO, ""};
  return false;
}

}  // namespace cli
