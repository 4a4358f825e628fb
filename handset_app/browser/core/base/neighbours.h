// The calls the kit's core makes into its upper layers (navigation,
// markup and layout, network). Each layer installs its entries at start;
// an entry no layer installs keeps its default here.
#pragma once

#include <cstdint>
#include <cstring>

#include "handset_app/browser/core/base/browser_globals.h"
#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/core/base/image_bodies.h"
#include "handset_app/browser/core/base/kit_records.h"
#include "handset_app/browser/core/base/local_files.h"

struct BrowserNeighbours;
const BrowserNeighbours& browser_Neighbours();

inline constexpr uint32_t kActionFromUser = 0x80000000u;

// Content handed to a content handler: the body, its size, its content
// type, the parameter list (a variable list) and the URL, and the
// handler's operations (open and write: nonzero when accepted).
struct KitContentHandlerRecord {
  HZN32MID body;
  uint32_t size;
  HZN32MID contentType;
  HZN32MID params;
  HZN32MID url;
};
struct KitContentHandler {
  int (*open)(KitContentHandlerRecord* record);
  int (*write)(KitContentHandlerRecord* record, const void* data, uint32_t length);
  void (*end)(KitContentHandlerRecord* record);
  void (*done)(KitContentHandlerRecord* record);
  void (*close)(KitContentHandlerRecord* record);
};

// The text helpers' defaults: multi-byte text in the device character set,
// stepped by the porting layer's character length.
int32_t browser_TextCountChars(const char* text);
int32_t browser_TextCharIndexOf(const char* text, const char* position);
int32_t browser_TextCharBytes(const char* text, int32_t count);
const char* browser_TextSkipChars(const char* text, int32_t count);
const char* browser_TextWordBoundary(const char* text, const char* position, int forward);
uint16_t browser_TextLength16(const char* text);
uint32_t browser_TextCharToCode(const char* text);
const char* browser_TextCodeToChar(uint32_t code);


struct BrowserNeighbours {
  // ---- Navigation and content ----
  // The decimal value of a settings key, or the default.
  int32_t (*SettingGetInt)(const char* key, int32_t defaultValue) = [](const char*, int32_t value) { return value; };
  // Performs an action of `type` on an interaction; 0 on success. Bit 31
  // of `extra` (kActionFromUser) marks a go the user asked for (the user
  // interface, a typed address).
  int (*ActionPerform)(HZN32MID iMID, int type, HZN32MID task, HZN32MID setvars, uint32_t extra) =
      [](HZN32MID, int, HZN32MID, HZN32MID, uint32_t) { return 0; };
  // Runs a task element of the interaction's deck (a go with its method
  // and postfields); 0 on success.
  int (*TaskRun)(HZN32MID iMID, uint32_t element) = [](HZN32MID, uint32_t) { return -1; };
  // The same for a page's form: `fields` and `kinds` are the texts its
  // controls gave ("name=value" pairs, a kind letter each), or kNoMID.
  int (*FormTaskRun)(HZN32MID iMID, uint32_t form, HZN32MID fields, HZN32MID kinds) =
      [](HZN32MID, uint32_t, HZN32MID, HZN32MID) { return -1; };
  // Posts a browser event; 0 when queued.
  int (*EventPost)(uint16_t eventClass, uint32_t code) = [](uint16_t, uint32_t) { return 0; };
  // Posts the navigation-idle event.
  void (*NavIdlePost)() = [] {};
  // Copies an interaction's display fields into the globals.
  void (*InteractionDisplayRefresh)(HZN32MID iMID) = [](HZN32MID) {};
  // Adds a use to, or releases, every handle of a document info.
  void (*DocInfoAddUse)(KitDocInfo* doc) = [](KitDocInfo* doc) {
    HZN32MemIncUseCount(doc->entity.get());
    HZN32MemIncUseCount(doc->kids.get());
    HZN32MemIncUseCount(doc->extra.get());
  };
  void (*DocInfoRelease)(KitDocInfo* doc) = [](KitDocInfo* doc) {
    HZN32MemDecUseCount(doc->entity.get());
    HZN32MemDecUseCount(doc->kids.get());
    HZN32MemDecUseCount(doc->extra.get());
  };
  // A page object's use.
  void (*PageObjectRetain)(HZN32MID page) = [](HZN32MID page) { HZN32MemIncUseCount(page); };
  void (*PageObjectRelease)(HZN32MID page) = [](HZN32MID page) { HZN32MemDecUseCount(page); };
  // Opens the page request group when none is open; 1 when it opened one.
  int (*PageGroupBegin)() = [] { return 0; };
  // Hands a shown page to the kit's history list (the list adds its own
  // uses of the handles).
  void (*HistoryAddVisit)(const KitRequestDesc* request, HZN32MID pageInfo, HZN32MID title, HZN32MID fragment,
                          HZN32MID extra) = [](const KitRequestDesc*, HZN32MID, HZN32MID, HZN32MID, HZN32MID) {};
  // The alert inbox of the browser API (indexes from 0): the count, a
  // record's texts and values (0 and a zeroed record when there is none),
  // a deletion (-1 when there is none) and the pop-up preference.
  uint16_t (*AlertCountForApi)() = [] { return uint16_t{0}; };
  int (*AlertGetInfo)(int index, void* info) = [](int, void*) { return 0; };
  int (*AlertDeleteByIndex)(int index) = [](int) { return -1; };
  int (*AlertPopupsEnabled)() = [] { return 1; };

