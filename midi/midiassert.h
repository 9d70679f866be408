#ifndef MIDI_MIDIASSERT_H
#define MIDI_MIDIASSERT_H

// The library's own assertion: active in every build type (NDEBUG does not
// remove it) and with the library's message format. It guards caller
// preconditions only; file contents never reach it.
[[noreturn]] void midiassertfailed(const char* expression, const char* file, int line);

#define MIDI_ASSERT(expression) \
  ((expression) ? static_cast<void>(0) : midiassertfailed(#expression, __FILE__, __LINE__))

#endif
