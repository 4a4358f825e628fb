// The engine's entry: its two entry points for the handset's SMS module,
// the event vocabulary, the engine states with their procedures, and the
// version banner.
#pragma once

#include <cstdint>

#include "libtessan/Sms/tsnsmslib/entry/message_types.h"
#include "libtessan/Sms/tsnsmslib/heap/engine_result.h"

inline constexpr uint32_t kEngineStates = 13;
inline constexpr uint32_t kEngineStateError = 12;

using EngineProcedure = EngineResult (*)(uint32_t type, uint32_t param, uintptr_t data);
extern const EngineProcedure EngineProcedureTable[kEngineStates];

extern uint16_t LastKeyID;
extern uint8_t gNodeRedrawAllowed;
extern uint32_t gLastError;
extern uint32_t g_dwSystemFlags;
extern uint32_t g_dwRuntimeFlags;

void InitialiseStaticData();
// The engine's start: its statics, the navigator and the heap; 0, or 60
// when the heap is refused. The first four arguments are not used.
EngineResult ClientInitApplication(uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uint32_t heapSize,
                                   void* heap);
// One event: types 17, 21, 22, 27, 33 and 35 are served here, the others
// by the procedure of the engine state (81 while the engine is idle).
EngineResult ClientProcessMessage(uint32_t type, uint32_t param, uintptr_t data);
// An event the engine posts to itself, served at once.
EngineResult DevicePostMessage(uint32_t type, uint32_t param, uintptr_t data);
// The content types 17, 21, 22, 27 and 33.
EngineResult ClientContentMessage(uint32_t type, uint32_t param, uintptr_t data);
// The banner: zero-terminated 32-bit characters.
const char32_t* ClientEMSVersion();

EngineResult HandleEnginePortal(uint32_t type, uint32_t param, uintptr_t data);
EngineResult HandleEngineProxy(uint32_t type, uint32_t param, uintptr_t data);
EngineResult HandleEngineMenu(uint32_t type, uint32_t param, uintptr_t data);
EngineResult HandleEngineDialog(uint32_t type, uint32_t param, uintptr_t data);
EngineResult HandleEngineTextBox(uint32_t type, uint32_t param, uintptr_t data);
EngineResult HandleEngineEditor(uint32_t type, uint32_t param, uintptr_t data);
EngineResult HandleEngineGallery(uint32_t type, uint32_t param, uintptr_t data);
EngineResult HandleEngineAddressBook(uint32_t type, uint32_t param, uintptr_t data);
EngineResult HandleEngineProgress(uint32_t type, uint32_t param, uintptr_t data);
EngineResult HandleEnginePreview(uint32_t type, uint32_t param, uintptr_t data);
EngineResult HandleEngineError(uint32_t type, uint32_t param, uintptr_t data);
