// The indicator bar: 15 slots of status icons in the top 16 rows, set by
// indicator type and state, with one shared flash timer, and the
// registration LED pattern sent to CYC when the registration state
// changes. It runs in the MMI process.
#pragma once

#include <cstdint>

#include "handset_app/MMI/look/srce/lk_icons.h"
#include "handset_app/MMI/look/srce/core/lk_look.h"

inline constexpr uint8_t kLkIndicatorSlots = 15;
enum : uint8_t { kLkIndicatorOff = 0, kLkIndicatorOn = 1, kLkIndicatorFlashing = 2 };
// The gauge slot that is never switched off.
inline constexpr uint8_t kLkFieldSlot = 13;
// The bar: rows 0 to 15 of the screen.
inline constexpr int16_t kLkIndicatorBarHeight = 16;
// Flash period in ticks of 1/128 s.
inline constexpr uint32_t kLkIndicatorFlashTicks = 128;
// The registration LED pattern.
inline constexpr uint16_t kLkRegistrationLedOnMs = 300;
inline constexpr uint16_t kLkRegistrationLedOffMs = 4700;

struct LkIndicatorSlot {
  uint8_t state;
  uint8_t steps;
  uint8_t current_step;
  uint8_t flash_steps;
};
extern LkIndicatorSlot gs_lk_Indicators[kLkIndicatorSlots];

void lk_InitIndicatorTable();
void lk_ConvertIndicator(uint8_t type, uint8_t state);
void lk_SetIndicator(uint8_t slot, uint8_t state, uint8_t step, uint8_t flash_steps);
void lk_DrawIndicatorBar(uint8_t shown, uint8_t flag);
void lk_FlashIndicators();

// The indicators as the dispatcher, the opcode families and the MMI
// modules call them: the indicators' own entries, which a test may
// replace and put back.
struct LkIndicatorServices {
  void (*lk_InitIndicatorTable)();
  void (*lk_FlashIndicators)();
  void (*lk_ConvertIndicator)(uint8_t indicator, uint8_t value);
  void (*lk_SetIndicator)(uint8_t indicator, uint8_t value, uint8_t option, uint8_t extra);
  // Draws the indicator bar when `shown` is 1.
  void (*lk_DrawIndicatorBar)(uint8_t shown, uint8_t second);
};
extern LkIndicatorServices gs_lk_IndicatorServices;
// In the context, or in s_me for null.
void lk_SetIndicatorBarFlags(LkMeState* context, uint8_t shown, uint8_t flag);
uint8_t lk_GetIndicatorState(uint8_t slot);
void lk_SetIndicatorSlot(uint8_t slot, uint8_t state, uint8_t step, uint8_t flash_steps);
// The icon of a slot at a step; null for a slot above 14 or a step beyond
// the slot's steps.
const LkIconRow* lk_GetIndicatorIcon(uint8_t kind, uint8_t slot, uint8_t step);
// The slot and step of an indicator type (slot 0, step 0 for a type
// without one).
void lk_IndicatorOfType(uint8_t type, uint8_t* slot, uint8_t* step);
