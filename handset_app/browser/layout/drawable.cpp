#include "handset_app/browser/layout/drawable.h"

#include <cstring>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/entry/text_entry.h"
#include "handset_app/browser/core/navbase/timers.h"
#include "handset_app/browser/layout/element_boxes.h"
#include "handset_app/browser/layout/image_ctx.h"
#include "handset_app/browser/layout/input.h"
#include "handset_app/browser/layout/layout_constants.h"
#include "handset_app/browser/markup/autofill/autofill_store.h"
#include "handset_app/browser/layout/layout_neighbours.h"
#include "handset_app/browser/layout/layout_util.h"
#include "handset_app/browser/layout/list_select.h"
#include "handset_app/browser/layout/plugin.h"

namespace {

constexpr uint32_t kHeaderBytes = sizeof(DrawableHeader);

bool IsHidden(uint32_t k) { return k >= kTypeInputHidden && k <= kTypeInputHiddenReset; }
bool IsImageKind(uint32_t k) {
  return k == kTypeImage || k == kTypeButton || k == kTypeReset || k == kTypeSubmit || k == kTypeLabelledButton;
}
bool IsButtonKind(uint32_t k) { return k == kTypeCheckBox || k == kTypeRadio || k == kTypeListItem; }
bool IsStringKind(uint32_t k) {
  switch (k) {
    case kTypeKey: case kTypeBackground: case kTypeSpan: case kTypeHighlight: case kTypeHrule:
    case kTypeProgress: case kTypeImage: case kTypeButton: case kTypeReset: case kTypeSubmit:
    case kTypeLabelledButton: case kTypeInput: case kTypeCheckBox: case kTypeRadio: case kTypeListItem:
    case kTypeInputHidden: case kTypeInputHiddenSubmit: case kTypeInputHiddenReset: case kTypeMarquee:
    case kTypeListSelect: case kTypeObject: case kTypeMarker: case kTypeNothing:
      return false;
    default:
      return true;
  }
}

// The kind-specific part when the drawable is of an accepted kind and
// large enough to hold it; else the assertion and null.
template <typename T>
T* Part(HZN32MID drawable, bool accepted, const char* assertion) {
  if (drawable == kNoMID) return nullptr;
  auto* header = static_cast<DrawableHeader*>(HZN32GetMIDData(drawable));
  if (header == nullptr) return nullptr;
  if (!accepted || HZN32GetMIDSize(drawable) < kHeaderBytes + sizeof(T)) {
    BrowserAssertFailed(kModuleDrawables, static_cast<uint16_t>(__LINE__), assertion);
    return nullptr;
  }
  return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(header) + kHeaderBytes);
}

void ReleaseImage(KitMID* context, KitMID* image) {
  const LayoutNeighbours& n = layout_Neighbours();
  n.ImageCtxDiscard(context->get());
  context->set(kNoMID);
  n.ImageStoreRelease(image->get());
  image->set(kNoMID);
}

}  // namespace

DrawableHeader* DrawableAt(HZN32MID drawable) {
  if (drawable == kNoMID || HZN32GetMIDSize(drawable) < kHeaderBytes) return nullptr;
  return static_cast<DrawableHeader*>(HZN32GetMIDData(drawable));
}

uint32_t DrawableDataSize(uint32_t kind) {
  switch (kind) {
    case kTypeKey: return sizeof(KeyData);
    case kTypeBackground: case kTypeSpan: return sizeof(BoxData);
    case kTypeHighlight: return sizeof(HighlightData);
    case kTypeHrule: return sizeof(HruleData);
    case kTypeProgress: return sizeof(ProgressData);
    case kTypeInput: return sizeof(InputData);
    case kTypeMarquee: return sizeof(MarqueeData);
    case kTypeListSelect: return sizeof(ListSelectData);
    case kTypeObject: return sizeof(ObjectData);
    case kTypeBackSound: return sizeof(BackSoundData);
    case kTypeMarker: case kTypeNothing: return 0;
    default: break;
  }
  if (IsImageKind(kind)) return sizeof(ImageData);
  if (IsButtonKind(kind)) return sizeof(ButtonData);
  if (IsHidden(kind)) return sizeof(HiddenData);
  return sizeof(StringData);
}

