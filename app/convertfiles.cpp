#include "app/convertfiles.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "cli/input.h"
#include "ringtone/convert.h"
#include "ringtone/formats.h"

namespace app {

int convertfile(const char* midiname, const char* outname, const ringtone::Options& options, ringtone::Reporter& report,
                cli::Problem& problem, cli::OutputFile* waiting) {
  cli::Input input;
  if (!input.open(midiname)) {
    problem = input.problem();
    return 1;
  }
  // The file opened here is the one converted and the one the output is
  // checked against.
  ringtone::Source source;
  source.name = midiname;
  source.stream = input.stream();
  if (input.inmemory()) {
    source.stream = nullptr;
    source.name = input.name();  // "standard input" for "-"
    source.data = input.data();
    source.size = static_cast<size_t>(input.length());
  }
  // Standard input has no file name to name the ringtone after.
  const ringtone::Options made = ringtone::withpreset(options, std::strcmp(midiname, "-") == 0 ? "" : midiname);
  ringtone::Conversion conversion(source, made, report);
  if (!conversion.isopen()) {
    problem = cli::Problem{midiname, errno, ""};
    return 1;
  }
  cli::OutputFile own;
  cli::OutputFile& output = waiting != nullptr ? *waiting : own;
  if (!output.open(outname, &input)) {
    problem = output.problem();
    return 1;
  }
  int result;
  {
    ringtone::StreamOut text(output.stream());
    result = conversion.run(text);
    if (!text.flush()) output.fail(text.failure());
  }
  // No notes, none in the section: nothing written, and an existing file
  // is left as it was.
  if (output.empty()) {
    output.discard();
    return result;
  }
  if (!(waiting != nullptr ? output.finish() : output.commit())) {
    problem = output.problem();
    return 1;
  }
  return result;
}

std::string batchoutput(const std::string& folder, const std::string& midiname, const std::string& format) {
  const size_t slash = midiname.rfind('/');
  std::string base = slash == std::string::npos ? midiname : midiname.substr(slash + 1);
  const size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  return folder + "/" + base + ringtone::formatextension(format);
}

namespace {

// Files a thread writes before it puts them in place, open until then: at
// most 16, at most 256 for all threads.
size_t groupsize(unsigned jobs) { return jobs >= 256 ? 1 : jobs >= 16 ? 256 / jobs : 16; }

// The line for a file that failed: the file's problem, or the first error
// the conversion reported.
std::string failureline(const std::string& midiname, const cli::Problem& problem, const std::string& messages) {
  if (!problem.name.empty()) return problem.name + ": " + problem.reason();
  const std::string mark = "error: ";
  size_t at = messages.compare(0, mark.size(), mark) == 0 ? 0 : messages.find("\n" + mark);
  if (at == std::string::npos) return midiname + ": cannot be converted";
  if (at > 0) ++at;
  const size_t end = messages.find('\n', at);
  return midiname + ": " + messages.substr(at + mark.size(), end - at - mark.size());
}

// The work of the threads of one batch: the files in turn, each written
// and put in place a group at a time, the group's files synced one after
// the other and its folder once.
class Batch {
 public:
  Batch(const std::string& folder, const std::vector<std::string>& files, const ringtone::Options& options,
        size_t group)
      : folder_(folder),
        files_(files),
        options_(options),
        group_(group),
        outputs_(files.size()),
        failures_(files.size()) {
    // Two inputs of one base name would write one file: the later one fails.
    std::map<std::string, size_t> first;
    for (size_t i = 0; i < files.size(); ++i) {
      outputs_[i] = batchoutput(folder, files[i], options.format);
      const auto taken = first.emplace(outputs_[i], i);
      if (!taken.second)
        failures_[i] = files[i] + ": " + outputs_[i] + " is the output of " + files[taken.first->second] + " already";
      if (files[i] == "-") failures_[i] = "-: -batch converts files, not standard input";
    }
  }

  void work() {
    Waiting waiting;
    for (size_t i = next_++; i < files_.size(); i = next_++) {
      if (!failures_[i].empty()) continue;
      std::string messages;
      ringtone::Reporter report(&messages);
      cli::Problem problem;
      auto output = std::make_unique<cli::OutputFile>();
      if (convertfile(files_[i].c_str(), outputs_[i].c_str(), options_, report, problem, output.get()) != 0)
        failures_[i] = failureline(files_[i], problem, messages);
      if (problem.name.empty()) waiting.emplace_back(i, std::move(output));
      if (waiting.size() >= group_) place(waiting);
    }
    place(waiting);
  }

  // One line for each file that failed, in the order of the files; 0 when none did.
  int report() const {
    int code = 0;
    for (const std::string& line : failures_) {
      if (line.empty()) continue;
      std::fprintf(stderr, "%s\n", line.c_str());
      code = 1;
    }
    return code;
  }

 private:
  using Waiting = std::vector<std::pair<size_t, std::unique_ptr<cli::OutputFile>>>;

  void place(Waiting& waiting) {
    if (waiting.empty()) return;
    for (auto& w : waiting)
      if (!w.second->place()) failures_[w.first] = failureline(files_[w.first], w.second->problem(), "");
    const int named = cli::syncfolder(folder_);
    if (named != 0) failures_[waiting.front().first] = outputs_[waiting.front().first] + ": " + std::strerror(named);
    waiting.clear();
  }

  const std::string& folder_;
  const std::vector<std::string>& files_;
  const ringtone::Options& options_;
  size_t group_;
  std::vector<std::string> outputs_;
  std::vector<std::string> failures_;  // each written by the thread that takes its file
  std::atomic<size_t> next_{0};
};

}  // namespace

int convertbatch(const std::string& folder, const std::vector<std::string>& files, const ringtone::Options& options,
                 unsigned jobs) {
  struct stat info;
  const int code = stat(folder.c_str(), &info) != 0 ? errno : S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
  if (code != 0) {
    std::fprintf(stderr, "%s: %s\n", folder.c_str(), std::strerror(code));
    return 1;
  }
  if (jobs > files.size()) jobs = static_cast<unsigned>(files.size());
  Batch batch(folder, files, options, groupsize(jobs));
  std::vector<std::thread> threads;
  // A thread the system cannot start leaves its share to the others.
  try {
    for (unsigned j = 1; j < jobs; ++j) threads.emplace_back(&Batch::work, &batch);
  } catch (const std::system_error&) {
  }
  batch.work();
  for (std::thread& t : threads) t.join();
  return batch.report();
}

}  // namespace app
