// The look edit buffer. Slot arrays, slot records and texts are kernel
// blocks owned by the buffer that holds them.
#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"

#include <cstring>

#include "handset_app/trace/trace.h"

LookEditBuffer gs_lk_EditBuffer{};

namespace {

constexpr uint8_t kTraceId = 27;
// Slot arrays are kernel blocks of at most 65535 bytes.
constexpr uint16_t kMaxSlots = 0xFFFF / sizeof(LkEditSlot*);

LookEditBuffer g_snapshot{};

LkEditSlot** NewArray(uint16_t count) {
  auto** a = static_cast<LkEditSlot**>(RtkGetMemory(static_cast<uint16_t>(count * sizeof(LkEditSlot*))));
  if (a != nullptr) std::memset(a, 0, count * sizeof(LkEditSlot*));
  return a;
}

void ReleaseSlot(LkEditSlot** entry) {
  if (*entry == nullptr) return;
  if ((*entry)->text != nullptr) RtkReleaseMemory((*entry)->text);
  RtkReleaseMemory(*entry);
  *entry = nullptr;
}

// Releases every slot of a buffer and, when asked, its array.
void ReleaseSlots(LookEditBuffer* b, bool array_too) {
  if (b->slots == nullptr) return;
  for (uint16_t i = 0; i < b->slot_count; ++i) ReleaseSlot(&b->slots[i]);
  if (array_too) {
    RtkReleaseMemory(b->slots);
    b->slots = nullptr;
  }
}

char* CopyText(const char* text) {
  size_t n = std::strlen(text);
  if (n > kLkEditTextMax) {
    n = kLkEditTextMax;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;  // a character start
  }
  char* copy = static_cast<char*>(RtkGetMemory(static_cast<uint16_t>(n + 1)));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text, n);
  copy[n] = '\0';
  return copy;
}

// The slot record of the current slot, created when the slot is empty.
LkEditSlot* CurrentSlot(LookEditBuffer* b) {
  if (b->slots == nullptr || b->position >= b->slot_count) return nullptr;
  LkEditSlot*& slot = b->slots[b->position];
  if (slot == nullptr) {
    slot = static_cast<LkEditSlot*>(RtkGetMemory(sizeof(LkEditSlot)));
    if (slot != nullptr) *slot = LkEditSlot{nullptr, 0};
  }
  return slot;
}

void WriteInto(LookEditBuffer* b, const char* text) {
  LkEditSlot* slot = CurrentSlot(b);
  if (slot == nullptr) return;
  if (slot->text != nullptr) RtkReleaseMemory(slot->text);
  slot->text = text != nullptr ? CopyText(text) : nullptr;
}

}  // namespace

void lk3_0InitEditBuffer() {
  LookEditBuffer& b = gs_lk_EditBuffer;
  if (b.slots != nullptr) {
    ReleaseSlots(&b, false);
  } else {
    b.slots = NewArray(kLkEditSlotStep);
  }
  b.slot_count = b.slots != nullptr ? kLkEditSlotStep : 0;
  b.position = 0;
}

void lk3_1SetEditBufferPosition(uint8_t mode) {
  LookEditBuffer& b = gs_lk_EditBuffer;
  if (mode == 1) {
    b.position = 0;
  } else if (mode == 2) {
    ++b.position;
    if (b.position >= b.slot_count) {
      if (b.slot_count > kMaxSlots - kLkEditSlotStep) {
        --b.position;  // the last slot stays current
        return;
      }
      const auto count = static_cast<uint16_t>(b.slot_count + kLkEditSlotStep);
      LkEditSlot** grown = NewArray(count);
      if (grown == nullptr) {
        --b.position;
        return;
      }
      if (b.slots != nullptr) {
        std::memcpy(grown, b.slots, b.slot_count * sizeof(LkEditSlot*));
        RtkReleaseMemory(b.slots);
      }
      b.slots = grown;
      b.slot_count = count;
    }
  }
}

void lk3_2WriteEditBuffer(const char* text) { WriteInto(&gs_lk_EditBuffer, text); }

const char* lk3_3ReadEditBuffer() {
  const LookEditBuffer& b = gs_lk_EditBuffer;
  if (b.slots == nullptr || b.position >= b.slot_count || b.slots[b.position] == nullptr) return nullptr;
  return b.slots[b.position]->text;
}

void lk3_7WriteVariable(int32_t value) { gs_lk_EditBuffer.variable = value; }
int32_t lk3_ReadVariable() { return gs_lk_EditBuffer.variable; }

