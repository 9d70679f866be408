// The event decoder: running status, channel and system messages, the
// controller and meta dispatch, system exclusive length detection and reset
// recognition, the option bits, and the byte count readevent returns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "midi/midireader.h"
#include "midi/midisysex.h"
#include "tests/support/fixtures.h"
#include "tests/support/recorder.h"

namespace {

// The recorder with the named controllers and pitchbendrange logged by name,
// so that the decoder's own dispatch shows; it also keeps every result of
// readevent and the tempo the reader had stored when tempo was called.
class DecoderRecorder : public Recorder {
 public:
  using Recorder::Recorder;
  // One entry for every call of readevent in the order the calls are made, failed ones included.
  // DecoderResult compares this list with byte counts worked out from the track's hex.
  std::vector<int16_t> results;
  // Holds the reader's own msperbeat_ at the moment tempo is called, not the argument. With the
  // argument in its place, TempoIsStoredBeforeTheHandlerIsCalled would no longer show which of the
  // two steps comes first.
  std::vector<uint32_t> storedtempo;

  // Only listens: the count goes back unchanged, so a run behaves as it would without the
  // recording. The entry is made after the event has been decoded, so the handlers it called are
  // already in calls by then.
  int16_t readevent(int32_t end) override {
    const int16_t n = Recorder::readevent(end);
    results.push_back(n);
    return n;
  }
  // The tempo in force has to be read before anything else happens. If the decoder called the
  // handler first and stored afterwards, the entry for a file's first Set Tempo would still be
  // 500000, the default from the header.
  void tempo(int32_t msperbeat) override {
    storedtempo.push_back(msperbeat_);
    Recorder::tempo(msperbeat);
  }
  // These two open protected state of the reader to the tests. A track channel of -1 stands for a
  // track without one, as in the first trackstart of DecoderEndToEnd.
  int16_t trackchannel() const { return trackchannel_; }
  uint32_t currenttempo() const { return msperbeat_; }
  // Puts the reader into its failed state by hand, without an error call and without moving the
  // position. A test can then offer it bytes that it decoded correctly a moment before, so that
  // only the flag can make the difference.
  void setabort() { abort_ = 1; }

  // From here to pitchbendrange each handler logs under its own name. A plain Recorder shows the
  // named controllers as controlchange instead: controller 7 with value 100 is mainvolume(0,100)
  // here and controlchange(0,7,100) in DecoderEndToEnd. Removing one of these overrides would
  // therefore change the expected text of the controller tests, although the decoder did the same
  // work.
  void bankselect(int16_t c, int16_t v) override { named("bankselect", c, v); }
  void modulation(int16_t c, int16_t v) override { named("modulation", c, v); }
  void breathcontroller(int16_t c, int16_t v) override { named("breathcontroller", c, v); }
  void footcontroller(int16_t c, int16_t v) override { named("footcontroller", c, v); }
  void portamentotime(int16_t c, int16_t v) override { named("portamentotime", c, v); }
  void dataentry(int16_t c, int16_t v) override { named("dataentry", c, v); }
  void mainvolume(int16_t c, int16_t v) override { named("mainvolume", c, v); }
  void pan(int16_t c, int16_t v) override { named("pan", c, v); }
  void expression(int16_t c, int16_t v) override { named("expression", c, v); }
  void bankselectlsb(int16_t c, int16_t v) override { named("bankselectlsb", c, v); }
  void sustain(int16_t c, int16_t v) override { named("sustain", c, v); }
  void reverbdepth(int16_t c, int16_t v) override { named("reverbdepth", c, v); }
  void chorusdepth(int16_t c, int16_t v) override { named("chorusdepth", c, v); }
  void dataincrement(int16_t c, int16_t v) override { named("dataincrement", c, v); }
  void datadecrement(int16_t c, int16_t v) override { named("datadecrement", c, v); }
  void rpnlsb(int16_t c, int16_t v) override { named("rpnlsb", c, v); }
  void rpnmsb(int16_t c, int16_t v) override { named("rpnmsb", c, v); }
  void pitchbendrange(int16_t c, int16_t v) override { named("pitchbendrange", c, v); }

 private:
  // Channel and value are written in decimal without spaces, because the tables compare whole
  // strings. The entry goes through log like those of the base class, so it takes its place among
  // them in the order of the calls.
  void named(const char* name, int16_t channel, int16_t value) {
    log(std::string(name) + "(" + std::to_string(channel) + "," + std::to_string(value) + ")");
  }
};

// Tells the calls that frame a file and its tracks from those that stand for events.
bool isframing(const std::string& call, bool withdeltas) {
  // rfind with position 0 can match only at the start of the text, so this is a test for a prefix.
  // Each prefix includes the opening parenthesis and so matches a whole name: "trackend(" does not
  // catch some longer name that begins with trackend.
  for (const char* prefix : {"header(", "trackstart(", "trackend(", "finished("})
    if (call.rfind(prefix, 0) == 0) return true;
  // Delta times are dropped by default because nearly every event in the tables has one of zero.
  // The look-ahead tests ask for them, as there it matters which delta times were swallowed.
  return !withdeltas && call.rfind("deltatime(", 0) == 0;
}

// The calls of the events alone, without header, track start and end,
// finished and (unless asked for) the delta times; " FAILED" when run fails.
std::string eventcalls(const DecoderRecorder& r, int16_t ok, bool withdeltas = false) {
  // The separator is added only once there is text, so the result has no space at its start, and a
  // track without events that reads well gives an empty string. The skiptracks case relies on
  // that.
  std::string out;
  for (const std::string& c : r.calls)
    if (!isframing(c, withdeltas)) out += (out.empty() ? "" : " ") + c;
  // The mark is added after the calls, so what was decoded before the failure stays visible, as in
  // "noteon(0,60,64) error(illegal midi command 3C) FAILED". A handler that logs an error and a
  // run that returns 0 are thus checked together.
  return ok ? out : out + " FAILED";
}

// Reads a format 0 file with the one track given from memory.
std::string decode(const Bytes& track, uint16_t options = 0, bool withdeltas = false) {
  // Declared before the reader and so destroyed after it: the bytes are there for as long as the
  // reader may look at them. The track gets no End of Track added, so a case has one only if its
  // hex spells it out.
  Bytes file = smf(0, 96, {track});
  DecoderRecorder r(file.data(), static_cast<int32_t>(file.size()), 0);
  // The options must be in place before run, since run decodes the whole file in one go and
  // skiptracks even decides whether the events are looked at.
  r.setoptions(options);
  const int16_t ok = r.run();
  return eventcalls(r, ok, withdeltas);
}

// Lets the tables give tracks as text. hex ignores the spaces, so two of them can set one event
// apart from the next; a loop that builds its bytes calls the other overload.
std::string decode(const char* track, uint16_t options = 0, bool withdeltas = false) {
  return decode(hex(track), options, withdeltas);
}

// These bytes give these calls.
struct Case {
  // Printed when the case fails, which is the only way to tell which row of a table it was.
  const char* name;
  const char* track;  // delta times and events, as annotated hex
  // Option bits joined with |, or 0 for full decoding.
  uint16_t options;
  // Must equal the text from eventcalls to the last character, with " FAILED" at the end where the
  // run is meant to fail.
  const char* calls;
};

// The array is taken by reference so that its size is deduced and a new row is run without a count
// to keep up. Every row gets a reader of its own through decode, so no running status or option
// carries over, and EXPECT_EQ lets the later rows run after one has failed.
template <size_t N>
void expectcases(const Case (&cases)[N], bool withdeltas = false) {
  for (const Case& c : cases) EXPECT_EQ(decode(c.track, c.options, withdeltas), c.calls) << c.name;
}

// The Recorder's form of a data argument.
std::string dump(const Bytes& bytes) {
  // Two lower-case digits for each byte, the high half first, so B7 gives "b7"; no bytes give an
  // empty string, as in "metaevent(00,0,)". The std::string around the separator is needed: adding
  // a char to a bare literal would move the pointer instead of appending.
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) out += std::string(out.empty() ? "" : " ") + digits[b >> 4] + digits[b & 15];
  return out;
}

// A system exclusive event with a count: status, count, length - 1 data bytes and F7.
Bytes sysexevent(uint32_t length, uint8_t status = 0xF0) {
  // The length includes the closing F7 and must be at least 1, because 0 would wrap to a huge size
  // here. The filler 11 is a plain data byte, which makes the last byte the only F7: sysexevent(3)
  // is F0 03 11 11 F7.
  Bytes data(length - 1, 0x11);
  data.push_back(0xF7);
  return cat({{status}, varlen(length), data});
}

// This mask and the next divide the event options into two groups. The option tests apply each
// mask to a track of the other group and expect the same calls as with no bits at all. skiptracks
// belongs to neither, since it leaves no events to compare.
const uint16_t everychannelbit = MidiReader::genericcontrollers | MidiReader::rawnotes | MidiReader::rawpolypressure |
                                 MidiReader::rawcontrollers | MidiReader::rawprograms | MidiReader::rawchannelpressure |
                                 MidiReader::rawpitchbend;
// With rawsystem and genericsysex both set, even a recognised reset arrives as a rawevent.
const uint16_t everysystembit = MidiReader::genericmeta | MidiReader::genericsysex | MidiReader::rawsystem;

