/*
 * Feeds the fetched content of page objects to one of three plug-ins (device, null or text) and
 * keeps a counted record of each object. A stream picks the plug-in from the content type, opens
 * an instance, passes the chunks on and closes it, while PluginInfoFeedComplete does the same in
 * one call for content already at hand. The record stores a plug-in code and an instance handle,
 * and the callbacks find their instance through it. Pointers into records are looked up again
 * after calls that may allocate. Owner refreshes wait while a suspension count is above zero or
 * objects are still loading.
 */
#include "handset_app/browser/layout/plugin.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "handset_app/browser/core/base/guards.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/wml/interaction.h"
#include "handset_app/browser/layout/draw_text.h"
#include "handset_app/browser/layout/drawable.h"
#include "handset_app/browser/layout/element_kinds.h"
#include "handset_app/browser/layout/layout_constants.h"
#include "handset_app/browser/layout/layout_neighbours.h"
#include "handset_app/browser/layout/layout_util.h"
#include "handset_app/browser/layout/text_attributes.h"
#include "handset_app/browser/layout/text_draw.h"
#include "handset_app/browser/markup/content/content_types.h"

namespace {

// Stored in the record instead of a pointer to the interface. 0 is left free for "no plug-in",
// which is what a zeroed record holds.
constexpr uint32_t kCodeDevice = 1;
constexpr uint32_t kCodeNull = 2;
constexpr uint32_t kCodeText = 3;
// Content-type flag of the image kinds.
constexpr uint32_t kContentImage = 0x4;

void Assert(int line, const char* expression) {
  BrowserAssertFailed(kModulePlugins, static_cast<uint16_t>(line), expression);
}

// Gives back the one use the slot stands for and empties it; an empty slot is left as it is.
void Drop(KitMID* mid) {
  if (*mid) DocMemDecUseCount(mid->get());
  mid->set(kNoMID);
}

// Replaces a string slot by a counted copy of another string (what the
// record holds is all counted in the document budget).
void Take(KitMID* slot, HZN32MID mid) {
  // The copy is made before the old text is dropped, so `mid` may even be the text the slot holds
  // now. No handle leaves the slot empty.
  HZN32MID copy = mid != kNoMID ? CountedText(static_cast<const char*>(HZN32GetMIDData(mid))) : kNoMID;
  Drop(slot);
  slot->set(copy);
}

HZN32MID OwnerOf(const PluginInfo* p) { return p->owner.get(); }

// ---- The device plug-in ----

uint32_t DeviceBegin(HZN32MID info) {
  const PluginInfo* p = PluginInfoOf(info);
  // The device may allocate while it reads: it is given copies that
  // cannot move (the array's form, two nulls at the end).
  const uint32_t count = PluginParamsCount(p->params.get());
  // Name i sits at 2i and its value at 2i + 1. The vector gets its full size up front because
  // growing it later would move the strings and leave the c_str pointers in `params` dangling.
  std::vector<std::string> texts(2 * count);
  std::vector<DevPluginParam> params;
  for (uint32_t i = 0; i < count; ++i) {
    const PluginParam& pair = static_cast<const PluginParam*>(HZN32GetMIDData(p->params.get()))[i];
    const char* name = KitText(pair.name);
    const char* value = KitText(pair.value);
    // A missing name or value keeps an empty slot here but goes to the device as null, so the two
    // cases stay distinct.
    if (name != nullptr) texts[2 * i] = name;
    if (value != nullptr) texts[2 * i + 1] = value;
    params.push_back(DevPluginParam{name != nullptr ? texts[2 * i].c_str() : nullptr,
                                    value != nullptr ? texts[2 * i + 1].c_str() : nullptr});
  }
  // The closing pair of nulls is added only to a list with entries; without parameters the device
  // gets a null array.
  if (!params.empty()) params.push_back(DevPluginParam{nullptr, nullptr});
  const char* mime = KitText(p->mimeType);
  const char* url = KitText(p->url);
  const std::string type = mime != nullptr ? mime : "", uri = url != nullptr ? url : "";
  const int handle = CallDevPluginDataBegin(p->totalLength, mime != nullptr ? type.c_str() : nullptr,
                                            url != nullptr ? uri.c_str() : nullptr,
                                            params.empty() ? nullptr : params.data());
  // The record is looked up afresh, since the device call may have allocated and moved it.
  PluginInfoOf(info)->handle = static_cast<uint32_t>(handle);
  return static_cast<uint32_t>(handle);
}

int DeviceData(HZN32MID info, HZN32MID data) {
  const PluginInfo* p = PluginInfoOf(info);
  // No data handle is passed on as a null pointer with length 0 instead of being treated as a
  // failure.
  if (data == kNoMID) return browser_DevOps().DevPluginData(static_cast<int>(p->handle), nullptr, 0);
  // Held until the call returns, so that the block stays put while the device reads it.
  HZN32Lock lock(data);
  return browser_DevOps().DevPluginData(static_cast<int>(p->handle), HZN32GetMIDData(data),
                                        static_cast<int32_t>(HZN32GetMIDSize(data)));
}

int DeviceEnd(HZN32MID info) { return CallDevPluginDataEnd(static_cast<int>(PluginInfoOf(info)->handle)); }

// The available width stops here: the device is given just the two size pointers.
void DeviceMeasure(uint32_t handle, HZN32MID, int16_t* width, int16_t* height, int16_t) {
  layout_Neighbours().DevPluginMeasure(static_cast<int>(handle), width, height);
}
void DeviceRefresh(uint32_t handle, HZN32MID, int16_t x, int16_t y, int16_t width, int16_t height, int16_t left,
                   int16_t right) {
  layout_Neighbours().DevPluginRefresh(static_cast<int>(handle), x, y, width, height, left, right);
}
void DeviceSuspend(uint32_t handle, HZN32MID) { layout_Neighbours().DevPluginSuspend(static_cast<int>(handle)); }
void DeviceResume(uint32_t handle, HZN32MID) { browser_DevOps().DevPluginResume(static_cast<int>(handle)); }
void DeviceDestroy(uint32_t handle, HZN32MID) { browser_DevOps().DevPluginDestroy(static_cast<int>(handle)); }
void DeviceExecute(uint32_t handle, HZN32MID) { CallDevPluginExecute(static_cast<int>(handle)); }
// Among these forwards this is the one that also hands the owner on.
void DeviceNotify(uint32_t handle, uint16_t code, HZN32MID owner) {
  layout_Neighbours().DevPluginNotify(static_cast<int>(handle), code, owner);
}

// ---- The null plug-in ----

uint32_t NullBegin(HZN32MID) { return 1; }
// Content is accepted and discarded, so an image's record runs through the same states as the
// others and can end as complete. The handle of 1 stands for no memory, and the null destroy has
// nothing to free.
int NullData(HZN32MID, HZN32MID) { return 1; }
int NullEnd(HZN32MID) { return 1; }
// Writes nothing, so the caller's width and height keep the values they came with.
void NullMeasure(uint32_t, HZN32MID, int16_t*, int16_t*, int16_t) {}
void NullRefresh(uint32_t, HZN32MID, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t) {}
void NullHandle(uint32_t, HZN32MID) {}
void NullNotify(uint32_t, uint16_t, HZN32MID) {}

// ---- The text plug-in ----

struct TextInstance {
  // Holds the text until the drawable takes it over; after that the slot is empty. TextDestroy
  // releases one or the other.
  KitMID text;      // NUL-terminated
  KitMID drawable;  // the string drawable, made on first use
  uint8_t laidOut;
  // Set by TextEnd. Measuring and drawing wait for it, because making the drawable takes the text
  // away from TextData, which still needs it for further chunks.
  uint8_t complete;
  uint8_t pad[2];
};

// A text handle is the index of the instance's memory handle, and 0 means no instance.
TextInstance* InstanceOf(uint32_t handle) {
  return handle != 0 ? static_cast<TextInstance*>(HZN32GetMIDData(HZN32MIDFromIndex(handle))) : nullptr;
}

uint32_t TextBegin(HZN32MID) {
  HZN32MID instance = DocMemAllocMID(sizeof(TextInstance));
  if (instance == kNoMID) return 0;
  // Zeroed before any slot is set, so both handle slots start empty and `complete` starts at 0.
  std::memset(HZN32GetMIDData(instance), 0, sizeof(TextInstance));
  // Starting with an empty string lets TextData measure the kept text with strlen from the first
  // chunk on.
  HZN32MID text = CountedText("");
  if (text == kNoMID) {
    DocMemFreeMID(instance);
    return 0;
  }
  // The instance is looked up again because CountedText allocated in between.
  static_cast<TextInstance*>(HZN32GetMIDData(instance))->text.set(text);
  return HZN32MIDIndex(instance);
}

int TextData(HZN32MID info, HZN32MID data) {
  TextInstance* t = InstanceOf(PluginInfoOf(info)->handle);
  if (t == nullptr || !t->text) return 0;
  if (data == kNoMID) return 1;
  HZN32MID text = t->text.get();
  // Measured up to the first NUL, not from the handle's size. After a chunk "ab", NUL, "cd" the
  // kept length is 2, so a next chunk "ef" overwrites what followed the NUL and gives "abef".
  const uint32_t kept = static_cast<uint32_t>(std::strlen(static_cast<const char*>(HZN32GetMIDData(text))));
  uint32_t length = HZN32GetMIDSize(data);
  // A chunk ending in a NUL adds no second one.
  if (length > 0 && static_cast<const uint8_t*>(HZN32GetMIDData(data))[length - 1] == 0) --length;
  // Caps the whole text, not the chunk: with 10 bytes of room left, a 50-byte chunk adds its first
  // 10. Once the limit is reached, later chunks are dropped but still answered with 1, so the
  // stream goes on.
  length = std::min(length, kPluginTextLimit - kept);
  if (length == 0) return 1;
  if (DocMemResizeMID(text, kept + length + 1) != 0) return 0;
  t = InstanceOf(PluginInfoOf(info)->handle);
  // Fetched after the resize, which may have moved the text.
  char* out = static_cast<char*>(HZN32GetMIDData(text));
  std::memcpy(out + kept, HZN32GetMIDData(data), length);
  out[kept + length] = '\0';
  // An embedded NUL ends the text where it stands.
  return 1;
}

int TextEnd(HZN32MID info) {
  TextInstance* t = InstanceOf(PluginInfoOf(info)->handle);
  if (t == nullptr) return 0;
  t->complete = 1;
  return 1;
}

// The instance's string drawable, made and laid out for a width.
HZN32MID TextDrawable(uint32_t handle, int16_t availableWidth) {
  TextInstance* t = InstanceOf(handle);
  // The layout is done once. Later calls get the same drawable back, whatever width they pass.
  if (t->drawable) return t->drawable.get();
  HZN32MID d = DrawableNew(nullptr, kTypeString, 0);
  if (d == kNoMID) return kNoMID;
  t = InstanceOf(handle);
  StringData* s = GetStringData(d);
  FontRecordDefault(kKindText, 0, &s->style);
  // The drawable takes the text over.
  DrawTextInitFromMID(&s->run, t->text.get());
  // Emptied without giving back a use, since the text now belongs to the drawable. From here on
  // TextData finds no text and answers 0.
  t->text.set(kNoMID);
  int16_t x = 0, y = 0;
  TextBox box{0, 0};
  const TextStyle style = s->style;
  DrawTextBreakLines(&s->run, kNoMID, &x, &y, availableWidth, &style, 0, &box, nullptr, 0, 0, 0, 0, 0x7FFF);
  DrawableHeader* h = DrawableAt(d);
  h->m_width = box.width;
  h->m_height = box.height;
  // The line bounds are kept relative to the drawable's own left edge; TextRefresh shifts them to
  // the place on the page.
  h->m_lineLeft = 0;
  h->m_lineRight = availableWidth;
  t = InstanceOf(handle);
  t->drawable.set(d);
  t->laidOut = 1;
  return d;
}

void TextMeasure(uint32_t handle, HZN32MID, int16_t* width, int16_t* height, int16_t availableWidth) {
  *width = *height = 0;
  const TextInstance* t = InstanceOf(handle);
  // Until the stream has ended the size stays 0 by 0.
  if (t == nullptr || !t->complete) return;
  HZN32MID d = TextDrawable(handle, availableWidth);
  if (d == kNoMID) return;
  *width = DrawableAt(d)->m_width;
  *height = DrawableAt(d)->m_height;
}

void TextRefresh(uint32_t handle, HZN32MID, int16_t x, int16_t y, int16_t width, int16_t height, int16_t left,
                 int16_t right) {
  const TextInstance* t = InstanceOf(handle);
  if (t == nullptr || !t->complete) return;
  // This width matters only if no measure has laid the text out before.
  HZN32MID d = TextDrawable(handle, static_cast<int16_t>(right - left));
  if (d == kNoMID) return;
  // The header and string pointers below are used across device and drawing calls, so the drawable
  // is locked for as long as they live.
  HZN32Lock lock(d);
  DrawableHeader* h = DrawableAt(d);
  const int16_t savedLeft = h->m_lineLeft, savedRight = h->m_lineRight;
  // With stored bounds of 0 to 200 and x = 16, the text is drawn between 16 and 216.
  h->m_lineLeft = static_cast<int16_t>(h->m_lineLeft + x);
  h->m_lineRight = static_cast<int16_t>(h->m_lineRight + x);
  // Keeps text that is larger than the object's box from painting outside it. The returned value
  // restores the former clip after the draw.
  const int clip = browser_DevOps().DevPushClipRect(x, y, width, height);
  const StringData* s = GetStringData(d);
  DrawTextArgs args;
  args.origin = TextPoint{x, y};
  args.box = TextBox{width, height};
  DrawTextDraw(&s->run, &s->style, args);
  browser_DevOps().DevPopClipRect(clip);
  // Put back so that the next refresh starts from the relative bounds; otherwise each draw would
  // add x once more.
  h->m_lineLeft = savedLeft;
  h->m_lineRight = savedRight;
}

void TextDestroy(uint32_t handle, HZN32MID) {
  TextInstance* t = InstanceOf(handle);
  if (t == nullptr) return;
  if (t->drawable) {
    // The drawable's text is counted: it goes back to the budget first.
    HZN32MID d = t->drawable.get();
    DrawText* run = &GetStringData(d)->run;
    HZN32MID text = run->m_textMID.get();
    // Taken out of the run before DrawableFree, so that the text is not released a second time
    // with the drawable.
    run->m_textMID.set(kNoMID);
    if (text != kNoMID) DocMemDecUseCount(text);
    DrawableFree(d, kNoMID);
  } else if (t->text) {
    // No drawable was made, so the instance itself still holds the text.
    DocMemDecUseCount(t->text.get());
  }
  DocMemFreeMID(HZN32MIDFromIndex(handle));
}

void TextHandle(uint32_t, HZN32MID) {}

// ---- Deferred refresh ----

uint8_t g_suspended = 0;
// A single flag for the whole module: however many refreshes are asked for while suspended, one is
// made at the end, for the owner given to the PluginSuspendedRemove call that ends the suspension.
int g_refreshPending = 0;

// "image/gif ; q=1" becomes "image/gif": parameters are cut at the first semicolon, then trailing
// blanks go. Null gives an empty string.
std::string BareType(const char* type) {
  std::string t = type != nullptr ? type : "";
  const size_t semicolon = t.find(';');
  if (semicolon != std::string::npos) t.erase(semicolon);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
  return t;
}

// The value of a parameter of a header value ("boundary"), unquoted; empty
// when absent.
std::string HeaderParameter(const char* value, const char* name) {
  if (value == nullptr) return {};
  const std::string v = value;
  const size_t n = std::strlen(name);
  // The search starts at the first semicolon, so the main value itself is not taken for a
  // parameter.
  size_t at = v.find(';');
  while (at != std::string::npos) {
    size_t p = at + 1;
    while (p < v.size() && (v[p] == ' ' || v[p] == '\t')) ++p;
    // The name is matched without regard to case and must be followed directly by "=", so
    // "boundary2=x" does not match "boundary". The size test comes first to keep v[p + n] inside
    // the string.
    if (v.size() - p > n && strncasecmp(v.c_str() + p, name, n) == 0 && v[p + n] == '=') {
      p += n + 1;
      std::string out;
      if (p < v.size() && v[p] == '"') {
        // A quoted value may hold semicolons: `; boundary="a;b"` gives a;b. Without a closing
        // quote the rest of the header is taken.
        const size_t end = v.find('"', p + 1);
        return v.substr(p + 1, end == std::string::npos ? std::string::npos : end - p - 1);
      }
      while (p < v.size() && v[p] != ';' && v[p] != ' ' && v[p] != '\t') out += v[p++];
      return out;
    }
    at = v.find(';', p);
  }
  return {};
}

// A "Content-Length" value in decimal; -1 (unknown) when there is none,
// it holds no digits or it does not fit.
int32_t ContentLength(const char* text) {
  if (text == nullptr) return -1;
  errno = 0;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  // The upper bound is the largest int32_t, which keeps the cast exact and -1 free to mean
  // unknown. "1234 bytes" gives 1234, while "-5" wraps to a huge value and counts as unknown.
  if (end == text || errno == ERANGE || value > 0x7FFFFFFFul) return -1;
  return static_cast<int32_t>(value);
}

int StatusOk(int32_t status) {
  // Only the low 15 bits are compared, so 0x80C8 counts as 200. Both ends of the range, 200 and
  // 300, pass.
  const int32_t s = status & 0x7FFF;
  return s >= 200 && s <= 300 ? 1 : 0;
}

// Fails the record of an action with a result; 0 for the stream.
int FailStream(HZN32MID action, HZN32MID info, int32_t result) {
  PluginStreamFail(action, info, result);
  return 0;
}

}  // namespace

