// Which part of a song carries the tune, told from how each part sounds:
// what a listener hears as the melody is one line at a time, on top of the
// other parts, moving mostly by step, heard through most of the song; its
// name or instrument may say so too.
#ifndef RINGTONE_MELODYCHOICE_H
#define RINGTONE_MELODYCHOICE_H

#include <cstdint>
#include <string>
#include <vector>

#include "midi/midiexport.h"
#include "ringtone/survey.h"

CANTORIX_EXPORT_BEGIN

namespace ringtone {

// What the choice saw in one part, each share from 0 to 1.
struct PartFacts {
  int16_t track = 0;
  int16_t channel = 0;    // 0-15
  double sounding = 0;    // of the song's time, the share in which the part sounds
  double single = 0;      // of the part's sounding time, the share with one note alone
  double top = 0;         // of the part's sounding time, the share in which it has the highest note of all parts
  double steps = 0;       // of the moves of its top line, the share of a whole tone or less
  int16_t register_ = 0;  // the mean pitch of its top line
  double pace = 0;        // notes of its top line per beat that it sounds
  int16_t hint = 0;       // +1 its name or instrument says tune, -1 accompaniment, 0 neither
  double score = 0;       // 0: never chosen (no notes, or the drums while another part plays)
};

// What a track name says of its part: +1 tune ("Melody", "Lead Vocal",
// "Violin I", "Alto Sax"), -1 accompaniment ("Chords", "Bass", "Violin 2"),
// 0 neither; of several words the last that says either.
int16_t namehint(const std::string& name);

// The facts of every part with notes, in file order.
std::vector<PartFacts> assessparts(const Survey& survey);

// The part with the best score; track 0 when the file has no notes.
struct Choice {
  int16_t track = 0;
  int16_t channel = 0;
};
Choice choosemelody(const Survey& survey);
// The same from the facts assessparts gave.
Choice choosemelody(const std::vector<PartFacts>& facts);

}  // namespace ringtone

CANTORIX_EXPORT_END

#endif
