// The copier reads a file and writes it again through a writer; the tests
// read input and output back with the recorder and compare the events and
// their absolute ticks, and check the output bytes where the encoding matters.

#include "midi/midicopier.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "midi/midiwriter.h"
#include "tests/support/fixtures.h"
#include "tests/support/recorder.h"

namespace {

std::string datafile(const std::string& name) {
  return std::string(CANTORIX_SOURCE_DIR) + "/tests/data/copier/" + name;
}

// The recorder with ticks, for comparing files event by event: delta times
// show in the ticks, a track start shows its number only (the chunk length
// depends on the encoding), regions left in the file show their bytes (their
// position depends on the encoding), and End of Track events are counted per
// track instead of logged, since the copy writes its own.
class EventLog : public Recorder {
 public:
  // The ticks have to be switched on here because deltatime below logs nothing. Without them, a
  // copy that moved an event in time would still compare equal to its input.
  explicit EventLog(const char* name) : Recorder(name) { withticks = true; }

  // One counter per track, in the order of the track starts. A track without an End of Track event
  // leaves a 0, one with a single event a 1, so a comparison with a vector of ones also checks the
  // number of tracks.
  std::vector<int> endsoftrack;

  // When the copier drops an event, its delta time is added to the next one: 16 and 16 become 32.
  // The delta calls of input and copy then differ although the events keep their ticks, so they
  // stay out of the log.
  void deltatime(int32_t) override {}
  void trackstart(int16_t track, int32_t, int16_t) override {
    endsoftrack.push_back(0);
    log("trackstart(" + std::to_string(track) + ")", false);
  }
  void endoftrack() override {
    // The test for an empty vector keeps back() from being called before a track has started,
    // which would be undefined behaviour.
    if (!endsoftrack.empty()) ++endsoftrack.back();
  }
  void sysexinfile(FILE* stream, int32_t pos, int32_t length) override {
    log("sysexinfile(" + region(stream, pos, length) + ")");
  }
  void metainfile(int16_t type, FILE* stream, int32_t pos, int32_t length) override {
    log("metainfile(" + std::to_string(type) + "," + region(stream, pos, length) + ")");
  }

