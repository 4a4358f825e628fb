/*
 * Binds the phone's twelve keys to page elements. During layout, keys are claimed in a block that
 * hangs off the layout globals and is made on first use; a label that names its target by id only
 * reserves its slot. Once the display list is complete, AccessKeysResolve turns reservations into
 * elements by comparing ids, and copies the slots into the list. The layout block is then freed,
 * and key presses are matched against the list's copy alone.
 */
#include "handset_app/browser/layout/access_keys.h"

#include <cstring>
#include <optional>
#include <string>

#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/util/text.h"
#include "handset_app/browser/layout/display_list.h"
#include "handset_app/browser/layout/drawable.h"
#include "handset_app/browser/layout/layout_constants.h"
#include "handset_app/browser/layout/layout_neighbours.h"
#include "handset_app/browser/layout/layout_services.h"
#include "handset_app/browser/layout/style_values.h"
#include "handset_app/browser/layout/text_attributes.h"
#include "handset_app/browser/markup/style/style_lookup.h"

namespace {

void Assert(bool ok, uint16_t line, const char* what) {
  if (!ok) BrowserAssertFailed(kModuleAccessKeys, line, what);
}

// Gives back one use count and accepts kNoMID, so callers can pass handles they may not have.
void Release(HZN32MID mid) {
  if (mid != kNoMID) HZN32MemDecUseCount(mid);
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The key tokens of one alternative; false at the first that does not
// pass the test (or with no token at all).
bool AlternativePasses(const char* start, const char* end, AccessKeyBlock* keys, HZN32MID forHandle,
                       uint32_t element, bool assign) {
  int tokens = 0;
  const char* p = start;
  while (p < end) {
    while (p < end && IsSpace(*p)) ++p;
    const char* tokenEnd = p;
    while (tokenEnd < end && !IsSpace(*tokenEnd)) ++tokenEnd;
    if (tokenEnd == p) break;
    const int slot = AccessKeyTokenIndex(p, tokenEnd);
    if (assign) {
      AccessKeyAssign(slot, keys, forHandle, element, 0);
    } else if (!AccessKeyAssign(slot, keys, forHandle, element, 1)) {
      return false;
    }
    ++tokens;
    p = tokenEnd;
  }
  return tokens > 0;
}

// The kinds that bind their keys through their own handling.
bool OwnHandling(uint8_t kind) {
  switch (kind) {
    case 30: case 31: case 32: case 36: case 37: case 38: case 43: case 72: case 76: case 87: case 88: case 102:
      return true;
    default:
      return false;
  }
}

// The element a drawable offers a key to; 0 none.
uint32_t KeyTarget(HZN32MID d) {
  // Key, highlight and form drawables keep their element in different places; other types offer
  // none and are passed over when ids are resolved.
  const DrawableHeader* h = DrawableAt(d);
  if (h == nullptr) return 0;
  switch (h->m_type) {
    case kTypeKey: return GetKeyData(d)->element;
    case kTypeHighlight: return GetHighlightData(d)->link;
    case kTypeInput: case kTypeButton: case kTypeCheckBox: case kTypeRadio: case kTypeReset: case kTypeSubmit:
    case kTypeListItem: case kTypeListSelect: case kTypeLabelledButton:
      return h->m_element;
    default:
      return 0;
  }
}

// The marker that stands for a keyed element in the list.
void MarkerLeaf(LayoutGlobals* g, ElementRef element) {
  if (g->list == kNoMID) return;
  LayoutPen pen = LayoutPenOf(g);
  int16_t width = 0;
  DrawableCreate(&pen, element.pos, kTypeMarker, g->list, &width);
}

}  // namespace

void AccessKeysHandlersInstall() {
  // Starting from the default handler keeps its other entries; only the inline leaf changes.
  LayoutElementHandler marker = LayoutDefaultElementHandler(static_cast<uint8_t>(kTypeMarker));
  marker.inlineLeaf = MarkerLeaf;
  LayoutSetElementHandler(static_cast<uint8_t>(kTypeMarker), marker);
}

// Digits map to 0 to 9, star to 10 and hash to 11. The character is not checked here;
// AccessKeyTokenIndex admits only these twelve.
int AccessKeyIndex(int character) {
  if (character == '*') return 10;
  if (character == '#') return 11;
  return character - '0';
}

int AccessKeyTokenIndex(const char* start, const char* end) {
  // A token must be exactly one character, so "12" is invalid and does not stand for two keys.
  if (start == nullptr || end - start != 1) return kAccessKeyInvalid;
  const char c = *start;
  if (c == '*' || c == '#' || (c >= '0' && c <= '9')) return AccessKeyIndex(c);
  return kAccessKeyInvalid;
}

int AccessKeyAssign(int slot, AccessKeyBlock* keys, HZN32MID forHandle, uint32_t element, int testOnly) {
  // The first claim on a slot holds: a slot that is not 0 is refused, as are a null block and an
  // index out of range.
  if (keys == nullptr || slot < 0 || slot >= kAccessKeySlots || keys->slots[slot] != 0) return 0;
  if (testOnly) return 1;
  if (forHandle != kNoMID) {
    // The target element is not known yet, so the slot is marked reserved and the id handle kept
    // beside it. Each slot takes its own use count, which AccessKeysRelease gives back.
    keys->slots[slot] = kAccessKeyReserved;
    HZN32MemIncUseCount(forHandle);
    keys->myFors[slot].set(forHandle);
  } else {
    keys->slots[slot] = element;
  }
  return 1;
}

// Takes over one use count of value and one of forHandle and releases both whatever the result.
// Without a given value, the style of element is asked first and that of otherElement second.
int AccessKeyParse(AccessKeyBlock* keys, HZN32MID forHandle, uint32_t element, uint32_t otherElement,
                   HZN32MID value, int keyCharacter, const StyleContext* context) {
  if (value == kNoMID && context != nullptr) {
    if (element != 0) value = AccessKeyGet(context, element);
    if (value == kNoMID && otherElement != 0) value = AccessKeyGet(context, otherElement);
  }
  int result = 0;
  if (value == kNoMID) {
    // The key character counts only when there is no value at all; a value whose keys are all
    // taken does not fall back to it.
    if (keyCharacter != 0) result = AccessKeyAssign(AccessKeyIndex(keyCharacter), keys, forHandle, element, 0);
  } else {
    const std::string text = HandleText(value);
    const char* p = text.c_str();
    const char* end = p + text.size();
    // Alternatives are separated by commas, and the first that can be had in full is used. With "1
    // 2, #" and key 2 taken, key 1 stays free and the hash key is bound. An empty text gets one
    // round and fails for lack of tokens.
    while (p <= end) {
      const char* comma = p;
      while (comma < end && *comma != ',') ++comma;
      if (AlternativePasses(p, comma, keys, forHandle, element, false)) {
        AlternativePasses(p, comma, keys, forHandle, element, true);
        result = 1;
        break;
      }
      p = comma + 1;
    }
  }
  Release(value);
  Release(forHandle);
  return result;
}

int AccessKeyForLabel(AccessKeyBlock* keys, HZN32MID forHandle, uint32_t element, uint32_t otherElement,
                      const StyleContext* context) {
  return AccessKeyParse(keys, forHandle, element, otherElement, kNoMID, 0, context);
}

int AccessKeyForKey(AccessKeyBlock* keys, uint32_t element, uint32_t otherElement, int keyCharacter,
                    const StyleContext* context) {
  return AccessKeyParse(keys, kNoMID, element, otherElement, kNoMID, keyCharacter, context);
}

AccessKeyBlock* LayoutAccessKeys(LayoutGlobals* g) {
  if (g->pageBlock == kNoMID) {
    g->pageBlock = DocMemAllocMID(sizeof(AccessKeyBlock));
    if (g->pageBlock == kNoMID) return nullptr;
    auto* keys = static_cast<AccessKeyBlock*>(HZN32GetMIDData(g->pageBlock));
    // A zeroed slot means a free key, so a new block has to be cleared before use.
    std::memset(static_cast<void*>(keys), 0, sizeof *keys);
  }
  return static_cast<AccessKeyBlock*>(HZN32GetMIDData(g->pageBlock));
}

void LayoutAccessKeysFree(LayoutGlobals* g) {
  if (g->pageBlock == kNoMID) return;
  // The id handles are released before the block that holds them goes. Resetting pageBlock lets
  // the next LayoutAccessKeys call start a new block.
  AccessKeysRelease(static_cast<AccessKeyBlock*>(HZN32GetMIDData(g->pageBlock)));
  DocMemFreeMID(g->pageBlock);
  g->pageBlock = kNoMID;
}

void AccessKeyForElement(HZN32MID list, ElementRef element, LayoutGlobals* g) {
  if (OwnHandling(element.kind) || g->doc == nullptr) return;
  const StyleContext context = LayoutStyleContext(g);
  // The looked-up value is owned here: it is released if there is no block, and otherwise handed
  // to AccessKeyParse, which releases it.
  HZN32MID value = StyleLookupValue(&context, element.pos, LayoutStyleId("-wap-accesskey"));
  if (value == kNoMID) return;
  AccessKeyBlock* keys = LayoutAccessKeys(g);
  if (keys == nullptr) {
    Release(value);
    return;
  }
  // A marker drawable stands for the element in the list.
  ElementDrawablesMake(g, element, 0, list, static_cast<uint8_t>(kTypeMarker), nullptr);
  // The block is fetched again instead of keeping a pointer across the drawable call. A null
  // result is fine, since AccessKeyAssign refuses it and the value is still released.
  keys = LayoutAccessKeys(g);
  AccessKeyParse(keys, kNoMID, element.pos, 0, value, 0, &context);
}

void AccessKeysResolve(DisplayList* dl, AccessKeyBlock* keys, const StyleContext* context) {
  if (dl == nullptr || keys == nullptr) return;
  // Ids are compared only when some slot has an id handle, which spares the style lookup for each
  // drawable otherwise.
  bool reserved = false;
  for (const KitMID& f : keys->myFors) reserved = reserved || static_cast<bool>(f);
  if (reserved) {
    for (int i = 0; i < dl->m_numElems; ++i) {
      const uint32_t target = KeyTarget(DispListItemAt(dl, i));
      if (target == 0) continue;
      std::optional<std::string> id = context != nullptr ? StyleValueText(context, target, kAttrId) : std::nullopt;
      if (!id) continue;
      for (int s = 0; s < kAccessKeySlots; ++s) {
        // The first drawable in list order with the id gets the slot, because the slot is then no
        // longer reserved. One drawable may take several slots, and a slot whose id is not found
        // stays reserved in the copy.
        if (keys->slots[s] == kAccessKeyReserved && keys->myFors[s] && HandleText(keys->myFors[s].get()) == *id)
          keys->slots[s] = target;
      }
    }
  }
  // A list that already has a block gets it overwritten instead of a second one. If the allocation
  // fails, the list has no slots and no key matches.
  if (!dl->accessKeys) dl->accessKeys.set(DocMemAllocMID(sizeof keys->slots));
  if (dl->accessKeys) std::memcpy(HZN32GetMIDData(dl->accessKeys.get()), keys->slots, sizeof keys->slots);
}

// Entries of from win over those of into, while its empty slots leave into unchanged. Handles are
// shared, not moved: into takes its own use count and from keeps its own.
void AccessKeysMerge(AccessKeyBlock* into, const AccessKeyBlock* from) {
  if (into == nullptr || from == nullptr) return;
  for (int s = 0; s < kAccessKeySlots; ++s) {
    const HZN32MID inner = from->myFors[s].get();
    if (inner != kNoMID) {
      const HZN32MID outer = into->myFors[s].get();
      Assert(outer == kNoMID || outer == inner, __LINE__,
             "into->myFors[i] == kNoMID || into->myFors[i] == from->myFors[i]");
      if (outer != inner) {
        Release(outer);
        HZN32MemIncUseCount(inner);
        into->myFors[s].set(inner);
      }
      into->slots[s] = from->slots[s];
    } else if (from->slots[s] != 0) {
      // An id handle that into already has may stay behind here, but resolving skips it because
      // the slot no longer reads as reserved.
      into->slots[s] = from->slots[s];
    }
  }
}

void AccessKeysClear(AccessKeyBlock* keys) {
  if (keys == nullptr) return;
  for (int s = 0; s < kAccessKeySlots; ++s) {
    // Frees the keys without calling Release for the handles; AccessKeysRelease does the reverse,
    // giving up the handles and leaving the slots alone.
    keys->slots[s] = 0;
    keys->myFors[s].set(kNoMID);
  }
}

void AccessKeysRelease(AccessKeyBlock* keys) {
  if (keys == nullptr) return;
  for (KitMID& f : keys->myFors) {
    Release(f.get());
    f.set(kNoMID);
  }
}

int AccessKeyMatches(const uint32_t* slots, uint32_t element, int keyCharacter) {
  const int slot = AccessKeyIndex(keyCharacter);
  // Element 0 must be turned away, because a free slot also holds 0 and would match it.
  if (slots == nullptr || element == 0 || slot < 0 || slot >= kAccessKeySlots) return 0;
  return slots[slot] == element ? 1 : 0;
}

const uint32_t* DispListAccessSlots(const DisplayList* dl) {
  // A block too small for all slots is treated as absent, so callers may index the whole range.
  if (dl == nullptr || !dl->accessKeys || HZN32GetMIDSize(dl->accessKeys.get()) < kAccessKeySlots * sizeof(uint32_t))
    return nullptr;
  return static_cast<const uint32_t*>(HZN32GetMIDData(dl->accessKeys.get()));
}

void LayoutAccessKeysResolve(DisplayList* dl, LayoutGlobals* g) {
  if (g->pageBlock == kNoMID) {
    // With no block no key was claimed in this layout, and the list is left without slots.
    dl->accessKeys.set(kNoMID);
    return;
  }
  const StyleContext context = LayoutStyleContext(g);
  AccessKeysResolve(dl, static_cast<AccessKeyBlock*>(HZN32GetMIDData(g->pageBlock)), &context);
  // The list has its copy by now, so the layout block and its id handles can go.
  LayoutAccessKeysFree(g);
}

void ListItemAccessKeys(LayoutGlobals* g, WbxmlPos element) {
  AccessKeyBlock* keys = LayoutAccessKeys(g);
  if (keys == nullptr || g->doc == nullptr) return;
  const StyleContext context = LayoutStyleContext(g);
  // With no key character given, only an access key from the item's style can bind.
  AccessKeyForKey(keys, element, 0, 0, &context);
}

void AccessKeysFillNeighbours(LayoutNeighbours* n) {
  n->AccessKeyBound = [](const DisplayList* dl, WbxmlPos element, int key) {
    // A missing list or block yields null slots, which AccessKeyMatches answers with 0.
    return AccessKeyMatches(DispListAccessSlots(dl), element, key);
  };
}
