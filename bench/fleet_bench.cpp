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
// BM_IdleFleet boots 40 handsets (HANDSET_IDLE_FLEET_N) with no calls, beside
// one alone: each one's PSS and anonymous PSS at idle against the 8 MB goals.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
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

// The first line of `text` that fills all `want` conversions of `format`.
template <typename... T>
bool Scan(const std::string& text, const char* format, int want, T*... out) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (std::sscanf(line.c_str(), format, out...) == want) return true;
  return false;
}

constexpr double kPssGoalMb = 8;   // PSS a handset, with 40 running
constexpr double kAnonGoalMb = 8;  // anonymous memory a handset

Fleet RunFleet(int count, bool calls, const std::string& out, int idle_s = 5) {
  std::vector<std::string> argv = {"env", "BUILD_DIR=" HANDSET_BUILD, HANDSET_TOP "/tools/run-fleet",
                                    std::to_string(count), "--no-build", "--idle", std::to_string(idle_s),
                                    "--out", out};
  if (calls) argv.push_back("--calls");
  const std::string io = out + "-io";
  std::filesystem::create_directories(io);
  Fleet f;
  f.status = RunProgram(argv, io).status;
  const std::string s = ReadWholeFile(out + "/summary.txt");
  const bool reg = Scan(s, "registration: %*d handsets, min %*f s, median %lf s, max %lf s", 2, &f.median, &f.max);
  Scan(s, "registration less the first DHCP wait: %*d handsets, min %*f s, median %lf s, max %lf s", 2,
       &f.net_median, &f.net_max);
  Scan(s, "set-up before boot: %*d handsets, min %*f s, median %lf s, max %lf s", 2, &f.setup_median,
       &f.setup_max);
  Scan(s, "idle: %*d handsets over %*d s: cpu %*f%% of a core in all, %lf%% a handset; pss %*f MB in all, %lf MB "
       "a handset (anonymous %lf MB)", 3, &f.cpu, &f.pss, &f.anon);
  const bool tally = Scan(s, "run-fleet: %d of %*d registered, %d failed", 2, &f.registered, &f.failed);
  Scan(s, "calls: %d of %*d passed, %d failed", 2, &f.calls_passed, &f.calls_failed);
  Scan(s, "run-fleet: load before the boot: %lf", 1, &f.load_before);
  Scan(s, "run-fleet: load at the end: %lf", 1, &f.load_after);
  f.ok = reg && tally;
  return f;
}

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::atoi(v) : fallback;
}

// A fresh folder for the runs, or "" (the state told why).
std::string TempFolder(benchmark::State& state) {
  std::string tmp = (std::filesystem::temp_directory_path() / "handset-fleet-XXXXXX").string();
  if (mkdtemp(tmp.data()) != nullptr) return tmp;
  state.SkipWithError("no temporary folder");
  return "";
}

// The machine's load around the fleet's run, and its failure.
void EndRound(benchmark::State& state, const Fleet& many, const std::string& tmp) {
  state.counters["load_before"] = many.load_before;
  state.counters["load_after"] = many.load_after;
  if (many.status != 0) state.SkipWithError(("run-fleet failed; see " + tmp + "/fleet/summary.txt").c_str());
}

// A failed run's folder is kept for its logs.
void RemoveUnlessFailed(benchmark::State& state, const std::string& tmp) {
  if (state.error_occurred()) return;
  std::error_code ec;
  std::filesystem::remove_all(tmp, ec);
}

void BM_Fleet(benchmark::State& state) {
  const int count = EnvInt("HANDSET_FLEET_N", 100);
  const bool calls = EnvInt("HANDSET_FLEET_CALLS", 1) != 0 && count % 2 == 0;
  const std::string tmp = TempFolder(state);
  if (tmp.empty()) return;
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
    EndRound(state, many, tmp);
  }
  RemoveUnlessFailed(state, tmp);
}
BENCHMARK(BM_Fleet)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void BM_IdleFleet(benchmark::State& state) {
  const int count = EnvInt("HANDSET_IDLE_FLEET_N", 40);
  const std::string tmp = TempFolder(state);
  if (tmp.empty()) return;
  for (auto _ : state) {
    const Steady::time_point t0 = Steady::now();
    const Fleet one = RunFleet(1, false, tmp + "/one", 10);
    const Fleet many = RunFleet(count, false, tmp + "/fleet", 10);
    state.SetIterationTime(std::chrono::duration<double>(Steady::now() - t0).count());
    if (!one.ok || !many.ok || one.pss <= 0 || many.pss <= 0) {
      state.SkipWithError(("run-fleet gave no figures; see " + tmp).c_str());
      return;
    }
    state.counters["handsets"] = count;
    state.counters["registered"] = many.registered;
    state.counters["alone_pss_mb"] = one.pss;
    state.counters["alone_anon_mb"] = one.anon;
    state.counters["pss_mb_handset"] = many.pss;
    state.counters["anon_mb_handset"] = many.anon;
    state.counters["pss_x_alone"] = many.pss / one.pss;
    state.counters["pss_ratio_to_goal"] = many.pss / kPssGoalMb;
    state.counters["anon_ratio_to_goal"] = many.anon / kAnonGoalMb;
    state.counters["cpu_pct_handset"] = many.cpu;
    EndRound(state, many, tmp);
  }
  RemoveUnlessFailed(state, tmp);
}
BENCHMARK(BM_IdleFleet)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
