#include "midi/midiwriter.h"

#include <climits>
#include <cstring>

#include "midi/midiassert.h"
#include "midi/midiformat.h"
#include "midi/midisysex.h"

int16_t userunningstatus = 1;

namespace {

using midiformat::endofsysex;
constexpr int32_t headersize = 14;
constexpr int32_t trackcountpos = 10;
constexpr int32_t trackheadersize = 8;  // tag and length field
// The largest number four 7-bit groups can hold.
constexpr int32_t maxvarlen = 0x0FFFFFFF;

// The bytes a stream holds from offset on, at most length: a count written in
// front of copied data must match the bytes that are actually copied, also
// when the caller's region runs past the end of the stream. A stream that
// cannot tell its end is trusted.
int32_t limittostream(FILE* stream, int32_t offset, int32_t length) {
  if (length <= 0 || offset < 0) return 0;
  const long remembered = std::ftell(stream);
  if (remembered < 0 || std::fseek(stream, 0, SEEK_END) != 0) return length;
  const long end = std::ftell(stream);
  std::fseek(stream, remembered, SEEK_SET);
  if (end < 0) return length;
  const long left = end > offset ? end - offset : 0;
  return left < length ? static_cast<int32_t>(left) : length;
}

// The byte at pos, or EOF; the caller restores the stream position.
int byteat(FILE* stream, int64_t pos) {
  if (pos < 0 || pos > LONG_MAX || std::fseek(stream, static_cast<long>(pos), SEEK_SET) != 0) return EOF;
  return std::fgetc(stream);
}

}  // namespace

MidiWriter::MidiWriter(const char* name, FILE* stream) : MidiFile(nullptr, nullptr, moderead) {
  MidiWriter::open(name, stream, modewrite);
}

MidiWriter::~MidiWriter() {
  // The count is patched only into a header that is there to hold it.
  if (trackcount_ > 0 && midilength() >= headersize) {
    seek(trackcountpos);
    writeword(static_cast<uint16_t>(trackcount_));
  }
  if (chunkstart_ > 0) endtrack();
}

int16_t MidiWriter::open(const char* name, FILE* stream, uint8_t /*mode*/) {
  chunkstart_ = -1;
  writepos_ = 0;
  trackcount_ = 0;
  runningstatus_ = -1;
  endoftrackwritten_ = 0;
  pendingdelta_ = 0;
  tracktime_ = 0;
  unitsperbeat_ = 0;
  return MidiFile::open(name, stream, modewrite);
}

void MidiWriter::largepause(uint32_t /*delta*/) { warning("generating unrealistic large pause"); }

// ---- Chunks ----

void MidiWriter::writeheader(int16_t format, int16_t ntracks, int16_t division) {
  seek(0);
  writelong(midiformat::headertag);
  writelong(headersize - trackheadersize);
  writeword(static_cast<uint16_t>(format));
  writeword(static_cast<uint16_t>(ntracks));
  writeword(static_cast<uint16_t>(division));
  unitsperbeat_ = division;
  chunkstart_ = 0;
}

void MidiWriter::starttrack() {
  if (chunkstart_ > 0) endtrack();
  endoftrackwritten_ = 0;
  runningstatus_ = -1;
  pendingdelta_ = 0;
  tracktime_ = 0;
  chunkstart_ = midilength();
  seek(chunkstart_);
  writelong(midiformat::tracktag);
  writelong(0);  // the length, patched by endtrack
  ++trackcount_;
}

void MidiWriter::endtrack() {
  seek(midilength());
  // Without an open track an End of Track would land outside any chunk.
  if (chunkstart_ <= 0) return;
  if (!endoftrackwritten_) writeendoftrack();
  // The length field is missing only when the chunk's tag could not be written.
  if (midilength() - chunkstart_ >= trackheadersize) {
    seek(chunkstart_ + 4);
    writelong(static_cast<uint32_t>(midilength() - chunkstart_ - trackheadersize));
  }
  chunkstart_ = 0;
}

// ---- Delta times ----

void MidiWriter::adddeltatime(uint32_t delta) {
  if (delta >= midiformat::pauselimit) largepause(delta);
  pendingdelta_ += delta;
  tracktime_ += delta;
}

void MidiWriter::flushdeltatime() {
  writevarlen(pendingdelta_);
  pendingdelta_ = 0;
}

void MidiWriter::dropdeltatime() {
  tracktime_ -= pendingdelta_;
  pendingdelta_ = 0;
}

// ---- Output primitives ----

void MidiWriter::writestatus(int16_t code) {
  MIDI_ASSERT(code >= 0x80);
  // Running status on output covers Note Off and Note On only.
  if (!(userunningstatus != 0 && code == runningstatus_ && code <= 0x9F)) writebyte(code);
  runningstatus_ = code;
}