 private:
  // Reads the bytes of an event straight from the stream, so that two files with the event at
  // different offsets give the same text. A null stream, a failed seek or a short read gives the
  // word "unreadable", which matches no hexdump a test looks for.
  static std::string region(FILE* stream, int32_t pos, int32_t length) {
    Bytes bytes(static_cast<size_t>(length));
    if (stream == nullptr || std::fseek(stream, pos, SEEK_SET) != 0 ||
        std::fread(bytes.data(), 1, bytes.size(), stream) != bytes.size())
      return "unreadable";
    return hexdump(bytes);
  }
};

// What one reading of a file produced: result is 1 when the run succeeded and 0 when it failed, as
// run returns it.
struct Reading {
  int16_t result = 0;
  std::vector<std::string> calls;
  std::vector<int> endsoftrack;
};

// The calls and counters are copied out because the log is destroyed on return. A file made by a
// writer must be complete by then, so its writer has to be destroyed before this is called.
Reading readback(const std::string& path) {
  EventLog log(path.c_str());
  Reading r;
  r.result = log.run();
  r.calls = log.calls;
  r.endsoftrack = log.endsoftrack;
  return r;
}

// A copier whose reports are kept instead of going to standard error.
class CheckedCopier : public MidiCopier {
 public:
  using MidiCopier::MidiCopier;
  // Errors and warnings share one list in the order they came, told apart by their prefix. A test
  // that expects an empty list therefore fails on a mere warning too.
  std::vector<std::string> reports;
  void error(const char* text) override { reports.push_back("error(" + std::string(text) + ")"); }
  void warning(const char* text) override { reports.push_back("warning(" + std::string(text) + ")"); }
};

struct Copy {
  int16_t result = 0;
  std::vector<std::string> reports;
};

using Configure = std::function<void(MidiCopier&)>;

// One complete copy: the writer is destroyed before this returns, which
// completes the output file.
Copy copyfile(const std::string& from, const std::string& to, const Configure& setup = {}) {
  CheckedCopier copier(from.c_str());
  MidiWriter writer(to.c_str());
  copier.setwriter(&writer);
  // The setup runs after the writer is attached and before the first byte is read, so a table or
  // options set there hold for the whole copy. An empty std::function must be skipped, since
  // calling it would throw std::bad_function_call.
  if (setup) setup(copier);
  Copy c;
  c.result = copier.run();
  c.reports = copier.reports;
  return c;
}

// Drops the result and the reports of the run, so a test that needs them calls copyfile itself.
// The contents are read after copyfile has returned, when its writer is gone and the output
// complete.
Bytes copybytes(const Bytes& input, const Configure& setup = {}) {
  TempFile in(input);
  TempFile out;
  copyfile(in.path(), out.path(), setup);
  return out.contents();
}

// Each byte is widened to uint32_t before the shift, since a byte of 80 or more shifted by 24
// would not fit a signed int. at() throws std::out_of_range past the end, so a short output fails
// the test instead of being read beyond its bytes.
uint32_t bigendian32(const Bytes& b, size_t at) {
  return uint32_t{b.at(at)} << 24 | uint32_t{b.at(at + 1)} << 16 | uint32_t{b.at(at + 2)} << 8 | b.at(at + 3);
}

// The data of track chunk n (from 1) of a file.
Bytes trackdata(const Bytes& file, int n) {
  // The first track follows the header's own length: a plain header of 6 bytes puts it at 8 + 6 =
  // 14, one with 4 extra bytes at 18.
  size_t at = 8 + bigendian32(file, 4);
  // The loop has no bound of its own: it ends at chunk n, or, when the file has fewer chunks, by
  // the exception bigendian32 throws past the end. Chunk tags are not looked at.
  for (int i = 1;; ++i) {
    const size_t length = bigendian32(file, at + 4);
    if (i == n)
      return Bytes(file.begin() + static_cast<long>(at + 8), file.begin() + static_cast<long>(at + 8 + length));
    // Steps over the 4-byte tag, the 4-byte length and the data to the next chunk.
    at += 8 + length;
  }
}

// The data of the one track of the copy of a one-track file.
Bytes copiedtrack(const Bytes& trackin, const Configure& setup = {}) {
  // The track is wrapped as the single chunk of a format 0 file with division 96. An End of Track
  // need not be given, as the copy gets one of its own.
  return trackdata(copybytes(smf(0, 96, {trackin}), setup), 1);
}

// What a channel table should make of the events of a file: channel
// messages and Channel Prefix events naming a channel get the mapped one or
// vanish; a prefix above 15 and everything else stay as they are.
std::vector<std::string> throughtable(const std::vector<std::string>& calls, const std::array<int, 16>& table) {
  // Works on the logged text, where each of these calls has the channel as its first argument.
  // With channel 9 mapped to -1, "noteon(9,60,64)" and its tick vanish; with 9 mapped to 4 the
  // call becomes "noteon(4,60,64)" with the same tick. The names must match those the recorder
  // logs, or the calls would pass through unmapped.
  static const std::vector<std::string> channelcalls = {"noteon",          "noteoff",      "controlchange",
                                                        "programchange",   "pitchbend",    "polypressure",
                                                        "channelpressure", "channelprefix"};
  std::vector<std::string> out;
  for (const std::string& call : calls) {
    const size_t open = call.find('(');
    bool named = false;
    // Compares the whole text before the parenthesis, not just a beginning, so that noteon and
    // noteoff, or channelprefix and channelpressure, are never taken for each other.
    for (const std::string& name : channelcalls) named = named || call.compare(0, open, name) == 0;
    if (!named) {
      out.push_back(call);
      continue;
    }
    // The channel ends at a comma, or at the closing parenthesis when it is the sole argument, as
    // in "channelprefix(3)".
    const size_t end = call.find_first_of(",)", open);
    const int channel = std::stoi(call.substr(open + 1, end - open - 1));
    // This has to come before the table is indexed, which has 16 entries. Channel messages carry
    // their channel in four bits, so just a prefix can get here, such as the 0x20 in everykind,
    // logged as 32.
    if (channel > 15) {
      out.push_back(call);
    } else if (table[channel] >= 0) {
      // Only the number is replaced; the remaining arguments and the tick after them are kept, so
      // a mapped event must also come at its old time. An entry of -1 appends nothing.
      out.push_back(call.substr(0, open + 1) + std::to_string(table[channel]) + call.substr(end));
    }
  }
  return out;
}

// Whether one of the calls starts with the text.
bool logged(const std::vector<std::string>& calls, const std::string& start) {
  // rfind with position 0 can match at the very beginning only, which makes it a prefix test.
  // Callers can thus leave out the tick or the rest of a long hexdump.
  for (const std::string& call : calls)
    if (call.rfind(start, 0) == 0) return true;
  return false;
}

// Entry i holds i, which leaves each channel where it is. Tests then overwrite single entries with
// another channel, or with -1 for a dropped one.
std::array<int, 16> identity() {
  std::array<int, 16> t{};
  for (int i = 0; i < 16; ++i) t[i] = i;
  return t;
}

// Nearly every kind of event the reader tells apart, in several encodings,
// on several channels; the last track has no End of Track.
const Bytes everykind = smf(1, 96,
                            {
                                hex(R"(
      00 ff 00 02 00 07            # sequence number 7
      00 ff 01 04 54 65 78 74      # text "Text"
      00 ff 06 00                  # empty marker
      00 ff 0a 02 68 69            # text of type 0a, no kind name
      00 ff 20 01 03               # channel prefix 3
      00 ff 20 01 20               # channel prefix 0x20: names no channel
      00 ff 21 01 02               # midi port 2
      00 ff 51 03 07 a1 20         # tempo 500000
      00 ff 51 04 06 1a 80 00      # tempo 400000 with a count of 4
      00 ff 54 05 61 02 03 04 05   # smpte offset, rate code 3
      00 ff 58 04 06 03 18 08      # time signature 6/8
      00 ff 58 04 04 09 18 08      # time signature 4/512
      00 ff 58 04 04 0f 18 08      # exponent 15: the reader's metaevent
      00 ff 59 02 fd 01            # key signature, 3 flats, minor
      00 ff 59 02 08 00            # key signature out of range: metaevent
      00 ff 7f 03 00 41 10         # sequencer specific
      00 ff 60 00                  # unknown meta type, empty
      83 60 ff 2f 00               # end of track at tick 480
    )"),
                                hex(R"(
      00 c0 05                     # program change
      00 b0 00 01  00 b0 01 02  00 b0 02 03  00 b0 03 04   # controllers 0 to 3
      00 b0 04 05  00 b0 05 06  00 b0 06 07  00 b0 07 08   # 4 to 7
      00 b0 0a 09  00 b0 0b 0a  00 b0 20 0b  00 b0 40 7f   # 10, 11, 32, 64
      00 b0 5b 0c  00 b0 5d 0d  00 b0 60 0e  00 b0 61 0f   # 91, 93, 96, 97
      00 b0 64 01  00 b0 65 02  00 b0 79 00                # 100, 101, 121
      00 b1 65 00 00 b1 64 00 00 b1 06 0c                  # pitch bend range 12
      00 b1 65 00 00 64 00 00 06 02                        # the same by running status
      10 90 3c 40                  # note on
      10 3e 50                     # note on by running status
      10 3c 00                     # note on velocity 0: note off
      00 80 3e 40                  # note off with release velocity
      05 a0 3c 20                  # poly pressure
      05 d2 30                     # channel pressure
      05 e3 00 40                  # pitch bend 8192
      05 7f 7f                     # pitch bend 16383 by running status
      00 f2 2c 02                  # song position 300
      00 f3 05                     # song select
      00 f6 00 f8 00 fa 00 fb 00 fc 00 fe                  # system bytes
      00 ff 2f 00                  # end of track at the same tick as the last event
    )"),
                                hex(R"(
      00 f0 05 7e 7f 09 01 f7                 # general midi system on
      00 f0 0a 41 10 42 12 40 00 7f 00 41 f7  # gs reset
      00 f0 0a 41 10 42 12 40 00 7f 7f 42 f7  # gs reset, data 7f
      00 f0 08 43 10 4c 00 00 7e 00 f7        # xg system on
      00 f0 03 43 01 f7                       # counted system exclusive
      00 f0 43 02 03 f7                       # uncounted
      00 f7 03 01 02 f7                       # the second form
      81 00 94 40 50                          # note on, channel 4, tick 128
      00 ff 20 01 04                          # channel prefix 4
      10 9f 24 64                             # channel 15
    )"),
                            });

// ---- Copying with the identity table ----

class MidiCopierIdentityFiles : public ::testing::TestWithParam<std::string> {};

// Compares events first and bytes second. The first copy may encode the input differently, for
// example with other running status or a tempo count of 3 instead of 4, so its bytes are not
// compared with the input. Copying that output again must change nothing, since it already has the
// writer's encoding.
TEST_P(MidiCopierIdentityFiles, SameEventsAtSameTicksAndStableSecondCopy) {
  TempFile fixture(everykind);
  // The fixture and both outputs are temporary files that must live until the end of the test,
  // because they are opened again by path.
  const std::string input = GetParam() == "everykind" ? fixture.path() : datafile(GetParam());
  TempFile first;
  TempFile second;
  const Copy c = copyfile(input, first.path());
  EXPECT_EQ(c.result, 1);
  EXPECT_EQ(c.reports, std::vector<std::string>{});

  const Reading in = readback(input);
  const Reading out = readback(first.path());
  ASSERT_EQ(in.result, 1);
  EXPECT_EQ(out.result, 1);
  EXPECT_EQ(out.calls, in.calls);
  // Exactly one End of Track per output track, whatever the input had.
  EXPECT_EQ(out.endsoftrack, std::vector<int>(in.endsoftrack.size(), 1));

  const Bytes inbytes = readfile(input);
  const Bytes outbytes = first.contents();
  // The first 14 bytes are the tag, the length and the three 16-bit fields of the header.
  EXPECT_EQ(hexdump(Bytes(outbytes.begin(), outbytes.begin() + 14)),
            hexdump(Bytes(inbytes.begin(), inbytes.begin() + 14)))
      << "format, track count and division are the input's";

  copyfile(first.path(), second.path());
  EXPECT_EQ(hexdump(second.contents()), hexdump(outbytes));
}

INSTANTIATE_TEST_SUITE_P(Files, MidiCopierIdentityFiles,
                         ::testing::Values("everykind", "multitrack.mid", "format0.mid", "format2.mid"),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                           // Test names may hold letters, digits and underscores only, so the name
                           // is cut before the dot. "everykind" has none: find returns npos and
                           // substr keeps the whole name.
                           return param.param.substr(0, param.param.find('.'));
                         });

