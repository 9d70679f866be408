// The input file of a program. A regular file stays on disk and is read
// through a stream, as the MIDI library reads files. Standard input ("-"),
// a pipe, a FIFO or a device cannot seek, so it is read whole into memory
// first, up to a bound (by default the 32-bit length the library's readers
// handle), and served from there: through data() and length() for the
// library's memory-block constructors, or through stream(), a stream over
// the same bytes, with which every reader behaves exactly as on a file.
#ifndef CLI_INPUT_H
#define CLI_INPUT_H

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/messages.h"

namespace cli {

class Input {
 public:
  // The most read into memory: the largest length a reader takes.
  static constexpr int32_t memorylimit = INT32_MAX;

  Input() = default;
  ~Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // Opens the named file, "-" for standard input; false with problem() set
  // when it cannot be opened or read, is a directory, or is larger than limit
  // where it must be held in memory ("File too large").
  bool open(const char* path, int32_t limit = memorylimit);

  // The name for messages and for the library: the path, or "standard input".
  const std::string& name() const { return name_; }
  FILE* stream() const { return stream_; }
  bool inmemory() const { return inmemory_; }
  // The bytes read into memory; empty for a file read from disk.
  uint8_t* data() { return bytes_.data(); }
  int32_t length() const { return static_cast<int32_t>(bytes_.size()); }
  const Problem& problem() const { return problem_; }

  // The file is the one with this device and inode (through any link).
  bool isfile(dev_t device, ino_t inode) const { return stream_ != nullptr && device == device_ && inode == inode_; }

 private:
  bool fail(int code);
  bool readall(int fd, int32_t limit);

  std::string name_;
  FILE* stream_ = nullptr;
  bool inmemory_ = false;
  std::vector<uint8_t> bytes_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  Problem problem_;
};

}  // namespace cli

#endif
