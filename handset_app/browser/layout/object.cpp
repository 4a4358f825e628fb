/*
 * Lays out object elements and connects their drawables to the plug-in records that hold URL,
 * type, parameters and instance. The walk enters through ObjectLeaf or ObjectMinWidth,
 * ObjectLayout finds or makes the record, and ObjectFetch supplies its data, either from a request
 * the page holds or through kObjectStream. Once a record has an instance handle, the measure,
 * refresh, suspend, resume and notify calls go to its plug-in. Records are use-counted and can
 * outlive a drawable, so a later layout may pick up a saved one. Data pointers are often looked up
 * again through their handles after other calls, instead of being kept.
 */
#include "handset_app/browser/layout/object.h"

#include <cstring>
#include <string>
#include <vector>

#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/wml/interaction.h"
#include "handset_app/browser/layout/display_list.h"
#include "handset_app/browser/layout/draw_text.h"
#include "handset_app/browser/layout/drawable.h"
#include "handset_app/browser/layout/form_values.h"
#include "handset_app/browser/layout/image_ctx.h"
#include "handset_app/browser/layout/layout_constants.h"
#include "handset_app/browser/layout/layout_neighbours.h"
#include "handset_app/browser/layout/layout_util.h"
#include "handset_app/browser/layout/line_box.h"
#include "handset_app/browser/markup/content/content_types.h"
#include "handset_app/browser/markup/deck/deck_queries.h"
#include "platform/browserkit/url_resolve.h"