TEST(MidiCopierIdentity, GeneratedFilesHoldTheLargeEvents) {
  // Guards the data files themselves: the identity copy must see the events
  // that do not fit the reader's window, and the registered-parameter sequence.
  const Reading multi = readback(datafile("multitrack.mid"));
  int infile = 0;
  // Each comparison adds 0 or 1. The two large events show up as in-file calls because the file is
  // read through a window they do not fit.
  for (const std::string& call : multi.calls)
    infile += call.rfind("sysexinfile(", 0) == 0 || call.rfind("metainfile(", 0) == 0;
  EXPECT_EQ(infile, 2);
  const Reading format2 = readback(datafile("format2.mid"));
  int rpn = 0;
  // A registered-parameter sequence for the pitch bend range starts with controller 101 at value
  // 0. The closing parenthesis in the search text keeps other values that begin with 0 or follow
  // it from matching.
  for (const std::string& call : format2.calls)
    rpn += call.rfind("controlchange(", 0) == 0 && call.find(",101,0)") != std::string::npos;
  EXPECT_EQ(rpn, 3);
}

TEST(MidiCopierIdentity, EndOfTrackKeepsItsTick) {
  // The input's End of Track is not copied; the output's own gets the delta
  // time still pending.
  EXPECT_EQ(hexdump(copiedtrack(hex("00 90 3c 40  83 60 ff 2f 00"))), "00 90 3c 40 83 60 ff 2f 00");
  // With no time pending after the last event, the End of Track the copy adds gets delta 0. In the
  // case above, 83 60 stands for 3 * 128 + 96 = 480 ticks, which go to it unchanged.
  EXPECT_EQ(hexdump(copiedtrack(hex("00 90 3c 40"))), "00 90 3c 40 00 ff 2f 00");
  EXPECT_EQ(hexdump(copiedtrack(hex("00 ff 2f 00"))), "00 ff 2f 00");
}

