// The MIDI input of a conversion: a file read by name, an open file, or its
// bytes in memory. Every reader of one conversion (the survey, the passes of
// the converter) shares it: an open file is read from its start each time.
#ifndef RINGTONE_SOURCE_H
#define RINGTONE_SOURCE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "midi/midiexport.h"

CANTORIX_EXPORT_BEGIN

namespace ringtone {

struct Source {
  std::string name;               // shown in messages; the file read when data and stream are null
  const uint8_t* data = nullptr;  // the whole file, kept alive by the caller
  size_t size = 0;
  FILE* stream = nullptr;  // an open file that can seek, kept open by the caller; with data null
};

}  // namespace ringtone

CANTORIX_EXPORT_END

#endif