// Turns the record's cache flags into parameters, the form in which a plug-in gets to see them. It
// has to run before dataBegin, because DeviceBegin hands the list over there.
void PluginCacheParamsAdd(HZN32MID info) {
  PluginInfo* p = PluginInfoOf(info);
  const uint32_t flags = p->cacheFlags;
  // Worked on in a local because the first addition may create the list; the handle is then stored
  // in a record looked up afresh.
  HZN32MID params = p->params.get();
  if ((flags & kPluginNoStore) != 0) PluginParamsAddText(&params, "no-store", "true");
  if ((flags & kPluginNoTransfer) != 0) PluginParamsAddText(&params, "no-transfer", "true");
  PluginInfoOf(info)->params.set(params);
}

// The three tables are told apart by address in PluginInfoSetInterface, so code must point to
// these objects and not to copies of them.
const PluginInterface kDevicePlugin = {1,           DeviceBegin,   DeviceData,   DeviceEnd,     DeviceMeasure, DeviceRefresh,
                                       DeviceSuspend, DeviceResume, DeviceDestroy, DeviceExecute, DeviceNotify};
const PluginInterface kNullPlugin = {0,          NullBegin,  NullData,   NullEnd,    NullMeasure, NullRefresh,
                                     NullHandle, NullHandle, NullHandle, NullHandle, NullNotify};
