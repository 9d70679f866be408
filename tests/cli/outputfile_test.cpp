// The output file: the old file survives every run that does not commit
// and every signal that ends the program, the new one appears whole with
// the mode of a new file or of the file it replaces, links are followed as
// the kernel would follow them, the input is refused under any name,
// devices and FIFOs are written directly, and a full device fails once with
// the system's reason.
#include "cli/outputfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "cli/input.h"
#include "tests/support/fixtures.h"

namespace {

using Strings = std::vector<std::string>;

const Bytes oldbytes{'o', 'l', 'd'};

void put(const cli::OutputFile& out, const std::string& text) { std::fputs(text.c_str(), out.stream()); }

TEST(CliOutput, CommitPutsTheWholeFileInPlace) {
  TempDir dir;
  const std::string path = dir.file("out.mid");
  writefile(path, oldbytes);
  cli::OutputFile out;
  ASSERT_TRUE(out.open(path.c_str()));
  put(out, "new contents");
  std::fflush(out.stream());
  // Until the commit the old file is there as it was, beside the new one.
  EXPECT_EQ(readfile(path), oldbytes);
  EXPECT_EQ(dir.entries().size(), 2u);
  ASSERT_TRUE(out.commit()) << out.problem().reason();
  EXPECT_EQ(readfile(path), (Bytes{'n', 'e', 'w', ' ', 'c', 'o', 'n', 't', 'e', 'n', 't', 's'}));
  EXPECT_EQ(dir.entries(), Strings{"out.mid"});
}

struct Ending {
  const char* name;
  std::function<void(cli::OutputFile&)> end;
};
void PrintTo(const Ending& c, std::ostream* os) { *os << c.name; }

class CliOutputUnfinished : public testing::TestWithParam<Ending> {};

TEST_P(CliOutputUnfinished, LeavesTheOldFileAndNoTemporary) {
  TempDir dir;
  const std::string path = dir.file("out.mid");
  writefile(path, oldbytes);
  {
    cli::OutputFile out;
    ASSERT_TRUE(out.open(path.c_str(), nullptr, cli::OutputFile::seekable));
    put(out, "half");
    GetParam().end(out);
  }
  EXPECT_EQ(readfile(path), oldbytes);
  EXPECT_EQ(dir.entries(), Strings{"out.mid"});
}

INSTANTIATE_TEST_SUITE_P(Endings, CliOutputUnfinished,
                         testing::Values(Ending{"Destroyed", [](cli::OutputFile&) {}},
                                         Ending{"Discarded", [](cli::OutputFile& out) { out.discard(); }},
                                         Ending{"FailureSeen",
                                                [](cli::OutputFile& out) {
                                                  out.fail(ENOSPC);
                                                  EXPECT_FALSE(out.commit());
                                                  EXPECT_EQ(out.problem().code, ENOSPC);
                                                }}),
                         [](const testing::TestParamInfo<Ending>& p) { return p.param.name; });

TEST(CliOutput, NewFileHasTheModeOfANewFile) {
  TempDir dir;
  const std::string path = dir.file("out.txt");
  const mode_t saved = umask(027);
  cli::OutputFile out;
  const bool opened = out.open(path.c_str());
  put(out, "x");
  const bool committed = opened && out.commit();
  umask(saved);
  ASSERT_TRUE(committed);
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// The MIDI writer moves back to patch lengths; the bytes land where it put them.
TEST(CliOutput, SeeksBackInAFile) {
  TempDir dir;
  const std::string path = dir.file("out.mid");
  cli::OutputFile out;
  ASSERT_TRUE(out.open(path.c_str(), nullptr, cli::OutputFile::seekable));
  put(out, "abcdef");
  ASSERT_EQ(std::fseek(out.stream(), 1, SEEK_SET), 0);
  put(out, "X");
  ASSERT_TRUE(out.commit());
  EXPECT_EQ(readfile(path), (Bytes{'a', 'X', 'c', 'd', 'e', 'f'}));
}

// Makes the name under which the output is asked for.
struct Alias {
  const char* name;
  std::string (*make)(const std::string& input, const std::string& dir);
};
void PrintTo(const Alias& c, std::ostream* os) { *os << c.name; }

class CliOutputSameFile : public testing::TestWithParam<Alias> {};

TEST_P(CliOutputSameFile, IsRefusedBeforeAnythingIsWritten) {
  TempDir dir;
  const std::string input = dir.file("in.mid");
  writefile(input, oldbytes);
  const std::string alias = GetParam().make(input, dir.path());
  const Strings before = dir.entries();
  cli::Input in;
  ASSERT_TRUE(in.open(input.c_str()));
  cli::OutputFile out;
  EXPECT_FALSE(out.open(alias.c_str(), &in));
  EXPECT_EQ(out.stream(), nullptr);
  EXPECT_EQ(out.problem().name, alias);
  EXPECT_EQ(out.problem().reason(), "input and output are the same file");
  EXPECT_EQ(readfile(input), oldbytes);
  EXPECT_EQ(dir.entries(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Names, CliOutputSameFile,
    testing::Values(Alias{"SameName", [](const std::string& in, const std::string&) { return in; }},
                    Alias{"OtherSpelling",
                          [](const std::string&, const std::string& dir) { return dir + "/./in.mid"; }},
                    Alias{"HardLink",
                          [](const std::string& in, const std::string& dir) {
                            const std::string alias = dir + "/alias.mid";
                            EXPECT_EQ(link(in.c_str(), alias.c_str()), 0);
                            return alias;
                          }},
                    Alias{"SymbolicLink",
                          [](const std::string& in, const std::string& dir) {
                            const std::string alias = dir + "/alias.mid";
                            EXPECT_EQ(symlink(in.c_str(), alias.c_str()), 0);
                            return alias;
                          }}),
    [](const testing::TestParamInfo<Alias>& p) { return p.param.name; });

TEST(CliOutput, ThroughASymbolicLinkTheFileIsReplacedAndTheLinkKept) {
  TempDir dir;
  const std::string real = dir.file("real.mid");
  const std::string link = dir.file("link.mid");
  writefile(real, oldbytes);
  ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
  cli::OutputFile out;
  ASSERT_TRUE(out.open(link.c_str()));
  put(out, "new");
  ASSERT_TRUE(out.commit());
  struct stat info;
  ASSERT_EQ(lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(readfile(real), (Bytes{'n', 'e', 'w'}));
}

// A FIFO is written directly; a writer that seeks gets its bytes in the
// order it meant, all at once at the commit.
TEST(CliOutput, FifoIsWrittenDirectly) {
  TempDir dir;
  const std::string path = dir.file("fifo");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  Bytes received;
  std::thread reader([&] { received = readfile(path); });
  cli::OutputFile out;
  const bool opened = out.open(path.c_str(), nullptr, cli::OutputFile::seekable);
  if (opened) {
    put(out, "abcdef");
    std::fseek(out.stream(), 2, SEEK_SET);
    put(out, "X");
  }
  const bool committed = opened && out.commit();
  reader.join();
  ASSERT_TRUE(committed) << out.problem().reason();
  EXPECT_EQ(received, (Bytes{'a', 'b', 'X', 'd', 'e', 'f'}));
  EXPECT_EQ(dir.entries(), Strings{"fifo"});
}

// Many writes to a full device, one failure with its reason; /dev/null
// takes everything.
TEST(CliOutput, DevicesAreWrittenDirectly) {
  for (const auto access : {cli::OutputFile::sequential, cli::OutputFile::seekable}) {
    cli::OutputFile full;
    ASSERT_TRUE(full.open("/dev/full", nullptr, access));
    for (int i = 0; i < 10000; ++i) put(full, "a line of text that fills the device\n");
    EXPECT_FALSE(full.commit());
    EXPECT_EQ(full.problem().name, "/dev/full");
    EXPECT_EQ(full.problem().code, ENOSPC);

    cli::OutputFile null;
    ASSERT_TRUE(null.open("/dev/null", nullptr, access));
    put(null, "gone");
    EXPECT_TRUE(null.commit());
  }
}

TEST(CliOutput, UnwritablePlacesFailWithTheReason) {
  TempDir dir;
  const std::vector<std::pair<std::string, int>> cases{{dir.path(), EISDIR}, {dir.file("missing/out.mid"), ENOENT}};
  for (const auto& [path, code] : cases) {
    cli::OutputFile out;
    EXPECT_FALSE(out.open(path.c_str())) << path;
    EXPECT_EQ(out.problem().name, path);
    EXPECT_EQ(out.problem().code, code) << path;
  }
  EXPECT_TRUE(dir.entries().empty());
}

// Replacing a file by renaming needs only the folder's permission; the
// file's own must allow it too, as it would for writing into it.
TEST(CliOutput, ReadOnlyFileIsNotReplaced) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes any file";
  TempDir dir;
  const std::string path = dir.file("out.txt");
  writefile(path, oldbytes);
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  cli::OutputFile out;
  EXPECT_FALSE(out.open(path.c_str()));
  EXPECT_EQ(out.problem().code, EACCES);
  EXPECT_EQ(readfile(path), oldbytes);
  EXPECT_EQ(dir.entries(), Strings{"out.txt"});
}

// A child writes half a file, then waits for the signal: the program ends
// by it, and only the old file is left.
class CliOutputSignal : public testing::TestWithParam<int> {};

TEST_P(CliOutputSignal, RemovesTheTemporaryFileAndEndsByTheSignal) {
  TempDir dir;
  const std::string path = dir.file("out.txt");
  writefile(path, oldbytes);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // As a program started from a terminal; a shell's background job ignores SIGINT.
    std::signal(GetParam(), SIG_DFL);
    cli::OutputFile out;
    if (!out.open(path.c_str())) _exit(2);
    put(out, "half");
    std::fflush(out.stream());
    // Many more open at once, as -batch holds them: each one is removed too.
    std::vector<std::unique_ptr<cli::OutputFile>> more(300);
    for (size_t i = 0; i < more.size(); ++i) {
      more[i] = std::make_unique<cli::OutputFile>();
      if (!more[i]->open(dir.file("more" + std::to_string(i)).c_str())) _exit(4);
    }
    if (write(ready[1], "x", 1) != 1) _exit(3);
    for (;;) pause();
  }
  close(ready[1]);
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  EXPECT_EQ(dir.entries().size(), 302u);
  ASSERT_EQ(kill(child, GetParam()), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), GetParam());
  EXPECT_EQ(readfile(path), oldbytes);
  EXPECT_EQ(dir.entries(), Strings{"out.txt"});
}

INSTANTIATE_TEST_SUITE_P(Signals, CliOutputSignal, testing::Values(SIGINT, SIGTERM, SIGHUP, SIGPIPE),
                         [](const testing::TestParamInfo<int>& p) { return std::string(sigabbrev_np(p.param)); });

// A file replaced keeps its permissions, and for root its owner and group.
TEST(CliOutput, ReplacedFileKeepsItsModeAndOwner) {
  TempDir dir;
  const std::string path = dir.file("out.txt");
  writefile(path, oldbytes);
  ASSERT_EQ(chmod(path.c_str(), 0604), 0);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  }
  cli::OutputFile out;
  ASSERT_TRUE(out.open(path.c_str()));
  put(out, "new");
  ASSERT_TRUE(out.commit()) << out.problem().reason();
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0604u);
  if (root) {
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
  }
  EXPECT_EQ(readfile(path), (Bytes{'n', 'e', 'w'}));
}

