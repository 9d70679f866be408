// The event decoder: one event at the read position, with running status,
// value checks, the controller and meta dispatch, and system exclusive length
// detection and reset recognition.
#include <cstdio>

#include "midi/midiformat.h"
#include "midi/midireader.h"
#include "midi/midisysex.h"

namespace {
using ControllerHandler = void (MidiReader::*)(int16_t, int16_t);

struct NamedController {
  uint8_t number;
  ControllerHandler handler;
};

#define MIDI_NAMED_CONTROLLER(name, number, label) {number, &MidiReader::name},
const NamedController namedcontrollers[] = {MIDI_CONTROLLERS(MIDI_NAMED_CONTROLLER)};
#undef MIDI_NAMED_CONTROLLER

// Handler by controller number; null where the number has no handler of its own.
struct ControllerTable {
  ControllerHandler bynumber[128] = {};
  ControllerTable() {
    for (const NamedController& c : namedcontrollers) bynumber[c.number] = c.handler;
  }
};
const ControllerTable controllertable;

const char* const textkinds[8] = {nullptr,      "text",  "copyright", "trackname",
                                  "instrument", "lyric", "marker",    "cuepoint"};

// The system common and real-time bytes that carry no data.
struct SystemByte {
  uint8_t status;
  void (MidiReader::*handler)();
};
const SystemByte systembytes[] = {
    {0xF6, &MidiReader::tunerequest},  {0xF8, &MidiReader::timingclock}, {0xFA, &MidiReader::songstart},
    {0xFB, &MidiReader::songcontinue}, {0xFC, &MidiReader::songstop},    {0xFE, &MidiReader::activesensing},
};

using midiformat::endofsysex;

// Whether data of this length at pos stay in the file and reach their handler
// as stream, position and length. Data that end exactly where the available
// bytes end count as too large, but a memory block has no stream to hand
// over: whatever it holds is passed in memory.
bool staysinfile(const MidiFile& file, int32_t pos, uint32_t length) {
  const uint16_t n = file.available(pos);
  return length > n || (length == n && !file.ismemory());
}
}  // namespace

// The event after its status; data as for readchannelmessage.
int16_t MidiReader::decodeevent(int16_t status, const uint8_t* data, int32_t end) {
  int16_t ok;
  if (status >= 0xF0) {
    ok = readsystemmessage(status, end);
  } else if (status >= 0x80) {
    ok = readchannelmessage(status, data);
  } else {
    char text[40];
    std::snprintf(text, sizeof text, "illegal midi command %02X", static_cast<unsigned>(status));
    error(text);
    return 0;
  }
  if (!ok) return 0;
  return eventsize();
}

// data: the message's data bytes when readevent has them at hand already,
// otherwise null and they are read here.
int16_t MidiReader::readchannelmessage(int16_t status, const uint8_t* data) {
  const int16_t kind = status & 0xF0;
  const int16_t channel = status & 0x0F;
  const uint16_t count = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
  const uint8_t* d = data;
  if (d != nullptr)
    pos_ += count;
  else
    d = readbytes(count);
  if (d == nullptr) return 0;
  runningstatus_ = status;
  const int16_t first = d[0];
  const int16_t second = count == 2 ? d[1] : 0;
  switch (kind) {
    case 0x80:
    case 0x90:
      if (first >= 0x80) warning("invalid note value used");
      if (second >= 0x80) warning("invalid note velocity used");
      if (options_ & rawnotes)
        rawevent(status, 2, d);
      else if (kind == 0x90 && second != 0)
        noteon(channel, first, second);
      else
        noteoff(channel, first, second);
      break;
    case 0xA0:
      if (options_ & rawpolypressure)
        rawevent(status, 2, d);
      else
        polypressure(channel, first, second);
      break;
    case 0xB0:
      if (second >= 0x80) warning("invalid control value used");
      if (options_ & rawcontrollers)
        rawevent(status, 2, d);
      else if (options_ & genericcontrollers)
        controlchange(channel, first, second);
      else
        dispatchcontroller(channel, first, second);
      break;
    case 0xC0:
      if (first >= 0x80) warning("invalid program used");
      if (options_ & rawprograms)
        rawevent(status, 1, d);
      else
        programchange(channel, first);
      break;
    case 0xD0:
      if (options_ & rawchannelpressure)
        rawevent(status, 1, d);
      else
        channelpressure(channel, first);
      break;
    default:
      if (options_ & rawpitchbend)
        rawevent(status, 2, d);
      else
        pitchbend(channel, static_cast<int16_t>(first + second * 128));
      break;
  }
  return 1;
}