  // Event and task binding on the shown deck (`deck` is the compiled
  // deck's handle, elements are positions in it).
  // Fills the event table (39 words) from the card, then the template
  // (0: the deck's own); returns the card's timer element or the head's
  // meta refresh element.
  uint32_t (*EventTableBuild)(HZN32MID iMID, HZN32MID deck, uint32_t card, uint32_t templateElement,
                              uint32_t* table) = [](HZN32MID, HZN32MID, uint32_t, uint32_t, uint32_t*) { return 0u; };
  // Performs a card event; 1 when something was performed.
  int (*EventPerform)(HZN32MID iMID, int index) = [](HZN32MID, int) { return 0; };
  // Runs an element's "onexit" (31) or "onthrow" (32) task; 0 without one.
  int (*InteractionRunElementTask)(HZN32MID iMID, int action, HZN32MID deck, uint32_t element) =
      [](HZN32MID, int, HZN32MID, uint32_t) { return 0; };
  // The catch child of an element for a thrown name (else its last
  // unnamed catch); 0 without one.
  uint32_t (*WmlFindCatch)(HZN32MID deck, uint32_t element, const char* thrownName) =
      [](HZN32MID, uint32_t, const char*) { return 0u; };
  int (*DeckCatchClearsVars)(HZN32MID deck, uint32_t element) = [](HZN32MID, uint32_t) { return 0; };
  // An element's send (0) or receive (1) values as a NUL-separated list,
  // or kNoMID.
  HZN32MID (*WmlTaskGetValueList)(HZN32MID deck, uint32_t element, int receive) = [](HZN32MID, uint32_t, int) {
    return kNoMID;
  };
  // Throws an exception on the enclosing level; takes the two uses.
  void (*InteractionThrow)(HZN32MID iMID, HZN32MID exception, HZN32MID values) = [](HZN32MID, HZN32MID exception,
                                                                                     HZN32MID values) {
    HZN32MemDecUseCount(exception);
    HZN32MemDecUseCount(values);
  };
  // A deck meta read as a boolean ("true" or "false"), else
  // `defaultValue`; `key` picks "key!value" contents, `flagged` "!value".
  int (*WmlDeckMetaFlag)(HZN32MID deck, const char* name, const char* key, int flagged, int defaultValue) =
      [](HZN32MID, const char*, const char*, int, int value) { return value; };

  // The navigation engine's share of each browser event, after the
  // network's: 0 when the event is not its.
  int (*NavHandleEvent)(uint16_t eventClass, uint32_t code) = [](uint16_t, uint32_t) { return 0; };
  // Asks the user before a post is repeated (message resource, the prompt's
  // address): 1 when the prompt took the state and the action's use until
  // the answer. The least form asks nobody (0: the post is not repeated).
  int (*RepostPromptShow)(HZN32MID iMID, int message, const char* url, void* state, HZN32MID action) =
      [](HZN32MID, int, const char*, void*, HZN32MID) { return 0; };
  // The IANA name of a character set's MIBenum, or null when unknown.
  const char* (*CharsetNameFromMIB)(uint16_t mib) = [](uint16_t) -> const char* { return nullptr; };

