// The reader's driver: header search and check, the walk over the track
// chunks with the channel pre-scan, and the byte readers every decoding step
// rests on. All byte access goes through the virtual lookahead.
#include "midi/midireader.h"

#include <cstdio>

#include "midi/midiassert.h"
#include "midi/midiformat.h"
#include "midi/miditiming.h"

using midiformat::bigendian32;
using midiformat::headertag;
using midiformat::tracktag;

namespace {
constexpr int32_t headersearch = 1024;  // windows are started below this position

// readtrack's percentage: the share of the data before the read position,
// which is the same for the span positions from low on in data of this
// length, so it is divided out only when the position leaves that range.
struct ProgressRange {
  int32_t length = 0;
  int32_t low = 0;
  uint32_t span = 0;
  int16_t value = 0;
};

// The range around pos, all before end (none when pos is outside the data).
// Returned by value and kept out of line: readtrack's loop holds the range
// in registers and stays small.
[[gnu::noinline]] ProgressRange findrange(int32_t pos, int32_t length, int32_t end) {
  ProgressRange range;
  // In 64 bits: pos * 100 leaves 32 bits in files above 21 MB.
  range.value = static_cast<int16_t>(length > 0 ? int64_t{pos < length ? pos : length} * 100 / length : 100);
  if (length > 0 && pos >= 0 && pos < length) {
    // The positions p with p * 100 / length == value: from value * length / 100
    // up to (value + 1) * length / 100, both rounded up.
    const int64_t high = (int64_t{range.value + 1} * length + 99) / 100;
    range.length = length;
    range.low = static_cast<int32_t>((int64_t{range.value} * length + 99) / 100);
    range.span = static_cast<uint32_t>((high < end ? high : end) - range.low);
  }
  return range;
}

// Positions come from file contents; sums of them wrap by definition.
int32_t addpos(int32_t pos, uint32_t n) { return static_cast<int32_t>(static_cast<uint32_t>(pos) + n); }
}  // namespace

MidiReader::MidiReader(const char* name, FILE* stream, uint8_t mode) : MidiFile(nullptr, nullptr, moderead) {
  options_ = 0;
  // During construction the virtual call would reach this class's open anyway.
  MidiReader::open(name, stream, mode);
}

MidiReader::MidiReader(uint8_t* data, int32_t length, uint8_t ownsbuffer) : MidiFile(data, length, ownsbuffer) {
  options_ = 0;
  resetstate();
}

MidiReader::~MidiReader() = default;

void MidiReader::resetstate() {
  chunkstart_ = 0;
  eventstart_ = 0;
  pos_ = 0;
  trackchannel_ = -1;
  ticktime_ = 0;
  clock_ = 0;
  clockfraction_ = 0;
  tickunits_ = 0;
  msperbeat_ = 0;
  track_ = 0;
  unitsperbeat_ = 0;
  ntracks_ = 0;
  format_ = 0;
  chunklength_ = 0;
  stoptrack_ = 0;
  abort_ = 0;
  stopfile_ = 0;
  // Below every percentage, so that the first progress report is always made.
  percent_ = -1;
  runningstatus_ = -1;
}

int16_t MidiReader::open(const char* name, FILE* stream, uint8_t mode) {
  resetstate();
  return MidiFile::open(name, stream, mode);
}

int16_t MidiReader::run() {
  abort_ = 0;
  stopfile_ = 0;
  eventstart_ = pos_;
  if (!readheader()) return 0;
  eventstart_ = pos_;
  for (track_ = 1; track_ <= ntracks_ && track_ > 0 && !stopfile_; ++track_)
    if (!readtrack(track_)) return 0;
  if (!stopfile_) warnunannounced();
  if (midilength() <= pos_) {
    percent_ = 100;
    progress(100);
  }
  finished();
  return 1;
}

void MidiReader::warnunannounced() {
  const int32_t at = pos_;
  int32_t count = 0;
  for (const uint8_t* chunk; (chunk = lookahead(8)) != nullptr;) {
    if (bigendian32(chunk) != tracktag) break;
    ++count;
    const uint32_t length = bigendian32(chunk + 4);
    if (length > static_cast<uint32_t>(midilength() - pos_) - 8) break;  // a chunk cut short ends the count
    pos_ += 8 + static_cast<int32_t>(length);
  }
  pos_ = at;
  if (count == 0) return;
  char text[120];
  std::snprintf(text, sizeof text, "%ld track chunk%s (MTrk) after the %d the header announces %s not read",
                static_cast<long>(count), count == 1 ? "" : "s", static_cast<int>(ntracks_), count == 1 ? "is" : "are");
  warning(text);
}

