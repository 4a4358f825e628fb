// Drawables: a 40-byte header shared by every kind and a kind-specific
// part right after it, in one document-memory handle. Typed accessors
// check the kind before handing out the part.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/browser/core/base/kit_records.h"
#include "handset_app/browser/layout/draw_text.h"
#include "handset_app/browser/layout/text_style.h"
#include "platform/browserkit/wbxml_reader.h"

struct StyleContext;

// Kind codes.
inline constexpr uint32_t kTypeKey = 3;
inline constexpr uint32_t kTypeBackground = 4;
inline constexpr uint32_t kTypeHighlight = 10;
inline constexpr uint32_t kTypeHrule = 17;
inline constexpr uint32_t kTypeProgress = 20;
inline constexpr uint32_t kTypeSpan = 21;
inline constexpr uint32_t kTypeString = 23;
inline constexpr uint32_t kTypeImage = 24;
inline constexpr uint32_t kTypeInput = 30;
inline constexpr uint32_t kTypeButton = 31;
inline constexpr uint32_t kTypeCheckBox = 32;
inline constexpr uint32_t kTypeInputHidden = 33;
inline constexpr uint32_t kTypeInputHiddenSubmit = 34;
inline constexpr uint32_t kTypeInputHiddenReset = 35;
inline constexpr uint32_t kTypeRadio = 36;
inline constexpr uint32_t kTypeReset = 37;
inline constexpr uint32_t kTypeSubmit = 38;
inline constexpr uint32_t kTypeMarquee = 49;
inline constexpr uint32_t kTypeListSelect = 72;
inline constexpr uint32_t kTypeListItem = 76;
inline constexpr uint32_t kTypeTableFrame = 78;
inline constexpr uint32_t kTypeLabelledButton = 87;
inline constexpr uint32_t kTypeObject = 89;
inline constexpr uint32_t kTypeBackSound = 90;
inline constexpr uint32_t kTypeMarker = 103;
inline constexpr uint32_t kTypeNothing = 104;
// The element code of a single space, drawn as a string.
inline constexpr uint32_t kElementSpace = 1;

// Drawable flags.
inline constexpr uint16_t kDrawFocusable = 0x0001;
inline constexpr uint16_t kDrawHidden = 0x0002;
inline constexpr uint16_t kDrawReadOnly = 0x0004;
inline constexpr uint16_t kDrawFocusGroup = 0x0008;
inline constexpr uint16_t kDrawMarked = 0x0010;
inline constexpr uint16_t kDrawDisabled = 0x0040;
inline constexpr uint16_t kDrawInMarquee = 0x0080;
inline constexpr uint16_t kDrawKeyGroup = 0x0100;
inline constexpr uint16_t kDrawImageRecorded = 0x0400;
inline constexpr uint16_t kDrawFollowsScroll = 0x0800;
inline constexpr uint16_t kDrawMarker = 0x1000;
inline constexpr uint16_t kDrawAnimating = 0x2000;
inline constexpr uint16_t kDrawSelectedLook = 0x4000;

struct DrawableHeader {
  uint32_t m_type;
  uint32_t m_float;   // 3 floated left, 4 floated right, 0 none
  uint32_t m_valign;  // vertical alignment (a rule: its alignment)
  int16_t m_x;
  int16_t m_y;
  int16_t m_width;
  int16_t m_height;
  uint16_t m_flags;
  uint16_t m_block;
  uint16_t m_sequence;
  int16_t m_lineLeft;
  int16_t m_slack;  // width left after the last line
  int16_t m_lineRight;
  int32_t m_tabIndex;
  WbxmlPos m_element;
};
static_assert(sizeof(DrawableHeader) == 40);
static_assert(offsetof(DrawableHeader, m_x) == 12);
static_assert(offsetof(DrawableHeader, m_tabIndex) == 32);

struct KeyData {
  uint32_t word;
  WbxmlPos element;
  uint16_t cached;  // cleared when the key moves
  uint16_t extra;
  uint32_t focusColour;
};
static_assert(sizeof(KeyData) == 16);

struct HruleData {
  uint32_t word;
  uint32_t colour;
  uint32_t zero;
};
static_assert(sizeof(HruleData) == 12);