TEST(MidiCopierIdentity, NoteOnWithVelocityZeroIsWrittenAsNoteOff) {
  struct Case {
    const char* in;
    const char* out;
  };
  // The output form depends on the status in force. After a Note On, status 90 with velocity 0
  // saves a byte; at the start of a track or after a program change a status byte is needed
  // anyway, and the writer uses 80.
  const Case cases[] = {
      // After a Note On the writer carries it by running status.
      {"00 90 3c 40  10 90 3c 00", "00 90 3c 40 10 3c 00 00 ff 2f 00"},
      {"00 90 3c 00", "00 80 3c 00 00 ff 2f 00"},
      {"00 c0 01  00 90 3c 00", "00 c0 01 00 80 3c 00 00 ff 2f 00"},
  };
  for (const Case& c : cases) {
    TempFile out(copybytes(smf(0, 96, {hex(c.in)})));
    EXPECT_EQ(hexdump(trackdata(out.contents(), 1)), c.out) << c.in;
    // Both forms must read back as the same Note Off, whichever one the writer chose.
    EXPECT_TRUE(logged(readback(out.path()).calls, "noteoff(0,60,0)")) << c.in;
  }
}

TEST(MidiCopierIdentity, PitchBendRangeBecomesThreeControllers) {
  struct Case {
    const char* in;
    Configure setup;
    const char* out;
  };
  // The three controllers carry the range as one unit, so a mapped channel must show in all three
  // status bytes and a dropped one must remove all three. The leading delta 40 stays on the first
  // controller, or passes to the End of Track when the sequence is dropped.
  const Case cases[] = {
      {"00 b2 65 00 00 b2 64 00 00 b2 06 0c", {}, "00 b2 65 00 00 b2 64 00 00 b2 06 0c 00 ff 2f 00"},
      {"40 b2 65 00 00 b2 64 00 00 b2 06 0c", [](MidiCopier& c) { c.mapchannel(2, 5); },
       "40 b5 65 00 00 b5 64 00 00 b5 06 0c 00 ff 2f 00"},
      // Not recognised on input (running status); written with every status byte.
      {"00 b0 65 00 00 64 00 00 06 02", {}, "00 b0 65 00 00 b0 64 00 00 b0 06 02 00 ff 2f 00"},
      {"40 b2 65 00 00 b2 64 00 00 b2 06 0c", [](MidiCopier& c) { c.dropchannel(2); }, "40 ff 2f 00"},
  };
  for (const Case& c : cases) EXPECT_EQ(hexdump(copiedtrack(hex(c.in), c.setup)), c.out) << c.in;
}

TEST(MidiCopierIdentity, TimeSignatureOfEveryExponentIsCopiedAsRead) {
  // Exponents above 8 cannot go through the writer's time signature encoder;
  // they are written as the data bytes read, which read back as the same event.
  for (const char* exponent : {"00", "03", "08", "09", "0e", "0f"}) {
    // The exponents lie on both sides of the writer's limit of 8 and include the last two of the
    // int16_t range: 2 to the 14th is 16384 and still fits, 2 to the 15th is 32768 and does not.
    // The expected output is the input event itself.
    const std::string event = std::string("00 ff 58 04 04 ") + exponent + " 18 08";
    TempFile out(copybytes(smf(0, 96, {hex(event)})));
    EXPECT_EQ(hexdump(trackdata(out.contents(), 1)), event + " 00 ff 2f 00");
  }
}

TEST(MidiCopierIdentity, LargeSystemExclusiveIsCopiedFromTheStream) {
  // 2000 bytes exceed the 1024-byte window, so the reader hands over a place in the file instead
  // of the data.
  Bytes data(2000);
  // The mask keeps the data bytes below 80, so that the F7 set in the last byte is the only one in
  // the message.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i & 0x7f);
  data.back() = 0xf7;
  // The note after the message shows that reading goes on at the right place once the copier has
  // used the stream for the large event.
  const Bytes track = cat({hex("00 f0"), varlen(2000), data, hex("00 90 3c 40")});
  TempFile in(smf(0, 96, {track}));
  TempFile out;
  copyfile(in.path(), out.path());
  EXPECT_EQ(hexdump(trackdata(out.contents(), 1)), hexdump(cat({track, hex("00 ff 2f 00")})));
  // Confirms that the input really takes the in-file route. If it did not, the comparison above
  // could pass without having tested the copy from the stream.
  EXPECT_TRUE(logged(readback(in.path()).calls, "sysexinfile(00 01 02"));
}

TEST(MidiCopierIdentity, LargeMetaEventIsCopiedFromTheStream) {
  const Bytes text(1500, 'x');
  // As with the large system exclusive message, a note follows to show that the reader still finds
  // its place afterwards. Meta data need no final F7.
  const Bytes track = cat({hex("00 ff 01"), varlen(1500), text, hex("00 90 3c 40")});
  TempFile in(smf(0, 96, {track}));
  TempFile out;
  copyfile(in.path(), out.path());
  EXPECT_EQ(hexdump(trackdata(out.contents(), 1)), hexdump(cat({track, hex("00 ff 2f 00")})));
  // The letter x is 78 in hexadecimal, and type 1 is a text event.
  EXPECT_TRUE(logged(readback(in.path()).calls, "metainfile(1,78 78"));
}

// ---- The header chunk ----

