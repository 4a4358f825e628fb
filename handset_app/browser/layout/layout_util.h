// Small helpers the page layout's files share.
#pragma once

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/util/text.h"
#include "handset_app/browser/entry/text_entry.h"
#include "handset_app/browser/layout/drawable.h"
#include "handset_app/browser/layout/layout_neighbours.h"
#include "handset_app/browser/layout/layout_walk.h"

struct DisplayList;

// A value held to 16 bits; the wide form for products computed in 64.
inline int16_t Clamp16(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, -32768, 32767)); }
inline int16_t Clamp16Wide(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); }

// The display list a handle holds; null for none.
inline DisplayList* ListOf(HZN32MID list) {
  return list != kNoMID ? static_cast<DisplayList*>(HZN32GetMIDData(list)) : nullptr;
}

// The pen's y, past the page's end (or below its top) held at its end.
inline void SetY(LayoutGlobals* g, int32_t y) {
  g->y = y > kLayoutMaxY || y < 0 ? kLayoutMaxY : static_cast<int16_t>(y);
}

// The width between the line's edges.
inline int16_t LineWidth(const LayoutGlobals* g) { return Clamp16(int32_t{g->right} - g->left); }

// A flow flag of the layout state set or cleared.
inline void SetFlag(LayoutGlobals* g, uint32_t flag, bool on) { g->flags = on ? g->flags | flag : g->flags & ~flag; }

// The bytes of the character at p; 0 at the end, at least 1 elsewhere.
inline int CharLen(const char* p) {
  if (*p == 0) return 0;
  const int n = browser_DevOps().DevITextCharLen(p);
  return n > 0 ? n : 1;
}

// A drawable's type; 0 for none.
inline uint32_t TypeOf(HZN32MID d) {
  const DrawableHeader* h = DrawableAt(d);
  return h != nullptr ? h->m_type : 0;
}

// Tells the device a key is not taken here.
inline void Refuse(int key) { browser_DevOps().DevKeyLegal(key, 0); }

// Whether an element kind is a table cell (td or th).
inline bool IsCell(uint8_t kind) { return kind == kKindTableCell || kind == kKindTableHeader; }

// Handler rows that do nothing, are never blank text, and keep the walk
// out of the element's children.
inline void Nothing(LayoutGlobals*, ElementRef) {}
inline int NotBlank(LayoutGlobals*, ElementRef) { return 0; }
inline int SkipChildren(LayoutGlobals*, ElementRef) { return 0; }

// An input drawable's record; null for none and for other kinds.
inline InputData* InputDataOf(HZN32MID d) {
  const DrawableHeader* h = DrawableAt(d);
  return h != nullptr && h->m_type == kTypeInput ? GetInputData(d) : nullptr;
}

// Whether an input's entry shows its text masked.
inline bool InputMasked(const InputData* in) {
  EntryLock lock(in->entry.get());
  return lock.get() != nullptr && lock.get()->masked != 0;
}

// An element attribute's text; empty and exists = false when missing.
inline std::string ElementAttributeText(WbxmlPos element, const char* name, bool* exists) {
  HZN32MID text = layout_Neighbours().ElementAttribute(element, name);
  if (exists != nullptr) *exists = text != kNoMID;
  std::string out = HandleText(text);
  if (text != kNoMID) HZN32FreeMID(text);
  return out;
}

// An element property's or attribute's value compared without case.
inline bool ValueIs(const std::optional<std::string>& v, const char* text) {
  return v.has_value() && strcasecmp(v->c_str(), text) == 0;
}

// A counted copy of a text in the document budget; the text a record's
// handle holds (null for none).
inline HZN32MID CountedText(const char* text) { return DocMemAdoptMID(MemNewStringMID(text)); }
inline const char* KitText(KitMID mid) { return mid ? static_cast<const char*>(HZN32GetMIDData(mid.get())) : nullptr; }