const PluginInterface kTextPlugin = {0,          TextBegin,  TextData,    TextEnd,    TextMeasure, TextRefresh,
                                     TextHandle, TextHandle, TextDestroy, TextHandle, NullNotify};

// The result points into the handle's memory. Look it up again after a call that may allocate, as
// the block can move.
PluginInfo* PluginInfoOf(HZN32MID info) {
  return info != kNoMID ? static_cast<PluginInfo*>(HZN32GetMIDData(info)) : nullptr;
}

const PluginInterface* PluginInfoInterface(const PluginInfo* info) {
  if (info == nullptr) return nullptr;
  switch (info->plugin) {
    case kCodeDevice: return &kDevicePlugin;
    case kCodeNull: return &kNullPlugin;
    case kCodeText: return &kTextPlugin;
    default: return nullptr;
  }
}

// A pointer other than the three tables, null included, is stored as 0, which reads back as no
// plug-in.
void PluginInfoSetInterface(PluginInfo* info, const PluginInterface* plugin) {
  info->plugin = plugin == &kDevicePlugin ? kCodeDevice
                 : plugin == &kNullPlugin ? kCodeNull
                 : plugin == &kTextPlugin ? kCodeText
                                          : 0;
}

HZN32MID PluginInfoNew(HZN32MID owner) {
  HZN32MID info = DocMemAllocMID(sizeof(PluginInfo));
  if (info == kNoMID) return kNoMID;
  std::memset(HZN32GetMIDData(info), 0, sizeof(PluginInfo));
  // The owner is set without adding a use, so the record alone does not keep its owner alive.
  PluginInfoOf(info)->owner.set(owner);
  return info;
}