// Where a track's data begin in a file of one track: after MThd (14 bytes) and the MTrk tag and length.
constexpr int32_t trackdata = 22;

// ---- Running status ----

TEST(DecoderRunningStatus, SurvivesMetaAndSystemEventsAndFollowsChannelMessages) {
  // In each row the event that follows has no status byte, so it decodes only if the earlier
  // status is still in force. After 90, the bytes 3c 00 are note 60 with velocity 0, which is
  // reported as noteoff. In the row for every channel message, e2 is followed by 00 40 and later
  // by 7f 7f: the low seven bits come first, giving 0 + 64 * 128 = 8192 and 127 + 127 * 128 =
  // 16383.
  const Case cases[] = {
      {"survives a meta event", "00 90 3c 40  00 ff 01 00  00 3c 00", 0,
       "noteon(0,60,64) metatext(1,0,text,) noteoff(0,60,0)"},
      {"survives system exclusive", "00 90 3c 40  00 f0 03 41 42 f7  00 3c 00", 0,
       "noteon(0,60,64) sysex(3,41 42 f7) noteoff(0,60,0)"},
      {"survives system common and real-time bytes", "00 90 3c 40  00 f8  00 f2 00 01  00 f3 02  00 fe  00 3e 40", 0,
       "noteon(0,60,64) timingclock() songposition(128) songselect(2) activesensing() noteon(0,62,64)"},
      {"survives raw system events", "00 90 3c 40  00 ff 01 00  00 f8  00 3c 00", MidiReader::rawsystem,
       "noteon(0,60,64) rawevent(ff,2,01 00) rawevent(f8,0,null) noteoff(0,60,0)"},
      {"follows every channel message", "00 c1 05  00 06  00 e2 00 40  00 7f 7f  00 b3 07 10  00 0a 20", 0,
       "programchange(1,5) programchange(1,6) pitchbend(2,8192) pitchbend(2,16383) mainvolume(3,16) pan(3,32)"},
      {"raw events get the status in force", "00 90 3c 40  00 3e 40", MidiReader::rawnotes,
       "rawevent(90,2,3c 40) rawevent(90,2,3e 40)"},
      {"a data byte first", "00 3c 40", 0, "error(illegal midi command 3C) FAILED"},
      {"a data byte after a meta event only", "00 ff 01 00  00 7f 40", 0,
       "metatext(1,0,text,) error(illegal midi command 7F) FAILED"},
      {"no byte where the status stands", "00", 0, "error(unexpected end of file) FAILED"},
  };
  expectcases(cases);
}

// The first track leaves 90 in force and the second begins with a bare 3c 00. Were the status kept
// across the track boundary, this would come out as a noteoff instead of an error.
TEST(DecoderRunningStatus, EndsWithItsTrack) {
  Bytes file = smf(1, 96, {hex("00 90 3c 40"), hex("00 3c 00")});
  DecoderRecorder r(file.data(), static_cast<int32_t>(file.size()), 0);
  const int16_t ok = r.run();
  EXPECT_EQ(eventcalls(r, ok), "noteon(0,60,64) error(illegal midi command 3C) FAILED");
  // MThd, the first MTrk header, four bytes of track data, the second MTrk header and one delta
  // time: offset 35. The event start is the byte in the place of the status, not the delta time
  // before it.
  EXPECT_EQ(r.eventstart(), 14 + 8 + 4 + 8 + 1);  // the data byte that stood for a status
}

// Calls readevent directly instead of through run. The delta time is not part of what it reads, so
// the position is set one byte past the start of the track data, and its argument is the offset
// just behind the track's last byte.
TEST(DecoderRunningStatus, NothingIsReadOnceTheReadingFailed) {
  Bytes file = smf(0, 96, {hex("00 90 3c 40")});
  DecoderRecorder r(file.data(), static_cast<int32_t>(file.size()), 0);
  r.seek(trackdata + 1);
  EXPECT_EQ(r.readevent(trackdata + 4), 3);
  // Back to the same status byte before the flag is set. The call that follows has valid input in
  // front of it; it must return 0, log nothing more and leave the position where it is.
  r.seek(trackdata + 1);
  r.setabort();
  EXPECT_EQ(r.readevent(trackdata + 4), 0);
  EXPECT_EQ(r.joined(), "noteon(0,60,64)");
  EXPECT_EQ(r.pos(), trackdata + 1);
}

// ---- Channel messages ----

TEST(DecoderChannelMessages, EveryKindWithItsWarnings) {
  // Data bytes with the top bit set are passed on as read, after a warning where the kind of
  // message has one. Nothing is masked: velocity 80 arrives as 128, and the bend e0 80 00 gives
  // 128 + 0 * 128 = 128, the same value as e0 00 01. With two bad bytes the warning for the note
  // comes before the one for the velocity, and a velocity of 0 turns a note on into noteoff even
  // when the note is out of range.
  const Case cases[] = {
      {"note on", "00 9f 3c 40", 0, "noteon(15,60,64)"},
      {"note on with velocity 0", "00 90 3c 00", 0, "noteoff(0,60,0)"},
      {"note off with release velocity", "00 85 3c 40", 0, "noteoff(5,60,64)"},
      {"polyphonic pressure", "00 a2 3c 10", 0, "polypressure(2,60,16)"},
      {"program change", "00 c3 05", 0, "programchange(3,5)"},
      {"channel pressure", "00 d4 20", 0, "channelpressure(4,32)"},
      {"pitch bend", "00 e5 00 40  00 e0 00 00  00 e0 7f 7f  00 e0 01 00  00 e0 00 01", 0,
       "pitchbend(5,8192) pitchbend(0,0) pitchbend(0,16383) pitchbend(0,1) pitchbend(0,128)"},
      {"velocity 80", "00 90 3c 80", 0, "warning(invalid note velocity used) noteon(0,60,128)"},
      {"velocity 80 by running status", "00 90 3c 40  00 3c 80", 0,
       "noteon(0,60,64) warning(invalid note velocity used) noteon(0,60,128)"},
      {"note 80", "00 90 80 40", 0, "warning(invalid note value used) noteon(0,128,64)"},
      {"note and velocity", "00 80 ff ff", 0,
       "warning(invalid note value used) warning(invalid note velocity used) noteoff(0,255,255)"},
      {"note 80 with velocity 0", "00 90 80 00", 0, "warning(invalid note value used) noteoff(0,128,0)"},
      {"control value 80", "00 b0 07 80", 0, "warning(invalid control value used) mainvolume(0,128)"},
      {"controller number 80 is not checked", "00 b0 80 05", 0, "controlchange(0,128,5)"},
      {"program 80", "00 c0 80", 0, "warning(invalid program used) programchange(0,128)"},
      {"pressures and bends are not checked", "00 a0 80 80  00 d0 80  00 e0 80 00", 0,
       "polypressure(0,128,128) channelpressure(0,128) pitchbend(0,128)"},
      {"warnings come under the raw bits too", "00 90 3c 80  00 c0 80", MidiReader::rawnotes | MidiReader::rawprograms,
       "warning(invalid note velocity used) rawevent(90,2,3c 80) warning(invalid program used) rawevent(c0,1,80)"},
      {"second data byte missing", "00 90 3c", 0, "error(unexpected end of file) FAILED"},
      {"data byte missing", "00 c0", 0, "error(unexpected end of file) FAILED"},
  };
  expectcases(cases);
}

// ---- Control Change ----

struct Named {
  // The name exactly as DecoderRecorder logs it.
  const char* name;
  uint8_t number;
};

// The controllers with a handler of their own. Any number absent here is expected as
// controlchange, so a handler added to the decoder needs a row in this table as well as an
// override in DecoderRecorder.
const Named namedcontrollers[] = {
    {"bankselect", 0},     {"modulation", 1},     {"breathcontroller", 2}, {"footcontroller", 4},
    {"portamentotime", 5}, {"dataentry", 6},      {"mainvolume", 7},       {"pan", 10},
    {"expression", 11},    {"bankselectlsb", 32}, {"sustain", 64},         {"reverbdepth", 91},
    {"chorusdepth", 93},   {"dataincrement", 96}, {"datadecrement", 97},   {"rpnlsb", 100},
    {"rpnmsb", 101},
};

// Runs all 128 numbers through four settings: no bits, the generic bit, the raw bit, and both,
// where the raw one wins.
TEST(DecoderControllers, EveryNumberByTheTableAndUnderTheOptionBits) {
  for (int number = 0; number < 128; ++number) {
    // Channel 7 and value 5 are distinct from each other and from zero, so swapped arguments would
    // show. The value also keeps number 101 an ordinary rpnmsb, because the look-ahead for the
    // pitch bend range starts only from 65 00.
    const Bytes track = {0x00, 0xB7, static_cast<uint8_t>(number), 0x05};
    std::string expected = "controlchange(7," + std::to_string(number) + ",5)";
    // The generic form is the starting point and a table entry replaces it: number 10 becomes
    // pan(7,5), while 3 stays controlchange(7,3,5).
    for (const Named& n : namedcontrollers)
      if (n.number == number) expected = std::string(n.name) + "(7,5)";
    EXPECT_EQ(decode(track), expected) << number;
    EXPECT_EQ(decode(track, MidiReader::genericcontrollers), "controlchange(7," + std::to_string(number) + ",5)")
        << number;
    // The raw form carries the full status byte in hex, then the number of data bytes, then the
    // data: number 7 gives rawevent(b7,2,07 05).
    const std::string raw = "rawevent(b7,2," + dump({static_cast<uint8_t>(number), 0x05}) + ")";
    EXPECT_EQ(decode(track, MidiReader::rawcontrollers), raw) << number;
    EXPECT_EQ(decode(track, MidiReader::rawcontrollers | MidiReader::genericcontrollers), raw) << number;
  }
}

