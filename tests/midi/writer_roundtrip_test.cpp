// Files written with every encoder are read back by the reader, which must
// see the same events at the same absolute ticks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "midi/midireader.h"
#include "midi/midiwriter.h"
#include "tests/support/fixtures.h"
#include "tests/support/recorder.h"

namespace {

// The shared recorder with ticks, plus the handlers it leaves to their
// defaults (so that each encoder's own handler shows), and the regions left
// in the file shown by their bytes.
class RoundTripRecorder : public Recorder {
 public:
  // Ticks are switched on because the expected event calls end in "@" and an absolute tick;
  // without them none of those strings could match.
  explicit RoundTripRecorder(const char* name) : Recorder(name) { withticks = true; }

  // The tick of every event shows the delta times.
  void deltatime(int32_t) override {}

  // These overrides log under the names used in the tables, so an encoder that sent the wrong
  // controller number would show up as another call. A controller without a handler of its own,
  // such as number 3 in track 1, is expected as the plain controlchange call.
  void bankselect(int16_t channel, int16_t value) override { named("bankselect", channel, value); }
  void modulation(int16_t channel, int16_t value) override { named("modulation", channel, value); }
  void breathcontroller(int16_t channel, int16_t value) override { named("breathcontroller", channel, value); }
  void footcontroller(int16_t channel, int16_t value) override { named("footcontroller", channel, value); }
  void portamentotime(int16_t channel, int16_t value) override { named("portamentotime", channel, value); }
  void dataentry(int16_t channel, int16_t value) override { named("dataentry", channel, value); }
  void mainvolume(int16_t channel, int16_t value) override { named("mainvolume", channel, value); }
  void pan(int16_t channel, int16_t value) override { named("pan", channel, value); }
  void expression(int16_t channel, int16_t value) override { named("expression", channel, value); }
  void bankselectlsb(int16_t channel, int16_t value) override { named("bankselectlsb", channel, value); }
  void sustain(int16_t channel, int16_t value) override { named("sustain", channel, value); }
  void reverbdepth(int16_t channel, int16_t value) override { named("reverbdepth", channel, value); }
  void chorusdepth(int16_t channel, int16_t value) override { named("chorusdepth", channel, value); }
  void dataincrement(int16_t channel, int16_t value) override { named("dataincrement", channel, value); }
  void datadecrement(int16_t channel, int16_t value) override { named("datadecrement", channel, value); }
  void rpnlsb(int16_t channel, int16_t value) override { named("rpnlsb", channel, value); }
  void rpnmsb(int16_t channel, int16_t value) override { named("rpnmsb", channel, value); }
  // The tables expect one call for a whole pitch bend range: writepitchbendrange(8, 12) must come
  // back as pitchbendrange(8,12) alone, with no rpnlsb, rpnmsb or dataentry call beside it.
  void pitchbendrange(int16_t channel, int16_t value) override { named("pitchbendrange", channel, value); }

  // The reader hands over only a place in the file, so the bytes are fetched and logged. A wrong
  // position or length then shows as different bytes.
  void sysexinfile(FILE* stream, int32_t pos, int32_t length) override {
    log("sysexinfile(" + region(stream, pos, length) + ")");
  }
  void metainfile(int16_t type, FILE* stream, int32_t pos, int32_t length) override {
    log("metainfile(" + std::to_string(type) + "," + region(stream, pos, length) + ")");
  }