namespace {

// Content-type flags.
constexpr uint32_t kContentImage = 0x4;
constexpr uint32_t kContentDrawnInPage = 0x20;
constexpr uint32_t kContentInlinePlugin = 0x1000;
// Request control flags of an object fetch.
constexpr uint8_t kFetchForeground = 0x40;
constexpr uint8_t kFetchControl = 0x02;
constexpr uint8_t kFetchBypassCache = 0x80;
constexpr uint16_t kObjectNotPainted = kDrawHidden;
constexpr int32_t kObjectMinChunk = 8192;
constexpr char kPictScheme[] = "pict:";
// The compiled attribute (code page 0) that gives the text without "standby".
constexpr uint8_t kAltTextToken = 0x21;

void Assert(int line, const char* expression) {
  BrowserAssertFailed(kModuleObjects, static_cast<uint16_t>(line), expression);
}

// The array's closing zero is left out of the length, so this is a case-sensitive test of the
// first five characters.
bool IsPict(const char* url) { return url != nullptr && std::strncmp(url, kPictScheme, sizeof kPictScheme - 1) == 0; }

// Parameters and the blanks before them are cut off first: "image/gif ; a=b" becomes "image/gif ",
// then "image/gif". A null type has no flags.
uint32_t TypeFlags(const char* type) {
  if (type == nullptr) return 0;
  std::string bare = type;
  const size_t semicolon = bare.find(';');
  if (semicolon != std::string::npos) bare.erase(semicolon);
  while (!bare.empty() && (bare.back() == ' ' || bare.back() == '\t')) bare.pop_back();
  return ContentTypeGetFlags(ContentTypeFromName(bare.c_str()));
}

// Without an owner the result is 0, so tests of single flags simply read as not set.
uint32_t OwnerFlags(HZN32MID owner) {
  return owner != kNoMID ? layout_Neighbours().InteractionObjectFlags(owner) : 0;
}

bool ObjectsOff() { return layout_Neighbours().SettingGetBool("browser:disable.objects") != 0; }

// Objects are shown for a record's interaction: it is exempt or they are on.
bool ObjectsAllowed(const PluginInfo* p) {
  return (p->flags & kPluginExempt) != 0 || !ObjectsOff();
}

// The record of a drawable that is not blocked and has an instance.
PluginInfo* Running(HZN32MID drawable, HZN32MID* infoOut) {
  const HZN32MID info = ObjectPluginInfo(drawable);
  PluginInfo* p = PluginInfoOf(info);
  if (infoOut != nullptr) *infoOut = info;
  if (p == nullptr || p->blocked != 0 || p->handle == 0) return nullptr;
  return p;
}

// Sets an empty slot to a counted copy of a string.
void TakeText(KitMID* slot, HZN32MID mid) {
  // Without a text the slot keeps what it has; callers test that the slot is empty before they
  // come here.
  if (mid == kNoMID) return;
  slot->set(CountedText(static_cast<const char*>(HZN32GetMIDData(mid))));
}

// The first saved record of the page object with the URL and an element
// of 0 or this one.
HZN32MID FindSaved(HZN32MID pageObject, const char* url, WbxmlPos element) {
  // Comparing the element as well keeps two objects with one URL apart: a record saved for element
  // 120 is not given to element 340, but one saved with element 0 fits both.
  if (pageObject == kNoMID || url == nullptr) return kNoMID;
  const PluginStates* states = &static_cast<const PageObject*>(HZN32GetMIDData(pageObject))->plugins;
  for (uint32_t i = 0; i < states->count; ++i) {
    const HZN32MID info = PluginStatesAt(states, i);
    const PluginInfo* p = PluginInfoOf(info);
    if (p == nullptr) continue;
    const char* saved = KitText(p->url);
    if (saved != nullptr && std::strcmp(saved, url) == 0 && (p->element == 0 || p->element == element)) return info;
  }
  return kNoMID;
}

// Stores a record in an object drawable with one use added.
void StoreRecord(HZN32MID drawable, HZN32MID info) {
  // A drawable holds one record at most, and an occupied slot is left alone. The use added here is
  // the one ObjectRelease gives back.
  ObjectData* o = GetObjectData(drawable);
  if (o->pluginInfo) {
    Assert(__LINE__, "objData->m_pluginInfoMID == kNoMID");
    return;
  }
  PluginInfoIncUseCount(info);
  GetObjectData(drawable)->pluginInfo.set(info);
}

// The old label is released before the new one is set up. Without a text the label becomes an
// empty string, so that it can be measured and released like any other.
void SetLabel(HZN32MID drawable, HZN32MID text) {
  ObjectData* o = GetObjectData(drawable);
  DrawTextRelease(&o->image.label);
  if (text != kNoMID) {
    DrawTextInitFromMID(&GetObjectData(drawable)->image.label, text);
  } else {
    DrawTextInit(&GetObjectData(drawable)->image.label, "");
  }
}

// The returned record carries the use it was made with, which the caller has to drop after storing
// it. The strings and parameters are built first, and the record's pointer is looked up only after
// that.
HZN32MID MakeRecord(LayoutGlobals* g, WbxmlPos element, HZN32MID url) {
  HZN32MID info = PluginInfoNew(g->interaction);
  if (info == kNoMID) return kNoMID;
  int declared = 0;
  HZN32MID params = ObjectParamsFromElement(g->doc, element, &declared);
  bool has = false;
  std::string alt = ElementAttributeText(element, "standby", &has);
  const WmlDeckReader* page = g->doc != nullptr ? LayoutDocPage(g->doc) : nullptr;
  // The compiled attribute is tried only when "standby" is absent; an empty "standby" still counts
  // as given.
  if (!has && page != nullptr) has = WmlDeckAttributeText(page, element, kAltTextToken, nullptr, &alt);
  HZN32MID altText = has ? CountedText(alt.c_str()) : kNoMID;
  bool copyright = false;
  const std::string c = ElementAttributeText(element, "copyright", &copyright);
  PluginInfo* p = PluginInfoOf(info);
  p->params.set(params);
  p->altText.set(altText);
  if (declared) p->flags |= kPluginDeclared;
  if ((OwnerFlags(g->interaction) & kObjectExempt) != 0) p->flags |= kPluginExempt;
  p->element = element;
  // The record takes its own use of the URL, so ObjectLayout can drop its use whether or not a
  // record was made.
  p->url.set(HZN32MemIncUseCount(url));
  // Only the exact text "yes" sets the flag, which ObjectFetch later passes on when it files the
  // request with the page.
  if (copyright && c == "yes") p->cacheFlags = kPluginNoStore;
  // The length stays -1 until it is known; ObjectFetch replaces it with the entity's size when it
  // feeds a finished request.
  p->totalLength = -1;
  return info;
}

// The MIME type of a record from the fetches the page already holds.
void TypeFromPage(HZN32MID info, HZN32MID owner) {
  // ObjectLayout needs the type before it chooses between image and text. The key is built the
  // same way as in ObjectFetch, so it finds the request that a fetch of this URL filed.
  PluginInfo* p = PluginInfoOf(info);
  if (p->mimeType || !p->url || owner == kNoMID) return;
  const LayoutNeighbours& n = layout_Neighbours();
  const uint32_t key = n.ObjectRequestKey(owner, p->url.get(), (OwnerFlags(owner) & kObjectPage) != 0);
  const HZN32MID action = n.ObjectKidFind(owner, key);
  if (action == kNoMID) return;
  const HZN32MID type = n.ActionOriginalType(action);
  if (type != kNoMID) TakeText(&PluginInfoOf(info)->mimeType, type);
}

// ---- The object stream ----

int StreamStart(HZN32MID action, int32_t status, HZN32MID headers) {
  const int result = PluginStreamBegin(action, status, headers);
  // The headers are released after the record has had them, whatever the result; StreamData and
  // StreamEnd do likewise with the data and the action.
  layout_Neighbours().HeaderListRelease(headers);
  return result;
}

int StreamData(HZN32MID action, HZN32MID data) {
  const int result = PluginStreamData(action, data);
  if (data != kNoMID) HZN32MemDecUseCount(data);
  return result;
}

void StreamEnd(HZN32MID action) {
  PluginStreamEnd(action);
  layout_Neighbours().ActionRelease(action);
}

// ---- The walk's rows ----

void Place(LayoutGlobals* g, HZN32MID d) {
  DrawableHeader* h = DrawableAt(d);
  h->m_x = g->x;
  h->m_y = g->y;
  h->m_lineLeft = g->left;
  h->m_lineRight = g->right;
  h->m_valign = g->valign;
}

// The size an object takes when the box layout leaves it unsized: its
// plug-in's area, else its text.
void SizeUnsized(LayoutGlobals* g, HZN32MID d) {
  DrawableHeader* h = DrawableAt(d);
  // Only a drawable with both sides 0 is sized here; one given side is enough to keep the box
  // layout's result.
  if (h->m_width != 0 || h->m_height != 0) return;
  int16_t width = 0, height = 0;
  const int16_t available = static_cast<int16_t>(g->right - g->left);
  const PluginInfo* p = PluginInfoOf(ObjectPluginInfo(d));
  // ObjectMeasure asserts on a record without an instance, so the handle is tested first and the
  // label's text is measured instead.
  if (p != nullptr && p->handle != 0) {
    ObjectMeasure(d, &width, &height, available);
  } else {
    ObjectData* o = GetObjectData(d);
    int16_t x = 0, y = 0;
    TextBox box{0, 0};
    // Only text mode has stored a font in the drawable; other modes measure with the walk's
    // current style.
    const TextStyle style = o->displayMode == kObjectText ? o->font : g->style;
    DrawTextBreakLines(&o->image.label, kNoMID, &x, &y, available, &style, 0, &box, nullptr, 0, 1, 0, 0, 0x7FFF);
    width = box.width;
    height = box.height;
  }
  h = DrawableAt(d);
  h->m_width = width;
  h->m_height = height;
}

// The order matters: the drawable is placed, laid out and sized before it joins the list, because
// the line then reads its final width. On each failure the drawable is freed and the walk's
// position stays unchanged.
void ObjectLeaf(LayoutGlobals* g, ElementRef element) {
  DisplayList* dl = g->list != kNoMID ? static_cast<DisplayList*>(HZN32GetMIDData(g->list)) : nullptr;
  if (dl == nullptr) return;
  HZN32MID d = DrawableNew(nullptr, kTypeObject, element.pos);
  if (d == kNoMID) return;
  Place(g, d);
  ObjectLayout(d, g, element, 0);
  // No record means no usable URL or a failed creation, so there is nothing to show and the
  // element leaves no drawable.
  if (!GetObjectData(d)->pluginInfo) {
    DrawableFree(d, g->list);
    return;
  }
  // A declared object keeps its record in the list but takes no room.
  if (!ObjectIsDeclared(d)) SizeUnsized(g, d);
  // The list is looked up again because the layout in between may have run fetches and plug-in
  // code.
  dl = static_cast<DisplayList*>(HZN32GetMIDData(g->list));
  if (DispListAddItem(dl, d) < 0) {
    DrawableFree(d, g->list);
    return;
  }
  const DrawableHeader* h = DrawableAt(d);
  g->x = static_cast<int16_t>(g->x + h->m_width);
  // The position has already moved on, so the last argument is the room left after the object:
  // with left 0, right 200, x 20 and width 50, x becomes 70 and 130 remain.
  LineMetricsAdd(&g->line, d, static_cast<int16_t>(g->right - g->left - g->x));
}

// Measures with a throwaway drawable that never enters a list. The measuring pass makes no record
// and starts no fetch, so an object that has neither a saved record nor the page's own counts as 0
// wide.
int16_t ObjectMinWidth(LayoutGlobals* g, ElementRef element) {
  HZN32MID d = DrawableNew(nullptr, kTypeObject, element.pos);
  if (d == kNoMID) return 0;
  Place(g, d);
  ObjectLayout(d, g, element, 1);
  int16_t width = 0;
  if (GetObjectData(d)->pluginInfo) {
    SizeUnsized(g, d);
    width = DrawableAt(d)->m_width;
  }
  DrawableFree(d, kNoMID);
  return width;
}

}  // namespace