HZN32MID DrawableNew(const LayoutPen* pen, uint32_t kind, WbxmlPos element) {
  const uint32_t size = kHeaderBytes + DrawableDataSize(kind);
  HZN32MID mid = DocMemAllocMID(size);
  if (mid == kNoMID) return kNoMID;
  std::memset(HZN32GetMIDData(mid), 0, size);
  DrawableHeader* h = DrawableAt(mid);
  h->m_type = kind;
  h->m_element = element;
  if (pen != nullptr) {
    h->m_float = pen->floatCode;
    h->m_valign = pen->valign;
    h->m_x = pen->x;
    h->m_y = pen->y;
    h->m_flags = pen->insideMarquee ? kDrawInMarquee : 0;
    h->m_block = pen->block;
    h->m_sequence = pen->elementCount;
    h->m_lineLeft = pen->leftIndent;
    h->m_lineRight = pen->rightLimit;
    h->m_tabIndex = pen->tabIndex;
  }
  return mid;
}

void DrawableRelease(HZN32MID drawable, HZN32MID) {
  DrawableHeader* h = DrawableAt(drawable);
  if (h == nullptr) return;
  const LayoutNeighbours& n = layout_Neighbours();
  const uint32_t k = h->m_type;
  switch (k) {
    case kTypeKey: case kTypeHighlight: case kTypeHrule: case kTypeInputHidden: case kTypeInputHiddenSubmit:
    case kTypeInputHiddenReset: case kTypeTableFrame: case kTypeMarker: case kTypeNothing:
      return;
    case kTypeBackground: case kTypeSpan:
      // The box record's image context and image-store entry are the layout's.
      BoxRelease(drawable);
      return;
    case kTypeProgress: {
      ProgressData* p = GetProgressData(drawable);
      HZN32MemDecUseCount(p->source.get());
      p->source.set(kNoMID);
      return;
    }
    case kTypeInput: {
      InputData* d = GetInputData(drawable);
      EntryDestroy(d->entry.get());
      d->entry.set(kNoMID);
      DrawTextRelease(&d->run);
      HZN32MemDecUseCount(d->autofillKey.get());
      d->autofillKey.set(kNoMID);
      AutofillReleaseValues(d->autofill.get());
      d->autofill.set(kNoMID);
      if (d->autolist.get() != kNoMID) n.DispListClear(HZN32GetMIDData(d->autolist.get()));
      HZN32MemDecUseCount(d->autolist.get());
      d->autolist.set(kNoMID);
      return;
    }
    case kTypeMarquee: {
      MarqueeData* m = GetMarqueeData(drawable);
      if (m->timer != 0) TimerCancel(m->timer);
      m->timer = 0;
      return;
    }
    case kTypeListSelect:
      n.DispListClear(GetListSelectData(drawable)->bytes);
      return;
    case kTypeObject: {
      ObjectData* o = GetObjectData(drawable);
      DrawTextRelease(&o->image.label);
      ReleaseImage(&o->image.context, &o->image.image);
      o = GetObjectData(drawable);
      if (o->pluginInfo) PluginInfoDecUseCount(o->pluginInfo.get());
      GetObjectData(drawable)->pluginInfo.set(kNoMID);
      return;
    }
    case kTypeBackSound: {
      BackSoundData* b = GetBackSoundData(drawable);
      if (b->plugin != 0) browser_DevOps().DevPluginDestroy(static_cast<int>(b->plugin));
      b->plugin = 0;
      return;
    }
    default:
      break;
  }
  if (IsImageKind(k)) {
    ImageData* d = GetImageData(drawable);
    DrawTextRelease(&d->label);
    ReleaseImage(&d->context, &d->image);
  } else if (IsButtonKind(k)) {
    ButtonData* d = GetButtonData(drawable);
    HZN32MemDecUseCount(d->name.get());
    d->name.set(kNoMID);
    ReleaseImage(&d->context, &d->image);
    DrawTextRelease(&d->marker);
  } else if (IsStringKind(k)) {
    StringData* s = reinterpret_cast<StringData*>(reinterpret_cast<uint8_t*>(h) + kHeaderBytes);
    if (HZN32GetMIDSize(drawable) >= kHeaderBytes + sizeof(StringData)) DrawTextRelease(&s->run);
  }
}

