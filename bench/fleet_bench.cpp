// A fleet of handsets against one call-server simulator, run by
// tools/run-fleet on this build, beside its anchor in the same run: one
// handset booted alone. Figures:
//  - registration, from boot's start: the fleet's median and slowest
//    handset against the lone handset's time, as ratios (goal: the
//    slowest under 1.5), and the same less each handset's own wait before
//    its first DHCP request (0 to 4 s from the clock: the handset's own
//    spread, no part of the load); run-handset's set-up before boot
//    beside them;
//  - idle: each handset's share of a core and its PSS (and anonymous
//    PSS), over the fleet and alone;
//  - the calls: half as many calls at once as handsets, speech checked
//    both ways in each, the count that passed;
//  - failures: handsets not registered, calls failed; the machine's load
//    before and after (the machine is shared).
// HANDSET_FLEET_N sets the fleet's size (100), HANDSET_FLEET_CALLS=0 leaves
// the calls out. One run per iteration (manual time: the fleet's run).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/spawn.h"

namespace {

using handset_testing::ReadWholeFile;
using handset_testing::RunProgram;
using Steady = std::chrono::steady_clock;

// The figures of one run-fleet run, from its summary.
struct Fleet {
  bool ok = false;
  int status = -1;
  double median = 0, max = 0;            // registration, s
  double net_median = 0, net_max = 0;    // less the first DHCP wait, s
  double setup_median = 0, setup_max = 0;  // run-handset's set-up before boot, s
  double cpu = 0, pss = 0, anon = 0;     // a handset: % of a core, MB
  int registered = 0, failed = 0;
  int calls_passed = 0, calls_failed = 0;
  double load_before = 0, load_after = 0;
};

// The first match's groups of `pattern` in `text`, or none.
std::vector<double> Numbers(const std::string& text, const std::string& pattern) {
  std::smatch m;
  std::vector<double> v;
  if (!std::regex_search(text, m, std::regex(pattern))) return v;
  for (size_t i = 1; i < m.size(); ++i) v.push_back(std::strtod(m[i].str().c_str(), nullptr));
  return v;
}

Fleet RunFleet(int count, bool calls, const std::string& out) {
  std::vector<std::string> argv = {"env", "BUILD_DIR=" HANDSET_BUILD, HANDSET_TOP "/tools/run-fleet",
                                    std::to_string(count), "--no-build", "--idle", "5", "--out", out};
  if (calls) argv.push_back("--calls");
  const std::string io = out + "-io";
  std::filesystem::create_directories(io);
  Fleet f;
  f.status = RunProgram(argv, io).status;
  const std::string s = ReadWholeFile(out + "/summary.txt");
  const std::string spread = R"(min [0-9.]+ s, median ([0-9.]+) s, max ([0-9.]+) s)";
  const std::vector<double> reg = Numbers(s, "registration: [0-9]+ handsets, " + spread);
  const std::vector<double> net = Numbers(s, "registration less the first DHCP wait: [0-9]+ handsets, " + spread);
  const std::vector<double> setup = Numbers(s, "set-up before boot: [0-9]+ handsets, " + spread);
  const std::vector<double> idle =
      Numbers(s, R"(idle: [0-9]+ handsets .*, ([0-9.]+)% a handset; pss .* ([0-9.]+) MB a handset \(anonymous ([0-9.]+) MB\))");
  const std::vector<double> tally = Numbers(s, R"(run-fleet: ([0-9]+) of [0-9]+ registered, ([0-9]+) failed)");
  const std::vector<double> call = Numbers(s, R"(calls: ([0-9]+) of [0-9]+ passed, ([0-9]+) failed)");
  const std::vector<double> before = Numbers(s, R"(load before the boot: ([0-9.]+))");
  const std::vector<double> after = Numbers(s, R"(load at the end: ([0-9.]+))");
  if (reg.size() == 2) f.median = reg[0], f.max = reg[1];
  if (net.size() == 2) f.net_median = net[0], f.net_max = net[1];
  if (setup.size() == 2) f.setup_median = setup[0], f.setup_max = setup[1];
  if (idle.size() == 3) f.cpu = idle[0], f.pss = idle[1], f.anon = idle[2];
  if (tally.size() == 2) f.registered = static_cast<int>(tally[0]), f.failed = static_cast<int>(tally[1]);
  if (call.size() == 2) f.calls_passed = static_cast<int>(call[0]), f.calls_failed = static_cast<int>(call[1]);
  if (before.size() == 1) f.load_before = before[0];
  if (after.size() == 1) f.load_after = after[0];
  f.ok = reg.size() == 2 && tally.size() == 2;
  return f;
}

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::atoi(v) : fallback;
}

void BM_Fleet(benchmark::State& state) {
  const int count = EnvInt("HANDSET_FLEET_N", 100);
  const bool calls = EnvInt("HANDSET_FLEET_CALLS", 1) != 0 && count % 2 == 0;
  std::string tmp = (std::filesystem::temp_directory_path() / "handset-fleet-XXXXXX").string();
  if (mkdtemp(tmp.data()) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  for (auto _ : state) {
    const Steady::time_point t0 = Steady::now();
    const Fleet one = RunFleet(1, false, tmp + "/one");
    const Fleet many = RunFleet(count, calls, tmp + "/fleet");
    state.SetIterationTime(std::chrono::duration<double>(Steady::now() - t0).count());
    if (!one.ok || !many.ok || one.median <= 0 || one.net_median <= 0) {
      state.SkipWithError(("run-fleet gave no figures; see " + tmp).c_str());
      return;
    }
    state.counters["handsets"] = count;
    state.counters["anchor_reg_s"] = one.median;
    state.counters["fleet_median_s"] = many.median;
    state.counters["fleet_max_s"] = many.max;
    state.counters["median_x_anchor"] = many.median / one.median;
    state.counters["max_x_anchor"] = many.max / one.median;
    state.counters["anchor_net_s"] = one.net_median;
    state.counters["fleet_net_max_s"] = many.net_max;
    state.counters["net_median_x_anchor"] = many.net_median / one.net_median;
    state.counters["net_max_x_anchor"] = many.net_max / one.net_median;
    state.counters["setup_median_s"] = many.setup_median;
    state.counters["setup_max_s"] = many.setup_max;
    state.counters["cpu_pct_handset"] = many.cpu;
    state.counters["cpu_x_alone"] = one.cpu > 0 ? many.cpu / one.cpu : 0;
    state.counters["pss_mb_handset"] = many.pss;
    state.counters["anon_mb_handset"] = many.anon;
    state.counters["registered"] = many.registered;
    state.counters["not_registered"] = many.failed;
    if (calls) {
      state.counters["calls_passed"] = many.calls_passed;
      state.counters["calls_failed"] = many.calls_failed;
    }
    state.counters["load_before"] = many.load_before;
    state.counters["load_after"] = many.load_after;
    if (many.status != 0) state.SkipWithError(("run-fleet failed; see " + tmp + "/fleet/summary.txt").c_str());
  }
  if (state.error_occurred()) return;
  std::error_code ec;
  std::filesystem::remove_all(tmp, ec);
}
BENCHMARK(BM_Fleet)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