TEST(DecoderControllers, RegisteredParameterLookAhead) {
  // After 65 00 the decoder looks at the next eight bytes: 00 b0 64 00 00 b0 06 and the value.
  // They become one pitchbendrange only if both delta times are zero, both status bytes are
  // written out and name the same channel, and the numbers and the zero fit. Each failing row
  // breaks one of these conditions and expects three separate events, so a look-ahead that does
  // not match must consume nothing. The row with two msb messages shows that the second can still
  // start the sequence.
  const Case cases[] = {
      {"the sequence", "00 b0 65 00  00 b0 64 00  00 b0 06 02", 0, "deltatime(0) pitchbendrange(0,2)"},
      {"on channel 5", "00 b5 65 00  00 b5 64 00  00 b5 06 0c", 0, "deltatime(0) pitchbendrange(5,12)"},
      {"the data entry byte as read", "00 b0 65 00  00 b0 64 00  00 b0 06 80", 0, "deltatime(0) pitchbendrange(0,128)"},
      {"running status in force after it", "00 b0 65 00  00 b0 64 00  00 b0 06 02  00 07 64", 0,
       "deltatime(0) pitchbendrange(0,2) deltatime(0) mainvolume(0,100)"},
      {"one rpn msb before it", "00 b0 65 00  00 b0 65 00  00 b0 64 00  00 b0 06 02", 0,
       "deltatime(0) rpnmsb(0,0) deltatime(0) pitchbendrange(0,2)"},
      {"running status inside", "00 b0 65 00  00 64 00  00 06 02", 0,
       "deltatime(0) rpnmsb(0,0) deltatime(0) rpnlsb(0,0) deltatime(0) dataentry(0,2)"},
      {"another parameter msb", "00 b0 65 05  00 b0 64 00  00 b0 06 02", 0,
       "deltatime(0) rpnmsb(0,5) deltatime(0) rpnlsb(0,0) deltatime(0) dataentry(0,2)"},
      {"another parameter lsb", "00 b0 65 00  00 b0 64 01  00 b0 06 02", 0,
       "deltatime(0) rpnmsb(0,0) deltatime(0) rpnlsb(0,1) deltatime(0) dataentry(0,2)"},
      {"a delta time before the lsb", "00 b0 65 00  01 b0 64 00  00 b0 06 02", 0,
       "deltatime(0) rpnmsb(0,0) deltatime(1) rpnlsb(0,0) deltatime(0) dataentry(0,2)"},
      {"a delta time before the data entry", "00 b0 65 00  00 b0 64 00  01 b0 06 02", 0,
       "deltatime(0) rpnmsb(0,0) deltatime(0) rpnlsb(0,0) deltatime(1) dataentry(0,2)"},
      {"the lsb on another channel", "00 b0 65 00  00 b1 64 00  00 b0 06 02", 0,
       "deltatime(0) rpnmsb(0,0) deltatime(0) rpnlsb(1,0) deltatime(0) dataentry(0,2)"},
      {"another channel", "00 b0 65 00  00 b1 64 00  00 b1 06 02", 0,
       "deltatime(0) rpnmsb(0,0) deltatime(0) rpnlsb(1,0) deltatime(0) dataentry(1,2)"},
      {"the data entry on another channel", "00 b0 65 00  00 b0 64 00  00 b1 06 02", 0,
       "deltatime(0) rpnmsb(0,0) deltatime(0) rpnlsb(0,0) deltatime(0) dataentry(1,2)"},
      {"not a data entry", "00 b0 65 00  00 b0 64 00  00 b0 26 02", 0,
       "deltatime(0) rpnmsb(0,0) deltatime(0) rpnlsb(0,0) deltatime(0) controlchange(0,38,2)"},
      {"fewer than 8 bytes follow", "00 b0 65 00  00 b0 64 00", 0, "deltatime(0) rpnmsb(0,0) deltatime(0) rpnlsb(0,0)"},
      {"under genericcontrollers", "00 b0 65 00  00 b0 64 00  00 b0 06 02", MidiReader::genericcontrollers,
       "deltatime(0) controlchange(0,101,0) deltatime(0) controlchange(0,100,0) deltatime(0) "
       "controlchange(0,6,2)"},
      {"under rawcontrollers", "00 b0 65 00  00 b0 64 00  00 b0 06 02", MidiReader::rawcontrollers,
       "deltatime(0) rawevent(b0,2,65 00) deltatime(0) rawevent(b0,2,64 00) deltatime(0) rawevent(b0,2,06 02)"},
  };
  // Delta times are included because they prove what was consumed: a match leaves one
  // deltatime(0), that of the first message, where separate events leave three.
  expectcases(cases, true);
}

// Wherever the reader's 1024-byte window ends inside the eight bytes, they are seen.
TEST(DecoderControllers, LookAheadAcrossTheWindowEnd) {
  // The count 88 00 is 8 * 128 = 1024, so the filler is one well-formed meta event and the run
  // still ends with 1. It keeps the end of the file far away from the bytes under test.
  const Bytes padding = cat({hex("00 ff 7f 88 00"), Bytes(1024, 0)});  // a second track, beyond any window
  // Every clock takes two bytes, which moves the sequence along in steps of two. The eight bytes
  // looked at begin at file offset 22 + 2 * 500 + 4 = 1026 in the first round and at 1056 in the
  // last. A window that starts with the track data ends at 22 + 1024 = 1046, within that range.
  for (size_t clocks = 500; clocks < 516; ++clocks) {
    Bytes track;
    for (size_t i = 0; i < clocks; ++i) track = cat({track, hex("00 f8")});
    track = cat({track, hex("00 b0 65 00  00 b0 64 00  00 b0 06 02  00 ff 2f 00")});
    TempFile f(smf(1, 96, {track, padding}));
    DecoderRecorder r(f.c_str());
    EXPECT_EQ(r.run(), 1) << clocks;
    // The last calls of the first track.
    const auto end = std::find(r.calls.begin(), r.calls.end(), "trackend(1)");
    // Must stop this test when it fails, since end - 5 would otherwise point before the first
    // call.
    ASSERT_GE(end - r.calls.begin(), 5) << clocks;
    const std::vector<std::string> tail(end - 5, end);
    EXPECT_EQ(tail, (std::vector<std::string>{"timingclock()", "deltatime(0)", "pitchbendrange(0,2)", "deltatime(0)",
                                              "endoftrack()"}))
        << clocks;
  }
}

// ---- System common and real-time messages ----

TEST(DecoderSystemMessages, CommonAndRealTimeBytes) {
  // The song position is sent low byte first: 01 02 gives 1 + 2 * 128 = 257. Raw events without
  // data bytes have length 0 and a null pointer, so a raw handler must not read through its data
  // argument before looking at the length. rawsystem does not admit undefined status bytes: FD
  // fails under it as well.
  const Case cases[] = {
      {"decoded", "00 f2 01 02  00 f3 07  00 f6  00 f8  00 fa  00 fb  00 fc  00 fe", 0,
       "songposition(257) songselect(7) tunerequest() timingclock() songstart() songcontinue() songstop() "
       "activesensing()"},
      {"song position ends", "00 f2 7f 7f  00 f2 00 00", 0, "songposition(16383) songposition(0)"},
      {"raw", "00 f2 01 02  00 f3 07  00 f6  00 f8  00 fa  00 fb  00 fc  00 fe", MidiReader::rawsystem,
       "rawevent(f2,2,01 02) rawevent(f3,1,07) rawevent(f6,0,null) rawevent(f8,0,null) rawevent(fa,0,null) "
       "rawevent(fb,0,null) rawevent(fc,0,null) rawevent(fe,0,null)"},
      {"F1", "00 f1 00", 0, "error(unexpected command byte F1) FAILED"},
      {"F4", "00 f4", 0, "error(unexpected command byte F4) FAILED"},
      {"F5", "00 f5", 0, "error(unexpected command byte F5) FAILED"},
      {"F9", "00 f9", 0, "error(unexpected command byte F9) FAILED"},
      {"FD", "00 fd", MidiReader::rawsystem, "error(unexpected command byte FD) FAILED"},
      {"song position cut short", "00 f2 01", 0, "error(unexpected end of file) FAILED"},
      {"song select cut short", "00 f3", MidiReader::rawsystem, "error(unexpected end of file) FAILED"},
  };
  expectcases(cases);
}

// ---- System exclusive ----