TEST(MidiCopierHeader, ExtraHeaderBytesAreCopiedAndTheLengthKept) {
  const Bytes track = mtrk(hex("00 90 3c 40"));
  for (const Bytes& extra : {Bytes{}, hex("de ad be ef")}) {
    const Bytes input = cat({mthd(1, 1, 96, extra), track});
    const Bytes output = copybytes(input);
    // 14 without extra bytes, 18 with the four. The bytes compared include the length field, so a
    // copy that kept the extra bytes but declared a length of 6 would fail.
    const size_t headerend = 14 + extra.size();
    // An ASSERT, because the iterators below would run past the end of a shorter output. The 8
    // bytes are the tag and length of the track chunk.
    ASSERT_GE(output.size(), headerend + 8);
    EXPECT_EQ(hexdump(Bytes(output.begin(), output.begin() + static_cast<long>(headerend))),
              hexdump(Bytes(input.begin(), input.begin() + static_cast<long>(headerend))));
    EXPECT_EQ(hexdump(Bytes(output.begin() + static_cast<long>(headerend), output.end())),
              hexdump(mtrk(hex("00 90 3c 40 00 ff 2f 00"))));
  }
}

TEST(MidiCopierHeader, BytesBeforeTheHeaderAreLeftOut) {
  const Bytes file = smf(0, 96, {hex("00 90 3c 40  00 ff 2f 00")});
  // The reader searches for the header tag and finds it at position 4 here. The output starts with
  // the tag, so it equals the file without the four bytes.
  EXPECT_EQ(hexdump(copybytes(cat({hex("52 49 46 46  # bytes of a wrapper in front"), file}))), hexdump(file));
}

TEST(MidiCopierHeader, HeaderLongerThanTheInputEndsTheCopyThere) {
  // The header declares 20 bytes and the input holds 9: the copy stops at
  // the end of the input and the output header declares what it holds.
  TempFile in(hex("4d 54 68 64 00 00 00 14  00 01 00 01 00 60  01 02 03"));
  TempFile out;
  const Copy c = copyfile(in.path(), out.path());
  EXPECT_EQ(c.result, 0);
  EXPECT_EQ(c.reports, std::vector<std::string>{"error(unexpected end of file)"});
  // The length is 9, the 6 bytes of the fixed fields and the 3 extra ones, instead of the declared
  // 20. The track count is 0 instead of 1, since the input ended before a track was written.
  EXPECT_EQ(hexdump(out.contents()), "4d 54 68 64 00 00 00 09 00 01 00 00 00 60 01 02 03");
  const Reading back = readback(out.path());
  // Because the output announces no tracks and declares the length it has, it reads without an
  // error although the copy itself failed.
  EXPECT_EQ(back.result, 1);
  EXPECT_EQ(back.calls, (std::vector<std::string>{"header(1,0,96)", "finished()"}));
}

// ---- The channel table ----

struct TableCase {
  // Becomes part of the test name, so it must consist of letters, digits and underscores.
  const char* name;
  std::vector<std::pair<int16_t, int16_t>> moves;  // input channel, output channel or -1
};

// GoogleTest finds this by the type's namespace and prints the name in its messages; otherwise it
// would fall back to dumping the bytes of the struct.
void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

// Every table runs on every input: 4 tables and 4 inputs give 16 tests.
class MidiCopierTable : public ::testing::TestWithParam<std::tuple<TableCase, std::string>> {};

TEST_P(MidiCopierTable, EventsFollowTheTableAtTheirTicks) {
  const TableCase& table = std::get<0>(GetParam());
  TempFile fixture(everykind);
  const std::string input = std::get<1>(GetParam()) == "everykind" ? fixture.path() : datafile(std::get<1>(GetParam()));
  std::array<int, 16> expected = identity();
  // Fills the same table the copier gets below, so that throughtable can predict the copy from the
  // calls of the input. The entries do not chain: with 0 to 1 and 1 to 0 the two channels change
  // places.
  for (const auto& m : table.moves) expected[m.first] = m.second;

  TempFile out;
  copyfile(input, out.path(), [&](MidiCopier& c) {
    for (const auto& m : table.moves) {
      // The two methods are needed because mapchannel accepts 0 to 15 as the new channel and
      // asserts on -1.
      if (m.second < 0)
        c.dropchannel(m.first);
      else
        c.mapchannel(m.first, m.second);
    }
  });
  const Reading in = readback(input);
  const Reading back = readback(out.path());
  EXPECT_EQ(back.result, 1);
  EXPECT_EQ(back.calls, throughtable(in.calls, expected));
  // Tracks stay even when each of their channel events is dropped, and each still ends with
  // exactly one End of Track.
  EXPECT_EQ(back.endsoftrack, std::vector<int>(in.endsoftrack.size(), 1));
}

// The four cases cover a single dropped channel, two channels that end up on one, a swap together
// with a drop and a move, and a table with no channel left, where tempo, texts and the like must
// still come through.
const TableCase tablecases[] = {
    {"DropDrums", {{9, -1}}},
    {"MergeOneIntoZero", {{1, 0}}},
    {"SwapAndDrop", {{0, 1}, {1, 0}, {2, -1}, {4, 9}}},
    {"DropEverything",
     {{0, -1},
      {1, -1},
      {2, -1},
      {3, -1},
      {4, -1},
      {5, -1},
      {6, -1},
      {7, -1},
      {8, -1},
      {9, -1},
      {10, -1},
      {11, -1},
      {12, -1},
      {13, -1},
      {14, -1},
      {15, -1}}},
};

INSTANTIATE_TEST_SUITE_P(Files, MidiCopierTable,
                         ::testing::Combine(::testing::ValuesIn(tablecases),
                                            ::testing::Values("everykind", "multitrack.mid", "format0.mid",
                                                              "format2.mid")),
                         [](const ::testing::TestParamInfo<std::tuple<TableCase, std::string>>& param) {
                           const std::string file = std::get<1>(param.param);
                           // Gives names such as DropDrums_format0.
                           return std::string(std::get<0>(param.param).name) + "_" + file.substr(0, file.find('.'));
                         });

