// The softkey record every engine node carries, drawn through the device.
#pragma once

#include <cstdint>

#include "libtessan/Sms/tsnsmslib/heap/engine_result.h"

// Positions.
inline constexpr uint32_t kSoftkeyNone = 0;
inline constexpr uint32_t kSoftkeyLeft = 1;
inline constexpr uint32_t kSoftkeyMiddle = 2;
inline constexpr uint32_t kSoftkeyRight = 3;
// The text id of a softkey without text.
inline constexpr uint32_t kSoftkeyNoText = 23;

struct Softkey {
  uint32_t position;
  uint32_t text;
  uint32_t command;
  uint8_t enabled;
};

// A new reset softkey on the engine heap in *softkey; 1 when out of memory.
EngineResult Softkey_New(Softkey** softkey);
void Softkey_Delete(Softkey* softkey);
// Position 0, no text, command 0, disabled; 0.
EngineResult Softkey_Reset(Softkey* softkey);
// Stores and enables; 0.
EngineResult Softkey_Set(Softkey* softkey, uint32_t position, uint32_t text, uint32_t command);
// Position 0: disabled; 1 to 3: enabled when the command is not 0; higher
// positions unchanged.
void Softkey_Enable(Softkey* softkey);
// Disabled for positions 0 to 3.
void Softkey_Disable(Softkey* softkey);
// Positions 1 to 3 hand their record to DeviceSetSoftKeyState and then
// DeviceDrawSoftKey; 0.
EngineResult Softkey_Draw(const Softkey* softkey);