const ObjectStream kObjectStream = {StreamStart, StreamData, StreamEnd, kObjectMinChunk};

// Returns a counted handle the caller must drop, or none when "data" is missing or empty or an
// address does not resolve. With a "codebase" there are two steps: "media/" is resolved against
// the page, then "clip.gif" against that result.
HZN32MID ObjectUrl(const WmlDeckReader* page, WbxmlPos element) {
  bool has = false;
  const std::string data = ElementAttributeText(element, "data", &has);
  if (!has || data.empty()) return kNoMID;
  const LayoutNeighbours& n = layout_Neighbours();
  bool hasBase = false;
  const std::string codebase = ElementAttributeText(element, "codebase", &hasBase);
  if (!hasBase) return n.DocResolveUrl(page, data.c_str());
  HZN32MID base = n.DocResolveUrl(page, codebase.c_str());
  if (base == kNoMID) return kNoMID;
  const std::string baseText = static_cast<const char*>(HZN32GetMIDData(base));
  // The base was copied into a string above, so its handle can go before the early returns below.
  DocMemDecUseCount(base);
  // The first call has no buffer and only asks for the length; the second writes into one with
  // room for the closing zero and must report the same length.
  const long length = UrlResolve(baseText.c_str(), data.c_str(), nullptr, 0);
  if (length < 0) return kNoMID;
  std::vector<char> out(static_cast<size_t>(length) + 1);
  if (UrlResolve(baseText.c_str(), data.c_str(), out.data(), out.size()) != length) return kNoMID;
  return CountedText(out.data());
}