TEST(MidiCopierTableBytes, DroppedEventsGiveTheirTimeToTheNextOne) {
  const Bytes track = hex(R"(
    00 90 3c 40        # tick 0, kept
    10 91 3e 40        # tick 16, dropped
    10 c1 05           # tick 32, dropped
    10 ff 20 01 01     # tick 48, prefix naming the dropped channel
    10 80 3c 00        # tick 64, kept
    20 91 3e 00        # tick 96, dropped
    10 ff 2f 00        # tick 112
  )");
  // The dropped events leave their time pending, so the Note Off at tick 64 gets delta 40 and
  // follows the first note by running status. From there to the End of Track at tick 112 are 48
  // ticks, which is 30 in hexadecimal.
  EXPECT_EQ(hexdump(copiedtrack(track, [](MidiCopier& c) { c.dropchannel(1); })), "00 90 3c 40 40 3c 00 30 ff 2f 00");
}

TEST(MidiCopierTableBytes, ChannelPrefixAboveFifteenIsCopiedUnchanged) {
  const Bytes track = hex(R"(
    00 ff 20 01 00     # channel 0: mapped
    00 ff 20 01 01     # channel 1: dropped
    00 ff 20 01 10     # 16: names no channel
    00 ff 20 01 ff     # 255
  )");
  // Prefix 0 comes out as 5 and prefix 1 vanishes. 16 and 255 lie beyond the 16 entries of the
  // table and are written with the value read.
  EXPECT_EQ(hexdump(copiedtrack(track,
                                [](MidiCopier& c) {
                                  c.mapchannel(0, 5);
                                  c.dropchannel(1);
                                })),
            "00 ff 20 01 05 00 ff 20 01 10 00 ff 20 01 ff 00 ff 2f 00");
}

TEST(MidiCopierTableBytes, RawEventsPassTheTableUnchanged) {
  // Under the raw options the status byte is copied as read: the table
  // neither moves nor drops such events, while decoded ones still follow it.
  const Bytes track = hex("00 c0 05  00 90 3c 40  10 80 3c 00");
  // The program change is still decoded and therefore dropped with channel 0, while both notes are
  // copied. The Note Off also keeps its status byte 80 instead of turning into a Note On by
  // running status as it would when decoded.
  EXPECT_EQ(hexdump(copiedtrack(track,
                                [](MidiCopier& c) {
                                  c.setoptions(MidiReader::rawnotes);
                                  c.dropchannel(0);
                                })),
            "00 90 3c 40 10 80 3c 00 00 ff 2f 00");
}

// ---- Reader options ----

class MidiCopierOptions : public ::testing::TestWithParam<std::tuple<uint16_t, std::string>> {};

TEST_P(MidiCopierOptions, SameEventsUnderEveryOptionSet) {
  const uint16_t options = std::get<0>(GetParam());
  TempFile fixture(everykind);
  const std::string input = std::get<1>(GetParam()) == "everykind" ? fixture.path() : datafile(std::get<1>(GetParam()));
  TempFile out;
  // The options decide which handlers the reader calls, and so which path an event takes through
  // the copier. The copy is read back without them, so the calls can be compared directly with
  // those of the input.
  const Copy c = copyfile(input, out.path(), [options](MidiCopier& copier) { copier.setoptions(options); });
  EXPECT_EQ(c.result, 1);
  const Reading in = readback(input);
  const Reading back = readback(out.path());
  EXPECT_EQ(back.calls, in.calls);
  EXPECT_EQ(back.endsoftrack, std::vector<int>(in.endsoftrack.size(), 1));
}

// The raw options for the notes, the other channel messages and the system bytes together. Generic
// system exclusive handling is left out here and added in a separate option set below.
constexpr uint16_t allraw = MidiReader::rawnotes | MidiReader::rawpolypressure | MidiReader::rawcontrollers |
                            MidiReader::rawprograms | MidiReader::rawchannelpressure | MidiReader::rawpitchbend |
                            MidiReader::rawsystem;

INSTANTIATE_TEST_SUITE_P(Files, MidiCopierOptions,
                         ::testing::Combine(::testing::Values(uint16_t{MidiReader::genericcontrollers |
                                                                       MidiReader::genericmeta |
                                                                       MidiReader::genericsysex},
                                                              allraw, uint16_t{allraw | MidiReader::genericsysex}),
                                            ::testing::Values("everykind", "multitrack.mid")),
                         [](const ::testing::TestParamInfo<std::tuple<uint16_t, std::string>>& param) {
                           const std::string file = std::get<1>(param.param);
                           // The value of the option set goes into the name, since the sets have
                           // no names of their own and two tests must not share one.
                           return "options" + std::to_string(std::get<0>(param.param)) + "_" +
                                  file.substr(0, file.find('.'));
                         });

// ---- Failures of the input ----