TEST(DecoderSysex, LengthDetectionAndResetRecognition) {
  // The bytes after the status are tried as a count first. It holds if it is not zero, ends within
  // four bytes and has an F7 as the last byte it covers inside the chunk; otherwise the data run
  // from the status to the first F7. In f0 05 41 42 f7 00 f8 the fifth byte is f8, so 05 is data
  // and the length is 4. In f0 01 f7 the count fits and the length is 1. The clock behind nearly
  // every message decodes only if the length was right.
  const Case cases[] = {
      {"GM on, counted", "00 f0 05 7e 7f 09 01 f7  00 f8", 0, "gmsystemon() timingclock()"},
      {"GM on, uncounted", "00 f0 7e 7f 09 01 f7  00 f8", 0, "gmsystemon() timingclock()"},
      {"GM on after F7, counted", "00 f7 05 7e 7f 09 01 f7  00 f8", 0, "gmsystemon() timingclock()"},
      {"GM on after F7, uncounted", "00 f7 7e 7f 09 01 f7  00 f8", 0, "gmsystemon() timingclock()"},
      {"GM device byte is compared in full", "00 f0 05 7e 10 09 01 f7  00 f8", 0,
       "sysex(5,7e 10 09 01 f7) timingclock()"},
      {"GM with one byte more", "00 f0 06 7e 7f 09 01 00 f7  00 f8", 0, "sysex(6,7e 7f 09 01 00 f7) timingclock()"},
      {"GM cut short", "00 f0 04 7e 7f 09 f7  00 f8", 0, "sysex(4,7e 7f 09 f7) timingclock()"},
      {"GS reset, device 10", "00 f0 0a 41 10 42 12 40 00 7f 00 41 f7  00 f8", 0, "gsreset() timingclock()"},
      {"GS reset, device 11", "00 f0 0a 41 11 42 12 40 00 7f 00 41 f7  00 f8", 0, "gsreset() timingclock()"},
      {"GS reset, device 1F", "00 f0 0a 41 1f 42 12 40 00 7f 00 41 f7  00 f8", 0, "gsreset() timingclock()"},
      {"GS reset, device 20", "00 f0 0a 41 20 42 12 40 00 7f 00 41 f7  00 f8", 0,
       "sysex(10,41 20 42 12 40 00 7f 00 41 f7) timingclock()"},
      {"GS reset, device 0F", "00 f0 0a 41 0f 42 12 40 00 7f 00 41 f7  00 f8", 0,
       "sysex(10,41 0f 42 12 40 00 7f 00 41 f7) timingclock()"},
      {"GS reset with a wrong checksum", "00 f0 0a 41 10 42 12 40 00 7f 00 42 f7  00 f8", 0,
       "sysex(10,41 10 42 12 40 00 7f 00 42 f7) timingclock()"},
      {"GS reset 7F", "00 f0 0a 41 16 42 12 40 00 7f 7f 42 f7  00 f8", 0, "gsreset7f() timingclock()"},
      {"XG on, device 10", "00 f0 08 43 10 4c 00 00 7e 00 f7  00 f8", 0, "xgsystemon() timingclock()"},
      {"XG on, device 1A, uncounted", "00 f0 43 1a 4c 00 00 7e 00 f7  00 f8", 0, "xgsystemon() timingclock()"},
      {"XG on, device 20", "00 f0 08 43 20 4c 00 00 7e 00 f7  00 f8", 0,
       "sysex(8,43 20 4c 00 00 7e 00 f7) timingclock()"},
      {"another message", "00 f0 03 41 42 f7  00 f8", 0, "sysex(3,41 42 f7) timingclock()"},
      {"another message after F7", "00 f7 03 41 42 f7  00 f8", 0, "sysex(3,41 42 f7) timingclock()"},
      {"uncounted", "00 f0 41 42 f7  00 f8", 0, "sysex(3,41 42 f7) timingclock()"},
      {"uncounted, its first byte read as a count", "00 f0 01 f7  00 f8", 0, "sysex(1,f7) timingclock()"},
      {"a zero count is no count", "00 f0 00 f7  00 f8", 0, "sysex(2,00 f7) timingclock()"},
      {"a count that misses its F7", "00 f0 05 41 42 f7  00 f8", 0, "sysex(4,05 41 42 f7) timingclock()"},
      {"a count beyond the chunk", "00 f0 7f 41 f7  00 f8", 0, "sysex(3,7f 41 f7) timingclock()"},
      {"two-byte count", "00 f0 80 03 41 42 f7  00 f8", 0, "sysex(3,41 42 f7) timingclock()"},
      {"three-byte count", "00 f0 80 80 03 41 42 f7  00 f8", 0, "sysex(3,41 42 f7) timingclock()"},
      {"four-byte count", "00 f0 80 80 80 03 41 42 f7  00 f8", 0, "sysex(3,41 42 f7) timingclock()"},
      {"no count in four bytes", "00 f0 81 82 83 84 f7  00 f8", 0, "sysex(5,81 82 83 84 f7) timingclock()"},
      {"no F7 in the chunk", "00 f0 41 42", 0, "error(end of sysex not found) FAILED"},
      {"under genericsysex", "00 f0 05 7e 7f 09 01 f7  00 f8", MidiReader::genericsysex,
       "sysex(5,7e 7f 09 01 f7) timingclock()"},
      {"rawsystem alone still recognises", "00 f0 05 7e 7f 09 01 f7  00 f0 03 41 42 f7  00 f8", MidiReader::rawsystem,
       "gmsystemon() sysex(3,41 42 f7) rawevent(f8,0,null)"},
      {"rawsystem with genericsysex", "00 f0 05 7e 7f 09 01 f7  00 f7 03 41 42 f7  00 f8",
       MidiReader::rawsystem | MidiReader::genericsysex,
       "rawevent(f0,5,7e 7f 09 01 f7) rawevent(f0,3,41 42 f7) rawevent(f8,0,null)"},
  };
  expectcases(cases);
}

TEST(DecoderSysex, CountsOfEveryRange) {
  // The values lie on both sides of the steps in the size of the count: 127 is the largest in one
  // byte, 128 needs two (81 00), 16383 is the largest in two and 16384 needs three (81 80 00).
  for (uint32_t length : {127u, 128u, 200u, 16383u, 16384u, 20000u}) {
    const Bytes event = sysexevent(length);
    // Counted from the end, so the status and a count of any size are left out.
    Bytes data(event.end() - length, event.end());
    // Read from memory, where even 20000 bytes are passed to sysex directly; from a file the same
    // event would go to sysexinfile.
    EXPECT_EQ(decode(cat({hex("00"), event, hex("00 f8")})),
              "sysex(" + std::to_string(length) + "," + dump(data) + ") timingclock()")
        << length;
  }
}

// A chunk that ends before the F7: neither by a count nor by the scan is an
// F7 of the next chunk taken.
TEST(DecoderSysex, NotFoundLeavesThePositionAfterTheStatus) {
  // Behind the count come 41, the eight bytes of the next MTrk header, and 00 f0 f7: 1 + 8 + 3 =
  // 12, so the twelfth byte is an F7, but one outside the chunk. The note inside the text runs
  // from # to the line break, which must therefore stay.
  Bytes file = smf(1, 96, {hex("00 f0 0c 41  # the count 12 points at the F7 of the next chunk\n"), hex("00 f0 f7")});
  DecoderRecorder r(file.data(), static_cast<int32_t>(file.size()), 0);
  const int16_t ok = r.run();
  EXPECT_EQ(eventcalls(r, ok), "error(end of sysex not found) FAILED");
  // The event starts at the F0. The position is one further on, so neither the attempt to read a
  // count nor the scan has left it moved.
  EXPECT_EQ(r.eventstart(), trackdata + 1);
  EXPECT_EQ(r.pos(), trackdata + 2);
}

// Reads the data handed over as stream, position and length, and leaves the
// stream somewhere else, as a handler may.
class StreamReader : public DecoderRecorder {
 public:
  using DecoderRecorder::DecoderRecorder;
  // The bytes of the latest call only, as fetch replaces them. It stays empty when no handler was
  // given a stream, which is what the rows with empty handedover bytes check.
  Bytes read;
  void sysexinfile(FILE* stream, int32_t pos, int32_t length) override {
    DecoderRecorder::sysexinfile(stream, pos, length);
    fetch(stream, pos, length);
  }
  void metainfile(int16_t type, FILE* stream, int32_t pos, int32_t length) override {
    DecoderRecorder::metainfile(type, stream, pos, length);
    fetch(stream, pos, length);
  }
  void rawinfile(int16_t code, FILE* stream, int32_t pos, int32_t length) override {
    DecoderRecorder::rawinfile(code, stream, pos, length);
    fetch(stream, pos, length);
  }

 private:
  // Does what a handler is allowed to do with the stream: seek to the data, read them, and not
  // restore the position.
  void fetch(FILE* stream, int32_t pos, int32_t length) {
    read.assign(static_cast<size_t>(length), 0);
    std::fseek(stream, pos, SEEK_SET);
    // Cut to what was really read, so a wrong position near the end of the file shows as missing
    // bytes and not as zeros.
    read.resize(std::fread(read.data(), 1, read.size(), stream));
    // Moves the stream away on purpose. The reader has to find its own place again, or the timing
    // clock and End of Track behind the data would not decode.
    std::fseek(stream, 0, SEEK_SET);
  }
};

struct WindowCase {
  const char* name;
  Bytes event;  // after a zero delta time; followed by a timing clock and End of Track
  uint16_t options;
  // All calls of the track, with those of the two events that expectwindowcases puts behind the
  // one under test.
  std::string calls;
  Bytes handedover;  // the bytes found in the stream at the handler's position
};