void DrawableFree(HZN32MID drawable, HZN32MID list) {
  if (drawable == kNoMID) return;
  DrawableRelease(drawable, list);
  DocMemFreeMID(drawable);
}

KeyData* GetKeyData(HZN32MID d) { return Part<KeyData>(d, TypeOf(d) == kTypeKey, "draw->m_type == kTypeKey"); }
HruleData* GetHruleData(HZN32MID d) {
  return Part<HruleData>(d, TypeOf(d) == kTypeHrule, "draw->m_type == kTypeHrule");
}
HiddenData* GetHiddenData(HZN32MID d) {
  return Part<HiddenData>(d, IsHidden(TypeOf(d)),
                          "draw->m_type == kTypeInputHidden || draw->m_type == kTypeInputHiddenSubmit || "
                          "draw->m_type == kTypeInputHiddenReset");
}
ProgressData* GetProgressData(HZN32MID d) {
  return Part<ProgressData>(d, TypeOf(d) == kTypeProgress, "draw->m_type == kTypeProgress");
}
ButtonData* GetButtonData(HZN32MID d) { return Part<ButtonData>(d, IsButtonKind(TypeOf(d)), "!\"wrong type\""); }
ListSelectData* GetListSelectData(HZN32MID d) {
  return Part<ListSelectData>(d, TypeOf(d) == kTypeListSelect, "draw->m_type == kTypeListSelect");
}
ImageData* GetImageData(HZN32MID d) {
  const uint32_t k = TypeOf(d);
  return Part<ImageData>(d, IsImageKind(k) || k == kTypeObject, "!\"wrong type\"");
}
InputData* GetInputData(HZN32MID d) {
  return Part<InputData>(d, TypeOf(d) == kTypeInput, "draw->m_type == kTypeInput");
}
MarqueeData* GetMarqueeData(HZN32MID d) {
  return Part<MarqueeData>(d, TypeOf(d) == kTypeMarquee, "draw->m_type == kTypeMarquee");
}
HighlightData* GetHighlightData(HZN32MID d) {
  return Part<HighlightData>(d, TypeOf(d) == kTypeHighlight, "draw->m_type == kTypeHighlight");
}
StringData* GetStringData(HZN32MID d) {
  return Part<StringData>(d, TypeOf(d) == kTypeString, "draw->m_type == kTypeString");
}
ObjectData* GetObjectData(HZN32MID d) {
  return Part<ObjectData>(d, TypeOf(d) == kTypeObject, "draw->m_type == kTypeObject");
}
BoxData* GetBoxData(HZN32MID d) {
  const uint32_t k = TypeOf(d);
  return Part<BoxData>(d, k == kTypeBackground || k == kTypeSpan,
                       "draw->m_type == kTypeBackground || draw->m_type == kTypeSpan");
}
BackSoundData* GetBackSoundData(HZN32MID d) {
  return Part<BackSoundData>(d, TypeOf(d) == kTypeBackSound, "draw->m_type == kTypeBackSound");
}

HZN32MID GetInputEntry(HZN32MID drawable) {
  InputData* d = GetInputData(drawable);
  return d != nullptr ? d->entry.get() : kNoMID;
}