  // ---- Markup and layout ----
  // The layout's image store: keeps a fetched image body for its URL (a
  // use added), and gives back the body kept for a URL (no use added;
  // kNoMID when none).
  void (*ImageStoreRegister)(HZN32MID body, const char* url, uint32_t length) = [](HZN32MID body, const char* url,
                                                                                   uint32_t length) {
    ImageBodyKeep(body, url, length);
  };
  HZN32MID (*ImageStoreLookup)(const char* url, uint32_t* length) = [](const char* url, uint32_t* length) {
    return ImageBodyFind(url, length);
  };
  // A style sheet request of the shown page has ended: its text (null
  // and 0 when it brought none) for the page's style collection.
  void (*StyleSheetArrived)(const char* text, uint32_t length) = [](const char*, uint32_t) {};
  // The image layer's pictures of a page: open detects a body's format and
  // starts its decoder (a use added to the body; kNoMID when no decoder
  // takes it); each frame call decodes the next frame as R5 G6 B5 pixels
  // and a mask (1 = opaque, first pixel in the low bit, rows of whole
  // bytes; kNoMID when every pixel is opaque) at the requested size,
  // reusing the handles handed in, and answers the decoder's result (0, or
  // -2 after the last frame) with the frame's delay in ms; close ends it.
  HZN32MID (*PageImageOpen)(HZN32MID body) = [](HZN32MID) { return kNoMID; };
  int (*PageImageFrame)(HZN32MID image, int restart, uint16_t reqWidth, uint16_t reqHeight, HZN32MID* pixels,
                        HZN32MID* mask, uint16_t* width, uint16_t* height, uint32_t* delay) =
      [](HZN32MID, int, uint16_t, uint16_t, HZN32MID*, HZN32MID*, uint16_t*, uint16_t*, uint32_t*) { return -3; };
  void (*PageImageClose)(HZN32MID image) = [](HZN32MID) {};
  // Client provisioning: maps a provisioning document fetched from the boot
  // address onto the settings; 0 when applied, 2 or 3 when refused, -1 when
  // the body is no provisioning document.
  int (*ProvApplyDocument)(HZN32MID body) = [](HZN32MID) { return -1; };
  // Deck reader queries: an attribute's text as a new handle (kNoMID when
  // absent), and whether an element has a tag.
  HZN32MID (*DeckAttributeText)(HZN32MID deck, uint32_t element, const char* name) =
      [](HZN32MID, uint32_t, const char*) { return kNoMID; };
  int (*DeckTagIs)(HZN32MID deck, uint32_t element, const char* tag) = [](HZN32MID, uint32_t, const char*) { return 0; };
  void (*PluginInfoDecUseCount)(HZN32MID info) = [](HZN32MID info) { HZN32MemDecUseCount(info); };
  // Plug-ins for streamed and handler content: a plug-in info for an
  // interaction (kNoMID when no plug-in takes the content), the request
  // URL it records (it takes the use), and its interaction (no new use).
  HZN32MID (*PluginInfoCreate)(HZN32MID iMID) = [](HZN32MID) { return kNoMID; };
  void (*PluginInfoSetUrl)(HZN32MID info, HZN32MID url) = [](HZN32MID, HZN32MID url) { HZN32MemDecUseCount(url); };
  HZN32MID (*PluginInfoInteraction)(HZN32MID info) = [](HZN32MID) { return kNoMID; };
  // A stream's plug-in: its start (nonzero when it started), data (0 or
  // the plug-in's error), finish, and the end callback of handler content.
  int (*PluginStreamStart)(HZN32MID action, int status, HZN32MID headers) = [](HZN32MID, int, HZN32MID) { return 0; };
  int (*PluginStreamData)(HZN32MID action, HZN32MID data) = [](HZN32MID, HZN32MID) { return 0; };
  void (*PluginStreamFinish)(HZN32MID action) = [](HZN32MID) {};
  void (*PluginEnd)(HZN32MID info, HZN32MID owner) = [](HZN32MID, HZN32MID) {};
  // The deck's root element, its first card and the card after `card`
  // (0 when none).
  uint32_t (*DeckRootElement)(HZN32MID deck) = [](HZN32MID) { return 0u; };
  uint32_t (*DeckFirstCard)(HZN32MID deck) = [](HZN32MID) { return 0u; };
  uint32_t (*DeckNextCard)(HZN32MID deck, uint32_t card) = [](HZN32MID, uint32_t) { return 0u; };
  // The href of the head's base element, or kNoMID.
  HZN32MID (*DeckBaseHref)(HZN32MID deck) = [](HZN32MID) { return kNoMID; };
  // A meta marker's text, or kNoMID.
  HZN32MID (*DeckMetaText)(HZN32MID deck, const char* name) = [](HZN32MID, const char*) { return kNoMID; };
  // The title of a card of at most `maxChars` characters, or kNoMID.
  HZN32MID (*DeckGetTitleMID)(HZN32MID deck, uint32_t card, int maxChars) = [](HZN32MID deck, uint32_t card, int) {
    return browser_Neighbours().DeckAttributeText(deck, card, "title");
  };
  // The title of a card or page for the browser API's title query: from
  // its title, the deck's title element or its first paragraph; none
  // unless 1 to 255 characters.
  HZN32MID (*PageTitleMID)(HZN32MID deck, uint32_t element, int limit) = [](HZN32MID deck, uint32_t card, int limit) {
    return browser_Neighbours().DeckGetTitleMID(deck, card, limit);
  };
  // Applies a response's store and clear elements to the shown deck.
  void (*DeckApplyEffect)(HZN32MID iMID, HZN32MID deck, uint32_t effect, HZN32MID vars) =
      [](HZN32MID, HZN32MID, uint32_t, HZN32MID) {};
  // The page expression language over a text handle in a context (the
  // page variables): the evaluated text (a new handle; kNoMID when the
  // expression fails), and a vector's element count and element i (a new
  // handle, kNoMID when none). Without the language no text evaluates and
  // none is a vector.
  HZN32MID (*ExprEvaluate)(HZN32MID context, HZN32MID text) = [](HZN32MID, HZN32MID) { return kNoMID; };
  int (*ExprVectorCount)(HZN32MID context, HZN32MID text) = [](HZN32MID, HZN32MID) { return 0; };
  HZN32MID (*ExprVectorElement)(HZN32MID context, HZN32MID text, int index) = [](HZN32MID, HZN32MID, int) {
    return kNoMID;
  };
  // The deck converted by the attribute processor (a new use).
  HZN32MID (*WaxConvertDeck)(HZN32MID deck, HZN32MID vars) = [](HZN32MID deck, HZN32MID) {
    return HZN32MemIncUseCount(deck);
  };
  // The deck reader an interaction keeps open on its deck.
  uint32_t (*DeckReaderOpen)(HZN32MID iMID, HZN32MID deck, HZN32MID vars) = [](HZN32MID, HZN32MID, HZN32MID) {
    return 0u;
  };
  void (*DeckReaderClose)(uint32_t reader) = [](uint32_t) {};
  // Keeps a home page's document as the interaction's home document.
  void (*InteractionCacheHome)(HZN32MID iMID) = [](HZN32MID) {};
  // The display module's step after each activation.
  void (*DisplayActivationStep)(HZN32MID iMID) = [](HZN32MID) {};

