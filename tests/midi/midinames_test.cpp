/*
 * These tests pin down the exact text that programname, drumname and notename return. Lookups that
 * have a table are checked entry by entry against a hand-typed list, then at the table edges, and
 * then over the remaining values of the argument's type, where the number itself is expected. Note
 * names are checked against a letter-and-octave formula instead. The last test of each group, and
 * the closing test for all three, hold on to returned pointers across calls to fix which results
 * share storage. That sharing means a caller must use or copy a formatted name before calling the
 * same function again.
 */
#include "midi/midinames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Program and channel are signed 16-bit here so that rows can hold negative values and the type's
// extremes, not only the MIDI ranges 0 to 127 and 0 to 15.
struct ProgramCase {
  int16_t program;
  int16_t channel;
  const char* expected;
};

// Serves both the drum and the note-name tests, so what a row expects depends on the function its
// loop calls: note 35 is "Acoustic Bass Drum" for drumname, while notename would give "b1".
struct NoteCase {
  uint8_t note;
  const char* expected;
};

// The program names typed a second time, each with its number, apart from
// the tables in midi/midinames.cpp.
const ProgramCase gmprograms[] = {
    {0, 0, "Piano"},        {1, 0, "BritePiano"},   {2, 0, "HammerPiano"},  {3, 0, "HonkeyTonk"},
    {4, 0, "NewTines"},     {5, 0, "DigiPiano"},    {6, 0, "Harpsicord"},   {7, 0, "Clav"},
    {8, 0, "Celesta"},      {9, 0, "Glocken"},      {10, 0, "MusicBox"},    {11, 0, "Vibes"},
    {12, 0, "Marimba"},     {13, 0, "Xylophon"},    {14, 0, "Tubular"},     {15, 0, "Santur"},
    {16, 0, "FullOrgan"},   {17, 0, "PercOrgan"},   {18, 0, "BX-3Organ"},   {19, 0, "ChurchPipe"},
    {20, 0, "Positive"},    {21, 0, "Musette"},     {22, 0, "Harmonica"},   {23, 0, "Tango"},
    {24, 0, "ClassicGtr"},  {25, 0, "A.Guitar"},    {26, 0, "JazzGuitar"},  {27, 0, "CleanGtr"},
    {28, 0, "MuteGuitar"},  {29, 0, "OverDrive"},   {30, 0, "DistGuitar"},  {31, 0, "RockMonics"},
    {32, 0, "JazzBass"},    {33, 0, "DeepBass"},    {34, 0, "PickBass"},    {35, 0, "FretLess"},
    {36, 0, "SlapBass1"},   {37, 0, "SlapBass2"},   {38, 0, "SynthBass1"},  {39, 0, "SynthBass2"},
    {40, 0, "Violin"},      {41, 0, "Viola"},       {42, 0, "Cello"},       {43, 0, "ContraBass"},
    {44, 0, "TremoloStr"},  {45, 0, "Pizzicato"},   {46, 0, "Harp"},        {47, 0, "Timpani"},
    {48, 0, "Marcato"},     {49, 0, "SlowString"},  {50, 0, "AnalogPad"},   {51, 0, "StringPad"},
    {52, 0, "Choir"},       {53, 0, "DooVoice"},    {54, 0, "Voices"},      {55, 0, "OrchHit"},
    {56, 0, "Trumpet"},     {57, 0, "Trombone"},    {58, 0, "Tuba"},        {59, 0, "MutedTrumpet"},
    {60, 0, "FrenchHorn"},  {61, 0, "Brass"},       {62, 0, "SynBrass1"},   {63, 0, "SynBrass2"},
    {64, 0, "SopranoSax"},  {65, 0, "AltoSax"},     {66, 0, "TenorSax"},    {67, 0, "BariSax"},
    {68, 0, "SweetOboe"},   {69, 0, "EnglishHorn"}, {70, 0, "BasoonOboe"},  {71, 0, "Clarinet"},
    {72, 0, "Piccolo"},     {73, 0, "Flute"},       {74, 0, "Recorder"},    {75, 0, "PanFlute"},
    {76, 0, "Bottle"},      {77, 0, "Shakuhachi"},  {78, 0, "Whistle"},     {79, 0, "Ocarina"},
    {80, 0, "SquareWave"},  {81, 0, "SawWave"},     {82, 0, "SynCalinope"}, {83, 0, "SynChiff"},
    {84, 0, "Charang"},     {85, 0, "AirChorus"},   {86, 0, "Rezzo4ths"},   {87, 0, "Bass&Lead"},
    {88, 0, "Fantasia"},    {89, 0, "WarmPad"},     {90, 0, "PolyPad"},     {91, 0, "GhostPad"},
    {92, 0, "BowedGlas"},   {93, 0, "MetalPad"},    {94, 0, "HaloPad"},     {95, 0, "Sweep"},
    {96, 0, "IceRain"},     {97, 0, "SoundTrack"},  {98, 0, "Crystal"},     {99, 0, "Atmosphere"},
    {100, 0, "Brightness"}, {101, 0, "Goblin"},     {102, 0, "EchoDrop"},   {103, 0, "StarTheme"},
    {104, 0, "Sitar"},      {105, 0, "Banjo"},      {106, 0, "Shamisen"},   {107, 0, "Koto"},
    {108, 0, "Kalimba"},    {109, 0, "Scotland"},   {110, 0, "Fiddle"},     {111, 0, "Shanai"},
    {112, 0, "MetalBell"},  {113, 0, "Agogo"},      {114, 0, "SteelDrums"}, {115, 0, "Woodblock"},
    {116, 0, "Taiko"},      {117, 0, "Tom"},        {118, 0, "SynthTom"},   {119, 0, "RevCymbal"},
    {120, 0, "FretNoise"},  {121, 0, "NoiseChiff"}, {122, 0, "Seashore"},   {123, 0, "Birds"},
    {124, 0, "Telephone"},  {125, 0, "Helicopter"}, {126, 0, "Stadium!!"},  {127, 0, "GunShot"},
};

