/*
 * Serves the browser kit's wait, interrupt and push-alert calls and passes their drawing to
 * whichever screen is installed. A wait's start picks a number from the choice table into
 * running_animation, each animation step advances that number and draws its frame, and the wait's
 * end sets it back to 0. Screen access goes through one table of functions that do nothing until
 * wui_SetWaitScreen replaces them. An alert is built as a single kernel message for the MMI.
 * wctr_WaitNotifyFill hands these functions to the kit.
 */
#include "handset_app/WAP/wctr/wait_indication.h"

#include <time.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <vector>

#include "handset_app/WAP/wctr/support.h"
#include "handset_app/WAP/wctr/wctr_process.h"
#include "handset_app/WAP/wctr/wnet_process.h"
#include "handset_app/browser/core/api/up_entries.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/console/console.h"
#include "handset_app/din/watchdog.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/trace/trace.h"

namespace {

// The push alert's layout (the push record of the MMI's inbox).
constexpr uint16_t kAlertBytes = 1044;
// With its NUL the title takes bytes 11 to 634 and the URL bytes 636 to 928, so both fields stay
// apart and inside the 1044 bytes.
constexpr size_t kAlertStatusAt = 8, kAlertUrgencyAt = 9, kAlertTitleAt = 11, kAlertUrlAt = 636;
constexpr size_t kAlertTitleMax = 623, kAlertUrlMax = 292;
constexpr uint8_t kAlertUnread = 3;
constexpr uint8_t kAlertSender = PID_SMA_ACC;

constexpr int kReasonBusy = 3;
constexpr int kContextTextEntry = 4;
constexpr uint8_t kLastWapProfile = 4;
constexpr long kYieldNanoseconds = 100000;

uint16_t running_animation = 0;
std::atomic<char> sl_urgency{0};
bool notification_pending = false;

// These fill the gaps in a wait screen, so the wait code calls its members without testing for
// null.
void NoFrame(const uint8_t*) {}
void NoStep() {}
int NoContext() { return 0; }
uint16_t NoColour() { return 0; }

WuiWaitScreen screen{NoFrame, NoStep, NoStep, NoStep, NoContext, NoColour};

// Column of the choice table for a reason.
int ReasonColumn(int reason) {
  switch (reason) {
    case 1: case 4: case 5: return 1;
    case 2: return 2;
    case 3: return 3;
    default: return 0;
  }
}

// Copies at most max bytes, cut before an incomplete UTF-8 character.
void CopyCut(uint8_t* out, const char* text, size_t max) {
  // Reading max + 1 bytes is enough to tell a text that fits from one that must be cut. Null
  // counts as empty, and out needs max + 1 bytes because of the NUL.
  size_t n = text ? strnlen(text, max + 1) : 0;
  if (n > max) {
    // text[n] is the first byte left out. While it is a continuation byte the cut splits a
    // character, so it moves back: with max 3 and "ab" followed by a two-byte character, n goes
    // from 3 to 2 and only "ab" is copied.
    n = max;
    while (n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) --n;
  }
  if (n > 0) std::memcpy(out, text, n);
  out[n] = 0;
}

void PushCommand(const std::vector<std::string>& args) {
  if (args.size() != 2) {
    console::Say("usage: wappush TITLE URL\n");
    return;
  }
  wctr_DevNotifyOn('H', 1, args[0].c_str(), args[1].c_str());
  console::Say("wappush: sent\n");
}
const ConsoleCommand kCommands[] = {CONSOLE_COMMAND("wappush", PushCommand, -1)};

}  // namespace

void wui_SetWaitScreen(const WuiWaitScreen& s) {
  screen.draw_frame = s.draw_frame ? s.draw_frame : NoFrame;
  screen.refresh_softkeys = s.refresh_softkeys ? s.refresh_softkeys : NoStep;
  screen.clear_softkeys = s.clear_softkeys ? s.clear_softkeys : NoStep;
  screen.restart_cursor = s.restart_cursor ? s.restart_cursor : NoStep;
  screen.context = s.context ? s.context : NoContext;
  screen.soft_color = s.soft_color ? s.soft_color : NoColour;
}

