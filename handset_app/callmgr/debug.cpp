// Log, state dump, counts, the transfer scenario and the console commands.
#include "handset_app/callmgr/debug.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "handset_app/callmgr/callmgr.h"
#include "handset_app/callmgr/callmgr_msgs.h"
#include "handset_app/callmgr/list_nav.h"
#include "handset_app/console/console.h"
#include "platform/board/clock.h"

// Zero keeps CallMgr_ShowState silent; the console command trace_cafb flips it.
std::atomic<uint32_t> gv_callmgr_trace_cafb{0};

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;
using console::Append;

// Indexed by the numeric state, so the order must follow CaFbState; the next table follows
// CaFbFbState in the same way.
const char* const kCaStates[] = {"Idle", "Held", "Ringing", "SftHld", "BrkFlt", "Active", "InUse"};
const char* const kFbStates[] = {"Off", "Wink", "Flash", "Flutter", "Denied", "On", "InvWink"};
const char* const kSubStates[] = {"sub_norm", "sub_trsf", "sub_conf", "sub_dial", "sub_in_conf"};

// A value outside the table gives "?", so a damaged state can still be dumped: 7 in a table of
// seven names is already out of range.
const char* Name(const char* const* names, int count, int v) { return v >= 0 && v < count ? names[v] : "?"; }

// Converts exactly n units and does not stop at a zero. Zeros become spaces and units outside
// printable ASCII become "?", so 'A', 0, 0xe9 gives "A ?".
std::string Units(const uint16_t* u, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += u[i] >= 0x20 && u[i] < 0x7f ? static_cast<char>(u[i]) : (u[i] == 0 ? ' ' : '?');
  return s;
}

// ---- The scenario -----------------------------------------------------------

constexpr uint8_t kEsc = 0x1b;

struct CannedFrame {
  const char* what;
  std::vector<uint8_t> messages;  // after 38 11 20
};

// Builds a display message that clears the line, homes the cursor and writes the text. The low
// five bits of the first byte count what follows it: "b=" gives 8 + 2 + 1 = 11, hence 0xab. The
// text may have at most 22 characters, or the count would run into the upper bits.
std::vector<uint8_t> Display(const char* text) {
  static constexpr uint8_t kClearHome[] = {kEsc, '[', 2, 'K', kEsc, '[', ';', 'H'};
  const size_t n = std::strlen(text);
  const size_t line = sizeof kClearHome + n;
  std::vector<uint8_t> m(2 + line);
  m[0] = static_cast<uint8_t>(0xa0 | (line + 1));
  m[1] = 0xe3;
  std::memcpy(&m[2], kClearHome, sizeof kClearHome);
  if (n != 0) std::memcpy(&m[2 + sizeof kClearHome], text, n);
  return m;
}

// Lamp of button b: status (1) or in-use (0) lamp, four-bit code.
std::vector<uint8_t> Lamp(int button, int status, int code) {
  // Lamp(7, 1, 8) gives 0x68, 0x00, 0x0f, and the in-use lamp of the same button ends in 0x0e. The
  // code must stay within 0 to 15 to leave the 0x60 intact.
  return {static_cast<uint8_t>(0x60 | code), 0x00, static_cast<uint8_t>(button << 1 | status)};
}

// The frames are built on the first call and shared afterwards. The step must be 0 to 3; it is not
// checked here.
const std::vector<CannedFrame>& Step(int step) {
  static const std::vector<CannedFrame> kSteps[4] = {
      {{"ringer on", {0x4b}},
       {"display of appearance a: the caller", Display("a=5012 Ringing")},
       {"status lamp of button 7 flashing", Lamp(7, 1, 8)}},
      {{"ringer off", {0x40}}, {"status lamp of button 7 steady", Lamp(7, 1, 15)},
       {"in-use lamp of button 7 on", Lamp(7, 0, 15)}},
      {{"display control: normal display", {0xa3, 0x83, 0x04, 0x41}},
       {"status lamp of button 7 winking (held)", Lamp(7, 1, 2)},
       {"status lamp of button 8 steady", Lamp(8, 1, 15)},
       {"display of appearance b: dial tone", Display("b=")}},
      {{"display of appearance b: the called number", Display("b=5016 Ringing")}},
  };
  return kSteps[step];
}

