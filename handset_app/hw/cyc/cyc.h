// The cycle process CYC: the main light (LCD on, dimmed or off, with its
// backlight supply and contrast), the backlight supply alone, the service
// LED and the melody LED, the look engine's tick, the headset-jack key poll,
// the engineering statistics record, the radio temperature reading and the
// timers that drive them. One state; it runs in kernel task 3.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/hw/cyc/cyc_statistics.h"
#include "handset_app/hw/shared_bytes.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"

// ---- Display state ----------------------------------------------------------

// Light state values.
enum : uint8_t { CYC_LIGHT_ON = 1, CYC_LIGHT_DIMMED = 2, CYC_LIGHT_OFF = 4 };

// Shared with the environment, key frame and look engine; single bytes.
extern std::atomic<uint8_t> gv_cyc_LightState;    // 1 on, 2 dimmed, 4 off
extern std::atomic<uint8_t> gv_cyc_LcdState;      // 1 while the LCD shows something
extern std::atomic<uint8_t> gv_cyc_ClockDisplay;  // 1 while the display is off
extern std::atomic<uint8_t> gv_cyc_LcdBlanked;    // the LCD was blanked at full off

// The environment's backlight lock, charging flag and keypad lock are in
// shared_bytes.h; the external power is the accessory status's charger bit.

// Sets the light state, LCD state and clock display flag; -1 keeps a byte.
// The environment's display-state call.
void cyc_SetDisplayState(int light, int lcd, int clock_display);

// ---- Board values (the LED and backlight registers are heci.h's) ------------

constexpr uint32_t kCycSleepVoter = 0x800000;  // sleep vote of the main light

// Timer lengths in kernel ticks.
constexpr uint32_t kCycMinOffTicks = 7680;      // 60 s from dimmed to full off
constexpr uint32_t kCycLookTickTicks = 4;       // 31.25 ms
constexpr uint32_t kCycEarjackPollTicks = 16;   // 125 ms
constexpr uint32_t kCycEarjackMaxPollTicks = 1024;  // back-off bound after failed reads
constexpr uint32_t kCycRadioTempTicks = 1280;   // 10 s between radio temperature readings

// Headset-jack key (channel 1): at most this is pressed, at least that released.
constexpr uint16_t kCycEarjackPressedMax = 15;
constexpr uint16_t kCycEarjackReleasedMin = 241;

// ---- Defence codes (non-blocking) ------------------------------------------

constexpr uint32_t kCycDefAdcOpen = 0x3C074A00;
constexpr uint32_t kCycDefAdcRead = 0x3C074A01;
constexpr uint32_t kCycDefAdcBetween = 0x3C074A02;
constexpr uint32_t kCycDefUnexpectedMessage = 0x3C6E0000;  // + message id
constexpr uint32_t kCycDefUnexpectedTimer = 0x3C6F0000;    // + timer message id
constexpr uint32_t kCycDefUnexpectedEvent = 0x3C077000;
constexpr uint32_t kCycDefUnexpected = 0x3C076D01;         // follows each of the three

// ---- Requests ---------------------------------------------------------------

#pragma pack(push, 1)
// MOBI_CYC_ACTIVE_BACKLIGHT_REQ.
struct CycBacklightReq {
  RtkMessage head;
  uint16_t unused;
  uint16_t on_ms;
  uint16_t off_ms;
  uint16_t count;  // 0: endless
};
// MOBI_CYC_ACTIVE_MAINLIGHT_REQ.
struct CycMainlightReq {
  RtkMessage head;
  uint32_t on_ms;
  uint16_t off_ms;
  uint16_t count;  // 0: endless
  uint8_t unused[4];
};
// CYC_SERVICE_LED_REQ.
struct CycServiceLedReq {
  RtkMessage head;
  uint8_t colour;  // 0: off
  uint8_t unused;
  uint16_t on_ms;
  uint16_t off_ms;
  uint8_t pad[6];
};
#pragma pack(pop)
static_assert(offsetof(CycBacklightReq, on_ms) == 10 && offsetof(CycBacklightReq, count) == 14);
static_assert(offsetof(CycMainlightReq, on_ms) == 8 && offsetof(CycMainlightReq, count) == 14);
static_assert(sizeof(CycMainlightReq) == 20);
static_assert(offsetof(CycServiceLedReq, colour) == 8 && offsetof(CycServiceLedReq, off_ms) == 12);
static_assert(sizeof(CycServiceLedReq) == 20);


// The setup-features block that CYC reads for the environment (4 bytes).
constexpr uint16_t kCycSetupFeaturesBlock = eep::block::HEE_SETUP_FEATURES_BITFIELD;
constexpr size_t kCycSetupFeaturesBytes = 4;


// ---- Process ----------------------------------------------------------------

constexpr uint8_t kCycTask = kRtkProcessTask[PID_CYC];

// CYC's one state.
extern const RtkTransition s_cyc_State[];

// 1 once the setup features were read for the environment.
uint8_t cyc_SetupRead();

// Milliseconds as kernel ticks, rounded up.
uint32_t cyc_MsToTicks(uint32_t ms);

// The headset-jack key poll: CYC_EARJACK_KEY_CHECK_TIMER, started and
// stopped by the accessory process; each expiry polls and starts it again.
void cyc_StartEarjackKeyCheck();
void cyc_StopEarjackKeyCheck();

// What the headset-jack poll calls when the key changes: by default the
// keypad's dkb_EarjackKeyPressed and dkb_EarjackKeyReleased; null calls
// nothing.
void cyc_SetEarjackKeyCalls(void (*pressed)(), void (*released)());

// Back to the start values: light off, no cycles, LEDs dark (start, tests).
void cyc_Reset();

extern "C" {
void hen_SwitchBacklightOn(void);
void hen_SwitchBacklightOff(void);
void hen_MainLightOn(void);
void hen_MainLightOff(void);
// Melody beats and the melody's end (the melody process's task).
void hen7_71MelodyLedOn(void);
void hen7_72MelodyLedOff(void);
}