uint16_t wui_RunningAnimation() { return running_animation; }

uint16_t wui_ChooseAnimation(int reason) {
  if (reason == kWuiWaitKeep) return running_animation;
  const bool csd = wnt3_29WhichBearerIsStartedAsCSD() != 0;
  const uint16_t colour = screen.soft_color();
  const WuiWaitChoice* any = nullptr;
  for (const WuiWaitChoice& row : kWuiWaitChoice) {
    if ((row.csd != 0) != csd) continue;
    // This row is only remembered, so an exact colour match further down the table still wins.
    if (row.any_colour) {
      any = &row;
    } else if (row.soft_color == colour) {
      return row.starts[ReasonColumn(reason)];
    }
  }
  return any ? any->starts[ReasonColumn(reason)] : 0;
}

void wui_WaitAnimationStep() {
  if (wnt_SelectedProfile() > kLastWapProfile) return;
  din2_29StartWDTTimer();
  const uint16_t s = running_animation;
  // State 0 means no animation was chosen. The range test also keeps the frame index below inside
  // the array.
  if (s < 1 || s > kWuiWaitFrameCount) {
    wctr_DevEndWait();
    return;
  }
  // The five frames loop: 6, 7, 8, 9, 10 and back to 6, since 10 % 5 is 0 and 10 - 4 is 6. States
  // count from 1, hence the index next - 1.
  const uint16_t next = s % kWuiWaitFramesPerAnimation == 0 ? static_cast<uint16_t>(s - 4) : static_cast<uint16_t>(s + 1);
  running_animation = next;
  screen.draw_frame(kWuiWaitFrames[next - 1]);
  screen.refresh_softkeys();
}

void wctr_DevBeginBusy() {
  wctr_DevStartWait(kReasonBusy);
  wui_SetScreenChanged(false);
}

void wctr_DevEndBusy() {
  wctr_DevEndWait();
  wui_SetScreenChanged(true);
}

// Beyond what wctr_DevWaitReason does, this raises the connecting flag and stops the cursor blink.
// wctr_DevEndWait lowers the flag and, in text entry, sets the blink going again.
void wctr_DevStartWait(int reason) {
  wui_SetScreenChanged(false);
  gv_IsNowConnecting = 1;
  wctr_BlinkStop();
  running_animation = wui_ChooseAnimation(reason);
}

void wctr_DevWaitReason(int reason) {
  wui_SetScreenChanged(false);
  running_animation = wui_ChooseAnimation(reason);
}

void wctr_DevEndWait() {
  wui_SetScreenChanged(true);
  gv_IsNowConnecting = 0;
  running_animation = 0;
  screen.clear_softkeys();
  if (screen.context() == kContextTextEntry) {
    screen.restart_cursor();
    wctr_BlinkStep();
  }
}

int wctr_DevCheckInterrupt(int kind) {
  if (kind == kWuiInterruptYield) {
    const timespec pause{0, kYieldNanoseconds};
    nanosleep(&pause, nullptr);
    return 0;
  }
  return wui_UserInterrupt() ? 1 : 0;
}