void PluginInfoIncUseCount(HZN32MID info) {
  if (info == kNoMID) {
    Assert(__LINE__, "pluginInfoMID != kNoMID");
    return;
  }
  HZN32MemIncUseCount(info);
}

// Gives back one use. The last one closes the instance, then releases the parameters and texts,
// and frees the record at the end.
void PluginInfoDecUseCount(HZN32MID info) {
  if (info == kNoMID) {
    Assert(__LINE__, "pluginInfoMID != kNoMID");
    return;
  }
  if (HZN32MemGetUseCount(info) > 1) {
    HZN32MemDecUseCount(info);
    return;
  }
  PluginInfo* p = PluginInfoOf(info);
  const PluginInterface* plugin = PluginInfoInterface(p);
  if (plugin != nullptr && p->handle != 0) {
    const uint32_t handle = p->handle;
    // Cleared before the call, so that code reached from destroy finds no instance to close a
    // second time.
    p->handle = 0;
    // No owner is passed on this path, unlike in PluginInfoStop.
    plugin->destroy(handle, kNoMID);
    p = PluginInfoOf(info);
  }
  PluginParamsRelease(p->params.get());
  p = PluginInfoOf(info);
  p->params.set(kNoMID);
  Drop(&p->altText);
  Drop(&p->mimeType);
  Drop(&p->url);
  Drop(&p->responseUrl);
  std::memset(static_cast<void*>(p), 0, sizeof *p);
  DocMemFreeMID(info);
}