  // ---- Text entry ----
  // Operations on a text entry record (`entry`), installed by the text
  // entry layer; without it no entry record exists and none is called.
  int (*EntryInsertText)(void* entry, const char* text, int length, int overwrite) = nullptr;
  int (*EntryStepCursor)(void* entry, int forward) = nullptr;
  int (*EntryDeleteChars)(void* entry, char* position, int count) = nullptr;
  int32_t (*EntryGetCharCount)(void* entry) = nullptr;
  int32_t (*EntryGetShift)(void* entry) = nullptr;
  int32_t (*EntryGetCapsState)(void* entry) = nullptr;
  int32_t (*EntryGetMode)(void* entry) = nullptr;
  int32_t (*EntryIsFull)(void* entry) = nullptr;
  int32_t (*EntryGetCreateMode)(void* entry) = nullptr;
  int32_t (*EntryGetMaxChars)(void* entry) = nullptr;
  int32_t (*EntryGetUpdateFlag)(void* entry) = nullptr;
  int32_t (*EntryInsertsNext)(void* entry) = nullptr;
  int32_t (*EntryIsCycling)(void* entry) = nullptr;
  int32_t (*EntryGetModeFlags)(void* entry) = nullptr;
  int32_t (*EntryFormatCursor)(void* entry) = nullptr;
  int32_t (*EntryGetValueA)(void* entry) = [](void*) { return int32_t{0}; };
  int32_t (*EntryGetValueB)(void* entry) = [](void*) { return int32_t{0}; };
  int16_t (*EntryGetModeIndicator)(void* entry) = nullptr;
  int16_t (*EntryGetValueC)(void* entry) = [](void*) { return int16_t{-1}; };
  char* (*EntryGetCursorPtr)(void* entry) = nullptr;
  const void* (*EntryGetFieldType)(void* entry) = nullptr;
  const char* (*EntryGetFormat)(void* entry) = nullptr;
  const char* (*EntryGetSecondText)(void* entry) = nullptr;
  char* (*EntryGetBuffer)(void* entry) = nullptr;
  void (*EntrySetShift)(void* entry, int32_t value) = nullptr;
  void (*EntrySetCapsState)(void* entry, int32_t value) = nullptr;
  void (*EntrySetFull)(void* entry, int32_t value) = nullptr;
  void (*EntrySetCanDelete)(void* entry, int32_t value) = nullptr;
  void (*EntrySetMaxLength)(void* entry, int32_t value) = nullptr;
  void (*EntrySetInsertMode)(void* entry, int32_t value) = nullptr;
  void (*EntrySetInsertNext)(void* entry, int32_t value) = nullptr;
  void (*EntrySetCycling)(void* entry, int32_t value) = nullptr;
  void (*EntrySetCursor)(void* entry, char* position) = nullptr;
  void (*EntryResetMode)(void* entry) = nullptr;
  // Ends the current multi-tap cycle and steps past the committed
  // character; the result of the commit.
  int (*EntryCommitPending)(void* entry, int flag) = nullptr;
  void (*EntryInvalidate)(void* entry) = nullptr;
  // The modes a field offers: up to *count names and their mode flags
  // (0x20 the symbol mode, 0x8000 the address mode); *count becomes the
  // number written, 0 when none.
  void (*EntryGetModeList)(void* entry, int* count, const char** names, int32_t* modes) =
      [](void*, int* count, const char**, int32_t*) {
        if (count != nullptr) *count = 0;
      };
  // Switches the field to the named mode; 1 when found and set.
  int (*EntrySelectModeByName)(void* entry, const char* name) = nullptr;
  // Inserts a text at the cursor; 1 when all of it went in.
  int (*EntryInsertString)(void* entry, const char* text) = nullptr;
  // An entry's answer for command 224 (delete) or 231 (empty): -1 unknown.
  int (*EntryFocusCommandState)(void* entry, int command) = nullptr;
  // The key handling of an entry: 1 taken, 2 refused, 0 not handled.
  int (*EntryHandleKey)(void* entry, int key) = nullptr;
  // 1 in a web-address field.
  int32_t (*EntryIsUrlField)(void* entry) = nullptr;
  // Fields by their handle, for the page layout: making one (kNoMID without
  // the text entry layer), its end, activation, an event (class, code:
  // 0, 1 or 2 as for a key), a text put in place, a new handle with the
  // shown text, the cursor in it, the mode label (into out, n bytes) and
  // the locked record the key calls take.
  HZN32MID (*EntryCreate)(uint16_t flags, uint32_t fieldType, const char* format, const char* name,
                          int16_t maxLength) = [](uint16_t, uint32_t, const char*, const char*, int16_t) {
    return kNoMID;
  };
  void (*EntryDestroy)(HZN32MID entry) = [](HZN32MID) {};
  void (*EntryActivate)(HZN32MID entry, int on) = [](HZN32MID, int) {};
  int (*EntryHandleEvent)(HZN32MID entry, uint16_t eventClass, uint32_t code) = [](HZN32MID, uint16_t, uint32_t) {
    return 0;
  };
  int (*EntrySetText)(HZN32MID entry, const char* text) = [](HZN32MID, const char*) { return 0; };
  HZN32MID (*EntryGetFormattedText)(HZN32MID entry) = [](HZN32MID) { return kNoMID; };
  int (*EntryGetTextAndCursor)(HZN32MID entry) = [](HZN32MID) { return 0; };
  void (*EntryGetInfo)(HZN32MID entry, char* out, int n) = [](HZN32MID, char* out, int n) {
    if (out != nullptr && n > 0) out[0] = '\0';
  };
  void* (*EntryRecord)(HZN32MID entry) = [](HZN32MID) -> void* { return nullptr; };
  // Text helpers on multi-byte text in the device character set (stepping
  // by the porting layer's character length).
  int32_t (*EntryCountChars)(const char* text) = browser_TextCountChars;
  int32_t (*EntryCharIndexOf)(const char* text, const char* position) = browser_TextCharIndexOf;
  int32_t (*EntryCharBytes)(const char* text, int32_t count) = browser_TextCharBytes;
  const char* (*EntrySkipChars)(const char* text, int32_t count) = browser_TextSkipChars;
  const char* (*EntryWordBoundary)(const char* text, const char* position, int forward) = browser_TextWordBoundary;
  uint16_t (*StrLen16)(const char* text) = browser_TextLength16;
  uint32_t (*EntryCharToCode)(const char* text) = browser_TextCharToCode;
  const char* (*EntryCodeToChar)(uint32_t code) = browser_TextCodeToChar;
  // Default callbacks of entry modes and field types that read the mode
  // or field records.
  const char* (*EntryCbModeIndicator)(void* entry, const void* mode, int caps, int32_t* indicator, int request) =
      [](void*, const void*, int, int32_t* indicator, int) -> const char* {
    if (indicator != nullptr) *indicator = -1;
    return nullptr;
  };
  int32_t (*EntryCbModeValue)(void* entry, const void* mode) = [](void*, const void*) { return int32_t{0}; };
  int (*FieldTypeCopyText)(void* entry, char* buffer, int length) = [](void*, char*, int) { return 0; };
  int (*EntryNoopCB)(void* entry) = [](void*) { return 0; };
  int (*ModeCopyText)(void* entry, const void* mode, char* buffer, int length) = [](void*, const void*, char*, int) {
    return 0;
  };
  int (*EntryModeAllowed)(void* entry, const void* mode) = [](void*, const void*) { return 1; };

