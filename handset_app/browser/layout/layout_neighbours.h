// What the drawables ask of the display list and of the page layout that
// sits above them. The display list and the layout install their entries
// at init; until then each entry does the least its callers need.
#pragma once

#include <cstdint>
#include <cstring>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/core/mem/mem.h"
#include "platform/browserkit/wbxml_reader.h"

struct DisplayList;
struct LayoutDoc;
struct ObjectRequest;
struct LayoutGlobals;
struct WmlDeckReader;

// The height of a line of the default text style, measured.
int16_t layout_MeasuredLineHeight(int16_t kind);
// The select action of a check box, radio button or list item: its checked
// state toggles; 0 for every kind.
int layout_ButtonActivate(HZN32MID drawable, int* redraw, int* moveOn, int* heightChange);
// The interactions' URL of the document an interaction shows.
HZN32MID layout_InteractionUrl(HZN32MID interaction);
// Paints a drawable with the display list's drawing parameters by its
// type's drawing rule.
void layout_DrawableDraw(HZN32MID drawable, const void* params);

// Flags of an image requested for showing.
inline constexpr uint32_t kRequestCopyrighted = 0x1;
inline constexpr uint32_t kRequestFreshOrUncached = 0x2;
inline constexpr uint32_t kRequestReload = 0x4;