const PluginInterface* PluginInterfaceForTypeText(const char* type) {
  if (type == nullptr) return nullptr;
  int external = 0;
  // The device is asked first and with the full type, parameters included, so it takes precedence
  // over the built-in plug-ins even for images and text.
  if (browser_DevOps().DevGetPluginType(type, &external) != 0) return &kDevicePlugin;
  const std::string bare = BareType(type);
  // The content type table is searched by the bare name, so parameters are cut off first. The
  // "text/" test below looks at the start only and can use the full type.
  if ((ContentTypeGetFlags(ContentTypeFromName(bare.c_str())) & kContentImage) != 0) return &kNullPlugin;
  if (std::strncmp(type, "text/", 5) == 0) return &kTextPlugin;
  return nullptr;
}

const PluginInterface* PluginInterfaceForType(HZN32MID type) {
  if (type == kNoMID) return nullptr;
  // Copied out because the device call may allocate and move the handle's text.
  const std::string text = static_cast<const char*>(HZN32GetMIDData(type));
  return PluginInterfaceForTypeText(text.c_str());
}

// Closes the instance and returns the record to idle, but keeps its texts and parameters for
// whoever else holds a use.
void PluginInfoStop(HZN32MID info) {
  if (info == kNoMID) {
    Assert(__LINE__, "pluginInfoMID != kNoMID");
    return;
  }
  PluginInfo* p = PluginInfoOf(info);
  const PluginInterface* plugin = PluginInfoInterface(p);
  const HZN32MID owner = OwnerOf(p);
  if (plugin != nullptr && p->handle != 0) {
    const uint32_t handle = p->handle;
    p->handle = 0;
    plugin->destroy(handle, owner);
    p = PluginInfoOf(info);
  }
  p->handle = 0;
  p->state = kPluginIdle;
  // The owner gives up its use only if this is still its current record. The slot is cleared first
  // because the release may free the record, so a caller without a use of its own must not touch
  // `info` afterwards.
  if (owner != kNoMID && WI(owner)->pluginInfoMID.get() == info) {
    WI(owner)->pluginInfoMID.set(kNoMID);
    PluginInfoDecUseCount(info);
  }
}

void PluginInfoSuspend(HZN32MID info) {
  const PluginInfo* p = PluginInfoOf(info);
  const PluginInterface* plugin = PluginInfoInterface(p);
  // A record whose instance has not started, or is already closed, is skipped.
  if (plugin != nullptr && p->handle != 0) plugin->suspend(p->handle, OwnerOf(p));
}

void PluginInfoResume(HZN32MID info) {
  const PluginInfo* p = PluginInfoOf(info);
  const PluginInterface* plugin = PluginInfoInterface(p);
  if (plugin != nullptr && p->handle != 0) plugin->resume(p->handle, OwnerOf(p));
}