// A second, independently typed list like the one above.
const NoteCase gmdrums[] = {
    {35, "Acoustic Bass Drum"},
    {36, "Bass Drum 1"},
    {37, "Side Stick"},
    {38, "Acoustic Snare"},
    {39, "Hand Clap"},
    {40, "Electric Snare"},
    {41, "Low Floor Tom"},
    {42, "Closed High-Hat"},
    {43, "High Floor Tom"},
    {44, "Pedal High Hat"},
    {45, "Low Tom"},
    {46, "Open High Hat"},
    {47, "Low-Mid Tom"},
    {48, "High-Mid Tom"},
    {49, "Crash Cymbal 1"},
    {50, "High Tom"},
    {51, "Ride Cymbal 1"},
    {52, "Chinese Cymbal"},
    {53, "Ride Bell"},
    {54, "Tambourine"},
    {55, "Splash Cymbal"},
    {56, "Cowbell"},
    {57, "Crash Cymbal 2"},
    {58, "Vibraslap"},
    {59, "Ride Cymbal 2"},
    {60, "High Bongo"},
    {61, "Low Bongo"},
    {62, "Mute High Conga"},
    {63, "Open High Conga"},
    {64, "Low Conga"},
    {65, "High Timbale"},
    {66, "Low Timbale"},
    {67, "High Agogo"},
    {68, "Low Agogo"},
    {69, "Cabasa"},
    {70, "Maracas"},
    {71, "Short Whistle"},
    {72, "Long Whistle"},
    {73, "Short Guiro"},
    {74, "Long Guiro"},
    {75, "Claves"},
    {76, "High Wood Block"},
    {77, "Low Wood Block"},
    {78, "Mute Cuica"},
    {79, "Open Cuica"},
    {80, "Mute Triangle"},
    {81, "Open Triangle"},
    {82, "Cabasa"},
    {83, "JingleBell"},
    {84, "Bell Tree"},
    {85, "Castanet"},
    {86, "Side Stick"},
    {87, "Taiko Low"},
};

TEST(ProgramName, EveryProgramMatchesTheReferenceList) {
  // This has to be an ASSERT: the loop below indexes up to 127, so a shorter list must end the
  // test before it is read past its end. A longer list also stops here, because its extra rows
  // would go unchecked.
  ASSERT_EQ(sizeof gmprograms / sizeof gmprograms[0], 128u);
  for (size_t i = 0; i < 128; ++i) {
    const ProgramCase& c = gmprograms[i];
    // With the size check, this proves that each program from 0 to 127 is listed exactly once. A
    // row that is swapped or typed twice is reported as a mistake in the list, not as a wrong
    // name.
    ASSERT_EQ(c.program, static_cast<int16_t>(i)) << "list out of order at " << i;
    EXPECT_STREQ(programname(c.program, c.channel), c.expected) << "program " << c.program;
  }
}

// Programs 0 and 24 are also drum kit numbers, so a channel wrongly treated as percussion would
// give "Dr1" or "Dr7" here, and program 127 would come back as "127".
TEST(ProgramName, EveryNonPercussionChannelUsesTheInstrumentTable) {
  for (int16_t channel = 0; channel <= 15; ++channel) {
    if (channel == 9) continue;
    EXPECT_STREQ(programname(0, channel), "Piano") << "channel " << channel;
    EXPECT_STREQ(programname(24, channel), "ClassicGtr") << "channel " << channel;
    EXPECT_STREQ(programname(127, channel), "GunShot") << "channel " << channel;
  }
}

