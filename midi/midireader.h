#ifndef MIDI_MIDIREADER_H
#define MIDI_MIDIREADER_H

#include <cstdint>
#include <cstdio>

#include "midi/midiexport.h"
#include "midi/midifile.h"
#include "midi/midihandlerlist.h"

CANTORIX_EXPORT_BEGIN

// A push parser for Standard MIDI Files: one forward pass over the file that
// calls one virtual handler per header, track boundary, delta time and event.
// Derive from it and override the handlers you need; the defaults do nothing,
// except that the named controllers forward to controlchange, pitchbendrange
// re-issues the three controller events it was decoded from, and largepause
// warns. The order of the virtual operations below is part of the interface:
// derived classes add their own after lookahead.
class MidiReader : public MidiFile {
 public:
  // Bits of options_.
  enum : uint16_t {
    genericcontrollers = 0x0001,  // every Control Change to controlchange
    skiptracks = 0x0002,          // readtrack reads no events
    genericmeta = 0x0004,         // meta events (but End of Track) to metaevent/metainfile
    genericsysex = 0x0008,        // no reset recognition
    rawnotes = 0x0010,
    rawpolypressure = 0x0020,
    rawcontrollers = 0x0040,
    rawprograms = 0x0080,
    rawchannelpressure = 0x0100,
    rawpitchbend = 0x0200,
    rawsystem = 0x0400,
    // The reader never reads clock_ and clockfraction_: readtrack does not
    // keep them (a pause too long in time still ends the track, as with them).
    noclock = 0x0800,
  };

  MidiReader(const char* name = nullptr, FILE* stream = nullptr, uint8_t mode = moderead);
  // Reads a Standard MIDI File held in memory (see MidiFile).
  MidiReader(uint8_t* data, int32_t length, uint8_t ownsbuffer);
  ~MidiReader() override;
  int16_t open(const char* name, FILE* stream, uint8_t mode) override;

  virtual int16_t run();
  virtual int16_t readheader();
  virtual int16_t readtrack(int16_t track);
  // Decodes the event at the read position and calls its handlers; end is
  // the position just past the track chunk. The result is the number of
  // bytes the event took, at least 1, or 0 when it was not decoded. It is
  // 16 bits wide: an event of eventsizelimit bytes or more (a system
  // exclusive or meta event left in the file, up to 2^28 bytes) gives
  // eventsizelimit and reads like any other.
  virtual int16_t readevent(int32_t end);
  enum : uint16_t { eventsizelimit = 32767 };
  // The most track chunks a header may announce: track numbers are 16-bit
  // signed handler arguments. A larger count is refused by readheader.
  enum : uint16_t { maxtracks = 32767 };

  // The handlers, from midi/midihandlerlist.h: header, trackstart, trackend,
  // deltatime, the event handlers, finished, largepause and progress.
  // Data arguments with a 16-bit length lie in the reader's window. Data the
  // window cannot hold (and, in a memory block, data of 64 KiB or more) go to
  // the in-file handlers rawinfile, metainfile and sysexinfile as stream,
  // position and 32-bit length instead; for a memory block the stream is null
  // and the bytes are blockbytes(pos, length).
#define MIDI_DECLARE_HANDLER(kind, copy, name, parameters, arguments) virtual void name parameters;
#define MIDI_DECLARE_CONTROLLER(name, number, label) virtual void name(int16_t channel, int16_t value);
  MIDI_HANDLERS(MIDI_DECLARE_HANDLER, MIDI_DECLARE_CONTROLLER)
#undef MIDI_DECLARE_HANDLER
#undef MIDI_DECLARE_CONTROLLER
  virtual const uint8_t* lookahead(uint16_t n);

  // Positioning and scanning.
  int32_t findheader();
  int32_t seektrack(int16_t n);
  int16_t scanchannel(uint32_t length);
  int32_t sysexlength(int32_t max);
  void setchannel(int16_t channel);

  // Byte readers: they advance pos_ only on success and report failures.
  const uint8_t* readbytes(uint16_t n);
  int16_t readbyte();
  uint16_t readword();
  int32_t readtriple();
  uint32_t readlong();
  uint32_t readvarlen();
  int16_t skip(int32_t n);
  void seek(int32_t pos);

  // Millisecond clock and tick/time conversions.
  void advanceclock(uint32_t delta, uint32_t& ms, uint32_t& fraction);
  uint32_t tickstotime(uint32_t ticks, uint32_t msperbeat) const;
  uint32_t timetoticks(uint32_t time, uint32_t msperbeat) const;
  uint32_t clocktoticks(uint32_t ms, uint32_t fraction) const;