// Runs begin, data and end in one go for content that is already complete. Returns the instance
// handle, or 0 with the record marked failed.
uint32_t PluginInfoFeedComplete(HZN32MID info, HZN32MID data) {
  PluginInfo* p = PluginInfoOf(info);
  if (p == nullptr) return 0;
  // A running instance is returned as it is, and `data` is not fed to it again.
  if (p->handle != 0) return p->handle;
  const PluginInterface* plugin = PluginInfoInterface(p);
  // A plug-in chosen earlier is kept; the type decides only when the record has none.
  if (plugin == nullptr) {
    plugin = PluginInterfaceForType(p->mimeType.get());
    p = PluginInfoOf(info);
    PluginInfoSetInterface(p, plugin);
  }
  if (plugin == nullptr) {
    p->state = kPluginFailed;
    return 0;
  }
  const uint32_t handle = plugin->dataBegin(info);
  p = PluginInfoOf(info);
  if (handle != 0) {
    // Stored before the data call, because the plug-ins' data and end functions read the handle
    // from the record.
    p->handle = handle;
    if (plugin->data(info, data) != 0 && plugin->dataEnd(info) != 0) {
      p = PluginInfoOf(info);
      p->state = kPluginComplete;
      return handle;
    }
    p = PluginInfoOf(info);
    // As in PluginInfoStop, the record forgets the handle before the half-fed instance is
    // destroyed.
    p->handle = 0;
    plugin->destroy(handle, OwnerOf(p));
    p = PluginInfoOf(info);
  }
  p->state = kPluginFailed;
  p->handle = 0;
  return 0;
}

// ---- Lists of records ----

void PluginStatesAdd(PluginStates* states, HZN32MID info) {
  if (info == kNoMID) {
    Assert(__LINE__, "pluginInfoMID != kNoMID");
    return;
  }
  const uint32_t size = (states->count + 1) * sizeof(KitMID);
  if (!states->info) {
    HZN32MID list = DocMemAllocMID(size);
    if (list == kNoMID) return;
    states->info.set(list);
  } else if (DocMemResizeMID(states->info.get(), size) != 0) {
    // If the block cannot grow, the list and its count stay as they were, and no use of the record
    // has been taken yet.
    return;
  }
  // The list holds a use of its own for each entry, which PluginStatesRelease gives back.
  PluginInfoIncUseCount(info);
  static_cast<KitMID*>(HZN32GetMIDData(states->info.get()))[states->count].set(info);
  ++states->count;
}

void PluginStatesRetain(PluginStates* states) {
  // Adds a use to the list block as a whole. The records keep the single use the list has on them,
  // however many holders share it.
  if (states->count != 0 && states->info) HZN32MemIncUseCount(states->info.get());
}

void PluginStatesRelease(PluginStates* states) {
  if (!states->info) {
    states->count = 0;
    return;
  }
  HZN32MID list = states->info.get();
  const uint32_t held = HZN32GetMIDSize(list) / sizeof(KitMID);
  if (states->count != held) Assert(__LINE__, "states->count == (GetMIDSize(states->info)/sizeof(MID))");
  if (HZN32MemGetUseCount(list) > 1) {
    HZN32MemDecUseCount(list);
    return;
  }
  // Should the count and the block size disagree, the smaller one limits the loop, so nothing past
  // the block is read.
  const uint32_t n = std::min(states->count, held);
  for (uint32_t i = 0; i < n; ++i) {
    // The list is looked up on each round, since releasing a record frees memory and may run a
    // plug-in's destroy.
    const HZN32MID info = static_cast<const KitMID*>(HZN32GetMIDData(list))[i].get();
    if (info != kNoMID) PluginInfoDecUseCount(info);
  }
  DocMemFreeMID(list);
  states->info.set(kNoMID);
  states->count = 0;
}

HZN32MID PluginStatesAt(const PluginStates* states, uint32_t index) {
  if (!states->info || index >= states->count) return kNoMID;
  // The index is checked against the block's real size as well as the count.
  if (index >= HZN32GetMIDSize(states->info.get()) / sizeof(KitMID)) return kNoMID;
  return static_cast<const KitMID*>(HZN32GetMIDData(states->info.get()))[index].get();
}

// ---- Parameter lists ----

void PluginParamsAdd(HZN32MID* list, HZN32MID name, HZN32MID value) {
  // No separate counter exists: the number of pairs is the block size divided by the pair size, so
  // growing the block is what adds an entry.
  const uint32_t count = PluginParamsCount(*list);
  const uint32_t size = (count + 1) * sizeof(PluginParam);
  int ok = 1;
  if (*list == kNoMID) {
    *list = DocMemAllocMID(size);
    ok = *list != kNoMID;
  } else {
    ok = DocMemResizeMID(*list, size) == 0;
  }
  if (!ok) {
    // The pair is dropped; the list keeps what it had.
    if (name != kNoMID) DocMemDecUseCount(name);
    if (value != kNoMID) DocMemDecUseCount(value);
    return;
  }
  PluginParam* pairs = static_cast<PluginParam*>(HZN32GetMIDData(*list));
  pairs[count].name.set(name);
  pairs[count].value.set(value);
}

