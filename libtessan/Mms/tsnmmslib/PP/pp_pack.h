// Packing an editor's tree into a stored message: a pack session filled by
// the SMIL writer, its parts encoded one at a time by the codec's part
// writer and stored by the message manager, each store's completion
// running the next step. Reports reach the caller's completion record.
#pragma once

#include <cstdint>

#include "libtessan/Mms/tsnmmslib/PP/pp_tree.h"
#include "libtessan/Mms/tsnmmslib/dal/dal_event.h"

// The ETSN_OpError word of this layer: this OR the code's low 11 bits.
inline constexpr uint32_t kPpErrorWord = 0x8400000;
inline constexpr uint32_t PpErrorWord(uint32_t code) { return kPpErrorWord | (code & 0x7FFu); }

// Pack states.
inline constexpr uint32_t kPackStart = 0;
inline constexpr uint32_t kPackStoring = 2;
inline constexpr uint32_t kPackLastStored = 3;
inline constexpr uint32_t kPackEndStored = 4;

struct PpPackContext {
  MmsRelease release;
  int16_t session;
  MsgTree* tree;
  uint32_t state;
  uint32_t total;
  uint32_t stored;
  uint32_t messageId;
};

struct PpPackRequest {
  EngineCompletion complete;  // PP_CreateMessageRoutine
  EngineRequest* caller;
  PpPackContext* context;
};

// The tree stays the caller's.
uint32_t PP_CreateMessageAsync(EngineRequest* caller, MsgTree* tree, int32_t messageId);
int PP_CreateMessageRoutine(uint32_t event, uint16_t param, DalValue value, EngineRequest* request);
void PP_FreeMessagePart(void* part);
void freeContextData(void* context);
void freePPEvtHandle(void* request);
