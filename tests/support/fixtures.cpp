/*
 * Builds byte sequences for tests, keeps temporary files and folders for as long as their objects
 * live, and runs programs as child processes. The byte builders nest: smf() takes track data,
 * wraps it with mtrk() and puts it behind mthd(). run() stands behind the three public ways to
 * start a program; it sends the child's output to TempFile objects or a pipe and returns the exit
 * code, output and peak memory together. FifoFeeder and run() both write from a thread and first
 * ignore SIGPIPE for the whole process.
 */
#include "tests/support/fixtures.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

Bytes hex(const std::string& dump) {
  Bytes out;
  // -1 means that no first digit is waiting, so a pair may be split by blanks: "4 d" still gives
  // the byte 4d.
  int high = -1;
  bool comment = false;
  for (char c : dump) {
    if (c == '\n') comment = false;
    if (comment) continue;
    if (c == '#') {
      comment = true;
      continue;
    }
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    // Anything that is no hex digit is skipped, not just blanks; outside a comment the letters a
    // to f count as digits.
    if (digit < 0) continue;
    if (high < 0) {
      high = digit;
    } else {
      out.push_back(static_cast<uint8_t>(high * 16 + digit));
      high = -1;
    }
  }
  if (high >= 0) throw std::invalid_argument("odd number of hex digits in: " + dump);
  return out;
}

Bytes be32(uint32_t v) {
  return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
          static_cast<uint8_t>(v)};
}

Bytes be16(uint16_t v) { return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}; }

// Seven bits to a byte, lowest group last, with the top bit set on every byte but the last: 200
// gives 81 48. Zero gives the single byte 00.
Bytes varlen(uint32_t v) {
  Bytes out{static_cast<uint8_t>(v & 0x7F)};
  while ((v >>= 7) != 0) out.insert(out.begin(), static_cast<uint8_t>(0x80 | (v & 0x7F)));
  return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes counting(size_t n) {
  Bytes b(n);
  // The mask keeps the values below 0x80, so none of them can be taken for a MIDI status byte.
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i & 0x7F);
  return b;
}

// The caller must keep from + n within b.size(); the range is not checked.
Bytes slice(const Bytes& b, size_t from, size_t n) {
  return Bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(from + n));
}

std::string hexdump(const Bytes& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += ' ';
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

Bytes mthd(uint16_t format, uint16_t ntracks, uint16_t division, const Bytes& extra) {
  return cat({hex("4d 54 68 64"), be32(static_cast<uint32_t>(6 + extra.size())), be16(format), be16(ntracks),
              be16(division), extra});
}

Bytes mtrk(const Bytes& data) { return cat({hex("4d 54 72 6b"), be32(static_cast<uint32_t>(data.size())), data}); }

// The track count in the header comes from the list. Track data is taken as it is, so it must
// bring its own end-of-track event.
Bytes smf(uint16_t format, uint16_t division, std::initializer_list<Bytes> tracks) {
  Bytes out = mthd(format, static_cast<uint16_t>(tracks.size()), division);
  for (const Bytes& t : tracks) {
    Bytes chunk = mtrk(t);
    out.insert(out.end(), chunk.begin(), chunk.end());
  }
  return out;
}

namespace {
std::string tempdir() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}
}  // namespace

TempFile::TempFile(const Bytes& contents, const std::string& suffix) {
  std::string pattern = tempdir() + "/cantorix-test-XXXXXX" + suffix;
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkstemps() writes the chosen name into the buffer, which must therefore be writable and end in
  // a null; the suffix length tells it where the X's end.
  int fd = mkstemps(name.data(), static_cast<int>(suffix.size()));
  if (fd < 0) throw std::runtime_error("cannot create a temporary file");
  close(fd);
  path_ = name.data();
  writefile(path_, contents);
}

TempFile::~TempFile() { std::remove(path_.c_str()); }

Bytes TempFile::contents() const { return readfile(path_); }

TempDir::TempDir() {
  std::string pattern = tempdir() + "/cantorix-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary directory");
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error code remove_all() reports a failure there instead of throwing out of the
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> TempDir::entries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path().filename());
  // The directory iterator promises no order, so sorting makes the result fit for comparison.
  std::sort(names.begin(), names.end());
  return names;
}