// Collects the chosen attributes first, then the direct "param" children in document order. The
// list starts as none and stays so when nothing is found.
HZN32MID ObjectParamsFromElement(const LayoutDoc* doc, WbxmlPos element, int* declared) {
  HZN32MID params = kNoMID;
  *declared = 0;
  for (const char* name : {"classid", "codetype", "archive", "declare"}) {
    bool has = false;
    const std::string value = ElementAttributeText(element, name, &has);
    if (!has) continue;
    PluginParamsAddText(&params, name, value.c_str());
    // The attribute's presence is what counts; its value is kept as a parameter but not looked at.
    if (std::strcmp(name, "declare") == 0) *declared = 1;
  }
  if (doc == nullptr) return params;
  const WmlDeckReader* page = LayoutDocPage(doc);
  ElementRef parent;
  parent.pos = element;
  parent.kind = kTypeObject;
  for (ElementRef child = NodeFirstChild(parent, doc); child.pos != 0; child = NodeNextSibling(child, doc)) {
    if (page == nullptr || !WmlDeckTagNamed(page, child.pos, "param")) continue;
    bool hasName = false, hasValue = false;
    const std::string name = ElementAttributeText(child.pos, "name", &hasName);
    const std::string value = ElementAttributeText(child.pos, "value", &hasValue);
    // A "param" lacking a name or a value is still added, with no handle in the missing place.
    PluginParamsAdd(&params, hasName ? CountedText(name.c_str()) : kNoMID, hasValue ? CountedText(value.c_str()) : kNoMID);
  }
  return params;
}

