/*
 * Drives MidiWriter through its public calls and compares the finished file, byte for byte, with
 * bytes spelled out in hex or built by helpers. Tables of named cases pair a callable with its
 * expected output; parameterized tests hand the callable a fresh writer, let the writer be
 * destroyed and then read the temporary file, because open tracks are closed and lengths patched
 * only by then. Single tests cover state that the bytes don't show, such as positions, track time
 * and warnings. Others run writers that have no file, and the death tests match the assertion text
 * for bad arguments.
 */
#include "midi/midiwriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"

namespace {

using Drive = std::function<void(MidiWriter&)>;
using StreamDrive = std::function<void(MidiWriter&, FILE*)>;

// Runs drive on a writer over a fresh file, destroys the writer (which
// completes the file) and returns the file's bytes.
Bytes written(const Drive& drive) {
  // Declared outside the inner block because the file has to outlive the writer, whose destructor
  // still writes to it.
  TempFile file;
  {
    MidiWriter writer(file.c_str());
    drive(writer);
  }
  return file.contents();
}

// The same inside the one track of a format 0 file at 96 ticks per quarter.
Bytes writtentrack(const Drive& drive) {
  // The track is left open on purpose. The writer's destructor appends the End of Track, which is
  // why every expected track ends in ff 2f 00 even when drive never writes one. The header already
  // states one track, so the count stays 1.
  return written([&](MidiWriter& w) {
    w.writeheader(0, 1, 96);
    w.starttrack();
    drive(w);
  });
}

// Adds the header and track chunk framing, so that a case lists nothing but the events. Format and
// division must stay equal to those in writtentrack.
Bytes onetrack(const Bytes& track) { return smf(0, 96, {track}); }

// A zero delta time followed by the End of Track meta event with length 0. It is defined ahead of
// the case tables because they use it while they are initialised, and globals of one source file
// are initialised in order of definition.
const Bytes endoftrack = hex("00 ff 2f 00");

// Test names of the table rows.
template <class Case>
std::string casename(const testing::TestParamInfo<Case>& row) {
  return row.param.name;
}

// Restores the library-wide switch even when an expectation fails.
struct RunningStatusOff {
  // The destructor sets 1 and not a saved value, so this relies on running status being on by
  // default, as the other cases also expect.
  RunningStatusOff() { userunningstatus = 0; }
  ~RunningStatusOff() { userunningstatus = 1; }
};

// ---------------------------------------------------------------------------
// Whole files: header, track chunks, patched lengths and track count.

struct FileCase {
  // Becomes part of the test's name through casename, so it must be unique within its table and
  // made of letters, digits and underscores only.
  const char* name;
  Drive drive;
  Bytes file;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it a
// failure would show the raw bytes of the struct.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

// Has no members of its own; it ties the parameter type to the suite name that TEST_P and the
// instantiation share.
class MidiWriterFileTest : public testing::TestWithParam<FileCase> {};

TEST_P(MidiWriterFileTest, WritesTheBytes) { EXPECT_EQ(written(GetParam().drive), GetParam().file); }

// The callables run when a test runs, not when the table is built. The varlen rows show seven bits
// per byte with the top bit set on all but the last: 200 is 1 * 128 + 72, hence 81 48. Values
// above 0x0fffffff, the most that four bytes hold, are written as that maximum, ff ff ff 7f.
const FileCase filecases[] = {
    {"EmptyTrackGetsCountAndLength",
     [](MidiWriter& w) {
       // The track count is passed as 0, yet 1 is expected in the file: starting a track updates
       // the header that was written earlier. The length 4 covers the End of Track with its delta
       // time.
       w.writeheader(1, 0, 96);
       w.starttrack();
       w.endtrack();
     },
     hex("4d 54 68 64 00 00 00 06  00 01  00 01  00 60  # count patched to 1\n"
         "4d 54 72 6b 00 00 00 04  00 ff 2f 00")},
    {"HeaderAloneKeepsItsCount", [](MidiWriter& w) { w.writeheader(1, 5, 96); },
     hex("4d 54 68 64 00 00 00 06  00 01  00 05  00 60")},
    {"SecondEndTrackWritesNothing",
     [](MidiWriter& w) {
       // Once the track is closed, another endtrack must neither add a second End of Track nor
       // patch the length again.
       w.writeheader(1, 0, 96);
       w.starttrack();
       w.endtrack();
       w.endtrack();
     },
     smf(1, 96, {endoftrack})},
    {"EndTrackWithoutTrackWritesNothing",
     [](MidiWriter& w) {
       // With no track open there is nothing to close, so the file stays a bare header with a
       // count of 0.
       w.writeheader(1, 0, 96);
       w.endtrack();
     },
     mthd(1, 0, 96)},
    {"StartTrackClosesTheOpenTrack",
     [](MidiWriter& w) {
       // Starting a track while one is open first ends that one, so both chunks come out complete
       // without any endtrack call.
       w.writeheader(1, 0, 480);
       w.starttrack();
       w.writenoteon(0, 60, 100);
       w.starttrack();  // the second track stays open until destruction
       w.writenoteon(1, 62, 100);
     },
     smf(1, 480, {hex("00 90 3c 64  00 ff 2f 00"), hex("00 91 3e 64  00 ff 2f 00")})},
    {"PendingDeltaEndsTheTrackItBelongsTo",
     [](MidiWriter& w) {
       w.writeheader(1, 0, 96);
       w.starttrack();
       w.writenoteon(0, 60, 100);
       // The 5 ticks are still pending when the next track starts. They go into the first track's
       // End of Track as 05 ff 2f 00, and the second track begins again at delta 00.
       w.adddeltatime(5);
       w.starttrack();
       w.writenoteon(0, 60, 100);  // running status does not cross tracks
     },
     smf(1, 96, {hex("00 90 3c 64  05 ff 2f 00"), hex("00 90 3c 64  00 ff 2f 00")})},
    {"HeaderFieldsAsGiven", [](MidiWriter& w) { w.writeheader(2, -1, -7936); },
     hex("4d 54 68 64 00 00 00 06  00 02  ff ff  e1 00  # SMPTE division")},
    // The primitives, on their own at the start of the data.
    {"WriteByteLow8Bits", [](MidiWriter& w) { w.writebyte(0x1ff); }, hex("ff")},
    {"WriteWord", [](MidiWriter& w) { w.writeword(0x1234); }, hex("12 34")},
    {"WriteTripleLow24Bits", [](MidiWriter& w) { w.writetriple(0x12345678); }, hex("34 56 78")},
    {"WriteLong", [](MidiWriter& w) { w.writelong(0x12345678); }, hex("12 34 56 78")},
    {"VarlenZero", [](MidiWriter& w) { w.writevarlen(0); }, hex("00")},
    {"Varlen127", [](MidiWriter& w) { w.writevarlen(127); }, hex("7f")},
    {"Varlen128", [](MidiWriter& w) { w.writevarlen(128); }, hex("81 00")},
    {"Varlen200", [](MidiWriter& w) { w.writevarlen(200); }, hex("81 48")},
    {"Varlen3Bytes", [](MidiWriter& w) { w.writevarlen(0x200000); }, hex("81 80 80 00")},
    {"VarlenLargest", [](MidiWriter& w) { w.writevarlen(0x0fffffff); }, hex("ff ff ff 7f")},
    {"VarlenClampedAt2To28", [](MidiWriter& w) { w.writevarlen(0x10000000); }, hex("ff ff ff 7f")},
    {"VarlenClampedAtMaximum", [](MidiWriter& w) { w.writevarlen(0xffffffff); }, hex("ff ff ff 7f")},
    {"WriteBytesAcrossWindows", [](MidiWriter& w) { w.writebytes(3000, counting(3000).data()); }, counting(3000)},
    {"WriteBytesNullOrEmpty",
     [](MidiWriter& w) {
       // A null pointer with a count and a valid pointer with a count of 0 both leave the file
       // empty.
       w.writebytes(5, nullptr);
       w.writebytes(0, counting(1).data());
     },
     Bytes{}},
    {"SeekBackOverwritesInPlace",
     [](MidiWriter& w) {
       // Seeking back replaces bytes without cutting off what follows: of four 11 bytes, the one
       // at position 1 becomes 22 and the last two remain.
       w.writelong(0x11111111);
       w.seek(1);
       w.writebyte(0x22);
     },
     hex("11 22 11 11")},
    {"SeekBackBeforeTheWindow",
     [](MidiWriter& w) {
       // Enough data is written that position 0 has left the writer's buffer by the time of the
       // seek. The overwrite must leave midilength() at 2000, so that the second seek lands behind
       // the last aa and 66 is appended.
       w.writebytes(2000, Bytes(2000, 0xaa).data());
       w.seek(0);
       w.writebyte(0x55);
       w.seek(w.midilength());
       w.writebyte(0x66);
     },
     cat({hex("55"), Bytes(1999, 0xaa), hex("66")})},
    {"StatusBytesUnderRunningStatus",
     [](MidiWriter& w) {
       // Omission applies to a repeated note status alone. Of the six calls the second writes
       // nothing, while b0 appears twice, and the last 90 is written again because other status
       // bytes came in between.
       w.writestatus(0x90);
       w.writestatus(0x90);  // omitted
       w.writestatus(0xb0);
       w.writestatus(0xb0);  // repeated: not a note status
       w.writestatus(0xff);
       w.writestatus(0x90);
     },
     hex("90 b0 b0 ff 90")},
};

INSTANTIATE_TEST_SUITE_P(Files, MidiWriterFileTest, testing::ValuesIn(filecases), casename<FileCase>);

// ---------------------------------------------------------------------------
// Event encoders: the bytes of the track, End of Track included.

struct TrackCase {
  // Names the test, under the same rules as in FileCase.
  const char* name;
  Drive drive;
  // The events alone, without chunk name and length, since onetrack adds those.
  Bytes track;
};

void PrintTo(const TrackCase& c, std::ostream* os) { *os << c.name; }

class MidiWriterTrackTest : public testing::TestWithParam<TrackCase> {};

TEST_P(MidiWriterTrackTest, WritesTheBytes) { EXPECT_EQ(writtentrack(GetParam().drive), onetrack(GetParam().track)); }

// Some values here are packed. SMPTE rate 3 with hour 1 gives 3 << 5 | 1 = 61, song position 300
// is 2 * 128 + 44 and comes out low part first as 2c 02, and a time signature stores its
// denominator as an exponent, 8 as 03. The count of a system exclusive covers the closing f7 but
// not the leading f0: 2000 data bytes count 2001, which is 15 * 128 + 81, so 8f 51.
const TrackCase trackcases[] = {
    // Delta times.
    {"NoDeltaTime", [](MidiWriter&) {}, hex("00 ff 2f 00")},
    {"Delta96BeforeEndOfTrack", [](MidiWriter& w) { w.adddeltatime(96); }, hex("60 ff 2f 00")},
    {"Delta200BeforeEndOfTrack", [](MidiWriter& w) { w.adddeltatime(200); }, hex("81 48 ff 2f 00")},
    {"DeltaTimesAddUp",
     [](MidiWriter& w) {
       // Delta times are summed until an event uses them: 10 + 20 = 30, written as 1e.
       w.adddeltatime(10);
       w.adddeltatime(20);
       w.writenoteon(0, 60, 100);
     },
     hex("1e 90 3c 64  00 ff 2f 00")},
    {"EveryEventGetsOneDeltaTime",
     [](MidiWriter& w) {
       // The first note uses up the 5 ticks, so the second gets 00. Its status byte is missing
       // because it equals the previous one.
       w.adddeltatime(5);
       w.writenoteon(0, 60, 100);
       w.writenoteon(0, 62, 100);
     },
     hex("05 90 3c 64  00 3e 64  00 ff 2f 00")},
    {"DroppedDeltaTime",
     [](MidiWriter& w) {
       // Dropping discards the pending ticks, so the note starts at 00 and not at 0a.
       w.adddeltatime(10);
       w.dropdeltatime();
       w.writenoteon(0, 60, 100);
     },
     hex("00 90 3c 64  00 ff 2f 00")},
    // Running status.
    {"NoteOnRunningStatus",
     [](MidiWriter& w) {
       w.writenoteon(0, 60, 100);
       w.writenoteon(0, 62, 100);
     },
     hex("00 90 3c 64  00 3e 64  00 ff 2f 00")},
    {"NoteOnOtherChannel",
     [](MidiWriter& w) {
       // The channel is part of the status byte, so 90 followed by 91 is no repetition and both
       // are written.
       w.writenoteon(0, 60, 100);
       w.writenoteon(1, 60, 100);
     },
     hex("00 90 3c 64  00 91 3c 64  00 ff 2f 00")},
    // A note byte with bit 7 set would read back as a status byte.
    {"NoteByteAbove127KeepsItsStatus",
     [](MidiWriter& w) {
       // Normally the second to fourth notes could omit 90. For 0x80 and 0x81 it has to stay, or a
       // reader would take the note byte for a new status. The zero velocity Note Offs are written
       // as Note Ons, so the final one can omit the status again and leaves just 3c 00.
       w.writenoteon(0, 60, 100);
       w.writenoteon(0, 0x80, 100);
       w.writenoteoff(0, 0x81, 0);
       w.writenoteoff(0, 60, 0);
     },
     hex("00 90 3c 64  00 90 80 64  00 90 81 00  00 3c 00  00 ff 2f 00")},
    {"RawNoteByteAbove127KeepsItsStatus",
     [](MidiWriter& w) {
       // The same rule for raw events, where the first data byte decides: 3c would allow omission,
       // 90 does not.
       const uint8_t first[] = {0x3c, 0x64}, second[] = {0x90, 0x64};
       w.writerawevent(0x90, 2, first);
       w.writerawevent(0x90, 2, second);
     },
     hex("00 90 3c 64  00 90 90 64  00 ff 2f 00")},
    {"ProgramChangeRepeatsStatus",
     [](MidiWriter& w) {
       // Both messages have status c0, yet it is repeated: running status is used for note
       // messages and not for this one.
       w.writeprogramchange(0, 5);
       w.writeprogramchange(0, 6);
     },
     hex("00 c0 05  00 c0 06  00 ff 2f 00")},
    {"MetaEventBreaksRunningStatus",
     [](MidiWriter& w) {
       // A meta event cancels running status, so the second note needs its 90 although the channel
       // is unchanged. 500000 microseconds are 07 a1 20 in hex.
       w.writenoteon(0, 60, 100);
       w.writetempo(500000);
       w.writenoteon(0, 62, 100);
     },
     hex("00 90 3c 64  00 ff 51 03 07 a1 20  00 90 3e 64  00 ff 2f 00")},
    {"RealTimeByteBreaksRunningStatus",
     [](MidiWriter& w) {
       // The one-byte f8 message also makes the next note repeat its status.
       w.writenoteon(0, 60, 100);
       w.writetimingclock();
       w.writenoteon(0, 62, 100);
     },
     hex("00 90 3c 64  00 f8  00 90 3e 64  00 ff 2f 00")},
    {"RunningStatusSwitchedOff",
     [](MidiWriter& w) {
       // Lives until the end of the lambda, so the three notes are written with the switch off.
       // The writer still remembers the last status then: the Note Off picks the Note On form from
       // it, but writes the 90 out in full.
       RunningStatusOff off;
       w.writenoteon(0, 60, 100);
       w.writenoteon(0, 62, 100);
       w.writenoteoff(0, 60, 0);  // still in the Note On form
     },
     hex("00 90 3c 64  00 90 3e 64  00 90 3c 00  00 ff 2f 00")},
    // Channel messages.
    {"NoteOffForms",
     [](MidiWriter& w) {
       // After a Note On, a Note Off with velocity 0 becomes a Note On with velocity 0, which lets
       // it share the status byte. This holds on another channel too, where 91 has to be written.
       // A release velocity of 64 can't be expressed that way and forces a real 81 message.
       w.writenoteon(0, 60, 100);
       w.writenoteoff(0, 60, 0);
       w.writenoteoff(1, 60, 0);
       w.writenoteoff(1, 60, 64);
     },
     hex("00 90 3c 64  00 3c 00  00 91 3c 00  00 81 3c 40  00 ff 2f 00")},
    {"NoteOffFirstInTrack", [](MidiWriter& w) { w.writenoteoff(0, 60, 0); }, hex("00 80 3c 00  00 ff 2f 00")},
    {"NoteOffAfterControlChange",
     [](MidiWriter& w) {
       // The last status is b0 and not a Note On, so the Note On form would gain nothing and a
       // plain 80 is written.
       w.writecontrolchange(0, 7, 100);
       w.writenoteoff(0, 60, 0);
     },
     hex("00 b0 07 64  00 80 3c 00  00 ff 2f 00")},
    {"NoteOffRunningStatus",
     [](MidiWriter& w) {
       // Real Note Offs use running status as well: the second 83 is omitted.
       w.writenoteoff(3, 60, 64);
       w.writenoteoff(3, 62, 64);
     },
     hex("00 83 3c 40  00 3e 40  00 ff 2f 00")},
    {"PolyPressure", [](MidiWriter& w) { w.writepolypressure(2, 60, 32); }, hex("00 a2 3c 20  00 ff 2f 00")},
    {"ControlChange", [](MidiWriter& w) { w.writecontrolchange(3, 7, 100); }, hex("00 b3 07 64  00 ff 2f 00")},
    {"ProgramChange", [](MidiWriter& w) { w.writeprogramchange(4, 5); }, hex("00 c4 05  00 ff 2f 00")},
    {"ChannelPressure", [](MidiWriter& w) { w.writechannelpressure(5, 64); }, hex("00 d5 40  00 ff 2f 00")},
    {"PitchBendCentre", [](MidiWriter& w) { w.writepitchbend(0, 8192); }, hex("00 e0 00 40  00 ff 2f 00")},
    {"PitchBendHighest", [](MidiWriter& w) { w.writepitchbend(15, 16383); }, hex("00 ef 7f 7f  00 ff 2f 00")},
    {"PitchBendNegativeAsUnsigned", [](MidiWriter& w) { w.writepitchbend(0, -8192); },
     hex("00 e0 00 40  00 ff 2f 00  # 0xe000: bits 7-13 are 40")},
    {"DataBytesNotMasked", [](MidiWriter& w) { w.writenoteon(0, 200, 300); },
     hex("00 90 c8 2c  00 ff 2f 00  # low 8 bits")},
    {"PitchBendRange", [](MidiWriter& w) { w.writepitchbendrange(2, 12); },
     hex("00 b2 65 00  00 b2 64 00  00 b2 06 0c  00 ff 2f 00")},
    {"PitchBendRangeAfterDelta",
     [](MidiWriter& w) {
       // One call produces three control changes: 101 and 100 select parameter 0, then 6 carries
       // the range. The pending 5 ticks must go before the first of them, and the other two follow
       // at 00.
       w.adddeltatime(5);
       w.writepitchbendrange(0, 2);
     },
     hex("05 b0 65 00  00 b0 64 00  00 b0 06 02  00 ff 2f 00")},
    // System common and real-time messages.
    {"SongPosition", [](MidiWriter& w) { w.writesongposition(300); }, hex("00 f2 2c 02  00 ff 2f 00")},
    {"SongSelect", [](MidiWriter& w) { w.writesongselect(3); }, hex("00 f3 03  00 ff 2f 00")},
    {"TuneRequest", [](MidiWriter& w) { w.writetunerequest(); }, hex("00 f6  00 ff 2f 00")},
    {"TimingClock", [](MidiWriter& w) { w.writetimingclock(); }, hex("00 f8  00 ff 2f 00")},
    {"SongStart", [](MidiWriter& w) { w.writesongstart(); }, hex("00 fa  00 ff 2f 00")},
    {"SongContinue", [](MidiWriter& w) { w.writesongcontinue(); }, hex("00 fb  00 ff 2f 00")},
    {"SongStop", [](MidiWriter& w) { w.writesongstop(); }, hex("00 fc  00 ff 2f 00")},
    {"ActiveSensing", [](MidiWriter& w) { w.writeactivesensing(); }, hex("00 fe  00 ff 2f 00")},
    // Meta events.
    {"Tempo", [](MidiWriter& w) { w.writetempo(500000); }, hex("00 ff 51 03 07 a1 20  00 ff 2f 00")},
    {"TempoLow24Bits", [](MidiWriter& w) { w.writetempo(0x12345678); }, hex("00 ff 51 03 34 56 78  00 ff 2f 00")},
    {"TimeSignature", [](MidiWriter& w) { w.writetimesignature(6, 8, 24, 8); },
     hex("00 ff 58 04 06 03 18 08  00 ff 2f 00")},
    {"TimeSignatureWhole", [](MidiWriter& w) { w.writetimesignature(1, 1, 96, 8); },
     hex("00 ff 58 04 01 00 60 08  00 ff 2f 00")},
    {"TimeSignature256th", [](MidiWriter& w) { w.writetimesignature(3, 256, 24, 8); },
     hex("00 ff 58 04 03 08 18 08  00 ff 2f 00")},
    {"SmpteOffset", [](MidiWriter& w) { w.writesmpteoffset(3, 1, 2, 3, 4, 5); },
     hex("00 ff 54 05 61 02 03 04 05  00 ff 2f 00")},
    {"SmpteOffsetHoursMasked", [](MidiWriter& w) { w.writesmpteoffset(1, 33, 0, 0, 0, 0); },
     hex("00 ff 54 05 21 00 00 00 00  00 ff 2f 00  # rate 1, hours 33 & 1f")},
    {"SmpteOffsetNegativeRate", [](MidiWriter& w) { w.writesmpteoffset(-1, 0, 0, 0, 0, 0); },
     hex("00 ff 54 05 e0 00 00 00 00  00 ff 2f 00")},
    {"SequenceNumber", [](MidiWriter& w) { w.writesequencenumber(258); }, hex("00 ff 00 02 01 02  00 ff 2f 00")},
    {"ChannelPrefix", [](MidiWriter& w) { w.writechannelprefix(9); }, hex("00 ff 20 01 09  00 ff 2f 00")},
    {"MidiPort", [](MidiWriter& w) { w.writemidiport(2); }, hex("00 ff 21 01 02  00 ff 2f 00")},
    {"KeySignatureFlats", [](MidiWriter& w) { w.writekeysignature(-3, 1); }, hex("00 ff 59 02 fd 01  00 ff 2f 00")},
    {"KeySignatureSharps", [](MidiWriter& w) { w.writekeysignature(2, 0); }, hex("00 ff 59 02 02 00  00 ff 2f 00")},
    {"MetaEvent", [](MidiWriter& w) { w.writemetaevent(0x7f, 3, hex("01 02 03").data()); },
     hex("00 ff 7f 03 01 02 03  00 ff 2f 00")},
    {"MetaEventEmpty", [](MidiWriter& w) { w.writemetaevent(0x06, 0, nullptr); }, hex("00 ff 06 00  00 ff 2f 00")},
    {"MetaEventTwoByteCount", [](MidiWriter& w) { w.writemetaevent(0x01, 200, counting(200).data()); },
     cat({hex("00 ff 01 81 48"), counting(200), endoftrack})},
    {"MetaEventWithoutDataIsNotWritten",
     [](MidiWriter& w) {
       // A count without data cancels the whole event. The 7 ticks must not be lost, as later
       // events would move earlier, so they end up before the End of Track.
       w.adddeltatime(7);
       w.writemetaevent(0x01, 3, nullptr);
     },
     hex("07 ff 2f 00  # the delta time stays pending")},
    {"MetaText", [](MidiWriter& w) { w.writemetatext(1, 5, "hello"); }, hex("00 ff 01 05 68 65 6c 6c 6f  00 ff 2f 00")},
    {"EndOfTrackWithDelta",
     [](MidiWriter& w) {
       // The track is already ended when the writer is destroyed, so no second End of Track is
       // appended.
       w.adddeltatime(9);
       w.writeendoftrack();
     },
     hex("09 ff 2f 00")},
    {"EndOfTrackOnlyOnce",
     [](MidiWriter& w) {
       // After the first End of Track the second call writes nothing, and neither the 5 pending
       // ticks nor a further End of Track appears when the writer closes the track.
       w.writeendoftrack();
       w.adddeltatime(5);
       w.writeendoftrack();  // not even the delta time
     },
     hex("00 ff 2f 00")},
    // System exclusive.
    {"SysexGetsF7", [](MidiWriter& w) { w.writesysex(3, hex("41 42 43").data()); },
     hex("00 f0 04 41 42 43 f7  00 ff 2f 00")},
    {"SysexLeadingF0Skipped", [](MidiWriter& w) { w.writesysex(4, hex("f0 41 42 f7").data()); },
     hex("00 f0 03 41 42 f7  00 ff 2f 00")},
    {"SysexLengthZeroUpToF7", [](MidiWriter& w) { w.writesysex(0, hex("f0 7e 7f 09 01 f7  99 99").data()); },
     hex("00 f0 05 7e 7f 09 01 f7  00 ff 2f 00")},
    {"SysexEndsAtFirstF7", [](MidiWriter& w) { w.writesysex(5, hex("41 f7 42 43 44").data()); },
     hex("00 f0 02 41 f7  00 ff 2f 00")},
    {"SysexOfOnlyF0StaysInside", [](MidiWriter& w) { w.writesysex(1, hex("f0").data()); },
     hex("00 f0 01 f7  00 ff 2f 00")},
    {"SysexAcrossWindows", [](MidiWriter& w) { w.writesysex(2000, counting(2000).data()); },
     cat({hex("00 f0 8f 51  # 2001"), counting(2000), hex("f7"), endoftrack})},
    {"SysexWithoutDataIsNotWritten",
     [](MidiWriter& w) {
       // As with meta events, missing data writes nothing and keeps the 4 ticks for the next
       // event.
       w.adddeltatime(4);
       w.writesysex(3, nullptr);
     },
     hex("04 ff 2f 00")},
    {"GmSystemOnAfterDelta",
     [](MidiWriter& w) {
       // The ready-made messages take the pending delta time like other events: 10 ticks come out
       // as 0a before f0.
       w.adddeltatime(10);
       w.writegmsystemon();
     },
     hex("0a f0 05 7e 7f 09 01 f7  00 ff 2f 00")},
    {"GsReset", [](MidiWriter& w) { w.writegsreset(); }, hex("00 f0 0a 41 10 42 12 40 00 7f 00 41 f7  00 ff 2f 00")},
    {"GsReset7f", [](MidiWriter& w) { w.writegsreset7f(); },
     hex("00 f0 0a 41 10 42 12 40 00 7f 7f 42 f7  00 ff 2f 00")},
    {"XgSystemOn", [](MidiWriter& w) { w.writexgsystemon(); }, hex("00 f0 08 43 10 4c 00 00 7e 00 f7  00 ff 2f 00")},
    // Raw events.
    {"RawEndOfTrackKeepsDelta",
     [](MidiWriter& w) {
       // A raw End of Track counts as the track's end: it takes the 10 ticks, and the destructor
       // must not add another one.
       w.adddeltatime(10);
       w.writerawevent(0xff, 2, hex("2f 00").data());
     },
     hex("0a ff 2f 00")},
    {"RawNoteOnRunningStatus",
     [](MidiWriter& w) {
       // Raw events share running status with the encoders, so the 90 left by writenoteon is not
       // repeated.
       w.writenoteon(0, 60, 100);
       w.writerawevent(0x90, 2, hex("3c 40").data());
     },
     hex("00 90 3c 64  00 3c 40  00 ff 2f 00")},
    {"RawControlChangeRepeatsStatus",
     [](MidiWriter& w) {
       // Going through the raw call doesn't widen running status: b0 is still written both times.
       w.writerawevent(0xb0, 2, hex("07 64").data());
       w.writerawevent(0xb0, 2, hex("07 65").data());
     },
     hex("00 b0 07 64  00 b0 07 65  00 ff 2f 00")},
    {"RawMetaEvent", [](MidiWriter& w) { w.writerawevent(0xff, 3, hex("01 01 41").data()); },
     hex("00 ff 01 01 41  00 ff 2f 00")},
    {"RawSysex", [](MidiWriter& w) { w.writerawevent(0xf0, 3, hex("41 42 f7").data()); },
     hex("00 f0 03 41 42 f7  00 ff 2f 00")},
    {"RawRealTime", [](MidiWriter& w) { w.writerawevent(0xf8, 0, nullptr); }, hex("00 f8  00 ff 2f 00")},
    {"RawEventWithoutDataIsNotWritten",
     [](MidiWriter& w) {
       // The status byte must not be written without its two data bytes, so the event is left out
       // as a whole and the 3 ticks stay pending.
       w.adddeltatime(3);
       w.writerawevent(0x90, 2, nullptr);
     },
     hex("03 ff 2f 00")},
};

INSTANTIATE_TEST_SUITE_P(Encoders, MidiWriterTrackTest, testing::ValuesIn(trackcases), casename<TrackCase>);

// ---------------------------------------------------------------------------
// The controller shortcuts: each a Control Change with its number.

struct ControllerCase {
  const char* name;
  // Takes the channel and then the value. The signature must match exactly for an encoder to fit
  // into this table.
  void (MidiWriter::*encoder)(int16_t, int16_t);
  uint8_t controller;
};

void PrintTo(const ControllerCase& c, std::ostream* os) { *os << c.name; }

class MidiWriterControllerTest : public testing::TestWithParam<ControllerCase> {};

// Channel 5 and value 42 differ from each other, so swapped arguments would show up. For pan the
// expected event is 00 b5 0a 2a.
TEST_P(MidiWriterControllerTest, WritesItsControllerNumber) {
  const ControllerCase& c = GetParam();
  // The parentheses around w.*c.encoder are required, because a call binds more tightly than the
  // .* operator.
  EXPECT_EQ(writtentrack([&](MidiWriter& w) { (w.*c.encoder)(5, 42); }),
            onetrack(cat({hex("00 b5"), Bytes{c.controller}, hex("2a"), endoftrack})));
}

// The numbers are written out here so that the encoders are compared with independent values and
// not with constants of the library.
const ControllerCase controllercases[] = {
    {"BankSelect", &MidiWriter::writebankselect, 0},
    {"Modulation", &MidiWriter::writemodulation, 1},
    {"BreathController", &MidiWriter::writebreathcontroller, 2},
    {"FootController", &MidiWriter::writefootcontroller, 4},
    {"PortamentoTime", &MidiWriter::writeportamentotime, 5},
    {"DataEntry", &MidiWriter::writedataentry, 6},
    {"MainVolume", &MidiWriter::writemainvolume, 7},
    {"Pan", &MidiWriter::writepan, 10},
    {"Expression", &MidiWriter::writeexpression, 11},
    {"BankSelectLsb", &MidiWriter::writebankselectlsb, 32},
    {"Sustain", &MidiWriter::writesustain, 64},
    {"ReverbDepth", &MidiWriter::writereverbdepth, 91},
    {"ChorusDepth", &MidiWriter::writechorusdepth, 93},
    {"DataIncrement", &MidiWriter::writedataincrement, 96},
    {"DataDecrement", &MidiWriter::writedatadecrement, 97},
    {"RpnLsb", &MidiWriter::writerpnlsb, 100},
    {"RpnMsb", &MidiWriter::writerpnmsb, 101},
};

INSTANTIATE_TEST_SUITE_P(Shortcuts, MidiWriterControllerTest, testing::ValuesIn(controllercases),
                         casename<ControllerCase>);

// ---------------------------------------------------------------------------
// Encoders that copy from a stream. Every case also checks that the stream's
// position is where it was before.

struct StreamCase {
  const char* name;
  // Contents of the source file, which a case addresses by absolute offset and count.
  Bytes stream;
  StreamDrive drive;
  // Expected events, without the chunk framing.
  Bytes track;
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class MidiWriterStreamTest : public testing::TestWithParam<StreamCase> {};

// The source is a real file opened for reading, since the encoders take a FILE*. The stream
// belongs to the test, which opens and closes it.
TEST_P(MidiWriterStreamTest, CopiesFromTheStream) {
  const StreamCase& c = GetParam();
  TempFile source(c.stream);
  FILE* stream = std::fopen(source.c_str(), "rb");
  ASSERT_NE(stream, nullptr);
  // A position other than 0 tells a restored position from a mere rewind. It also shows that the
  // offsets in the table count from the start of the file and not from here.
  std::fseek(stream, 1, SEEK_SET);
  EXPECT_EQ(writtentrack([&](MidiWriter& w) { c.drive(w, stream); }), onetrack(c.track));
  EXPECT_EQ(std::ftell(stream), 1);
  std::fclose(stream);
}

// Places an f7 at index 2499, so that a system exclusive copied from offset 0 ends after 2500 of
// the 3000 bytes. The expected result needs the bytes before it to hold no f7. Must be defined
// before streamcases, which copies it during initialisation.
const Bytes longsysex = [] {
  Bytes b = counting(3000);
  b[2499] = 0xf7;
  return b;
}();

// The length written must be the number of bytes really copied. With five bytes in the stream,
// offset 2 and count 10 give three bytes and the length 03. For long copies 2500 is 19 * 128 + 68,
// hence 93 44.
const StreamCase streamcases[] = {
    {"MetaInFile", hex("00 00 41 42 43 00"), [](MidiWriter& w, FILE* s) { w.writemetainfile(1, s, 2, 3); },
     hex("00 ff 01 03 41 42 43  00 ff 2f 00")},
    {"MetaInFileAcrossWindows", counting(3000), [](MidiWriter& w, FILE* s) { w.writemetainfile(0x7f, s, 100, 2500); },
     cat({hex("00 ff 7f 93 44  # 2500"), slice(counting(3000), 100, 2500), endoftrack})},
    {"MetaInFileCountMatchesWhatTheStreamHolds", hex("41 42 43 44 45"),
     [](MidiWriter& w, FILE* s) { w.writemetainfile(1, s, 2, 10); }, hex("00 ff 01 03 43 44 45  00 ff 2f 00")},
    {"MetaInFileWithoutStream", hex("41"),
     [](MidiWriter& w, FILE*) {
       // A null stream suppresses the event, and the 6 ticks pass on to the End of Track.
       w.adddeltatime(6);
       w.writemetainfile(1, nullptr, 0, 3);
     },
     hex("06 ff 2f 00")},
    {"SysexInFileLeadingF0Skipped", hex("f0 41 42 f7"), [](MidiWriter& w, FILE* s) { w.writesysexinfile(s, 0, 4); },
     hex("00 f0 03 41 42 f7  00 ff 2f 00")},
    {"SysexInFileAtOffset", hex("00 00 f0 7e 7f 09 01 f7 00"),
     [](MidiWriter& w, FILE* s) { w.writesysexinfile(s, 2, 6); }, hex("00 f0 05 7e 7f 09 01 f7  00 ff 2f 00")},
    {"SysexInFileGetsF7", hex("41 42 43"), [](MidiWriter& w, FILE* s) { w.writesysexinfile(s, 0, 3); },
     hex("00 f0 04 41 42 43 f7  00 ff 2f 00")},
    {"SysexInFileEndsAtFirstF7", hex("41 f7 42 43"), [](MidiWriter& w, FILE* s) { w.writesysexinfile(s, 0, 4); },
     hex("00 f0 02 41 f7  00 ff 2f 00")},
    {"SysexInFileCountMatchesWhatTheStreamHolds", hex("41 42"),
     [](MidiWriter& w, FILE* s) { w.writesysexinfile(s, 0, 10); }, hex("00 f0 03 41 42 f7  00 ff 2f 00")},
    {"SysexInFileAcrossWindows", longsysex, [](MidiWriter& w, FILE* s) { w.writesysexinfile(s, 0, 3000); },
     cat({hex("00 f0 93 44  # 2500"), slice(longsysex, 0, 2500), endoftrack})},
    {"SysexInFileAtTheEndWritesNothing", hex("41 f7"),
     [](MidiWriter& w, FILE* s) {
       // Offset 2 is the end of this two-byte stream. With nothing to read, no empty event is
       // written and the 9 ticks stay pending.
       w.adddeltatime(9);
       w.writesysexinfile(s, 2, 1);
     },
     hex("09 ff 2f 00")},
    {"SysexInFileWithoutStream", hex("41"),
     [](MidiWriter& w, FILE*) {
       w.adddeltatime(2);
       w.writesysexinfile(nullptr, 0, 3);
     },
     hex("02 ff 2f 00")},
    {"RawInFile", hex("00 3c 40"), [](MidiWriter& w, FILE* s) { w.writerawinfile(0x90, s, 1, 2); },
     hex("00 90 3c 40  00 ff 2f 00")},
    {"RawInFileRunningStatus", hex("3e 64"),
     [](MidiWriter& w, FILE* s) {
       // The first data byte has to be read from the stream before the status can be omitted; 3e
       // is below 80, so 90 is left out.
       w.writenoteon(0, 60, 100);
       w.writerawinfile(0x90, s, 0, 2);
     },
     hex("00 90 3c 64  00 3e 64  00 ff 2f 00")},
    {"RawInFileSysex", hex("f0 41 f7"), [](MidiWriter& w, FILE* s) { w.writerawinfile(0xf0, s, 0, 3); },
     hex("00 f0 02 41 f7  00 ff 2f 00")},
    {"RawInFileWithoutStream", hex("41"),
     [](MidiWriter& w, FILE*) {
       w.adddeltatime(8);
       w.writerawinfile(0x90, nullptr, 0, 2);
     },
     hex("08 ff 2f 00")},
};

INSTANTIATE_TEST_SUITE_P(Streams, MidiWriterStreamTest, testing::ValuesIn(streamcases), casename<StreamCase>);

TEST(MidiWriterCopy, CopiesARegionInPiecesAndRestoresThePosition) {
  const Bytes data = counting(3000);
  TempFile source(data);
  FILE* stream = std::fopen(source.c_str(), "rb");
  ASSERT_NE(stream, nullptr);
  // An arbitrary position other than 0, checked again after all four copies.
  std::fseek(stream, 7, SEEK_SET);
  const Bytes file = written([&](MidiWriter& w) {
    w.copyfromfile(stream, 100, 2500);
    w.copyfromfile(stream, 2990, 50);  // ends early with the stream
    w.copyfromfile(stream, -1, 5);     // cannot seek there
    w.copyfromfile(nullptr, 0, 5);
  });
  // The second copy asks for 50 bytes from 2990 but the data ends at 3000, so it adds 10. The
  // copies with a negative offset and with a null stream add nothing and don't stop the program.
  EXPECT_EQ(file, cat({slice(data, 100, 2500), slice(data, 2990, 10)}));
  EXPECT_EQ(std::ftell(stream), 7);
  std::fclose(stream);
}

// ---------------------------------------------------------------------------
// Large pauses, accessors, streams given by the caller, re-opening.

class ReportingWriter : public MidiWriter {
 public:
  using MidiWriter::MidiWriter;
  // Reports collected in order of arrival, for tests that check both their text and their number.
  std::vector<std::string> warnings;
  // Replaces the default output to standard error and keeps a copy of the text.
  void warning(const char* text) override { warnings.emplace_back(text); }
};

// A warning doesn't change the output. 0xffffff is one below the limit and stays silent, 0x1000000
// reaches it, and their sum 0x1ffffff is written in full as 8f ff ff 7f.
TEST(MidiWriterLargePause, WarnsFrom2To24TicksAndStillWritesTheDelta) {
  TempFile file;
  {
    ReportingWriter w(file.c_str());
    w.writeheader(0, 1, 96);
    w.starttrack();
    w.adddeltatime(0xffffff);
    EXPECT_TRUE(w.warnings.empty());
    w.adddeltatime(0x1000000);
    EXPECT_EQ(w.warnings, std::vector<std::string>{"generating unrealistic large pause"});
  }
  EXPECT_EQ(file.contents(), onetrack(hex("8f ff ff 7f ff 2f 00  # 2^25 - 1")));
}

TEST(MidiWriterLargePause, DefaultReportGoesToStandardError) {
  TempFile file;
  MidiWriter w(file.c_str());
  // Capturing starts here and ends with GetCapturedStderr, so the one call in between must produce
  // exactly the expected line.
  testing::internal::CaptureStderr();
  w.adddeltatime(0x2000000);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "warning: generating unrealistic large pause\n");
}

TEST(MidiWriterLargePause, IsAVirtualHook) {
  // Overrides the hook that receives the tick count, where warning receives just a text.
  struct Hooked : MidiWriter {
    using MidiWriter::MidiWriter;
    std::vector<uint32_t> pauses;
    void largepause(uint32_t delta) override { pauses.push_back(delta); }
  };
  TempFile file;
  Hooked w(file.c_str());
  w.adddeltatime(0x1000000);
  w.adddeltatime(0xffffffff);
  // The values are the deltas as passed: added up in 32 bits, the two would wrap around to
  // 0xffffff. The outer parentheses keep the macro from splitting its argument at the comma inside
  // the braces.
  EXPECT_EQ(w.pauses, (std::vector<uint32_t>{0x1000000, 0xffffffff}));
}

TEST(MidiWriterState, AccessorsFollowTheChunks) {
  TempFile file;
  MidiWriter w(file.c_str());
  EXPECT_NE(w.getfile(), nullptr);
  EXPECT_EQ(w.trackcount(), 0);
  w.writeheader(1, 0, 480);
  EXPECT_EQ(w.unitsperbeat(), 480);
  // The header chunk takes 4 bytes of name, 4 of length and 6 of data.
  EXPECT_EQ(w.writepos(), 14);
  w.starttrack();
  EXPECT_EQ(w.trackcount(), 1);
  // The chunk name and the length field add 8 bytes to the 14 before.
  EXPECT_EQ(w.writepos(), 22);
  w.adddeltatime(10);
  w.writenoteon(0, 60, 100);
  w.adddeltatime(5);
  // Track time includes ticks not yet written: 10 used by the note plus 5 pending. Dropping the
  // pending ones takes it back to 10.
  EXPECT_EQ(w.tracktime(), 15u);
  w.dropdeltatime();
  EXPECT_EQ(w.tracktime(), 10u);
  w.endtrack();
  EXPECT_EQ(w.writepos(), 22);  // just behind the patched length field
  // The end of the data differs from the write position here: 22 bytes of chunk headers, 4 for the
  // note with its delta time and 4 for the End of Track.
  EXPECT_EQ(w.midilength(), 30);
  w.starttrack();
  EXPECT_EQ(w.trackcount(), 2);
  EXPECT_EQ(w.tracktime(), 0u);
}

TEST(MidiWriterState, VersionIsTheLibraryBanner) { EXPECT_STREQ(MidiWriter::version(), MidiFile::version()); }

TEST(MidiWriterStream, WritesToAStreamTheCallerKeeps) {
  FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  {
    // With a stream given, no file name is needed. The writer completes the data on destruction
    // but leaves closing to the caller.
    MidiWriter w(nullptr, stream);
    EXPECT_EQ(w.getfile(), stream);
    w.writeheader(0, 1, 96);
    w.starttrack();
    w.writenoteon(0, 60, 100);
  }
  // The stream is still open: it can be read back.
  std::rewind(stream);
  Bytes contents;
  // c is an int so that EOF stays distinct from the byte ff, which occurs in the End of Track.
  for (int c; (c = std::fgetc(stream)) != EOF;) contents.push_back(static_cast<uint8_t>(c));
  std::fclose(stream);
  EXPECT_EQ(contents, onetrack(hex("00 90 3c 64  00 ff 2f 00")));
}

TEST(MidiWriterStream, OpenStartsAFreshFile) {
  TempFile first, second;
  {
    MidiWriter w(first.c_str());
    w.writeheader(1, 0, 96);
    w.starttrack();
    w.writenoteon(0, 60, 100);
    w.adddeltatime(7);
    // Opening again has to reset the per-file state. In the second file the count is 1 and not 2,
    // and the note starts at 00 and not after the 7 ticks left over from the first.
    EXPECT_EQ(w.open(second.c_str(), nullptr, MidiFile::moderead), 1);  // writes whatever the mode
    w.writeheader(1, 0, 96);
    w.starttrack();
    w.writenoteon(0, 60, 100);  // with its status byte: running status was reset
  }
  EXPECT_EQ(second.contents(), smf(1, 96, {hex("00 90 3c 64  00 ff 2f 00")}));
}

// ---------------------------------------------------------------------------
// A writer without a file takes every call and drops the bytes.

void writeeverything(MidiWriter& w, FILE* stream) {
  // Two tracks are written so that both ways of ending one are covered: the first is closed by
  // endtrack, the second is left open for the destructor. The stream should hold at least 3000
  // bytes for the larger copies to run in full.
  w.writeheader(1, 0, 96);
  for (int track = 0; track < 2; ++track) {
    w.starttrack();
    // Above the limit for large pauses, so it causes one warning per track. The test that counts
    // warnings depends on this.
    w.adddeltatime(0x2000000);
    w.writenoteon(0, 60, 100);
    w.writenoteoff(0, 60, 0);
    w.writepolypressure(1, 60, 10);
    w.writecontrolchange(2, 3, 4);
    w.writeprogramchange(3, 5);
    w.writechannelpressure(4, 6);
    w.writepitchbend(5, 8192);
    w.writebankselect(0, 1);
    w.writemodulation(0, 1);
    w.writebreathcontroller(0, 1);
    w.writefootcontroller(0, 1);
    w.writeportamentotime(0, 1);
    w.writedataentry(0, 1);
    w.writemainvolume(0, 1);
    w.writepan(0, 1);
    w.writeexpression(0, 1);
    w.writebankselectlsb(0, 1);
    w.writesustain(0, 1);
    w.writereverbdepth(0, 1);
    w.writechorusdepth(0, 1);
    w.writedataincrement(0, 1);
    w.writedatadecrement(0, 1);
    w.writerpnlsb(0, 1);
    w.writerpnmsb(0, 1);
    w.writepitchbendrange(0, 2);
    w.writesongposition(300);
    w.writesongselect(1);
    w.writetunerequest();
    w.writetimingclock();
    w.writesongstart();
    w.writesongcontinue();
    w.writesongstop();
    w.writeactivesensing();
    // The blocks of 2000 and 3000 bytes are large enough to take the writer beyond its buffer,
    // where it would have to write to the missing file.
    w.writemetaevent(0x7f, 2000, counting(2000).data());
    w.writemetatext(3, 4, "name");
    w.writemetainfile(1, stream, 0, 3000);
    w.writesequencenumber(1);
    w.writechannelprefix(1);
    w.writemidiport(1);
    w.writetempo(500000);
    w.writesmpteoffset(1, 2, 3, 4, 5, 6);
    w.writetimesignature(4, 4, 24, 8);
    w.writekeysignature(-2, 0);
    w.writesysex(2000, counting(2000).data());
    w.writesysexinfile(stream, 0, 3000);
    w.writegmsystemon();
    w.writegsreset();
    w.writegsreset7f();
    w.writexgsystemon();
    w.writerawevent(0x90, 2, hex("3c 40").data());
    w.writerawinfile(0x90, stream, 0, 2);
    w.copyfromfile(stream, 0, 3000);
    // The end of the data is a valid target even if the writer has counted no bytes and
    // midilength() is 0.
    w.seek(w.midilength());
    if (track == 0) w.endtrack();
  }
}

TEST(MidiWriterWithoutFile, PathThatCannotBeCreated) {
  TempFile source(counting(3000));
  FILE* stream = std::fopen(source.c_str(), "rb");
  ASSERT_NE(stream, nullptr);
  // Derived from an existing temporary file but never created, so opening a file below it for
  // writing fails.
  const std::string missingdir = source.path() + ".missing";
  const std::string path = missingdir + "/out.mid";
  // Capturing spans the writer's whole life, destructor included, to show that a failed open and
  // dropped bytes are not reported.
  testing::internal::CaptureStderr();
  {
    ReportingWriter w(path.c_str());
    EXPECT_EQ(w.getfile(), nullptr);
    writeeverything(w, stream);
    // The two 2000-byte blocks, the 3000-byte meta event and the 3000-byte copy alone make 10000
    // bytes per track, so two tracks pass this mark clearly.
    EXPECT_GT(w.midilength(), 10000);  // positions still advance
    EXPECT_EQ(w.warnings.size(), 2u);  // the two large pauses, nothing else
  }
  // The pauses went to the overridden warning, so standard error must stay empty.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(std::filesystem::exists(missingdir));
  std::fclose(stream);
}

TEST(MidiWriterWithoutFile, NeitherNameNorStream) {
  TempFile source(counting(3000));
  FILE* stream = std::fopen(source.c_str(), "rb");
  ASSERT_NE(stream, nullptr);
  {
    // Neither a name nor a stream: in contrast to a path that fails to open, the length is
    // expected to stay 0 after the same calls.
    ReportingWriter w(nullptr);
    EXPECT_EQ(w.getfile(), nullptr);
    writeeverything(w, stream);
    EXPECT_EQ(w.midilength(), 0);
  }
  std::fclose(stream);
}

// ---------------------------------------------------------------------------
// Caller errors end the program with the library's assertion report.

// A pattern matching the report of the failed assertion, whose text is taken
// literally.
std::string assertionfailed(const std::string& expression) {
  // EXPECT_DEATH treats its text as a regular expression, so special characters need a backslash.
  // In midilength() the parentheses would otherwise form an empty group and the literal text would
  // not match.
  std::string quoted;
  for (char c : expression) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) quoted += '\\';
    quoted += c;
  }
  // The directory before the file name and the line number are left open, so moving the assertion
  // within its file doesn't break the tests.
  return "Assertion failed: " + quoted + ", file [^,]*midiwriter\\.cpp, line [0-9]+";
}

