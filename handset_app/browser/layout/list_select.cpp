#include "handset_app/browser/layout/list_select.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/navbase/events.h"
#include "handset_app/browser/core/ui/ui.h"
#include "handset_app/browser/core/util/var_list.h"
#include "handset_app/browser/layout/disp_draw.h"
#include "handset_app/browser/layout/disp_keys.h"
#include "handset_app/browser/layout/layout_constants.h"
#include "handset_app/browser/layout/layout_neighbours.h"
#include "handset_app/browser/layout/layout_util.h"
#include "handset_app/browser/layout/list_marker.h"

namespace {

// The window flags of the top window while a list is open and closed.
constexpr uint16_t kWindowListOpen = 8;
constexpr uint16_t kWindowListClosed = 1;
// The window kind whose inset frames a pop-up.
constexpr int16_t kPopupFrameKind = 2;

// Keeps a drawable in place while pointers into it are held across calls
// that may allocate (and so compact the heap).

bool IsItemKind(uint32_t t) { return t == kTypeCheckBox || t == kTypeRadio || t == kTypeListItem; }

HZN32MID Label(int id) { return DispListResourceLabel(id); }
HZN32MID EmptyLabel() { return DocMemAdoptMID(MemNewStringMID("")); }

// The focus of the option list stepped by a navigation key, wrapping
// round at either end; 1 when an option is focused after it.
int StepWrap(DisplayList* options, int key) {
  const bool backward = key == kKeyLeft || key == kKeyUp || key == kKeyVolumeUp;
  const int search = backward ? kKeyUp : kKeyDown;
  if (DispListFindNextFocus(options, search, 1, 0, 0, 0, 0) == 0 || !DispListHasFocus(options)) {
    options->focus = static_cast<int16_t>(backward ? options->m_numElems : -1);
    DispListFindNextFocus(options, search, 1, 0, 0, 0, 0);
  }
  return DispListHasFocus(options);
}

// An option whose item draws nothing of its own (no mark, no height) is
// shown by its text, the focusable drawable after it on its line: the
// focus passes over the item in the key's direction.
void PassEmptyItem(DisplayList* options, bool backward) {
  for (int guard = 0; guard < options->m_numElems && DispListHasFocus(options); ++guard) {
    const DrawableHeader* h = DrawableAt(DispListItemAt(options, options->focus));
    if (h == nullptr || h->m_type != kTypeListItem || h->m_height != 0) return;
    const DrawableHeader* next = DrawableAt(DispListItemAt(options, options->focus + 1));
    const bool textAfter = next != nullptr && next->m_y == h->m_y && (next->m_flags & kDrawFocusable) != 0;
    const int16_t before = options->focus;
    if (backward && DispListFindNextFocus(options, kKeyUp, 1, 0, 0, 0, 0) != 0 && DispListHasFocus(options) &&
        options->focus != before) {
      continue;
    }
    // Forward, or nothing above: the text of this option.
    options->focus = before;
    if (textAfter) ++options->focus;
    return;
  }
}

// Whether the focused option is a link to follow.
bool FocusedHasTarget(const ListSelect* s) {
  if (!DispListHasFocus(&s->options)) return false;
  HZN32MID option = DispListItemAt(&s->options, s->options.focus);
  return IsItemKind(TypeOf(option)) && GetButtonData(option)->isLink != 0;
}

// Closes an open list and reports it.
void Close(HZN32MID drawable, int* close) {
  if (ListSelectOpenFlag(drawable)) ListSelectToggle(drawable);
  *close = 1;
  UISetTopWindowFlags(kWindowListClosed);
}

bool IsInlineMoveKey(int key) {
  return key == kKeyLeft || key == kKeyDown || key == kKeyUp || key == kKeyVolumeUp || key == kKeyRight ||
         key == kKeyVolumeDown;
}

const char* Chars(HZN32MID text) { return text != kNoMID ? static_cast<const char*>(HZN32GetMIDData(text)) : nullptr; }

}  // namespace

ListSelect* ListSelectOf(HZN32MID drawable) {
  ListSelectData* data = GetListSelectData(drawable);
  return data != nullptr ? reinterpret_cast<ListSelect*>(data->bytes) : nullptr;
}