// Returns the request that serves the record, or none. None does not always mean failure: it also
// stands for "pict:" URLs and for a request already under way that is left to finish. A new
// request is started only when no held one may be used.
HZN32MID ObjectFetch(HZN32MID info, const ObjectStream* stream, int loading) {
  PluginInfo* p = PluginInfoOf(info);
  if (p == nullptr || !p->url) return kNoMID;
  if (IsPict(KitText(p->url))) return kNoMID;
  if (!ObjectsAllowed(p)) {
    // Marking the record failed takes it out of the idle state, so later layouts do not try the
    // fetch again.
    p->state = kPluginFailed;
    return kNoMID;
  }
  const LayoutNeighbours& n = layout_Neighbours();
  const HZN32MID owner = p->owner.get();
  const uint32_t flags = OwnerFlags(owner);
  const int ownRequest = (flags & kObjectPage) != 0 ? 1 : 0;
  const HZN32MID url = p->url.get();
  const uint32_t key = n.ObjectRequestKey(owner, url, ownRequest);
  bool reuse = true;
  // While the page loads, a finished request is reused only if the owner allows it and does not
  // force fetching. One still running, with status 0, is never doubled.
  if (loading && ((flags & kObjectReuseAllowed) == 0 || (flags & kObjectForceFetch) != 0)) {
    const HZN32MID running = n.ObjectKidFind(owner, key);
    if (running != kNoMID && n.ActionStatus(running) == 0) return kNoMID;
    reuse = false;
  }
  if (reuse) {
    const HZN32MID action = n.ObjectKidFind(owner, key);
    if (action != kNoMID) {
      const int32_t status = n.ActionStatus(action);
      const HZN32MID data = n.ActionEntity(action);
      // The mask drops the bits from 0x8000 up, so a status of 0x80C8 is read as 200 and accepted.
      const int32_t s = status & 0x7FFF;
      if (data != kNoMID && s >= 200 && s <= 300) {
        p = PluginInfoOf(info);
        if (!p->mimeType) TakeText(&p->mimeType, n.ActionOriginalType(action));
        if (!p->responseUrl) TakeText(&PluginInfoOf(info)->responseUrl, n.ActionResponseUri(action));
        p = PluginInfoOf(info);
        p->cacheFlags |= n.ActionCacheInfo(action);
        // Type, response URL, cache parameters and length all go into the record before the data
        // is fed, so they are in place when the data is handled.
        if (p->cacheFlags != 0) PluginCacheParamsAdd(info);
        PluginInfoOf(info)->totalLength = static_cast<int32_t>(HZN32GetMIDSize(data));
        PluginInfoFeedComplete(info, data);
      } else if (status != 0) {
        // A finished request without usable data fails the record; a status of 0 is still running
        // and leaves the state alone.
        PluginInfoOf(info)->state = kPluginFailed;
      }
      return action;
    }
  }
  ObjectRequest request{};
  request.interaction = owner;
  request.url = url;
  request.key = key;
  request.requestType = 0;
  request.cacheFlags = loading ? kFetchBypassCache : 0;
  request.controlFlags = kFetchForeground | kFetchControl;
  request.ownRequest = static_cast<uint8_t>(ownRequest);
  request.streamData = info;
  request.streamDataRelease = PluginInfoDecUseCount;
  request.stream = stream;
  // The request keeps the record through streamData and drops this use with streamDataRelease. The
  // use is taken before the start, so the record cannot vanish while the request runs, and is
  // given back by hand below if no request came about.
  PluginInfoIncUseCount(info);
  const HZN32MID action = n.ObjectRequestStart(&request);
  if (action == kNoMID) {
    Assert(__LINE__, "actionMID != kNoMID");
    PluginInfoDecUseCount(info);
    return kNoMID;
  }
  if (owner != kNoMID) n.InteractionLoadingObjects(owner, 1);
  // Filing the action under its key is what lets later lookups, here and in TypeFromPage, find it.
  n.ObjectKidAdd(owner, key, action, (PluginInfoOf(info)->cacheFlags & kPluginNoStore) != 0);
  return action;
}

// Destroys the running instance and fetches again as a loading page would, which bypasses the
// cache if a new request is started. The result is 1 in every case, even without a record.
int ObjectReload(HZN32MID drawable) {
  const HZN32MID info = ObjectPluginInfo(drawable);
  PluginInfo* p = PluginInfoOf(info);
  if (p == nullptr) return 1;
  const PluginInterface* plugin = PluginInfoInterface(p);
  if (plugin != nullptr && p->handle != 0) {
    const uint32_t handle = p->handle;
    // The handle is cleared before the plug-in is called, so code that looks at the record during
    // destroy finds no instance.
    p->handle = 0;
    plugin->destroy(handle, p->owner.get());
  }
  PluginInfoOf(info)->state = kPluginIdle;
  ObjectFetch(info, &kObjectStream, 1);
  return 1;
}

