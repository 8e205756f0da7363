#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/update_journal_file.h"
#include "bench/bench_supervisor.h"

namespace kr29 {

// How the bench prints: live rows on a terminal, one line per event, or JSON Lines.
enum class BenchOutput { Automatic, Plain, Json };

// The bench's command line. The demo's options (a number of simulated instruments, their
// latency and a timer floor for fast scripted runs) are refused by the real program.
struct BenchCommandLine {
  BenchOptions Bench;
  BenchOutput Output = BenchOutput::Automatic;
  bool Yes = false;
  bool List = false;
  bool Help = false;
  bool Version = false;
  bool Journal = false;  // print the update journal's records, as Listing asks, and exit
  JournalListing Listing;
  int Simulated = 0;
  int LatencyMicroseconds = 0;
  int TimerFloorMs = -1;  // -1: the instrument's own pace
  // Each instrument's traffic traced in a file of its own in this folder; empty: none.
  std::string TraceDir;
  // Every transfer of every simulated instrument through one lock, held this long; 0: none.
  int SharedLinkMicroseconds = 0;
  // Each "K:FAULT@BLOCK" as given: the demo reads them once it knows its instruments.
  std::vector<std::string> SimFaults;
};

// The most instruments the demo simulates.
inline constexpr int kMostSimulated = 64;

// Nothing, with `error` set, on a bad command line.
std::optional<BenchCommandLine> ParseBenchCommandLine(const std::vector<std::string>& args,
                                                      bool demo, std::string& error);

inline constexpr const char kBenchUsage[] =
    "usage: kr29-bench [--watch] [--port LOC]... [--serial SN]... [--max N] [--skip-current]\n"
    "                  [--low-battery skip|write] [--retries N] [--wait S] [--yes]\n"
    "                  [--json | --plain] [--trace DIR]\n"
    "       kr29-bench --list [--json] | --version | --help\n"
    "       kr29-bench --journal [SERIAL] [--last N] [--csv]\n"
    "Writes the firmware into every instrument attached, all at once, one row each.\n"
    "  --watch         a station: keeps running and writes every instrument plugged in\n"
    "                  later too, until Ctrl+C\n"
    "  --port LOC      only the instrument on this USB port (repeatable), for instance 1-4.2\n"
    "  --serial SN     only this serial number (repeatable); every instrument is polled once\n"
    "                  to learn its serial number\n"
    "  --max N         at most N written at once (default 16); the others wait in line\n"
    "  --skip-current  leave an instrument alone that has the image's version, complete\n"
    "  --low-battery   below 3600 mV: skip (default) or write\n"
    "  --retries N     after a stopped update, while the instrument stays attached, write it\n"
    "                  again up to N times (default 1); every try erases it anew\n"
    "  --wait S        also write the instruments that come within S seconds (default 3);\n"
    "                  none found only after S; ends early once every --port is there\n"
    "  --yes           no confirmation; without it and without a terminal nothing is written\n"
    "  --json          one JSON object per event; --plain: one line per event\n"
    "  --trace DIR     each instrument's traffic into DIR/<port>-<time>.trace, a new file\n"
    "                  for each instrument plugged in and each try\n"
    "  --list          each instrument's port, node, serial number, firmware, state and\n"
    "                  battery, from one poll (nothing written), then exit; with --json one\n"
    "                  found event per instrument\n"
    "  --journal       print the update journal's last 20 records (or N, or those of the\n"
    "                  instrument SERIAL) as a table; with --csv, one row per update\n"
    "Exit codes: 0 every instrument written and confirmed, 1 any not, 2 usage or start-up\n"
    "error, 3 none found, 128 + signal when a signal stopped writes.\n";
inline constexpr const char kBenchDemoUsage[] =
    "kr29-bench-demo --sim N [--latency-us N | --shared-link-us N]\n"
    "                [--sim-fault K:FAULT@BLOCK]... [--timer-floor-ms N]\n"
    "                (plus kr29-bench's options)\n"
    "  --sim N             N simulated instruments (at most 64), on ports sim-1 ... sim-N\n"
    "  --latency-us N      each transfer of a simulated instrument takes N us\n"
    "  --shared-link-us N  each transfer takes N us, all of them in turn through one lock,\n"
    "                      as on a kernel before 5.17\n"
    "  --sim-fault K:FAULT@BLOCK  a fault of instrument K (repeatable), at block BLOCK,\n"
    "                      counted from 0 at 0x6000, or \"last\":\n"
    "                      unplug    unplugged at the block's send, plugged back a moment later\n"
    "                                into a new port, sim-(N+1), sim-(N+2), ...\n"
    "                      checksum  the reply to the block has a wrong checksum\n"
    "                      input     the instrument sends an input report at the block\n"
    "                      K:erase   every erase of instrument K fails (no block)\n"
    "  --timer-floor-ms N  lower the timers' 10 ms floor, for fast scripted runs\n";

}  // namespace kr29
