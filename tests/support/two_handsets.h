// Two handsets booted whole by tools/run-handset against one call-server
// simulator: the first run starts the simulator with its state in a folder
// of the test's, the second joins it once it is up. The includer defines
// HANDSET_TOP and HANDSET_BUILD.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/board_keys.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_root.h"

namespace handset_testing {

// The front end's uplink frames for a script's hcm_dvrx lines, from their
// 03 00 00 N header on: off hook, on hook, and a dial key.
inline constexpr char kOffHook[] = "030000090538008002";
inline constexpr char kOnHook[] = "030000090538008001";

inline std::string KeyFrame(char digit) {
  const int k = digit == '0' ? 0x0a : digit - '0';
  char hex[24];
  std::snprintf(hex, sizeof hex, "030000090538007f%02x", k);
  return hex;
}

// The hcm_dvrx lines that dial `digits`.
inline std::string DialLines(const std::string& digits) {
  std::string out;
  for (char d : digits) out += "hcm_dvrx " + KeyFrame(d) + "\n";
  return out;
}

// A handset's script of board commands and pauses: lines, and keys each
// followed by a pause (half a second unless given).
struct BoardScript {
  std::string text;
  void Line(const std::string& line) { text += line + "\n"; }
  void Key(const std::string& name, const char* wait = "0.5") {
    Line("board key press " + name);
    Line(std::string("sleep ") + wait);
  }
};

// The caller's script of a ringing test: once both lines are up and the
// called handset has had `settle` seconds for its own keys, dial 4712 from
// the call screen, and hang up `ring` seconds into the ringing.
inline BoardScript CallerRingsB(const char* settle, const char* ring) {
  BoardScript s;
  s.Line("wait switch line ext=4712");
  s.Line("wait switch line ext=4711");
  s.Line(std::string("sleep ") + settle);
  s.Key("4");
  s.Key(board_keys::kSend, "3");
  s.Key("7");
  s.Key("1");
  s.Key("2");
  s.Line("wait switch ring from=4711 to=4712");
  s.Line(std::string("sleep ") + ring);
  s.Key(board_keys::kEnd, "4");
  return s;
}

// One handset's run: its folder (the root and the script inside), its
// address and extension, and its output and exit status once it ended.
struct Handset {
  std::string dir, address, extension;
  std::string out = {};
  int status = -1;
  std::string root() const { return dir + "/root"; }
  void Finish(const RunResult& r) {
    out = r.out + r.err;
    status = r.status;
  }
};

// run-handset's words for the handset whose root and script are in `dir`:
// the starting one runs the simulator with its state in `state` (and the
// `scenario` file, when one is named), a joining one joins it. `extra`
// comes before the simulator's options.
inline std::vector<std::string> RunHandsetArgs(const std::string& dir, const std::string& address,
                                               const std::string& extension, const std::string& profile,
                                               const std::string& state, bool join,
                                               const std::string& scenario = "",
                                               const std::vector<std::string>& extra = {}) {
  std::vector<std::string> a = {"env", "BUILD_DIR=" HANDSET_BUILD, HANDSET_TOP "/tools/run-handset",
                                "--no-build", "--root", dir + "/root", "--call-server",
                                "--profile", profile, "--script", dir + "/script",
                                "--address", address, "--extension", extension};
  a.insert(a.end(), extra.begin(), extra.end());
  if (join) {
    a.insert(a.end(), {"--join", state});
  } else {
    a.insert(a.end(), {"--state", state});
    if (!scenario.empty()) a.insert(a.end(), {"--scenario", scenario});
  }
  return a;
}

// Waits up to 70 s (past run-handset's own wait for it) for the
// simulator's ready file in `state` to name its signalling port.
inline void WaitSimulatorReady(const std::string& state) {
  for (int i = 0; i < 700 && ReadWholeFile(state + "/ready").find("sig") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// Runs `first` in `firstDir`, which starts the simulator in `state`, and
// once the simulator is up `second` in `secondDir`, which joins it; both to
// their end.
inline std::pair<RunResult, RunResult> RunPair(const std::vector<std::string>& first, const std::string& firstDir,
                                               const std::vector<std::string>& second,
                                               const std::string& secondDir, const std::string& state) {
  RunResult ra;
  std::thread ta([&] { ra = RunProgram(first, firstDir); });
  WaitSimulatorReady(state);
  const RunResult rb = RunProgram(second, secondDir);
  ta.join();
  return {ra, rb};
}

// The two-handset fixture's part: a folder of the test's own, the
// simulator's state and scenario in it, and the two runs.
class TwoHandsets {
 protected:
  explicit TwoHandsets(const char* prefix) : dir_(prefix) {}

  std::string State() const { return dir_.path() + "/state"; }
  std::string Scenario() const { return dir_.path() + "/scenario"; }
  std::string SimLog() const { return ReadWholeFile(State() + "/call-server.log"); }

  std::vector<std::string> Args(const Handset& h, bool join, const std::string& profile = "password",
                                const std::vector<std::string>& extra = {}) const {
    return RunHandsetArgs(h.dir, h.address, h.extension, profile, State(), join, Scenario(), extra);
  }

  // Runs A, which starts the simulator, and once it is up B, which joins
  // it; both to their end. `extra` goes to both runs (a card, say).
  void RunBoth(Handset& a, Handset& b, const std::string& profile = "password",
               const std::vector<std::string>& extra = {}) {
    const auto [ra, rb] =
        RunPair(Args(a, false, profile, extra), a.dir, Args(b, true, profile, extra), b.dir, State());
    a.Finish(ra);
    b.Finish(rb);
  }

  TempDir dir_;
};

}  // namespace handset_testing