class MidiWriterDeathTest : public testing::Test {
 protected:
  // Gives the encoders an open track, so that the argument under test is what ends the program.
  // The position is 22 at this point.
  void SetUp() override {
    writer.writeheader(0, 1, 96);
    writer.starttrack();
  }
  // Must stay before writer: members are initialised in this order and destroyed in reverse, so
  // the path exists when the writer opens it and the file outlasts the writer.
  TempFile file;
  MidiWriter writer{file.c_str()};
};

TEST_F(MidiWriterDeathTest, SeekOutsideTheData) {
  const std::string failed = assertionfailed("pos >= 0 && pos <= midilength()");
  // The statement runs in a child process, so the writer in this process is unchanged and can be
  // used by the lines that follow.
  EXPECT_DEATH(writer.seek(-1), failed);
  EXPECT_DEATH(writer.seek(writer.midilength() + 1), failed);
  // Both ends of the range are allowed, including the position just behind the last byte, where
  // appending continues.
  writer.seek(writer.midilength());
  writer.seek(0);
  EXPECT_EQ(writer.writepos(), 0);
}

TEST_F(MidiWriterDeathTest, StatusBelow0x80) {
  const std::string failed = assertionfailed("code >= 0x80");
  EXPECT_DEATH(writer.writestatus(0x7f), failed);
  // A negative code must fail as well and not be cut down to its low byte ff, which would be a
  // valid status.
  EXPECT_DEATH(writer.writestatus(-1), failed);
  // Raw events apply the same check, so a data byte passed as status ends the program.
  EXPECT_DEATH(writer.writerawevent(0x3c, 1, hex("40").data()), failed);
}

