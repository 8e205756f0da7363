#include "app/command_line.h"

#include <sstream>

#include "app/platform.h"
#include "image/firmware_image.h"
#include "state/program_state.h"

namespace kr29 {

bool TakeProgramOption(const std::vector<std::string>& args, std::size_t& i,
                       ProgramOptions& options, std::string& error) {
  const std::string& arg = args[i];
  if (arg == "--help" || arg == "-h") {
    options.Help = true;
  } else if (arg == "--version") {
    options.Version = true;
  } else if (arg == "--journal") {
    options.Journal = true;
  } else if (arg == "--trace") {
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
    return PrintJournal(texts.JournalName, out, err);
  }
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