int16_t MidiReader::readheader() {
  abort_ = 0;
  if (getfile() == nullptr && !ismemory()) return 0;
  const int32_t at = findheader();
  if (at < 0 || readlong() != headertag) {
    error("missing midi header MThd");
    return 0;
  }
  chunklength_ = readlong();
  chunkstart_ = pos_ - 8;
  if (chunklength_ < 6) {
    error("illegal midi header");
    return 0;
  }
  format_ = static_cast<int16_t>(readword());
  if (format_ < 0 || format_ > 2) {
    error("invalid midi version");
    return 0;
  }
  const uint16_t ntracks = readword();
  if (ntracks > maxtracks) {
    char text[80];
    std::snprintf(text, sizeof text, "%u tracks announced, at most %u can be read", static_cast<unsigned>(ntracks),
                  static_cast<unsigned>(maxtracks));
    error(text);
    return 0;
  }
  ntracks_ = static_cast<int16_t>(ntracks);
  readdivision();
  if (format_ == 0 && ntracks_ > 1) warning("wrong midi type");
  header(format_, ntracks_, unitsperbeat_);
  seek(addpos(chunkstart_, chunklength_ + 8));
  if (abort_) return 0;
  chunkstart_ = 0;
  return 1;
}

// The header's division, with the tick units and the default tempo of 120
// quarter notes a minute that go with it.
void MidiReader::readdivision() {
  unitsperbeat_ = static_cast<int16_t>(readword());
  tickunits_ = int32_t{unitsperbeat_} * 1000;
  msperbeat_ = 500000;
}

int32_t MidiReader::findheader() {
  int32_t p = 0;
  while (p < headersearch && p < midilength()) {
    seek(p);
    const uint16_t n = available(p);
    const uint8_t* w = lookahead(n);
    if (w == nullptr) break;
    // Every start whose four bytes lie inside this window, in rising order.
    for (uint16_t i = 0; i + 4 <= n; ++i, ++p) {
      if (w[i] == 'M' && w[i + 1] == 'T' && w[i + 2] == 'h' && w[i + 3] == 'd') {
        seek(p);
        return p;
      }
    }
    if (midilength() - p < 4) break;
  }
  seek(0);
  return -1;
}

int32_t MidiReader::seektrack(int16_t n) {
  if (n <= 0 || findheader() < 0 || readlong() != headertag) return -1;
  const uint32_t length = readlong();
  format_ = static_cast<int16_t>(readword());
  ntracks_ = static_cast<int16_t>(readword());
  readdivision();
  seek(addpos(pos_, length - 6));
  if (ntracks_ < n) return -1;
  for (track_ = 1; track_ < n; ++track_) {
    if (readlong() != tracktag) return -1;
    // The length first: the chunk's data starts after it.
    const uint32_t chunk = readlong();
    seek(addpos(pos_, chunk));
  }
  eventstart_ = pos_;
  return pos_;
}

