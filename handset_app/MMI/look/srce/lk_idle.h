// The idle screen's services: the network line's "Searching" indication,
// the missed-call notice, the idle refresh timer, the one-line fit test
// and the state queries (lk_IsMmiStateWap is the display items'). They
// run in the MMI process.
#pragma once

#include <cstddef>
#include <cstdint>

// UI texts.
inline constexpr uint16_t kLkTextSearching = 647;
inline constexpr uint16_t kLkTextMissedCall = 622;
inline constexpr uint16_t kLkTextMissedCalls = 623;
inline constexpr uint16_t kLkSoftkeyView = 149;
inline constexpr uint16_t kLkSoftkeyIgnore = 171;

// Search states.
enum : uint8_t { kLkSearchNone = 0, kLkSearchRequested = 1, kLkSearchShown = 2 };
// The idle background kind that selects the calendar.
inline constexpr uint8_t kLkIdleCalendarBackground = 4;
// Idle refresh tags.
inline constexpr uint8_t kLkRefreshPending = 44;
inline constexpr uint8_t kLkRefreshHeldByAlert = 1;
// The idle screen tag that ties the idle screen to the working screen.
inline constexpr uint8_t kLkIdleScreenTagWorking = 23;

// Timer lengths in ticks of 1/128 s.
inline constexpr uint32_t kLkSearchTicks = 256;
inline constexpr uint32_t kLkRefreshTicks = 192;
inline constexpr uint32_t kLkRefreshRestartTicks = 512;
inline constexpr uint32_t kLkAlertRefreshTicks = 256;

// The widest text of one idle line, font 4.
inline constexpr uint16_t kLkIdleLineWidth = 128;
inline constexpr uint8_t kLkIdleLineFont = 4;

inline constexpr size_t kLkNetworkLineSize = 64;
inline constexpr size_t kLkMissedNounMax = 45;

// The idle display state.
struct LkIdleState {
  char network_line[kLkNetworkLineSize];        // written by the net module
  char saved_network_line[kLkNetworkLineSize];
  uint8_t search_state;
  uint8_t refresh_request;
  uint8_t refresh_tag;
  uint8_t idle_screen_tag;
  uint8_t working_screen;   // the look engine's current working-screen byte
  uint8_t refresh_hold;
  uint8_t off_mode;
  uint8_t battery_info_request;
  uint8_t battery_info_lock;
};
extern LkIdleState gs_lk_Idle;
// Clears the idle display state (MMI start).
void lk_idle_ResetItems();

// The idle background kind: settings block 0x0F54, byte 0.
uint8_t lk_idle_BackgroundKind();

void lk_idle_ShowMissedCalls();
uint8_t lk_idle_RequestSearchIndication(uint8_t value);
void lk_idle_ShowSearchingText();
const char* lk_idle_StopSearchingText(const char* value);
uint8_t lk_idle_RequestRedraw();
// The refresh timer: 1.5 s after a request, or a 4-s restart in off mode
// while no call holds the screen; the request is cleared.
void lk_idle_RefreshTimerLogic();
void lk_idle_StartAlertTimeoutTimer();
uint8_t lk_IsBatteryInfoPending();
uint8_t lk_idle_TextFitsOneLine(const char* text);
int lk_idle_ReturnValue(int value);
