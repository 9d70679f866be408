#ifndef MIDI_MIDICOPIER_H
#define MIDI_MIDICOPIER_H

#include <cstdint>
#include <cstdio>

#include "midi/midiexport.h"
#include "midi/midireader.h"
#include "midi/midiwriter.h"

CANTORIX_EXPORT_BEGIN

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

  // Every handler of midi/midihandlerlist.h whose copy is not "none":
  // header, trackstart, trackend, deltatime and every event but the pitch
  // bend range, which keeps the reader's default (it comes back as the three
  // controller events it was decoded from, which are copied).
#define MIDI_COPIER_HANDLER(kind, copy, name, parameters, arguments) MIDI_COPIER_##copy(name, parameters)
#define MIDI_COPIER_write(name, parameters) void name parameters override;
#define MIDI_COPIER_channel MIDI_COPIER_write
#define MIDI_COPIER_own MIDI_COPIER_write
#define MIDI_COPIER_none MIDI_IGNORE
#define MIDI_COPIER_CONTROLLER(name, number, label) void name(int16_t channel, int16_t value) override;
  MIDI_HANDLERS(MIDI_COPIER_HANDLER, MIDI_COPIER_CONTROLLER)
#undef MIDI_COPIER_HANDLER
#undef MIDI_COPIER_write
#undef MIDI_COPIER_channel
#undef MIDI_COPIER_own
#undef MIDI_COPIER_none
#undef MIDI_COPIER_CONTROLLER

  // Writes a time signature as the reader reports it (the denominator itself,
  // not its exponent) to writer; for every class that copies events.
  static void copytimesignature(MidiWriter& writer, int16_t numerator, int16_t denom, int16_t clocks, int16_t notes32);

 protected:
  MidiWriter* writer_ = nullptr;  // not owned
  int16_t channelmap_[16] = {};   // output channel per input channel, -1 drops it

 private:
  void setidentity();
  // The output channel for an input channel, or -1 when its events are not
  // written (no writer, or the channel is dropped).
  int16_t target(int16_t channel) const;
  // A channel message to the encoder, on the channel's target.
  template <class... Parameters, class... Arguments>
  void copychannel(void (MidiWriter::*encoder)(int16_t, Parameters...), int16_t channel, Arguments... rest) {
    const int16_t out = target(channel);
    if (out >= 0) (writer_->*encoder)(out, rest...);
  }
};

CANTORIX_EXPORT_END

#endif
