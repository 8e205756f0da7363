// kr29_bench_demo_pace [--trace] <kr29-bench-demo> <instruments> [launcher...]
// Runs the bench on that many simulated instruments as a whole process (default timer floor,
// --yes --json; through the launcher when one is given, `wine` for the Windows bench), stamps
// its JSON lines as they come, and prints each instrument's update from its "begin" to its
// "end" against the 66.57 s floor, and the process's CPU over the run, per instrument too.
// With --trace, each instrument's trace (--trace DIR) also gives the waits from each block's
// reply to its next block; the traces' writing then counts in the CPU.
// With KR29_WINESERVER_PID set, also the CPU that Wine's server spent meanwhile: under Wine
// a good part of a wait's cost is the server's, which the process's own figure leaves out.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "bench/pace/other_process_cpu.h"
#include "bench/pace/traced_update.h"

extern char** environ;

namespace {

constexpr double kFloorSeconds = 66.57;

double MonotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A string field of a JSON line as the bench writes it ("key":"value"); empty when absent.
std::string Field(const std::string& line, const std::string& key) {
  const std::string start = "\"" + key + "\":\"";
  const std::size_t at = line.find(start);
  if (at == std::string::npos) {
    return "";
  }
  const std::size_t from = at + start.size();
  return line.substr(from, line.find('"', from) - from);
}

double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const bool traced = argc > 1 && std::string(argv[1]) == "--trace";
  if (traced) {
    --argc;
    ++argv;
  }
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: kr29_bench_demo_pace [--trace] <kr29-bench-demo> <instruments> "
                 "[launcher...]\n");
    return 2;
  }
  const int instruments = std::atoi(argv[2]);
  std::vector<std::string> args(argv + 3, argv + argc);
  for (const char* arg :
       std::initializer_list<const char*>{argv[1], "--sim", argv[2], "--yes", "--json"}) {
    args.emplace_back(arg);
  }
  const std::filesystem::path traces =
      std::filesystem::temp_directory_path() / ("kr29-bench-pace-" + std::to_string(getpid()));
  if (traced) {
    std::filesystem::create_directories(traces);
    args.emplace_back("--trace");
    args.push_back(traces.string());
  }
  std::vector<char*> child_argv;
  for (std::string& arg : args) {
    child_argv.push_back(arg.data());
  }
  child_argv.push_back(nullptr);

  int out[2];
  if (pipe(out) != 0) {
    std::perror("pipe");
    return 1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const char* server = std::getenv("KR29_WINESERVER_PID");
  const double server_before = server != nullptr ? kr29::bench::CpuSecondsOf(server) : -1;
  const double started = MonotonicSeconds();
  pid_t pid = 0;
  if (posix_spawnp(&pid, child_argv[0], &actions, nullptr, child_argv.data(), environ) != 0) {
    std::perror("posix_spawnp");
    return 1;
  }
  close(out[1]);

  std::map<std::string, double> begun;
  std::vector<double> updates;
  int ok = 0;
  FILE* lines = fdopen(out[0], "r");
  char* line = nullptr;
  std::size_t capacity = 0;
  while (getline(&line, &capacity, lines) > 0) {
    const double now = MonotonicSeconds();
    const std::string text = line;
    const std::string type = Field(text, "type");
    if (type == "begin") {
      begun[Field(text, "port")] = now;
    } else if (type == "end") {
      if (const auto found = begun.find(Field(text, "port")); found != begun.end()) {
        updates.push_back(now - found->second);
      }
      ok += Field(text, "result") == "ok" ? 1 : 0;
    }
  }
  std::free(line);
  fclose(lines);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const double wall = MonotonicSeconds() - started;
  const double server_after = server != nullptr ? kr29::bench::CpuSecondsOf(server) : -1;

  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || ok != instruments ||
      updates.size() != static_cast<std::size_t>(instruments)) {
    std::fprintf(stderr, "the bench did not write every instrument (%d of %d ok)\n", ok,
                 instruments);
    return 1;
  }
  std::sort(updates.begin(), updates.end());
  const double cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  std::printf(
      "%d instruments: update from begin to end min %.3f s, median %.3f s, max %.3f s; "
      "slowest %.4f x the 66.57 s floor\n",
      instruments, updates.front(), updates[updates.size() / 2], updates.back(),
      updates.back() / kFloorSeconds);
  std::printf(
      "  process over %.2f s: CPU %.3f s user + %.3f s system, %.2f %% of a core, %.2f %% per "
      "instrument; peak resident %.1f MB\n",
      wall, Seconds(usage.ru_utime), Seconds(usage.ru_stime), 100 * cpu / wall,
      100 * cpu / wall / instruments, static_cast<double>(usage.ru_maxrss) / 1024.0);
  if (server_before >= 0 && server_after >= 0) {
    const double spent = server_after - server_before;
    std::printf(
        "  Wine's server meanwhile: CPU %.2f s, %.2f %% of a core, %.2f %% per instrument\n", spent,
        100 * spent / wall, 100 * spent / wall / instruments);
  }
  if (!traced) {
    return 0;
  }
  std::vector<std::int64_t> gaps;
  int whole = 0;
  for (const auto& file : std::filesystem::directory_iterator(traces)) {
    const kr29::bench::TracedUpdate update =
        kr29::bench::ReadUpdate(kr29::bench::ReadTrace(file.path().string()));
    whole += update.Whole() ? 1 : 0;
    gaps.insert(gaps.end(), update.gaps.begin(), update.gaps.end());
  }
  std::filesystem::remove_all(traces);
  if (whole != instruments) {
    std::fprintf(stderr, "%d of %d traces hold a whole update\n", whole, instruments);
    return 1;
  }
  std::sort(gaps.begin(), gaps.end());
  std::printf(
      "  reply to next block over every instrument: min %.3f ms, median %.3f ms, max %.3f ms; "
      "below 10 ms: %ld\n",
      static_cast<double>(gaps.front()) / 1e3, static_cast<double>(gaps[gaps.size() / 2]) / 1e3,
      static_cast<double>(gaps.back()) / 1e3,
      std::count_if(gaps.begin(), gaps.end(), [](std::int64_t g) { return g < 10'000; }));
  return 0;
}
