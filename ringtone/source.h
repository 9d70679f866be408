// The MIDI input of a conversion: a file read by name, or its bytes in memory.
#ifndef RINGTONE_SOURCE_H
#define RINGTONE_SOURCE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "midi/midiexport.h"

CANTORIX_EXPORT_BEGIN

namespace ringtone {

struct Source {
  std::string name;               // shown in messages; the file read when data is null
  const uint8_t* data = nullptr;  // the whole file, kept alive by the caller
  size_t size = 0;
};

}  // namespace ringtone

CANTORIX_EXPORT_END

#endif