struct HiddenData {
  WbxmlPos form;
  uint32_t word;
};
static_assert(sizeof(HiddenData) == 8);

struct ProgressData {
  uint32_t value;
  uint32_t maximum;
  KitMID source;
};
static_assert(sizeof(ProgressData) == 12);

struct BoxData {
  uint8_t record[88];  // the layout's box record
};
static_assert(sizeof(BoxData) == 88);

struct HighlightData {
  WbxmlPos link;
  uint32_t linkKind;
  uint32_t first;
  uint32_t second;
  uint32_t focusColour;
  uint16_t covered;  // the drawables before it that it stands for
  uint16_t pad;
};
static_assert(sizeof(HighlightData) == 24);

struct StringData {
  DrawText run;
  WbxmlPos link;
  uint16_t words[1];
  int16_t row;  // the no-wrap row a run starts in (0: none)
  TextStyle style;
  uint8_t blink;
  uint8_t inMarquee;
  uint8_t pad[2];
  uint32_t focusColour;
};
static_assert(sizeof(StringData) == 72);

struct ImageData {
  DrawText label;
  WbxmlPos link;  // kTypeImage: its link; image controls: the element
  uint32_t contextKind;
  KitMID image;   // the image-store entry
  int16_t layoutWords[4];
  WbxmlPos form;
  KitMID context;  // the image context
  uint32_t flags;  // 0x1 blink, 0x8 inside a marquee
  uint32_t focusColour;
  uint8_t animation[96];
};
static_assert(sizeof(ImageData) == 164);
inline constexpr uint32_t kImageBlink = 0x1;
inline constexpr uint32_t kImageInMarquee = 0x8;

struct ObjectData {
  ImageData image;
  KitMID pluginInfo;
  uint32_t pluginFlag;
  WbxmlPos target;  // the element it acts for
  uint32_t reserved;
  TextStyle font;    // the text's font (text mode)
  uint16_t word;     // cleared when a mode is set up
  uint8_t textFlag;
  uint8_t displayMode;  // 0 text, 1 image
};

struct ButtonData {
  WbxmlPos form;
  DrawText marker;
  TextStyle style;
  int16_t counter;
  uint8_t checked;
  uint8_t pad;
  uint32_t markerKind;
  uint32_t group;
  uint8_t isLink;
  uint8_t pad2[3];
  KitMID name;
  KitMID image;
  KitMID context;
  uint32_t focusColour;
  uint32_t value;
};
static_assert(sizeof(ButtonData) == 96);

struct MarqueeData {
  uint32_t style;  // 1 scroll, 2 slide, 3 alternate
  uint8_t leftToRight;
  uint8_t pad;
  uint16_t firstLine;
  uint16_t secondValue;
  uint16_t distance;
  uint16_t stepTime;
  int16_t loops;
  uint32_t stepState[2];
  uint32_t timer;
  uint32_t isDisplayMarquee;
  uint32_t steps;
};
static_assert(sizeof(MarqueeData) == 36);

struct ListSelectData {
  uint8_t bytes[592];
};

struct InputData {
  WbxmlPos form;
  DrawText run;
  uint8_t editFlags;
  uint8_t pad[3];
  WbxmlPos element;
  uint32_t background;
  int16_t cursorWidth;
  int16_t firstLine;
  int16_t column;
  int16_t lastLines;  // the line count when the cursor was last tracked
  KitMID autofillKey;
  int32_t lastCursor[2];
  uint32_t align;
  int16_t firstLineShift;
  int16_t pad3;
  TextStyle style;
  uint32_t linkColour;
  KitMID autofill;
  uint16_t mask;
  uint8_t open;
  uint8_t autofillFlags;  // kAutofillAbove, kAutofillFocusRect
  KitMID autolist;  // the suggestions' display list
  KitMID entry;     // the TextEntry
};
static_assert(offsetof(InputData, run) == 4);

struct BackSoundData {
  uint32_t plugin;  // 0 none
  uint8_t rest[68];
};
static_assert(sizeof(BackSoundData) == 72);

struct ListSelectSetup;
struct ListItemSetup;

