// The copier: every handler of the reader answered by the writer's encoder
// of the same name, channel messages through the channel table.
#include "midi/midicopier.h"

#include "midi/midiassert.h"
#include "midi/midiformat.h"

namespace {
constexpr uint32_t standardheaderlength = 6;  // format, track count, division
constexpr int32_t lengthfieldback = 10;       // from the end of a standard header to its length field
constexpr int16_t timesignaturetype = midiformat::metatimesignature;
constexpr int16_t largestdenomexponent = 8;  // what writetimesignature accepts
}  // namespace

MidiCopier::MidiCopier(const char* name, FILE* stream, uint8_t mode) : MidiReader(nullptr, nullptr, moderead) {
  setidentity();
  MidiCopier::open(name, stream, mode);
}

// The block is already attached by the base; open would let go of it.
MidiCopier::MidiCopier(uint8_t* data, int32_t length, uint8_t ownsbuffer) : MidiReader(data, length, ownsbuffer) {
  setidentity();
}

MidiCopier::~MidiCopier() = default;

int16_t MidiCopier::open(const char* name, FILE* stream, uint8_t mode) {
  writer_ = nullptr;
  return MidiReader::open(name, stream, mode);
}

void MidiCopier::setidentity() {
  for (int16_t i = 0; i < 16; ++i) channelmap_[i] = i;
}

void MidiCopier::mapchannel(int16_t channel, int16_t newchannel) {
  MIDI_ASSERT(channel >= 0 && channel < 16);
  MIDI_ASSERT(newchannel >= 0 && newchannel < 16);
  channelmap_[channel] = newchannel;
}

void MidiCopier::dropchannel(int16_t channel) {
  MIDI_ASSERT(channel >= 0 && channel < 16);
  channelmap_[channel] = -1;
}

int16_t MidiCopier::target(int16_t channel) const {
  if (writer_ == nullptr || channel < 0 || channel > 15) return -1;
  return channelmap_[channel];
}

// The reader stands just behind the six standard header bytes. Extra header
// bytes are copied verbatim and the length field is patched to what the
// output chunk holds: when the input ends inside the header, the copy stops
// there (the reader has reported it and fails after this call) and the
// output header still declares exactly the bytes it has.
void MidiCopier::header(int16_t format, int16_t /*ntracks*/, int16_t division) {
  if (writer_ == nullptr) return;
  // The writer counts the track chunks it starts and puts that number into
  // the header when it is destroyed.
  writer_->writeheader(format, 0, division);
  if (chunklength_ <= standardheaderlength) return;
  const int32_t start = writer_->writepos();
  for (uint32_t left = chunklength_ - standardheaderlength; left > 0; --left) {
    const int16_t b = readbyte();
    if (b < 0 || abort_) break;
    writer_->writebyte(b);
  }
  const int32_t end = writer_->writepos();
  // A writer without any output has not moved and has no field to patch.
  if (start < lengthfieldback) return;
  writer_->seek(start - lengthfieldback);
  writer_->writelong(static_cast<uint32_t>(end - start) + standardheaderlength);
  writer_->seek(end);
}

void MidiCopier::trackstart(int16_t /*track*/, int32_t /*length*/, int16_t /*channel*/) {
  if (writer_ != nullptr) writer_->starttrack();
}

void MidiCopier::trackend(int16_t /*track*/) {
  if (writer_ != nullptr) writer_->endtrack();
}

// Every delta time goes to the writer, also those of events that are not
// written: they add up in front of the next written event, so every event
// keeps its absolute time.
void MidiCopier::deltatime(int32_t delta) {
  if (writer_ != nullptr) writer_->adddeltatime(static_cast<uint32_t>(delta));
}

// The handlers whose copy is "write" or "channel": the writer's encoder of
// the same name. Raw events are written with their status byte as read: not
// remapped, not dropped.
#define MIDI_COPY(kind, copy, name, parameters, arguments) MIDI_COPY_##copy(name, parameters, arguments)
#define MIDI_COPY_write(name, parameters, arguments)        \
  void MidiCopier::name parameters {                        \
    if (writer_ != nullptr) writer_->write##name arguments; \
  }