// The channel rows show that percussion is chosen by equality with 9 alone. Neighbours 8 and 10,
// and values far outside the MIDI range, still select the instrument names.
TEST(ProgramName, TableBoundsAndExtremes) {
  const ProgramCase cases[] = {
      {0, 0, "Piano"},          // first entry
      {127, 3, "GunShot"},      // last entry
      {-1, 0, "-1"},            // one below
      {128, 0, "128"},          // one above
      {-32768, 0, "-32768"},    // int16_t minimum: the longest text
      {32767, 0, "32767"},      // int16_t maximum
      {0, -32768, "Piano"},     // channel minimum: not the percussion channel
      {127, 32767, "GunShot"},  // channel maximum: not the percussion channel
      {0, 8, "Piano"},          // channel below 9
      {0, 10, "Piano"},         // channel above 9
  };
  for (const ProgramCase& c : cases) {
    EXPECT_STREQ(programname(c.program, c.channel), c.expected) << "program " << c.program << " channel " << c.channel;
  }
}

TEST(ProgramName, EveryProgramOutsideTheTableIsANumber) {
  // The counter is wider than the argument because an int16_t can never exceed 32767, so the loop
  // condition would never become false.
  for (int32_t program = -32768; program <= 32767; ++program) {
    if (program >= 0 && program <= 127) continue;
    // ASSERT ends the test at the first mismatch. A formatting error would otherwise be reported
    // for up to 65408 programs, which is 65536 less the 128 in the table.
    ASSERT_EQ(std::string(programname(static_cast<int16_t>(program), 0)), std::to_string(program));
  }
}

// Kit names do not follow program order: 24 is "Dr7" although 25 is "Dr3". Each pair therefore has
// to be listed and cannot be worked out from the number.
TEST(ProgramName, DrumKitsOnThePercussionChannel) {
  const ProgramCase cases[] = {
      {0, 9, "Dr1"},          // kit 1
      {16, 9, "Dr2"},         // kit 2
      {25, 9, "Dr3"},         // kit 3
      {32, 9, "Dr4"},         // kit 4
      {40, 9, "Dr5"},         // kit 5
      {64, 9, "Dr6"},         // kit 6
      {24, 9, "Dr7"},         // kit 7
      {48, 9, "Dr8"},         // kit 8
      {1, 9, "1"},            // not a kit: the number, not "BritePiano"
      {127, 9, "127"},        // not a kit: the number, not "GunShot"
      {-1, 9, "-1"},          // below the instrument table
      {128, 9, "128"},        // above the instrument table
      {-32768, 9, "-32768"},  // int16_t minimum
      {32767, 9, "32767"},    // int16_t maximum
  };
  for (const ProgramCase& c : cases) {
    EXPECT_STREQ(programname(c.program, c.channel), c.expected) << "program " << c.program;
  }
}

TEST(ProgramName, EveryOtherProgramIsANumberOnChannel9) {
  for (int32_t program = -32768; program <= 32767; ++program) {
    const int16_t p = static_cast<int16_t>(program);
    const std::string name = programname(p, 9);
    // These are the eight kit programs of the test above, and the two lists must change together.
    // A kit added only there would fail here, because this loop would still expect its plain
    // number.
    const bool kit = p == 0 || p == 16 || p == 25 || p == 32 || p == 40 || p == 64 || p == 24 || p == 48;
    if (!kit) {
      ASSERT_EQ(name, std::to_string(program));
    }
  }
}

// EXPECT_EQ on two char pointers compares addresses, while EXPECT_STREQ compares the text. Both
// calls must return the same address, so the text seen through first changes from "200" to "-5"
// without first being assigned again. The buffer is shared across channels too, as the calls use 0
// and 9.
TEST(ProgramName, NumbersShareOneStaticBuffer) {
  const char* first = programname(200, 0);
  EXPECT_STREQ(first, "200");
  const char* second = programname(-5, 9);
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "-5");
  // Table and kit names are constant texts, not the buffer, and leave it alone.
  EXPECT_NE(programname(0, 0), first);
  EXPECT_NE(programname(0, 9), first);
  // Reading the buffer again after the two table lookups shows that they wrote nothing to it.
  EXPECT_STREQ(first, "-5");
}

TEST(DrumName, EveryDrumMatchesTheReferenceList) {
  ASSERT_EQ(sizeof gmdrums / sizeof gmdrums[0], 53u);
  for (size_t i = 0; i < 53; ++i) {
    const NoteCase& c = gmdrums[i];
    // The list starts at note 35, so index 0 must hold 35 and index 52 must hold 87. Together with
    // the count of 53, this rules out gaps and duplicates.
    ASSERT_EQ(c.note, 35 + i) << "list out of order at " << i;
    // The note is widened to int for the message because a uint8_t streams as a character: 65
    // would print as "A".
    EXPECT_STREQ(drumname(c.note), c.expected) << "note " << int{c.note};
  }
}

