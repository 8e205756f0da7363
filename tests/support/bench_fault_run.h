#pragma once

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

namespace kr29::testing {

// The bench demo's run with faults on 3 of its 8 instruments, for its runs on Linux and on
// Windows alike: an unplug at block 3000 (plugged back into sim-9), a wrong checksum at block
// 10 and an input report at the last block, each fault's own end left to show.
inline constexpr const char kThreeOfEightFaulty[] =
    "--sim 8 --yes --json --timer-floor-ms 0 --retries 0 --sim-fault 2:unplug@3000 "
    "--sim-fault 5:checksum@10 --sim-fault 7:input@last";

// The first JSON line of the event `type` on the port; empty when there is none.
inline std::string EventLine(const std::string& out, const std::string& type,
                             const std::string& port) {
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("{\"type\":\"" + type + "\",\"port\":\"" + port + "\"")) {
      return line;
    }
  }
  return {};
}

// The JSON line that ends the port's write; empty when there is none.
inline std::string EndLine(const std::string& out, const std::string& port) {
  return EventLine(out, "end", port);
}

// Those 3 stopped, each by its own fault and to be written anew; the other 5 written. The
// unplugged one may have been written again in its new port; if so, to the end.
inline void ExpectOnlyTheFaultyStopped(const std::string& out) {
  const std::map<std::string, std::string> stopped = {
      // The send of the block is the first to find it gone.
      {"sim-2", "block-failed"},
      {"sim-5", "block-failed"},
      {"sim-7", "input-report"},
  };
  for (int k = 1; k <= 8; ++k) {
    const std::string port = "sim-" + std::to_string(k);
    const std::string end = EndLine(out, port);
    const auto fault = stopped.find(port);
    const std::string result = fault != stopped.end() ? fault->second : "ok";
    EXPECT_NE(end.find("\"result\":\"" + result + "\""), std::string::npos) << port << ": " << end;
    EXPECT_NE(
        end.find(fault != stopped.end() ? "\"needs_rewrite\":true" : "\"needs_rewrite\":false"),
        std::string::npos)
        << port << ": " << end;
  }
  const std::string moved = EndLine(out, "sim-9");
  if (!moved.empty()) {
    EXPECT_NE(moved.find("\"result\":\"ok\""), std::string::npos) << moved;
  }
  // Written again in its new port, the moved one counts once, as written.
  const std::string summary =
      "{\"type\":\"summary\",\"found\":8,\"ok\":" + std::string(moved.empty() ? "5" : "6") +
      ",\"failed\":" + (moved.empty() ? "3" : "2") + ",\"skipped\":0,\"exit\":1}\n";
  EXPECT_TRUE(out.ends_with(summary)) << out;
}

// One shot with its default try left: instrument 2, unplugged at block 3000, comes back into
// sim-9 and is written there; it counts once, as written, and every other one is written too.
inline constexpr const char kUnpluggedOneTriedAgain[] =
    "--sim 8 --yes --json --timer-floor-ms 0 --sim-fault 2:unplug@3000";

inline void ExpectTheUnpluggedOneWrittenAgain(const std::string& out) {
  EXPECT_NE(EndLine(out, "sim-2").find("\"result\":\"block-failed\""), std::string::npos) << out;
  EXPECT_NE(EndLine(out, "sim-9").find("\"serial\":\"123456789ABCDEF001230020\",\"result\":\"ok\""),
            std::string::npos)
      << out;
  EXPECT_TRUE(out.ends_with(
      "{\"type\":\"summary\",\"found\":8,\"ok\":8,\"failed\":0,\"skipped\":0,\"exit\":0}\n"))
      << out;
}

}  // namespace kr29::testing
