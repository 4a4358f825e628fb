// One call between two handsets booted whole by tools/run-handset (on
// 127.0.0.2 and 127.0.0.3) through the call-server simulator's switch,
// dialled and answered with the board's keys, and three figures of it:
//  - mouth to ear: a click played into A's microphone one second into its
//    file, found in B's earpiece recording (ms, host clock: the click's
//    place in the recording against the play and record starts);
//  - key press to uplink frame: boardctl's key press on A to the
//    simulator's "switch uplink ... key" line (ms, the log polled every
//    millisecond; boardctl's own start is inside);
//  - CPU per handset: each handset program's user and system time from
//    /proc/PID/stat over five seconds of the talking call, as a share of a
//    core.
// It needs the build's boot, handset programs, simulator and boardctl, and
// runs one call per iteration (manual time: the call's length).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/spawn.h"
#include "tests/support/two_handsets.h"
#include "tests/support/wav.h"

namespace {

using handset_testing::Background;
using handset_testing::MakeWav;
using handset_testing::ReadWholeFile;
using handset_testing::RunHandsetArgs;
using handset_testing::RunProgram;
using handset_testing::WavSamples;
using Steady = std::chrono::steady_clock;

double Ms(Steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int Run(const std::vector<std::string>& args, const std::string& dir) { return RunProgram(args, dir).status; }

// Waits up to `ms` for `file` to hold `part`, polling every millisecond.
bool WaitFor(const std::string& file, const std::string& part, int ms) {
  const Steady::time_point until = Steady::now() + std::chrono::milliseconds(ms);
  while (Steady::now() < until) {
    if (Has(ReadWholeFile(file), part)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// The handset program: boot's child, from the pid file run-handset writes.
pid_t Program(const std::string& root) {
  const std::string boot = ReadWholeFile(root + "/boot.pid");
  const long b = std::strtol(boot.c_str(), nullptr, 10);
  if (b <= 1) return -1;
  std::istringstream children(ReadWholeFile("/proc/" + std::to_string(b) + "/task/" + std::to_string(b) + "/children"));
  long c = 0;
  return children >> c && c > 1 ? static_cast<pid_t>(c) : -1;
}

// User and system time of a process, in seconds.
double CpuSeconds(pid_t pid) {
  const std::string s = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t paren = s.rfind(')');
  if (paren == std::string::npos) return -1;
  std::istringstream rest(s.substr(paren + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i)
    if (i == 14 || i == 15) ticks += std::stod(field);
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

constexpr int kClickAtMs = 1000;

// One second of silence, a 5 ms burst of a 1 kHz tone at half scale, two
// seconds of silence.
std::vector<int16_t> Click() {
  std::vector<int16_t> s(8000 * 3, 0);
  for (int i = 0; i < 40; ++i)
    s[static_cast<size_t>(8 * kClickAtMs + i)] = static_cast<int16_t>(16000 * std::sin(2 * M_PI * 1000 * i / 8000.0));
  return s;
}

// The first sample whose magnitude passes a quarter of the recording's
// peak, or -1.
long Onset(const std::vector<int16_t>& r) {
  int peak = 0;
  for (int16_t v : r) peak = std::max(peak, std::abs(static_cast<int>(v)));
  if (peak < 1000) return -1;
  for (size_t i = 0; i < r.size(); ++i)
    if (std::abs(static_cast<int>(r[i])) > peak / 4) return static_cast<long>(i);
  return -1;
}

struct Figures {
  bool ok = false;
  std::string error;
  double mouthToEarMs = -1;
  std::vector<double> keyMs;
  double cpuA = -1, cpuB = -1;  // share of a core, %
  double callMs = 0;
};

class Call {
 public:
  Call() {
    std::string t = (std::filesystem::temp_directory_path() / "handset-call-bench-XXXXXX").string();
    if (mkdtemp(t.data()) != nullptr) dir_ = t;
  }
  ~Call() {
    std::error_code ec;
    if (!dir_.empty() && std::getenv("KEEP_CALL_BENCH") == nullptr) std::filesystem::remove_all(dir_, ec);
  }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  Figures Play() {
    Figures f;
    if (dir_.empty()) return Fail(f, "no temporary folder");
    const std::string state = dir_ + "/state", a = dir_ + "/a", b = dir_ + "/b", end = dir_ + "/end";
    mkdir(a.c_str(), 0700);
    mkdir(b.c_str(), 0700);
    std::ofstream(dir_ + "/scenario") << "{switch, [{appearance_label, true}]}.\n";
    std::ofstream(a + "/script") << "wait switch line ext=4712\nwait-in " << end << " end\nsleep 1\n";
    std::ofstream(b + "/script") << "wait switch ring from=4711 to=4712\nsleep 1\nboard key press f15\n"
                                 << "wait-in " << end << " end\nsleep 1\n";
    const std::string log = state + "/call-server.log";
    const Steady::time_point t0 = Steady::now();
    Background ra(RunHandsetArgs(a, "127.0.0.2", "4711", "password", state, false, dir_ + "/scenario"),
                  a + "/run.out", a + "/run.err");
    WaitFor(state + "/ready", "sig", 30000);
    Background rb(RunHandsetArgs(b, "127.0.0.3", "4712", "password", state, true), b + "/run.out", b + "/run.err");
    Drive(f, a, b, log);
    std::ofstream(end) << "end\n";
    const int sa = ra.Wait(), sb = rb.Wait();
    f.callMs = Ms(Steady::now() - t0);
    if (f.error.empty() && (sa != 0 || sb != 0)) f.error = "run-handset ended with " + std::to_string(sa) + "/" +
                                                           std::to_string(sb) + " (see " + dir_ + ")";
    f.ok = f.error.empty();
    return f;
  }

 private:
  static Figures& Fail(Figures& f, const std::string& why) {
    f.error = why;
    return f;
  }

  void Key(const std::string& root, const std::string& key) {
    Run({BOARDCTL_PATH, "--root", root, "key", "press", key}, dir_);
  }

  // A key pressed on A, timed to its uplink line in the simulator's log.
  void TimedKey(Figures& f, const std::string& root, const std::string& log, const std::string& key, int nth) {
    const std::string line = "switch uplink ext=4711 key " + key + " press";
    const Steady::time_point t = Steady::now();
    Key(root, key);
    const Steady::time_point until = t + std::chrono::seconds(5);
    while (Steady::now() < until) {
      const std::string text = ReadWholeFile(log);
      size_t n = 0;
      for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
      if (static_cast<int>(n) >= nth) {
        f.keyMs.push_back(Ms(Steady::now() - t));
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  void Drive(Figures& f, const std::string& a, const std::string& b, const std::string& log) {
    const std::string ra = a + "/root", rb = b + "/root";
    if (!WaitFor(log, "switch line ext=4711", 60000) || !WaitFor(log, "switch line ext=4712", 60000)) {
      Fail(f, "the handsets did not register");
      return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    // The first digit in the dial editor, then off hook with the send key;
    // the rest each a key frame to the switch.
    Key(ra, "4");
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    Key(ra, "f15");
    if (!WaitFor(log, "switch uplink ext=4711 key 4 press", 10000)) {
      Fail(f, "no off-hook and first digit");
      return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    for (const char* k : {"7", "1"}) {
      TimedKey(f, ra, log, k, 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
    }
    TimedKey(f, ra, log, "2", 1);
    if (!WaitFor(log, "switch connect 4711 4712", 20000)) {
      Fail(f, "no connect");
      return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const pid_t pa = Program(ra), pb = Program(rb);
    if (pa <= 1 || pb <= 1 || pa == pb) {
      Fail(f, "no handset program found under boot");
      return;
    }
    // Five seconds of the talking call: the click crosses, and the
    // handsets' CPU is measured over the same span.
    const double ca0 = CpuSeconds(pa), cb0 = CpuSeconds(pb);
    const Steady::time_point c0 = Steady::now();
    const std::string click = dir_ + "/click.wav", heard = dir_ + "/heard.wav";
    std::ofstream(click, std::ios::binary) << MakeWav(Click());
    Run({BOARDCTL_PATH, "--root", rb, "record", "start"}, dir_);
    const Steady::time_point recorded = Steady::now();
    const Steady::time_point asked = Steady::now();
    Run({BOARDCTL_PATH, "--root", ra, "mic", click}, dir_);
    const Steady::time_point played = Steady::now();
    std::this_thread::sleep_for(std::chrono::seconds(4));
    Run({BOARDCTL_PATH, "--root", rb, "record", "stop", heard}, dir_);
    std::this_thread::sleep_for(c0 + std::chrono::seconds(5) - Steady::now());
    const double span = Ms(Steady::now() - c0) / 1000.0;
    const double ca1 = CpuSeconds(pa), cb1 = CpuSeconds(pb);
    if (ca0 >= 0 && ca1 >= 0) f.cpuA = 100 * (ca1 - ca0) / span;
    if (cb0 >= 0 && cb1 >= 0) f.cpuB = 100 * (cb1 - cb0) / span;
    const long onset = Onset(WavSamples(ReadWholeFile(heard)));
    if (onset >= 0) {
      // The play started between the two marks around boardctl mic.
      const double playMs = Ms(asked - recorded) + Ms(played - asked) / 2;
      f.mouthToEarMs = onset / 8.0 - (playMs + kClickAtMs);
    }
    Key(ra, "f21");
    WaitFor(log, "switch end", 10000);
  }

  std::string dir_;
};

void BM_CallFigures(benchmark::State& state) {
  Figures last;
  double m2e = 0, key = 0, cpuA = 0, cpuB = 0;
  int m2eN = 0, keyN = 0, n = 0;
  for (auto _ : state) {
    Call call;
    last = call.Play();
    state.SetIterationTime(last.callMs / 1000.0);
    if (!last.ok) {
      state.SkipWithError(last.error.c_str());
      return;
    }
    ++n;
    if (last.mouthToEarMs >= 0) {
      m2e += last.mouthToEarMs;
      ++m2eN;
    }
    for (double k : last.keyMs) {
      key += k;
      ++keyN;
    }
    cpuA += last.cpuA;
    cpuB += last.cpuB;
  }
  if (m2eN > 0) state.counters["mouth_to_ear_ms"] = m2e / m2eN;
  if (keyN > 0) state.counters["key_to_uplink_ms"] = key / keyN;
  if (n > 0) {
    state.counters["cpu_a_pct"] = cpuA / n;
    state.counters["cpu_b_pct"] = cpuB / n;
  }
}
BENCHMARK(BM_CallFigures)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
