/*
 * Turns the arguments into options and answers whatever needs no window. Parsing walks the
 * arguments with one shared index, which each option moves past its own values, and stops at the
 * first error. The answering step then takes either the parsed options or that error, and returns
 * an exit code, or nothing when the program should go on to start. One form of it writes to given
 * streams; the other collects the same text and hands it over in a single call.
 */
#include "app/command_line.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <sstream>

#include "app/platform.h"
#include "image/firmware_image.h"
#include "state/program_state.h"

namespace kr29 {

namespace {

// What follows --journal: [SERIAL] [--last N] [--csv], moving `i` past it. The error, if any.
std::string TakeJournalListing(const std::vector<std::string>& args, std::size_t& i,
                               JournalListing& listing) {
  // A serial number counts only directly after --journal and without a leading dash; anything else
  // is left for the loop below or for the caller.
  if (i + 1 < args.size() && !args[i + 1].empty() && args[i + 1][0] != '-') {
    listing.Serial = args[++i];
    // As "Серийный номер" shows it.
    std::transform(listing.Serial.begin(), listing.Serial.end(), listing.Serial.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  }
  // Looks one ahead, so `i` ends on the last argument used: for "--journal AB12 --last 5 --csv" it
  // moves from 1 to 5. An argument that is neither option ends the loop untouched.
  while (i + 1 < args.size() && (args[i + 1] == "--last" || args[i + 1] == "--csv")) {
    if (args[++i] == "--csv") {
      listing.Csv = true;
      continue;
    }
    const std::string count = i + 1 < args.size() ? args[++i] : "";
    // The checks run in this order so that std::stoul sees only one to nine digits: it can neither
    // throw on the text nor overflow, as 999999999 fits in 32 bits.
    if (count.empty() || count.size() > 9 ||
        !std::all_of(count.begin(), count.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        std::stoul(count) == 0) {
      return "--last needs a number of records, 1 or more";
    }
    listing.Last = std::stoul(count);
  }
  return "";
}

}  // namespace

// A malformed option still returns true, so the caller has to look at `error` as well as the
// result.
bool TakeProgramOption(const std::vector<std::string>& args, std::size_t& i,
                       ProgramOptions& options, std::string& error) {
  const std::string& arg = args[i];
  if (arg == "--help" || arg == "-h") {
    options.Help = true;
  } else if (arg == "--version") {
    options.Version = true;
  } else if (arg == "--journal") {
    options.Journal = true;
    error = TakeJournalListing(args, i, options.Listing);
  } else if (arg == "--trace") {
    // The size test comes first to keep args[i + 1] in range. A name starting with a dash is
    // accepted: "--trace --help" traces to a file called "--help".
    if (i + 1 == args.size() || args[i + 1].empty()) {
      error = "--trace needs a file name";
    } else {
      options.TraceFile = args[++i];
    }
  } else {
    return false;
  }
  return true;
}

std::optional<ProgramOptions> ParseProgramOptions(const std::vector<std::string>& args,
                                                  std::string& error) {
  ProgramOptions options;
  // Cleared here because most options leave `error` as it was, and old text would make the first
  // valid option fail.
  error.clear();
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (!TakeProgramOption(args, i, options, error)) {
      error = "unknown option " + args[i];
    }
    if (!error.empty()) {
      return std::nullopt;
    }
  }
  return options;
}

std::string VersionText(std::string_view program) {
  // The version text is ASCII.
  const std::string image_version(ImageVersion.begin(), ImageVersion.end());
  return std::string(program) + " " KR29_PROGRAM_VERSION "\nfirmware image " + image_version +
         (FirmwareImageIsDemo ? " (the demo image, not real firmware)" : "") + ", SHA-256 " +
         FirmwareImageSha256 + "\n";
}

std::optional<int> AnswerBeforeWindow(const std::optional<ProgramOptions>& options,
                                      const std::string& error, const ProgramTexts& texts,
                                      std::ostream& out, std::ostream& err) {
  // Must come before the options are dereferenced. After it the order decides: --help wins over
  // --version, and both win over --journal.
  if (!options) {
    err << texts.Name << ": " << error << "\n" << texts.Usage;
    return 2;
  }
  if (options->Help) {
    out << texts.Usage;
    return 0;
  }
  if (options->Version) {
    out << VersionText(texts.Name);
    return 0;
  }
  if (options->Journal) {
    return PrintJournal(texts.JournalName, options->Listing, out, err);
  }
  // Asked last, so that help, version and journal also work without a display.
  if (const std::string missing = MissingDesktop(); !missing.empty()) {
    err << texts.Name << ": needs a graphical session, and there is none here (" << missing
        << ").\nStart it from a desktop session.\n"
        << texts.WithoutDesktop;
    return 2;
  }
  return std::nullopt;
}

std::optional<int> AnswerBeforeWindow(const std::optional<ProgramOptions>& options,
                                      const std::string& error, const ProgramTexts& texts) {
  std::ostringstream out;
  std::ostringstream err;
  const std::optional<int> answered = AnswerBeforeWindow(options, error, texts, out, err);
  if (answered) {
    SayBeforeWindow(texts.Name, out.str(), err.str());
  }
  return answered;
}

}  // namespace kr29