  // ---- Image objects (the image decoder glue) ----
  // Without a decoder: no object, size 0, a step -2, no information.
  void* (*ImageObjectCreate)(const void* callbacks, int32_t a, int32_t b) = [](const void*, int32_t,
                                                                                  int32_t) -> void* { return nullptr; };
  int (*ImageObjectGetSize)(void* image, int16_t* width, int16_t* height) = [](void*, int16_t*, int16_t*) {
    return 0;
  };
  int16_t (*ImageObjectStep)(void* image, int32_t value) = [](void*, int32_t) { return int16_t{-2}; };
  void* (*ImageObjectRestart)(void* image) = [](void*) -> void* { return nullptr; };
  int32_t (*ImageObjectGetInfo)(void* image, void* info) = [](void*, void*) { return int32_t{0}; };
  int32_t (*ImageObjectGetState)(void* image) = [](void*) { return int32_t{0}; };

  // ---- Content handlers and content types ----
  int (*ContentRecognise)(const void* data, uint32_t length) = [](const void*, uint32_t) { return 0; };
  uint32_t (*ContentDispatch)(const void* data, uint32_t length) = [](const void*, uint32_t) { return 0u; };
  // The end of the content-type id range, a type's name and flags.
  uint8_t (*ContentTypeGetCount)() = [] { return uint8_t{30}; };
  const char* (*ContentTypeGetName)(int id) = [](int) -> const char* { return nullptr; };
  uint32_t (*ContentTypeGetFlags)(int id) = [](int) { return 0u; };

  // ---- Kit texts ----
  // The client version text, and a built-in resource by id (null and
  // length 0 when the kit holds none).
  const char* (*ClientVersionText)() = [] { return ""; };
  const char* (*ResourceLookup)(uint16_t id, uint32_t* length) = [](uint16_t, uint32_t* length) -> const char* {
    if (length != nullptr) *length = 0;
    return nullptr;
  };
  // The built-in pages' resources (compiled decks and their texts), looked
  // up before the kit texts; null when the id is not one of them.
  const char* (*PageResourceLookup)(uint16_t id, uint32_t* length) = [](uint16_t, uint32_t*) -> const char* {
    return nullptr;
  };