 private:
  // Builds the same text as the tables' call strings, so named("pan", 7, 8) gives "pan(7,8)"; the
  // two formats must change together.
  void named(const char* name, int16_t channel, int16_t value) {
    log(std::string(name) + "(" + std::to_string(channel) + "," + std::to_string(value) + ")");
  }
  // Returns the hex text of length bytes at pos, or "unreadable", a word no expected call
  // contains, so a failed read ends in a mismatch and not in a crash. The stream is left standing
  // after the region and is not put back.
  static std::string region(FILE* stream, int32_t pos, int32_t length) {
    // The length must not be negative: the cast would turn it into a huge size. Zero is fine and
    // gives an empty region.
    Bytes bytes(static_cast<size_t>(length));
    // The order matters: a null stream is caught before the seek, and the read starts only after a
    // successful seek. A short read counts as a failure too, so a region running past the end of
    // the file is not reported as if it were whole.
    if (stream == nullptr || std::fseek(stream, pos, SEEK_SET) != 0 ||
        std::fread(bytes.data(), 1, bytes.size(), stream) != bytes.size())
      return "unreadable";
    return hexdump(bytes);
  }
};

// The stream the copying encoders read from: a General MIDI System On, two
// data bytes, and a large region whose first F7 ends a long message.
const Bytes large = [] {
  Bytes b = counting(3000);
  // Index 2499 makes the message 2500 bytes long with its F7. Track 2 asks for 3000 bytes from
  // here as a sysex and expects just those 2500 back, so the last 500 show whether the copying
  // stops at the F7. The meta event copies 2000 bytes and ends before it.
  b[2499] = 0xf7;
  return b;
}();
// Offsets into this stream are written out in the tables: 0 for the six-byte sysex, 6 for the two
// data bytes. Those two serve twice: as text they read "<P", as Note On data they are note 60 with
// velocity 80. This constant and large must stay above the tables, since track2 builds its
// expected strings from large during initialization.
const Bytes source = cat({hex("f0 7e 7f 09 01 f7  # 0: gm system on\n"
                              "3c 50              # 6: note data"),
                          large});  // 8
// Six sysex bytes and two data bytes come before the large region, so this must follow any change
// to the front of source.
constexpr int32_t largeat = 8;

// One event: what the writer is asked to write, and the call the reader
// makes for it (none when the writer writes nothing).
struct Event {
  // The stream is a parameter because the tables are built before the test opens the file. Only
  // the copying encoders use it, and they pass absolute positions, so the order of events does not
  // matter to them.
  std::function<void(MidiWriter&, FILE*)> write;
  // Holds the call without its tick, which writetrack appends. An empty string means that no call
  // is expected, though the event's delta time still counts.
  std::string call;
};

// Track 1: every encoder, events on several channels.
const std::vector<Event> track1 = {
    {[](MidiWriter& w, FILE*) { w.writenoteon(0, 60, 100); }, "noteon(0,60,100)"},
    {[](MidiWriter& w, FILE*) { w.writenoteon(0, 62, 90); }, "noteon(0,62,90)"},  // running status
    {[](MidiWriter& w, FILE*) { w.writenoteoff(0, 60, 0); }, "noteoff(0,60,0)"},  // as 9n velocity 0
    {[](MidiWriter& w, FILE*) { w.writenoteoff(1, 62, 64); }, "noteoff(1,62,64)"},
    {[](MidiWriter& w, FILE*) { w.writepolypressure(2, 60, 32); }, "polypressure(2,60,32)"},
    {[](MidiWriter& w, FILE*) { w.writecontrolchange(3, 3, 9); }, "controlchange(3,3,9)"},
    {[](MidiWriter& w, FILE*) { w.writeprogramchange(4, 5); }, "programchange(4,5)"},
    {[](MidiWriter& w, FILE*) { w.writechannelpressure(5, 64); }, "channelpressure(5,64)"},
    {[](MidiWriter& w, FILE*) { w.writepitchbend(6, 8192); }, "pitchbend(6,8192)"},
    {[](MidiWriter& w, FILE*) { w.writepitchbend(6, 16383); }, "pitchbend(6,16383)"},
    {[](MidiWriter& w, FILE*) { w.writebankselect(7, 1); }, "bankselect(7,1)"},
    {[](MidiWriter& w, FILE*) { w.writemodulation(7, 2); }, "modulation(7,2)"},
    {[](MidiWriter& w, FILE*) { w.writebreathcontroller(7, 3); }, "breathcontroller(7,3)"},
    {[](MidiWriter& w, FILE*) { w.writefootcontroller(7, 4); }, "footcontroller(7,4)"},
    {[](MidiWriter& w, FILE*) { w.writeportamentotime(7, 5); }, "portamentotime(7,5)"},
    {[](MidiWriter& w, FILE*) { w.writedataentry(7, 6); }, "dataentry(7,6)"},
    {[](MidiWriter& w, FILE*) { w.writemainvolume(7, 7); }, "mainvolume(7,7)"},
    {[](MidiWriter& w, FILE*) { w.writepan(7, 8); }, "pan(7,8)"},
    {[](MidiWriter& w, FILE*) { w.writeexpression(7, 9); }, "expression(7,9)"},
    {[](MidiWriter& w, FILE*) { w.writebankselectlsb(7, 10); }, "bankselectlsb(7,10)"},
    {[](MidiWriter& w, FILE*) { w.writesustain(7, 127); }, "sustain(7,127)"},
    {[](MidiWriter& w, FILE*) { w.writereverbdepth(7, 12); }, "reverbdepth(7,12)"},
    {[](MidiWriter& w, FILE*) { w.writechorusdepth(7, 13); }, "chorusdepth(7,13)"},
    {[](MidiWriter& w, FILE*) { w.writedataincrement(7, 14); }, "dataincrement(7,14)"},
    {[](MidiWriter& w, FILE*) { w.writedatadecrement(7, 15); }, "datadecrement(7,15)"},
    {[](MidiWriter& w, FILE*) { w.writerpnlsb(7, 0); }, "rpnlsb(7,0)"},
    {[](MidiWriter& w, FILE*) { w.writerpnmsb(7, 0); }, "rpnmsb(7,0)"},  // the next event has a delta
    {[](MidiWriter& w, FILE*) { w.writepitchbendrange(8, 12); }, "pitchbendrange(8,12)"},
    {[](MidiWriter& w, FILE*) { w.writesongposition(300); }, "songposition(300)"},
    {[](MidiWriter& w, FILE*) { w.writesongselect(3); }, "songselect(3)"},
    {[](MidiWriter& w, FILE*) { w.writetunerequest(); }, "tunerequest()"},
    {[](MidiWriter& w, FILE*) { w.writetimingclock(); }, "timingclock()"},
    {[](MidiWriter& w, FILE*) { w.writesongstart(); }, "songstart()"},
    {[](MidiWriter& w, FILE*) { w.writesongcontinue(); }, "songcontinue()"},
    {[](MidiWriter& w, FILE*) { w.writesongstop(); }, "songstop()"},
    {[](MidiWriter& w, FILE*) { w.writeactivesensing(); }, "activesensing()"},
    {[](MidiWriter& w, FILE*) { w.writemetaevent(0x7f, 3, hex("01 02 03").data()); }, "metaevent(7f,3,01 02 03)"},
    {[](MidiWriter& w, FILE*) { w.writemetaevent(0x01, 3, nullptr); }, ""},
    {[](MidiWriter& w, FILE*) { w.writemetatext(1, 5, "hello"); }, "metatext(1,5,text,hello)"},
    {[](MidiWriter& w, FILE*) { w.writemetatext(3, 4, "Test"); }, "metatext(3,4,trackname,Test)"},
    {[](MidiWriter& w, FILE*) { w.writemetatext(9, 2, "hi"); }, "metatext(9,2,null,hi)"},
    {[](MidiWriter& w, FILE* s) { w.writemetainfile(1, s, 6, 2); }, "metatext(1,2,text,<P)"},
    {[](MidiWriter& w, FILE*) { w.writesequencenumber(258); }, "sequencenumber(258)"},
    {[](MidiWriter& w, FILE*) { w.writechannelprefix(9); }, "channelprefix(9)"},
    {[](MidiWriter& w, FILE*) { w.writemidiport(2); }, "midiport(2)"},
    {[](MidiWriter& w, FILE*) { w.writetempo(500000); }, "tempo(500000)"},
    {[](MidiWriter& w, FILE*) { w.writesmpteoffset(3, 1, 2, 3, 4, 5); }, "smpteoffset(3,1,2,3,4,5)"},
    {[](MidiWriter& w, FILE*) { w.writetimesignature(6, 8, 24, 8); }, "timesignature(6,8,24,8)"},
    {[](MidiWriter& w, FILE*) { w.writekeysignature(-3, 1); }, "keysignature(-3,1)"},
    {[](MidiWriter& w, FILE*) { w.writekeysignature(7, 0); }, "keysignature(7,0)"},
    {[](MidiWriter& w, FILE*) { w.writesysex(3, hex("41 42 43").data()); }, "sysex(4,41 42 43 f7)"},
    {[](MidiWriter& w, FILE*) { w.writesysex(0, hex("f0 43 12 f7").data()); }, "sysex(3,43 12 f7)"},
    {[](MidiWriter& w, FILE*) { w.writegmsystemon(); }, "gmsystemon()"},
    {[](MidiWriter& w, FILE*) { w.writegsreset(); }, "gsreset()"},
    {[](MidiWriter& w, FILE*) { w.writegsreset7f(); }, "gsreset7f()"},
    {[](MidiWriter& w, FILE*) { w.writexgsystemon(); }, "xgsystemon()"},
    {[](MidiWriter& w, FILE* s) { w.writesysexinfile(s, 0, 6); }, "gmsystemon()"},
    {[](MidiWriter& w, FILE*) { w.writerawevent(0x90, 2, hex("3c 40").data()); }, "noteon(0,60,64)"},
    {[](MidiWriter& w, FILE*) { w.writerawevent(0xb2, 2, hex("07 64").data()); }, "mainvolume(2,100)"},
    {[](MidiWriter& w, FILE*) { w.writerawevent(0xff, 2, hex("2f 00").data()); }, ""},  // time kept
    {[](MidiWriter& w, FILE*) { w.writerawevent(0xff, 5, hex("51 03 07 a1 20").data()); }, "tempo(500000)"},
    {[](MidiWriter& w, FILE*) { w.writerawevent(0xf0, 3, hex("41 42 f7").data()); }, "sysex(3,41 42 f7)"},
    {[](MidiWriter& w, FILE* s) { w.writerawinfile(0x91, s, 6, 2); }, "noteon(1,60,80)"},
    {[](MidiWriter& w, FILE* s) { w.writerawinfile(0xf0, s, 0, 6); }, "gmsystemon()"},
};

// Track 2: one channel, and events too large for the reader's window, which
// it leaves in the file.
const std::vector<Event> track2 = {
    {[](MidiWriter& w, FILE*) { w.writenoteon(5, 60, 100); }, "noteon(5,60,100)"},
    {[](MidiWriter& w, FILE* s) { w.writesysexinfile(s, largeat, 3000); },
     "sysexinfile(" + hexdump(slice(large, 0, 2500)) + ")"},
    {[](MidiWriter& w, FILE* s) { w.writemetainfile(0x7f, s, largeat, 2000); },
     "metainfile(127," + hexdump(slice(large, 0, 2000)) + ")"},
    {[](MidiWriter& w, FILE*) { w.writesysex(2000, counting(2000).data()); },
     "sysexinfile(" + hexdump(cat({counting(2000), hex("f7")})) + ")"},
    {[](MidiWriter& w, FILE*) { w.writemetaevent(0x01, 1500, counting(1500).data()); },
     "metainfile(1," + hexdump(counting(1500)) + ")"},
    {[](MidiWriter& w, FILE*) { w.writenoteoff(5, 60, 0); }, "noteoff(5,60,0)"},
};

// Writes the events of one track, each after a delta time of its own, and
// appends the calls the reader should make with their ticks.
void writetrack(MidiWriter& w, FILE* stream, const std::vector<Event>& events, std::vector<std::string>& expected) {
  // There is no matching endtrack call in this function: the writer itself has to close the track,
  // either when the next one starts or when it is destroyed.
  w.starttrack();
  uint32_t tick = 0;
  for (size_t i = 0; i < events.size(); ++i) {
    // Deltas run 1, 2, 3 and so on, so the first three events stand at ticks 1, 3 and 6. As no two
    // in a track are equal and none is zero, a lost or exchanged delta moves the ticks that
    // follow.
    const uint32_t delta = static_cast<uint32_t>(i + 1);
    w.adddeltatime(delta);
    // The tick moves on even for an event that writes nothing. In track 1 the 37th event is at
    // 703, the 38th has no call, and the 39th is expected at 703 + 38 + 39 = 780.
    tick += delta;
    events[i].write(w, stream);
    if (!events[i].call.empty()) expected.push_back(events[i].call + "@" + std::to_string(tick));
  }
  // No delta is added after the last event, so the End of Track shares its tick: 21 for the six
  // events of track 2, and 0 for an empty track.
  expected.push_back("endoftrack()@" + std::to_string(tick));
}

// The lengths of the track chunks that follow the 14-byte header.
std::vector<uint32_t> tracklengths(const Bytes& file) {
  std::vector<uint32_t> lengths;
  // The bound makes sure that all eight bytes of a chunk header are there before its length is
  // read. The chunk's name is not checked here.
  for (size_t pos = 14; pos + 8 <= file.size();) {
    // The length is stored with its highest byte first. Each byte is widened to 32 unsigned bits
    // before the shift, since a byte of 0x80 or more shifted by 24 would not fit a signed int.
    const uint32_t length = uint32_t{file[pos + 4]} << 24 | uint32_t{file[pos + 5]} << 16 |
                            uint32_t{file[pos + 6]} << 8 | uint32_t{file[pos + 7]};
    // The length is kept even if it points past the end of the file; the caller's sum against the
    // file size shows such an error.
    lengths.push_back(length);
    pos += 8 + length;
  }
  return lengths;
}

// Writes three tracks from the tables, then compares the reader's calls with a list made from the
// same tables. The track lengths in that list come from the written file, so they are first
// checked against its size.
TEST(MidiWriterRoundTrip, EveryEncoderReadsBackAsItsEvent) {
  TempFile input(source);
  FILE* stream = std::fopen(input.c_str(), "rb");
  ASSERT_NE(stream, nullptr);
  TempFile output;
  std::vector<std::string> track1calls, track2calls, track3calls;
  {
    // The writer lives only in this block. Nothing closes it explicitly, so the file is complete
    // only once the block is left, and it must not be read before that.
    MidiWriter w(output.c_str());
    // The track count is given as 0, yet the reader is expected to see 3: the writer has to put
    // the real count into the header.
    w.writeheader(1, 0, 96);
    writetrack(w, stream, track1, track1calls);
    writetrack(w, stream, track2, track2calls);
    writetrack(w, stream, {}, track3calls);
  }
  // The source can be closed only now, because the copying encoders read from it while the tracks
  // are being written.
  std::fclose(stream);

  const Bytes file = output.contents();
  const std::vector<uint32_t> lengths = tracklengths(file);
  // This has to stop the test on failure, because the next lines index three lengths.
  ASSERT_EQ(lengths.size(), 3u);
  // The 14 bytes of file header, three chunk headers of 8 and the track data must fill the file
  // exactly, which rules out stray bytes and a wrong length field.
  EXPECT_EQ(lengths[0] + lengths[1] + lengths[2] + 14 + 3 * 8, file.size());
  std::vector<std::string> expected = {"header(1,3,96)"};
  const std::vector<std::string>* calls[] = {&track1calls, &track2calls, &track3calls};
  // The third argument of trackstart, by track: -2 for events on several channels, the channel
  // itself when there is just one (5 in track 2), and -1 for the empty track.
  const int16_t channels[] = {-2, 5, -1};
  for (int track = 1; track <= 3; ++track) {
    expected.push_back("trackstart(" + std::to_string(track) + "," + std::to_string(lengths[track - 1]) + "," +
                       std::to_string(channels[track - 1]) + ")");
    expected.insert(expected.end(), calls[track - 1]->begin(), calls[track - 1]->end());
    expected.push_back("trackend(" + std::to_string(track) + ")");
  }
  expected.push_back("finished()");

  RoundTripRecorder reader(output.c_str());
  ASSERT_NE(reader.getfile(), nullptr);
  EXPECT_EQ(reader.run(), 1);
  // A wrong count does not stop the test; the loop then compares the part both lists have, so the
  // first differing call is still shown.
  EXPECT_EQ(reader.calls.size(), expected.size());
  for (size_t i = 0; i < std::min(reader.calls.size(), expected.size()); ++i)
    EXPECT_EQ(reader.calls[i], expected[i]) << "call " << i;
}

// Covers what happens to waiting delta times when an event is not written: the time passes to the
// next event that is, unless it is dropped on request.
TEST(MidiWriterRoundTrip, DroppedEventsKeepTheAbsoluteTime) {
  TempFile output;
  {
    MidiWriter w(output.c_str());
    w.writeheader(0, 1, 96);
    w.starttrack();
    w.adddeltatime(10);
    w.writenoteon(0, 60, 100);
    w.adddeltatime(20);
    w.writerawevent(0xff, 2, hex("2f 00").data());  // an End of Track handed in raw
    w.adddeltatime(30);
    w.writesysexinfile(nullptr, 0, 3);  // nothing to copy from
    w.adddeltatime(40);
    // This carries the waiting 20 + 30 + 40, so it stands at tick 10 + 90 = 100.
    w.writenoteoff(0, 60, 0);
    w.adddeltatime(50);
    // Only the 50 is waiting here, since the Note Off has already used up the earlier deltas; the
    // time stays at 100.
    w.dropdeltatime();  // really gone
    // No event follows, so the 60 goes to the End of Track written as the block ends: 100 + 60 =
    // 160.
    w.adddeltatime(60);
  }
  RoundTripRecorder reader(output.c_str());
  EXPECT_EQ(reader.run(), 1);
  // The length of 11 is 4 bytes for the first note with its delta, 3 for the Note Off, which needs
  // no status byte as a Note On with velocity 0, and 4 for the End of Track. Bytes left over from
  // a dropped event would raise it.
  EXPECT_EQ(reader.joined(),
            "header(0,1,96) trackstart(1,11,0) noteon(0,60,100)@10 noteoff(0,60,0)@100 endoftrack()@160 "
            "trackend(1) finished()");
}

}  // namespace