void expectwindowcases(const std::vector<WindowCase>& cases) {
  for (const WindowCase& c : cases) {
    // The clock and End of Track also keep the data away from the end of the file. Data that end
    // there go by the stream however short they are, as DataEndingWithTheFile shows, and the size
    // would no longer decide.
    TempFile f(smf(0, 96, {cat({hex("00"), c.event, hex("00 f8  00 ff 2f 00")})}));
    StreamReader r(f.c_str());
    r.setoptions(c.options);
    const int16_t ok = r.run();
    EXPECT_EQ(eventcalls(r, ok), c.calls) << c.name;
    EXPECT_EQ(r.read, c.handedover) << c.name;
  }
}

TEST(DecoderSysex, DataAsLargeAsTheWindowStayInTheFile) {
  // System exclusive data move to the stream at exactly 1024 bytes; 1023 are still handed over in
  // memory. The raw rows expect the code f0 for a message that began with F7 too. rawsystem by
  // itself is enough for rawinfile here, while a message that fits the window needs genericsysex
  // in addition to become a rawevent.
  const Bytes shorter = sysexevent(1023), aslong = sysexevent(1024), aslongf7 = sysexevent(1024, 0xF7);
  // 16384 is the smallest length with a three-byte count, so its data begin one byte later than
  // those of the other rows.
  const Bytes threebytecount = sysexevent(16384);
  // The expected bytes begin after the status and the two-byte count 88 00.
  const Bytes longdata(aslong.begin() + 3, aslong.end());
  // 22 + 1 + 3 = 26, an offset from the start of the file and not of the track.
  const int32_t datapos = trackdata + 1 + 3;  // delta, status and a two-byte count
  const std::string infile = std::to_string(datapos) + ",1024)";
  expectwindowcases({
      {"one byte shorter",
       shorter,
       0,
       "sysex(1023," + dump(Bytes(shorter.begin() + 3, shorter.end())) + ") timingclock() endoftrack()",
       {}},
      {"as long", aslong, 0, "sysexinfile(stream," + infile + " timingclock() endoftrack()", longdata},
      {"as long after F7", aslongf7, 0, "sysexinfile(stream," + infile + " timingclock() endoftrack()", longdata},
      {"as long, raw", aslong, MidiReader::rawsystem,
       "rawinfile(f0,stream," + infile + " rawevent(f8,0,null) rawevent(ff,2,2f 00)", longdata},
      {"as long after F7, raw", aslongf7, MidiReader::rawsystem | MidiReader::genericsysex,
       "rawinfile(f0,stream," + infile + " rawevent(f8,0,null) rawevent(ff,2,2f 00)", longdata},
      {"a three-byte count", threebytecount, 0,
       "sysexinfile(stream," + std::to_string(datapos + 1) + ",16384) timingclock() endoftrack()",
       Bytes(threebytecount.begin() + 4, threebytecount.end())},
  });
}

// Data that end with the file count as too large for the window: from a file
// they go by the stream; a block of memory has no stream and passes them on.
TEST(DecoderSysex, DataEndingWithTheFile) {
  // Each track is run twice, once from a file and once from memory. The positions follow from the
  // layout: 22 + delta + status + count = 25 for the system exclusive data, and one more for the
  // meta event because of its type byte. The text with no option bits is decoded from both, so
  // being last in the file matters only for the events passed on undecoded.
  struct {
    const char* track;
    uint16_t options;
    const char* fromfile;
    const char* frommemory;
  } cases[] = {
      {"00 f0 03 41 42 f7", 0, "sysexinfile(stream,25,3)", "sysex(3,41 42 f7)"},
      {"00 ff 03 02 41 42", MidiReader::genericmeta, "metainfile(03,stream,26,2)", "metaevent(03,2,41 42)"},
      {"00 ff 03 02 41 42", 0, "metatext(3,2,trackname,AB)", "metatext(3,2,trackname,AB)"},
  };
  for (const auto& c : cases) {
    // Nothing may follow the event here; one more byte after it would take away the condition
    // being tested.
    TempFile f(smf(0, 96, {hex(c.track)}));
    StreamReader r(f.c_str());
    r.setoptions(c.options);
    const int16_t ok = r.run();
    EXPECT_EQ(eventcalls(r, ok), c.fromfile) << c.track;
    EXPECT_EQ(decode(c.track, c.options), c.frommemory) << c.track;
  }
}

// ---- Meta events ----

TEST(DecoderMeta, EveryTypeWithRightAndWrongLengths) {
  // A known type with an unexpected length mostly falls back to metaevent with its data untouched.
  // Tempo does not: it takes three bytes, 7 * 65536 + 161 * 256 + 32 = 500000, and the event still
  // ends where the count says. With a count of 2 the third byte, 20, is therefore read again as
  // the delta time of the clock. The SMPTE byte 61 splits into 3 in the upper bits and hour 1 in
  // the lower five, and the sharps or flats are signed, so fd is -3.
  const Case cases[] = {
      {"sequence number", "00 ff 00 02 01 02", 0, "sequencenumber(258)"},
      {"sequence number of 1 byte", "00 ff 00 01 05", 0, "metaevent(00,1,05)"},
      {"sequence number of no bytes", "00 ff 00 00  00 f8", 0, "metaevent(00,0,) timingclock()"},
      {"texts 1 to 7",
       "00 ff 01 01 61  00 ff 02 01 62  00 ff 03 04 54 65 73 74  00 ff 04 01 64  00 ff 05 01 65  00 ff 06 01 66  "
       "00 ff 07 01 67",
       0,
       "metatext(1,1,text,a) metatext(2,1,copyright,b) metatext(3,4,trackname,Test) metatext(4,1,instrument,d) "
       "metatext(5,1,lyric,e) metatext(6,1,marker,f) metatext(7,1,cuepoint,g)"},
      {"texts 8 to 15 have no kind", "00 ff 08 01 68  00 ff 0f 02 69 6a", 0,
       "metatext(8,1,null,h) metatext(15,2,null,ij)"},
      {"an empty text", "00 ff 05 00  00 f8", 0, "metatext(5,0,lyric,) timingclock()"},
      {"type 10 is no text", "00 ff 10 01 41", 0, "metaevent(10,1,41)"},
      {"channel prefix", "00 ff 20 01 05", 0, "channelprefix(5)"},
      {"channel prefix of 2 bytes", "00 ff 20 02 05 06", 0, "metaevent(20,2,05 06)"},
      {"midi port", "00 ff 21 01 81", 0, "midiport(129)"},
      {"midi port of no bytes", "00 ff 21 00  00 f8", 0, "metaevent(21,0,) timingclock()"},
      {"end of track", "00 ff 2f 00", 0, "endoftrack()"},
      {"end of track with data counts them as garbage", "00 ff 2f 01 00", 0,
       "warning(1 bytes garbage at end of track 1) endoftrack()"},
      {"tempo", "00 ff 51 03 07 a1 20", 0, "tempo(500000)"},
      {"tempo of 4 bytes ends after them", "00 ff 51 04 07 a1 20 00  00 f8", 0, "tempo(500000) timingclock()"},
      {"tempo of 2 bytes reads on", "00 ff 51 02 07 a1  20 f8", 0, "tempo(500000) timingclock()"},
      {"smpte offset", "00 ff 54 05 61 02 03 04 05", 0, "smpteoffset(3,1,2,3,4,5)"},
      {"smpte offset of 4 bytes", "00 ff 54 04 61 02 03 04", 0, "metaevent(54,4,61 02 03 04)"},
      {"time signature", "00 ff 58 04 06 03 18 08", 0, "timesignature(6,8,24,8)"},
      {"time signature of 3 bytes", "00 ff 58 03 06 03 18", 0, "metaevent(58,3,06 03 18)"},
      {"time signature of 5 bytes", "00 ff 58 05 06 03 18 08 00", 0, "metaevent(58,5,06 03 18 08 00)"},
      {"key signature", "00 ff 59 02 fd 01  00 ff 59 02 07 00  00 ff 59 02 f9 00", 0,
       "keysignature(-3,1) keysignature(7,0) keysignature(-7,0)"},
      {"key signature out of range", "00 ff 59 02 08 00  00 ff 59 02 f8 00  00 ff 59 02 00 02  00 ff 59 02 00 ff", 0,
       "metaevent(59,2,08 00) metaevent(59,2,f8 00) metaevent(59,2,00 02) metaevent(59,2,00 ff)"},
      {"key signature of 3 bytes", "00 ff 59 03 00 00 00", 0, "metaevent(59,3,00 00 00)"},
      {"sequencer specific", "00 ff 7f 03 00 01 02", 0, "metaevent(7f,3,00 01 02)"},
      {"unknown type", "00 ff 60 02 01 02", 0, "metaevent(60,2,01 02)"},
      {"a count of two bytes", "00 ff 01 80 01 41  00 f8", 0, "metatext(1,1,text,A) timingclock()"},
      {"type byte missing", "00 ff", 0,
       "error(unexpected end of file) error(unexpected end of file) "
       "error(unexpected end of file) FAILED"},
      {"generic", "00 ff 51 03 07 a1 20  00 ff 03 01 41  00 ff 59 02 00 00", MidiReader::genericmeta,
       "metaevent(51,3,07 a1 20) metaevent(03,1,41) metaevent(59,2,00 00)"},
      {"generic keeps end of track", "00 ff 2f 00  00 f8", MidiReader::genericmeta,
       "warning(2 bytes garbage at end of track 1) endoftrack() timingclock()"},
      {"raw", "00 ff 03 01 41  00 ff 01 80 01 41  00 ff 2f 00  00 f8", MidiReader::rawsystem,
       "rawevent(ff,3,03 01 41) rawevent(ff,4,01 80 01 41) rawevent(ff,2,2f 00) rawevent(f8,0,null)"},
      {"raw before generic", "00 ff 03 01 41", MidiReader::rawsystem | MidiReader::genericmeta,
       "rawevent(ff,3,03 01 41)"},
  };
  expectcases(cases);
}

