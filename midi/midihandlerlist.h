#ifndef MIDI_MIDIHANDLERLIST_H
#define MIDI_MIDIHANDLERLIST_H

#include <type_traits>

#include "midi/midiexport.h"

CANTORIX_EXPORT_BEGIN

// The reader's handlers, written once: MidiReader declares them from this
// list, in this order (the order of its virtual operations is part of its
// interface), and the defaults, the decoder's controller table, the writer's
// controller encoders, the copier and the tools' and tests' readers are made
// from it. MIDI_HANDLERS(X, C) calls
//   X(kind, copy, name, parameters, arguments)
// for every handler, and C(name, number, label) for every named controller,
// at its place among them. A named controller's handler takes (channel,
// value) and stands for Control Change `number`; its writer encoder is
// "write" + name, and label names it in words.
//
// kind, what the handler reports:
//   track    the file's structure and the reader's course, not an event
//   data     an event with data bytes, in the reader's window or in the file
//   event    an event with integer arguments only
//   channel  a channel message: the first argument is the channel
//   compound an event decoded from several; its default hands them out again
//   report   the reader's course, with a default body of its own
// copy, what a reader that copies events does (the encoder is "write" + name):
//   write    the writer's encoder, with the same arguments
//   channel  the same, with the channel passed through a channel table
//   own      a body of its own
//   none     nothing: the default is kept
#define MIDI_HANDLERS(X, C)                                                                                         \
  X(track, own, header, (int16_t format, int16_t ntracks, int16_t division), (format, ntracks, division))           \
  X(track, own, trackstart, (int16_t track, int32_t length, int16_t channel), (track, length, channel))             \
  X(track, own, trackend, (int16_t track), (track))                                                                 \
  X(track, own, deltatime, (int32_t delta), (delta))                                                                \
  X(data, write, rawevent, (int16_t code, uint16_t length, const uint8_t* data), (code, length, data))              \
  X(data, own, rawinfile, (int16_t code, FILE * stream, int32_t pos, int32_t length), (code, stream, pos, length))  \
  X(data, write, metaevent, (int16_t type, uint16_t length, const uint8_t* data), (type, length, data))             \
  X(data, own, metainfile, (int16_t type, FILE * stream, int32_t pos, int32_t length), (type, stream, pos, length)) \
  X(data, own, metatext, (int16_t type, uint16_t length, const char* kind, const char* text),                       \
    (type, length, kind, text))                                                                                     \
  X(event, own, endoftrack, (), ())                                                                                 \
  X(event, own, channelprefix, (int16_t channel), (channel))                                                        \
  X(event, write, midiport, (int16_t port), (port))                                                                 \
  X(event, write, sequencenumber, (int16_t number), (number))                                                       \
  X(event, write, smpteoffset,                                                                                      \
    (int16_t rate, int16_t hours, int16_t minutes, int16_t seconds, int16_t frames, int16_t subframes),             \
    (rate, hours, minutes, seconds, frames, subframes))                                                             \
  X(event, own, timesignature, (int16_t numerator, int16_t denom, int16_t clocks, int16_t notes32),                 \
    (numerator, denom, clocks, notes32))                                                                            \
  X(event, write, tempo, (int32_t msperbeat), (msperbeat))                                                          \
  X(event, write, keysignature, (int16_t sharpsflats, int16_t minor), (sharpsflats, minor))                         \
  X(channel, channel, programchange, (int16_t channel, int16_t program), (channel, program))                        \
  X(channel, channel, controlchange, (int16_t channel, int16_t controller, int16_t value),                          \
    (channel, controller, value))                                                                                   \
  MIDI_CONTROLLERS(C)                                                                                               \
  X(compound, none, pitchbendrange, (int16_t channel, int16_t value), (channel, value))                             \
  X(channel, channel, noteon, (int16_t channel, int16_t note, int16_t velocity), (channel, note, velocity))         \
  X(channel, channel, noteoff, (int16_t channel, int16_t note, int16_t velocity), (channel, note, velocity))        \
  X(channel, channel, pitchbend, (int16_t channel, int16_t value), (channel, value))                                \
  X(channel, channel, polypressure, (int16_t channel, int16_t note, int16_t pressure), (channel, note, pressure))   \
  X(channel, channel, channelpressure, (int16_t channel, int16_t pressure), (channel, pressure))                    \
  X(event, write, songposition, (int16_t value), (value))                                                           \
  X(event, write, songselect, (int16_t song), (song))                                                               \
  X(event, write, tunerequest, (), ())                                                                              \
  X(event, write, timingclock, (), ())                                                                              \
  X(event, write, songstart, (), ())                                                                                \
  X(event, write, songcontinue, (), ())                                                                             \
  X(event, write, songstop, (), ())                                                                                 \
  X(event, write, activesensing, (), ())                                                                            \
  X(data, own, sysex, (uint16_t length, const uint8_t* data), (length, data))                                       \
  X(data, own, sysexinfile, (FILE * stream, int32_t pos, int32_t length), (stream, pos, length))                    \
  X(event, write, xgsystemon, (), ())                                                                               \
  X(event, write, gmsystemon, (), ())                                                                               \
  X(event, write, gsreset, (), ())                                                                                  \
  X(event, write, gsreset7f, (), ())                                                                                \
  X(track, none, finished, (), ())                                                                                  \
  X(report, none, largepause, (int32_t delta), (delta))                                                             \
  X(report, none, progress, (int16_t percent), (percent))

#define MIDI_CONTROLLERS(C)                   \
  C(bankselect, 0, "bank select")             \
  C(modulation, 1, "modulation")              \
  C(breathcontroller, 2, "breath controller") \
  C(footcontroller, 4, "foot controller")     \
  C(portamentotime, 5, "portamento time")     \
  C(dataentry, 6, "data entry")               \
  C(mainvolume, 7, "main volume")             \
  C(pan, 10, "pan")                           \
  C(expression, 11, "expression")             \
  C(bankselectlsb, 32, "bank select lsb")     \
  C(sustain, 64, "sustain")                   \
  C(reverbdepth, 91, "reverb depth")          \
  C(chorusdepth, 93, "chorus depth")          \
  C(dataincrement, 96, "data increment")      \
  C(datadecrement, 97, "data decrement")      \
  C(rpnlsb, 100, "rpn lsb")                   \
  C(rpnmsb, 101, "rpn msb")

// Helpers for the consumers: an argument list without its parentheses, a
// consumer that makes nothing of an entry, and, for a class that writes some
// handlers by hand, a check that it does (Class::name is Base::name when
// Class does not override it).
#define MIDI_UNPAREN(...) __VA_ARGS__
#define MIDI_IGNORE(...)
#define MIDI_CHECK_OVERRIDE(Class, Base, name) \
  static_assert(!std::is_same<decltype(&Class::name), decltype(&Base::name)>::value, #Class " has no " #name);

CANTORIX_EXPORT_END

#endif
