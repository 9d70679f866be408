// cantorix-midiflatten: turns a MIDI file of several tracks into a format 0 file with
// one track holding the same events at the same absolute times.
//   cantorix-midiflatten in.mid out.mid     ("-" reads standard input, writes standard output)
//
// The merged reader delivers the events of all tracks in time order, one
// delta time per distinct time; each event goes straight to the writer's
// encoder of the same name. The End of Track events of the input are not
// copied: the writer ends the one track itself, at the time of the latest.
#include <cstdint>
#include <cstdio>
#include <string>

#include "cli/commandline.h"
#include "cli/input.h"
#include "cli/outputfile.h"
#include "midi/midicopier.h"
#include "midi/midimerger.h"
#include "midi/midiwriter.h"
#include "tools/toolsupport.h"

namespace {

class Flattener : public tools::Voiced<MidiMerger> {
 public:
  // Opened after construction, so that a failed header is known here.
  explicit Flattener(const cli::Input& in) : Voiced(nullptr, nullptr, moderead) {
    headerread_ = open(in.name().c_str(), in.stream(), moderead) != 0;
  }

  void setwriter(MidiWriter* writer) { writer_ = writer; }
  bool headerread() const { return headerread_; }
  // Without tracks (or with a count above 32767) there is nothing to merge.
  bool hastracks() const { return ntracks_ > 0; }
  // The merge stops at an unrealistic pause; the events after it are lost.
  bool complete() const { return stoptrack_ == 0; }

  // Called when the file is opened (before a writer is set) and once per
  // run, after the merged reader has walked the header again.
  void header(int16_t /*format*/, int16_t /*ntracks*/, int16_t division) override {
    if (writer_ == nullptr) return;
    writer_->writeheader(0, 1, division);
    writer_->starttrack();
  }
  void deltatime(int32_t delta) override { writer_->adddeltatime(static_cast<uint32_t>(delta)); }

  void rawinfile(int16_t code, FILE* stream, int32_t pos, int32_t length) override {
    writer_->writerawinfile(code, stream, pos, length);
  }
  void metainfile(int16_t type, FILE* stream, int32_t pos, int32_t length) override {
    writer_->writemetainfile(type, stream, pos, length);
  }
  void sysexinfile(FILE* stream, int32_t pos, int32_t length) override {
    writer_->writesysexinfile(stream, pos, length);
  }
  void metatext(int16_t type, uint16_t length, const char* /*kind*/, const char* text) override {
    writer_->writemetatext(type, length, text);
  }
  void endoftrack() override {}
  // Without a data byte (-1) there is nothing to copy.
  void channelprefix(int16_t channel) override {
    if (channel >= 0) writer_->writechannelprefix(channel);
  }
  void timesignature(int16_t numerator, int16_t denom, int16_t clocks, int16_t notes32) override {
    MidiCopier::copytimesignature(*writer_, numerator, denom, clocks, notes32);
  }
  // To the writer a length of 0 means "up to the first F7"; the reader never
  // delivers an empty message, but such a call must not read past the data.
  void sysex(uint16_t length, const uint8_t* data) override {
    if (length > 0) writer_->writesysex(length, data);
  }

  // Every other event of midi/midihandlerlist.h that the copier copies: the
  // writer's encoder of the same name (one channel, so no channel table).
#define FLATTEN_HANDLER(kind, copy, name, parameters, arguments) FLATTEN_##copy(name, parameters, arguments)
#define FLATTEN_write(name, parameters, arguments) \
  void name parameters override { writer_->write##name arguments; }
#define FLATTEN_channel FLATTEN_write
#define FLATTEN_own MIDI_IGNORE
#define FLATTEN_none MIDI_IGNORE
#define FLATTEN_CONTROLLER(name, number, label) \
  void name(int16_t channel, int16_t value) override { writer_->write##name(channel, value); }
  MIDI_HANDLERS(FLATTEN_HANDLER, FLATTEN_CONTROLLER)
#undef FLATTEN_HANDLER
#undef FLATTEN_write
#undef FLATTEN_channel
#undef FLATTEN_own
#undef FLATTEN_none
#undef FLATTEN_CONTROLLER

 private:
  // Events are only delivered by run, which is called with a writer set.
  MidiWriter* writer_ = nullptr;
  bool headerread_ = false;
};

int flatten(const char* inname, const char* outname) {
  cli::Input in;
  if (!in.open(inname)) return tools::fail(in.problem());
  Flattener flattener(in);
  if (!flattener.headerread()) {
    tools::readerror(in.name(), flattener.eventstart());
    return 1;
  }
  if (!flattener.hastracks()) {
    flattener.error("has no tracks");
    return 1;
  }
  cli::OutputFile out;
  if (!out.open(outname, &in, cli::OutputFile::seekable)) return tools::fail(out.problem());
  int16_t merged = 0;
  {
    // Destroying the writer completes the file: the track's length.
    tools::Voiced<MidiWriter> writer(out.name().c_str(), out.stream());
    flattener.setwriter(&writer);
    merged = flattener.run();
    flattener.setwriter(nullptr);
  }
  if (!merged) {
    tools::readerror(in.name(), flattener.eventstart());
    return 1;
  }
  if (!flattener.complete()) {
    flattener.error("cannot merge across an unrealistic pause");
    return 1;
  }
  return tools::commit(out);
}

const cli::Usage usage{"cantorix-midiflatten",
                       "in.mid out.mid",
                       {},
                       "in.mid may be - for standard input, out.mid - for standard output.\n"};

}  // namespace

int main(int argc, char** argv) {
  cli::setprogram(usage.program);
  cli::CommandLine line(usage, argc, argv);
  if (const int code = line.operandsonly(2); code >= 0) return code;
  return flatten(line.operand(0), line.operand(1));
}