// The layout's state the header is filled from.
struct LayoutPen {
  int16_t x = 0;
  int16_t y = 0;
  int16_t leftIndent = 0;
  int16_t rightLimit = 0;
  uint16_t elementCount = 0;
  uint16_t block = 0;
  uint32_t valign = 0;
  uint32_t floatCode = 0;
  int insideMarquee = 0;
  int32_t tabIndex = 0;
  // What strings and their links take from the layout.
  TextStyle style{};
  int blink = 0;
  int singleLine = 0;
  uint32_t contextFlags = 0;  // 0x2 the whole context is disabled
  WbxmlPos link = 0;
  uint32_t linkKind = 0;
  int plainLink = 0;  // the link's strings are not link text
  HZN32MID pendingText = nullptr;  // taken over by a string made without element text
  // What a select, or a list item, option, check box or radio button, is
  // made with; defaults when null.
  const ListSelectSetup* select = nullptr;
  const ListItemSetup* item = nullptr;
  // What form controls take from the layout.
  WbxmlPos form = 0;
  const StyleContext* styles = nullptr;
};
inline constexpr uint32_t kContextDisabled = 0x2;

// Size of the kind-specific part of a kind.
uint32_t DrawableDataSize(uint32_t kind);
// A new zero-filled drawable (document memory) with its header filled.
HZN32MID DrawableNew(const LayoutPen* pen, uint32_t kind, WbxmlPos element);
// Makes the drawable of an element of a kind (the element's code; code 1
// becomes a string) with the display list (appended; the layout height is
// returned) or without (measured and released at once).
int16_t DrawableCreate(LayoutPen* pen, WbxmlPos element, uint32_t code, HZN32MID list, int16_t* outWidth);
// Starts and stops a drawable's animation (marquee step timer, blinking,
// back sound).
void DrawableAnimate(HZN32MID drawable, int start, uint32_t value);
void DrawableStopAnimation(HZN32MID drawable);
// Releases the kind's own resources; the caller frees the handle.
void DrawableRelease(HZN32MID drawable, HZN32MID list);
// Releases and frees a drawable.
void DrawableFree(HZN32MID drawable, HZN32MID list);

DrawableHeader* DrawableAt(HZN32MID drawable);

// Typed accessors: null (after the kind's assertion) for another kind.
KeyData* GetKeyData(HZN32MID drawable);
HruleData* GetHruleData(HZN32MID drawable);
HiddenData* GetHiddenData(HZN32MID drawable);
ProgressData* GetProgressData(HZN32MID drawable);
ButtonData* GetButtonData(HZN32MID drawable);
ListSelectData* GetListSelectData(HZN32MID drawable);
ImageData* GetImageData(HZN32MID drawable);
InputData* GetInputData(HZN32MID drawable);
MarqueeData* GetMarqueeData(HZN32MID drawable);
HighlightData* GetHighlightData(HZN32MID drawable);
StringData* GetStringData(HZN32MID drawable);
ObjectData* GetObjectData(HZN32MID drawable);
BoxData* GetBoxData(HZN32MID drawable);
BackSoundData* GetBackSoundData(HZN32MID drawable);

HZN32MID GetInputEntry(HZN32MID drawable);
DrawText* DrawableRun(HZN32MID drawable);
uint16_t DrawableStringExtra(HZN32MID drawable);
int DrawableSameBlock(HZN32MID drawable, uint16_t value);
void DrawableInvalidate(HZN32MID list, int index);

// Common queries over kinds.
int DrawableFocusColour(HZN32MID drawable, uint32_t* colour);
WbxmlPos DrawableElement(HZN32MID drawable);
WbxmlPos DrawableForm(HZN32MID drawable);
int DrawableCheckedState(HZN32MID drawable);
int DrawableTakesKeys(HZN32MID drawable);
int DrawableIsCheckable(HZN32MID drawable);
int DrawableIsFormatted(HZN32MID drawable);

// Geometry helpers.
int DrawableInRange(HZN32MID drawable, int32_t a, int32_t b);
// Whether a drawn drawable's band, moved by the offset, overlaps the band
// from -scroll to -scroll + height.
int DrawableVisible(HZN32MID drawable, int32_t scroll, int32_t height, int32_t offset);