TEST(MidiCopierFailure, OutputHoldsEverythingBeforeTheFailure) {
  // A track that reads without an error, so that each case fails in the second track with one
  // track already complete. It has no End of Track itself.
  const Bytes first = hex("00 ff 03 02 41 42  00 90 3c 40  60 80 3c 00");
  struct Case {
    const char* name;
    Bytes second;  // the second track, cut at the end of the file when truncated
    bool truncated;
  };
  // The first three cases fail after two good events, which must reach the output. The last one
  // fails on its first byte, a delta time of 3c followed by 40 with no status in force, so its
  // second track must come out with nothing but the End of Track.
  const Case cases[] = {
      {"event cut by the end of the file", hex("00 c0 05  10 92 3c 40  20 82 3c 00"), true},
      {"unexpected command byte", hex("00 c0 05  10 92 3c 40  20 f4"), false},
      {"system exclusive without F7", hex("00 c0 05  10 92 3c 40  20 f0 03 01 02 03"), false},
      {"data byte without running status", hex("3c 40"), false},
  };
  for (const Case& c : cases) {
    Bytes input = smf(1, 96, {first, c.second});
    // Takes the last byte off the file while the chunk length still counts it, so the reader runs
    // out of data inside the Note Off.
    if (c.truncated) input.pop_back();
    TempFile in(input);
    TempFile out;
    const Copy copy = copyfile(in.path(), out.path());
    EXPECT_EQ(copy.result, 0) << c.name;
    ASSERT_FALSE(copy.reports.empty()) << c.name;

    // The input's events up to its error, and the output's, without the
    // track ends that the failed reading never reached.
    const Reading read = readback(in.path());
    std::vector<std::string> before;
    for (const std::string& call : read.calls) {
      // Events after the error do not exist in the copy, so the comparison stops there.
      if (call.rfind("error(", 0) == 0) break;
      // The input's second track never ends, but the output's does, so track ends are left out on
      // both sides. The same goes for finished() below, which the failed reading does not reach.
      if (call.rfind("trackend(", 0) != 0) before.push_back(call);
    }
    const Reading back = readback(out.path());
    // The output must be a valid file in spite of the failure.
    EXPECT_EQ(back.result, 1) << c.name;
    std::vector<std::string> copied;
    for (const std::string& call : back.calls)
      if (call.rfind("trackend(", 0) != 0 && call != "finished()") copied.push_back(call);
    EXPECT_EQ(copied, before) << c.name;
    // Both tracks of the output are closed, including the one that was being written when the
    // reading failed.
    EXPECT_EQ(back.endsoftrack, (std::vector<int>{1, 1})) << c.name;
  }
}

// ---- Attaching the writer, the table and the input ----

TEST(MidiCopierAccess, WriterIsAttachedUntilResetOrOpen) {
  TempFile in(smf(0, 96, {hex("00 90 3c 40")}));
  TempFile out;
  MidiCopier copier(in.c_str());
  EXPECT_EQ(copier.writer(), nullptr);
  MidiWriter writer(out.c_str());
  copier.setwriter(&writer);
  EXPECT_EQ(copier.writer(), &writer);
  copier.resetwriter();
  EXPECT_EQ(copier.writer(), nullptr);
  copier.setwriter(&writer);
  // A new open also detaches the writer, so a caller who reopens the copier has to attach it again
  // before the run.
  EXPECT_EQ(copier.open(in.c_str(), nullptr, MidiFile::moderead), 1);
  EXPECT_EQ(copier.writer(), nullptr);
}

TEST(MidiCopierAccess, WithoutWriterNothingIsWritten) {
  TempFile in(everykind);
  TempFile out;
  {
    // The block ends the writer's life before the contents are read, so that anything it still
    // held would be in the file by then.
    MidiWriter writer(out.c_str());
    CheckedCopier copier(in.c_str());
    EXPECT_EQ(copier.run(), 1);
    EXPECT_TRUE(copier.reports.empty());
  }
  EXPECT_TRUE(out.contents().empty());
}

TEST(MidiCopierAccess, ChannelTableSurvivesOpen) {
  TempFile in(smf(0, 96, {hex("00 90 3c 40  00 91 3e 40")}));
  TempFile out;
  {
    MidiCopier copier;
    // The table is set before the file is opened and the writer attached after it, since open
    // keeps the one and detaches the other.
    copier.mapchannel(0, 7);
    copier.dropchannel(1);
    copier.open(in.c_str(), nullptr, MidiFile::moderead);
    MidiWriter writer(out.c_str());
    copier.setwriter(&writer);
    EXPECT_EQ(copier.run(), 1);
  }
  // Channel 0 became 7, hence status 97, and the note on channel 1 is gone.
  EXPECT_EQ(hexdump(trackdata(out.contents(), 1)), "00 97 3c 40 00 ff 2f 00");
}

TEST(MidiCopierAccess, CopiesFromMemoryWithTheIdentityTable) {
  Bytes input = smf(1, 96, {hex("00 ff 51 03 07 a1 20  10 c3 05"), hex("00 95 3c 40  20 85 3c 00")});
  TempFile reference(input);
  TempFile out;
  {
    // The block belongs to the test and outlives the copier, which is destroyed at the end of this
    // scope.
    MidiCopier copier(input.data(), static_cast<int32_t>(input.size()), 0);
    EXPECT_EQ(copier.writer(), nullptr);
    MidiWriter writer(out.c_str());
    copier.setwriter(&writer);
    EXPECT_EQ(copier.run(), 1);
  }
  // Calls are compared instead of bytes, because neither input track has an End of Track and the
  // output has one in each.
  EXPECT_EQ(readback(out.path()).calls, readback(reference.path()).calls);
}