  // ---- Built-in pages ----
  // Removes every entry of the visited-pages list.
  void (*HistoryListClearAll)() = [] {};
  // The WTAI calls (`kind` 0 make call, 1 send DTMF, 2 phone-book entry)
  // on the address's tail; 0 done, else the error (the default refuses).
  int (*WTAICall)(int kind, const char* tail, HZN32MID vars) = [](int, const char*, HZN32MID) { return -1; };
  // Whether the navigation engine can carry out a key command now, and
  // whether the main interaction has a failed request to retry.
  int (*NavQueryCommand)(int command) = [](int) { return 0; };
  int (*RetryPending)() = [] { return 0; };
  // Answers the pending script dialog (`kind` 0 alert, 1 prompt with
  // `text`, 2 confirm with `yes`); 1 when one was pending.
  int (*ScriptDialogAnswer)(int kind, const char* text, int yes) = [](int, const char*, int) { return 0; };
  // The current proxy: its home-page index (-1 without a proxy), and the
  // first character of its answer to property 2 ('f': it offers no home
  // page; 0 when the question failed). The default is the one HTTP proxy
  // that offers no home page.
  int (*IProxyHomeIndex)() = [] { return 0; };
  char (*IProxyHomeProperty)() = [] { return 'f'; };
  // The configured home page (written out at once).
  void (*HomePageSet)(const char* url) = [](const char*) {};
  // The credential wallet: on or off, switched, and the remembered answer
  // for a location and realm (new handles, or kNoMID each).
  int (*WalletEnabled)() = [] { return 0; };
  void (*WalletSet)(int on) = [](int) {};
  void (*WalletLookup)(const char* netloc, const char* realm, HZN32MID* user, HZN32MID* password) =
      [](const char*, const char*, HZN32MID* user, HZN32MID* password) {
        *user = kNoMID;
        *password = kNoMID;
      };
  // Removes every cookie, and the stored form-fill values.
  void (*CookiesClearAll)() = [] {};
  void (*FormFillClearAll)() = [] {};
  // The root certificates: their number, and one's texts by field (0
  // version, 1 serial, 2 signature algorithm, 3 issuer, 4 valid from, 5
  // valid to, 6 subject, 7 public key; a new handle, kNoMID when absent).
  int (*CertRootCount)() = [] { return 0; };
  HZN32MID (*CertRootField)(int index, int field) = [](int, int) { return kNoMID; };
  // The descriptions of the shown page's server certificates joined by
  // "\n" (a new handle, kNoMID when there is nothing to collect from), and
  // whether some part came without one.
  HZN32MID (*CertPageDescribe)(HZN32MID iMID, int* unsecured, int* described) =
      [](HZN32MID, int*, int*) { return kNoMID; };
  // A pending device-management confirmation, and its answer.
  int (*MmcConfirmPending)() = [] { return 0; };
  void (*MmcConfirmAnswer)(int yes) = [](int) {};
  // The stored provisioning document tried with a PIN (0 accepted), and
  // the end of provisioning.
  int (*ProvCommitDocument)(const char* pin) = [](const char*) { return -1; };
  void (*ProvFinish)() = [] {};
  // A received provisioning document, stored and applied as its
  // "wapprov:sec" asks (1 when taken); none is kept by default.
  int (*ProvDocumentArrived)(HZN32MID body, const char* pin) = [](HZN32MID, const char*) { return 0; };
  // The markup compiler on a handle's text (0 compiled in place), and
  // whether a handle holds a compiled deck.
  int (*MarkupCompile)(HZN32MID document) = [](HZN32MID) { return -1; };
  int (*WmlDeckCheck)(HZN32MID document) = [](HZN32MID) { return 0; };

  // ---- Window manager and page fields ----
  // The element of the top window's page: inserts or replaces its text,
  // then selects it and redraws; 1 done, 0 no window or no such input
  // element, -1 the text was refused.
  int (*UIEntryEdit)(int element, const char* text, int replace) = [](int, const char*, int) { return 0; };
  int32_t (*UIEntryGetFocusInfo)() = [] { return int32_t{0}; };
  int (*UIEntrySelectMode)(const char* name) = [](const char*) { return 0; };
  void (*UIEntryGetModeNames)(char* buffer, uint32_t* total, uint32_t* count) = [](char*, uint32_t* total,
                                                                                  uint32_t* count) {
    if (total != nullptr) *total = 0;
    if (count != nullptr) *count = 0;
  };
  // The window manager's answer for a command: 1 or 0, -1 not one of its.
  int (*UIQueryCommand)(int command) = [](int) { return -1; };
  int32_t (*UIGetFocusValue)() = [] { return int32_t{0}; };
  // The multi-tap cycle time in milliseconds.
  uint16_t (*UIGetCycleTime)() = [] { return uint16_t{1500}; };
  int (*DispListFindText)(const char* text, int again, int forward) = [](const char*, int, int) { return 0; };
  uint32_t (*DispListCopySelection)(char* buffer) = [](char*) { return 0u; };

  // ---- Window manager ----
  // Its context before the kit's modules start, its start after them, and
  // its stop.
  void (*UIInit)() = [] {};
  void (*UIStart)() = [] {};
  void (*UIStop)() = [] {};
  // The window manager's share of each browser event, before the other
  // modules; nonzero when it handled the event.
  int (*UIHandleEvent)(uint16_t eventClass, uint32_t code) = [](uint16_t, uint32_t) { return 0; };
  // The last consumer of an event: takes every event as refused (2).
  int (*UIDefaultEvent)(uint16_t eventClass, uint32_t code) = [](uint16_t, uint32_t) { return 2; };
  // The key-feed timer runs (deferred events wait), and whether the head
  // deferred event is to be held.
  int (*UIKeyFeedBusy)() = [] { return 0; };
  int (*UIKeyFeedHold)() = [] { return 0; };

  // ---- Navigation engine, scripts and the browser's modules ----
  // The show context's start: presenting counts as active from then on.
  void (*ShowInit)() = [] {
    if (browser_globals_ptr != nullptr) browser_globals_ptr->showActive = 1;
  };
  // The starts and stops of the modules above the kit's core.
  void (*NavEngineInit)() = [] {};
  void (*NavEngineStop)() = [] {};
  void (*BuiltinInit)() = [] {};
  void (*ScriptHeapInit)() = [] {};
  void (*ScriptHeapStop)() = [] {};
  void (*PushInit)() = [] {};
  void (*PushStop)() = [] {};
  void (*AlertListInit)() = [] {};
  void (*AlertListStop)() = [] {};
  void (*ImageMemInit)() = [] {};
  void (*TextPredictionStop)() = [] {};