// A link that names no file yet stays a link; the file it names is made.
TEST(CliOutput, ThroughADanglingLinkItsTargetIsWritten) {
  TempDir dir;
  const std::string link = dir.file("link.txt");
  ASSERT_EQ(symlink("made.txt", link.c_str()), 0);
  cli::OutputFile out;
  ASSERT_TRUE(out.open(link.c_str()));
  put(out, "new");
  ASSERT_TRUE(out.commit()) << out.problem().reason();
  struct stat info;
  ASSERT_EQ(lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(readfile(dir.file("made.txt")), (Bytes{'n', 'e', 'w'}));
  EXPECT_EQ(dir.entries(), (Strings{"link.txt", "made.txt"}));
}

// In a sticky folder that everyone may write, a link is followed only when
// the user or the folder's owner made it, as the kernel protects links.
struct StickyLink {
  const char* name;
  uid_t linkowner;
  uid_t folderowner;
  bool followed;
};
void PrintTo(const StickyLink& c, std::ostream* os) { *os << c.name; }

class CliOutputStickyFolder : public testing::TestWithParam<StickyLink> {};

TEST_P(CliOutputStickyFolder, FollowsOnlyTheLinksTheKernelWould) {
  if (geteuid() != 0) GTEST_SKIP() << "only root gives a link to another user";
  const StickyLink& c = GetParam();
  TempDir dir;
  const std::string real = dir.file("real.txt");
  writefile(real, oldbytes);
  ASSERT_EQ(chmod(real.c_str(), 0600), 0);
  const std::string shared = dir.file("shared");
  ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(chown(shared.c_str(), c.folderowner, c.folderowner), 0);
  const std::string link = shared + "/link.txt";
  ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
  ASSERT_EQ(lchown(link.c_str(), c.linkowner, c.linkowner), 0);
  cli::OutputFile out;
  const bool opened = out.open(link.c_str());
  if (opened) put(out, "new");
  const bool committed = opened && out.commit();
  EXPECT_EQ(committed, c.followed);
  if (!c.followed) {
    EXPECT_EQ(out.problem().code, EACCES);
  }
  EXPECT_EQ(readfile(real), c.followed ? (Bytes{'n', 'e', 'w'}) : oldbytes);
  struct stat info;
  ASSERT_EQ(lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
}

INSTANTIATE_TEST_SUITE_P(Owners, CliOutputStickyFolder,
                         testing::Values(StickyLink{"AnotherUsersLink", 65534, 0, false},
                                         StickyLink{"TheUsersOwnLink", 0, 0, true},
                                         StickyLink{"TheFolderOwnersLink", 65534, 65534, true}),
                         [](const testing::TestParamInfo<StickyLink>& p) { return p.param.name; });

}  // namespace