void MidiWriter::writebyte(int16_t value) {
  uint8_t scratch[4];
  scratch[0] = static_cast<uint8_t>(value);
  writebytes(1, scratch);
}

void MidiWriter::writeword(uint16_t value) {
  uint8_t scratch[4];
  scratch[0] = static_cast<uint8_t>(value >> 8);
  scratch[1] = static_cast<uint8_t>(value);
  writebytes(2, scratch);
}

void MidiWriter::writetriple(uint32_t value) {
  uint8_t scratch[4];
  scratch[0] = static_cast<uint8_t>(value >> 16);
  scratch[1] = static_cast<uint8_t>(value >> 8);
  scratch[2] = static_cast<uint8_t>(value);
  writebytes(3, scratch);
}

void MidiWriter::writelong(uint32_t value) {
  uint8_t scratch[4];
  scratch[0] = static_cast<uint8_t>(value >> 24);
  scratch[1] = static_cast<uint8_t>(value >> 16);
  scratch[2] = static_cast<uint8_t>(value >> 8);
  scratch[3] = static_cast<uint8_t>(value);
  writebytes(4, scratch);
}

// A value of 2^28 or more does not fit four 7-bit groups; it is clamped to
// 0x0FFFFFFF, so that the number stays a valid 4-byte one and the file stays
// readable (refusing it would leave an event without its delta time or count).
void MidiWriter::writevarlen(uint32_t value) {
  if (value > static_cast<uint32_t>(maxvarlen)) value = maxvarlen;
  uint8_t scratch[4];  // the bytes on the stack: writers on other threads have their own
  int16_t first = 3;
  scratch[3] = static_cast<uint8_t>(value & 0x7F);
  value >>= 7;
  while (value != 0 && first > 0) {
    --first;
    scratch[first] = static_cast<uint8_t>(0x80 | (value & 0x7F));
    value >>= 7;
  }
  writebytes(static_cast<uint16_t>(4 - first), scratch + first);
}

void MidiWriter::writebytes(uint32_t n, const uint8_t* data) {
  if (n == 0 || data == nullptr) return;
  // The common case, decided here rather than by fillbuffer: the bytes go
  // on at or inside the window, which has room for them. The window lies
  // inside the data written so far, so writepos_ is then within the data too.
  const uint32_t offset = static_cast<uint32_t>(writepos_) - static_cast<uint32_t>(bufpos_);
  if (offset <= buflen_ && n <= bufsize_ - offset && writing_ && buffer_ != nullptr && writepos_ >= 0 &&
      bufpos_ <= INT32_MAX - bufsize_) {
    const uint16_t end = static_cast<uint16_t>(offset + n);
    if (end > buflen_) buflen_ = end;
    writepos_ += n;
    if (writepos_ > length_) length_ = writepos_;
    uint8_t* room = buffer_ + offset;
    if (n <= 8) {
      for (uint16_t i = 0; i < n; ++i) room[i] = data[i];
    } else {
      std::memcpy(room, data, n);
    }
    return;
  }
  const uint16_t piecesize = available(writepos_);
  while (n > 0) {
    const uint16_t piece = n < piecesize ? static_cast<uint16_t>(n) : piecesize;
    uint8_t* room = piece > 0 ? fillbuffer(writepos_, piece) : nullptr;
    if (room == nullptr) return;
    std::memcpy(room, data, piece);
    data += piece;
    writepos_ += piece;
    n -= piece;
  }
}

void MidiWriter::copyfromfile(FILE* stream, int32_t offset, int32_t length) {
  if (stream == nullptr || length <= 0) return;
  const long remembered = std::ftell(stream);
  if (offset >= 0 && std::fseek(stream, offset, SEEK_SET) == 0) {
    uint8_t chunk[256];
    while (length > 0) {
      const size_t want = length < static_cast<int32_t>(sizeof chunk) ? static_cast<size_t>(length) : sizeof chunk;
      const size_t got = std::fread(chunk, 1, want, stream);
      if (got == 0) break;
      writebytes(static_cast<uint16_t>(got), chunk);
      length -= static_cast<int32_t>(got);
    }
  }
  if (remembered >= 0) std::fseek(stream, remembered, SEEK_SET);
}

void MidiWriter::seek(int32_t pos) {
  MIDI_ASSERT(pos >= 0 && pos <= midilength());
  writepos_ = pos;
}

// ---- Channel messages ----

void MidiWriter::beginchannelmessage(int16_t kind, int16_t channel) {
  MIDI_ASSERT(channel >= 0 && channel < 16);
  flushdeltatime();
  writestatus(static_cast<int16_t>(kind | channel));
}