void MidiReader::dispatchcontroller(int16_t channel, int16_t controller, int16_t value) {
  // Registered parameter 0/0 followed by its data entry, all written out with
  // their status bytes and zero delta times, is the pitch bend range.
  if (controller == 101 && value == 0) {
    const uint8_t* w = lookahead(8);
    const uint8_t status = static_cast<uint8_t>(0xB0 | channel);
    if (w != nullptr && w[0] == 0 && w[1] == status && w[2] == 100 && w[3] == 0 && w[4] == 0 && w[5] == status &&
        w[6] == 6) {
      const int16_t semitones = w[7];
      readbytes(8);
      pitchbendrange(channel, semitones);
      return;
    }
  }
  const ControllerHandler handler = controller < 128 ? controllertable.bynumber[controller] : nullptr;
  if (handler != nullptr)
    (this->*handler)(channel, value);
  else
    controlchange(channel, controller, value);
}

int16_t MidiReader::readsystemmessage(int16_t status, int32_t end) {
  const bool raw = (options_ & rawsystem) != 0;
  const uint8_t* d = nullptr;
  switch (status) {
    case 0xF0:
    case 0xF7:
      return readsysexevent(end);
    case 0xFF:
      return readmetaevent(end);
    case 0xF2:
      if ((d = readbytes(2)) == nullptr) return 0;
      if (raw)
        rawevent(status, 2, d);
      else
        songposition(static_cast<int16_t>(d[0] + d[1] * 128));
      return 1;
    case 0xF3:
      if ((d = readbytes(1)) == nullptr) return 0;
      if (raw)
        rawevent(status, 1, d);
      else
        songselect(d[0]);
      return 1;
    case 0xF6:
    case 0xF8:
    case 0xFA:
    case 0xFB:
    case 0xFC:
    case 0xFE:
      break;
    default: {
      char text[40];
      std::snprintf(text, sizeof text, "unexpected command byte %02X", static_cast<unsigned>(status));
      error(text);
      return 0;
    }
  }
  if (raw) {
    rawevent(status, 0, nullptr);
    return 1;
  }
  for (const SystemByte& s : systembytes)
    if (s.status == status) (this->*s.handler)();
  return 1;
}

int16_t MidiReader::readsysexevent(int32_t end) {
  const int32_t length = sysexlength(static_cast<int32_t>(static_cast<uint32_t>(end) - static_cast<uint32_t>(pos_)));
  if (length <= 0) {
    error("end of sysex not found");
    return 0;
  }
  const int32_t pos = pos_;
  if (staysinfile(*this, pos, static_cast<uint32_t>(length))) {
    // Too large for the window: the handler gets the data's place in the file.
    skip(length);
    if (options_ & rawsystem)
      rawinfile(0xF0, getfile(), pos, length);
    else
      sysexinfile(getfile(), pos, length);
    return 1;
  }
  const uint16_t size = static_cast<uint16_t>(length);
  const uint8_t* data = readbytes(size);
  if (data == nullptr) return 0;
  if (options_ & genericsysex) {
    if (options_ & rawsystem)
      rawevent(0xF0, size, data);
    else
      sysex(size, data);
  } else if (sysexmatches(gmsystemonmessage, data, size)) {
    gmsystemon();
  } else if (sysexmatches(gsresetmessage, data, size)) {
    gsreset();
  } else if (sysexmatches(gsreset7fmessage, data, size)) {
    gsreset7f();
  } else if (sysexmatches(xgsystemonmessage, data, size)) {
    xgsystemon();
  } else {
    sysex(size, data);
  }
  return 1;
}

int32_t MidiReader::sysexlength(int32_t max) {
  if (max <= 0) return 0;
  const int32_t start = pos_;
  const uint16_t avail = available(start);
  const uint16_t n = max < avail ? static_cast<uint16_t>(max) : avail;
  const uint8_t* w = lookahead(n);
  if (w == nullptr) return 0;
  // A counted message: a variable-length count whose data end in F7.
  uint32_t count = 0;
  uint16_t k = 0;
  while (k < n && k < 4) {
    count = (count << 7) | (w[k] & 0x7Fu);
    if (w[k++] < 0x80) {
      // One- and two-byte counts are checked inside the window at once.
      if (k <= 2 && count + k <= n && w[count + k - 1] == endofsysex) {
        readbytes(k);
        return static_cast<int32_t>(count);
      }
      if (count <= static_cast<uint32_t>(max)) {
        seek(static_cast<int32_t>(static_cast<uint32_t>(start) + k + count - 1));
        const uint8_t* last = lookahead(1);
        if (last != nullptr && *last == endofsysex) {
          seek(start + k);
          return static_cast<int32_t>(count);
        }
      }
      break;
    }
  }
  // An uncounted message: the bytes up to and including the first F7.
  seek(start);
  const int32_t length = midiformat::sysexend(
      [this] {
        const uint8_t* b = readbytes(1);
        return b != nullptr ? int{*b} : -1;
      },
      max);
  seek(start);
  return length > 0 ? length : 0;
}

