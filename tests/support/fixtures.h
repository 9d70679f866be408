#ifndef TESTS_SUPPORT_FIXTURES_H
#define TESTS_SUPPORT_FIXTURES_H

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Parses an annotated hex dump: pairs of hex digits separated by blanks,
// a '#' starts a comment that runs to the end of the line.
//   hex("4d 54 72 6b  # MTrk")
Bytes hex(const std::string& dump);

Bytes be32(uint32_t value);
Bytes be16(uint16_t value);
Bytes varlen(uint32_t value);
Bytes cat(std::initializer_list<Bytes> parts);
// n data bytes 00 01 ... 7f 00 01 ..., and a piece of bytes.
Bytes counting(size_t n);
Bytes slice(const Bytes& bytes, size_t from, size_t n);
// The bytes as lower-case hex pairs separated by blanks, as hex() reads them.
std::string hexdump(const Bytes& bytes);

// A header chunk (length 6 unless extra bytes are given) and a track chunk
// whose length field is computed from its data.
Bytes mthd(uint16_t format, uint16_t ntracks, uint16_t division, const Bytes& extra = {});
Bytes mtrk(const Bytes& data);
// A complete file: header with the number of tracks given, then the tracks.
Bytes smf(uint16_t format, uint16_t division, std::initializer_list<Bytes> tracks);

// A file in the test's temporary directory that is removed with the object.
class TempFile {
 public:
  explicit TempFile(const Bytes& contents = {}, const std::string& suffix = ".mid");
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }
  const char* c_str() const { return path_.c_str(); }
  Bytes contents() const;

 private:
  std::string path_;
};

// A new directory in the test's temporary directory, removed with its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // The names in it, sorted: what a program left behind.
  std::vector<std::string> entries() const;

 private:
  std::string path_;
};

// A FIFO at path, fed with contents by a thread of its own. When nobody
// opened the FIFO for reading, the destructor does, so that it never hangs.
class FifoFeeder {
 public:
  FifoFeeder(const std::string& path, const Bytes& contents);
  ~FifoFeeder();
  FifoFeeder(const FifoFeeder&) = delete;
  FifoFeeder& operator=(const FifoFeeder&) = delete;

 private:
  std::string path_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

Bytes readfile(const std::string& path);
void writefile(const std::string& path, const Bytes& contents);

// Result of running a program: exit code and both output streams.
struct RunResult {
  int code = -1;
  std::string out;
  std::string err;
  long peakkb = 0;  // the program's largest resident memory, in KiB
};
// Runs argv[0] with the given arguments (no shell involved); with input,
// standard input is a pipe that delivers it.
RunResult runprogram(const std::vector<std::string>& argv);
RunResult runprogram(const std::vector<std::string>& argv, const Bytes& input);
// The same with standard output a pipe too, as in "cat in | program | cat".
RunResult runpiped(const std::vector<std::string>& argv, const Bytes& input);

#endif
