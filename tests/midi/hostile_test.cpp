// Hostile files: every truncation of a valid file, counts at their maxima,
// the limits of the header search, unterminated system exclusive data across
// window boundaries and running status where none is in force, each read in
// every buffer mode. Each must fail with its message or read normally; none
// may crash or hang, and the sanitizer build sees every byte access and leak.
// Then failed writes: neither the converter nor the writer may report a full
// disk as success.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "midi/midimerger.h"
#include "midi/midireader.h"
#include "midi/midiwriter.h"
#include "tests/support/fixtures.h"
#include "tests/support/recorder.h"

namespace {

// The four ways a reader holds the data: a 1024-byte window onto a stream,
// the whole stream in memory, the 16-byte window inside the object (what open
// falls back to when no memory can be had), and a caller's memory block.
enum Mode { window, wholefile, localwindow, memoryblock };
const Mode modes[] = {window, wholefile, localwindow, memoryblock};
const char* const modenames[] = {"window", "wholefile", "localwindow", "memoryblock"};

template <class Base>
class InMode : public BasicRecorder<Base> {
 public:
  using BasicRecorder<Base>::BasicRecorder;
  // The state open leaves when allocation fails.
  void uselocalwindow() {
    if (this->ownsbuffer_ && this->buffer_ != this->localbuffer_) std::free(this->buffer_);
    this->buffer_ = this->localbuffer_;
    this->bufsize_ = MidiFile::localsize;
    this->buflen_ = 0;
    this->bufpos_ = 0;
    this->ownsbuffer_ = 0;
  }
};

struct Reading {
  int16_t ok = 0;
  std::vector<std::string> calls;
  int32_t stoppedat = 0;