int16_t MidiReader::readtrack(int16_t track) {
  chunkstart_ = pos_;
  if (abort_) return 0;
  stoptrack_ = 0;
  ticktime_ = 0;
  clock_ = 0;
  clockfraction_ = 0;
  runningstatus_ = -1;
  eventstart_ = pos_;
  if (readlong() != tracktag) {
    error("missing midi track MTrk");
    return 0;
  }
  chunklength_ = readlong();
  if (abort_) return 0;
  trackchannel_ = scanchannel(chunklength_);
  trackstart(track, static_cast<int32_t>(chunklength_), trackchannel_);
  chunkstart_ = pos_;
  eventstart_ = pos_;
  const int32_t end = midiformat::chunkend(chunkstart_, chunklength_);
  runningstatus_ = -1;
  if (!(options_ & skiptracks)) {
    ClockStepper clock;
    ProgressRange progressrange;
    while (!stoptrack_) {
      // One comparison tells that the position is in the range (which lies
      // before the end of the track) and that the percentage is the same.
      if (static_cast<uint32_t>(pos_) - static_cast<uint32_t>(progressrange.low) >= progressrange.span ||
          midilength() != progressrange.length) {
        if (static_cast<uint32_t>(pos_) >= static_cast<uint32_t>(end)) break;
        progressrange = findrange(pos_, midilength(), end);
      }
      if (progressrange.value != percent_) {
        percent_ = progressrange.value;
        progress(percent_);
      }
      // Most delta times are one byte: read here, without a call.
      uint32_t delta = 0;
      const uint8_t* w = lookahead(1);
      if (w != nullptr && *w < 0x80) {
        delta = *w;
        ++pos_;
        varlenbytes_ = 1;
      } else {
        delta = readvarlen();
        if (abort_) return 0;
      }
      if (delta >= midiformat::pauselimit) {
        largepause(static_cast<int32_t>(delta));
        stoptrack_ = 1;
        continue;
      }
      deltatime(static_cast<int32_t>(delta));
      if (abort_) return 0;
      ticktime_ += delta;
      // Without the clock only a pause that may be too long in time is measured.
      if (options_ & noclock) {
        if (delta >= pausecheckticks) advanceclock(delta, clock_, clockfraction_);
      } else if (!clock.step(delta, msperbeat_, static_cast<uint32_t>(tickunits_), clock_, clockfraction_)) {
        advanceclock(delta, clock_, clockfraction_);
      }
      if (readevent(end) <= 0) {
        stoptrack_ = 0;
        return 0;
      }
      if (abort_) return 0;
    }
  }
  stoptrack_ = 0;
  seek(end);
  eventstart_ = pos_;
  trackend(track);
  return 1;
}

// readevent near the end of the data, where fewer than three bytes are
// left: the status byte by byte.
int16_t MidiReader::readeventslowly(int32_t end) {
  int16_t status;
  const uint8_t* peek = lookahead(1);
  if (peek != nullptr && *peek < 0x80 && runningstatus_ >= 0) {
    status = runningstatus_;
  } else {
    status = readbyte();
    if (status < 0) return 0;
  }
  return decodeevent(status, nullptr, end);
}

// Silent byte access for the pre-scan: problems in the scanned part are
// reported by the real read of the track, not twice.
const uint8_t* MidiReader::scanbytes(uint16_t n) {
  const uint8_t* w = lookahead(n);
  if (w != nullptr) pos_ += n;
  return w;
}

int16_t MidiReader::scanvarlen(uint32_t& value) {
  value = 0;
  for (int i = 0; i < 4; ++i) {
    const uint8_t* b = scanbytes(1);
    if (b == nullptr) return 0;
    value = (value << 7) | (*b & 0x7Fu);
    if (*b < 0x80) break;
  }
  return 1;
}

int16_t MidiReader::scanchannel(uint32_t length) {
  if (options_ & skiptracks) return -1;
  const int32_t start = pos_;
  // The first look is a file's window whether the bytes come from a file or
  // from memory, so that both see the same channels.
  uint16_t n = available(pos_);
  if (n > windowsize) n = windowsize;
  if (length < n) n = static_cast<uint16_t>(length);
  if (lookahead(n) == nullptr) return -1;
  const int32_t end = pos_ + n;
  int16_t result = -1;
  int16_t last = -1;
  uint32_t value = 0;
  while (pos_ < end) {
    int16_t channel = -1;
    if (!scanvarlen(value)) break;
    const uint8_t* peek = lookahead(1);
    if (peek == nullptr) break;
    int16_t status = *peek;
    if (status < 0x80 && last >= 0)
      status = last;
    else
      ++pos_;
    bool more = true;
    if (status < 0x80) {
      more = false;
    } else if (status < 0xC0 || (status >= 0xE0 && status < 0xF0)) {
      channel = status & 0x0F;
      more = scanbytes(2) != nullptr;
    } else if (status < 0xE0) {
      channel = status & 0x0F;
      more = scanbytes(1) != nullptr;
    } else if (status == 0xF0) {
      const int32_t len = sysexlength(end - pos_);
      more = len > 0 && skip(len);
    } else if (status == 0xFF) {
      more = scanbytes(1) != nullptr && scanvarlen(value);
      if (more) skip(static_cast<int32_t>(value));
    } else if (status == 0xF2) {
      more = scanbytes(2) != nullptr;
    } else if (status == 0xF3) {
      more = scanbytes(1) != nullptr;
    } else {
      more = status == 0xF6 || status == 0xF8 || status == 0xFA || status == 0xFB || status == 0xFC || status == 0xFE;
    }
    if (status < 0xF0) last = status;
    if (channel >= 0) {
      if (result == -1) {
        result = channel;
      } else if (channel != result) {
        result = -2;
        break;
      }
    }
    if (!more) break;
  }
  seek(start);
  return result;
}

