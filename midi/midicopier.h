#ifndef MIDI_MIDICOPIER_H
#define MIDI_MIDICOPIER_H

#include <cstdint>
#include <cstdio>

#include "midi/midireader.h"
#include "midi/midiwriter.h"

// A reader that hands every event it decodes to an attached writer, so that
// one run copies a Standard MIDI File track by track into the writer's
// output. Channel messages and Channel Prefix events pass a 16-entry channel
// table on the way, which can move a channel or drop it; everything else is
// copied unchanged. The copier does not own the writer: the caller creates
// it, attaches it, runs the copier and destroys the writer, which completes
// the output file. Without a writer, run only reads and checks the input.
class MidiCopier : public MidiReader {
 public:
  MidiCopier(const char* name = nullptr, FILE* stream = nullptr, uint8_t mode = moderead);
  // Copies a Standard MIDI File held in memory (see MidiFile). Events too
  // large for the handlers' 16-bit lengths (64 KiB or more) reach the
  // in-file handlers without a stream; they are written whole from the block.
  MidiCopier(uint8_t* data, int32_t length, uint8_t ownsbuffer);
  ~MidiCopier() override;
  // Detaches the writer and opens the input as the reader does; the channel
  // table keeps its entries.
  int16_t open(const char* name, FILE* stream, uint8_t mode) override;

  void setwriter(MidiWriter* writer) { writer_ = writer; }
  void resetwriter() { writer_ = nullptr; }
  MidiWriter* writer() const { return writer_; }
  // Both channels 0 to 15.
  void mapchannel(int16_t channel, int16_t newchannel);
  void dropchannel(int16_t channel);

  void header(int16_t format, int16_t ntracks, int16_t division) override;
  void trackstart(int16_t track, int32_t length, int16_t channel) override;
  void trackend(int16_t track) override;
  void deltatime(int32_t delta) override;
  void rawevent(int16_t code, uint16_t length, const uint8_t* data) override;
  void rawinfile(int16_t code, FILE* stream, int32_t pos, int32_t length) override;
  void metaevent(int16_t type, uint16_t length, const uint8_t* data) override;
  void metainfile(int16_t type, FILE* stream, int32_t pos, int32_t length) override;
  void metatext(int16_t type, uint16_t length, const char* kind, const char* text) override;
  void endoftrack() override;
  void channelprefix(int16_t channel) override;
  void midiport(int16_t port) override;
  void sequencenumber(int16_t number) override;
  void smpteoffset(int16_t rate, int16_t hours, int16_t minutes, int16_t seconds, int16_t frames,
                   int16_t subframes) override;
  void timesignature(int16_t numerator, int16_t denom, int16_t clocks, int16_t notes32) override;
  // Writes a time signature as the reader reports it (the denominator itself,
  // not its exponent) to writer; for every class that copies events.
  static void copytimesignature(MidiWriter& writer, int16_t numerator, int16_t denom, int16_t clocks, int16_t notes32);
  void tempo(int32_t msperbeat) override;
  void keysignature(int16_t sharpsflats, int16_t minor) override;
  void programchange(int16_t channel, int16_t program) override;
  void controlchange(int16_t channel, int16_t controller, int16_t value) override;
  void bankselect(int16_t channel, int16_t value) override;
  void modulation(int16_t channel, int16_t value) override;
  void breathcontroller(int16_t channel, int16_t value) override;
  void footcontroller(int16_t channel, int16_t value) override;
  void portamentotime(int16_t channel, int16_t value) override;
  void dataentry(int16_t channel, int16_t value) override;
  void mainvolume(int16_t channel, int16_t value) override;
  void pan(int16_t channel, int16_t value) override;
  void expression(int16_t channel, int16_t value) override;
  void bankselectlsb(int16_t channel, int16_t value) override;
  void sustain(int16_t channel, int16_t value) override;
  void reverbdepth(int16_t channel, int16_t value) override;
  void chorusdepth(int16_t channel, int16_t value) override;
  void dataincrement(int16_t channel, int16_t value) override;
  void datadecrement(int16_t channel, int16_t value) override;
  // rpnlsb, rpnmsb and pitchbendrange keep the reader's defaults: they come
  // back as controlchange and dataentry calls, which are copied.
  void noteon(int16_t channel, int16_t note, int16_t velocity) override;
  void noteoff(int16_t channel, int16_t note, int16_t velocity) override;
  void pitchbend(int16_t channel, int16_t value) override;
  void polypressure(int16_t channel, int16_t note, int16_t pressure) override;
  void channelpressure(int16_t channel, int16_t pressure) override;
  void songposition(int16_t value) override;
  void songselect(int16_t song) override;
  void tunerequest() override;
  void timingclock() override;
  void songstart() override;
  void songcontinue() override;
  void songstop() override;
  void activesensing() override;
  void sysex(uint16_t length, const uint8_t* data) override;
  void sysexinfile(FILE* stream, int32_t pos, int32_t length) override;
  void xgsystemon() override;
  void gmsystemon() override;
  void gsreset() override;
  void gsreset7f() override;

 protected:
  MidiWriter* writer_ = nullptr;  // not owned
  int16_t channelmap_[16] = {};   // output channel per input channel, -1 drops it

 private:
  void setidentity();
  // The output channel for an input channel, or -1 when its events are not
  // written (no writer, or the channel is dropped).
  int16_t target(int16_t channel) const;
  using ControllerEncoder = void (MidiWriter::*)(int16_t, int16_t);
  void copycontroller(ControllerEncoder encoder, int16_t channel, int16_t value);
};

#endif
