#pragma once

#include <functional>
#include <mutex>
#include <ostream>
#include <string>

#include "device/trace_file.h"
#include "ports/clock.h"
#include "ports/journal_file.h"

namespace kr29 {

// The file name of a trace of the instrument on `port` begun at `time`:
// "<port>-<yyyymmddThhmmss>.trace". The port's text comes from the device, so every character
// that could leave the folder or hide the file (a separator, a drive colon, "..", a leading
// dot, anything but a plain ASCII letter, digit, '-', '_', '#' or '.') becomes '_'.
std::string TraceFileName(const std::string& port, const LocalTime& time);

// Why the folder at `path` cannot take the traces, in a few words; empty when it can: a folder
// in which a file can be made. Leaves nothing behind.
std::string TraceFolderProblem(const std::string& path);

// The folder the bench's slots write their traces to, a file per instrument's connection
// and per try: a new file never replaces an earlier one. Slots open files from their own
// threads.
class TraceFolder {
 public:
  // `now` gives the local time for the names; what cannot be opened is said on `errors`
  // after `program`'s name, and that instrument is written untraced.
  TraceFolder(std::string folder, std::function<LocalTime()> now, std::ostream& errors,
              std::string program);

  // Opens `file` anew, timed on `clock`, for the instrument on `port`.
  void Open(TraceFile& file, const std::string& port, Clock& clock);

 private:
  const std::string folder_;
  std::function<LocalTime()> now_;
  std::ostream& errors_;
  const std::string program_;
  std::mutex mutex_;  // a free name is looked for and taken in one step
};

}  // namespace kr29