// Wraps the messages as a received frame and posts it to the parser's queue, so they take the same
// path as frames from the switch. The first byte after the header counts the four head bytes too:
// the single byte 0x4b gives 5. The rest of the buffer stays zero, and the pause spaces the frames
// a second apart.
void SendFrame(const CannedFrame& f) {
  uint8_t m[kCallMgrParseBuf] = {};
  mMSG_MsgHdr h{};
  h.type = mtDVRX;
  h.subType = stFRAME;
  h.data = static_cast<uint32_t>(CallMgr_Outlet().queueId(kCallMgrQueueParse));
  std::memcpy(m, &h, sizeof h);
  const uint8_t head[] = {static_cast<uint8_t>(f.messages.size() + 4), kDvrxTerminal, kDvrxHeader, kDvrxPort};
  std::memcpy(m + 24, head, sizeof head);
  std::memcpy(m + 24 + sizeof head, f.messages.data(), f.messages.size());
  std::printf(">>>> DVRX MSG SEND >>>\n%s\ndata [", f.what);
  for (size_t i = 0; i < sizeof head + f.messages.size(); ++i) std::printf("0x%02x ", m[24 + i]);
  std::printf("]\n\n");
  if (CallMgr_Outlet().send(kCallMgrQueueParse, m, sizeof m) < 0) std::perror("Send msg fail");
  plat::board::Clock::SleepFor(plat::board::kSeconds);
}

