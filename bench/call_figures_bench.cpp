// One call between two handsets booted whole by tools/run-handset (on
// 127.0.0.2 and 127.0.0.3) through the call-server simulator's switch,
// dialled and answered with the board's keys, and three figures of it:
//  - mouth to ear: a click played into A's microphone one second into its
//    file, found in B's earpiece recording. Each board's frame grid is
//    read from its control socket (the DSP's frame count polled around its
//    ticks), so the figure runs from the frame at which A's DSP takes the
//    click from the microphone to the frame at which B's DSP starts to
//    play it (ms, host clock). It is split into its shares: the DSP frames
//    (the receiver's egress frame to the HAL shim and the double buffer's
//    frame before the host's half plays), the jitter buffer (a start-up
//    depth of none, the receiver's frame that the packet, handed after the
//    synchronous jitter query, waits for, and the phase between the two
//    boards' frame grids), the socket (a loopback UDP datagram between two
//    threads here), the emulation (the boards' frame clocks against the
//    host's over the click's road) and packetisation (the rest: the
//    packet's other frames and the threads that carry it on the host).
//    The earlier estimate from the play and record starts alone is kept
//    beside it (onset);
//  - key press to uplink frame: boardctl's key press on A to the
//    simulator's "switch uplink ... key" line (ms, the log polled every
//    millisecond; boardctl's own start is inside);
//  - CPU per handset: each handset program's user and system time from
//    /proc/PID/stat over five seconds of the talking call, as a share of a
//    core.
// It needs the build's boot, handset programs, simulator and boardctl, and
// runs one call per iteration (manual time: the call's length).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/handset_probe.h"
#include "platform/dsp/shared_block.h"
#include "platform/fs/root_sockets.h"
#include "tests/support/spawn.h"
#include "tests/support/two_handsets.h"
#include "tests/support/wav.h"

