/*
 * Checks, without starting a program, how an argument list becomes program options and what is
 * answered before any window opens. ParseProgramOptions gives back options or nothing, and on a
 * refusal the reason is left in the string passed beside the arguments. AnswerBeforeWindow takes
 * such a result with the program's texts, writes to the two streams it is handed and gives back
 * the exit code, so string streams are enough to compare its whole answer.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <sstream>

#include "image/firmware_image.h"

namespace kr29::testing {
namespace {

TEST(CommandLineTest, TheRealProgramTakesOnlyItsOptions) {
  std::string error;
  // The list begins with the program's name, as argv does, so this is a start without options: it
  // parses, and no flag is set.
  auto options = ParseProgramOptions({"kr29-flasher"}, error);
  ASSERT_TRUE(options);
  EXPECT_FALSE(options->Help || options->Version);
  EXPECT_TRUE(options->TraceFile.empty());

  options = ParseProgramOptions({"kr29-flasher", "--trace", "/tmp/t.jsonl"}, error);
  ASSERT_TRUE(options);
  EXPECT_EQ(options->TraceFile, "/tmp/t.jsonl");
  EXPECT_TRUE(ParseProgramOptions({"kr29-flasher", "--version"}, error)->Version);
  EXPECT_TRUE(ParseProgramOptions({"kr29-flasher", "--help"}, error)->Help);

  // Naming the type of the first list is enough for the loop to deduce an initializer list of
  // vectors; bare braces alone would not compile.
  for (const std::vector<std::string>& bad : {std::vector<std::string>{"kr29-flasher", "--trace"},
                                              {"kr29-flasher", "--trace", ""},
                                              {"kr29-flasher", "--press-update"},
                                              {"kr29-flasher", "file"}}) {
    EXPECT_FALSE(ParseProgramOptions(bad, error)) << bad.back();
    EXPECT_FALSE(error.empty()) << bad.back();
  }
}

TEST(CommandLineTest, TheJournalIsListedByInstrumentAndCount) {
  // The expected serial is upper case even when typed in lower case, and empty when no instrument
  // is named. Without --last the count is nullopt rather than 0, a number the parser refuses
  // below.
  const struct {
    std::vector<std::string> args;
    std::string serial;
    std::optional<std::size_t> last;
    bool csv;
  } cases[] = {
      {{"kr29-flasher", "--journal"}, "", std::nullopt, false},
      {{"kr29-flasher", "--journal", "123456789abc1032547698ba"},
       "123456789ABC1032547698BA",
       std::nullopt,
       false},
      {{"kr29-flasher", "--journal", "--last", "5"}, "", 5, false},
      {{"kr29-flasher", "--journal", "A1", "--csv", "--last", "1"}, "A1", 1, true},
      {{"kr29-flasher", "--journal", "--csv"}, "", std::nullopt, true},
  };
  std::string error;
  for (const auto& c : cases) {
    const auto options = ParseProgramOptions(c.args, error);
    ASSERT_TRUE(options) << error;
    EXPECT_TRUE(options->Journal);
    EXPECT_EQ(options->Listing.Serial, c.serial);
    EXPECT_EQ(options->Listing.Last, c.last);
    EXPECT_EQ(options->Listing.Csv, c.csv);
  }
  // A count of zero, a negative one and a word are refused, as are listing options without
  // --journal and a second serial.
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"kr29-flasher", "--journal", "--last"},
        {"kr29-flasher", "--journal", "--last", "0"},
        {"kr29-flasher", "--journal", "--last", "-1"},
        {"kr29-flasher", "--journal", "--last", "many"},
        {"kr29-flasher", "--last", "5"},
        {"kr29-flasher", "--csv"},
        {"kr29-flasher", "--journal", "A1", "B2"}}) {
    EXPECT_FALSE(ParseProgramOptions(bad, error)) << bad.back();
    EXPECT_FALSE(error.empty()) << bad.back();
  }
}

TEST(CommandLineTest, VersionNamesTheProgramAndTheEmbeddedImage) {
  const std::string text = VersionText("kr29-flasher");
  // Searching backwards from position 0 can match only there, so this asks for a prefix.
  EXPECT_EQ(text.rfind("kr29-flasher ", 0), 0u) << text;
  EXPECT_NE(text.find("F1.23"), std::string::npos) << text;
  EXPECT_NE(text.find(std::string("SHA-256 ") + FirmwareImageSha256), std::string::npos) << text;
  // SHA-256 gives 32 bytes, two hex digits each.
  EXPECT_EQ(std::string(FirmwareImageSha256).size(), 64u);
}

TEST(CommandLineTest, AnswersHelpVersionAndErrorsBeforeAnyWindow) {
  const ProgramTexts texts{"kr29-flasher", "usage: kr29-flasher\n", ""};
  // One tuple holds the code and both streams, so text on the wrong stream fails the comparison
  // too.
  const auto answer = [&](const std::optional<ProgramOptions>& options, std::string error) {
    std::ostringstream out, err;
    const auto code = AnswerBeforeWindow(options, error, texts, out, err);
    return std::tuple(code, out.str(), err.str());
  };
  ProgramOptions help;
  help.Help = true;
  EXPECT_EQ(answer(help, ""),
            std::tuple(std::optional(0), std::string("usage: kr29-flasher\n"), std::string()));
  ProgramOptions version;
  version.Version = true;
  EXPECT_EQ(answer(version, ""),
            std::tuple(std::optional(0), VersionText("kr29-flasher"), std::string()));
  // A refusal gives 2 and leaves stdout empty; the reason, after the program's name, and the usage
  // go to stderr.
  EXPECT_EQ(answer(std::nullopt, "unknown option -x"),
            std::tuple(std::optional(2), std::string(),
                       std::string("kr29-flasher: unknown option -x\nusage: kr29-flasher\n")));
}

}  // namespace
}  // namespace kr29::testing