#define MIDI_COPY_channel(name, parameters, arguments) \
  void MidiCopier::name parameters { copychannel(&MidiWriter::write##name, MIDI_UNPAREN arguments); }
#define MIDI_COPY_own MIDI_IGNORE
#define MIDI_COPY_none MIDI_IGNORE
#define MIDI_COPY_CONTROLLER(name, number, label) \
  void MidiCopier::name(int16_t channel, int16_t value) { copychannel(&MidiWriter::write##name, channel, value); }
MIDI_HANDLERS(MIDI_COPY, MIDI_COPY_CONTROLLER)

// Data left in the file of a memory block (no stream) are the block's own
// bytes, written from there; an event needs all of its bytes, except that a
// meta event's data are cut to what the input holds, as from a stream.
void MidiCopier::rawinfile(int16_t code, FILE* stream, int32_t pos, int32_t length) {
  if (writer_ == nullptr) return;
  if (stream != nullptr) {
    writer_->writerawinfile(code, stream, pos, length);
  } else if (const uint8_t* data = blockbytes(pos, length)) {
    writer_->writerawevent(code, static_cast<uint32_t>(length), data);
  }
}

void MidiCopier::metainfile(int16_t type, FILE* stream, int32_t pos, int32_t length) {
  if (writer_ == nullptr) return;
  if (stream != nullptr) {
    writer_->writemetainfile(type, stream, pos, length);
    return;
  }
  const int32_t held = midilength() - pos < length ? midilength() - pos : length;
  if (const uint8_t* data = blockbytes(pos, held)) writer_->writemetaevent(type, static_cast<uint32_t>(held), data);
}

void MidiCopier::metatext(int16_t type, uint16_t length, const char* /*kind*/, const char* text) {
  if (writer_ != nullptr) writer_->writemetatext(type, length, text);
}

// The input's End of Track is never copied: endtrack writes the output's own,
// with the delta time that is still pending.
void MidiCopier::endoftrack() {}

// The data byte is as read, 0 to 255. A value above 15 names no channel of
// the table, so it cannot be remapped or dropped; it is copied unchanged, as
// every other meta event is. Without a byte (-1) there is nothing to copy.
void MidiCopier::channelprefix(int16_t channel) {
  if (writer_ == nullptr || channel < 0) return;
  const int16_t out = channel > 15 ? channel : target(channel);
  if (out >= 0) writer_->writechannelprefix(out);
}

// The reader passes 2 to the stored exponent, up to 2^14, while the writer's
// encoder accepts exponents up to 8 only. Larger ones are written as the four
// data bytes as read, so that the copy reads back as the same event.
void MidiCopier::timesignature(int16_t numerator, int16_t denom, int16_t clocks, int16_t notes32) {
  if (writer_ != nullptr) copytimesignature(*writer_, numerator, denom, clocks, notes32);
}

void MidiCopier::copytimesignature(MidiWriter& writer, int16_t numerator, int16_t denom, int16_t clocks,
                                   int16_t notes32) {
  int16_t exponent = 0;
  while (exponent < 15 && (1L << exponent) < denom) ++exponent;
  // Not a power of two: no stored exponent gives it, there is nothing to write.
  if ((1L << exponent) != denom) return;
  if (exponent <= largestdenomexponent) {
    writer.writetimesignature(numerator, denom, clocks, notes32);
    return;
  }
  const uint8_t data[4] = {static_cast<uint8_t>(numerator), static_cast<uint8_t>(exponent),
                           static_cast<uint8_t>(clocks), static_cast<uint8_t>(notes32)};
  writer.writemetaevent(timesignaturetype, sizeof data, data);
}

// To the writer a length of 0 means "up to the first F7", which would read
// past the data; the reader never delivers an empty message.
void MidiCopier::sysex(uint16_t length, const uint8_t* data) {
  if (writer_ != nullptr && length > 0) writer_->writesysex(length, data);
}

void MidiCopier::sysexinfile(FILE* stream, int32_t pos, int32_t length) {
  if (writer_ == nullptr) return;
  if (stream != nullptr) {
    writer_->writesysexinfile(stream, pos, length);
  } else if (const uint8_t* data = blockbytes(pos, length); data != nullptr && length > 0) {
    writer_->writesysex(static_cast<uint32_t>(length), data);
  }
}