void MidiWriter::writenoteoff(int16_t channel, int16_t note, int16_t velocity) {
  // After a Note On (any channel) a release without velocity is written as a
  // Note On with velocity 0, so that running status can carry it.
  const bool asnoteon = velocity == 0 && runningstatus_ >= 0x90 && runningstatus_ <= 0x9F;
  if (static_cast<uint8_t>(note) >= 0x80) runningstatus_ = -1;  // see writenoteon
  beginchannelmessage(asnoteon ? 0x90 : 0x80, channel);
  writebyte(note);
  writebyte(velocity);
}

void MidiWriter::writenoteon(int16_t channel, int16_t note, int16_t velocity) {
  // A first data byte with bit 7 set would read back as a status byte: such
  // an event always carries its own status.
  if (static_cast<uint8_t>(note) >= 0x80) runningstatus_ = -1;
  beginchannelmessage(0x90, channel);
  writebyte(note);
  writebyte(velocity);
}

void MidiWriter::writepolypressure(int16_t channel, int16_t note, int16_t pressure) {
  beginchannelmessage(0xA0, channel);
  writebyte(note);
  writebyte(pressure);
}

void MidiWriter::writecontrolchange(int16_t channel, int16_t controller, int16_t value) {
  beginchannelmessage(0xB0, channel);
  writebyte(controller);
  writebyte(value);
}

void MidiWriter::writeprogramchange(int16_t channel, int16_t program) {
  beginchannelmessage(0xC0, channel);
  writebyte(program);
}

void MidiWriter::writechannelpressure(int16_t channel, int16_t pressure) {
  beginchannelmessage(0xD0, channel);
  writebyte(pressure);
}

void MidiWriter::writepitchbend(int16_t channel, int16_t value) {
  const uint16_t bits = static_cast<uint16_t>(value);
  beginchannelmessage(0xE0, channel);
  writebyte(bits & 0x7F);
  writebyte((bits >> 7) & 0x7F);
}

#define MIDI_DEFINE_ENCODER(name, number, label) \
  void MidiWriter::write##name(int16_t channel, int16_t value) { writecontrolchange(channel, number, value); }
MIDI_CONTROLLERS(MIDI_DEFINE_ENCODER)
#undef MIDI_DEFINE_ENCODER

// The pending delta time goes with the first of the three events; the reader
// recognises the sequence by the zero delta times and repeated status bytes.
void MidiWriter::writepitchbendrange(int16_t channel, int16_t semitones) {
  writerpnmsb(channel, 0);
  writerpnlsb(channel, 0);
  writedataentry(channel, semitones);
}

// ---- System common and real-time messages ----

void MidiWriter::writesystembyte(int16_t code) {
  flushdeltatime();
  writestatus(code);
}

void MidiWriter::writesongposition(uint16_t value) {
  writesystembyte(0xF2);
  writebyte(value & 0x7F);
  writebyte((value >> 7) & 0x7F);
}

void MidiWriter::writesongselect(int16_t song) {
  writesystembyte(0xF3);
  writebyte(song);
}

void MidiWriter::writetunerequest() { writesystembyte(0xF6); }
void MidiWriter::writetimingclock() { writesystembyte(0xF8); }
void MidiWriter::writesongstart() { writesystembyte(0xFA); }
void MidiWriter::writesongcontinue() { writesystembyte(0xFB); }
void MidiWriter::writesongstop() { writesystembyte(0xFC); }
void MidiWriter::writeactivesensing() { writesystembyte(0xFE); }

// ---- Meta events ----

void MidiWriter::beginmeta(int16_t type, uint32_t length) {
  flushdeltatime();
  writestatus(0xFF);
  writebyte(type);
  writevarlen(length);
}

void MidiWriter::writemetaevent(int16_t type, uint32_t length, const uint8_t* data) {
  // A count without its bytes would make the rest of the track unreadable.
  if (length > 0 && data == nullptr) return;
  beginmeta(type, length);
  writebytes(length, data);
}

void MidiWriter::writemetatext(int16_t type, uint16_t length, const char* text) {
  writemetaevent(type, length, reinterpret_cast<const uint8_t*>(text));
}

void MidiWriter::writemetainfile(int16_t type, FILE* stream, int32_t offset, int32_t length) {
  if (stream == nullptr) return;
  length = limittostream(stream, offset, length < maxvarlen ? length : maxvarlen);
  beginmeta(type, static_cast<uint32_t>(length));
  copyfromfile(stream, offset, length);
}

void MidiWriter::writeendoftrack() {
  if (endoftrackwritten_) return;
  endoftrackwritten_ = 1;
  writemetaevent(midiformat::metaendoftrack, 0, nullptr);
}

void MidiWriter::writesequencenumber(int16_t number) {
  beginmeta(0x00, 2);
  writeword(static_cast<uint16_t>(number));
}

void MidiWriter::writechannelprefix(int16_t channel) {
  beginmeta(0x20, 1);
  writebyte(channel);
}

