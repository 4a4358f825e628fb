// Busy, wait and notification calls of the browser kit: the wait
// animation in the soft-key bar (160 frames of 128 x 18, five per
// animation, chosen by the colour theme, the bearer and the wait reason),
// the interrupt poll, the push alert sent to the MMI, the service-loading
// urgency and the push vetoes. All on the WAP control task.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "handset_app/WAP/wctr/wui_screen.h"

struct BrowserDevOps;

inline constexpr size_t kWuiWaitFrameCount = 160;
inline constexpr int kWuiWaitFrameWidth = 128;
inline constexpr int kWuiWaitFrameHeight = 18;
inline constexpr size_t kWuiWaitFrameBytes = kWuiWaitFrameWidth * kWuiWaitFrameHeight * 2;
inline constexpr int kWuiWaitFramesPerAnimation = 5;
inline constexpr int kWuiWaitFrameY = 110;
inline constexpr size_t kWuiWaitChoiceRows = 9;
// The reason that keeps the running animation.
inline constexpr int kWuiWaitKeep = -1;
// DevCheckInterrupt's kind that only yields.
inline constexpr int kWuiInterruptYield = 7;

// The frames (RGB565, low byte first) and the choice table, rendered from
// data/wap by tools/gen_wait_frames.
struct WuiWaitChoice {
  uint8_t csd;         // the bearer was started as a circuit-switched call
  uint8_t any_colour;  // the row of every other SoftColor
  uint16_t soft_color;
  uint8_t starts[4];  // reason 0 and others, 1/4/5, 2, 3
};
extern const uint8_t kWuiWaitFrames[kWuiWaitFrameCount][kWuiWaitFrameBytes];
extern const WuiWaitChoice kWuiWaitChoice[kWuiWaitChoiceRows];

// The connecting, plug-in, screen-changed and user-interrupt flags are the
// screen's (wui_screen.h).

// The screen steps a wait takes, installed by the MMI side over the
// display toolkit (the WAP UI screen may install its own): a frame drawn
// over the soft-key bar of the browser's page, the bar's refresh and its
// fill with the theme's soft-key colour, the text cursor, the context of
// the keys (4: text entry) and the theme's soft-key colour. Until then a
// wait draws nothing and the colour is 0.
struct WuiWaitScreen {
  void (*draw_frame)(const uint8_t* rgb565);
  void (*refresh_softkeys)();
  void (*clear_softkeys)();
  void (*restart_cursor)();
  int (*context)();
  uint16_t (*soft_color)();
};
void wui_SetWaitScreen(const WuiWaitScreen& screen);

// The animation state: 0 none, else the frame shown last (1..160).
uint16_t wui_RunningAnimation();
// The start state for a reason by the current SoftColor and bearer; the
// running state for kWuiWaitKeep.
uint16_t wui_ChooseAnimation(int reason);
// One step: the next frame of the animation at (0, 110), or the wait's end
// when none was chosen; nothing while an MMS profile is in use.
void wui_WaitAnimationStep();

void wctr_DevBeginBusy();
void wctr_DevEndBusy();
void wctr_DevStartWait(int reason);
void wctr_DevWaitReason(int reason);
void wctr_DevEndWait();
int wctr_DevCheckInterrupt(int kind);

// Sends the push alert (MAPI_WCTR_PUSH_MSG_NOTIFY_IND, 1044 bytes, from
// address 56) to the MMI: status 3, the urgency, the title and the URL
// cut at whole characters to 623 and 292 bytes.
void wctr_DevNotifyOn(int urgency, int count, const char* title, const char* url);
void wctr_DevNotifyOff();
int wctr_DevNotifyHandle(int urgency, const char* details);
// Keeps a service-loading push's urgency: as given when the URL lies in
// the current proxy's trusted domain, else lower-cased.
void wctr_DevNotifySLOn(const char* url, int urgency);
void wctr_DevNotifySLOff();
void wctr_DevNotifySIAOn(int proxyIndex);
void wctr_DevNotifySIAOff();
char wctr_SlUrgency();
int wctr_DevPushAllowSI(const char* origin, int action, int zero, const char* text, const char* url);
int wctr_DevPushAllowSL(const char* origin, const char* url, int urgency);
int wctr_DevPushAllowApplication();
void wctr_DevAddressPickerShow();
size_t wctr_DevClipboardGetData(char* buffer, size_t size);
// Notes a browser notification as pending (DevNotifyOff clears it).
void wctr_NoteNotificationPending();

// The console's "wappush TITLE URL": a push alert as the kit would give.
void wctr_AddPushConsoleCommand();

void wctr_WaitNotifyFill(BrowserDevOps* ops);