void PluginParamsAddText(HZN32MID* list, const char* name, const char* value) {
  PluginParamsAdd(list, name != nullptr ? CountedText(name) : kNoMID, value != nullptr ? CountedText(value) : kNoMID);
}

uint32_t PluginParamsCount(HZN32MID list) {
  return list != kNoMID ? HZN32GetMIDSize(list) / sizeof(PluginParam) : 0;
}

void PluginParamsRelease(HZN32MID list) {
  if (list == kNoMID) return;
  // While others share the list only the count goes down; the names and values are released with
  // its last use.
  if (HZN32MemGetUseCount(list) > 1) {
    HZN32MemDecUseCount(list);
    return;
  }
  const uint32_t n = PluginParamsCount(list);
  for (uint32_t i = 0; i < n; ++i) {
    PluginParam* pair = static_cast<PluginParam*>(HZN32GetMIDData(list)) + i;
    if (pair->name) DocMemDecUseCount(pair->name.get());
    if (pair->value) DocMemDecUseCount(pair->value.get());
  }
  DocMemFreeMID(list);
}

// The caller owns the array and frees it with delete[]. The texts are not copied, so the pointers
// hold only while the list's handles live and stay in place. Null means an empty list or no memory
// for the array.
DevPluginParam* PluginParamsToArray(HZN32MID list) {
  const uint32_t n = PluginParamsCount(list);
  if (n == 0) return nullptr;
  DevPluginParam* out = new (std::nothrow) DevPluginParam[n + 1];
  if (out == nullptr) return nullptr;
  const PluginParam* pairs = static_cast<const PluginParam*>(HZN32GetMIDData(list));
  for (uint32_t i = 0; i < n; ++i) {
    out[i].name = KitText(pairs[i].name);
    out[i].value = KitText(pairs[i].value);
  }
  out[n].name = nullptr;
  out[n].value = nullptr;
  return out;
}

// ---- Streams ----

int PluginStreamBegin(HZN32MID action, int32_t status, HZN32MID headers) {
  // The checks run from cheap to costly and each failure ends the stream, so a plug-in instance is
  // opened only for a permitted, successful and typed response.
  const LayoutNeighbours& n = layout_Neighbours();
  const HZN32MID info = n.ActionStreamData(action);
  if (info == kNoMID) return 0;
  if (n.SettingGetBool("browser:disable.objects") != 0) return FailStream(action, info, kPluginRefused);
  if (!StatusOk(status)) return FailStream(action, info, status);
  // Asked with nothing to add, this tells whether the document budget is already used up.
  if (DocMemWouldExceed(0, 0) != 0) return FailStream(action, info, kPluginNoRoom);
  const HZN32MID responseUri = n.ActionResponseUri(action);
  if (responseUri != kNoMID) Take(&PluginInfoOf(info)->responseUrl, responseUri);
  const char* lengthText = n.HeaderValue(headers, "Content-Length");
  const int32_t length = ContentLength(lengthText);
  const char* typeText = n.HeaderValue(headers, "Content-Type");
  // Without a type no plug-in can be chosen, so the object is refused.
  if (typeText == nullptr) return FailStream(action, info, kPluginRefused);
  // Kept as a private copy, as the allocations below might move the header text.
  const std::string type = typeText;
  PluginInfo* p = PluginInfoOf(info);
  // Flags already in the record stay set; those of this response are added to them.
  p->cacheFlags |= n.ActionCacheInfo(action);
  p->totalLength = length;
  const HZN32MID owner = OwnerOf(p);
  // 0x1 is kObjectPage: an object shown on a page of its own gets the auto-play parameter, but
  // only if it brought no parameters itself.
  if (owner != kNoMID && (n.InteractionObjectFlags(owner) & 0x1) != 0 && !p->params) {
    HZN32MID params = kNoMID;
    PluginParamsAddText(&params, "vuda-auto-play", "true");
    PluginInfoOf(info)->params.set(params);
  }
  HZN32MID mime = CountedText(type.c_str());
  p = PluginInfoOf(info);
  p->state = kPluginStarted;
  Drop(&p->mimeType);
  p->mimeType.set(mime);
  const PluginInterface* plugin = PluginInterfaceForTypeText(type.c_str());
  p = PluginInfoOf(info);
  // Stored before the null test, so a refused type leaves code 0 in the record and not the plug-in
  // of an earlier fetch.
  PluginInfoSetInterface(p, plugin);
  if (plugin == nullptr) return FailStream(action, info, kPluginRefused);
  if (p->cacheFlags != 0) PluginCacheParamsAdd(info);
  // A type such as "multipart/mixed; boundary=xyz" also reaches the plug-in as the parameter
  // "boundary" with the value "xyz".
  const std::string boundary = HeaderParameter(type.c_str(), "boundary");
  if (!boundary.empty()) {
    HZN32MID params = PluginInfoOf(info)->params.get();
    PluginParamsAddText(&params, "boundary", boundary.c_str());
    PluginInfoOf(info)->params.set(params);
  }
  p = PluginInfoOf(info);
  if (p->handle != 0) {
    const uint32_t handle = p->handle;
    p->handle = 0;
    plugin->destroy(handle, OwnerOf(p));
  }
  const uint32_t handle = plugin->dataBegin(info);
  PluginInfoOf(info)->handle = handle;
  // A handle of 0 means the plug-in could not start, for example when the text plug-in finds no
  // memory for its instance.
  if (handle == 0) return FailStream(action, info, kPluginRefused);
  return 1;
}

