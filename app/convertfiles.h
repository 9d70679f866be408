// The conversion of one MIDI file into an output file, and of many files
// into a folder at once (-batch), as cantorix runs them.
#ifndef APP_CONVERTFILES_H
#define APP_CONVERTFILES_H

#include <string>
#include <vector>

#include "cli/messages.h"
#include "cli/outputfile.h"
#include "ringtone/conversionoptions.h"
#include "ringtone/reporter.h"

namespace app {

// Converts one file to `outname` ("-": standard output). The input is open
// before the output is created, and the output replaces an existing file
// only once it is complete: the ringtone, and after it the error line when
// the MIDI file is damaged. The conversion's messages go to `report`; a file
// that cannot be read or written is set in `problem`. 0 done, 1 failed.
// With `waiting`, the output is written into it and finished but not put
// in place (OutputFile::place): the caller places many files at once.
int convertfile(const char* midiname, const char* outname, const ringtone::Options& options, ringtone::Reporter& report,
                cli::Problem& problem, cli::OutputFile* waiting = nullptr);

// Where -batch writes the ringtone of `midiname`: in `folder`, under the
// input's base name with the format's extension ("a/song.mid" -> "folder/song.txt").
std::string batchoutput(const std::string& folder, const std::string& midiname, const std::string& format);

// Converts every file into `folder`, `jobs` files at a time; for each file
// that fails, one line on standard error, in the order of the files. 0 when
// every file was converted, 1 otherwise.
int convertbatch(const std::string& folder, const std::vector<std::string>& files, const ringtone::Options& options,
                 unsigned jobs);

}  // namespace app

#endif
