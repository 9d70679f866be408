#include "cli/input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace cli {

Input::~Input() {
  // A stream over standard input's descriptor is never made: fd 0 stays open.
  if (stream_ != nullptr) std::fclose(stream_);
}

bool Input::fail(int code) {
  problem_ = Problem{name_, code, ""};
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  bytes_.clear();
  return false;
}

// Reads the descriptor to its end; more than limit bytes is EFBIG.
bool Input::readall(int fd, int32_t limit) {
  bytes_.clear();
  const size_t bound = static_cast<size_t>(limit > 0 ? limit : 0);
  uint8_t chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (static_cast<size_t>(n) > bound - bytes_.size()) {
      errno = EFBIG;
      return false;
    }
    // Memory that runs out is the input's failure, not the program's end.
    try {
      bytes_.insert(bytes_.end(), chunk, chunk + n);
    } catch (const std::bad_alloc&) {
      errno = ENOMEM;
      return false;
    }
  }
}

bool Input::open(const char* path, int32_t limit) {
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  inmemory_ = false;
  bytes_.clear();
  problem_ = Problem();
  const bool standard = std::strcmp(path, "-") == 0;
  name_ = standard ? "standard input" : path;

  const int fd = standard ? 0 : ::open(path, O_RDONLY);
  if (fd < 0) return fail(errno);
  struct stat info;
  if (fstat(fd, &info) != 0) {
    const int code = errno;
    if (!standard) ::close(fd);
    return fail(code);
  }
  device_ = info.st_dev;
  inode_ = info.st_ino;
  if (S_ISDIR(info.st_mode)) {
    if (!standard) ::close(fd);
    return fail(EISDIR);
  }
  if (S_ISREG(info.st_mode) && !standard) {
    stream_ = fdopen(fd, "rb");
    if (stream_ == nullptr) {
      const int code = errno;
      ::close(fd);
      return fail(code);
    }
    return true;
  }
  // Standard input, even when it is a regular file, may stand anywhere in
  // that file and must not be moved: it is read from where it stands.
  const bool read = readall(fd, limit);
  const int code = errno;
  if (!standard) ::close(fd);
  if (!read) return fail(code);
  inmemory_ = true;
  // A stream over an empty block is still a stream: the readers then say
  // that the header is missing, as for an empty file.
  static uint8_t empty;
  stream_ = fmemopen(bytes_.empty() ? &empty : bytes_.data(), bytes_.size(), "rb");
  if (stream_ == nullptr) return fail(errno);
  return true;
}

}  // namespace cli
