#ifndef MIDI_MIDIFILE_H
#define MIDI_MIDIFILE_H

#include <cstdint>
#include <cstdio>

#include "midi/midiexport.h"

CANTORIX_EXPORT_BEGIN

// Base of every reader and writer: the attached stream, one byte window onto
// the data, random access by 32-bit data position, and the two reports
// through which the whole library talks to the user.
class MidiFile {
 public:
  enum : uint8_t { moderead = 0, modereadall = 1, modewrite = 2 };
  enum : uint16_t { windowsize = 1024, localsize = 16 };

  MidiFile(const char* name = nullptr, FILE* stream = nullptr, uint8_t mode = moderead);
  // Reads from a block of memory; with ownsbuffer set, close() frees it with std::free.
  MidiFile(uint8_t* data, int32_t length, uint8_t ownsbuffer);
  MidiFile(const MidiFile&) = delete;
  MidiFile& operator=(const MidiFile&) = delete;

  virtual ~MidiFile();
  virtual int16_t open(const char* name, FILE* stream, uint8_t mode);
  virtual void close();
  virtual void error(const char* text);
  virtual void warning(const char* text);

  int32_t midilength() const { return length_; }
  uint16_t getbufsize() const { return bufsize_; }
  FILE* getfile() const { return file_; }
  const char* getfilename() const { return filename_; }
  // The data is a caller's block of memory (no stream).
  uint8_t ismemory() const { return memoryblock_; }
  // The length bytes from pos on in a memory block, or null when the data are
  // a stream or the range leaves the block. Data that a reader leaves "in the
  // file" (the in-file handlers) are found here when there is no stream.
  const uint8_t* blockbytes(int32_t pos, int32_t length) const;

  uint16_t available(int32_t pos) const;
  uint8_t* fillbuffer(int32_t pos, uint16_t n);
  void flush();

  // The library's version banner, shared by the reading and the writing side.
  static const char* version();

 protected:
  const char* filename_ = nullptr;
  FILE* file_ = nullptr;
  uint8_t* buffer_ = nullptr;
  uint16_t bufsize_ = 0;
  uint16_t buflen_ = 0;
  int32_t bufpos_ = 0;
  uint8_t writing_ = 0;
  uint8_t localbuffer_[localsize] = {};
  uint8_t ownsbuffer_ = 0;
  uint8_t ownsfile_ = 0;
  int32_t length_ = 0;

 private:
  void release();
  uint8_t* fillwrite(int32_t pos, uint16_t n);
  uint8_t* fillread(int32_t pos, uint16_t n);
  static int32_t streamlength(FILE* stream);

  uint8_t memoryblock_ = 0;  // buffer_ is a caller's block covering the whole data
};

CANTORIX_EXPORT_END

#endif
