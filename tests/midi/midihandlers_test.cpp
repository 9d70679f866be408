// The reader's handler table: the order of its virtual operations and the
// default bodies that let a subclass work at any level of detail.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "midi/midireader.h"
#include "tests/support/fixtures.h"
#include "tests/support/recorder.h"

namespace {

// ---- The virtual table ----

#if defined(__GXX_ABI_VERSION) && (defined(__x86_64__) || defined(__i386__))
#define CANTORIX_ITANIUM_MEMBER_POINTERS 1
// Under the Itanium C++ ABI a pointer to a virtual member function holds
// 1 + the byte offset of its slot in the virtual table.
template <class F>
long vslot(F f) {
  // Mirrors the two words of such a pointer: the slot offset or function address, and the
  // adjustment of this.
  struct {
    uintptr_t ptr;
    ptrdiff_t adj;
  } repr;
  static_assert(sizeof(F) == sizeof(repr), "unexpected member pointer layout");
  std::memcpy(&repr, &f, sizeof repr);
  // Bit 0 tells the two cases apart. With 8-byte pointers slot 2 lies at offset 16 and is stored
  // as 17, and (17 - 1) / 8 gives 2 again; an even value is a plain function address.
  if ((repr.ptr & 1) == 0) return -1;  // not a virtual function
  return static_cast<long>((repr.ptr - 1) / sizeof(void*));
}
#endif

struct Slot {
  const char* name;
  long slot;
};

// A class that extends the reader adds its operations after lookahead.
struct ExtendedReader : MidiReader {
  // As the first new virtual function of a subclass it must land directly behind the reader's last
  // slot.
  virtual void added() {}
};

TEST(HandlerTable, SixtyNineOperationsInTheirFixedOrder) {
#ifdef CANTORIX_ITANIUM_MEMBER_POINTERS
#define OP(name) \
  Slot { #name, vslot(&MidiReader::name) }
  // The order of the interface, typed apart from the class declaration. The
  // destructor comes first and takes the two slots 0 and 1 of this ABI.
  const Slot slots[] = {
      OP(open),           OP(close),          OP(error),         OP(warning),       OP(run),
      OP(readheader),     OP(readtrack),      OP(readevent),     OP(header),        OP(trackstart),
      OP(trackend),       OP(deltatime),      OP(rawevent),      OP(rawinfile),     OP(metaevent),
      OP(metainfile),     OP(metatext),       OP(endoftrack),    OP(channelprefix), OP(midiport),
      OP(sequencenumber), OP(smpteoffset),    OP(timesignature), OP(tempo),         OP(keysignature),
      OP(programchange),  OP(controlchange),  OP(bankselect),    OP(modulation),    OP(breathcontroller),
      OP(footcontroller), OP(portamentotime), OP(dataentry),     OP(mainvolume),    OP(pan),
      OP(expression),     OP(bankselectlsb),  OP(sustain),       OP(reverbdepth),   OP(chorusdepth),
      OP(dataincrement),  OP(datadecrement),  OP(rpnlsb),        OP(rpnmsb),        OP(pitchbendrange),
      OP(noteon),         OP(noteoff),        OP(pitchbend),     OP(polypressure),  OP(channelpressure),
      OP(songposition),   OP(songselect),     OP(tunerequest),   OP(timingclock),   OP(songstart),
      OP(songcontinue),   OP(songstop),       OP(activesensing), OP(sysex),         OP(sysexinfile),
      OP(xgsystemon),     OP(gmsystemon),     OP(gsreset),       OP(gsreset7f),     OP(finished),
      OP(largepause),     OP(progress),       OP(lookahead),
  };
#undef OP
  ASSERT_EQ(sizeof slots / sizeof slots[0], 68u);  // and the destructor: 69
  // Index 0 is open in slot 2, index 67 is lookahead in slot 69; the offset 2 is the destructor's
  // pair.
  for (size_t i = 0; i < 68; ++i) EXPECT_EQ(slots[i].slot, static_cast<long>(i) + 2) << slots[i].name;
  // 2 + 68 = 70 is the first slot after lookahead. An operation added to the reader itself would
  // move it and displace the functions of subclasses.
  EXPECT_EQ(vslot(&ExtendedReader::added), 70);
#else
  GTEST_SKIP() << "virtual slots are only read under the Itanium C++ ABI";
#endif
}

// ---- Named controllers ----

// Overrides controlchange and nothing else.
class ControlChangeOnly : public MidiReader {
 public:
  using MidiReader::MidiReader;
  std::vector<std::string> seen;
  void controlchange(int16_t channel, int16_t controller, int16_t value) override {
    seen.push_back(std::to_string(channel) + "," + std::to_string(controller) + "," + std::to_string(value));
  }
};

struct NamedController {
  const char* name;
  // Calls through this pointer are dispatched virtually, so the default body in MidiReader runs
  // unless the subclass overrides it.
  void (MidiReader::*handler)(int16_t, int16_t);
  int16_t number;
};

// The numbers are written out here rather than taken from the reader, so a default that forwards
// the wrong one is caught. Numbers without a handler of their own, such as 3, are absent.
const NamedController namedcontrollers[] = {
    {"bankselect", &MidiReader::bankselect, 0},
    {"modulation", &MidiReader::modulation, 1},
    {"breathcontroller", &MidiReader::breathcontroller, 2},
    {"footcontroller", &MidiReader::footcontroller, 4},
    {"portamentotime", &MidiReader::portamentotime, 5},
    {"dataentry", &MidiReader::dataentry, 6},
    {"mainvolume", &MidiReader::mainvolume, 7},
    {"pan", &MidiReader::pan, 10},
    {"expression", &MidiReader::expression, 11},
    {"bankselectlsb", &MidiReader::bankselectlsb, 32},
    {"sustain", &MidiReader::sustain, 64},
    {"reverbdepth", &MidiReader::reverbdepth, 91},
    {"chorusdepth", &MidiReader::chorusdepth, 93},
    {"dataincrement", &MidiReader::dataincrement, 96},
    {"datadecrement", &MidiReader::datadecrement, 97},
    {"rpnlsb", &MidiReader::rpnlsb, 100},
    {"rpnmsb", &MidiReader::rpnmsb, 101},
};

TEST(HandlerDefaults, NamedControllersForwardTheirNumberToControlChange) {
  for (const NamedController& c : namedcontrollers) {
    // A fresh reader per entry keeps seen down to the one call under test; for modulation it must
    // be "9,1,77".
    ControlChangeOnly r;
    (r.*c.handler)(9, 77);
    EXPECT_EQ(r.seen, std::vector<std::string>{"9," + std::to_string(c.number) + ",77"}) << c.name;
  }
}

TEST(HandlerDefaults, ControlChangeAloneSeesEveryControlChangeOfAFile) {
  Bytes file = smf(0, 96,
                   {hex("00 b0 00 01    # bank select\n"
                        "00 b0 03 02    # controller 3, no handler of its own\n"
                        "00 b1 07 64    # main volume, channel 1\n"
                        "00 40 7f       # sustain, running status\n"
                        "00 b1 66 05    # controller 102\n"
                        "00 b2 65 00    # registered parameter 0/0 ...\n"
                        "00 b2 64 00"
                        "00 b2 06 0c    # ... with its data entry: the pitch bend range\n"
                        "00 b0 65 07    # rpn msb\n"
                        "00 b0 64 03    # rpn lsb\n"
                        "00 b0 7f 00    # poly mode on\n"
                        "00 90 3c 40    # a note is not a controller\n"
                        "00 ff 2f 00")});
  ControlChangeOnly r(file.data(), static_cast<int32_t>(file.size()), 0);
  EXPECT_EQ(r.run(), 1);
  // Eleven controller events go in and eleven come out in file order. The running-status event
  // keeps channel 1 and gives "1,64,127". On channel 2 the sequence 101, 100, 6 is taken together
  // as a pitch bend range, and its default body splits it into the same three calls. The 7/3
  // parameter on channel 0 is passed on as it stands, and the note leaves no entry.
  const std::vector<std::string> expected = {"0,0,1",   "0,3,2",  "1,7,100", "1,64,127", "1,102,5", "2,101,0",
                                             "2,100,0", "2,6,12", "0,101,7", "0,100,3",  "0,127,0"};
  EXPECT_EQ(r.seen, expected);
}

// ---- Pitch bend range ----

// Logs the three controllers of the registered-parameter sequence by name.
class RpnRecorder : public Recorder {
 public:
  using Recorder::Recorder;
  // These overrides log without calling the base, so no controlchange entry follows theirs.
  void rpnmsb(int16_t channel, int16_t value) override { named("rpnmsb", channel, value); }
  void rpnlsb(int16_t channel, int16_t value) override { named("rpnlsb", channel, value); }
  void dataentry(int16_t channel, int16_t value) override { named("dataentry", channel, value); }

 private:
  void named(const char* name, int16_t channel, int16_t value) {
    log(std::string(name) + "(" + std::to_string(channel) + "," + std::to_string(value) + ")");
  }
};

TEST(HandlerDefaults, PitchBendRangeReissuesItsEventsThroughTheVirtualTable) {
  RpnRecorder r;
  r.pitchbendrange(3, 12);
  // No deltatime comes before rpnmsb: in a run the reader has already delivered the time of the
  // event itself. The two zero delta times stand between the three controllers, so a handler sees
  // a complete event sequence.
  EXPECT_EQ(r.joined(), "rpnmsb(3,0) deltatime(0) rpnlsb(3,0) deltatime(0) dataentry(3,12)");
}

TEST(HandlerDefaults, PitchBendRangeFromAFileReachesControlChangeAsThreeEvents) {
  Bytes file = smf(0, 96, {hex("00 b0 65 00  00 b0 64 00  00 b0 06 0c")});
  Recorder r(file.data(), static_cast<int32_t>(file.size()), 0);
  EXPECT_EQ(r.run(), 1);
  // The 12 bytes are three events of four bytes, read as one pitch bend range and reissued as
  // three. Recorder leaves the three named handlers at their defaults, so they end in
  // controlchange: 0x0c arrives as 12. The chunk has no end-of-track event, hence trackend without
  // endoftrack.
  EXPECT_EQ(r.joined(),
            "header(0,1,96) trackstart(1,12,0) "
            "deltatime(0) controlchange(0,101,0) deltatime(0) controlchange(0,100,0) deltatime(0) "
            "controlchange(0,6,12) trackend(1) finished()");
}

// ---- Large pause ----

// Keeps the reader's largepause and logs what it reports.
class WarningRecorder : public MidiReader {
 public:
  using MidiReader::MidiReader;
  std::vector<std::string> warnings;
  void warning(const char* text) override { warnings.emplace_back(text); }
};

TEST(HandlerDefaults, LargePauseWarns) {
  WarningRecorder direct;
  direct.largepause(0x1000000);
  EXPECT_EQ(direct.warnings, std::vector<std::string>{"Unrealistic large pause found"});

  // A delta time of 2^24 ticks ends the track through the default; the next track is read.
  Bytes file = smf(1, 96, {hex("88 80 80 00 90 3c 40"), hex("00 90 3c 40")});
  // The bytes 88 80 80 00 carry seven bits each: 8 * 128^3 = 16777216 = 2^24.
  WarningRecorder fromfile(file.data(), static_cast<int32_t>(file.size()), 0);
  // The pause ends one track but is not an error, so the run still succeeds; the second track adds
  // no warning.
  EXPECT_EQ(fromfile.run(), 1);
  EXPECT_EQ(fromfile.warnings, std::vector<std::string>{"Unrealistic large pause found"});

  MidiReader plain;
  testing::internal::CaptureStderr();
  plain.largepause(0x2000000);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "warning: Unrealistic large pause found\n");
}

// ---- Notes and texts ----

TEST(HandlerDefaults, NoteOnWithVelocityZeroIsANoteOff) {
  Bytes file = smf(0, 96, {hex("00 93 3c 40  10 93 3c 00  00 3e 00  # the last by running status")});
  Recorder r(file.data(), static_cast<int32_t>(file.size()), 0);
  r.run();
  // The second event is written as 93 3c 00 yet arrives as noteoff(3,60,0), at hex 10 = 16 ticks.
  // The last one has no status byte; 3e 00 under the running 93 is note 62 with velocity 0. The
  // lengths 4 + 4 + 3 make up the 11 in trackstart.
  EXPECT_EQ(r.joined(),
            "header(0,1,96) trackstart(1,11,3) deltatime(0) noteon(3,60,64) deltatime(16) noteoff(3,60,0) "
            "deltatime(0) noteoff(3,62,0) trackend(1) finished()");
}

TEST(HandlerDefaults, TextKindNamesAndNullForTypesEightToFifteen) {
  // Indexed by type - 1, so the seven names cover the types 1 to 7.
  const char* const kinds[] = {"text", "copyright", "trackname", "instrument", "lyric", "marker", "cuepoint"};
  Bytes track;
  std::string expected;
  for (int type = 1; type <= 15; ++type) {
    track = cat({track, hex("00 ff"), {static_cast<uint8_t>(type)}, hex("01 41  # the text A")});
    expected += std::string(expected.empty() ? "" : " ") + "metatext(" + std::to_string(type) + ",1," +
                (type <= 7 ? kinds[type - 1] : "null") + ",A)";
  }
  Bytes file = smf(0, 96, {track});
  Recorder r(file.data(), static_cast<int32_t>(file.size()), 0);
  EXPECT_EQ(r.run(), 1);
  std::string events;
  for (const std::string& c : r.calls)
    if (c.rfind("metatext", 0) == 0) events += (events.empty() ? "" : " ") + c;
  EXPECT_EQ(events, expected);
}

// ---- A reader that overrides nothing ----

// One of every kind of event, each in a form that reaches a handler.
const Bytes everykind =
    hex("00 90 3c 40  00 80 3c 40  00 a0 3c 10  00 b0 07 64  00 b0 65 00  00 b0 64 00  00 b0 06 02"
        "00 c0 05  00 d0 20  00 e0 00 40"
        "00 f2 01 02  00 f3 07  00 f6  00 f8  00 fa  00 fb  00 fc  00 fe"
        "00 f0 05 7e 7f 09 01 f7  00 f0 03 41 42 f7  00 f7 02 01 f7"
        "00 ff 00 02 00 01  00 ff 01 01 41  00 ff 09 00  00 ff 20 01 00  00 ff 21 01 00"
        "00 ff 51 03 07 a1 20  00 ff 54 05 61 00 00 00 00  00 ff 58 04 04 02 18 08"
        "00 ff 59 02 00 00  00 ff 59 02 08 00  00 ff 7f 00");
// Kept apart from the events so that a test can put something between them and the end of the
// track.
const Bytes endtrack = hex("00 ff 2f 00");

TEST(HandlerDefaults, AReaderThatOverridesNothingStillChecksTheWholeFile) {
  const uint16_t everyoption = MidiReader::genericcontrollers | MidiReader::genericmeta | MidiReader::genericsysex |
                               MidiReader::rawnotes | MidiReader::rawpolypressure | MidiReader::rawcontrollers |
                               MidiReader::rawprograms | MidiReader::rawchannelpressure | MidiReader::rawpitchbend |
                               MidiReader::rawsystem;
  // With no option bits the events go to their specific handlers, with all of them set the raw and
  // generic ones come into play; the default bodies must cope with either path.
  for (uint16_t options : {uint16_t{0}, everyoption}) {
    Bytes good = smf(1, 96, {cat({everykind, endtrack}), cat({everykind, endtrack})});
    MidiReader plain(good.data(), static_cast<int32_t>(good.size()), 0);
    plain.setoptions(options);
    testing::internal::CaptureStderr();
    EXPECT_EQ(plain.run(), 1) << options;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << options;

    // The same events with one bad byte late in the last track.
    Bytes bad = smf(1, 96, {cat({everykind, endtrack}), cat({everykind, hex("00 f1"), endtrack})});
    // The bad byte sits behind all other events of the second track, so the error appears only if
    // a reader without overrides decodes that far.
    MidiReader failing(bad.data(), static_cast<int32_t>(bad.size()), 0);
    failing.setoptions(options);
    testing::internal::CaptureStderr();
    EXPECT_EQ(failing.run(), 0) << options;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: unexpected command byte F1\n") << options;
  }
}

TEST(HandlerDefaults, DefaultsAcceptNullData) {
  MidiReader plain;
  testing::internal::CaptureStderr();
  // The length 10 goes with a null pointer, so a default body that touched the data would read
  // through null.
  plain.rawevent(0xF0, 10, nullptr);
  plain.rawinfile(0xFF, nullptr, 0, 10);
  plain.metaevent(0x7F, 10, nullptr);
  plain.metainfile(0x01, nullptr, 0, 10);
  plain.metatext(8, 10, nullptr, nullptr);
  plain.sysex(10, nullptr);
  plain.sysexinfile(nullptr, 0, 10);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // The system bytes under rawsystem come with no data at all.
  Bytes file = smf(0, 96, {hex("00 f8  00 fe")});
  Recorder r(file.data(), static_cast<int32_t>(file.size()), 0);
  r.setoptions(MidiReader::rawsystem);
  EXPECT_EQ(r.run(), 1);
  // Both bytes arrive with length 0 and null, so a handler must look at the length before the
  // data. With no channel message in the track, trackstart reports -1 where a channel would stand.
  EXPECT_EQ(r.joined(),
            "header(0,1,96) trackstart(1,4,-1) deltatime(0) rawevent(f8,0,null) deltatime(0) rawevent(fe,0,null) "
            "trackend(1) finished()");
}

// ---- What handlers may rely on ----

// Keeps the data pointer of the first sysex beyond its call, against the rule.
class PointerKeeper : public MidiReader {
 public:
  using MidiReader::MidiReader;
  const uint8_t* kept = nullptr;
  Bytes copy;
  Bytes behindkept;  // what the kept pointer shows at the note, read after the window moved on
  void sysex(uint16_t length, const uint8_t* data) override {
    kept = data;
    // The copy is taken during the call, while the pointer is still valid; the length counts the
    // closing f7.
    copy.assign(data, data + length);
  }
  void noteon(int16_t, int16_t, int16_t) override { behindkept.assign(kept, kept + copy.size()); }
};

TEST(HandlerDefaults, DataPointsIntoTheWindowAndIsOnlyValidDuringTheCall) {
  Bytes clocks;
  // 600 clocks of 2 bytes make 1200, more than the 1024-byte window, so the note cannot share a
  // window with the sysex.
  for (int i = 0; i < 600; ++i) clocks = cat({clocks, hex("00 f8")});
  // A named file is needed: a block in memory is served without copying, and there the pointer
  // would keep its data.
  TempFile f(smf(0, 96, {cat({hex("00 f0 03 41 42 f7"), clocks, hex("00 90 3c 40  00 ff 2f 00")})}));
  PointerKeeper r(f.c_str());
  EXPECT_EQ(r.run(), 1);
  EXPECT_EQ(r.copy, hex("41 42 f7"));
  // The 1024-byte window was loaded again further on: the copy is right, the pointer not.
  EXPECT_EQ(r.behindkept.size(), 3u);
  EXPECT_NE(r.behindkept, r.copy);
}

// Ends the track, or the whole reading, from inside an event handler.
class Stopper : public Recorder {
 public:
  using Recorder::Recorder;
  bool endreading = false;
  void noteon(int16_t channel, int16_t note, int16_t velocity) override {
    // Logged before the flag is set, so the event that stops the reading still shows up.
    Recorder::noteon(channel, note, velocity);
    if (endreading)
      abort_ = 1;
    else
      stoptrack_ = 1;
  }
};

TEST(HandlerDefaults, HandlersCanEndTheTrackOrTheReading) {
  Bytes file = smf(1, 96, {hex("00 90 3c 40  10 80 3c 40"), hex("00 c0 05  00 90 3e 40  00 c0 06")});
  Stopper tracks(file.data(), static_cast<int32_t>(file.size()), 0);
  EXPECT_EQ(tracks.run(), 1);
  // The flag takes effect after the current event: the note off of track 1 and the last program
  // change of track 2 are missing, while both trackend calls are made. Track 2 starts normally, so
  // the flag covers a single track.
  EXPECT_EQ(tracks.joined(),
            "header(1,2,96) trackstart(1,8,0) deltatime(0) noteon(0,60,64) trackend(1) "
            "trackstart(2,10,0) deltatime(0) programchange(0,5) deltatime(0) noteon(0,62,64) trackend(2) "
            "finished()");

  Stopper reading(file.data(), static_cast<int32_t>(file.size()), 0);
  reading.endreading = true;
  // An aborted run returns 0 and calls neither trackend nor finished, so cleanup in a subclass
  // must not depend on those calls.
  EXPECT_EQ(reading.run(), 0);
  EXPECT_EQ(reading.joined(), "header(1,2,96) trackstart(1,8,0) deltatime(0) noteon(0,60,64)");
}

}  // namespace