  // ---- Window manager images ----
  // Releases decoded images for about `bytes`; nonzero when some went.
  int (*UIReleaseImages)(uint32_t bytes) = [](uint32_t) { return 0; };
  void (*UISetImageRelease)(int on) = [](int) {};

  // ---- Network, cache and device management ----
  // Frees cache space for about `bytes`; nonzero when some went.
  int (*CacheFreeSpace)(uint32_t bytes) = [](uint32_t) { return 0; };
  // Removes the response-cache entries of a content-type group; nonzero
  // when some went.
  int (*CacheClearGroup)(int group) = [](int) { return 0; };
  // Writes the cookie jar out (emptied first in session mode).
  void (*CookieJarSave)() = [] {};
  // Writes the form-fill stores out.
  void (*AutofillFlush)() = [] {};
  // Nonzero when the handle is one of the certificate store's; that store
  // then releases it.
  int (*CertStoreContains)(HZN32MID mid) = [](HZN32MID) { return 0; };
  void (*CertStoreRelease)(HZN32MID mid) = [](HZN32MID) {};
  // The request manager: submits an action (it keeps its own use until it
  // answers through the action's tables); 0 when accepted. The least
  // form answers "file:" requests below the browser's data folder at once
  // and refuses every other request, as a network failure.
  int (*RequestSubmit)(HZN32MID action) = [](HZN32MID action) { return LocalFileRequestSubmit(action); };
  // The network layer's start and stop with the kit, and its share of the
  // kit's events (sockets, the request manager's runs): 1 when it took one.
  void (*NetStart)() = [] {};
  void (*NetStop)() = [] {};
  int (*NetHandleEvent)(uint16_t eventClass, uint32_t code) = [](uint16_t, uint32_t) { return 0; };
  // Cancels a running action: its tables are not called any more, and the
  // request manager drops its own use (the caller keeps its use).
  void (*ActionCancel)(HZN32MID action, int mode) = [](HZN32MID, int) {};
  // Restarts an action.
  void (*ActionRestart)(HZN32MID action) = [](HZN32MID) {};
  // The id of the open page request group (0 none), and its end.
  uint8_t (*PageGroupGetId)() = [] { return uint8_t{0}; };
  void (*EndPageGroup)(int cancel) = [](int) {};
  // Navigation hooks of the navigation layer: targets served inside the
  // handset (1 when it took the go), built-in schemes, the secure
  // transition check (bit 15: security changes) and its prompt, the
  // history acceptance of a delivered document, the error page and dialog,
  // the go's completion, the image requests of the page.
  int (*InternalServiceDispatch)(HZN32MID iMID, void* state, HZN32MID action) = [](HZN32MID, void*, HZN32MID) {
    return 0;
  };
  int (*UrlIsBuiltInScheme)(const char* url) = [](const char* url) {
    return url != nullptr && (std::strncmp(url, "internal:", 9) == 0 || std::strncmp(url, "device:", 7) == 0) ? 1 : 0;
  };
  uint32_t (*NavSecurityCheck)(HZN32MID iMID, HZN32MID url) = [](HZN32MID, HZN32MID) { return 0u; };
  int (*NavSecurityPromptOn)() = [] { return 0; };
  void (*NavSecurityPrompt)(HZN32MID iMID, int message, void* state, HZN32MID action) =
      [](HZN32MID, int, void*, HZN32MID) {};
  int (*HistoryAcceptCheck)(HZN32MID iMID, void* state) = [](HZN32MID, void*) { return 1; };
  void (*GoErrorPage)(HZN32MID iMID, int message) = [](HZN32MID, int) {};
  // The message resource of a failed request's status (0: no error page,
  // as for a request the user cancelled).
  int (*RequestStatusMessage)(uint32_t status) = [](uint32_t) { return 0; };
  void (*DialogShowError)(int message) = [](int) {};
  void (*PageImagesEnd)(HZN32MID iMID) = [](HZN32MID) {};
  // Content kinds the go hands on: device management, cache operations,
  // scripts (0 when run), content handlers.
  // The kit action's response (body, type, trust) goes to device management.
  void (*MmcContentProcess)(HZN32MID action) = [](HZN32MID) {};
  // Device management's step when navigation is idle; 1 when it went on.
  int (*MmcContinue)() = [] { return 0; };
  // Ends any device-management session (the browser's modules stop).
  void (*MmcContextReset)() = [] {};
  void (*CacheApplyOperation)(HZN32MID action) = [](HZN32MID) {};
  int (*ScriptRunDocument)(HZN32MID iMID, HZN32MID action, void* state) = [](HZN32MID, HZN32MID, void*) {
    return -1;
  };
  // The running script's step from the event loop (1: idle or finished,
  // 0: call again).
  int (*ScriptStep)() = [] { return 1; };
  // Access control of a script unit: 1 when the referring URL's host
  // matches the domain and its path the path; none is allowed until the
  // script layer's access matching is installed.
  int (*AccessUrlAllowed)(const char* referer, const char* domain, const char* path) =
      [](const char*, const char*, const char*) { return 0; };
  // The content handler for a content type (null when none takes it).
  const KitContentHandler* (*ContentHandlerFind)(HZN32MID contentType, uint32_t typeId) =
      [](HZN32MID, uint32_t) -> const KitContentHandler* { return nullptr; };
  // A settings text (commit: written out at once).
  void (*SettingSetText)(const char* key, const char* value, int commit) = [](const char*, const char*, int) {};
  // Cache operations on a URL: invalidations of types 0 and 1, and the hand
  // over of a copy (a new handle the callee takes) with a request code.
  void (*CacheInvalidateUrl)(const char* url, int type) = [](const char*, int) {};
  void (*RequestUrlHandOver)(HZN32MID url, int code) = [](HZN32MID url, int) { HZN32MemDecUseCount(url); };
  // Delivers a pending query's result; 0 when no query has the key.
  int (*QueryDeliverResult)(uint32_t key, const uint32_t* words, uint32_t count) = [](uint32_t, const uint32_t*,
                                                                                     uint32_t) { return 0; };
  // The current proxy's home page by selector (0 first, 1 second; a new
  // use), or kNoMID.
  HZN32MID (*ProxyHomePageMID)(int selector) = [](int) { return kNoMID; };
  // The proxy for a URL (0 none, else a reference the caller releases).
  uint32_t (*ProxyForUrl)(HZN32MID url) = [](HZN32MID) { return 0u; };
  void (*ProxyRelease)(uint32_t proxy) = [](uint32_t) {};
  // Normalises a URL handle in place before a go.
  void (*UrlNormalise)(HZN32MID url) = [](HZN32MID) {};
  // The kit's global history list: drops one entry (0 when nothing went,
  // also inside its critical section).
  int (*GlobalHistoryDropOne)() = [] { return 0; };
  // The number of actions of an action set, and its emptying.
  int (*ActionSetCount)(HZN32MID set) = [](HZN32MID) { return 0; };
  void (*ActionSetClear)(HZN32MID set) = [](HZN32MID) {};
  // Whether the current proxy trusts a URL.
  int (*ProxyTrustsUrl)(const char* url) = [](const char*) { return 0; };
  // A response-cache entry's URL and document (new uses); 0 when the cache
  // has no such entry.
  int (*CacheEntryDocument)(uint32_t entry, HZN32MID* url, KitDocInfo* doc) = [](uint32_t, HZN32MID*, KitDocInfo*) {
    return 0;
  };
  // Drops a URL's response-cache entry of one request key.
  void (*CacheRemoveUrl)(HZN32MID url, uint32_t key) = [](HZN32MID, uint32_t) {};
  // Action sets of history entries: a new empty one, its release, and the
  // removal of every action of a content type.
  HZN32MID (*ActionSetNew)() = [] { return HZN32AllocMID(4, 1); };
  void (*ActionSetFree)(HZN32MID set) = [](HZN32MID set) { HZN32MemDecUseCount(set); };
  void (*ActionSetDropType)(HZN32MID set, uint8_t type) = [](HZN32MID, uint8_t) {};