  uint32_t ticktime() const { return ticktime_; }
  int32_t eventstart() const { return eventstart_; }
  int32_t pos() const { return pos_; }
  uint16_t options() const { return options_; }
  void setoptions(uint16_t options) { options_ = options; }

 protected:
  uint16_t options_ = 0;
  int16_t format_ = 0;
  int16_t ntracks_ = 0;
  int16_t unitsperbeat_ = 0;
  int16_t track_ = 0;
  int16_t trackchannel_ = -1;
  uint32_t ticktime_ = 0;
  uint32_t clock_ = 0;
  uint32_t clockfraction_ = 0;
  int32_t tickunits_ = 0;
  uint32_t msperbeat_ = 0;
  int16_t percent_ = -1;
  int16_t runningstatus_ = -1;
  uint32_t chunklength_ = 0;
  uint8_t stoptrack_ = 0;
  uint8_t abort_ = 0;
  // Set with stoptrack_ by a handler that wants no more: run ends after this
  // track, successfully, without reading (or checking) the rest of the file.
  uint8_t stopfile_ = 0;
  int32_t chunkstart_ = 0;
  int32_t eventstart_ = 0;
  int32_t pos_ = 0;
  uint8_t varlenbytes_ = 0;

  // Track chunks that follow the announced ones would be lost without a
  // word: one warning says how many there are. The read position stays.
  void warnunannounced();

 private:
  void resetstate();
  void readdivision();
  const uint8_t* lookoutsidewindow(uint16_t n);
  const uint8_t* scanbytes(uint16_t n);
  int16_t scanvarlen(uint32_t& value);
  int16_t decodeevent(int16_t status, const uint8_t* data, int32_t end);
  int16_t readeventslowly(int32_t end);
  // readevent's result: the bytes the event took, saturated at eventsizelimit.
  int16_t eventsize() const {
    const uint32_t n = static_cast<uint32_t>(pos_) - static_cast<uint32_t>(eventstart_);
    return n < eventsizelimit ? static_cast<int16_t>(n) : static_cast<int16_t>(eventsizelimit);
  }
  int16_t readchannelmessage(int16_t status, const uint8_t* data);
  void dispatchcontroller(int16_t channel, int16_t controller, int16_t value);
  int16_t readsystemmessage(int16_t status, int32_t end);
  int16_t readsysexevent(int32_t end);
  int16_t readmetaevent(int32_t end);
  int16_t dispatchmeta(int16_t type, uint16_t length, int32_t end);
  // advanceclock's whole milliseconds and fraction units per tick, for the
  // tempo and tick units they were computed from; they change rarely.
  uint64_t clockkey_ = 0;
  uint32_t clockwhole_ = 0;
  uint32_t clockpart_ = 0;
};

// readevent is defined here, inline, so that readtrack's loop can decode the
// usual event without a call: the compiler inlines it there (behind a check
// that it is not overridden), and the lookahead within it as well.
inline int16_t MidiReader::readevent(int32_t end) {
  if (abort_) return 0;
  eventstart_ = pos_;
  // Running status: where a status byte is expected and a data byte stands,
  // the last channel status of the track applies again and the data byte
  // stays unread. Only channel messages set it (readchannelmessage); meta,
  // system exclusive and system bytes leave it as it was.
  //
  // One look at three bytes usually covers the status byte (or, under
  // running status, the first data byte) and the data of a channel message.
  const uint8_t* peek = lookahead(3);
  if (peek == nullptr) return readeventslowly(end);
  const bool running = *peek < 0x80 && runningstatus_ >= 0;
  const int16_t status = running ? runningstatus_ : *peek;
  const uint8_t* data = running ? peek : peek + 1;
  if (!running) ++pos_;
  // Note On and Note Off with values below 0x80, the bulk of most files,
  // go straight to their handler.
  if ((status & 0xE0) != 0x80 || (data[0] | data[1]) >= 0x80 || (options_ & rawnotes))
    return decodeevent(status, data, end);
  pos_ += 2;
  runningstatus_ = status;
  if ((status & 0xF0) == 0x90 && data[1] != 0)
    noteon(status & 0x0F, data[0], data[1]);
  else
    noteoff(status & 0x0F, data[0], data[1]);
  return eventsize();
}

CANTORIX_EXPORT_END

#endif