  std::string firsterror() const {
    for (const std::string& c : calls)
      if (c.compare(0, 6, "error(") == 0) return c.substr(6, c.size() - 7);
    return "";
  }
  // A call that begins with the given text was made.
  bool has(const std::string& call) const {
    for (const std::string& c : calls)
      if (c.compare(0, call.size(), call) == 0) return true;
    return false;
  }
};

// Reads the file with a recording reader of class Base in the given mode.
template <class Base = MidiReader>
Reading readin(Mode mode, Bytes file) {
  std::unique_ptr<InMode<Base>> r;
  FILE* stream = nullptr;
  if (mode == memoryblock) {
    r = std::make_unique<InMode<Base>>(file.data(), static_cast<int32_t>(file.size()), uint8_t{0});
  } else {
    static uint8_t none;  // fmemopen wants a buffer even for no data
    stream = fmemopen(file.empty() ? &none : file.data(), file.size(), "rb");
    if (stream == nullptr) ADD_FAILURE() << "fmemopen: " << std::strerror(errno);
    r = std::make_unique<InMode<Base>>(nullptr, stream, mode == wholefile ? MidiFile::modereadall : MidiFile::moderead);
    if (mode == localwindow) r->uselocalwindow();
  }
  Reading reading;
  reading.ok = r->run();
  reading.calls = r->calls;
  reading.stoppedat = r->eventstart();
  r.reset();
  if (stream != nullptr) std::fclose(stream);
  return reading;
}

// ---- Every truncation of a valid file ----

// Format 1, two tracks; the offsets on the left are those of the table below.
const Bytes valid = hex(R"(
  4d 54 68 64 00 00 00 06 00 01 00 02 00 60   #  0 MThd, format 1, 2 tracks, division 96
  4d 54 72 6b 00 00 00 0b                     # 14 MTrk, 11 bytes
  00 ff 03 03 41 42 43                        # 22 track name ABC (the event at 23)
  00 ff 2f 00                                 # 29 End of Track (30)
  4d 54 72 6b 00 00 00 11                     # 33 MTrk, 17 bytes
  00 90 3c 40                                 # 41 Note On (42)
  60 3c 00                                    # 45 Note Off by running status (46)
  00 f0 03 7e 7f f7                           # 48 counted system exclusive (49)
  00 ff 2f 00                                 # 54 End of Track (55), the file ends at 58
)");

// A file cut anywhere from `from` on (up to the next row) fails with this
// first error, at this position: the start of the chunk or event being read,
// which stays that of the last event while the next delta time is read.
struct Cut {
  size_t from;
  const char* error;
  int32_t stoppedat;
};
const Cut cuts[] = {
    {0, "missing midi header MThd", 0}, {4, "unexpected end of file", 0},  // inside the header chunk
    {14, "unexpected end of file", 14},                                    // inside the first track's tag or length
    {22, "unexpected end of file", 22},                                    // no data after the chunk head
    {23, "unexpected end of file", 23},  // inside the track name, or the delta time after it
    {30, "unexpected end of file", 30},  // inside End of Track
    {33, "unexpected end of file", 33},  // the second track's head
    {41, "unexpected end of file", 41}, {42, "unexpected end of file", 42},  // Note On
    {46, "unexpected end of file", 46},                                      // running status
    {49, "unexpected end of file", 49},                                      // system exclusive
    {55, "unexpected end of file", 55},
};

TEST(HostileTruncation, EveryPrefixFailsWithItsMessageAndPosition) {
  ASSERT_EQ(valid.size(), 58u);
  for (Mode mode : modes) {
    for (size_t n = 0; n < valid.size(); ++n) {
      const Cut* cut = &cuts[0];
      for (const Cut& c : cuts)
        if (c.from <= n) cut = &c;
      const Reading r = readin(mode, Bytes(valid.begin(), valid.begin() + static_cast<long>(n)));
      SCOPED_TRACE(std::string(modenames[mode]) + ", " + std::to_string(n) + " bytes");
      EXPECT_EQ(r.ok, 0);
      EXPECT_EQ(r.firsterror(), cut->error);
      EXPECT_EQ(r.stoppedat, cut->stoppedat);
      EXPECT_FALSE(r.has("finished()"));
    }
    const Reading whole = readin(mode, valid);
    EXPECT_EQ(whole.ok, 1) << modenames[mode];
    EXPECT_EQ(whole.firsterror(), "") << modenames[mode];
  }
}

// ---- Counts at their maxima, hostile chunk layouts ----

const Bytes eot = hex("00 ff 2f 00");
const Bytes note = hex("00 90 3c 40  60 3c 00");

struct Hostile {
  const char* name;
  Bytes file;
  int16_t ok;
  const char* error;     // the first error, "" for none
  const char* windowed;  // a call that must be made with a window onto a stream (nullptr: none)
  const char* whole;     // the same when the data are held whole (file loaded or memory block)
};
void PrintTo(const Hostile& h, std::ostream* os) { *os << h.name; }

const Hostile hostiles[] = {
    // The chunk is read up to the end of the data, then the next delta time is missing.
    {"TrackLengthAtMaximum", cat({mthd(0, 1, 96), hex("4d 54 72 6b ff ff ff ff"), note, eot}), 0,
     "unexpected end of file", "endoftrack()", "endoftrack()"},
    // The header's end wraps around to position 7, which holds no track tag.
    {"HeaderLengthAtMaximum", cat({hex("4d 54 68 64 ff ff ff ff 00 00 00 01 00 60"), mtrk(cat({note, eot}))}), 0,
     "missing midi track MTrk", "header(0,1,96)", "header(0,1,96)"},
    // The count runs past the chunk: the chunk ends there, the next one is read.
    {"MetaCountAtMaximum", smf(1, 96, {hex("00 ff 01 ff ff ff 7f"), cat({note, eot})}), 1, "", "noteon(0,60,64)",
     "noteon(0,60,64)"},
    // A count that points past the chunk is no count: the bytes up to F7 are the message.
    {"SysexCountAtMaximum", smf(0, 96, {cat({hex("00 f0 ff ff ff 7f 01 02 f7"), eot})}), 1, "",
     "sysex(7,ff ff ff 7f 01 02 f7)", "sysex(7,ff ff ff 7f 01 02 f7)"},
    {"SysexCountAtMaximumWithoutF7", smf(1, 96, {hex("00 f0 ff ff ff 7f 01 02"), eot}), 0, "end of sysex not found",
     nullptr, nullptr},
    // 2^28 - 1 ticks: the pause ends the track, the next track is read.
    {"DeltaAtMaximum", smf(1, 96, {cat({hex("ff ff ff 7f 90 3c 40"), eot}), cat({note, eot})}), 1, "",
     "largepause(268435455)", "largepause(268435455)"},
    // A fourth byte ends the number whatever its top bit: 80 80 80 80 is 0, and 00 is no status.
    {"VarlenOfFiveBytes", smf(0, 96, {cat({hex("80 80 80 80 00 90 3c 40"), eot})}), 0, "illegal midi command 00",
     nullptr, nullptr},
    // More tracks than 16-bit signed track numbers can count: refused at once.
    {"Announces65535Tracks", cat({mthd(1, 0xFFFF, 96), mtrk(cat({note, eot}))}), 0,
     "65535 tracks announced, at most 32767 can be read", nullptr, nullptr},
    {"Announces32767Tracks", cat({mthd(1, 0x7FFF, 96), mtrk(cat({note, eot}))}), 0, "unexpected end of file",
     "trackend(1)", "trackend(1)"},
    // 3000 bytes without F7 before the chunk ends: found only by reading them one by one.
    {"SysexWithoutF7AcrossWindows", smf(1, 96, {cat({hex("00 f0"), Bytes(3000, 0x01)}), eot}), 0,
     "end of sysex not found", nullptr, nullptr},
    // With F7: too large for a window, so the handler gets its place in the
    // file (the data start at 24); held whole, the message is handed over in memory.
    {"SysexWithF7AcrossWindows", smf(0, 96, {cat({hex("00 f0"), Bytes(3000, 0x01), hex("f7"), eot})}), 1, "",
     "sysexinfile(stream,24,3001)", "sysex(3001,01 01"},
    {"RunningStatusAtTrackStart", smf(0, 96, {cat({hex("00 3c 40"), eot})}), 0, "illegal midi command 3C", nullptr,
     nullptr},
    // Running status is reset at every track.
    {"RunningStatusAcrossTracks", smf(1, 96, {cat({hex("00 90 3c 40"), eot}), cat({hex("00 3c 00"), eot})}), 0,
     "illegal midi command 3C", "noteon(0,60,64)", "noteon(0,60,64)"},
    {"UnexpectedCommandByte", smf(0, 96, {cat({hex("00 f4"), eot})}), 0, "unexpected command byte F4", nullptr,
     nullptr},
    {"ChunkOtherThanTrack", cat({mthd(1, 2, 96), mtrk(eot), hex("4d 54 68 64 00 00 00 00")}), 0,
     "missing midi track MTrk", "trackend(1)", "trackend(1)"},
};

class HostileFile : public testing::TestWithParam<Hostile> {};

TEST_P(HostileFile, FailsWithItsMessageOrReadsNormally) {
  const Hostile& h = GetParam();
  for (Mode mode : modes) {
    SCOPED_TRACE(modenames[mode]);
    const Reading r = readin(mode, h.file);
    EXPECT_EQ(r.ok, h.ok);
    EXPECT_EQ(r.firsterror(), h.error);
    const bool whole = mode == wholefile || mode == memoryblock;
    const char* call = whole ? h.whole : h.windowed;
    if (call != nullptr) {
      EXPECT_TRUE(r.has(call)) << call;
    }
    // Nothing is delivered after reading has failed.
    if (!r.ok) {
      bool failed = false;
      for (const std::string& c : r.calls) {
        failed = failed || c.compare(0, 6, "error(") == 0;
        if (failed) {
          EXPECT_TRUE(c.compare(0, 6, "error(") == 0 || c.compare(0, 7, "header(") == 0) << c;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Counts, HostileFile, testing::ValuesIn(hostiles),
                         [](const testing::TestParamInfo<Hostile>& p) { return std::string(p.param.name); });

// ---- The header search limits ----

// A tag found with the 1024-byte window may start up to 2041; the 16-byte
// window tests 13 starts per window and starts no window from 1027 on; held
// whole, the data are searched to their end.
TEST(HostileHeaderSearch, LastSearchedPositionAndOnePastIt) {
  struct Case {
    size_t at;
    bool found[4];  // window, wholefile, localwindow, memoryblock
  } cases[] = {
      {1026, {true, true, true, true}},
      {1027, {true, true, false, true}},
      {2041, {true, true, false, true}},
      {2042, {false, true, false, true}},
  };
  for (const Case& c : cases) {
    const Bytes file = cat({Bytes(c.at, 0x00), smf(0, 96, {cat({note, eot})})});
    for (Mode mode : modes) {
      const Reading r = readin(mode, file);
      SCOPED_TRACE(std::string(modenames[mode]) + ", tag at " + std::to_string(c.at));
      EXPECT_EQ(r.ok, c.found[mode] ? 1 : 0);
      EXPECT_EQ(r.firsterror(), c.found[mode] ? "" : "missing midi header MThd");
    }
  }
}

// ---- The merged reader on track counts at their extremes ----

TEST(HostileMerger, TrackCountsAtTheirExtremes) {
  for (Mode mode : modes) {
    SCOPED_TRACE(modenames[mode]);
    // 65535 tracks: refused (when the merger opens the file), so the run fails
    // at once and delivers nothing.
    const Reading none = readin<MidiMerger>(mode, cat({mthd(1, 0xFFFF, 96), mtrk(cat({note, eot}))}));
    EXPECT_EQ(none.ok, 0);
    EXPECT_FALSE(none.has("noteon(0,60,64)"));
    // 32767 tracks announced, one there: the walk over the chunks runs out of data.
    const Reading many = readin<MidiMerger>(mode, cat({mthd(1, 0x7FFF, 96), mtrk(cat({note, eot}))}));
    EXPECT_EQ(many.ok, 0);
    EXPECT_EQ(many.firsterror(), "unexpected end of file");
    EXPECT_FALSE(many.has("noteon(0,60,64)"));
  }
}

// ---- Failed writes ----

// A quarter note repeated until the ringtone is larger than any stream buffer.
Bytes longmelody() {
  Bytes events;
  for (int i = 0; i < 3000; ++i) events = cat({events, hex("00 90 3c 40  60 80 3c 40")});
  return smf(0, 96, {cat({events, eot})});
}

std::string nospace(const std::string& name) { return name + ": " + std::strerror(ENOSPC) + "\n"; }

TEST(HostileOutput, ConverterReportsAFullDevice) {
  TempFile melody(longmelody()), broken(hex("00 01 02 03"));
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    std::string err;
  } cases[] = {
      // The whole ringtone into a full device named as the output file.
      {"LongRingtoneToFile", {CANTORIX_BIN, melody.path(), "/dev/full"}, nospace("/dev/full")},
      // Standard output on a full device.
      {"RingtoneToStandardOutput",
       {"/bin/sh", "-c", "exec \"$0\" \"$1\" >/dev/full", CANTORIX_BIN, melody.path()},
       std::strerror(ENOSPC)},
      // A failed read whose error line cannot be written either.
      {"ErrorLineToFile",
       {CANTORIX_BIN, broken.path(), "/dev/full"},
       "error: missing midi header MThd\n" + nospace("/dev/full")},
  };
  for (const Case& c : cases) {
    const RunResult r = runprogram(c.argv);
    EXPECT_EQ(r.code, 1) << c.name;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.name << ": " << r.err;
  }
}

// The writer inside a built program: the copy tool on a full device.
TEST(HostileOutput, CopyToolReportsAFullDevice) {
  TempFile midi(valid);
  const RunResult r = runprogram({std::string(CANTORIX_TOOLS_DIR) + "/cantorix-midicopy", midi.path(), "/dev/full"});
  EXPECT_EQ(r.code, 1);
  // One line with the system's reason, however many writes failed.
  EXPECT_EQ(r.err, "cantorix-midicopy: /dev/full: No space left on device\n");
}

// Keeps the reports instead of printing them.
class ReportingWriter : public MidiWriter {
 public:
  using MidiWriter::MidiWriter;
  std::vector<std::string> errors;
  void error(const char* text) override { errors.push_back(text); }
};

TEST(HostileOutput, WriterReportsAFullDevice) {
  // Enough data for the 1024-byte window to be written out while the track
  // is still open; the rest is written when the writer is destroyed, whose
  // reports go to standard error in the default format.
  const Bytes data(3000, 0x41);
  std::vector<std::string> errors;
  testing::internal::CaptureStderr();
  {
    ReportingWriter w("/dev/full");
    ASSERT_NE(w.getfile(), nullptr);
    w.writeheader(0, 1, 96);
    w.starttrack();
    w.writemetaevent(0x7F, static_cast<uint16_t>(data.size()), data.data());
    w.endtrack();
    errors = w.errors;
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(errors.empty());
  for (const std::string& e : errors) EXPECT_EQ(e, "write error (maybe disk full)");
  const std::string line = "error: write error (maybe disk full)\n";
  ASSERT_FALSE(err.empty());
  for (size_t at = 0; at < err.size(); at += line.size()) EXPECT_EQ(err.compare(at, line.size(), line), 0) << err;
}

}  // namespace