int PluginStreamData(HZN32MID action, HZN32MID data) {
  const HZN32MID info = layout_Neighbours().ActionStreamData(action);
  PluginInfo* p = PluginInfoOf(info);
  if (p == nullptr) {
    Assert(__LINE__, "pluginInfoMID != kNoMID");
    return 0;
  }
  p->state = kPluginReceiving;
  const PluginInterface* plugin = PluginInfoInterface(p);
  // A plug-in that answers 0 to a chunk fails the whole stream, and the 0 returned here goes back
  // to the stream's caller.
  if (plugin == nullptr || plugin->data(info, data) == 0) return FailStream(action, info, kPluginRefused);
  return 1;
}

int PluginStreamEnd(HZN32MID action) {
  const LayoutNeighbours& n = layout_Neighbours();
  const HZN32MID info = n.ActionStreamData(action);
  PluginInfo* p = PluginInfoOf(info);
  if (p == nullptr) {
    Assert(__LINE__, "pluginInfoMID != kNoMID");
    // The action's proxy is released even without a record, so this early exit does not leave it
    // held.
    n.ActionReleaseProxy(action);
    return 0;
  }
  const PluginInterface* plugin = PluginInfoInterface(p);
  int result = 0;
  // The order matters: a record that has already failed gets no dataEnd, and the action's status
  // is looked at only after the plug-in has accepted the end.
  if (plugin != nullptr && p->state != kPluginFailed && plugin->dataEnd(info) != 0 &&
      StatusOk(n.ActionStatus(action))) {
    p = PluginInfoOf(info);
    const HZN32MID owner = OwnerOf(p);
    // Counted down before PluginRefreshOwner below, which does nothing while the owner still has
    // objects loading.
    if (owner != kNoMID) n.InteractionLoadingObjects(owner, -1);
    p->state = kPluginComplete;
    if (owner != kNoMID) n.ObjectKidComplete(owner, p->url.get(), p->altText.get(), p->totalLength);
    PluginRefreshOwner(owner);
    result = 1;
  } else {
    PluginStreamFail(action, info, kPluginRefused);
  }
  n.ActionReleaseProxy(action);
  return result;
}

// Ends the action with the given result and marks the record failed. The owner's loading count
// goes down here too, so a failed object does not hold back the page's refresh.
void PluginStreamFail(HZN32MID action, HZN32MID info, int32_t result) {
  const LayoutNeighbours& n = layout_Neighbours();
  // The result is stored in the action before its client is told that it is done.
  n.ActionSetStatus(action, result);
  n.ActionReleaseProxy(action);
  n.ActionClientDone(action, 0);
  PluginInfo* p = PluginInfoOf(info);
  if (p == nullptr) {
    Assert(__LINE__, "pluginInfoMID != kNoMID");
    return;
  }
  p->state = kPluginFailed;
  const HZN32MID owner = OwnerOf(p);
  if (owner != kNoMID) n.InteractionLoadingObjects(owner, -1);
  PluginRefreshOwner(owner);
}

// ---- Deferred refresh ----

void PluginRefreshOwner(HZN32MID owner) {
  // While suspended, the request is only noted, whichever owner it names.
  if (g_suspended != 0) {
    g_refreshPending = 1;
    return;
  }
  if (owner == kNoMID) return;
  const LayoutNeighbours& n = layout_Neighbours();
  // A change of 0 just reads the count. With three objects loading, their ends leave 2, 1 and 0,
  // and only the third one refreshes the page.
  if (n.InteractionLoadingObjects(owner, 0) > 0) return;
  n.UIRefreshContent(owner);
}

// Drops a noted refresh without carrying it out.
void PluginRefreshReset() {
  g_suspended = 0;
  g_refreshPending = 0;
}

void PluginSuspendedAdd() {
  // Stops at 255, because wrapping round to 0 would read as not suspended.
  if (g_suspended < 0xFF) ++g_suspended;
}

void PluginSuspendedRemove(HZN32MID owner) {
  if (g_suspended > 0) --g_suspended;
  // After two additions and a refresh request, the first removal leaves 1 and does nothing; the
  // second reaches 0 and makes the refresh.
  if (g_suspended == 0 && g_refreshPending != 0) {
    // Cleared first, so that a request made during the refresh is not wiped out afterwards.
    g_refreshPending = 0;
    PluginRefreshOwner(owner);
  }
}

uint8_t PluginSuspendedCount() { return g_suspended; }
int PluginRefreshPending() { return g_refreshPending; }
