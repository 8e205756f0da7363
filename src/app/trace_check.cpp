#include "app/trace_check.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "app/platform.h"

namespace kr29 {

std::string TraceFileProblem(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  const bool exists = fs::exists(status);
  // A missing file may set `error` too, but it can still be created, so only other failures end
  // here, such as a folder that may not be searched.
  if (error && !exists && status.type() != fs::file_type::not_found) {
    return error.message();
  }
  if (exists && !fs::is_regular_file(status)) {
    return fs::is_directory(status) ? "it is a folder" : "it is not a regular file";
  }
  // Cleared so that an older error is not reported as the reason when the open fails without
  // setting errno.
  errno = 0;
  // Appending leaves a file's content alone: the running copy's trace, should this copy be
  // refused by the guard.
  std::ofstream probe(path, std::ios::out | std::ios::app | std::ios::binary);
  if (!probe) {
    return errno != 0 ? std::strerror(errno) : "it cannot be opened for writing";
  }
  // A file that did not exist has been created by the probe and stays, empty.
  return "";
}

std::optional<int> RefuseUnwritableTrace(const std::string& path, std::string_view program,
                                         std::ostream& err) {
  if (path.empty()) {
    return std::nullopt;
  }
  const std::string problem = TraceFileProblem(path);
  if (problem.empty()) {
    return std::nullopt;
  }
  err << program << ": cannot write the trace to " << path << ": " << problem << "\n";
  // A string_view need not end in a zero, and ShowStartupError takes a C string.
  const std::string name(program);
  ShowStartupError(u"Не удаётся записать трассировку в файл " + ErrorText(path.c_str()) + u"\n(" +
                       ErrorText(problem.c_str()) + u")",
                   name.c_str());
  return 2;
}

}  // namespace kr29