void lk3_7WriteInteger(uint16_t type_code, int32_t value) {
  if (gv_ui_print_flag.load(std::memory_order_relaxed) != 0) {
    tra1_3trace(kTraceId, "lk3_7WriteInteger(TYPE:%d, VALUE:%d)", static_cast<int16_t>(type_code), value);
  }
  switch (type_code) {
    case kLkIntegerM15: gs_lk_EditBuffer.integer15 = value; break;
    case kLkIntegerM14: gs_lk_EditBuffer.integer14 = value; break;
    case kLkIntegerM13: gs_lk_EditBuffer.integer13 = value; break;
    default: break;
  }
}

int32_t lk3_6ReadInteger(uint16_t type_code) {
  int32_t value = 0;
  switch (type_code) {
    case kLkIntegerM15: value = gs_lk_EditBuffer.integer15; break;
    case kLkIntegerM14: value = gs_lk_EditBuffer.integer14; break;
    case kLkIntegerM13: value = gs_lk_EditBuffer.integer13; break;
    default: break;
  }
  if (gv_ui_print_flag.load(std::memory_order_relaxed) != 0) {
    tra1_3trace(kTraceId, "lk3_6ReadInteger(TYPE:%d, VALUE:%d)", static_cast<int16_t>(type_code), value);
  }
  return value;
}

void lk3_9WritePointer(void* pointer) { gs_lk_EditBuffer.pointer = pointer; }
void* lk3_ReadPointer() { return gs_lk_EditBuffer.pointer; }

void lk3_ReleaseContextEditBuffer(LkMeState* context) {
  if (context == nullptr) return;
  ReleaseSlots(&context->edit_copy, true);
  context->edit_copy = LookEditBuffer{};
}

void lk3_SaveEditBufferToContext() {
  LkMeState& me = gs_look.s_me;
  lk3_ReleaseContextEditBuffer(&me);
  me.edit_copy = gs_lk_EditBuffer;
  gs_lk_EditBuffer.slots = nullptr;
  gs_lk_EditBuffer.slot_count = 0;
  lk3_0InitEditBuffer();
}

void lk3_RestoreEditBufferFromContext() {
  LkMeState& me = gs_look.s_me;
  ReleaseSlots(&gs_lk_EditBuffer, true);
  gs_lk_EditBuffer = me.edit_copy;
  me.edit_copy = LookEditBuffer{};
}

void lk3_SnapshotEditBuffer() {
  LookEditBuffer& live = gs_lk_EditBuffer;
  ReleaseSlots(&g_snapshot, true);
  g_snapshot.slots = live.slot_count > 0 ? NewArray(live.slot_count) : nullptr;
  g_snapshot.slot_count = g_snapshot.slots != nullptr ? live.slot_count : 0;
  g_snapshot.variable = live.variable;
  g_snapshot.integer15 = live.integer15;
  g_snapshot.integer14 = live.integer14;
  g_snapshot.integer13 = live.integer13;
  g_snapshot.pointer = live.pointer;
  const uint16_t position = live.position;
  live.position = 0;
  for (uint16_t i = 0; i < g_snapshot.slot_count; ++i) {
    const LkEditSlot* from = live.slots != nullptr ? live.slots[i] : nullptr;
    g_snapshot.position = i;
    WriteInto(&g_snapshot, from != nullptr ? from->text : nullptr);
  }
  g_snapshot.position = position;
}

void lk3_RestoreEditBufferSnapshot() {
  lk3_0InitEditBuffer();
  for (uint16_t i = 0; g_snapshot.slots != nullptr && i < g_snapshot.slot_count; ++i) {
    LkEditSlot*& slot = g_snapshot.slots[i];
    if (slot != nullptr && slot->text != nullptr) {
      lk3_2WriteEditBuffer(slot->text);
      lk3_1SetEditBufferPosition(2);
    }
    ReleaseSlot(&slot);
  }
  if (g_snapshot.slots != nullptr) RtkReleaseMemory(g_snapshot.slots);
  g_snapshot = LookEditBuffer{};
}

void lk3_ClearAllEditBuffers() {
  ReleaseSlots(&gs_lk_EditBuffer, true);
  gs_lk_EditBuffer = LookEditBuffer{};
  ReleaseSlots(&g_snapshot, true);
  g_snapshot = LookEditBuffer{};
  lk3_ReleaseContextEditBuffer(&gs_look.s_me);
}
