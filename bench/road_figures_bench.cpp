// The roads through messages and the browser, timed on two handsets booted
// whole by tools/run-handset (A with the MMS relay and the web peers, B
// joining its simulator), driven with the board's keys:
//  - the browser's home page: from the key that opens it (Menu, WAP, Home
//    page) to the page drawn, the last change of A's screenshot before
//    the screen holds still (polled; the proxy has logged the fetch),
//    split at the proxy's GET; beside it the same page fetched by curl
//    through the same proxy (the anchor, median of five);
//  - a text: A's send key to B's alert, its vibrator or ringer starting
//    on B's board (the vibrator's ioctl among the recent calls of
//    /dev/comctl, a ringtone's play among those of /dev/chimora, read from
//    the control socket), split at the centre's DELIVER to B;
//  - a call: A's last digit to B's alert the same way (the anchor of the
//    text's and the MMS's alerts), split at the switch's ring;
//  - an MMS of a picture, a sound and a text: A's send key to B's alert on
//    the notification, split at the relay's "send accepted";
//  - per handset, over the whole road: the handset program's user and
//    system time from /proc/PID/stat (share of a core and seconds), and
//    the PSS and anonymous memory of all its processes (boot's
//    descendants) from /proc/PID/smaps_rollup, the peak of a sample a
//    second.
// It needs the build's boot, handset programs, simulator, eep_write and
// boardctl, lighttpd, tinyproxy, socat and curl; one run per iteration
// (manual time: the road's length). KEEP_ROAD_BENCH=1 keeps its folder.
// HANDSET_E2E_COPY=K moves the addresses to 127.(100+K).81.x.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/handset_probe.h"
#include "chimora/chimora_ioctl.h"
#include "platform/devices/board_abi.h"
#include "platform/fs/root_sockets.h"
#include "tests/e2e/mms_media.h"
#include "tests/support/board_keys.h"
#include "tests/support/spawn.h"
#include "tests/support/two_handsets.h"