// fillbuffer(pos_, n), with its common cases decided here: the bytes lie
// inside the window (which lies inside the data, so fillbuffer would hand
// out the same pointer, reading or writing; a closed file has an empty
// window), or inside a block in memory. Anything else (a reload, a
// failure) is left to fillbuffer.
const uint8_t* MidiReader::lookahead(uint16_t n) {
  // Positions are never negative: pos_ below bufpos_ wraps to far beyond the window.
  const uint32_t offset = static_cast<uint32_t>(pos_) - static_cast<uint32_t>(bufpos_);
  if (uint64_t{offset} + n <= buflen_) return buffer_ + offset;
  return lookoutsidewindow(n);
}

// lookahead beyond the window, kept apart so that lookahead itself is small
// enough to be inlined into the loops that call it.
const uint8_t* MidiReader::lookoutsidewindow(uint16_t n) {
  if (ismemory() && !writing_ && buffer_ != nullptr && pos_ >= 0 && n <= bufsize_ && int64_t{pos_} + n <= length_)
    return buffer_ + pos_;
  return fillbuffer(pos_, n);
}

const uint8_t* MidiReader::readbytes(uint16_t n) {
  const uint8_t* w = lookahead(n);
  if (w != nullptr) {
    pos_ += n;
    return w;
  }
  if (getbufsize() == 0) {
    error("out of memory");
  } else if (getbufsize() < n) {
    warning("midi event larger than internal bufsize ignored");
  } else if (n > 0) {
    error("unexpected end of file");
    stoptrack_ = 1;
    abort_ = 1;
  }
  return nullptr;
}

int16_t MidiReader::readbyte() {
  const uint8_t* b = readbytes(1);
  return b != nullptr ? *b : -1;
}

uint16_t MidiReader::readword() {
  const uint8_t* b = readbytes(2);
  return b != nullptr ? static_cast<uint16_t>(b[0] << 8 | b[1]) : 0;
}

int32_t MidiReader::readtriple() {
  const uint8_t* b = readbytes(3);
  return b != nullptr ? int32_t{b[0]} << 16 | int32_t{b[1]} << 8 | b[2] : 0;
}

uint32_t MidiReader::readlong() {
  const uint8_t* b = readbytes(4);
  return b != nullptr ? bigendian32(b) : 0;
}

// A variable-length number: 7 bits per byte, most significant group first,
// bit 7 set on every byte but the last; a fourth byte ends it regardless.
uint32_t MidiReader::readvarlen() {
  uint32_t value = 0;
  // Nearly always the four bytes a number may have are all there: one look
  // at them serves the whole number. Near the end of the data the bytes are
  // read one by one, which reports a number cut short.
  if (const uint8_t* w = lookahead(4)) {
    uint8_t k = 0;
    do {
      value = (value << 7) | (w[k] & 0x7Fu);
    } while (w[k++] >= 0x80 && k < 4);
    pos_ += k;
    varlenbytes_ = k;
    return value;
  }
  varlenbytes_ = 0;
  for (int i = 0; i < 4; ++i) {
    const int16_t b = readbyte();
    if (b < 0) {
      // readbyte has said so already; the second report is kept for compatibility
      // with the reader's earlier releases: an error() handler sees both lines.
      error("unexpected end of file");
      abort_ = 1;
      return 0;
    }
    ++varlenbytes_;
    value = (value << 7) | (static_cast<uint32_t>(b) & 0x7Fu);
    if (b < 0x80) break;
  }
  return value;
}

int16_t MidiReader::skip(int32_t n) {
  if (n < 0 || int64_t{pos_} + n > midilength()) return 0;
  seek(pos_ + n);
  return 1;
}

void MidiReader::seek(int32_t pos) {
  if (pos >= 0) pos_ = pos;
}

void MidiReader::setchannel(int16_t channel) {
  MIDI_ASSERT(channel >= -1 && channel <= 15);
  trackchannel_ = channel;
}