TEST(DecoderMeta, TempoIsStoredBeforeTheHandlerIsCalled) {
  // 06 1a 80 is 6 * 65536 + 26 * 256 + 128 = 400000, and the second event gives 1. Stored too
  // late, the list would read 500000, 400000. The second value also shows that each event replaces
  // the one before.
  Bytes file = smf(0, 96, {hex("00 ff 51 03 06 1a 80  00 ff 51 03 00 00 01")});
  DecoderRecorder r(file.data(), static_cast<int32_t>(file.size()), 0);
  EXPECT_EQ(r.run(), 1);
  EXPECT_EQ(r.storedtempo, (std::vector<uint32_t>{400000, 1}));
}

// The stored exponent is one byte; powers that a 16-bit denominator cannot
// hold are no time signature the handler could use.
TEST(DecoderMeta, TimeSignatureForEveryExponent) {
  // Every value the byte can take is tried, so a shift by a large exponent cannot slip through as
  // some small denominator.
  for (int exponent = 0; exponent < 256; ++exponent) {
    const Bytes track = {0x00, 0xFF, 0x58, 0x04, 0x03, static_cast<uint8_t>(exponent), 0x18, 0x08};
    // Only the chosen branch is evaluated, so the shift here never goes beyond 1 << 14 = 16384.
    // The next power, 32768, no longer fits a signed 16-bit value, whose largest is 32767, and
    // such an event is expected as an undecoded metaevent.
    const std::string expected =
        exponent <= 14 ? "timesignature(3," + std::to_string(1 << exponent) + ",24,8)"
                       : "metaevent(58,4," + dump({0x03, static_cast<uint8_t>(exponent), 0x18, 0x08}) + ")";
    EXPECT_EQ(decode(track), expected) << exponent;
  }
  // The edges once more with results written out by hand, so that a mistake in the formula above
  // cannot agree with the same mistake in the decoder.
  EXPECT_EQ(decode("00 ff 58 04 04 00 18 08"), "timesignature(4,1,24,8)");
  EXPECT_EQ(decode("00 ff 58 04 04 0e 18 08"), "timesignature(4,16384,24,8)");
  EXPECT_EQ(decode("00 ff 58 04 04 0f 18 08"), "metaevent(58,4,04 0f 18 08)");
  EXPECT_EQ(decode("00 ff 58 04 04 ff 18 08"), "metaevent(58,4,04 ff 18 08)");
}

TEST(DecoderMeta, GarbageAfterEndOfTrackIsDecodedToo) {
  // Only the second track has bytes behind its End of Track: a delta time and c0 05, three in all.
  // The warning comes before endoftrack and counts tracks from 1, and the program change is still
  // reported after it.
  Bytes file = smf(1, 96, {hex("00 ff 2f 00"), hex("00 ff 2f 00  00 c0 05")});
  DecoderRecorder r(file.data(), static_cast<int32_t>(file.size()), 0);
  const int16_t ok = r.run();
  EXPECT_EQ(eventcalls(r, ok),
            "endoftrack() warning(3 bytes garbage at end of track 2) endoftrack() programchange(0,5)");
}

// A text event: status, type 01, a two-byte count and length letters.
Bytes textevent(uint32_t length) { return cat({hex("ff 01"), varlen(length), Bytes(length, 'x')}); }

TEST(DecoderMeta, DataLargerThanTheWindowStayInTheFile) {
  // 22 + 1 + 2 + 2 = 27.
  const int32_t datapos = trackdata + 1 + 2 + 2;  // delta, FF 01 and a two-byte count
  const std::string text1024(1024, 'x');
  // The limits differ by the way the event is delivered. A decoded text may fill the window, so
  // 1024 bytes arrive as metatext and 1025 go to the stream; a generic event goes there from 1024
  // on. For a raw event the type byte and the count are part of the data: 1 + 2 + 1021 = 1024
  // still fits and 1022 letters make 1025. Its position is that of the type byte, directly after
  // the FF.
  expectwindowcases({
      {"as long as the window",
       textevent(1024),
       0,
       "metatext(1,1024,text," + text1024 + ") timingclock() endoftrack()",
       {}},
      {"one byte more", textevent(1025), 0,
       "metainfile(01,stream," + std::to_string(datapos) + ",1025) timingclock() endoftrack()", Bytes(1025, 'x')},
      {"generic, one byte shorter",
       textevent(1023),
       MidiReader::genericmeta,
       "metaevent(01,1023," + dump(Bytes(1023, 'x')) + ") timingclock() endoftrack()",
       {}},
      {"generic, as long", textevent(1024), MidiReader::genericmeta,
       "metainfile(01,stream," + std::to_string(datapos) + ",1024) timingclock() endoftrack()", Bytes(1024, 'x')},
      // The raw event also holds the type byte and the count.
      {"raw, as long with type and count",
       textevent(1021),
       MidiReader::rawsystem,
       "rawevent(ff,1024," + dump(cat({hex("01 87 7d"), Bytes(1021, 'x')})) +
           ") rawevent(f8,0,null) rawevent(ff,2,2f 00)",
       {}},
      {"raw, one byte more", textevent(1022), MidiReader::rawsystem,
       "rawinfile(ff,stream," + std::to_string(trackdata + 2) + ",1025) rawevent(f8,0,null) rawevent(ff,2,2f 00)",
       cat({hex("01 87 7e"), Bytes(1022, 'x')})},
  });
}

// ---- Option bits ----

TEST(DecoderOptions, ChannelBitsSendTheirEventsRaw) {
  // One message of each channel kind, so every row shows both what its bit changes and that the
  // other events stay as they were.
  const char* track = "00 90 3c 40  00 80 3c 40  00 a0 3c 10  00 b0 07 64  00 c0 05  00 d0 20  00 e0 00 40";
  // rawnotes covers note on and note off together. The empty text for skiptracks also says that
  // the run succeeded, because a failed one would end in " FAILED".
  const Case cases[] = {
      {"none", track, 0,
       "noteon(0,60,64) noteoff(0,60,64) polypressure(0,60,16) mainvolume(0,100) programchange(0,5) "
       "channelpressure(0,32) pitchbend(0,8192)"},
      {"system bits change nothing here", track, everysystembit,
       "noteon(0,60,64) noteoff(0,60,64) polypressure(0,60,16) mainvolume(0,100) programchange(0,5) "
       "channelpressure(0,32) pitchbend(0,8192)"},
      {"genericcontrollers", track, MidiReader::genericcontrollers,
       "noteon(0,60,64) noteoff(0,60,64) polypressure(0,60,16) controlchange(0,7,100) programchange(0,5) "
       "channelpressure(0,32) pitchbend(0,8192)"},
      {"rawnotes", track, MidiReader::rawnotes,
       "rawevent(90,2,3c 40) rawevent(80,2,3c 40) polypressure(0,60,16) mainvolume(0,100) programchange(0,5) "
       "channelpressure(0,32) pitchbend(0,8192)"},
      {"rawpolypressure", track, MidiReader::rawpolypressure,
       "noteon(0,60,64) noteoff(0,60,64) rawevent(a0,2,3c 10) mainvolume(0,100) programchange(0,5) "
       "channelpressure(0,32) pitchbend(0,8192)"},
      {"rawcontrollers", track, MidiReader::rawcontrollers,
       "noteon(0,60,64) noteoff(0,60,64) polypressure(0,60,16) rawevent(b0,2,07 64) programchange(0,5) "
       "channelpressure(0,32) pitchbend(0,8192)"},
      {"rawcontrollers before genericcontrollers", track, MidiReader::rawcontrollers | MidiReader::genericcontrollers,
       "noteon(0,60,64) noteoff(0,60,64) polypressure(0,60,16) rawevent(b0,2,07 64) programchange(0,5) "
       "channelpressure(0,32) pitchbend(0,8192)"},
      {"rawprograms", track, MidiReader::rawprograms,
       "noteon(0,60,64) noteoff(0,60,64) polypressure(0,60,16) mainvolume(0,100) rawevent(c0,1,05) "
       "channelpressure(0,32) pitchbend(0,8192)"},
      {"rawchannelpressure", track, MidiReader::rawchannelpressure,
       "noteon(0,60,64) noteoff(0,60,64) polypressure(0,60,16) mainvolume(0,100) programchange(0,5) "
       "rawevent(d0,1,20) pitchbend(0,8192)"},
      {"rawpitchbend", track, MidiReader::rawpitchbend,
       "noteon(0,60,64) noteoff(0,60,64) polypressure(0,60,16) mainvolume(0,100) programchange(0,5) "
       "channelpressure(0,32) rawevent(e0,2,00 40)"},
      {"all of them", track, everychannelbit,
       "rawevent(90,2,3c 40) rawevent(80,2,3c 40) rawevent(a0,2,3c 10) rawevent(b0,2,07 64) rawevent(c0,1,05) "
       "rawevent(d0,1,20) rawevent(e0,2,00 40)"},
      {"skiptracks", track, MidiReader::skiptracks, ""},
  };
  expectcases(cases);
}

