#ifndef MIDI_MIDIEXPORT_H
#define MIDI_MIDIEXPORT_H

// The MIDI and ringtone libraries are compiled with their symbols hidden; a
// public header puts its declarations between CANTORIX_EXPORT_BEGIN and
// CANTORIX_EXPORT_END, which the shared libraries export. What the libraries
// keep to themselves stays inside them, so a user cannot come to depend on it.
#if defined(__GNUC__)
#define CANTORIX_EXPORT_BEGIN _Pragma("GCC visibility push(default)")
#define CANTORIX_EXPORT_END _Pragma("GCC visibility pop")
#else
#define CANTORIX_EXPORT_BEGIN
#define CANTORIX_EXPORT_END
#endif

#endif
