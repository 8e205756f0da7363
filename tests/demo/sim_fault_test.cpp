#include "sim/demo/sim_fault.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kr29::ParseSimFault;
using kr29::SimFault;
using Kind = SimFault::Kind;

TEST(SimFault, ReadsEachKindOnItsInstrumentAndBlock) {
  struct Case {
    std::string text;
    int instrument;
    Kind kind;
    int block;
  };
  const std::vector<Case> cases = {
      {"2:unplug@3000", 2, Kind::Unplug, 3000},     {"5:checksum@10", 5, Kind::Checksum, 10},
      {"7:input@last", 7, Kind::InputReport, 6655}, {"8:input@6655", 8, Kind::InputReport, 6655},
      {"1:unplug@0", 1, Kind::Unplug, 0},           {"3:erase", 3, Kind::EraseFails, -1},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto fault = ParseSimFault(c.text, 8, error);
    ASSERT_TRUE(fault) << c.text << ": " << error;
    EXPECT_EQ(fault->Instrument, c.instrument) << c.text;
    EXPECT_EQ(fault->What, c.kind) << c.text;
    EXPECT_EQ(fault->Block, c.block) << c.text;
    EXPECT_EQ(error, "") << c.text;
  }
}

TEST(SimFault, RefusesWhatIsNoFaultOfTheseInstruments) {
  const std::vector<std::string> bad = {
      "",
      "2",
      "2:",
      ":unplug@3",
      "0:unplug@3",
      "9:unplug@3",
      "-1:erase",
      "x:erase",
      "2:unplug",
      "2:unplug@",
      "2:unplug@-1",
      "2:unplug@6656",
      "2:unplug@3x",
      "2:unplug@first",
      "2:fire@3",
      "2:erase@3",
      "2:Unplug@3",
      " 2:unplug@3",
      "2:unplug@3@4",
  };
  for (const std::string& text : bad) {
    std::string error;
    EXPECT_FALSE(ParseSimFault(text, 8, error)) << text;
    EXPECT_NE(error.find("--sim-fault " + text + ": "), std::string::npos) << error;
  }
}

}  // namespace