void ListSelectCreate(HZN32MID drawable, const ListSelectSetup& setup) {
  HZN32Lock pinned(drawable);
  ListSelect* s = ListSelectOf(drawable);
  if (s == nullptr) return;
  DispListInit(&s->options, kListKindSelect, nullptr, 0);
  s->selectKind = setup.selectKind;
  s->savedFocus = 1;
  s->form = setup.form;
  s->focusColour = setup.focusColour;
  s->inPlace = setup.inPlace;
  DrawableHeader* h = DrawableAt(drawable);
  s->element = h->m_element;
  h->m_width = setup.width;
  h->m_flags |= kDrawFocusable;
}

void ListSelectFinish(HZN32MID drawable, HZN32MID page) {
  HZN32Lock pinned(drawable);
  ListSelect* s = ListSelectOf(drawable);
  if (s == nullptr) return;
  s->savedFocus = s->options.focus;
  DrawableHeader* h = DrawableAt(drawable);
  if (s->options.m_numElems == 0) {
    h->m_flags = static_cast<uint16_t>(h->m_flags & ~kDrawFocusable);
  } else if (page != kNoMID && s->element != kWbxmlNoElement) {
    layout_Neighbours().DispListAddFragment(page, s->element);
  }
}

uint32_t ListItemMarkKind(uint32_t listMarkerKind, int isLink) {
  // As the item takes it at creation.
  const uint32_t kind = listMarkerKind == kSelectList ? kSelectDefault : listMarkerKind;
  return kind == kSelectDefault && !isLink ? kSelectRadio : kind;
}

void ListItemCreate(HZN32MID drawable, const ListItemSetup& setup, HZN32MID page) {
  HZN32Lock pinned(drawable);
  ButtonData* b = GetButtonData(drawable);
  if (b == nullptr) return;
  DrawableHeader* h = DrawableAt(drawable);
  const uint32_t type = h->m_type;
  h->m_float = 1;  // the layout-state word
  b->form = setup.form;
  b->counter = setup.counter;
  b->focusColour = setup.linkColour;
  b->value = setup.value;
  b->checked = setup.checked ? 1 : 0;
  if (type == kTypeCheckBox || type == kTypeRadio) {
    b->markerKind = type == kTypeCheckBox ? kSelectMultiple : kSelectRadio;
    if (setup.name != kNoMID) b->name.set(MemDuplicateMID(setup.name));
    b->group = setup.form;
  } else {
    b->markerKind = setup.listMarkerKind == kSelectList ? kSelectDefault : setup.listMarkerKind;
    b->group = setup.group;
  }
  b->style = setup.style;
  char text[64] = "";
  const uint32_t kind = b->markerKind;
  auto notFocusable = [h] { h->m_flags = static_cast<uint16_t>(h->m_flags & ~kDrawFocusable); };
  if (kind == kSelectPopup || kind == kMarkerNone || kind == kSelectAlpha) {
    notFocusable();
    h->m_flags |= kDrawHidden;
  } else if (kind >= kMarkerDecimal && kind <= kMarkerUpperAlpha) {
    ListMarkerText(kind, b->counter, text, sizeof text);
    notFocusable();
  } else if (kind == kMarkerBullet) {
    notFocusable();
  } else {
    if (setup.isLink) {
      h->m_flags |= kDrawMarked;
      b->isLink = 1;
    }
    if (kind == kSelectDefault && !setup.isLink && type == kTypeListItem) {
      b->markerKind = kSelectRadio;
    } else if (page != kNoMID && h->m_element != kWbxmlNoElement) {
      layout_Neighbours().DispListAddFragment(page, h->m_element);
    }
    h->m_flags |= kDrawFocusable;
    std::snprintf(text, sizeof text, "%d", static_cast<int>(b->counter));
  }
  if (setup.isLink) {
    b->style.flags |= kTextLink;
    b->style.colour = setup.linkColour;
  }
  if (setup.disabled) {
    h->m_flags = static_cast<uint16_t>((h->m_flags & ~kDrawFocusable) | kDrawDisabled);
    b->style.flags |= kTextDisabled;
  }
  DrawTextInit(&b->marker, text);
}