DrawText* DrawableRun(HZN32MID drawable) {
  const uint32_t k = TypeOf(drawable);
  if (k == kTypeInput) {
    InputData* d = GetInputData(drawable);
    return d != nullptr ? &d->run : nullptr;
  }
  if (k == kTypeString) {
    StringData* s = GetStringData(drawable);
    return s != nullptr ? &s->run : nullptr;
  }
  return nullptr;
}

uint16_t DrawableStringExtra(HZN32MID drawable) {
  if (TypeOf(drawable) != kTypeString) return 0;
  StringData* s = GetStringData(drawable);
  return s != nullptr ? s->words[0] : 0;
}

int DrawableSameBlock(HZN32MID drawable, uint16_t value) {
  const DrawableHeader* h = DrawableAt(drawable);
  return h != nullptr && h->m_block == value ? 1 : 0;
}

void DrawableInvalidate(HZN32MID, int) {
  BrowserAssertFailed(kModuleDrawables, static_cast<uint16_t>(__LINE__),
                      "!\"This build should not be invalidating\"");
}

int DrawableFocusColour(HZN32MID drawable, uint32_t* colour) {
  const uint32_t k = TypeOf(drawable);
  const uint32_t* c = nullptr;
  if (k == kTypeKey) c = &GetKeyData(drawable)->focusColour;
  else if (k == kTypeHighlight) c = &GetHighlightData(drawable)->focusColour;
  else if (k == kTypeString) c = &GetStringData(drawable)->focusColour;
  else if (IsImageKind(k) || k == kTypeObject) c = &GetImageData(drawable)->focusColour;
  else if (k == kTypeInput) c = &GetInputData(drawable)->linkColour;
  else if (IsButtonKind(k)) c = &GetButtonData(drawable)->focusColour;
  if (c == nullptr) return 0;
  *colour = *c;
  return 1;
}

WbxmlPos DrawableElement(HZN32MID drawable) {
  const DrawableHeader* h = DrawableAt(drawable);
  if (h == nullptr) return kWbxmlNoElement;
  if (h->m_type == kTypeKey) return GetKeyData(drawable)->element;
  if (h->m_type == kTypeString) return GetStringData(drawable)->link;
  if (h->m_type == kTypeImage) return GetImageData(drawable)->link;
  return h->m_element;
}

WbxmlPos DrawableForm(HZN32MID drawable) {
  const uint32_t k = TypeOf(drawable);
  if (k == kTypeInput) return GetInputData(drawable)->form;
  if (IsButtonKind(k)) return GetButtonData(drawable)->form;
  if (IsHidden(k)) return GetHiddenData(drawable)->form;
  if (k == kTypeListSelect) {
    const ListSelect* s = ListSelectOf(drawable);
    return s != nullptr ? s->form : kWbxmlNoElement;
  }
  if (k == kTypeButton || k == kTypeReset || k == kTypeSubmit || k == kTypeLabelledButton)
    return GetImageData(drawable)->form;
  return kWbxmlNoElement;
}

int layout_ButtonActivate(HZN32MID drawable, int*, int*, int*) {
  if (!IsButtonKind(TypeOf(drawable))) return 0;
  ButtonData* b = GetButtonData(drawable);
  b->checked = b->checked ? 0 : 1;
  return 0;
}

int DrawableCheckedState(HZN32MID drawable) {
  return IsButtonKind(TypeOf(drawable)) ? GetButtonData(drawable)->checked : 0;
}

int DrawableTakesKeys(HZN32MID drawable) {
  const uint32_t k = TypeOf(drawable);
  return k == kTypeObject || k == kTypeInput || k == kTypeImage ? 1 : 0;
}

int DrawableIsCheckable(HZN32MID drawable) {
  const DrawableHeader* h = DrawableAt(drawable);
  if (h == nullptr || h->m_type != kTypeListItem) return 0;
  const uint32_t kind = GetButtonData(drawable)->markerKind;
  return (h->m_flags & kDrawFocusable) != 0 && (h->m_flags & kDrawMarked) != 0 && (kind == kSelectMultiple || kind == kSelectRadio) ? 1 : 0;
}

