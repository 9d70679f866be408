// The melody formats the converter writes and the tools read back, by
// name: one home for the list.
#ifndef RINGTONE_FORMATS_H
#define RINGTONE_FORMATS_H

#include <memory>
#include <string>

#include "midi/midiexport.h"
#include "ringtone/melody.h"
#include "ringtone/reporter.h"
#include "ringtone/ringtone.h"
#include "ringtone/textout.h"

CANTORIX_EXPORT_BEGIN

namespace ringtone {

// A writer of the named format onto out, nullptr for an unknown name. What
// a format cannot say is reported once through `report`.
std::unique_ptr<MelodySink> makewriter(const std::string& format, TextOut& out, Reporter& report);

// Whether makewriter knows the name.
bool isformat(const std::string& format);

// The extension of a file of the format, dot included (".txt" for RTTTL,
// ".ino" for an Arduino sketch); "" for an unknown name.
const char* formatextension(const std::string& format);

// The names makewriter knows, for messages and help: "rtttl, ...".
const char* formatnames();

// Reads a text of a format the library reads back; false for another name
// or a text that is none, with `problem` saying why. `octave4` numbers
// RTTTL's octaves as most players do (c4 is MIDI note 60).
bool parsemelody(const std::string& format, const std::string& text, bool octave4, Ringtone& tone,
                 std::string& problem);

// The format of a text by its beginning: "imelody" for BEGIN:IMELODY,
// "fmf" for a Filetype line, "rtttl" for anything else.
const char* detectformat(const std::string& text);

// Whether parsemelody reads the format, and the names it reads: "rtttl, ...".
bool isparsed(const std::string& format);
const char* parsednames();

}  // namespace ringtone

CANTORIX_EXPORT_END

#endif