// One key from `fd`: false at the end of the input or on a failed read.
bool WaitKey(int fd, const char* banner) {
  std::printf("%s\nPress any key ......\n", banner);
  std::fflush(stdout);
  char c;
  for (;;) {
    const ssize_t n = read(fd, &c, 1);
    if (n == 1) return true;
    // A signal may interrupt the read; that is no end of input, so the read is repeated.
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

// ---- Console ------------------------------------------------------------------

long (*g_sys_init)() = nullptr;

void Toggle(std::atomic<uint32_t>* flag, const char* name) {
  const bool set = flag->load() == 0;
  flag->store(set ? 1 : 0);
  console::Say(std::string(name) + (set ? " set\n" : " reset\n"));
}
void TraceDvrx(const std::vector<std::string>&) { Toggle(&gv_callmgr_trace_dvrx, "trace_dvrx"); }
void TraceCafb(const std::vector<std::string>&) { Toggle(&gv_callmgr_trace_cafb, "trace_cafb"); }
void ShowState(const std::vector<std::string>&) { CallMgr_ShowState(); }
void SysInit(const std::vector<std::string>&) {
  if (g_sys_init != nullptr) g_sys_init();
}
void SmsWaiting(const std::vector<std::string>& args) {
  // A missing or non-numeric argument counts as 0 and clears the indication.
  CallMgr_SendSmsWaitingInd(!args.empty() && std::atoi(args[0].c_str()) != 0 ? 1 : 0);
}
// Plays the scenario within the command itself, so the command returns only when the scenario
// ends.
void Transfer(const std::vector<std::string>&) { cm_simul(STDIN_FILENO); }

}  // namespace

// Holds the lock while the whole text is built, so the dump shows one consistent state. Returning
// a string lets the caller do the slow printing after the lock is released.
std::string CallMgr_StateText() {
  Guard g(CallMgr_Lock());
  const std::string line(93, '-');
  std::string s;
  Append(&s, "\n            [[[[[[[[[[[[[[[ CALL MANAGER ]]]]]]]]]]]]]]]]]]]]\n");
  s += line + "\n";
  Append(&s, "%-20s : %s\n", "labels_dwnld", gv_CallMgr.labelsComplete ? "YES" : "NO");
  Append(&s, "%-20s : %s\n", "CA width", gv_CallMgr.widthMode == 0 ? "FULL WIDTH" : "HALF WIDTH");
  Append(&s, "%-20s : %d\n", "toplineCA", gv_CallMgr.toplineCA);
  Append(&s, "%-20s : %d\n", "displayCA", gv_CallMgr.displayCA);
  Append(&s, "%-20s : %d\n", "toplineCT", gv_CallMgr.toplineCT);
  Append(&s, "%-20s : %d\n", "selectedCA", gv_CallMgr.selectedCA);
  Append(&s, "%-20s : %d (0=no info)\n", "Time/Date format", gv_CallMgr.dateFormat);
  Append(&s, "%-20s : [%s]\n", "Time Buf", Units(gv_CallMgr.timeText, 16).c_str());
  Append(&s, "%-20s : %d\n", "MSG lamp rate", gv_CallMgr.mwLamp);
  Append(&s, "%-20s : %d\n", "Switch cursor", gv_CallMgr.switchCursor);
  s += line + "\n";
  for (int i = 0; i < kCaFbOwnButtons; ++i) {
    const CaFb& r = pCaFb[i];
    const bool ca = (r.flags & kCaFbFlagCa) != 0;
    // Call appearances are listed even without a label; a feature button without a server label is
    // left out.
    if (!ca && r.serverLabel[0] == 0) continue;
    Append(&s, "[%02d] *** ", i);
    // The same number reads differently by kind: state 1 is "Wink" on a feature button and "Held"
    // on a call appearance.
    if (!ca) {
      Append(&s, "[%-10s] %-20s", Name(kFbStates, 7, r.state), "FEATURE BUTTON");
    } else {
      Append(&s, "[%-10s] [%-11s] %-20s", Name(kCaStates, 7, r.state), Name(kSubStates, 5, r.subState),
             (r.flags & kCaFbFlagNonPrimary) != 0 ? "CALL APPEAARANCE" : "PRI-CALL APPEAAR");
    }
    Append(&s, "label [%s]", Units(r.serverLabel, kCaFbLabelUnits).c_str());
    if (ca) {
      const int c = gv_CallMgr.callTimerState[i], h = gv_CallMgr.holdTimerState[i];
      // Timer states -1 and -2 have a text; other values print 30 blanks, which keeps the columns
      // aligned.
      Append(&s, "%-30s", c == -1 ? " [Call Timer Start & Display] " : c == -2 ? " [Call Timer Start] " : "");
      Append(&s, "%-30s", h == -1 ? " [Hold Timer Start & Display] " : h == -2 ? " [Hold Timer Start] " : "");
      Append(&s, "   led [%u] ", r.lamps);
      if (r.state != caIdle) {
        Append(&s, "\n      callState=%d, lastState=%d", r.state, r.prevState);
        Append(&s, "  DISPLAY [%s]", Units(r.displayText, r.displayTextLength).c_str());
      }
    } else {
      Append(&s, "    led [%u]", r.lamps);
    }
    s += "\n";
  }
  s += line + "\n";
  return s;
}

// Returns 0 and prints nothing while the trace flag is off, so the console command and the
// scenario's dumps need trace_cafb set first.
int CallMgr_ShowState() {
  if (gv_callmgr_trace_cafb.load() == 0) return 0;
  const std::string s = CallMgr_StateText();
  std::fwrite(s.data(), 1, s.size(), stdout);
  std::fflush(stdout);
  return 1;
}

// Plays four steps, waiting for a key before each, and returns how many were completed; the end of
// the input stops it early. User actions come before the frames that answer them: the hook goes up
// in the second step, and 5, 0, 1, 6 are keyed in the last.
int cm_simul(int keys) {
  std::printf("cm_simul task start\n\nPress any key ......\n");
  plat::board::Clock::SleepFor(plat::board::kSeconds);
  CallMgr_ShowState();
  static const char* const kBanners[] = {
      ">>>>>>>>>>>> Incoming Call >>>>>>>>>>>>>>>>>",
      ">>>>>>>>>>>> [To be sent] User Answer (Hook Off) >>>>>>>>>>>>>>>>>",
      ">>>>>>>>>>>> [To be sent] Transfer start (Transfer key) >>>>>>>>>>>>>>>>>",
      ">>>>>>>>>>>> User dialing(5016) >>>>>>>>>>>>>>>>>",
  };
  int played = 0;
  for (int step = 0; step < 4; ++step) {
    if (!WaitKey(keys, kBanners[step])) {
      std::printf("cm_simul: end of input\n");
      return played;
    }
    if (step == 1) CallMgr_SetHookState(1);
    if (step == 3)
      for (int digit : {5, 0, 1, 6}) CallMgr_SendKeyEvent(33, digit);
    for (const CannedFrame& f : Step(step)) SendFrame(f);
    ++played;
  }
  plat::board::Clock::SleepFor(4 * plat::board::kSeconds);
  CallMgr_ShowState();
  return played;
}

// Keeps sysInit for cm_sysInit, which does nothing when it is null. The table is static, so it
// outlives this call.
void CallMgr_AddConsoleCommands(long (*sysInit)()) {
  g_sys_init = sysInit;
  static const ConsoleCommand kCommands[] = {
      CONSOLE_COMMAND("trace_dvrx", TraceDvrx, 0),
      CONSOLE_COMMAND("trace_cafb", TraceCafb, 0),
      CONSOLE_COMMAND("printf_call_app", ShowState, 0),
      CONSOLE_COMMAND("cm_sysInit", SysInit, 0),
      CONSOLE_COMMAND("SendMessageWatingToMmi", SmsWaiting, 1),
      CONSOLE_COMMAND("transfer", Transfer, 0),
  };
  console_AddCommands(kCommands, sizeof kCommands / sizeof kCommands[0]);
}