TEST(DecoderOptions, SystemBitsAndTheirPrecedence) {
  // Holds a recognised reset and an ordinary system exclusive message as well as a text and a
  // tempo, because the bits treat them differently.
  const char* track =
      "00 f2 01 02  00 f8  00 ff 03 01 41  00 ff 51 03 07 a1 20  00 f0 05 7e 7f 09 01 f7  00 f0 03 41 42 f7  "
      "00 ff 2f 00";
  // rawsystem wins over genericmeta, so adding the latter changes nothing. It leaves these short
  // system exclusive messages decoded unless genericsysex is set too; then both, the reset
  // included, come as raw events. End of Track becomes raw under rawsystem but stays endoftrack
  // under genericmeta.
  const Case cases[] = {
      {"none", track, 0,
       "songposition(257) timingclock() metatext(3,1,trackname,A) tempo(500000) gmsystemon() sysex(3,41 42 f7) "
       "endoftrack()"},
      {"channel bits change nothing here", track, everychannelbit,
       "songposition(257) timingclock() metatext(3,1,trackname,A) tempo(500000) gmsystemon() sysex(3,41 42 f7) "
       "endoftrack()"},
      {"genericmeta", track, MidiReader::genericmeta,
       "songposition(257) timingclock() metaevent(03,1,41) metaevent(51,3,07 a1 20) gmsystemon() "
       "sysex(3,41 42 f7) endoftrack()"},
      {"genericsysex", track, MidiReader::genericsysex,
       "songposition(257) timingclock() metatext(3,1,trackname,A) tempo(500000) sysex(5,7e 7f 09 01 f7) "
       "sysex(3,41 42 f7) endoftrack()"},
      {"rawsystem", track, MidiReader::rawsystem,
       "rawevent(f2,2,01 02) rawevent(f8,0,null) rawevent(ff,3,03 01 41) rawevent(ff,5,51 03 07 a1 20) "
       "gmsystemon() sysex(3,41 42 f7) rawevent(ff,2,2f 00)"},
      {"rawsystem before genericmeta", track, MidiReader::rawsystem | MidiReader::genericmeta,
       "rawevent(f2,2,01 02) rawevent(f8,0,null) rawevent(ff,3,03 01 41) rawevent(ff,5,51 03 07 a1 20) "
       "gmsystemon() sysex(3,41 42 f7) rawevent(ff,2,2f 00)"},
      {"rawsystem with genericsysex", track, MidiReader::rawsystem | MidiReader::genericsysex,
       "rawevent(f2,2,01 02) rawevent(f8,0,null) rawevent(ff,3,03 01 41) rawevent(ff,5,51 03 07 a1 20) "
       "rawevent(f0,5,7e 7f 09 01 f7) rawevent(f0,3,41 42 f7) rawevent(ff,2,2f 00)"},
      {"genericmeta with genericsysex", track, MidiReader::genericmeta | MidiReader::genericsysex,
       "songposition(257) timingclock() metaevent(03,1,41) metaevent(51,3,07 a1 20) sysex(5,7e 7f 09 01 f7) "
       "sysex(3,41 42 f7) endoftrack()"},
  };
  expectcases(cases);
}

// A raw Set Tempo is not decoded: the reader's tempo stays as it was.
TEST(DecoderOptions, RawTempoIsNotStored) {
  // The event would set 400000 if it were decoded, which differs from the default and so makes a
  // stored value visible.
  Bytes file = smf(0, 96, {hex("00 ff 51 03 06 1a 80")});
  DecoderRecorder r(file.data(), static_cast<int32_t>(file.size()), 0);
  r.setoptions(MidiReader::rawsystem);
  EXPECT_EQ(r.run(), 1);
  // Empty means that the tempo handler was not called at all.
  EXPECT_TRUE(r.storedtempo.empty());
  EXPECT_EQ(r.currenttempo(), 500000u);  // the default from the header
}

// ---- The byte count ----

TEST(DecoderResult, TheBytesOfEachEvent) {
  // The counts leave out the delta time before each event: 90 3c 40 gives 3, the same note by
  // running status 2, and ff 51 04 with its four bytes 7. The pitch bend range is 3 + 8 = 11, with
  // the two inner delta times included because they were consumed with the event.
  Bytes file = smf(0, 96,
                   {hex("00 90 3c 40  00 3c 00  00 ff 01 00  00 ff 51 04 07 a1 20 00  00 f0 03 41 42 f7  "
                        "00 f0 41 42 f7  00 f8  00 f2 01 02  00 b0 65 00 00 b0 64 00 00 b0 06 02  00 c0 05")});
  DecoderRecorder r(file.data(), static_cast<int32_t>(file.size()), 0);
  EXPECT_EQ(r.run(), 1);
  // The pitch bend range also holds the eight bytes it consumed.
  EXPECT_EQ(r.results, (std::vector<int16_t>{3, 2, 3, 7, 5, 4, 1, 3, 11, 2}));
}

// The count is 16 bits wide: an event of 32767 bytes or more gives 32767 and
// is read like any other, whatever its size.
TEST(DecoderResult, EventsOf32767BytesOrMoreGiveTheLimit) {
  // The sizes above 32767 are chosen to expose a count cut to 16 bits: 40000 would turn negative,
  // 65536 would become 0, which is what a failed reading returns, and 65540 would become 4.
  struct {
    uint32_t eventsize;
    int16_t result;
  } cases[] = {{32766, 32766}, {32767, 32767}, {32768, 32767}, {40000, 32767},
               {65535, 32767}, {65536, 32767}, {65540, 32767}, {200000, 32767}};
  for (const auto& c : cases) {
    // Every length in the table lies between 16384 and 2097151 and so has a three-byte count; a
    // smaller size added here would need another subtraction. For 32766 the data are 32762 bytes.
    const uint32_t length = c.eventsize - 1 - 3;  // status, three-byte count
    TempFile f(smf(0, 96, {cat({hex("00"), sysexevent(length), hex("00 ff 2f 00")})}));
    DecoderRecorder r(f.c_str());
    const int16_t ok = r.run();
    // Has to stop the test, because the next check reads the first element.
    ASSERT_FALSE(r.results.empty()) << c.eventsize;
    // The system exclusive event is the first one in the track; the entry after it belongs to End
    // of Track.
    EXPECT_EQ(r.results[0], c.result) << c.eventsize;
    const std::string handled =
        "sysexinfile(stream," + std::to_string(trackdata + 5) + "," + std::to_string(length) + ")";
    // endoftrack shows that the reader went on behind the whole event and did not take the limited
    // count as the distance.
    EXPECT_EQ(eventcalls(r, ok), handled + " endoftrack()") << c.eventsize;
  }
}

// ---- System exclusive helpers ----

TEST(DecoderSysexHelpers, StoredReferenceMessages) {
  // The references are stored without F0 but with their F7. In the GS messages the byte before the
  // F7 is a checksum that brings the sum of the four bytes before it to a multiple of 80: 40 + 00
  // + 7f + 00 + 41 = 100 and 40 + 00 + 7f + 7f + 42 = 180, all in hex.
  EXPECT_EQ(Bytes(gmsystemonmessage, gmsystemonmessage + 5), hex("7e 7f 09 01 f7"));
  EXPECT_EQ(Bytes(gsresetmessage, gsresetmessage + 10), hex("41 10 42 12 40 00 7f 00 41 f7"));
  EXPECT_EQ(Bytes(gsreset7fmessage, gsreset7fmessage + 10), hex("41 10 42 12 40 00 7f 7f 42 f7"));
  EXPECT_EQ(Bytes(xgsystemonmessage, xgsystemonmessage + 8), hex("43 10 4c 00 00 7e 00 f7"));
}