// The real pass finds or makes the record, picks the display mode, starts the fetch and then sizes
// the box. The measuring pass only borrows an existing record and sizes the box, leaving mode,
// label and fetch state alone. The result is 0 without a URL or record and for a declared object.
int16_t ObjectLayout(HZN32MID drawable, LayoutGlobals* g, ElementRef element, int measuring) {
  const WmlDeckReader* page = g->doc != nullptr ? LayoutDocPage(g->doc) : nullptr;
  HZN32MID url = ObjectUrl(page, element.pos);
  if (url == kNoMID) return 0;
  const HZN32MID owner = g->interaction;
  const uint32_t ownerFlags = OwnerFlags(owner);
  ObjectData* o = GetObjectData(drawable);
  // A stand-alone object page shows its own record.
  if (owner != kNoMID && !o->pluginInfo && WI(owner)->pluginInfoMID) StoreRecord(drawable, WI(owner)->pluginInfoMID.get());
  // The text is copied because the URL's handle is dropped before the end of the function.
  const std::string urlText = static_cast<const char*>(HZN32GetMIDData(url));
  HZN32MID info = GetObjectData(drawable)->pluginInfo.get();
  if (info == kNoMID) {
    // Finding the saved record keeps a plug-in instance and data already fetched across a new
    // layout of the page.
    info = FindSaved(g->pageObject, urlText.c_str(), element.pos);
    if (info != kNoMID) {
      StoreRecord(drawable, info);
      if (!measuring) {
        int declared = 0;
        HZN32MID params = ObjectParamsFromElement(g->doc, element.pos, &declared);
        // A saved record's parameters are replaced with ones read from the current document; the
        // old list is released first, as the slot is then overwritten.
        PluginParamsRelease(PluginInfoOf(info)->params.get());
        PluginInfoOf(info)->params.set(params);
      }
    }
  }
  if (measuring) {
    DocMemDecUseCount(url);
  } else {
    if (info == kNoMID) {
      info = MakeRecord(g, element.pos, url);
      if (info != kNoMID) {
        StoreRecord(drawable, info);
        // The drawable's use is the one the record was made with.
        PluginInfoDecUseCount(info);
      }
    }
    DocMemDecUseCount(url);
    if (info == kNoMID) return 0;
    // This must come before the mode is chosen: an image whose type is not yet known would
    // otherwise be set up as text.
    TypeFromPage(info, owner);
    const PluginInfo* p = PluginInfoOf(info);
    DrawableHeader* h = DrawableAt(drawable);
    o = GetObjectData(drawable);
    if ((p->flags & kPluginDeclared) != 0) {
      // A declared object is hidden and leaves the function below before any fetch, but its
      // drawable keeps the record.
      h->m_flags |= kObjectNotPainted;
    } else if ((TypeFlags(KitText(p->mimeType)) & kContentImage) != 0 || IsPict(KitText(p->url))) {
      o->target = g->link;
      o->displayMode = kObjectImage;
      o->word = 0;
      // Image and context of an earlier layout are given up and their slots emptied, so the
      // drawable does not go on using handles it has released.
      if (o->image.image) ImageStoreRelease(o->image.image.get());
      if (o->image.context) ImageCtxDiscard(o->image.context.get());
      o->image.image.set(kNoMID);
      o->image.context.set(kNoMID);
      const char* alt = KitText(p->altText);
      SetLabel(drawable, alt != nullptr ? MemNewStringMID(alt) : kNoMID);
      p = PluginInfoOf(info);
      // An image can take the focus only if it has a URL, stands outside a list and objects are
      // allowed. Text mode gets the focus further down, once there is an instance.
      if (p->url && g->listType == 0 && ObjectsAllowed(p)) DrawableAt(drawable)->m_flags |= kDrawFocusable;
    } else {
      const char* alt = KitText(p->altText);
      HZN32MID text = alt != nullptr ? MemNewStringMID(alt) : DevResourceToMID(kObjectWordResource);
      // The label text falls back from the element's own text to the resource word and then to an
      // empty string.
      if (text == kNoMID) text = MemNewStringMID("");
      SetLabel(drawable, text);
      o = GetObjectData(drawable);
      // In text mode the object is its own target, while an image takes the link around it.
      o->target = element.pos;
      o->font = g->style;
      o->word = 0;
      o->textFlag = g->blink;
      o->displayMode = kObjectText;
      if (o->image.image) Assert(__LINE__, "objData->m_imageMID == kNoMID");
      if (o->image.context) Assert(__LINE__, "objData->m_context == kNoMID");
    }
    p = PluginInfoOf(info);
    if ((p->flags & kPluginDeclared) != 0) return 0;
    // Only an idle record is fetched, so one that is loading, complete or failed is not requested
    // again by each new layout.
    if (p->state == kPluginIdle) ObjectFetch(info, &kObjectStream, (ownerFlags & kObjectPageLoading) != 0);
    // Tested after the fetch, because data the page already holds is fed to the record inside
    // ObjectFetch.
    if (PluginInfoOf(info)->handle != 0) DrawableAt(drawable)->m_flags |= kDrawFocusable;
  }
  const PluginInfo* p = PluginInfoOf(GetObjectData(drawable)->pluginInfo.get());
  // The box layout is told to use no placeholder when a plug-in runs, when text stands in for the
  // object, or when objects are switched off for it.
  const bool noPlaceholder = p != nullptr && (p->handle != 0 || GetObjectData(drawable)->displayMode == kObjectText ||
                                              !ObjectsAllowed(p));
  return layout_Neighbours().ReplacedBoxLayout(g, drawable, measuring, noPlaceholder ? 1 : 0);
}

// Both sizes are cleared first, so each early return reports 0 by 0. A blocked record is passed
// over quietly, but a missing instance is an assertion: callers must test the handle, as
// SizeUnsized does.
void ObjectMeasure(HZN32MID drawable, int16_t* width, int16_t* height, int16_t availableWidth) {
  *width = *height = 0;
  const HZN32MID info = ObjectPluginInfo(drawable);
  const PluginInfo* p = PluginInfoOf(info);
  if (p == nullptr || p->blocked != 0) return;
  if (p->handle == 0) {
    Assert(__LINE__, "pluginInfo->handle");
    return;
  }
  const PluginInterface* plugin = PluginInfoInterface(p);
  if (plugin != nullptr) plugin->measure(p->handle, p->owner.get(), width, height, availableWidth);
}

