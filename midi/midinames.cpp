/*
 * Turns MIDI program, drum-note and note numbers into display text. programname and drumname look
 * their number up in constant tables and print the plain number when no entry fits, so neither
 * returns null. notename has no table of finished names: it puts each one together from a pitch
 * class and an octave. Composed text goes into a thread_local buffer inside each function, while
 * table hits return string literals that later calls leave alone.
 */
#include "midi/midinames.h"

#include <cstdio>

#include "midi/midiformat.h"

namespace {

// General MIDI program names, by program number 0-127.
const char* const programnames[128] = {
    "Piano",      "BritePiano", "HammerPiano", "HonkeyTonk",   "NewTines",   "DigiPiano",   "Harpsicord", "Clav",
    "Celesta",    "Glocken",    "MusicBox",    "Vibes",        "Marimba",    "Xylophon",    "Tubular",    "Santur",
    "FullOrgan",  "PercOrgan",  "BX-3Organ",   "ChurchPipe",   "Positive",   "Musette",     "Harmonica",  "Tango",
    "ClassicGtr", "A.Guitar",   "JazzGuitar",  "CleanGtr",     "MuteGuitar", "OverDrive",   "DistGuitar", "RockMonics",
    "JazzBass",   "DeepBass",   "PickBass",    "FretLess",     "SlapBass1",  "SlapBass2",   "SynthBass1", "SynthBass2",
    "Violin",     "Viola",      "Cello",       "ContraBass",   "TremoloStr", "Pizzicato",   "Harp",       "Timpani",
    "Marcato",    "SlowString", "AnalogPad",   "StringPad",    "Choir",      "DooVoice",    "Voices",     "OrchHit",
    "Trumpet",    "Trombone",   "Tuba",        "MutedTrumpet", "FrenchHorn", "Brass",       "SynBrass1",  "SynBrass2",
    "SopranoSax", "AltoSax",    "TenorSax",    "BariSax",      "SweetOboe",  "EnglishHorn", "BasoonOboe", "Clarinet",
    "Piccolo",    "Flute",      "Recorder",    "PanFlute",     "Bottle",     "Shakuhachi",  "Whistle",    "Ocarina",
    "SquareWave", "SawWave",    "SynCalinope", "SynChiff",     "Charang",    "AirChorus",   "Rezzo4ths",  "Bass&Lead",
    "Fantasia",   "WarmPad",    "PolyPad",     "GhostPad",     "BowedGlas",  "MetalPad",    "HaloPad",    "Sweep",
    "IceRain",    "SoundTrack", "Crystal",     "Atmosphere",   "Brightness", "Goblin",      "EchoDrop",   "StarTheme",
    "Sitar",      "Banjo",      "Shamisen",    "Koto",         "Kalimba",    "Scotland",    "Fiddle",     "Shanai",
    "MetalBell",  "Agogo",      "SteelDrums",  "Woodblock",    "Taiko",      "Tom",         "SynthTom",   "RevCymbal",
    "FretNoise",  "NoiseChiff", "Seashore",    "Birds",        "Telephone",  "Helicopter",  "Stadium!!",  "GunShot",
};

// Both bounds size drumnames, and this one is also subtracted to get its index, so they must
// change together with the table. Raising lastdrum without adding a name would leave a null
// pointer at the end, which drumname would hand out.
const uint8_t firstdrum = 35;
const uint8_t lastdrum = 87;

// Drum-sound names of the percussion channel, by note number 35-87.
const char* const drumnames[lastdrum - firstdrum + 1] = {
    "Acoustic Bass Drum", "Bass Drum 1",     "Side Stick",     "Acoustic Snare",  "Hand Clap",       "Electric Snare",
    "Low Floor Tom",      "Closed High-Hat", "High Floor Tom", "Pedal High Hat",  "Low Tom",         "Open High Hat",
    "Low-Mid Tom",        "High-Mid Tom",    "Crash Cymbal 1", "High Tom",        "Ride Cymbal 1",   "Chinese Cymbal",
    "Ride Bell",          "Tambourine",      "Splash Cymbal",  "Cowbell",         "Crash Cymbal 2",  "Vibraslap",
    "Ride Cymbal 2",      "High Bongo",      "Low Bongo",      "Mute High Conga", "Open High Conga", "Low Conga",
    "High Timbale",       "Low Timbale",     "High Agogo",     "Low Agogo",       "Cabasa",          "Maracas",
    "Short Whistle",      "Long Whistle",    "Short Guiro",    "Long Guiro",      "Claves",          "High Wood Block",
    "Low Wood Block",     "Mute Cuica",      "Open Cuica",     "Mute Triangle",   "Open Triangle",   "Cabasa",
    "JingleBell",         "Bell Tree",       "Castanet",       "Side Stick",      "Taiko Low",
};

// Drum-kit names on the percussion channel, by program number.
struct DrumKit {
  int16_t program;
  const char* name;
};
// Searched from front to back by program, so the entries need not be sorted; 24 and 48 stand last.
const DrumKit drumkits[8] = {
    {0, "Dr1"}, {16, "Dr2"}, {25, "Dr3"}, {32, "Dr4"}, {40, "Dr5"}, {64, "Dr6"}, {24, "Dr7"}, {48, "Dr8"},
};

// The ringtone library numbers octaves from 0 where these names, as MIDI
// tools do, number them from -1 (note 60 is c4 here, c in octave 5 in a
// ringtone).
const char* const (&pitchnames)[12] = pitchclassnames;

constexpr int16_t percussionchannel = midiformat::drumchannel;

}  // namespace

const char* programname(int16_t program, int16_t channel) {
  // int16_t is -32768..32767: at most "-32768", 6 characters and the terminator.
  thread_local char buffer[7];
  // On the percussion channel a program without a kit never falls back to the instrument names:
  // program 1 gives "1" there, but "BritePiano" on any other channel value.
  if (channel == percussionchannel) {
    for (const DrumKit& kit : drumkits) {
      if (kit.program == program) return kit.name;
    }
  } else if (program >= 0 && program <= 127) {
    return programnames[program];
  }
  // Reached by percussion programs without a kit and by programs outside 0-127 on other channels,
  // so 128 gives "128" and -1 gives "-1".
  std::snprintf(buffer, sizeof buffer, "%d", program);
  return buffer;
}

// Takes no channel, so the caller must already know that the note is a percussion note.
const char* drumname(uint8_t note) {
  // uint8_t is 0..255: at most "drum 255", 8 characters and the terminator.
  thread_local char buffer[9];
  // Note 35 maps to index 0, 38 to index 3 ("Acoustic Snare") and 87 to the last index, 52; note
  // 34 is printed as "drum 34".
  if (note >= firstdrum && note <= lastdrum) return drumnames[note - firstdrum];
  std::snprintf(buffer, sizeof buffer, "drum %d", note);
  return buffer;
}

// Every result lives in the buffer, so a caller that needs two names at once must copy the first:
// after calls for 60 and 64 both pointers read "e4".
const char* notename(uint8_t note) {
  // uint8_t is 0..255: letters at most "c#", octave -1..20, so at most "d#20" or
  // "c#-1", 4 characters and the terminator.
  thread_local char buffer[5];
  // For note 61, 61 % 12 = 1 picks "c#" and 61 / 12 - 1 = 4 gives the octave, hence "c#4"; notes
  // 0-11 get octave -1.
  std::snprintf(buffer, sizeof buffer, "%s%d", pitchnames[note % 12], note / 12 - 1);
  return buffer;
}
