// The handlers that the flash writer's states share with the test-tool
// requests (not for other modules).
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/rtk/rtk.h"

namespace eep::fmm {

// A message block of `bytes` with zeroed parameters, or null.
void* NewMessage(uint16_t bytes);
// A message block of layout T with zeroed parameters, or null.
template <typename T>
T* NewMessage() {
  return static_cast<T*>(NewMessage(static_cast<uint16_t>(sizeof(T))));
}
// Sends from FMM; a null block sends nothing.
void Send(RtkProcessAddress to, RtkMessageId id, void* m);
// The block name (or test-tool index) at bytes 8-9 of a request.
uint16_t IdParam(const RtkReceived* r);
void AnswerRead(RtkReceived* r, uint16_t id, const uint8_t* from, uint16_t size);
// Reports a refused block read and answers MOBI_FMM_READ_BLOCKNAME_ERR.
void RefuseRead(RtkReceived* r, uint16_t id, uint32_t code, uint8_t reason);
void EngineeringReset(uint8_t mode);
// The sections of engineering reset mode 1, in their order: mode 2 resets
// the first twelve, mode 3 the last four.
constexpr size_t kEngineeringSectionCount = 16;
constexpr size_t kEngineeringMode2Count = 12;
extern const uint8_t kEngineeringSections[kEngineeringSectionCount];
// Saves the default phone lock (the personalisation lock block) through
// the library call.
void RestorePhoneLock();

const RtkTransition* TatStatusSection(RtkReceived* r);
const RtkTransition* TatRead(RtkReceived* r);
const RtkTransition* TatSave(RtkReceived* r);
const RtkTransition* TatReadBlockName(RtkReceived* r);
const RtkTransition* TatSaveBlockName(RtkReceived* r);
const RtkTransition* TatCipheredSection(RtkReceived* r);
const RtkTransition* TatUpdateSection(RtkReceived* r);
const RtkTransition* TatResetSection(RtkReceived* r);
const RtkTransition* TatTestRead(RtkReceived* r);
const RtkTransition* ProductionModify(RtkReceived* r);
const RtkTransition* ProductionRead(RtkReceived* r);
const RtkTransition* ProductionReset(RtkReceived* r);

}  // namespace eep::fmm