int ListSelectOpenFlag(HZN32MID drawable) {
  if (TypeOf(drawable) != kTypeListSelect) return 0;
  const ListSelect* s = ListSelectOf(drawable);
  return s != nullptr ? s->open : 0;
}

int ListSelectIsClosed(HZN32MID drawable) { return ListSelectOpenFlag(drawable) ? 0 : 1; }

int ListSelectToggle(HZN32MID drawable) {
  HZN32Lock pinned(drawable);
  ListSelect* s = ListSelectOf(drawable);
  if (s == nullptr) return 0;
  s->open = s->open ? 0 : 1;
  if (s->open) {
    DispListUpdateDone(&s->options);
  } else {
    DispListUpdate(&s->options);
    const UIWindow* top = UIGetTopWindow();
    if (top == nullptr || (top->relayout == 0 && top->refresh == 0)) EventPost(kClassRefresh, 0);
  }
  return s->open;
}

int16_t ListSelectPopupTop(int32_t top, int32_t height, int32_t viewportHeight, int32_t listHeight) {
  const int32_t frame = DispListKindInset(kPopupFrameKind);
  const int32_t total = listHeight + 2 * frame;
  if (total < viewportHeight - top - height) return static_cast<int16_t>(top + 1);
  if (total < top) return static_cast<int16_t>(top + height - total);
  return static_cast<int16_t>(frame + kInsetProper);
}

int ListSelectActivate(HZN32MID drawable, const DispViewport* viewport) {
  HZN32Lock pinned(drawable);
  ListSelect* s = ListSelectOf(drawable);
  if (s == nullptr) return 0;
  if (!s->open && s->inPlace == 0 && viewport != nullptr) {
    const DrawableHeader* h = DrawableAt(drawable);
    const int32_t top = h->m_y + viewport->offset;
    DispListSetPosition(&s->options, -1,
                        ListSelectPopupTop(top, h->m_height, viewport->height, s->options.viewport.height));
  }
  if (!s->open && !DispListHasFocus(&s->options)) {
    // The list opens on its current option: the one last confirmed, else
    // the first.
    DisplayList* options = &s->options;
    if (s->savedFocus >= 0 && s->savedFocus < options->m_numElems) {
      options->focus = s->savedFocus;
    } else {
      options->focus = -1;
      DispListFindNextFocus(options, kKeyDown, 1, 0, 0, 0, 0);
    }
  }
  if (!s->open && s->selectKind == kSelectPopup) PassEmptyItem(&s->options, false);
  const int open = ListSelectToggle(drawable);
  UISetTopWindowFlags(open ? kWindowListOpen : kWindowListClosed);
  return open;
}

int ListSelectHandleKey(HZN32MID drawable, uint32_t code, int* change, int* follow, int* close, int* focusMove) {
  HZN32Lock pinned(drawable);
  *change = *follow = *close = *focusMove = 0;
  ListSelect* s = ListSelectOf(drawable);
  if (s == nullptr || !s->open) return 0;
  DisplayList* options = &s->options;
  const int key = static_cast<int>(code & 0xFF);
  const bool held = (code & kKeyHeld) != 0;
  const bool focused = DispListHasFocus(options) != 0;
  const bool accept = key == static_cast<int>(kKeySoftLeft) || key == static_cast<int>(kKeyMenuAlt);
  const bool cancel = key == static_cast<int>(kKeyClear) || key == static_cast<int>(kKeyBack);
  const bool softRight = key == static_cast<int>(kKeySoftRight);
  if (s->selectKind == kSelectMultiple || s->selectKind == kSelectMultipleFollow) {
    if (cancel || softRight) {
      if (focused) {
        *focusMove = 1;
        Close(drawable, close);
      } else {
        Refuse(key);
      }
      return 1;
    }
    if (accept && s->selectKind == kSelectMultipleFollow && focused) {
      s->savedFocus = options->focus;
      if (FocusedHasTarget(s)) *follow = 1;
    }
    return DispListHandleEvent(options, 1, code).used == 1 ? 1 : 0;
  }
  if (s->selectKind != kSelectPopup) {
    if (IsInlineMoveKey(key)) {
      StepWrap(options, key);
      s->savedFocus = options->focus;
      *focusMove = 1;
      return 1;
    }
    if (accept || key == static_cast<int>(kKeyStop)) return 0;
    Refuse(key);
    return 1;
  }
  if (accept) {
    if (focused) {
      s->savedFocus = options->focus;
      if (FocusedHasTarget(s)) *follow = 1;
      else *focusMove = 1;
    } else {
      options->focus = s->savedFocus;
      *focusMove = 1;
    }
    Close(drawable, close);
    return 1;
  }
  if (cancel || (softRight && held && focused)) {
    options->focus = s->savedFocus;
    *focusMove = 1;
    Close(drawable, close);
    return 1;
  }
  if (key >= '1' && key <= '9') return DispListJumpToLetter(options, key);
  if (softRight && held) {
    Refuse(key);
    return 1;
  }
  const int16_t from = options->focus;
  const int used = DispListHandleEvent(options, 1, code).used == 1 ? 1 : 0;
  PassEmptyItem(options, key == static_cast<int>(kKeyUp) || key == static_cast<int>(kKeyLeft) ||
                             key == static_cast<int>(kKeyVolumeUp));
  // The whole list again: an option's text left by the focus keeps no
  // background of its own to clear.
  if (options->focus != from) DispListDrawAll(options, nullptr);
  return used;
}