int16_t MidiReader::readmetaevent(int32_t end) {
  const int16_t type = readbyte();
  const uint32_t length = readvarlen();
  if (abort_ || type < 0) return 0;
  const int32_t pos = pos_;
  if (options_ & rawsystem) {
    // The raw event covers the type byte, the count bytes and the data.
    const int32_t rawpos = pos - varlenbytes_ - 1;
    const uint32_t rawlength = length + varlenbytes_ + 1u;
    seek(rawpos);
    if (rawlength <= available(rawpos)) {
      const uint8_t* d = readbytes(static_cast<uint16_t>(rawlength));
      if (d == nullptr) return 0;
      rawevent(0xFF, static_cast<uint16_t>(rawlength), d);
    } else {
      rawinfile(0xFF, getfile(), rawpos, static_cast<int32_t>(rawlength));
    }
  } else if ((options_ & genericmeta) && type != midiformat::metaendoftrack) {
    if (staysinfile(*this, pos, length)) {
      metainfile(type, getfile(), pos, static_cast<int32_t>(length));
    } else {
      const uint8_t* d = readbytes(static_cast<uint16_t>(length));
      if (d == nullptr) return 0;
      metaevent(type, static_cast<uint16_t>(length), d);
    }
  } else if (length > available(pos)) {
    metainfile(type, getfile(), pos, static_cast<int32_t>(length));
  } else if (!dispatchmeta(type, static_cast<uint16_t>(length), end)) {
    return 0;
  }
  // The event ends where its count says, whatever the handler consumed.
  seek(static_cast<int32_t>(static_cast<uint32_t>(pos) + length));
  return 1;
}

int16_t MidiReader::dispatchmeta(int16_t type, uint16_t length, int32_t end) {
  if (type >= 0x01 && type <= 0x0F) {
    const uint8_t* text = readbytes(length);
    if (text == nullptr && length > 0) return 0;
    metatext(type, length, type < 8 ? textkinds[type] : nullptr, reinterpret_cast<const char*>(text));
    return 1;
  }
  if (type == midiformat::metaendoftrack) {
    if (pos_ < end) {
      char text[80];
      std::snprintf(text, sizeof text, "%ld bytes garbage at end of track %d", static_cast<long>(end - pos_),
                    static_cast<int>(track_));
      warning(text);
    }
    endoftrack();
    return 1;
  }
  if (type == midiformat::metatempo) {
    const int32_t value = readtriple();
    if (abort_) return 0;
    msperbeat_ = static_cast<uint32_t>(value);
    tempo(value);
    return 1;
  }
  const uint8_t* d = readbytes(length);
  if (d == nullptr && length > 0) return 0;
  if (type == 0x00 && length == 2) {
    sequencenumber(static_cast<int16_t>(d[0] << 8 | d[1]));
  } else if (type == 0x20 && length == 1) {
    channelprefix(d[0]);
  } else if (type == 0x21 && length == 1) {
    midiport(d[0]);
  } else if (type == 0x54 && length == 5) {
    smpteoffset(d[0] >> 5, d[0] & 0x1F, d[1], d[2], d[3], d[4]);
  } else if (type == midiformat::metatimesignature && length == 4 && d[1] <= 14) {
    // The denominator is 2 to the stored power; powers that do not fit the
    // 16-bit argument go to metaevent like any other malformed meta event.
    timesignature(d[0], static_cast<int16_t>(1 << d[1]), d[2], d[3]);
  } else if (type == 0x59 && length == 2) {
    const uint8_t copy[2] = {d[0], d[1]};
    const int16_t sharpsflats = static_cast<int8_t>(copy[0]);
    const int16_t minor = static_cast<int8_t>(copy[1]);
    if (sharpsflats >= -7 && sharpsflats <= 7 && minor >= 0 && minor <= 1)
      keysignature(sharpsflats, minor);
    else
      metaevent(type, 2, copy);
  } else {
    metaevent(type, length, d);
  }
  return 1;
}