TEST(DecoderSysexHelpers, Matches) {
  // A reference may also begin with its F0, which is then left out of the comparison.
  const uint8_t gmwithf0[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  struct {
    const char* name;
    // Passed without a length, so its F7 is what marks its end; a reference without one must not
    // be used here.
    const uint8_t* reference;
    const char* data;
    // 1 only if the data agree up to and including the F7 and have nothing behind it. For GS and
    // XG the device byte may be 10 to 1F, while GM is compared byte by byte.
    int16_t expected;
  } cases[] = {
      {"GM on", gmsystemonmessage, "7e 7f 09 01 f7", 1},
      {"a reference with its F0", gmwithf0, "7e 7f 09 01 f7", 1},
      {"GM device 10", gmsystemonmessage, "7e 10 09 01 f7", 0},
      {"one byte longer", gmsystemonmessage, "7e 7f 09 01 f7 00", 0},
      {"without F7", gmsystemonmessage, "7e 7f 09 01", 0},
      {"a part of it", gmsystemonmessage, "7e 7f 09", 0},
      {"nothing", gmsystemonmessage, "", 0},
      {"GS device 10", gsresetmessage, "41 10 42 12 40 00 7f 00 41 f7", 1},
      {"GS device 1F", gsresetmessage, "41 1f 42 12 40 00 7f 00 41 f7", 1},
      {"GS device 20", gsresetmessage, "41 20 42 12 40 00 7f 00 41 f7", 0},
      {"GS device 00", gsresetmessage, "41 00 42 12 40 00 7f 00 41 f7", 0},
      {"GS reset is not GS reset 7F", gsreset7fmessage, "41 10 42 12 40 00 7f 00 41 f7", 0},
      {"GS reset 7F device 12", gsreset7fmessage, "41 12 42 12 40 00 7f 7f 42 f7", 1},
      {"XG device 1C", xgsystemonmessage, "43 1c 4c 00 00 7e 00 f7", 1},
      {"XG another model", xgsystemonmessage, "43 10 4d 00 00 7e 00 f7", 0},
  };
  for (const auto& c : cases) {
    const Bytes data = hex(c.data);
    EXPECT_EQ(sysexmatches(c.reference, data.data(), static_cast<uint16_t>(data.size())), c.expected) << c.name;
  }
  // Null data match nothing, even when a length is given with them.
  EXPECT_EQ(sysexmatches(gmsystemonmessage, nullptr, 5), 0);
}

TEST(DecoderSysexHelpers, SizeInMemory) {
  struct {
    // The largest number of bytes to look at, with 0 for no limit; in that case the data must
    // contain an F7.
    uint16_t limit;
    const char* data;
    // The size counts the F7 but not a leading F0. The F0 does use up one byte of the limit: with
    // limit 3, f0 41 42 f7 leaves two bytes and gives 2. A leading F7 is skipped in no such way,
    // it ends the message at once.
    uint16_t expected;
  } cases[] = {
      {0, "41 42 f7 00", 3},
      {0, "f0 41 42 f7", 3},
      {3, "41 42 f7", 3},
      {2, "41 42 f7", 2},
      {4, "f0 41 42 f7", 3},
      {3, "f0 41 42 f7", 2},
      {1, "f0 41 42 f7", 0},  // a bounded message stays bounded once
                              // its F0 is skipped
      {5, "f7 41 f7", 1},
      {0, "7e 7f 09 01 f7", 5},
  };
  // The vector from hex is a temporary that lives until the end of the full expression, so its
  // pointer is valid during the call; stored in a variable before the call, the pointer would
  // dangle.
  for (const auto& c : cases) EXPECT_EQ(sysexsize(c.limit, hex(c.data).data()), c.expected) << c.data << " " << c.limit;
  // Without data the limit comes back unchanged.
  EXPECT_EQ(sysexsize(7, nullptr), 7);
}

TEST(DecoderSysexHelpers, SizeInAFileKeepsTheStreamPosition) {
  // The messages start at offsets 2, 6 and 9, and the file ends after offset 12 without another
  // F7. In the last row only the 42 is left to read, so the result is the limit of 10.
  TempFile f(hex("00 00 f0 41 42 f7  41 42 f7  f0 f7  41 42"));
  FILE* stream = std::fopen(f.c_str(), "rb");
  // The calls to fseek below need an open stream, so the test must not go on without one.
  ASSERT_NE(stream, nullptr);
  struct {
    int32_t pos;
    int32_t limit;
    int32_t expected;
  } cases[] = {
      {2, 10, 3},    // F0 41 42 F7: the F0 is not counted
      {6, 10, 3},    // 41 42 F7
      {6, 1, 1},     // the limit comes first
      {6, 2, 3},     // an F7 right after the limit still ends the message
      {9, 10, 1},    // F0 F7
      {12, 10, 10},  // the end of the file comes first
  };
  for (const auto& c : cases) {
    // Offset 1 is not the start of any case, so a stream left at the message or behind it cannot
    // pass for one that was put back.
    std::fseek(stream, 1, SEEK_SET);
    EXPECT_EQ(sysexsizeinfile(stream, c.pos, c.limit), c.expected) << c.pos;
    EXPECT_EQ(std::ftell(stream), 1) << c.pos;
  }
  std::fclose(stream);
  // A null stream gives the limit, like null data in sysexsize.
  EXPECT_EQ(sysexsizeinfile(nullptr, 0, 9), 9);
}

// ---- Track channel ----

TEST(DecoderTrackChannel, SetChannelTakesMinusOneToFifteen) {
  // No file is needed: setchannel only changes the reader's state. Both ends of the range are
  // included, -1 for no channel and 15 for the highest one.
  DecoderRecorder r;
  for (int16_t channel = -1; channel <= 15; ++channel) {
    r.setchannel(channel);
    EXPECT_EQ(r.trackchannel(), channel);
  }
}

TEST(DecoderTrackChannelDeathTest, SetChannelOutsideTheRangeFailsItsAssertion) {
  // A regular expression for the text the assertion prints. The condition must appear word for
  // word, so rewording it in setchannel breaks this test, while the directory and the place in the
  // file may change. The reader is built inside the macro's statement and so exists only in the
  // process that is meant to die.
  const char* message = "Assertion failed: channel >= -1 && channel <= 15, file .*midireader\\.cpp, line [0-9]+";
  EXPECT_DEATH(DecoderRecorder().setchannel(16), message);
  EXPECT_DEATH(DecoderRecorder().setchannel(-2), message);
}

// ---- A real file ----

// tests/data/allevents.mid was written from tests/data/allevents.csv by
// another program's encoder, with running status wherever it could.
TEST(DecoderEndToEnd, EveryEventOfAThreeTrackFileAtItsTick) {
  // The macro has to expand to a string literal, because it is joined with the rest of the path at
  // compile time.
  const std::string path = CANTORIX_SOURCE_DIR "/tests/data/allevents.mid";
  // The number after @ is the tick of the event, the sum of the delta times so far in its track;
  // header, track start and end, and finished have none. The second number of trackstart is the
  // length of the chunk. The plain Recorder is used here, so volume and pan appear as
  // controlchange.
  const std::string expected =
      "header(1,3,480) "
      // The conductor track: no channel messages.
      "trackstart(1,101,-1) sequencenumber(7)@0 metatext(3,4,trackname,Demo)@0 "
      "metatext(2,10,copyright,(c) nobody)@0 metatext(1,7,text,csvmidi)@0 smpteoffset(3,1,2,3,4,5)@0 "
      "timesignature(3,4,24,8)@0 keysignature(-2,1)@0 tempo(500000)@0 tempo(400000)@960 "
      "metatext(6,5,marker,Verse)@1920 metatext(7,4,cuepoint,Door)@1920 endoftrack()@200000 trackend(1) "
      // The melody on channel 0; the registered parameter comes by running status, so not as one event.
      "trackstart(2,105,0) metatext(3,6,trackname,Melody)@0 metatext(4,5,instrument,Flute)@0 midiport(1)@0 "
      "channelprefix(0)@0 programchange(0,73)@0 controlchange(0,7,100)@0 controlchange(0,10,64)@0 "
      "controlchange(0,101,0)@0 controlchange(0,100,0)@0 controlchange(0,6,2)@0 metatext(5,2,lyric,la)@0 "
      "noteon(0,60,90)@0 pitchbend(0,8192)@240 noteoff(0,60,0)@480 noteon(0,62,80)@480 channelpressure(0,40)@720 "
      "polypressure(0,62,50)@720 noteoff(0,62,0)@960 controlchange(0,64,127)@960 controlchange(0,64,0)@1200 "
      "metaevent(7f,3,00 01 02)@1440 endoftrack()@1440 trackend(2) "
      // Drums on channel 9; the pre-scan stops at the F7 packet before any channel message.
      "trackstart(3,62,-1) gmsystemon()@0 gsreset()@0 sysex(4,43 01 02 f7)@10 sysex(3,01 02 f7)@20 "
      "noteon(9,36,100)@100 noteon(9,42,80)@100 noteoff(9,36,64)@200 noteoff(9,42,64)@200 "
      "metaevent(60,2,01 02)@300 controlchange(9,3,5)@300 endoftrack()@400 trackend(3) finished()";
  Bytes bytes = readfile(path);
  // 14 bytes of MThd, three MTrk headers of 8 and chunks of 101, 105 and 62 bytes make 306. A
  // missing or changed data file is caught here, before three long comparisons fail.
  ASSERT_EQ(bytes.size(), 306u);
  // The same file by three routes: through the window, read whole beforehand, and from a block of
  // memory. All three must give the same calls, whichever way the bytes reach the decoder.
  Recorder fromfile(path.c_str());
  Recorder whole(path.c_str(), nullptr, MidiFile::modereadall);
  Recorder frommemory(bytes.data(), static_cast<int32_t>(bytes.size()), 0);
  for (Recorder* r : {&fromfile, &whole, &frommemory}) {
    // Set before run, since the tick is added to each call as it is logged.
    r->withticks = true;
    EXPECT_EQ(r->run(), 1);
    // Joined here and not with eventcalls, which would drop the header and track calls that this
    // test compares. The delta times are left out because the ticks already show their sums.
    std::string calls;
    for (const std::string& c : r->calls)
      if (c.rfind("deltatime(", 0) != 0) calls += (calls.empty() ? "" : " ") + c;
    EXPECT_EQ(calls, expected);
  }
}

}  // namespace