// Events of 64 KiB and more do not fit the handlers' 16-bit lengths: from a
// memory block they reach the in-file handlers without a stream and are
// written whole from the block, so the copy is the one a stream gives.
TEST(MidiCopierAccess, EventsOf64KiBOrMoreAreCopiedWholeFromMemory) {
  // Both events hold 70000 bytes, above the 65535 a 16-bit length can express. The sysex data are
  // 69999 bytes and the F7, which the count includes.
  const Bytes first = cat({hex("00 f0"), varlen(70000), counting(69999), hex("f7"),  // sysex
                           hex("00 ff 01"), varlen(70000), counting(70000), hex("00 ff 2f 00")});
  // A count that runs past the end of the data: cut there (not written raw).
  const Bytes input = smf(1, 96, {first, cat({hex("00 ff 7f"), varlen(90000), counting(66000)})});
  // The sets send the events through the decoded, the generic and the raw handlers, and through
  // raw and generic ones together.
  const uint16_t optionsets[] = {0, MidiReader::genericmeta | MidiReader::genericsysex, MidiReader::rawsystem,
                                 MidiReader::rawsystem | MidiReader::genericsysex};
  for (uint16_t options : optionsets) {
    SCOPED_TRACE(options);
    TempFile in(input), fromstream, frommemory;
    copyfile(in.path(), fromstream.path(), [options](MidiCopier& c) { c.setoptions(options); });
    {
      // Each round works on a fresh copy of the input, because the copier is given a pointer to
      // data it could change.
      Bytes block = input;
      MidiCopier copier(block.data(), static_cast<int32_t>(block.size()), 0);
      copier.setoptions(options);
      MidiWriter writer(frommemory.c_str());
      copier.setwriter(&writer);
      EXPECT_EQ(copier.run(), 1);
    }
    const Bytes copy = frommemory.contents();
    EXPECT_TRUE(copy == fromstream.contents());
    // The first track already has the encoding the writer produces, with counted data and a final
    // End of Track, so it must come back byte for byte.
    EXPECT_TRUE(trackdata(copy, 1) == first);
    // The cut event takes 1 byte of delta time, 2 for ff 7f, 3 for the count and the 66000 bytes
    // present, 66006 in all. The count takes 3 bytes because numbers from 16384 to 2097151 need
    // three groups of 7 bits. Under rawsystem the event is not written, which leaves 0.
    const size_t cut = (options & MidiReader::rawsystem) ? 0 : 1 + 2 + 3 + 66000;
    // The 4 bytes are the End of Track with its delta time, 00 ff 2f 00.
    EXPECT_EQ(trackdata(copy, 2).size(), cut + 4);
    EXPECT_EQ(readback(frommemory.path()).result, 1);
  }
}

// The five meta encoders of the writer are virtual: a writer subclass sees
// the copier's calls, with the mapped channel for the prefix.
class MetaLog : public MidiWriter {
 public:
  using MidiWriter::MidiWriter;
  // The overrides below record the call and do not pass it on to the base class, so these events
  // do not reach the output file. The test looks at this list alone.
  std::vector<std::string> calls;
  void writechannelprefix(int16_t channel) override { calls.push_back("prefix " + std::to_string(channel)); }
  void writemidiport(int16_t port) override { calls.push_back("port " + std::to_string(port)); }
  void writesequencenumber(int16_t number) override { calls.push_back("sequence " + std::to_string(number)); }
  // Rate and hours are enough to show that the first byte was split properly; the other four
  // arguments are not recorded.
  void writesmpteoffset(int16_t rate, int16_t hours, int16_t, int16_t, int16_t, int16_t) override {
    calls.push_back("smpte " + std::to_string(rate) + " " + std::to_string(hours));
  }
  void writekeysignature(int16_t sharpsflats, int16_t minor) override {
    calls.push_back("key " + std::to_string(sharpsflats) + " " + std::to_string(minor));
  }
};

TEST(MidiCopierAccess, VirtualMetaEncodersOfTheWriterAreReached) {
  TempFile in(everykind);
  TempFile out;
  MetaLog writer(out.c_str());
  MidiCopier copier(in.c_str());
  copier.setwriter(&writer);
  copier.mapchannel(3, 12);
  EXPECT_EQ(copier.run(), 1);
  // Prefix 3 arrives as 12 through the table, prefix 32 as read. The SMPTE byte 61 holds rate code
  // 3 in bits 5 and 6 and hour 1 in the low five bits. The key byte fd is -3 as a signed number.
  // The key signature with 8 sharps is missing from the list because the reader delivers it as a
  // plain meta event.
  EXPECT_EQ(writer.calls, (std::vector<std::string>{"sequence 7", "prefix 12", "prefix 32", "port 2", "smpte 3 1",
                                                    "key -3 1", "prefix 4"}));
}

// ---- Caller errors ----

std::string assertion(const std::string& expression) {
  // EXPECT_DEATH takes a regular expression, so characters with a special meaning there get a
  // backslash to match as plain text.
  std::string quoted;
  for (char c : expression) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) quoted += '\\';
    quoted += c;
  }
  // The expression follows directly after the colon, so the pattern for channel cannot match the
  // message for newchannel, which contains the same words. The directory of the source file and
  // the line number are left open.
  return "Assertion failed: " + quoted + ", file [^,]*midicopier\\.cpp, line [0-9]+";
}

TEST(MidiCopierDeathTest, ChannelsOutside0To15) {
  // In this style the child process runs the test program anew up to the death statement instead
  // of going on from a fork, which stays reliable when threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  MidiCopier copier;
  const std::string channel = assertion("channel >= 0 && channel < 16");
  const std::string newchannel = assertion("newchannel >= 0 && newchannel < 16");
  EXPECT_DEATH(copier.mapchannel(16, 0), channel);
  EXPECT_DEATH(copier.mapchannel(-1, 0), channel);
  // The first argument is valid here and in the next line, so it must be the check of the new
  // channel that ends the program.
  EXPECT_DEATH(copier.mapchannel(0, 16), newchannel);
  EXPECT_DEATH(copier.mapchannel(15, -1), newchannel);
  EXPECT_DEATH(copier.dropchannel(16), channel);
  EXPECT_DEATH(copier.dropchannel(-1), channel);
  // The outermost valid channels must be accepted. These calls run in the test process itself,
  // where a failed assertion would end the whole run.
  copier.mapchannel(15, 0);
  copier.mapchannel(0, 15);
  copier.dropchannel(0);
}

}  // namespace