TEST(DrumName, TableBoundsAndExtremes) {
  const NoteCase cases[] = {
      {35, "Acoustic Bass Drum"},  // first entry
      {87, "Taiko Low"},           // last entry
      {34, "drum 34"},             // one below
      {88, "drum 88"},             // one above
      {200, "drum 200"},
      {0, "drum 0"},       // uint8_t minimum
      {255, "drum 255"},   // uint8_t maximum: the longest text
      {82, "Cabasa"},      // repeats note 69
      {86, "Side Stick"},  // repeats note 37
  };
  for (const NoteCase& c : cases) {
    EXPECT_STREQ(drumname(c.note), c.expected) << "note " << int{c.note};
  }
}

TEST(DrumName, EveryNoteOutsideTheTableIsANumber) {
  // An int counter is needed, since a uint8_t would wrap from 255 to 0 and the loop would never
  // end. Skipping 35 to 87 leaves 203 notes to check.
  for (int note = 0; note <= 255; ++note) {
    if (note >= 35 && note <= 87) continue;
    EXPECT_EQ(std::string(drumname(static_cast<uint8_t>(note))), "drum " + std::to_string(note));
  }
}

// Notes 34 and 200 lie on either side of the drum table, so both are formatted into the buffer.
// Note 35 is in the table and must return a different address, leaving "drum 200" in place.
TEST(DrumName, NumbersShareOneStaticBuffer) {
  const char* first = drumname(34);
  EXPECT_STREQ(first, "drum 34");
  const char* second = drumname(200);
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "drum 200");
  EXPECT_NE(drumname(35), first);
  EXPECT_STREQ(first, "drum 200");
}

// These rows are written out by hand, so they do not depend on the arithmetic that the next test
// uses to build its expected names.
TEST(NoteName, ExamplesAndExtremes) {
  const NoteCase cases[] = {
      {60, "c4"},     // middle C
      {61, "c#4"},    // sharps only
      {69, "a4"},     // concert A
      {70, "a#4"},    // sharp of the last letter but one
      {0, "c-1"},     // uint8_t minimum: octave -1
      {1, "c#-1"},    // the longest text below octave 0
      {11, "b-1"},    // last of octave -1
      {12, "c0"},     // first of octave 0
      {127, "g9"},    // highest MIDI note
      {128, "g#9"},   // beyond MIDI's range
      {131, "b9"},    // last of octave 9
      {132, "c10"},   // first two-digit octave
      {254, "d20"},   // one below the maximum
      {255, "d#20"},  // uint8_t maximum: the longest text
  };
  for (const NoteCase& c : cases) {
    EXPECT_STREQ(notename(c.note), c.expected) << "note " << int{c.note};
  }
}

// Runs through all 256 note values, not a single octave. The remainder by 12 picks the letter, and
// the quotient less 1 is the octave: 60 gives remainder 0 and 5 - 1, so "c4"; 255 gives remainder
// 3 and 21 - 1, so "d#20".
TEST(NoteName, PitchClassesOfOneOctave) {
  const char* const letters[12] = {"c", "c#", "d", "d#", "e", "f", "f#", "g", "g#", "a", "a#", "b"};
  for (int note = 0; note <= 255; ++note) {
    const std::string expected = std::string(letters[note % 12]) + std::to_string(note / 12 - 1);
    EXPECT_EQ(std::string(notename(static_cast<uint8_t>(note))), expected) << "note " << note;
  }
}

// Keeping two note names at once needs a copy of the first: after the second call, first reads
// "d#20" and "c4" is gone.
TEST(NoteName, SharesOneStaticBuffer) {
  const char* first = notename(60);
  EXPECT_STREQ(first, "c4");
  const char* second = notename(255);
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "d#20");
}

// Program 1000 and drum note 1 are outside their tables, so these calls return formatted text and
// not constant names. The texts are compared only after all three calls, so a buffer shared by two
// functions would also show up as overwritten text. One result from each function can therefore be
// held at the same time.
TEST(Names, EachFunctionHasItsOwnBuffer) {
  const char* program = programname(1000, 0);
  const char* drum = drumname(1);
  const char* note = notename(1);
  EXPECT_NE(program, drum);
  EXPECT_NE(program, note);
  EXPECT_NE(drum, note);
  EXPECT_STREQ(program, "1000");
  EXPECT_STREQ(drum, "drum 1");
  EXPECT_STREQ(note, "c#-1");
}

}  // namespace
