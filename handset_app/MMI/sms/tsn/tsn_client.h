// The adapter between the MMI and the messaging engine: the engine's event
// entry, installed at the program's start, and the window layout the
// engine's screen was opened in.
#pragma once

#include <cstdint>

#include "handset_app/MMI/sms/tsn/tsn_layouts.h"
#include "libtessan/Sms/tsnsmslib/entry/message_types.h"

// The engine's event entry (ClientProcessMessage).
using TsnEngineEntry = uint32_t (*)(uint32_t event, uint32_t param, uintptr_t data);
void tsn_InstallEngine(TsnEngineEntry entry);

// Engine display modes (the answer of kClientDisplayMode).
inline constexpr uint32_t kTsnModeNone = 0;
inline constexpr uint32_t kTsnModeFull = 1;
inline constexpr uint32_t kTsnModeSoftkeys = 2;

// The layout of the engine screen on show: TSN_LAYOUT_FULL, _VIEWER or
// _EDITOR.
extern uint8_t TsnLayoutIndex;

// One engine event with the look engine's watchdog stopped around it; the
// engine's result, 0 without an engine.
uint32_t tsn_ClientEvent(uint32_t event, uint32_t param, uintptr_t data);
// One engine event without the watchdog bracket (the calls that the
// editor's key handling and redraws make).
uint32_t tsn_EngineMessage(uint32_t event, uint32_t param, uintptr_t data);
// An engine entry is installed.
bool tsn_IsEngineInstalled();
// The engine's display mode; kTsnModeNone without an engine.
uint32_t tsn_GetDisplayMode();
// An engine screen is open; it runs as the editor inside a screen with
// softkeys.
bool tsn_IsClientActive();
bool tsn_IsClientSoftkeyMode();