namespace {

using handset_probe::Board;
using handset_probe::CpuSeconds;
using handset_probe::Program;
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



constexpr int kClickAtMs = 1000;
// Mouth to ear with the default codec and no loss stays under this.
constexpr double kMouthToEarGoalMs = 60;
constexpr double kFrameMs = plat::dsp::kFrameNanos / 1e6;
constexpr long kFrameSamples = static_cast<long>(plat::dsp::kNbFrameSamples);

double NowMs() { return Ms(Steady::now().time_since_epoch()); }


// The DSP's frame count and the microphone samples still to play, from
// "audio status"; false when the board did not answer.
bool Status(const std::string& root, long* frames, long* micLeft) {
  std::vector<std::string> lines;
  if (!Board(root, "audio status", &lines)) return false;
  bool haveFrames = false;
  for (const std::string& l : lines) {
    if (l.rfind("frames ", 0) == 0) {
      *frames = std::strtol(l.c_str() + 7, nullptr, 10);
      haveFrames = true;
    } else if (l.rfind("mic ", 0) == 0 && micLeft != nullptr) {
      *micLeft = std::strtol(l.c_str() + 4, nullptr, 10);
    }
  }
  return haveFrames;
}

// A board's frame grid: the host time of frame 0 (ms), from the frame
// count polled over `spanMs`; each new count is seen at or after its
// frame, so the earliest sighting bounds the grid best. The period found
// from the first and last sighting comes back in `periodMs`.
bool FrameGrid(const std::string& root, double spanMs, double* base, double* periodMs) {
  const double end = NowMs() + spanMs;
  long last = -1, first = -1, f = 0;
  double firstAt = 0, lastAt = 0, best = 1e300;
  while (NowMs() < end) {
    if (!Status(root, &f, nullptr)) return false;
    const double t = NowMs();
    if (f != last) {
      if (last >= 0) {
        best = std::min(best, t - static_cast<double>(f) * kFrameMs);
        if (first < 0) first = f, firstAt = t;
        lastAt = t;
      }
      last = f;
    }
  }
  if (first < 0 || last == first) return false;
  *base = best;
  *periodMs = (lastAt - firstAt) / static_cast<double>(last - first);
  return true;
}

// Sends `line` between two frames: the frame count before and after it
// are the same, so `*frames` is the last frame before the command took
// effect. A few tries; false when every one straddled a frame.
bool BetweenFrames(const std::string& root, const std::string& line, long* frames, long* micLeft) {
  for (int i = 0; i < 8; ++i) {
    long before = -1, after = -2;
    std::vector<std::string> ignored;
    if (!Status(root, &before, nullptr) || !Board(root, line, &ignored) || !Status(root, &after, micLeft)) return false;
    if (before == after) {
      *frames = after;
      return true;
    }
  }
  return false;
}

// One loopback UDP datagram from one thread to another, the median of a
// few hundred (ms).
double SocketMs() {
  const int rx = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0), tx = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  std::vector<double> one;
  if (rx >= 0 && tx >= 0 && bind(rx, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(rx, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    timeval tv{1, 0};
    setsockopt(rx, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    for (int i = 0; i < 300; ++i) {
      double sentAt = 0, gotAt = 0;
      std::thread reader([&] {
        char b[200];
        if (recv(rx, b, sizeof b, 0) > 0) gotAt = NowMs();
      });
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      char payload[172] = {};
      sentAt = NowMs();
      sendto(tx, payload, sizeof payload, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
      reader.join();
      if (gotAt > 0) one.push_back(gotAt - sentAt);
    }
  }
  if (rx >= 0) close(rx);
  if (tx >= 0) close(tx);
  if (one.empty()) return -1;
  std::sort(one.begin(), one.end());
  return one[one.size() / 2];
}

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
  double mouthToEarMs = -1;  // frame to frame, from the boards' grids
  double onsetMs = -1;       // from the play and record starts
  double phaseMs = -1;       // B's next frame after one of A's
  double clockMs = 0;        // both boards' frame clocks against the host's over the road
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
    // Both boards' frame grids, read before the CPU span starts.
    double baseA = 0, baseB = 0, periodA = 0, periodB = 0;
    const bool grids = FrameGrid(ra, 200, &baseA, &periodA) && FrameGrid(rb, 200, &baseB, &periodB);
    // Five seconds of the talking call: the click crosses, and the
    // handsets' CPU is measured over the same span.
    const double ca0 = CpuSeconds(pa), cb0 = CpuSeconds(pb);
    const Steady::time_point c0 = Steady::now();
    const std::string click = dir_ + "/click.wav", heard = dir_ + "/heard.wav";
    const std::vector<int16_t> clickSamples = Click();
    std::ofstream(click, std::ios::binary) << MakeWav(clickSamples);
    // The board reads the file through its root folder.
    const std::string boardClick = "/tmp/call-bench-click.wav";
    std::ofstream(ra + boardClick, std::ios::binary) << MakeWav(clickSamples);
    long recordFrame = -1, micFrame = -1, micLeft = -1;
    const Steady::time_point recorded = Steady::now();
    const bool recording = BetweenFrames(rb, "audio record start", &recordFrame, nullptr);
    const Steady::time_point asked = Steady::now();
    const bool playing = BetweenFrames(ra, "audio mic " + boardClick, &micFrame, &micLeft);
    const Steady::time_point played = Steady::now();
    if (!recording || !playing) {
      Fail(f, "the boards did not take the record and play commands");
      return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(4));
    Run({BOARDCTL_PATH, "--root", rb, "record", "stop", heard}, dir_);
    std::this_thread::sleep_for(c0 + std::chrono::seconds(5) - Steady::now());
    const double span = Ms(Steady::now() - c0) / 1000.0;
    const double ca1 = CpuSeconds(pa), cb1 = CpuSeconds(pb);
    if (ca0 >= 0 && ca1 >= 0) f.cpuA = 100 * (ca1 - ca0) / span;
    if (cb0 >= 0 && cb1 >= 0) f.cpuB = 100 * (cb1 - cb0) / span;
    const long onset = Onset(WavSamples(ReadWholeFile(heard)));
    if (onset >= 0) {
      // The play started between the two marks around the mic command.
      const double playMs = Ms(asked - recorded) + Ms(played - asked) / 2;
      f.onsetMs = onset / 8.0 - (playMs + kClickAtMs);
    }
    if (onset >= 0 && grids && micLeft == static_cast<long>(clickSamples.size())) {
      // A's DSP takes the file from the frame after the command, 80
      // samples a frame; B's recording starts with the frame after its
      // command, the frame that starts to play each 80 samples.
      const long mouthFrame = micFrame + 1 + 8 * kClickAtMs / kFrameSamples;
      const long earFrame = recordFrame + 1 + onset / kFrameSamples;
      const double mouth = baseA + static_cast<double>(mouthFrame) * kFrameMs;
      const double ear = baseB + static_cast<double>(earFrame) * kFrameMs + static_cast<double>(onset % kFrameSamples) / 8.0;
      f.mouthToEarMs = ear - mouth;
      f.phaseMs = std::fmod(std::fmod(baseB - baseA, kFrameMs) + kFrameMs, kFrameMs);
      // The click's road spans about as many frames of each board as it
      // takes milliseconds; a clock off by e ms a frame adds e per frame.
      const double frames = f.mouthToEarMs / kFrameMs;
      f.clockMs = frames / 2 * ((periodA - kFrameMs) + (periodB - kFrameMs));
    }
    Key(ra, "f21");
    WaitFor(log, "switch end", 10000);
  }

  std::string dir_;
};

void BM_CallFigures(benchmark::State& state) {
  Figures last;
  double m2e = 0, onset = 0, phase = 0, clock = 0, key = 0, cpuA = 0, cpuB = 0;
  int m2eN = 0, onsetN = 0, keyN = 0, n = 0;
  const double socketMs = SocketMs();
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
      phase += last.phaseMs;
      clock += last.clockMs;
      ++m2eN;
    }
    if (last.onsetMs >= 0) {
      onset += last.onsetMs;
      ++onsetN;
    }
    for (double k : last.keyMs) {
      key += k;
      ++keyN;
    }
    cpuA += last.cpuA;
    cpuB += last.cpuB;
  }
  if (m2eN > 0) {
    const double total = m2e / m2eN;
    // The receiver's egress frame to the HAL shim, and the double buffer's
    // frame before the half the host filled plays.
    const double dspFrames = 2 * kFrameMs;
    // No start-up depth; the receiver's frame after the jitter query; the
    // grids' phase.
    const double jitter = kFrameMs + phase / m2eN;
    const double emulation = clock / m2eN;
    const double sock = socketMs > 0 ? socketMs : 0;
    state.counters["mouth_to_ear_ms"] = total;
    state.counters["dsp_frames_ms"] = dspFrames;
    state.counters["jitter_buffer_ms"] = jitter;
    state.counters["socket_ms"] = sock;
    state.counters["emulation_ms"] = emulation;
    state.counters["packetisation_ms"] = total - dspFrames - jitter - sock - emulation;
    state.counters["mouth_to_ear_vs_goal"] = total / kMouthToEarGoalMs;
  }
  if (onsetN > 0) state.counters["mouth_to_ear_onset_ms"] = onset / onsetN;
  if (keyN > 0) state.counters["key_to_uplink_ms"] = key / keyN;
  if (n > 0) {
    state.counters["cpu_a_pct"] = cpuA / n;
    state.counters["cpu_b_pct"] = cpuB / n;
  }
}
BENCHMARK(BM_CallFigures)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