struct LayoutNeighbours {
  // The margins (pixels taken by floating boxes) on the left and right of
  // a line at y; none by default.
  void (*DispListLineMargins)(HZN32MID list, int16_t y, int16_t* left, int16_t* right) =
      [](HZN32MID, int16_t, int16_t* left, int16_t* right) {
        *left = 0;
        *right = 0;
      };
  // Fills a box with the page background.
  void (*FillBackground)(int16_t x, int16_t y, int16_t width, int16_t height) = [](int16_t, int16_t, int16_t,
                                                                                   int16_t) {};
  // Appends a drawable to a display list; its index, -1 when it was not
  // taken (the caller then releases it).
  int (*DispListAppend)(HZN32MID list, HZN32MID drawable) = [](HZN32MID, HZN32MID) { return -1; };
  // The display list's link colour; 0 when it has none.
  int (*DispListLinkColour)(HZN32MID list, uint32_t* colour) = [](HZN32MID, uint32_t*) { return 0; };
  // Raises the display list's largest tab index to the value.
  void (*DispListRaiseTabIndex)(HZN32MID list, int32_t tabIndex) = [](HZN32MID, int32_t) {};
  // Releases what a display list record holds (a select's options, an
  // input's suggestions).
  void (*DispListClear)(void* list) = [](void*) {};
  // Releases an image context and an image-store entry.
  void (*ImageCtxDiscard)(HZN32MID context) = [](HZN32MID) {};
  void (*ImageStoreRelease)(HZN32MID image) = [](HZN32MID) {};
  // Records an element's "id" (and "name") as a fragment target.
  void (*DispListAddFragment)(HZN32MID list, uint32_t element) = [](HZN32MID, uint32_t) {};
  // Records the drawable at an index as the page's back sound.
  void (*DispListSetBackSound)(HZN32MID list, int index) = [](HZN32MID, int) {};
  // The text content of an element as a new string handle; none.
  HZN32MID (*ElementText)(uint32_t element, int preformatted) = [](uint32_t, int) -> HZN32MID { return nullptr; };
  // Whether an element carries an attribute.
  int (*ElementHasAttribute)(uint32_t element, const char* name) = [](uint32_t, const char*) { return 0; };
  // The display list's drawables: their count and the one at an index.
  int (*DispListCount)(HZN32MID list) = [](HZN32MID) { return 0; };
  HZN32MID (*DispListItem)(HZN32MID list, int index) = [](HZN32MID, int) -> HZN32MID { return nullptr; };
  // The focused drawable's index, -1 none; focusing an index and then
  // stepping by a key (210 up, 211 down, 0 none).
  int (*DispListFocusIndex)(HZN32MID list) = [](HZN32MID) { return -1; };
  void (*DispListFocusAt)(HZN32MID list, int index, int key) = [](HZN32MID, int, int) {};
  // The page's scroll offset (the top of the visible area in page
  // coordinates) and height; scrolls so that a band of the page is shown.
  int32_t (*DispListVisibleTop)(HZN32MID list) = [](HZN32MID) -> int32_t { return 0; };
  int32_t (*DispListVisibleHeight)(HZN32MID list) = [](HZN32MID) -> int32_t { return 0x7FFF; };
  void (*DispListShowBand)(HZN32MID list, int32_t top, int32_t bottom) = [](HZN32MID, int32_t, int32_t) {};
  // Redraws the page.
  void (*DispListRedraw)(HZN32MID list) = [](HZN32MID) {};
  // Starts and stops a string's blinking with the window manager.
  void (*BlinkStart)(HZN32MID drawable) = [](HZN32MID) {};
  void (*BlinkStop)(HZN32MID drawable) = [](HZN32MID) {};
  // The layout block (table) a drawable lies in; -1 for none.
  int (*LayoutBlockOf)(const DisplayList* list, int index) = [](const DisplayList*, int) { return -1; };
  // The line height of a window kind's default text style; by default
  // measured in the default style.
  int16_t (*DefaultLineHeight)(int16_t kind) = layout_MeasuredLineHeight;
  // Tells an image or object drawable whether it is shown.
  void (*PluginSetVisible)(HZN32MID drawable, int visible) = [](HZN32MID, int) {};
  // Tells an object it got (1) or lost (2) the focus.
  void (*ObjectFocusNotify)(HZN32MID drawable, int code) = [](HZN32MID, int) {};
  // A boolean setting; false when absent.
  int (*SettingGetBool)(const char* name) = [](const char*) { return 0; };
  // Draws one drawable with the list's drawing parameters: by its type's
  // drawing rule.
  void (*DrawableDraw)(HZN32MID drawable, const void* params) = layout_DrawableDraw;
  // The line-scroll distance the window manager read ("browser:scroll.pixels"); 0 none.
  int32_t (*ScrollPixels)() = []() -> int32_t { return 0; };
  // Whether the top window lets the focus leave a list at its end.
  int (*TopWindowAllowsLeave)() = [] { return 0; };
  // Restarts the window manager's key-repeat timer.
  void (*UIKeyRepeatStart)() = [] {};
  // The window manager's focus marquee timer.
  int (*UIMarqueeRunning)() = [] { return 0; };
  void (*UIMarqueeStart)(int index) = [](int) {};
  void (*UIMarqueeStop)() = [] {};
  // Whether an element is bound to an access key.
  int (*AccessKeyBound)(const DisplayList* list, WbxmlPos element, int key) = [](const DisplayList*, WbxmlPos, int) { return 0; };
  // The card timer: its remaining time taken (the timer cancelled; 0 for
  // none), and started again.
  int32_t (*CardTimerTake)() = []() -> int32_t { return 0; };
  void (*CardTimerRestart)(int32_t ms) = [](int32_t) {};
  // Asks the window manager to look at the screen again.
  void (*UIRequestScreenCheck)() = [] {};
  // The height of a built-in picture; 0 when missing.
  int16_t (*PictureHeight)(int picture) = [](int) -> int16_t { return 0; };
  // The select element a list item belongs to; none by default.
  WbxmlPos (*ListItemSelect)(HZN32MID item) = [](HZN32MID) -> WbxmlPos { return 0; };
  // The horizontal margin of the default text style.
  int16_t (*FontMargin)() = []() -> int16_t { return 0; };
  // Whether the text entry of an input reports a mode update, and the
  // label it gives for a soft-key level (a new string handle; none).
  int (*EntryModeUpdate)(HZN32MID entry) = [](HZN32MID) { return 0; };
  HZN32MID (*EntryLabel)(HZN32MID entry, int level) = [](HZN32MID, int) -> HZN32MID { return nullptr; };
  // A focused drawable's own activation (an input enters entry mode, a
  // select opens, a check box toggles): 1 taken; what it asks for after.
  int (*DrawableActivate)(HZN32MID drawable, int* redraw, int* moveOn, int* heightChange) = layout_ButtonActivate;
  // A focused drawable's own key handling: 1 taken, with a height change
  // and a focus step (+1, 0, -1).
  int (*DrawableHandleKey)(HZN32MID drawable, int key, int* heightChange, int* step) =
      [](HZN32MID, int, int*, int*) { return 0; };
  // Resets a control to its initial value; the change of its height.
  int (*DrawableReset)(DisplayList* list, HZN32MID drawable) = [](DisplayList*, HZN32MID) { return 0; };
  // Whether an element is a textarea (its content is its initial text).
  int (*ElementIsTextarea)(WbxmlPos element) = [](WbxmlPos) { return 0; };
  // An input's remembered values: loaded at creation, refreshed after an
  // edit, the list opened under the field (at a focus rectangle; 1 when
  // shown) and closed (1 when a chosen value was copied into the field),
  // and the list's keys (1 used). None by default.
  void (*AutofillLoad)(HZN32MID input) = [](HZN32MID) {};
  void (*AutofillRefresh)(HZN32MID input) = [](HZN32MID) {};
  int (*AutofillOpen)(HZN32MID input, int16_t x, int16_t y, int16_t width, int16_t height) =
      [](HZN32MID, int16_t, int16_t, int16_t, int16_t) { return 0; };
  int (*AutofillClose)(HZN32MID input) = [](HZN32MID) { return 0; };
  int (*AutofillHandleEvent)(HZN32MID input, uint16_t eventClass, uint32_t code) = [](HZN32MID, uint16_t, uint32_t) {
    return 0;
  };
  // A URL resolved against the page's base, as a new counted handle; by
  // default the URL as it stands.
  HZN32MID (*DocResolveUrl)(const WmlDeckReader* page, const char* url) = [](const WmlDeckReader*,
                                                                             const char* url) -> HZN32MID {
    if (url == nullptr) return kNoMID;
    const size_t n = std::strlen(url) + 1;
    HZN32MID mid = DocMemAllocMID(static_cast<uint32_t>(n));
    if (mid != kNoMID) std::memcpy(HZN32GetMIDData(mid), url, n);
    return mid;
  };
  // The URL of the document an interaction shows (not a new handle).
  HZN32MID (*InteractionGetEffectiveUrlMID)(HZN32MID interaction) = layout_InteractionUrl;
  // The response cache's handle of a URL, -1 when it holds none.
  int32_t (*CacheLookupUrl)(const char* url, uint32_t key, int allowExpired) = [](const char*, uint32_t,
                                                                                 int) -> int32_t { return -1; };
  // Whether a URL is a "tel:" URL; none is.
  int (*UrlIsTelScheme)(const char* url) = [](const char*) { return 0; };
  // Whether an object names a device picture the device does not have.
  int (*ObjectIsLocalPicture)(WbxmlPos object, const WmlDeckReader* page) = [](WbxmlPos, const WmlDeckReader*) {
    return 0;
  };
  // An element's attribute as a new string handle; none.
  HZN32MID (*ElementAttribute)(WbxmlPos element, const char* name) = [](WbxmlPos, const char*) -> HZN32MID {
    return nullptr;
  };
  // The page told once that memory ran out.
  void (*LayoutMemoryRanOut)(DisplayList* list) = [](DisplayList*) {};
  // Opens and closes the box of a table cell that made none (its width
  // given); the box's display-list index, -1 for none.
  int (*LayoutCellBoxAdd)(LayoutGlobals* globals, WbxmlPos cell, uint8_t kind, int16_t width) =
      [](LayoutGlobals*, WbxmlPos, uint8_t, int16_t) { return -1; };
  // The lists' partner: an image value's picture requested from its URL
  // (an image-store handle and its content type; none).
  HZN32MID (*ImageValueRequest)(LayoutGlobals* globals, WbxmlPos element, const char* url, const char** type) =
      [](LayoutGlobals*, WbxmlPos, const char*, const char**) -> HZN32MID { return nullptr; };
  // What an element adds inline through its partners: a do element laid
  // out as a labelled button; an element's children laid out indented (1
  // when done; 0 leaves them to the walk).
  void (*ButtonElementLayout)(LayoutGlobals* globals, WbxmlPos element) = [](LayoutGlobals*, WbxmlPos) {};
  int (*ChildrenLayoutIndented)(LayoutGlobals* globals, WbxmlPos element) = [](LayoutGlobals*, WbxmlPos) { return 0; };
  // The window manager around a layout: a page begun and ended, the
  // page's actions (up to 22 element positions; fresh when new), the top
  // window's flags, the soft keys refreshed from the navigation commands.
  void (*UIPageBegin)(DisplayList* list) = [](DisplayList*) {};
  void (*UIPageEnd)(DisplayList* list) = [](DisplayList*) {};
  void (*UISetActions)(DisplayList* list, const uint32_t* actions, int count, int fresh) =
      [](DisplayList*, const uint32_t*, int, int) {};
  void (*UISetTopWindowFlags)(int flags) = [](int) {};
  void (*UISoftkeysRefresh)() = [] {};
  // The running select counter of the browser's globals back to 0.
  void (*SelectCounterReset)() = [] {};
  // The page's style collection: the previous one while the page's sheets
  // are unchanged, else a new one (the previous released); none by default.
  HZN32MID (*StyleCollect)(const WmlDeckReader* page, HZN32MID previous, int kind, int unchangedSwitch) =
      [](const WmlDeckReader*, HZN32MID previous, int, int) -> HZN32MID {
    if (previous != nullptr) HZN32MemDecUseCount(previous);
    return nullptr;
  };
  void (*StyleCollectionRelease)(HZN32MID styles) = [](HZN32MID styles) {
    if (styles != nullptr) HZN32MemDecUseCount(styles);
  };
  // The symbol page laid out in place of the flow.
  void (*SymbolPageLayout)(DisplayList* list, LayoutGlobals* globals) = [](DisplayList*, LayoutGlobals*) {};
  // A page in the main window handed to the region layout (which then
  // keeps the document until its regions are released): 1 taken.
  int (*LayoutRegionsStart)(HZN32MID list, LayoutGlobals* globals, uint32_t body, uint8_t kind, LayoutDoc* doc) =
      [](HZN32MID, LayoutGlobals*, uint32_t, uint8_t, LayoutDoc*) { return 0; };
  // The images and objects of the list's page still loading; none by
  // default.
  int (*LayoutPendingLoads)(const DisplayList* list) = [](const DisplayList*) { return 0; };
  // The page's title for the device; none by default.
  const char* (*PageTitleText)(DisplayList* list) = [](DisplayList*) -> const char* { return nullptr; };
  // Raises the window manager's flags of an image decode out of memory.
  void (*ImageMemoryShort)() = [] {};
  // The window manager's animation gate: 1 when it is running (then, given
  // a slot, a timer of the function and data is put in it), else 0.
  int (*UIStartAnimationTimer)(uint32_t* slot, uint16_t func, uint32_t userData) =
      [](uint32_t*, uint16_t, uint32_t) { return 0; };
  // The window's screen buffer (display-sized 16-bit pixels) with one use
  // added; none by default.
  HZN32MID (*UIGetOffscreenBuffer)() = []() -> HZN32MID { return nullptr; };
  // The device plug-in's calls the porting table does not carry: an
  // instance's size and drawing, its suspension and notices; none by default.
  void (*DevPluginMeasure)(int plugin, int16_t* width, int16_t* height) = [](int, int16_t* width, int16_t* height) {
    *width = *height = 0;
  };
  void (*DevPluginRefresh)(int plugin, int16_t x, int16_t y, int16_t width, int16_t height, int16_t lineLeft,
                           int16_t lineRight) = [](int, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t) {};
  void (*DevPluginSuspend)(int plugin) = [](int) {};
  void (*DevPluginNotify)(int plugin, int code, HZN32MID owner) = [](int, int, HZN32MID) {};
  // The request manager's action as a plug-in's stream reads it: its stream
  // data, response URL, body and received Content-Type (none of them new
  // handles), cache information and status; its proxy reference released,
  // its client's done called, one use of it released.
  HZN32MID (*ActionStreamData)(HZN32MID action) = [](HZN32MID) -> HZN32MID { return nullptr; };
  HZN32MID (*ActionResponseUri)(HZN32MID action) = [](HZN32MID) -> HZN32MID { return nullptr; };
  HZN32MID (*ActionEntity)(HZN32MID action) = [](HZN32MID) -> HZN32MID { return nullptr; };
  HZN32MID (*ActionOriginalType)(HZN32MID action) = [](HZN32MID) -> HZN32MID { return nullptr; };
  uint32_t (*ActionCacheInfo)(HZN32MID action) = [](HZN32MID) -> uint32_t { return 0; };
  int32_t (*ActionStatus)(HZN32MID action) = [](HZN32MID) -> int32_t { return 0; };
  void (*ActionSetStatus)(HZN32MID action, int32_t status) = [](HZN32MID, int32_t) {};
  void (*ActionReleaseProxy)(HZN32MID action) = [](HZN32MID) {};
  void (*ActionClientDone)(HZN32MID action, int ok) = [](HZN32MID, int) {};
  void (*ActionRelease)(HZN32MID action) = [](HZN32MID) {};
  // A response header's value; null when the list has none. The release of
  // a header list.
  const char* (*HeaderValue)(HZN32MID headers, const char* name) = [](HZN32MID, const char*) -> const char* {
    return nullptr;
  };
  void (*HeaderListRelease)(HZN32MID headers) = [](HZN32MID) {};
  // What an interaction says about its objects (kObjectPage and the other
  // flags of object.h), its count of loading objects changed by a step (the
  // new count), and the re-layout of the windows that show it.
  uint32_t (*InteractionObjectFlags)(HZN32MID interaction) = [](HZN32MID) -> uint32_t { return 0; };
  int (*InteractionLoadingObjects)(HZN32MID interaction, int step) = [](HZN32MID, int) { return 0; };
  void (*UIRefreshContent)(HZN32MID interaction) = [](HZN32MID) {};
  // Object fetches: the request key of a GET of a URL (of the interaction's
  // own request for a stand-alone object page); the action of a key in the
  // showing context's action set (not a new use; none); an action added to
  // the set; the completed GET of a URL marked with its text and length; a
  // request started (its action, none when it was not made).
  uint32_t (*ObjectRequestKey)(HZN32MID interaction, HZN32MID url, int ownRequest) = [](HZN32MID, HZN32MID,
                                                                                       int) -> uint32_t { return 0; };
  HZN32MID (*ObjectKidFind)(HZN32MID interaction, uint32_t key) = [](HZN32MID, uint32_t) -> HZN32MID {
    return nullptr;
  };
  void (*ObjectKidAdd)(HZN32MID interaction, uint32_t key, HZN32MID action, int noStore) = [](HZN32MID, uint32_t,
                                                                                            HZN32MID, int) {};
  void (*ObjectKidComplete)(HZN32MID interaction, HZN32MID url, HZN32MID text, int32_t length) =
      [](HZN32MID, HZN32MID, HZN32MID, int32_t) {};
  HZN32MID (*ObjectRequestStart)(const ObjectRequest* request) = [](const ObjectRequest*) -> HZN32MID {
    return nullptr;
  };
  // The replaced box of an object laid out on the line (the placeholder
  // glyph left out when asked); by default it takes the size it has.
  int16_t (*ReplacedBoxLayout)(LayoutGlobals* globals, HZN32MID drawable, int measuring, int noPlaceholder) =
      [](LayoutGlobals*, HZN32MID, int, int) -> int16_t { return 0; };
  // The window manager's top window: its display list (none).
  DisplayList* (*TopWindowList)() = []() -> DisplayList* { return nullptr; };
  // The pictures of replaced boxes: the page record's flags byte (0x08:
  // the page shows images whatever the setting) and its request flags
  // (0x08: reloads asked); an image's or object's source URL (a new
  // handle; none); whether an element is copyrighted; the picture asked
  // for showing (flags 0x1 copyrighted, 0x2 fresh or uncached, 0x4 reload;
  // the picture when there is one, the request's status); a device
  // picture by name; an object's plug-in state.
  uint8_t (*PageRecordFlags)(const void* page) = [](const void*) -> uint8_t { return 0; };
  uint8_t (*PageRequestFlags)(const void* page) = [](const void*) -> uint8_t { return 0; };
  HZN32MID (*ImageSourceUrl)(const WmlDeckReader* page, WbxmlPos element, int object) =
      [](const WmlDeckReader*, WbxmlPos, int) -> HZN32MID { return nullptr; };
  int (*ImageIsCopyrighted)(const WmlDeckReader* page, WbxmlPos element) = [](const WmlDeckReader*, WbxmlPos) {
    return 0;
  };
  HZN32MID (*ShowRequestImage)(HZN32MID url, uint32_t flags, uint32_t imageReference, const void* page,
                               int* status) = [](HZN32MID, uint32_t, uint32_t, const void*, int* status) -> HZN32MID {
    *status = 24;
    return nullptr;
  };
  // The element handlers' partners, by kind: a table's border attributes,
  // an image value of a property or attribute loaded (with whether it had
  // a function form), a label's "for" target, the page's marquee limit.
  void (*TableBorderAttrs)(LayoutGlobals* globals, uint32_t table) = [](LayoutGlobals*, uint32_t) {};
  HZN32MID (*ImageValueLoad)(LayoutGlobals* globals, uint32_t element, const char* name, int* functionForm) =
      [](LayoutGlobals*, uint32_t, const char*, int* functionForm) -> HZN32MID {
    if (functionForm != nullptr) *functionForm = 0;
    return nullptr;
  };
  uint32_t (*LabelForResolve)(LayoutGlobals* globals, uint32_t label, const char* target) =
      [](LayoutGlobals*, uint32_t label, const char*) { return label; };
  int (*MarqueeLimit)() = [] { return 10; };
  int (*ObjectPluginState)(HZN32MID drawable) = [](HZN32MID) { return 0; };
  // Clears bits of the page record's request flags; asks for the motion
  // frames of a drawable's element.
  void (*PageRequestFlagsClear)(const void* page, uint8_t bits) = [](const void*, uint8_t) {};
  void (*MotionFramesRequest)(HZN32MID drawable, const WmlDeckReader* page, const void* record) =
      [](HZN32MID, const WmlDeckReader*, const void*) {};
  // The size a plug-in shows an object at for a flow width (0 x 0 none);
  // an object's request added to the page's requests (1 taken; the URL
  // is then the request's).
  void (*ObjectMeasuredSize)(HZN32MID drawable, int16_t flowWidth, int16_t* width, int16_t* height) =
      [](HZN32MID, int16_t, int16_t* width, int16_t* height) { *width = *height = 0; };
  int (*PageRequestAdd)(const void* record, HZN32MID url, WbxmlPos referrer, int32_t size, int flag) =
      [](const void*, HZN32MID, WbxmlPos, int32_t, int) { return 0; };
};

const LayoutNeighbours& layout_Neighbours();
void layout_InstallNeighbours(const LayoutNeighbours& neighbours);