int DrawableIsFormatted(HZN32MID drawable) {
  return TypeOf(drawable) == kTypeListItem && GetButtonData(drawable)->markerKind == kSelectRadio ? 1 : 0;
}

int DrawableInRange(HZN32MID drawable, int32_t a, int32_t b) {
  const DrawableHeader* h = DrawableAt(drawable);
  return h != nullptr && a <= h->m_y && h->m_y <= b ? 1 : 0;
}

namespace {

bool LinkContext(uint32_t kind) { return kind <= 6 || kind == 17; }

// Lays a string's run out at the pen; the height.
int16_t LayoutStringRun(HZN32MID drawable, LayoutPen* pen, int strip) {
  StringData* s = GetStringData(drawable);
  DrawableHeader* h = DrawableAt(drawable);
  int16_t x = pen->x, y = pen->y;
  TextBox box{};
  DrawTextBreakLines(&s->run, kNoMID, &x, &y, pen->rightLimit, &s->style, pen->leftIndent, &box, nullptr, 0,
                     pen->singleLine, strip, 0, 0);
  h->m_width = box.width;
  h->m_height = box.height;
  h->m_slack = static_cast<int16_t>(pen->rightLimit - x);
  pen->x = x;
  return box.height;
}

}  // namespace

int16_t DrawableCreate(LayoutPen* pen, WbxmlPos element, uint32_t code, HZN32MID list, int16_t* outWidth) {
  const uint32_t kind = code == kElementSpace ? kTypeString : code;
  if (kind == kTypeHrule) {
    BrowserAssertFailed(kModuleDrawables, static_cast<uint16_t>(__LINE__), "0");
    return 0;
  }
  if (kind == kTypeNothing) return 0;
  HZN32MID d = DrawableNew(pen, kind, element);
  if (d == kNoMID) return 0;
  const LayoutNeighbours& n = layout_Neighbours();
  if (list != kNoMID && element != kWbxmlNoElement) n.DispListAddFragment(list, element);
  if (pen != nullptr) pen->elementCount++;
  int16_t height = 0;
  DrawableHeader* h = DrawableAt(d);
  if (IsHidden(kind)) {
    h->m_flags = static_cast<uint16_t>((h->m_flags & ~kDrawFocusable) | kDrawHidden);
  } else if (kind == kTypeBackSound) {
    h->m_flags |= kDrawHidden;
  } else if (kind == kTypeInput && pen != nullptr) {
    height = InputCreate(pen, d, list);
    h = DrawableAt(d);
  } else if (kind == kTypeMarker) {
    h->m_flags = static_cast<uint16_t>((h->m_flags & ~kDrawFocusable) | kDrawHidden | kDrawMarker);
  } else if (kind == kTypeListSelect) {
    ListSelectCreate(d, pen != nullptr && pen->select != nullptr ? *pen->select : ListSelectSetup{});
  } else if (IsButtonKind(kind)) {
    // The element was registered above.
    ListItemCreate(d, pen != nullptr && pen->item != nullptr ? *pen->item : ListItemSetup{}, kNoMID);
  } else if (IsStringKind(kind) && pen != nullptr) {
    h->m_type = kTypeString;
    StringData* s = GetStringData(d);
    s->inMarquee = pen->insideMarquee ? 1 : 0;
    s->blink = pen->insideMarquee || !pen->singleLine ? static_cast<uint8_t>(pen->blink != 0) : 0;
    s->style = pen->style;
    uint32_t colour = 0;
    if (n.DispListLinkColour(list, &colour)) s->focusColour = colour;
    HZN32MID text = kNoMID;
    if (code == kElementSpace) text = MemNewStringMID(" ");
    else if (element != kWbxmlNoElement) text = n.ElementText(element, (pen->style.flags & kTextPreformatted) != 0);
    if (text == kNoMID) {
      text = pen->pendingText;
      pen->pendingText = kNoMID;
    }
    DrawTextInitFromMID(&s->run, text);
    s->link = pen->link;
    if (pen->link != kWbxmlNoElement) {
      if (!pen->plainLink) s->style.flags |= kTextLink;
      if ((h->m_flags & kDrawHidden) != 0 || LinkContext(pen->linkKind)) h->m_flags |= kDrawFocusable;
    }
    h = DrawableAt(d);
    height = LayoutStringRun(d, pen, code != kElementSpace);
    h = DrawableAt(d);
  }
  if (pen != nullptr && ((pen->contextFlags & kContextDisabled) != 0 ||
                         (element != kWbxmlNoElement && n.ElementHasAttribute(element, "disabled")))) {
    h->m_flags = static_cast<uint16_t>((h->m_flags & ~kDrawFocusable) | kDrawDisabled);
    if (IsStringKind(kind)) GetStringData(d)->style.flags |= kTextDisabled;
  }
  if (outWidth != nullptr) *outWidth = h->m_width;
  if (list == kNoMID) {
    DrawableFree(d, list);
    return height;
  }
  if (pen != nullptr && pen->tabIndex > 0) n.DispListRaiseTabIndex(list, pen->tabIndex);
  const int index = n.DispListAppend(list, d);
  if (index < 0) {
    DrawableFree(d, list);
    return height;
  }
  if (kind == kTypeBackSound) n.DispListSetBackSound(list, index);
  return height;
}