  // ---- Push ----
  // The layout's bookkeeping cleared at the browser's start.
  void (*LayoutGlobalsReset)() = [] {};
  // The push content table's row of a content type (0 the default), and a
  // row's handler (the body's use passes in; the headers stay the
  // caller's): 1 processed, 0 not.
  int (*PushContentIndex)(const char* mimeType) = [](const char*) { return 0; };
  const char* (*PushContentTypeName)(int row) = [](int) -> const char* { return nullptr; };
  int (*PushContentRun)(int row, HZN32MID headers, HZN32MID body, const uint8_t* origin) =
      [](int, HZN32MID, HZN32MID body, const uint8_t*) {
        HZN32MemDecUseCount(body);
        return 0;
      };
  // Stores a pushed page in the response cache under the URL with status
  // 200 (the body's use passes in); 1 when stored.
  int (*PushCacheStore)(const char* url, HZN32MID headers, HZN32MID body, uint16_t charset, uint32_t lifetime) =
      [](const char*, HZN32MID, HZN32MID body, uint16_t, uint32_t) {
        HZN32MemDecUseCount(body);
        return 0;
      };
  // Compiles a text document in its handle to WBXML; 0 on success.
  int (*PushCompileText)(HZN32MID document) = [](HZN32MID) { return 1; };
  // Whether the request manager holds a push session request, and the
  // start of a push session through the proxy for a contact point (its
  // address bytes, port and bearer) for the application id list (1 when
  // submitted).
  int (*PushSessionPending)() = [] { return 0; };
  int (*PushSessionStartAt)(const uint8_t* address, uint8_t length, uint16_t port, uint8_t bearer,
                            const uint8_t* applicationIds, uint32_t idsLength) =
      [](const uint8_t*, uint8_t, uint16_t, uint8_t, const uint8_t*, uint32_t) { return 0; };

  // The current proxy's connection kind (1 WSP, 2 HTTP; 0 a proxy not
  // provisioned for posting).
  int (*ProxyCurrentConnectionKind)() = [] { return 2; };
};

const BrowserNeighbours& browser_Neighbours();
void browser_InstallNeighbours(const BrowserNeighbours& neighbours);