void wctr_DevNotifyOn(int urgency, int, const char* title, const char* url) {
  auto* m = static_cast<uint8_t*>(RtkGetMemory(kAlertBytes));
  if (m == nullptr) {
    upv2_1SpvTrace(PID_WCTR, "DevNotifyOn: no memory for the alert");
    return;
  }
  // Clears all bytes after the header, so the gaps between the fields reach the MMI as zero.
  std::memset(m + sizeof(RtkMessage), 0, kAlertBytes - sizeof(RtkMessage));
  m[kAlertStatusAt] = kAlertUnread;
  m[kAlertUrgencyAt] = static_cast<uint8_t>(urgency);
  CopyCut(m + kAlertTitleAt, title, kAlertTitleMax);
  CopyCut(m + kAlertUrlAt, url, kAlertUrlMax);
  upv2_1SpvTrace(PID_WCTR, "DevNotifyOn urgency[%c] title %zu bytes url %zu bytes", urgency > 0x20 && urgency < 0x7F ? urgency : '?',
                 std::strlen(reinterpret_cast<char*>(m + kAlertTitleAt)), std::strlen(reinterpret_cast<char*>(m + kAlertUrlAt)));
  Rtk05_2SendMsgToProcess(RtkAddress(0, kAlertSender), RtkAddress(0, PID_MMI), MAPI_WCTR_PUSH_MSG_NOTIFY_IND, m);
}

void wctr_NoteNotificationPending() { notification_pending = true; }

void wctr_DevNotifyOff() {
  if (!notification_pending) return;
  WAPSetNotificationCount(0, 0);
  notification_pending = false;
}

int wctr_DevNotifyHandle(int, const char*) { return 0; }

void wctr_DevNotifySLOn(const char* url, int urgency) {
  char c = static_cast<char>(urgency);
  // A null URL is treated like one outside the trusted domain: 'H' is kept as 'h'. tolower needs
  // the unsigned char cast, as a negative char would be outside its range.
  if (url == nullptr || UPTrustedDomain(url) == 0) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  sl_urgency = c;
  upv2_1SpvTrace(PID_WCTR, "DevNotifySLOn urgency[%d]", c);
}

void wctr_DevNotifySLOff() { upv2_1SpvTrace(PID_WCTR, "DevNotifySLOff"); }
void wctr_DevNotifySIAOn(int) { upv2_1SpvTrace(PID_WCTR, "DevNotifySIAOn"); }
void wctr_DevNotifySIAOff() { upv2_1SpvTrace(PID_WCTR, "DevNotifySIAOff"); }
char wctr_SlUrgency() { return sl_urgency.load(); }
int wctr_DevPushAllowSI(const char*, int, int, const char*, const char*) { return 0; }
int wctr_DevPushAllowSL(const char*, const char*, int) { return 0; }
int wctr_DevPushAllowApplication() { return 0; }
void wctr_DevAddressPickerShow() { upv2_1SpvTrace(PID_WCTR, "DevAddressPickerShow"); }
size_t wctr_DevClipboardGetData(char*, size_t) { return 0; }

void wctr_AddPushConsoleCommand() { console_AddCommands(kCommands, sizeof kCommands / sizeof kCommands[0]); }

void wctr_WaitNotifyFill(BrowserDevOps* ops) {
  ops->DevBeginBusy = wctr_DevBeginBusy;
  ops->DevEndBusy = wctr_DevEndBusy;
  ops->DevStartWait = wctr_DevStartWait;
  ops->DevEndWait = wctr_DevEndWait;
  ops->DevCheckInterrupt = wctr_DevCheckInterrupt;
  ops->DevNotifyOn = wctr_DevNotifyOn;
  ops->DevNotifyOff = wctr_DevNotifyOff;
  ops->DevClipboardGetData = wctr_DevClipboardGetData;
  ops->DevWaitReason = wctr_DevWaitReason;
  ops->DevWaitAnimationStep = wui_WaitAnimationStep;
  ops->DevNotifyHandle = wctr_DevNotifyHandle;
  ops->DevNotifySLOn = wctr_DevNotifySLOn;
  ops->DevNotifySLOff = wctr_DevNotifySLOff;
  ops->DevNotifySIAOn = wctr_DevNotifySIAOn;
  ops->DevNotifySIAOff = wctr_DevNotifySIAOff;
  ops->DevPushAllowSI = wctr_DevPushAllowSI;
  ops->DevPushAllowSL = wctr_DevPushAllowSL;
  ops->DevPushAllowApplication = wctr_DevPushAllowApplication;
}
