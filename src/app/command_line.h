#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/update_journal_file.h"

namespace kr29 {

// The options both programs take. Without any, a program runs exactly as it always has.
struct ProgramOptions {
  std::string TraceFile;  // every feature transfer as JSON Lines; empty: none
  bool Help = false;
  bool Version = false;
  bool Journal = false;  // print the update journal's records, as Listing asks
  JournalListing Listing;
};

// Takes the option at args[i] when it is one of ProgramOptions', moving `i` past its value.
// False when args[i] is not one of them; `error` is set when it is, but malformed.
bool TakeProgramOption(const std::vector<std::string>& args, std::size_t& i,
                       ProgramOptions& options, std::string& error);

// The real program's command line, args[0] being the program. Nothing, with `error` set,
// for an unknown or malformed option.
std::optional<ProgramOptions> ParseProgramOptions(const std::vector<std::string>& args,
                                                  std::string& error);

inline constexpr const char* kFlasherUsage =
    "usage: kr29-flasher [--trace FILE]\n"
    "       kr29-flasher --version | --help | --journal [SERIAL] [--last N] [--csv]\n"
    "Rewrites the firmware of the KR-29 instrument over USB.\n"
    "  --trace FILE  also write every feature-report transfer to FILE (JSON Lines)\n"
    "  --version     print the program's version, and the embedded firmware\n"
    "                image's version and SHA-256\n"
    "  --help        print this help\n"
    "  --journal     print the update journal's last 20 records (or N, or those of\n"
    "                the instrument SERIAL) as a table; with --csv, one row per update\n"
    "                for a spreadsheet\n";

// What --version prints: the program's version, the embedded image's version text and the
// image's SHA-256.
std::string VersionText(std::string_view program);

// What a program says of itself on the command line.
struct ProgramTexts {
  std::string_view Name;
  std::string_view Usage;
  // How to run it without a desktop, if there is a way; may be empty.
  std::string_view WithoutDesktop;
  // The update journal's file name in the user's state folder.
  std::string_view JournalName = FlasherJournalName;
};

// Everything that is answered before any window, guard or device: --help, --version and
// --journal (to `out`, exit code 0), a bad command line and a missing display (to `err`, exit code
// 2). Nothing when the program is to run.
std::optional<int> AnswerBeforeWindow(const std::optional<ProgramOptions>& options,
                                      const std::string& error, const ProgramTexts& texts,
                                      std::ostream& out, std::ostream& err);
// The same, said where this system's user reads it (SayBeforeWindow).
std::optional<int> AnswerBeforeWindow(const std::optional<ProgramOptions>& options,
                                      const std::string& error, const ProgramTexts& texts);

}  // namespace kr29