HZN32MID ListSelectSoftkeyLabel(HZN32MID drawable, int softkey) {
  HZN32Lock pinned(drawable);
  ListSelect* s = ListSelectOf(drawable);
  if (s == nullptr) return kNoMID;
  if (s->open) {
    if (DispListHasFocus(&s->options)) return DispListGetSoftkeyLabel(&s->options, softkey);
    return softkey == 0 ? Label(kLabelFixed) : EmptyLabel();
  }
  return softkey == 0 ? Label(kLabelEdit) : kNoMID;
}

int ListSelectFocusedLabel(HZN32MID drawable) {
  HZN32Lock pinned(drawable);
  ListSelect* s = ListSelectOf(drawable);
  if (s == nullptr || !s->open) return kActionSelect;
  if (!DispListHasFocus(&s->options)) return 0;
  return DispListActionCode(&s->options, 0);
}

uint32_t ListItemMarkerKind(HZN32MID drawable, uint32_t* markerKind) {
  if (!IsItemKind(TypeOf(drawable))) {
    if (markerKind != nullptr) *markerKind = 0;
    return 0;
  }
  const ButtonData* b = GetButtonData(drawable);
  if (markerKind != nullptr) *markerKind = b->markerKind;
  return b->group;
}

void ListItemUncheckGroup(HZN32MID drawable, uint32_t group, HZN32MID name) {
  const uint32_t t = TypeOf(drawable);
  if (t != kTypeListItem && t != kTypeRadio) return;
  ButtonData* b = GetButtonData(drawable);
  if (b->group != group) return;
  if (t == kTypeRadio) {
    const char* mine = Chars(b->name.get());
    const char* theirs = Chars(name);
    if ((mine == nullptr) != (theirs == nullptr)) return;
    if (mine != nullptr && std::strcmp(mine, theirs) != 0) return;
  }
  b->checked = 0;
}

HZN32MID ListItemValue(HZN32MID drawable, int valueFlag, int numberFlag) {
  if (!IsItemKind(TypeOf(drawable))) return kNoMID;
  HZN32MID value = kNoMID;
  if (valueFlag) value = layout_Neighbours().ElementAttribute(DrawableElement(drawable), "value");
  if (value == kNoMID && (!valueFlag || numberFlag)) {
    value = MemNewStringMID(std::to_string(GetButtonData(drawable)->counter).c_str());
  }
  return value;
}

int ListItemBindName(HZN32MID variables, uint16_t scope, WbxmlPos element, HZN32MID* name, HZN32MID* value,
                     int scoped) {
  *name = layout_Neighbours().ElementAttribute(element, "name");
  *value = kNoMID;
  if (*name == kNoMID) return 0;
  const char* text = Chars(*name);
  if (variables != kNoMID) {
    *value = scoped ? VarListGetScopedMID(variables, scope, text) : VarListLookupMID(variables, text);
  }
  return 1;
}
