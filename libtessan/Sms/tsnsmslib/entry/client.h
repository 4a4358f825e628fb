// The engine's entry: its two entry points for the handset's SMS module,
// the event vocabulary, the engine states with their procedures, and the
// version banner.
#pragma once

#include <cstdint>

#include "libtessan/Sms/tsnsmslib/entry/message_types.h"
#include "libtessan/Sms/tsnsmslib/heap/engine_result.h"
#include "libtessan/Sms/tsnsmslib/heap/tsn_device.h"

struct SMS_PACKET;
struct TagQueue;
struct FileInfo;
struct Editor;

// The data of types 17, 21 and 27: the segment count in the first word
// (its low byte), the segment array in the second.
struct ClientPduArray {
  uint32_t count;
  SMS_PACKET* const* segments;
};

// The data of type 33: the answer byte in the first word, the count and
// the segment array after it.
struct ClientUserPromptQuery {
  uint32_t answer;
  uint32_t count;
  SMS_PACKET* const* segments;
};

// The push parameter of the viewer and composer rows. The editor that
// takes it hands it a pointer to itself, whose format bytes the text
// options show.
struct Envelope {
  FileInfo* message;
  TagQueue* tags;
  uint32_t word1;
  uint16_t number[21];
  uint32_t word2;
  const Editor* editor;
};

// A new envelope with every word 0 and an empty number; 1 when the heap
// is exhausted. Delete ignores null and leaves the tag list alone.
EngineResult Envelope_New(Envelope** envelope);
void Envelope_Delete(Envelope* envelope);

// The engine's own envelope of types 17, 21 and 22, and the client
// rectangle fetched for them.
extern Envelope gClientEnvelope;
extern DeviceRect AvailableRect;

inline constexpr uint32_t kEngineStates = 13;
inline constexpr uint32_t kEngineStateError = 12;

using EngineProcedure = EngineResult (*)(uint32_t type, uint32_t param, uintptr_t data);
extern const EngineProcedure EngineProcedureTable[kEngineStates];

extern uint16_t LastKeyID;
extern uint8_t gNodeRedrawAllowed;
extern uint32_t gLastError;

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