void DrawableAnimate(HZN32MID drawable, int start, uint32_t value) {
  DrawableHeader* h = DrawableAt(drawable);
  if (h == nullptr || (!start && h->m_type != kTypeBackSound) || (h->m_flags & kDrawAnimating) != 0) return;
  h->m_flags |= kDrawAnimating;
  if (h->m_type == kTypeMarquee) {
    MarqueeData* m = GetMarqueeData(drawable);
    m->timer = TimerSetByIndex(m->stepTime, kTimerFuncMarquee2, value);
  } else if (h->m_type == kTypeString) {
    if (GetStringData(drawable)->blink) layout_Neighbours().BlinkStart(drawable);
  } else if (h->m_type == kTypeBackSound) {
    const uint32_t plugin = GetBackSoundData(drawable)->plugin;
    if (plugin != 0) browser_DevOps().DevPluginResume(static_cast<int>(plugin));
  } else if (IsImageKind(h->m_type)) {
    // An animated picture shows its next frame after this one's delay.
    ImageCtxStartAnimation(GetImageData(drawable)->context.get(), value);
  }
}

void DrawableStopAnimation(HZN32MID drawable) {
  DrawableHeader* h = DrawableAt(drawable);
  if (h == nullptr || (h->m_flags & kDrawAnimating) == 0) return;
  h->m_flags = static_cast<uint16_t>(h->m_flags & ~kDrawAnimating);
  if (h->m_type == kTypeMarquee) {
    MarqueeData* m = GetMarqueeData(drawable);
    if (m->timer != 0) TimerCancel(m->timer);
    m->timer = 0;
    m->steps = 0;
  } else if (h->m_type == kTypeString) {
    if (GetStringData(drawable)->blink) layout_Neighbours().BlinkStop(drawable);
  } else if (IsImageKind(h->m_type)) {
    ImageCtxStopAnimation(GetImageData(drawable)->context.get());
  }
}

int DrawableVisible(HZN32MID drawable, int32_t scroll, int32_t height, int32_t offset) {
  const DrawableHeader* h = DrawableAt(drawable);
  if (h == nullptr || (h->m_flags & kDrawHidden) != 0) return 0;
  if (h->m_type == kTypeString && GetStringData(drawable)->run.m_numBreaks == 0) return 0;
  const int32_t top = h->m_y + offset;
  const int32_t bottom = top + h->m_height;
  return top < -scroll + height && bottom > -scroll ? 1 : 0;
}