TEST_F(MidiWriterDeathTest, ChannelOutside0To15) {
  // Both sides of the range are tried, 16 and -1. Shortcuts such as writemainvolume and
  // writepitchbendrange must end with the same assertion text as the basic encoders.
  const std::string failed = assertionfailed("channel >= 0 && channel < 16");
  EXPECT_DEATH(writer.writenoteoff(16, 60, 0), failed);
  EXPECT_DEATH(writer.writenoteon(-1, 60, 100), failed);
  EXPECT_DEATH(writer.writepolypressure(16, 60, 1), failed);
  EXPECT_DEATH(writer.writecontrolchange(16, 7, 1), failed);
  EXPECT_DEATH(writer.writeprogramchange(16, 1), failed);
  EXPECT_DEATH(writer.writechannelpressure(16, 1), failed);
  EXPECT_DEATH(writer.writepitchbend(16, 8192), failed);
  EXPECT_DEATH(writer.writemainvolume(-1, 100), failed);
  EXPECT_DEATH(writer.writepitchbendrange(16, 2), failed);
}

TEST_F(MidiWriterDeathTest, TimeSignatureDenominatorNotAPowerOfTwo) {
  const std::string failed = assertionfailed("(1 << log2denom) == denom");
  // 512 is a power of two but must fail too; 256, stored as exponent 8, is the largest denominator
  // that the track cases accept. 0 and -4 show that zero and negative values are refused.
  for (int16_t denom : {6, 0, 3, -4, 512}) {
    // Adds the denominator to a failure message, since all rounds of the loop share one source
    // line.
    SCOPED_TRACE(denom);
    EXPECT_DEATH(writer.writetimesignature(4, denom, 24, 8), failed);
  }
}

}  // namespace