namespace {
// Writes all of contents to fd, giving up when the reader goes away.
void writeall(int fd, const Bytes& contents) {
  size_t done = 0;
  while (done < contents.size()) {
    const ssize_t n = write(fd, contents.data() + done, contents.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // Any other error, such as EPIPE from a closed reader, drops the rest without a report.
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// A reader that goes away early must end the write with EPIPE, not the tests.
void ignoresigpipe() { std::signal(SIGPIPE, SIG_IGN); }
}  // namespace

FifoFeeder::FifoFeeder(const std::string& path, const Bytes& contents) : path_(path) {
  if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("cannot create a FIFO");
  ignoresigpipe();
  // Opening a FIFO for writing blocks until a reader comes, hence the thread. It holds its own
  // copies of path and contents, so the caller's may go away.
  thread_ = std::thread([this, path, contents] {
    const int fd = ::open(path.c_str(), O_WRONLY);
    if (fd >= 0) {
      writeall(fd, contents);
      ::close(fd);
    }
    // Set even when open() failed, since the destructor loops until it sees this.
    done_ = true;
  });
}

FifoFeeder::~FifoFeeder() {
  // A writer still waiting in open() goes on once this end is open; what it
  // writes is taken here until it is done.
  const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
  char chunk[4096];
  while (!done_) {
    // Zero (no writer yet) and an error (nothing to read at the moment) both mean waiting a little
    // and trying again.
    if (fd < 0 || read(fd, chunk, sizeof chunk) <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  thread_.join();
  if (fd >= 0) ::close(fd);
}

// A file that cannot be opened gives the same empty result as an empty file.
Bytes readfile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writefile(const std::string& path, const Bytes& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(contents.data()), static_cast<std::streamsize>(contents.size()));
}

namespace {
// On a pipe this returns only when every write end is closed, so callers must close their own copy
// first.
std::string drain(int fd) {
  std::string text;
  char chunk[4096];
  ssize_t n;
  while ((n = read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(n));
  return text;
}
}  // namespace

namespace {
// Runs argv; with input, standard input is a pipe fed by a thread of its
// own; with piped, standard output is a pipe read here, else a file.
RunResult run(const std::vector<std::string>& argv, const Bytes* input, bool piped) {
  // The streams go to temporary files, so a large output cannot block the child.
  TempFile out({}, ".out"), err({}, ".err");
  // -1 marks a pipe that is not used; the child's closing loop passes over it.
  int inpipe[2] = {-1, -1};
  int outpipe[2] = {-1, -1};
  ignoresigpipe();
  if (input != nullptr && pipe(inpipe) != 0) throw std::runtime_error("pipe failed");
  if (piped && pipe(outpipe) != 0) throw std::runtime_error("pipe failed");
  // Made before the fork: a FIFO feeder's thread may run meanwhile, and the
  // child must not allocate.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int o = piped ? outpipe[1] : ::open(out.c_str(), O_WRONLY | O_TRUNC);
    int e = ::open(err.c_str(), O_WRONLY | O_TRUNC);
    dup2(o, 1);
    dup2(e, 2);
    if (input != nullptr) dup2(inpipe[0], 0);
    // If the child kept the write end of its own input pipe, it would never see the end of its
    // input.
    for (int fd : {inpipe[0], inpipe[1], outpipe[0], outpipe[1]})
      if (fd >= 0) ::close(fd);
    // An ignored signal stays ignored across execv(), so the program gets the default back.
    std::signal(SIGPIPE, SIG_DFL);
    execv(args[0], args.data());
    // Reached only when execv() fails; 127 is what a shell gives for a command not found. _exit()
    // skips the exit handlers and buffers copied from the parent.
    _exit(127);
  }
  std::thread feeder;
  if (input != nullptr) {
    ::close(inpipe[0]);
    // Feeding from a thread lets the parent read the output meanwhile; otherwise both sides could
    // block on full pipes.
    feeder = std::thread([fd = inpipe[1], input] {
      writeall(fd, *input);
      ::close(fd);
    });
  }
  RunResult r;
  if (piped) {
    ::close(outpipe[1]);
    // Drained before the wait, because a child blocked on a full pipe would not exit.
    r.out = drain(outpipe[0]);
    ::close(outpipe[0]);
  }
  int status = 0;
  struct rusage usage {};
  // wait4() gives the usage of this one child, so peakkb is not mixed with earlier runs.
  wait4(pid, &status, 0, &usage);
  if (feeder.joinable()) feeder.join();
  // A child ended by a signal gets 128 plus its number, as in a shell: signal 11 gives 139.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.peakkb = usage.ru_maxrss;
  int o = ::open(out.c_str(), O_RDONLY);
  int e = ::open(err.c_str(), O_RDONLY);
  if (!piped) r.out = drain(o);
  r.err = drain(e);
  ::close(o);
  ::close(e);
  return r;
}
}  // namespace

// Without input the child keeps the standard input of the test itself.
RunResult runprogram(const std::vector<std::string>& argv) { return run(argv, nullptr, false); }

RunResult runprogram(const std::vector<std::string>& argv, const Bytes& input) { return run(argv, &input, false); }

RunResult runpiped(const std::vector<std::string>& argv, const Bytes& input) { return run(argv, &input, true); }