void MidiWriter::writemidiport(int16_t port) {
  beginmeta(0x21, 1);
  writebyte(port);
}

void MidiWriter::writetempo(int32_t msperbeat) {
  beginmeta(midiformat::metatempo, 3);
  writetriple(static_cast<uint32_t>(msperbeat));
}

void MidiWriter::writesmpteoffset(int16_t rate, int16_t hours, int16_t minutes, int16_t seconds, int16_t frames,
                                  int16_t subframes) {
  // The rate code goes in bits 5 and 6 of the hours byte.
  const unsigned hr =
      ((static_cast<unsigned>(static_cast<uint16_t>(rate)) << 5) + (static_cast<uint16_t>(hours) & 0x1Fu)) & 0xFFu;
  beginmeta(0x54, 5);
  writebyte(static_cast<int16_t>(hr));
  writebyte(minutes);
  writebyte(seconds);
  writebyte(frames);
  writebyte(subframes);
}

void MidiWriter::writetimesignature(int16_t numerator, int16_t denom, int16_t clocks, int16_t notes32) {
  int16_t log2denom = 0;
  while (log2denom < 8 && (1 << log2denom) < denom) ++log2denom;
  MIDI_ASSERT((1 << log2denom) == denom);
  beginmeta(midiformat::metatimesignature, 4);
  writebyte(numerator);
  writebyte(log2denom);
  writebyte(clocks);
  writebyte(notes32);
}

void MidiWriter::writekeysignature(int16_t sharpsflats, int16_t minor) {
  beginmeta(0x59, 2);
  writebyte(sharpsflats);
  writebyte(minor);
}

// ---- System exclusive ----

void MidiWriter::writesysex(uint32_t length, const uint8_t* data) {
  if (data == nullptr) return;
  flushdeltatime();
  // A length of 0 means "up to the first F7"; a bounded message stays bounded
  // after its F0 is skipped, even when nothing is left of it.
  const bool bounded = length != 0;
  if (data[0] == 0xF0) {
    ++data;
    if (bounded) --length;
  }
  writestatus(0xF0);
  const uint32_t size = (bounded && length == 0) ? 0 : sysexsize(length, data);
  const bool addf7 = size == 0 || data[size - 1] != endofsysex;
  writevarlen(size + (addf7 ? 1u : 0u));
  writebytes(size, data);
  if (addf7) writebyte(endofsysex);
}

void MidiWriter::writesysexinfile(FILE* stream, int32_t offset, int32_t length) {
  if (stream == nullptr) return;
  const long remembered = std::ftell(stream);
  const int first = byteat(stream, offset);
  if (first != EOF) {
    flushdeltatime();
    if (length < 0) length = 0;
    if (first == 0xF0 && offset < INT32_MAX) {
      ++offset;
      --length;
    }
    writestatus(0xF0);
    length = sysexsizeinfile(stream, offset, length);
    // One byte of the count's range is kept for an added F7.
    length = limittostream(stream, offset, length < maxvarlen ? length : maxvarlen - 1);
    const bool addf7 = length == 0 || byteat(stream, int64_t{offset} + length - 1) != endofsysex;
    writevarlen(static_cast<uint32_t>(length) + (addf7 ? 1u : 0u));
    copyfromfile(stream, offset, length);
    if (addf7) writebyte(endofsysex);
  }
  if (remembered >= 0) std::fseek(stream, remembered, SEEK_SET);
}

void MidiWriter::writegmsystemon() { writesysex(0, gmsystemonmessage); }
void MidiWriter::writegsreset() { writesysex(0, gsresetmessage); }
void MidiWriter::writegsreset7f() { writesysex(0, gsreset7fmessage); }
void MidiWriter::writexgsystemon() { writesysex(0, xgsystemonmessage); }

// ---- Raw events ----

void MidiWriter::writerawevent(int16_t code, uint32_t length, const uint8_t* data) {
  if (code == 0xF0) {
    writesysex(length, data);
    return;
  }
  if (length > 0 && data == nullptr) return;
  // The track's own End of Track is written by endtrack; the pending delta
  // time stays for it.
  if (code == 0xFF && length == 2 && data[0] == midiformat::metaendoftrack && data[1] == 0x00) return;
  if (code <= 0x9F && length > 0 && data[0] >= 0x80) runningstatus_ = -1;  // see writenoteon
  flushdeltatime();
  writestatus(code);
  writebytes(length, data);
}

void MidiWriter::writerawinfile(int16_t code, FILE* stream, int32_t offset, int32_t length) {
  if (code == 0xF0) {
    writesysexinfile(stream, offset, length);
    return;
  }
  // A part of an event (its count says more than the stream holds) would make the rest of the track unreadable.
  if (stream == nullptr || limittostream(stream, offset, length) < length) return;
  flushdeltatime();
  writestatus(code);
  copyfromfile(stream, offset, length);
}
