// The output file of a program, written so that a failed run never leaves a
// half-written file, nor destroys the file that was there before.
//
// A regular file (or a name that does not exist yet) is written to a new
// temporary file beside it, which commit() renames into place once every
// byte is written and synced, and then syncs the folder; until then, and on
// any failure, the old file stays as it was, and the temporary file is
// removed again, also when SIGINT, SIGTERM, SIGHUP or SIGPIPE ends the
// program (which then ends by that signal). The new file keeps the
// permissions of the one it replaces (and, for root, its owner and group).
// A symbolic link is kept and the file it names is written, created when
// the link dangles; in a sticky folder that everyone may write, only a link
// of the user's or of the folder's owner is followed, as the kernel's
// protection of links demands. "-" means standard output; other files that
// are not regular (/dev/null, a FIFO, a terminal) are opened and written
// directly. An output that is the input file itself, under any name, is
// refused before anything is opened.
//
// Failures of the writes are collected, not reported: the first one's
// reason is kept, the bytes after it are dropped, and commit() fails once
// with that reason. So a full disk gives one message, whoever writes.
#ifndef CLI_OUTPUTFILE_H
#define CLI_OUTPUTFILE_H

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/input.h"
#include "cli/messages.h"

namespace cli {

struct Temporary;

class OutputFile {
 public:
  // What the writer needs of the stream: the MIDI writer goes back to
  // patch lengths, so a target that cannot seek gets a spool in memory,
  // written out by commit().
  enum Access : uint8_t { sequential, seekable };

  OutputFile() = default;
  ~OutputFile() { discard(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens path ("-" standard output); false with problem() set. With an
  // input, refuses the input's own file.
  bool open(const char* path, const Input* input = nullptr, Access access = sequential);

  // "standard output" for "-".
  const std::string& name() const { return name_; }
  // The stream to write to; null until open() succeeds.
  FILE* stream() const { return stream_; }
  // Whether stream() goes straight to its target (standard output, a device,
  // a FIFO), which cannot be sought back in without a spool.
  bool direct() const { return temporary_.empty(); }
  // Whether nothing was written to stream() yet (it is flushed first).
  bool empty();
  // Keeps a failure the caller saw itself (the first one counts).
  void fail(int code);
  // Flushes, syncs and closes; renames the temporary file into place. False
  // with problem() set when not every byte reached the file.
  bool commit();
  // commit() in two steps, for many files at once: finish() writes out what
  // is buffered; place() syncs the file, closes it and renames it into
  // place, without syncing the folder (syncfolder, once for all of them).
  // The syncs of files written one after the other are cheap after the
  // first, whose journal commit usually takes the others' data along.
  // False with problem() set.
  bool finish();
  bool place();
  // Drops the output: removes the temporary file. Done by the destructor
  // unless commit() has succeeded.
  void discard();
  const Problem& problem() const { return problem_; }

  // What stream() writes into: the descriptor, or the spool in memory;
  // public for the stream's callbacks only.
  struct Backing {
    int fd = -1;
    bool spooling = false;
    std::vector<char> spool;
    size_t pos = 0;
    int code = 0;          // the first failure
    bool written = false;  // a byte has come through the stream
  };

 private:
  bool opentarget(const std::string& path, bool regular, const struct stat* replaced);
  bool settle();
  bool failopen(int code);
  void closestream();

  std::string name_;
  std::string target_;         // where the file goes (a symbolic link followed)
  std::string temporary_;      // empty when written directly
  Temporary* slot_ = nullptr;  // where the signal handler finds temporary_
  bool standard_ = false;
  FILE* stream_ = nullptr;
  Backing backing_;
  Problem problem_;
};

// Flushes standard output; false with problem set ("standard output" and
// the system's reason) when not all of it could be written.
bool flushstdout(Problem& problem);

// Puts the names in `folder` on the disk (a rename is there once its folder
// is); 0 or the errno.
int syncfolder(const std::string& folder);

}  // namespace cli

#endif