namespace {

namespace keys = handset_testing::board_keys;
using handset_probe::Board;
using handset_probe::BootPid;
using handset_probe::Children;
using handset_probe::CpuSeconds;
using handset_probe::Program;
using handset_testing::Background;
using handset_testing::ReadWholeFile;
using handset_testing::RunHandsetArgs;
using handset_testing::RunProgram;
using Steady = std::chrono::steady_clock;

double Ms(Steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Up to `ms` for `file` to hold `part` more than `before` times, polling
// every millisecond; the time it was seen.
bool WaitCount(const std::string& file, const std::string& part, size_t before, int ms, Steady::time_point* seen) {
  const Steady::time_point until = Steady::now() + std::chrono::milliseconds(ms);
  while (Steady::now() < until) {
    if (Count(ReadWholeFile(file), part) > before) {
      if (seen != nullptr) *seen = Steady::now();
      return true;
    }
    Sleep(1);
  }
  return false;
}
size_t CountIn(const std::string& file, const std::string& part) { return Count(ReadWholeFile(file), part); }


// The device calls on B's board that start its alert: the vibrator's on
// (/dev/comctl) and a ringtone's play, once or in a loop (/dev/chimora).
long CallsOf(const std::string& root, const std::string& node, std::initializer_list<unsigned long> requests) {
  std::vector<std::string> lines;
  if (!Board(root, "calls " + node, &lines)) return -1;
  long n = 0;
  for (const std::string& l : lines)
    for (unsigned long r : requests) {
      char want[32];
      std::snprintf(want, sizeof want, "ioctl 0x%lx ", r);
      if (l.rfind(want, 0) == 0) ++n;
    }
  return n;
}

// B's alerts so far: the vibrator's and the ringer's starts among the
// recent calls (-1 when the board did not answer).
struct Alerts {
  long vibrator = -1, ringer = -1;
  bool After(const Alerts& b) const { return vibrator > b.vibrator || ringer > b.ringer; }
};
Alerts AlertsOf(const std::string& root) {
  return {CallsOf(root, "/dev/comctl", {plat::devices::kComctlVibratorOn}),
          CallsOf(root, "/dev/chimora", {chimora::kIoctlPlay, chimora::kIoctlPlayLoop})};
}

// Up to `ms` for B's vibrator or ringer to start after `before`.
bool WaitAlert(const std::string& root, const Alerts& before, int ms, Steady::time_point* seen) {
  const Steady::time_point until = Steady::now() + std::chrono::milliseconds(ms);
  while (Steady::now() < until) {
    if (AlertsOf(root).After(before)) {
      *seen = Steady::now();
      return true;
    }
    Sleep(1);
  }
  return false;
}





// PSS and anonymous memory (kB) of boot's descendants.
void Memory(pid_t boot, long* pssKb, long* anonKb) {
  *pssKb = *anonKb = 0;
  std::vector<pid_t> todo = Children(boot);
  while (!todo.empty()) {
    const pid_t p = todo.back();
    todo.pop_back();
    for (pid_t c : Children(p)) todo.push_back(c);
    std::istringstream in(ReadWholeFile("/proc/" + std::to_string(p) + "/smaps_rollup"));
    for (std::string line; std::getline(in, line);) {
      long* to = line.rfind("Pss:", 0) == 0 ? pssKb : line.rfind("Anonymous:", 0) == 0 ? anonKb : nullptr;
      if (to != nullptr) *to += std::strtol(line.c_str() + line.find(':') + 1, nullptr, 10);
    }
  }
}

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Figures {
  bool ok = false;
  std::string error;
  double pageMs = -1, pageRequestMs = -1, curlMs = -1;
  double textMs = -1, textDeliverMs = -1;
  double callMs = -1, callRingMs = -1;
  double mmsMs = -1, mmsAcceptMs = -1;
  double cpuA = -1, cpuB = -1, cpuSecondsA = -1, cpuSecondsB = -1;
  long pssA = 0, pssB = 0, anonA = 0, anonB = 0;  // peaks, kB
  double roadMs = 0;
};

class Road {
 public:
  Road() {
    std::string t = (std::filesystem::temp_directory_path() / "handset-road-bench-XXXXXX").string();
    if (mkdtemp(t.data()) != nullptr) dir_ = t;
    const char* copy = std::getenv("HANDSET_E2E_COPY");
    const std::string net = copy != nullptr && *copy != '\0'
                                ? "127." + std::to_string(100 + std::atoi(copy)) + ".81."
                                : "127.0.0.";
    addrA_ = net + "2";
    addrB_ = net + "3";
    web_ = net + "254";
  }
  ~Road() {
    std::error_code ec;
    if (!dir_.empty() && std::getenv("KEEP_ROAD_BENCH") == nullptr) std::filesystem::remove_all(dir_, ec);
  }
  Road(const Road&) = delete;
  Road& operator=(const Road&) = delete;

  Figures Play() {
    Figures f;
    if (dir_.empty()) return Fail(f, "no temporary folder");
    const std::string state = dir_ + "/state", a = dir_ + "/a", b = dir_ + "/b";
    ra_ = a + "/root";
    rb_ = b + "/root";
    outA_ = a + "/run.out";
    simLog_ = state + "/call-server.log";
    relayLog_ = state + "/mms-relay.log";
    proxyLog_ = state + "/web/tinyproxy.log";
    mkdir(a.c_str(), 0700);
    mkdir(b.c_str(), 0700);
    if (!mms_testing::PutMedia(ra_) || mkdir(rb_.c_str(), 0700) != 0) return Fail(f, "no roots");
    // Each store's first message-centre parameters (+4477000001, PID 0,
    // DCS 0, 24 hours); B's alerts vibrate, then ring, and a multimedia
    // message's alert is a melody.
    for (const std::string& r : {ra_, rb_}) {
      if (Run({HANDSET_BUILD "/bin/eep_write", "--root", r, "--block", "0x0F1E:0=" + std::string(56, 'F'), "--block",
               "0x0F1F:0=E1FFFFFFFFFFFFFFFFFFFFFFFF06914477000010FFFFFFFFFF0000A7"}) != 0)
        return Fail(f, "eep_write failed");
    }
    if (Run({HANDSET_BUILD "/bin/eep_write", "--root", rb_, "--block", "0x2301:1=0002", "--block", "0x0F59:1=01"}) != 0)
      return Fail(f, "eep_write failed");
    std::string card = ReadWholeFile(HANDSET_TOP "/data/sim/card.txt");
    const std::string pin = "chv1 1234 enabled=1";
    if (card.find(pin) != std::string::npos) card.replace(card.find(pin), pin.size(), "chv1 1234 enabled=0");
    std::ofstream(dir_ + "/card.txt") << card;
    std::ofstream(dir_ + "/scenario") << "";
    // Both scripts hold their handsets up for half an hour in short
    // sleeps, so that a stop is taken within a second.
    std::string hold;
    for (int i = 0; i < 1800; ++i) hold += "sleep 1\n";
    std::ofstream(a + "/script") << "wait smsc line ext=4711\nwait smsc line ext=4712\nmccprint\n" << hold;
    std::ofstream(b + "/script") << "wait smsc line ext=4712\nmccprint\n" << hold;
    const Steady::time_point t0 = Steady::now();
    Background runA(RunHandsetArgs(a, addrA_, "4711", "password", state, false, dir_ + "/scenario",
                                   {"--sim-card", dir_ + "/card.txt", "--mms-relay", "--web-peers", "--web-address",
                                    web_}),
                    outA_, a + "/run.err");
    handset_testing::WaitSimulatorReady(state);
    Background runB(RunHandsetArgs(b, addrB_, "4712", "password", state, true, "", {"--sim-card", dir_ + "/card.txt"}),
                    b + "/run.out", b + "/run.err");
    Drive(f);
    f.roadMs = Ms(Steady::now() - t0);
    runB.Stop();
    runA.Stop();
    f.ok = f.error.empty();
    return f;
  }

 private:
  Figures& Fail(Figures& f, const std::string& why) {
    if (f.error.empty()) f.error = why + " (see " + dir_ + ")";
    return f;
  }
  int Run(const std::vector<std::string>& args) { return RunProgram(args, dir_).status; }
  void Key(const std::string& root, const std::string& key, int pauseMs = 700) {
    Run({BOARDCTL_PATH, "--root", root, "key", "press", key});
    Sleep(pauseMs);
  }
  void Keys(const std::string& root, std::initializer_list<const char*> ks, int pauseMs = 700) {
    for (const char* k : ks) Key(root, k, pauseMs);
  }
  // One command through A's debug shell.
  void Debug(const std::string& command) {
    Run({"/bin/bash", "-c",
         "{ sleep 0.5; printf '%s\\r' \"$1\"; sleep 1; printf 'exit\\r'; } | "
         "socat -t 2 - \"UNIX-CONNECT:$0/data/debug,retry=100,interval=0.1\"",
         ra_, command});
  }
  std::string Shot(const std::string& root, const std::string& name) {
    const std::string file = dir_ + "/" + name + ".png";
    Run({BOARDCTL_PATH, "--root", root, "screenshot", file, "1"});
    return ReadWholeFile(file);
  }
  // `ks` on A half a second apart, then up to 60 s for the screen `seq`.
  bool Compose(std::initializer_list<const char*> ks, const std::string& seq, int pauseMs = 500) {
    const size_t before = CountIn(outA_, "MCC_SEQ : [" + seq + "]");
    for (const char* k : ks) Key(ra_, k, pauseMs);
    if (seq.empty()) return true;
    const bool seen = WaitCount(outA_, "MCC_SEQ : [" + seq + "]", before, 60000, nullptr);
    Sleep(1000);
    return seen;
  }
  // Menu, WAP (the eighth item), Browser; the last key pressed by `last`.
  void OpenBrowser(const std::function<void()>& last) {
    Key(ra_, keys::kSelect);
    for (int i = 0; i < 7; ++i) Key(ra_, keys::kDown);
    Key(ra_, keys::kSelect);
    last();
  }

  void Sample() {
    const pid_t ba = BootPid(ra_), bb = BootPid(rb_);
    long p = 0, an = 0;
    std::lock_guard<std::mutex> lock(mu_);
    if (ba > 1) {
      Memory(ba, &p, &an);
      peak_[0] = std::max(peak_[0], p), peak_[1] = std::max(peak_[1], an);
    }
    if (bb > 1) {
      Memory(bb, &p, &an);
      peak_[2] = std::max(peak_[2], p), peak_[3] = std::max(peak_[3], an);
    }
  }

  void Drive(Figures& f) {
    if (!WaitCount(simLog_, "smsc line ext=4711", 0, 180000, nullptr) ||
        !WaitCount(simLog_, "smsc line ext=4712", 0, 180000, nullptr))
      return void(Fail(f, "the handsets did not register"));
    Sleep(3000);
    Keys(ra_, {keys::kUp});
    Keys(rb_, {keys::kUp});
    const pid_t pa = Program(ra_), pb = Program(rb_);
    if (pa <= 1 || pb <= 1 || pa == pb) return void(Fail(f, "no handset program found under boot"));
    const double ca0 = CpuSeconds(pa), cb0 = CpuSeconds(pb);
    const Steady::time_point c0 = Steady::now();
    std::atomic<bool> done{false};
    std::thread sampler([&] {
      while (!done) {
        Sample();
        for (int i = 0; i < 10 && !done; ++i) Sleep(100);
      }
    });
    Page(f) && Text(f) && Call(f) && Mms(f);
    Sample();
    done = true;
    sampler.join();
    const double span = Ms(Steady::now() - c0) / 1000.0;
    const double ca1 = CpuSeconds(pa), cb1 = CpuSeconds(pb);
    if (ca0 >= 0 && ca1 >= 0) f.cpuSecondsA = ca1 - ca0, f.cpuA = 100 * f.cpuSecondsA / span;
    if (cb0 >= 0 && cb1 >= 0) f.cpuSecondsB = cb1 - cb0, f.cpuB = 100 * f.cpuSecondsB / span;
    f.pssA = peak_[0], f.anonA = peak_[1], f.pssB = peak_[2], f.anonB = peak_[3];
  }

  // The proxy and the home page set through A's debug shell in a first
  // session (which opens on the home page editor), then the home page
  // opened from the menu.
  bool Page(Figures& f) {
    const std::string home = "http://" + web_ + ":8080/wmlc/road.wmlc";
    OpenBrowser([&] { Key(ra_, keys::kSelect); });
    Sleep(8000);
    const std::string px = "browserobj set browser:pxlogical..0.";
    for (const std::string& c :
         {px + "proxy-id labproxy", px + "pxphysical..0.physical-proxy-id labproxy0",
          px + "pxphysical..0.pxaddr " + web_, px + "pxphysical..0.pxaddrtype IPV4",
          px + "pxphysical..0.to-napid..0 INTERNET", px + "port..0.portnbr 8888", px + "port..0.service..0 HTTP",
          "browserobj set browser:homepage " + home})
      Debug(c);
    Key(ra_, "power", 3000);
    const std::string get = "GET " + home + " HTTP/1.1";
    const size_t fetched = CountIn(proxyLog_, get);
    Steady::time_point pressed, requested, drawn;
    OpenBrowser([&] {
      std::string last = Shot(ra_, "page_before");
      pressed = Steady::now();
      Run({BOARDCTL_PATH, "--root", ra_, "key", "press", keys::kSelect});
      drawn = pressed;
      bool gotRequest = false;
      // The screen polled until it has held still for 4 s after the
      // proxy's fetch, within 60 s.
      while (Steady::now() - pressed < std::chrono::seconds(60)) {
        const std::string now = Shot(ra_, "page");
        const Steady::time_point at = Steady::now();
        if (!gotRequest && CountIn(proxyLog_, get) > fetched) gotRequest = true, requested = at;
        if (now != last) last = now, drawn = at;
        if (gotRequest && at - std::max(drawn, requested) > std::chrono::seconds(4)) break;
      }
      if (gotRequest) {
        f.pageMs = Ms(drawn - pressed);
        f.pageRequestMs = Ms(requested - pressed);
      }
    });
    if (f.pageMs < 0) return Fail(f, "the home page was not fetched through the proxy"), false;
    std::vector<double> curl;
    for (int i = 0; i < 5; ++i) {
      const handset_testing::RunResult r = RunProgram(
          {"curl", "-s", "-o", "/dev/null", "-w", "%{time_total}", "-x", "http://" + web_ + ":8888", home}, dir_);
      if (r.status == 0) curl.push_back(1000 * std::strtod(r.out.c_str(), nullptr));
    }
    f.curlMs = Median(curl);
    Key(ra_, "power", 3000);
    return true;
  }

  // A writes a letter to 4712 and sends it.
  bool Text(Figures& f) {
    Keys(ra_, {"f20", "f11", "f11", "f20", "f11", "f11", "f11", "f11", "f11", "f20"});
    Sleep(1000);
    Key(ra_, "2", 2500);
    Keys(ra_, {"f20", "f20"});
    Sleep(1000);
    Keys(ra_, {"4", "7", "1", "2"}, 500);
    const size_t delivered = CountIn(simLog_, "smsc deliver to=4712");
    const Alerts vib = AlertsOf(rb_);
    const Steady::time_point pressed = Steady::now();
    Run({BOARDCTL_PATH, "--root", ra_, "key", "press", keys::kSelect});
    Steady::time_point deliver, alert;
    const bool sent = WaitCount(simLog_, "smsc deliver to=4712", delivered, 30000, &deliver);
    if (!WaitAlert(rb_, vib, 30000, &alert)) return Fail(f, "B did not alert for the text"), false;
    f.textMs = Ms(alert - pressed);
    if (sent) f.textDeliverMs = Ms(deliver - pressed);
    Sleep(6000);
    return true;
  }

  // A dials 4712 (the first digit, off hook, the rest); B's alert from
  // the last digit. A hangs up.
  bool Call(Figures& f) {
    Key(ra_, "4");
    Key(ra_, keys::kSend, 1500);
    Key(ra_, "7");
    Key(ra_, "1");
    const size_t rung = CountIn(simLog_, "switch ring from=4711 to=4712");
    const Alerts vib = AlertsOf(rb_);
    const Steady::time_point pressed = Steady::now();
    Run({BOARDCTL_PATH, "--root", ra_, "key", "press", "2"});
    Steady::time_point ring, alert;
    const bool rang = WaitCount(simLog_, "switch ring from=4711 to=4712", rung, 30000, &ring);
    if (!WaitAlert(rb_, vib, 30000, &alert)) {
      std::vector<std::string> nodes;
      Board(rb_, "devices", &nodes);
      std::ofstream list(dir_ + "/b_devices.txt");
      for (const std::string& n : nodes) list << n << "\n";
      return Fail(f, "B did not alert for the call (its devices in b_devices.txt)"), false;
    }
    f.callMs = Ms(alert - pressed);
    if (rang) f.callRingMs = Ms(ring - pressed);
    Sleep(2000);
    Key(ra_, keys::kEnd);
    WaitCount(simLog_, "switch end", 0, 10000, nullptr);
    Sleep(4000);
    return true;
  }

  // A composes a message of a picture, a sound and a letter, to 4712.
  bool Mms(Figures& f) {
    constexpr const char* kRightSoft = "f16";
    const bool composed =
        Compose({keys::kLeftSoft}, "mcc_lk_main_menu") &&
        Compose({keys::kDown, keys::kDown, keys::kSelect}, "mcc_sms_menu") &&
        Compose({keys::kUp, keys::kSelect}, "mcc_mms_main_menu") &&
        Compose({keys::kSelect}, "mcc_mms_menu_write_picture_thumb_check") &&
        Compose({keys::kDown, keys::kSelect}, "mcc_mms_menu_write_picture_folder_select") &&
        Compose({keys::kSelect}, "mcc_mms_menu_write_picture_thumb_list") &&
        Compose({keys::kSelect}, "mcc_mms_menu_write_picture_preview") &&
        Compose({keys::kSelect}, "mcc_mms_menu_write_picture_thumb_get_error") &&
        Compose({keys::kDown, keys::kSelect}, "mcc_mms_menu_write_sound_folder_select") &&
        Compose({keys::kDown, keys::kDown, keys::kSelect}, "mcc_mms_menu_write_sound_mmssound_list") &&
        Compose({keys::kSelect}, "mcc_mms_menu_write_sound_overwrite_report") &&
        Compose({keys::kDown, keys::kSelect}, "mcc_mms_menu_write_message_ed_mms_message") &&
        Compose({"4"}, "", 2000) && Compose({keys::kSelect}, "mcc_mms_menu_write_message_options") &&
        Compose({keys::kSelect}, "mcc_mms_menu_write_set_message_data") && (Sleep(3000), true) &&
        Compose({kRightSoft}, "mcc_mms_menu_write_option") &&
        Compose({keys::kDown, keys::kSelect}, "mcc_mms_menu_write_send_recipients_init") &&
        Compose({keys::kSelect}, "mcc_mms_menu_write_send_recipients_empty_options") &&
        Compose({keys::kSelect}, "mcc_mms_menu_write_send_recipients_get_data") &&
        Compose({"4", "7", "1", "2", keys::kSelect}, "mcc_mms_menu_write_send_recipients_set_data");
    if (!composed) return Fail(f, "A's message was not composed"), false;
    const size_t accepted = CountIn(relayLog_, "send accepted");
    const Alerts vib = AlertsOf(rb_);
    const Steady::time_point pressed = Steady::now();
    Run({BOARDCTL_PATH, "--root", ra_, "key", "press", kRightSoft});
    Steady::time_point accept, alert;
    const bool took = WaitCount(relayLog_, "send accepted", accepted, 60000, &accept);
    if (!WaitAlert(rb_, vib, 60000, &alert)) return Fail(f, "B did not alert for the MMS"), false;
    f.mmsMs = Ms(alert - pressed);
    if (took) f.mmsAcceptMs = Ms(accept - pressed);
    Sleep(3000);
    return true;
  }

  std::string dir_, addrA_, addrB_, web_, ra_, rb_, outA_, simLog_, relayLog_, proxyLog_;
  std::mutex mu_;
  long peak_[4] = {0, 0, 0, 0};
};

void BM_RoadFigures(benchmark::State& state) {
  std::map<std::string, std::vector<double>> got;
  for (auto _ : state) {
    Road road;
    const Figures f = road.Play();
    state.SetIterationTime(f.roadMs / 1000.0);
    if (!f.ok) {
      state.SkipWithError(f.error.c_str());
      return;
    }
    auto put = [&](const char* name, double v) {
      if (v >= 0) got[name].push_back(v);
    };
    put("page_load_ms", f.pageMs);
    put("page_request_ms", f.pageRequestMs);
    put("page_curl_ms", f.curlMs);
    put("text_send_to_alert_ms", f.textMs);
    put("text_send_to_deliver_ms", f.textDeliverMs);
    put("call_key_to_alert_ms", f.callMs);
    put("call_key_to_ring_ms", f.callRingMs);
    put("mms_send_to_alert_ms", f.mmsMs);
    put("mms_send_to_accept_ms", f.mmsAcceptMs);
    put("cpu_a_pct", f.cpuA);
    put("cpu_b_pct", f.cpuB);
    put("cpu_a_s", f.cpuSecondsA);
    put("cpu_b_s", f.cpuSecondsB);
    put("pss_a_mb", f.pssA / 1024.0);
    put("pss_b_mb", f.pssB / 1024.0);
    put("anon_a_mb", f.anonA / 1024.0);
    put("anon_b_mb", f.anonB / 1024.0);
  }
  std::map<std::string, double> mean;
  for (const auto& [name, v] : got) {
    double s = 0;
    for (double x : v) s += x;
    mean[name] = s / static_cast<double>(v.size());
    state.counters[name] = mean[name];
  }
  auto ratio = [&](const char* name, const char* num, const char* den) {
    if (mean.count(num) != 0 && mean.count(den) != 0 && mean[den] > 0) state.counters[name] = mean[num] / mean[den];
  };
  ratio("page_load_vs_curl", "page_load_ms", "page_curl_ms");
  ratio("text_alert_vs_call_alert", "text_send_to_alert_ms", "call_key_to_alert_ms");
  ratio("mms_alert_vs_call_alert", "mms_send_to_alert_ms", "call_key_to_alert_ms");
}
BENCHMARK(BM_RoadFigures)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
