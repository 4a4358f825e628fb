// The key frame process HKBD (process 10): physical key presses and
// releases from DKBD become key events for the editor process EDP, by key
// kind and class (long press, repeat, release report), with presses that
// only wake the display and presses dropped while the system is
// congested. The screen process HSC (process 11) carries out the look
// engine's display requests. Both run in kernel task 7.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/din/din3_defense.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"

// ---- Key descriptors ----------------------------------------------------------

struct HkbdDescriptor {
  uint8_t kind;  // 0: no key
  uint8_t digit;
};

enum : uint8_t {
  kHkbdKindDualHeld = 1,
  kHkbdKindDual = 2,
  kHkbdKindDigit = 3,
  kHkbdKindPower = 9,
  kHkbdKindAlwaysA = 11,
  kHkbdKindAlwaysB = 12,
  kHkbdKindHeadset = 17,
};
constexpr uint8_t kHkbdKinds = 26;   // the class table: kinds 0..25
constexpr uint8_t kHkbdMaxKind = 23;
constexpr uint8_t kHkbdMaxClass = 4;

// Types of MOBI_HKBD_KEY_INFO_IND.
enum : uint8_t { kHkbdInfoPress = 0, kHkbdInfoLong = 1, kHkbdInfoRepeat = 2 };

// The descriptor of a logical key, pressed or held.
HkbdDescriptor hkbd_Descriptor(uint8_t logical, bool held);

// ---- Messages, timer, limits ----------------------------------------------------


constexpr uint32_t kHkbdLongTicksClass2 = 45;
constexpr uint32_t kHkbdLongTicksHeadset = 64;
constexpr uint32_t kHkbdLongTicks = 122;
constexpr uint32_t kHkbdRepeatTicks = 26;

// Loads (waiting plus saved messages) at which a watched task is congested.
constexpr uint16_t kHkbdLimitHsc = 40;
constexpr uint16_t kHkbdLimitEdp = 10;
constexpr uint16_t kHkbdLimitHbat = 10;

// MOBI_HKBD_CONFIG_REQ: class at 8, count at 9, kinds from 10.
constexpr int kHkbdConfigClass = 0;
constexpr int kHkbdConfigCount = 1;
constexpr int kHkbdConfigKinds = 2;

// MOBI_LCD_INVALID_REQ, MOBI_LCD_FMTWRITE_REQ and MOBI_LCD_CTRL_REQ: offsets
// from the parameters (byte 8 of the block).
struct HscInvalidReq {
  uint16_t x, y, width, height;
  uint8_t unused[2];
  uint8_t keep_page;
  uint8_t page;
};
static_assert(sizeof(HscInvalidReq) == 12);
constexpr size_t kHscFmtText = 34;
struct HscFmtWriteReq {
  char text[kHscFmtText];
  uint16_t x, y;
  uint16_t value1, value2;
  uint8_t font;
  uint8_t byte51;
  uint8_t page;
  uint8_t unused;
  uint16_t flags;
  uint8_t byte56;
};
static_assert(offsetof(HscFmtWriteReq, x) == 42 - 8 && offsetof(HscFmtWriteReq, font) == 50 - 8);
static_assert(offsetof(HscFmtWriteReq, page) == 52 - 8 && offsetof(HscFmtWriteReq, flags) == 54 - 8);
static_assert(offsetof(HscFmtWriteReq, byte56) == 56 - 8);
struct HscCtrlReq {
  uint16_t control;
  uint16_t argument;
};

// ---- Defences ----------------------------------------------------------------

constexpr uint32_t kHkbdDefIdleTimeout = uint32_t{MODULE_HKBD} << 24 | 0x010B03;
constexpr uint32_t kHkbdDefNoKey = uint32_t{MODULE_HKBD} << 24 | 0x010B05;
constexpr uint32_t kHkbdDefBadKind = uint32_t{MODULE_HKBD} << 24 | 0x010B06;
constexpr uint32_t kHkbdDefBadClass = uint32_t{MODULE_HKBD} << 24 | 0x010B07;
constexpr uint32_t kHscDefUnexpected = uint32_t{MODULE_HSCR} << 24 | 0x010200;

// ---- Display state ------------------------------------------------------------

// The display-state bytes HKBD reads, kept by the cycle process; a null
// entry keeps the current one. The defaults: clock display 0, LCD state 1.
struct HkbdLinks {
  uint8_t (*clock_display)();  // 1 while the display shows the sleeping clock
  uint8_t (*lcd_state)();
};
void hkbd_InstallLinks(const HkbdLinks& links);
void hkbd_ResetLinks();

// ---- States and entries ---------------------------------------------------------

extern const RtkTransition s_hkbd_IdleState[];
extern const RtkTransition s_hkbd_PressedState[];
extern const RtkTransition s_hkbd_RepeatingState[];
extern const RtkTransition s_hsc_State[];

extern "C" {
// Creates HKBD's instance, clears the class table and the current key and
// records the tasks of HSC, EDP and HBAT.
void hkbd_Init(void);
void hkbd1_0StartKeyFrame(const RtkMessage* press);
void hsc1_32DisplayStaticIcon(void);
}

// The class of a kind (tests).
uint8_t hkbd_Class(uint8_t kind);