// Has the same precondition as ObjectMeasure: a record that is not blocked must already have its
// instance.
void ObjectRefresh(HZN32MID drawable, int16_t x, int16_t y, int16_t width, int16_t height, int16_t lineLeft,
                   int16_t lineRight) {
  const HZN32MID info = ObjectPluginInfo(drawable);
  const PluginInfo* p = PluginInfoOf(info);
  if (p == nullptr || p->blocked != 0) return;
  if (p->handle == 0) {
    Assert(__LINE__, "pluginInfo->handle");
    return;
  }
  const PluginInterface* plugin = PluginInfoInterface(p);
  if (plugin != nullptr) plugin->refresh(p->handle, p->owner.get(), x, y, width, height, lineLeft, lineRight);
}

void ObjectSuspend(HZN32MID drawable) {
  const ObjectData* o = GetObjectData(drawable);
  if (o == nullptr) return;
  // An image with a context has an animation to stop and no plug-in to suspend, so it also stays
  // out of the suspended bookkeeping.
  if (o->displayMode == kObjectImage && o->image.context) {
    ImageCtxStopAnimation(o->image.context.get());
    return;
  }
  const PluginInfo* p = Running(drawable, nullptr);
  const PluginInterface* plugin = PluginInfoInterface(p);
  if (p == nullptr || plugin == nullptr) return;
  plugin->suspend(p->handle, p->owner.get());
  // Reached only after a plug-in was really told to suspend; ObjectResume takes the entry back.
  PluginSuspendedAdd();
}

void ObjectResume(HZN32MID drawable, int index) {
  ObjectData* o = GetObjectData(drawable);
  if (o == nullptr) return;
  if (o->displayMode == kObjectImage && o->image.context) {
    ImageArea area{0, 0, 0, 0};
    ImageCtxAnimate(&area, o->image.image.get(), o->image.context.get(), static_cast<uint32_t>(index), 1, 0);
    // A screen check is requested only when the animation step reported an area that is not empty.
    if (area.width != 0 && area.height != 0) layout_Neighbours().UIRequestScreenCheck();
    return;
  }
  const PluginInfo* p = Running(drawable, nullptr);
  if (p == nullptr) return;
  const PluginInterface* plugin = PluginInfoInterface(p);
  // The owner is read before the plug-in runs, so the bookkeeping afterwards does not depend on
  // the record's pointer.
  const HZN32MID owner = p->owner.get();
  if (plugin == nullptr) {
    Assert(__LINE__, "pluginInfo->plugin");
    return;
  }
  plugin->resume(p->handle, owner);
  PluginSuspendedRemove(owner);
}

// A notification for a drawable without a running instance is dropped without an assertion.
void ObjectNotify(HZN32MID drawable, uint16_t code) {
  const PluginInfo* p = Running(drawable, nullptr);
  const PluginInterface* plugin = PluginInfoInterface(p);
  if (p != nullptr && plugin != nullptr) plugin->notify(p->handle, code, p->owner.get());
}

void ObjectSetVisible(HZN32MID drawable, int visible) {
  const HZN32MID info = ObjectPluginInfo(drawable);
  PluginInfo* p = PluginInfoOf(info);
  if (p == nullptr) return;
  // The first call only notes the state, without calling the plug-in. Later calls act on a change
  // alone, so repeating the same value does nothing.
  if (p->runState == kPluginRunUnknown) {
    p->runState = visible ? kPluginRunRunning : kPluginRunSuspended;
    return;
  }
  const DrawableHeader* h = DrawableAt(drawable);
  // An object without area is neither suspended nor resumed, and its noted state stays as it was.
  if (h->m_width == 0 || h->m_height == 0) return;
  if (visible && p->runState == kPluginRunSuspended) {
    // The new state is noted before the call, so a nested call with the same value finds nothing
    // left to do.
    p->runState = kPluginRunRunning;
    ObjectResume(drawable, -1);
  } else if (!visible && p->runState == kPluginRunRunning) {
    p->runState = kPluginRunSuspended;
    ObjectSuspend(drawable);
  }
}

