#ifndef MIDI_MIDIWRITER_H
#define MIDI_MIDIWRITER_H

#include <cstdint>
#include <cstdio>

#include "midi/midiexport.h"
#include "midi/midifile.h"
#include "midi/midihandlerlist.h"

CANTORIX_EXPORT_BEGIN

// While nonzero, a repeated Note Off or Note On status byte is left out
// (running status). Shared by every writer; the library never changes it.
// A global rather than a setting of each writer: kept for compatibility with
// the library's interface, in which programs set this variable by name.
extern int16_t userunningstatus;

// Produces a Standard MIDI File, driven in file order: writeheader once, then
// per track starttrack, adddeltatime and event encoders, endtrack. The
// destructor completes the file: it patches the header's track count and
// closes a track left open. Encoders are the reader's handler names with
// "write" in front and take the same arguments.
//
// The order of the virtual operations is part of the interface: after the
// five of MidiFile come the five meta encoders and largepause.
class MidiWriter : public MidiFile {
 public:
  // Creates (or truncates) the named file, or writes to an open stream the
  // caller keeps; getfile() tells whether one is attached. Without either,
  // every call is accepted and the bytes are dropped.
  explicit MidiWriter(const char* name, FILE* stream = nullptr);
  ~MidiWriter() override;
  // Always opens for writing, whatever mode is passed; 1 when a stream is attached.
  int16_t open(const char* name, FILE* stream, uint8_t mode) override;

  virtual void writechannelprefix(int16_t channel);
  virtual void writemidiport(int16_t port);
  virtual void writesequencenumber(int16_t number);
  virtual void writesmpteoffset(int16_t rate, int16_t hours, int16_t minutes, int16_t seconds, int16_t frames,
                                int16_t subframes);
  virtual void writekeysignature(int16_t sharpsflats, int16_t minor);
  // Called by adddeltatime for a delta time of 2^24 ticks or more, which the
  // reader takes as the end of a track; the default warns.
  virtual void largepause(uint32_t delta);

  // Chunks.
  void writeheader(int16_t format, int16_t ntracks, int16_t division);
  void starttrack();
  void endtrack();

  // Delta times: added up until the next event writes them.
  void adddeltatime(uint32_t delta);
  void flushdeltatime();
  void dropdeltatime();

  // Output primitives; each advances the write position.
  void writestatus(int16_t code);
  void writebyte(int16_t value);
  void writeword(uint16_t value);
  void writetriple(uint32_t value);
  void writelong(uint32_t value);
  void writevarlen(uint32_t value);
  void writebytes(uint32_t n, const uint8_t* data);
  void copyfromfile(FILE* stream, int32_t offset, int32_t length);
  void seek(int32_t pos);

  // Channel messages; channel 0 to 15. Data bytes are written as given (low 8 bits).
  void writenoteoff(int16_t channel, int16_t note, int16_t velocity);
  void writenoteon(int16_t channel, int16_t note, int16_t velocity);
  void writepolypressure(int16_t channel, int16_t note, int16_t pressure);
  void writecontrolchange(int16_t channel, int16_t controller, int16_t value);
  void writeprogramchange(int16_t channel, int16_t program);
  void writechannelpressure(int16_t channel, int16_t pressure);
  void writepitchbend(int16_t channel, int16_t value);

  // Control Change shortcuts, one per named controller of
  // midi/midihandlerlist.h: writebankselect, writemodulation, ...
#define MIDI_DECLARE_ENCODER(name, number, label) void write##name(int16_t channel, int16_t value);
  MIDI_CONTROLLERS(MIDI_DECLARE_ENCODER)
#undef MIDI_DECLARE_ENCODER
  // Registered parameter 0/0 (pitch bend sensitivity) in semitones.
  void writepitchbendrange(int16_t channel, int16_t semitones);

  // System common and real-time messages.
  void writesongposition(uint16_t value);
  void writesongselect(int16_t song);
  void writetunerequest();
  void writetimingclock();
  void writesongstart();
  void writesongcontinue();
  void writesongstop();
  void writeactivesensing();

  // Meta events. An event whose data pointer is null (with a nonzero length)
  // or whose stream is null is not written; its delta time stays pending.
  // The encoders of data in memory take 32-bit lengths (the reader's handlers
  // 16-bit ones), so that an event of 64 KiB or more is written whole.
  void writemetaevent(int16_t type, uint32_t length, const uint8_t* data);
  void writemetatext(int16_t type, uint16_t length, const char* text);
  void writemetainfile(int16_t type, FILE* stream, int32_t offset, int32_t length);
  void writeendoftrack();
  void writetempo(int32_t msperbeat);
  void writetimesignature(int16_t numerator, int16_t denom, int16_t clocks, int16_t notes32);

  // System exclusive: the data with or without a leading F0; the event gets a
  // count and ends with F7 (added when missing). A length of 0 means "up to
  // the first F7" (in memory only).
  void writesysex(uint32_t length, const uint8_t* data);
  void writesysexinfile(FILE* stream, int32_t offset, int32_t length);
  void writegmsystemon();
  void writegsreset();
  void writegsreset7f();
  void writexgsystemon();

  // Undecoded events: the status byte and the bytes after it.
  void writerawevent(int16_t code, uint32_t length, const uint8_t* data);
  void writerawinfile(int16_t code, FILE* stream, int32_t offset, int32_t length);

  int16_t trackcount() const { return trackcount_; }
  int16_t unitsperbeat() const { return unitsperbeat_; }
  int32_t writepos() const { return writepos_; }
  // Absolute tick time of the next event in the current track.
  uint32_t tracktime() const { return tracktime_; }
  static const char* version() { return MidiFile::version(); }

 protected:
  int32_t chunkstart_ = -1;  // position of the open track's "MTrk"; open while > 0
  int32_t writepos_ = 0;
  int16_t trackcount_ = 0;
  int16_t runningstatus_ = -1;
  uint16_t endoftrackwritten_ = 0;
  uint32_t pendingdelta_ = 0;
  uint32_t tracktime_ = 0;
  int16_t unitsperbeat_ = 0;

 private:
  void beginchannelmessage(int16_t kind, int16_t channel);
  void beginmeta(int16_t type, uint32_t length);
  void writesystembyte(int16_t code);
};

CANTORIX_EXPORT_END

#endif
