// The Tessan message editor (kind 22): its key step, its suspension and
// activation, the packed-size timer and the adapter it calls.
#pragma once

#include <cstdint>

#include "handset_app/PROT/spv/edp/edp4_base.h"

constexpr uint32_t kEdpTsnPackedTicks = 128;

// What started the step: a key, the expiry of the packed-size timer or of
// the multi-tap timer, the menu's answer.
enum class EdpTsnCause : uint8_t { kKey, kPackedTimer, kMultitapTimer, kMenuAnswer };
uint16_t edp4_TsnKeyInfo(EdpEditor* ed, EdpTsnCause cause, EdpKeyInfo* key);
uint8_t edp4_TsnStateChange(uint8_t state, EdpEditor* ed);
void edp4_StartTsnPackedTimer();
void edp4_StopTsnPackedTimer();
// The word copy: 33 UCS-2 characters and a 0.
const uint16_t* edp4_TsnWordCopy();

// What the editor process calls of the Tessan adapter; the SMS defaults
// unit's least forms unless a test installs its own (null restores them).
struct EdpTsnAdapter {
  uint16_t (*parser)(uint16_t event, uint16_t p9key, uint8_t press, uint16_t first_char);
  uint16_t (*size_check)();
  void (*active)();
  void (*deactive)();
  void (*destroy)();
  uint8_t* block_state;  // 1 when the message reached its limit
  uint8_t* last_part;    // 1 from the fourth part on
};
void edp4_SetTsnAdapter(const EdpTsnAdapter* adapter);
uint16_t edp4_TsnSizeCheck();
void edp4_TsnContextDestroy();
