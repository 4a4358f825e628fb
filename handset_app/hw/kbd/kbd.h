// The keypad driver: the keypad thread dkb0_0IST over /dev/keypad0, the
// rolled key buffer its producers share under kernel mutex 0, the power
// and headset keys fed in as matrix keys, and the keypad process DKBD
// (process 9), which passes each accepted press and release to HKBD or,
// in line-test mode, ten keys to ENV.
#pragma once

#include <atomic>
#include <cstdint>

#include "handset_app/din/din3_defense.h"
#include "handset_app/eep/image/keyboard_map.h"
#include "handset_app/hw/shared_bytes.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/rtk/rtk_timer.h"

// ---- Key events and the rolled buffer --------------------------------------

enum : uint8_t { kDkbPressed = 1, kDkbReleased = 2 };

constexpr uint8_t kDkbMaxCode = 30;
constexpr uint8_t kDkbCodeUnwritten = 98;
constexpr uint8_t kDkbCodeConsumed = 101;
constexpr uint8_t kDkbEarjackCode = 29;
constexpr uint8_t kDkbNoPowerKey = 0xFF;
constexpr uint8_t kDkbPowerLogicalKey = 16;
constexpr int kDkbSlots = 12;

// Keypad flags.
enum : uint8_t {
  kDkbFlagOverflow = 0x80,
  kDkbFlagUndispatched = 0x40,
  kDkbFlagError = 0x10,
  kDkbFlagKeyDown = 0x08,
};

// Key sequence states.
enum : uint8_t { kDkbSeqIdle = 17, kDkbSeqDown = 34, kDkbSeqUp = 51 };

struct DkbSlot {
  uint8_t state;
  uint8_t code;
};

// A copy of the layer's state (tests and traces).
struct DkbSnapshot {
  DkbSlot slots[kDkbSlots];
  uint8_t write_index;
  uint8_t read_index;
  uint8_t flags;
  uint8_t sequence;
  uint8_t key_held;
  uint8_t suppressed;
  uint8_t power_code;
};

// ---- Messages and timers ----------------------------------------------------

constexpr uint32_t kDkbEarjackTicks = 64;

// Codes reported in line-test mode: bit n for code n.
constexpr uint32_t kDkbLineTestCodes = 0x4081870E;

// Settings section of the keyboard map: the record header, then the
// logical key of each code 0..30.
constexpr uint16_t kDkbKeyboardSection = 0x1000;
constexpr int kDkbKeyboardMapOffset = eep::kKeyboardMapOffset;

// The built-in keyboard map, also the default of the settings section.
constexpr uint8_t kDkbNoKey = 31;
inline constexpr const auto& kDkbDefaultKeyboardMap = eep::kDefaultKeyboardMap;
static_assert(sizeof kDkbDefaultKeyboardMap == kDkbMaxCode + 1);

// ---- Defences ----------------------------------------------------------------

constexpr uint32_t kDkbDefRead = uint32_t{MODULE_DKBD} << 24 | 0x000000;
constexpr uint32_t kDkbDefOpen = uint32_t{MODULE_DKBD} << 24 | 0x000101;
constexpr uint32_t kDkbDefThread = uint32_t{MODULE_DKBD} << 24 | 0x000102;
constexpr uint32_t kDkbDefNoPowerKey = uint32_t{MODULE_DKBD} << 24 | 0x0006FF;
constexpr uint32_t kDkbDefBadCode = uint32_t{MODULE_DKBD} << 24 | 0x000302;
constexpr uint32_t kDkbDefTimer = uint32_t{MODULE_DKBD} << 24 | 0x000308;

// ---- Links to the layers that report the accessory lines --------------------

// What DKBD reads of the GPIO lines, the accessory detection and the
// environment's power-key hold; a null entry keeps the current one. The
// defaults: GPIO line 30 through the driver interface layer, HACD's
// status byte, nothing to end.
struct DkbLinks {
  int (*reco2_line_high)();          // 1 when GPIO line 30 reads high
  uint32_t (*accessory_status)();    // the accessory status; bit 6: recognition line 2 off
  // Stops the environment's power-key hold timer and acknowledges the
  // key at the PMU (register 3, bit 1).
  void (*end_power_key_hold)();
};
void dkb_InstallLinks(const DkbLinks& links);
void dkb_ResetLinks();

extern "C" {

void dkb_InitKeypad(void);
void dkb_DisableKeypad(void);
// Callers hold kernel mutex 0.
void dkb0_4StoreKeyInRolledBuffer(uint8_t state, uint8_t code);
void dkb_OnKeyPressed(void);
void dkb_OnKeyReleased(void);
void dkb_EarjackKeyPressed(void);
void dkb_EarjackKeyReleased(void);
int dkb_Reco2LineHigh(void);
// DKBD's process function.
int dkb0_3TreatKeyEvent(RtkReceived* received);

}  // extern "C"

DkbSnapshot dkb_Snapshot();
// Asks dkb0_0IST to end, wakes it and waits for it; closes the device.
void dkb_StopKeypadThread();