void ObjectRelease(HZN32MID drawable, int stop) {
  ObjectData* o = GetObjectData(drawable);
  if (o == nullptr) return;
  DrawTextRelease(&o->image.label);
  // The label is zeroed after its release, and the slots below are emptied as well, so a repeated
  // release finds nothing to give back.
  std::memset(&GetObjectData(drawable)->image.label, 0, sizeof(DrawText));
  o = GetObjectData(drawable);
  if (o->image.context) {
    if (o->image.image) ImageStoreRelease(o->image.image.get());
    ImageCtxDiscard(o->image.context.get());
    o = GetObjectData(drawable);
    o->image.image.set(kNoMID);
    o->image.context.set(kNoMID);
  }
  const HZN32MID info = o->pluginInfo.get();
  if (info == kNoMID) return;
  // Stopping comes before the drawable's use is dropped, while the record is certain to exist.
  // Without stop the record simply loses this use and goes on for its other holders.
  if (stop) PluginInfoStop(info);
  GetObjectData(drawable)->pluginInfo.set(kNoMID);
  PluginInfoDecUseCount(info);
}

// Acts only if the focused item of the top window's list belongs to the element. The result is 1
// once such an object has a record, even if it has no instance to execute.
int ObjectExecuteFocused(WbxmlPos element) {
  DisplayList* dl = layout_Neighbours().TopWindowList();
  if (dl == nullptr || dl->focus < 0) return 0;
  const HZN32MID d = DispListItemAt(dl, dl->focus);
  if (d == kNoMID || DrawableAt(d)->m_element != element) return 0;
  const HZN32MID info = ObjectPluginInfo(d);
  const PluginInfo* p = PluginInfoOf(info);
  if (p == nullptr) {
    Assert(__LINE__, "pluginInfoMID != kNoMID");
    return 0;
  }
  const PluginInterface* plugin = PluginInfoInterface(p);
  if (p->handle != 0 && plugin != nullptr) plugin->execute(p->handle, p->owner.get());
  return 1;
}

int ObjectIsDeclared(HZN32MID drawable) {
  const PluginInfo* p = PluginInfoOf(ObjectPluginInfo(drawable));
  return p != nullptr && (p->flags & kPluginDeclared) != 0 ? 1 : 0;
}

int ObjectIsLoading(HZN32MID drawable) {
  const PluginInfo* p = PluginInfoOf(ObjectPluginInfo(drawable));
  // Relies on the order of the states: each one numbered below kPluginComplete counts as loading,
  // and that includes a record whose fetch has not begun if kPluginIdle is among them.
  return p != nullptr && p->state < kPluginComplete ? 1 : 0;
}

int ObjectIsInlinePlugin(HZN32MID drawable) {
  const PluginInfo* p = PluginInfoOf(ObjectPluginInfo(drawable));
  return p != nullptr && p->handle != 0 && (TypeFlags(KitText(p->mimeType)) & kContentInlinePlugin) != 0 ? 1 : 0;
}

int ObjectIsDrawnInPage(HZN32MID drawable) {
  const PluginInfo* p = PluginInfoOf(ObjectPluginInfo(drawable));
  if (p == nullptr || p->handle == 0) return 0;
  const PluginInterface* plugin = PluginInfoInterface(p);
  // A plug-in of kind 0 is drawn in the page whatever its type says; for other kinds the content
  // type's flag decides.
  if (plugin != nullptr && plugin->kind == 0) return 1;
  return (TypeFlags(KitText(p->mimeType)) & kContentDrawnInPage) != 0 ? 1 : 0;
}

int ObjectCanDraw(HZN32MID) { return 1; }

// The type check lets other functions pass in a drawable of another kind and get no record. No use
// is added, so a caller that keeps the handle must add one, as StoreRecord does.
HZN32MID ObjectPluginInfo(HZN32MID drawable) {
  const DrawableHeader* h = DrawableAt(drawable);
  if (h == nullptr || h->m_type != kTypeObject) return kNoMID;
  return GetObjectData(drawable)->pluginInfo.get();
}

void LayoutObjectHandlersInstall() {
  // Starting from the default handler keeps the entries not replaced here.
  LayoutElementHandler h = LayoutDefaultElementHandler(kTypeObject);
  h.inlineLeaf = ObjectLeaf;
  // The children are skipped in the inline layout; the "param" ones are read by
  // ObjectParamsFromElement instead.
  h.inlineLayout = SkipChildren;
  h.minWidth = ObjectMinWidth;
  LayoutSetElementHandler(kTypeObject, h);
}

void ObjectFillNeighbours(LayoutNeighbours* n) {
  n->PluginSetVisible = [](HZN32MID drawable, int visible) {
    // ObjectSetVisible would ignore a foreign drawable too, as it finds no record for it; the
    // check here settles that before the call.
    if (DrawableAt(drawable) != nullptr && DrawableAt(drawable)->m_type == kTypeObject) ObjectSetVisible(drawable, visible);
  };
  n->ObjectFocusNotify = [](HZN32MID drawable, int code) { ObjectNotify(drawable, static_cast<uint16_t>(code)); };
}
