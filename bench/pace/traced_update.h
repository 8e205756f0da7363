#pragma once

// An update read back from a program's --trace: each transfer, and from them the waits from
// each block's reply to the next block and where the update begins and ends.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace kr29::bench {

struct Transfer {
  std::int64_t t_us = 0;
  bool set = false;
  int command = 0;
  std::string bytes;
};

inline std::vector<Transfer> ReadTrace(const std::string& path) {
  std::vector<Transfer> trace;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    Transfer t;
    char op[4] = {};
    char bytes[51] = {};
    if (std::sscanf(line.c_str(),
                    "{\"t_us\":%lld,\"op\":\"%3[a-z]\",\"ok\":%*[a-z],\"bytes\":\"%50[0-9a-f]",
                    reinterpret_cast<long long*>(&t.t_us), op, bytes) == 3) {
      t.set = std::string(op) == "set";
      t.bytes = bytes;
      t.command = std::stoi(t.bytes.substr(48, 2), nullptr, 16);
      trace.push_back(t);
    }
  }
  return trace;
}

struct TracedUpdate {
  std::vector<std::int64_t> gaps;  // from each block's reply to the next block, us
  std::int64_t first_block_us = -1;
  std::int64_t last_block_reply_us = -1;
  std::int64_t mark_us = -1;  // the completion mark's send
  std::size_t start = 0;      // the update's first exchange (the option bits, 19)
  std::size_t end = 0;        // the mark's reply
  // All 6656 blocks and the completion mark are there.
  bool Whole() const { return gaps.size() == 6655 && mark_us >= 0; }
};

inline TracedUpdate ReadUpdate(const std::vector<Transfer>& trace) {
  TracedUpdate update;
  while (update.start < trace.size() &&
         !(trace[update.start].set && trace[update.start].command == 19)) {
    ++update.start;
  }
  for (std::size_t i = update.start; i + 1 < trace.size(); ++i) {
    const Transfer& t = trace[i];
    if (t.set && t.command == 68) {
      if (update.last_block_reply_us >= 0) {
        update.gaps.push_back(t.t_us - update.last_block_reply_us);
      } else {
        update.first_block_us = t.t_us;
      }
      update.last_block_reply_us = trace[i + 1].t_us;
    } else if (t.set && t.command == 63 && t.bytes.substr(2, 6) == "0a00fe" &&
               t.bytes.substr(10, 2) == "01") {
      update.mark_us = t.t_us;
      update.end = i + 1;
      break;
    }
  }
  return update;
}

}  // namespace kr29::bench
