// The layout state of one layout run, the element-scoped part of it saved
// and restored around each element, the nodes of a compiled document as
// the layout sees them, and the walk over them in document order (layout
// mode makes drawables, measuring mode only finds widths).
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/core/base/kit_records.h"
#include "handset_app/browser/entry/entry_modes.h"
#include "handset_app/browser/layout/element_kinds.h"
#include "handset_app/browser/layout/line_box.h"
#include "handset_app/browser/layout/text_style.h"
#include "platform/browserkit/wbxml_reader.h"

struct DisplayList;
struct WmlDeckReader;

// The highest pen y of a page.
inline constexpr int16_t kLayoutMaxY = 20000;

// A node of the compiled document: its position, its element kind and
// whether it stands for the element's end.
struct ElementRef {
  uint32_t pos = 0;
  uint8_t kind = 0;
  uint8_t end = 0;
};
inline bool ElementRefEmpty(ElementRef ref) { return ref.pos == 0 || ref.kind == 0; }

// The node word: the tag or content token in bits 16-23 (content bit
// 0x400000), the node class in bits 30-31.
inline constexpr uint32_t kNodeClassElement = 0x00000000;
inline constexpr uint32_t kNodeClassEnd = 0x40000000;
inline constexpr uint32_t kNodeClassContent = 0x80000000;
inline constexpr uint32_t kNodeClassOther = 0xC0000000;
inline constexpr uint32_t kNodeClassMask = 0xC0000000;
inline constexpr uint32_t kNodeHasContent = 0x00400000;

// The compiled document as the layout walks it: the deck's reader and an
// index from the position of every content node to its part.
struct LayoutDoc;
LayoutDoc* LayoutDocOpen(const WmlDeckReader* page);
void LayoutDocClose(LayoutDoc* doc);
const WmlDeckReader* LayoutDocPage(const LayoutDoc* doc);
// The style collection the document's nodes are classified with (the
// caller keeps it).
void LayoutDocSetStyles(LayoutDoc* doc, HZN32MID styles);
// The root element, classified (kind 45 for the document root).
ElementRef LayoutDocRoot(const LayoutDoc* doc);
// A text node's bytes (a variable's value, kept until the next call);
// null for anything else.
const uint8_t* LayoutDocText(const LayoutDoc* doc, uint32_t pos, uint32_t* length);

uint32_t NodeWord(const LayoutDoc* doc, uint32_t pos);
// Sets and returns the element kind of the node the reference names.
uint8_t NodeClassify(ElementRef* ref, const LayoutDoc* doc);
ElementRef NodeFirstChild(ElementRef ref, const LayoutDoc* doc);
ElementRef NodeNextSibling(ElementRef ref, const LayoutDoc* doc);
ElementRef NodeParent(ElementRef ref, const LayoutDoc* doc);

// The table state of a table being laid out.
struct LayoutTableData {
  int16_t border[4];  // top, bottom, left, right
  int16_t margin[4];
  int16_t padding[4];
  int16_t cellPadding;
  int16_t cellSpacing;
  int16_t curCol;
  int16_t numCols;
  int16_t width;  // 0 not yet known
  int16_t pad;
  KitMID colWidths;
  KitMID box;
  uint8_t flags;
};

struct LayoutCellData {
  int16_t width;
  uint8_t widthGiven;
  int16_t colspan;
};

// Flags of the layout state.
inline constexpr uint32_t kFlowInForm = 0x00000001;
inline constexpr uint32_t kFlowInAnchor = 0x00000002;
inline constexpr uint32_t kFlowLinkPending = 0x00000004;
inline constexpr uint32_t kFlowInRssItem = 0x00000008;
inline constexpr uint32_t kFlowInChannel = 0x00000010;
inline constexpr uint32_t kFlowInList = 0x00000020;
inline constexpr uint32_t kFlowInListItem = 0x00000040;
inline constexpr uint32_t kFlowMarkerOutside = 0x00000080;
inline constexpr uint32_t kFlowMeasuring = 0x00000100;
inline constexpr uint32_t kFlowQuoteContext = 0x00000200;
inline constexpr uint32_t kFlowSpaceAfterText = 0x00000400;
inline constexpr uint32_t kFlowNoWrapChanged = 0x00000800;
inline constexpr uint32_t kFlowDisabled = 0x00001000;
inline constexpr uint32_t kFlowFragmentFound = 0x00002000;
// The walk was cut short by the document memory budget.
inline constexpr uint32_t kFlowBudgetExceeded = 0x00004000;
// A soft hyphen was met; a catalogue page is being laid out.
inline constexpr uint32_t kFlowSoftHyphen = 0x00100000;
inline constexpr uint32_t kFlowCatalogue = 0x00200000;
// Start switch: a br on an empty line adds no empty line.
inline constexpr uint8_t kStartNoEmptyLine = 0x80;

// Start switches (the first flags byte) and line switches (the next).
inline constexpr uint8_t kStartFreshOrUncached = 0x01;
inline constexpr uint8_t kStartNeitherFreshNorUncached = 0x02;
inline constexpr uint8_t kStartHasInteraction = 0x04;
inline constexpr uint8_t kStartMultiple = 0x08;
inline constexpr uint8_t kStartNoPageObjects = 0x10;
inline constexpr uint8_t kStartLinkSpans = 0x20;
inline constexpr uint8_t kStartNoDraw = 0x40;
inline constexpr uint8_t kLineLinkOpen = 0x01;

inline constexpr uint32_t kBorderColourNotGiven = 0x01000000;

struct LayoutGlobals {
  HZN32MID list;  // the display list of the page (in a handle); none while measuring
  char** listImageType;
  const LayoutDoc* doc;
  HZN32MID styles;
  PtrVec stack;  // the open elements' saved state, by handle index
  int16_t x;
  int16_t y;
  TextStyle style;
  ElementRef current;
  LayoutTableData tableData;
  LayoutCellData cellData;
  LineRecord line;
  HZN32MID pageBlock;  // access keys and labels; survives restores
  uint32_t rssLink;
  uint32_t marqueeElement;
  uint32_t link;
  uint32_t select;
  uint32_t form;
  uint32_t labelTarget;
  uint32_t borderColour;
  uint32_t lightColour;
  uint32_t darkColour;
  uint32_t accessDigit;
  uint32_t noWrap;
  uint32_t textAlign;
  uint32_t valign;
  uint32_t listType;
  const void* page;
  HZN32MID listMID;
  HZN32MID listImage;
  uint32_t flags;
  int16_t listIndent;
  int16_t listFloatOffset;
  uint16_t selectFlags;
  int16_t listItemNumber;
  int16_t left;
  int16_t cellsInRow;
  int16_t rowsDone;
  int16_t lineHeight;
  int16_t textIndent;
  uint16_t countAtStart;
  int16_t right;
  int16_t kind;
  int16_t boxIndex;
  int16_t tableDepth;
  int16_t nestedWidth;
  int16_t marqueeCount;
  int16_t rssItemCount;
  uint8_t inTable;
  uint8_t cellsEntered;
  uint8_t blink;
  uint8_t startFlags;
  uint8_t lineFlags;
  uint8_t pendingLineHeight;
  // The flow width the globals were made for.
  int16_t flowWidth;
  // The progressive layout's slice: the walk stops before an element
  // when the pen is at or below this y (0: no slices).
  int16_t sliceBottom;

  // The interaction the page is shown for and its saved page object (none).
  HZN32MID interaction;
  HZN32MID pageObject;
  // The rows that no-wrap content has started over (a box records its row).
  int16_t noWrapRows;
  // The kind of a file or phone-number input while its field and button
  // are made (0 otherwise).
  uint8_t originalKind;
  // The measuring walks running over this state (more than 1: nested).
  uint8_t measureDepth;
  // The option of a pop-up list being laid out: its text is not drawn
  // as link text.
  uint32_t optionLink;
};

struct SavedGlobals {
  TextStyle style;
  LayoutTableData tableData;
  uint32_t link;
  uint32_t labelTarget;
  KitMID listImage;
  ElementRef element;
  LayoutCellData cellData;
  int16_t left;
  int16_t right;
  int16_t listIndent;
  int16_t textIndent;
  int16_t lineHeight;
  uint16_t countAtStart;
  int16_t listItemNumber;
  uint16_t selectFlags;
  int16_t nestedWidth;
  int16_t yAtStart;
  uint8_t textAlign;
  uint8_t valign;
  uint8_t listType;
  uint8_t blink;
  uint8_t inTable;
  uint8_t cellsEntered;
  uint8_t markerOutside;
  uint8_t inList;
  uint8_t inListItem;
  uint8_t noWrap;
  uint8_t disabled;
  uint8_t noWrapChanged;
};

// What the walk does with an element of a kind: its start and end effects,
// its text and inline drawables, whether its children are walked, its
// width while measuring and whether it is blank. One entry per kind; the
// defaults do the least (a block kind breaks the line, text becomes a
// string, anything else stands aside for its children).
struct LayoutElementHandler {
  void (*start)(LayoutGlobals* g, ElementRef element);
  void (*end)(LayoutGlobals* g, ElementRef element);
  void (*inlineLeaf)(LayoutGlobals* g, ElementRef element);
  // 1 when the element's children are walked.
  int (*inlineLayout)(LayoutGlobals* g, ElementRef element);
  int16_t (*minWidth)(LayoutGlobals* g, ElementRef element);
  int (*blank)(LayoutGlobals* g, ElementRef element);
};
const LayoutElementHandler& LayoutElementHandlerOf(uint8_t kind);
void LayoutSetElementHandler(uint8_t kind, const LayoutElementHandler& handler);
// Puts every kind's entry back as the element handlers install it.
void LayoutResetElementHandlers();
// Sets the rows the element handlers give over the defaults; the table
// runs it when first used and at every reset.
void LayoutInstallElementHandlers();
// The default entry of a kind.
LayoutElementHandler LayoutDefaultElementHandler(uint8_t kind);

// The pen a drawable made at the state's current point is filled from.
LayoutPen LayoutPenOf(const LayoutGlobals* g);

// Sets the state up for a flow width and a layout kind.
void LayoutGlobalsInit(LayoutGlobals* g, int16_t width, int16_t kind);
// Releases what the state holds (open elements, the stack).
void LayoutGlobalsFree(LayoutGlobals* g);
// The open elements' records: the count, pushing one (0 when there is no
// room) and popping the last.
int LayoutStackDepth(const LayoutGlobals* g);
int LayoutStackPush(LayoutGlobals* g, HZN32MID saved);
HZN32MID LayoutStackPop(LayoutGlobals* g);

// Saves the element-scoped state, runs the element's start; the new
// record, none when it could not be allocated.
HZN32MID LayoutElementOpen(HZN32MID list, ElementRef element, LayoutGlobals* g, int measuring);
// Ends an element and frees its record; the reference becomes its end.
void LayoutElementClose(HZN32MID saved, ElementRef* element, LayoutGlobals* g, HZN32MID list);

// The saved record of the element whose end runs; null outside an end.
SavedGlobals* LayoutClosingSaved();

// Puts back a full snapshot taken before a measuring pass, keeping the
// current option list and bullet image (the snapshot's are released when
// they differ), the page-wide block, the fragment-found flag and the open
// elements' stack.
void LayoutSnapshotRestore(LayoutGlobals* g, const LayoutGlobals* snapshot);

// The running state of a walk, so that a progressive layout can go on
// where its last slice stopped.
struct LayoutWalkState {
  ElementRef ref;
  int16_t entryDepth;
  uint8_t entryInTable;
  uint8_t previousKind;
  uint8_t first;
};
enum LayoutWalkResult : int { kWalkCut = 0, kWalkDone = 1, kWalkSliceEnd = 2 };
void LayoutWalkBegin(LayoutWalkState* walk, ElementRef ref, const LayoutGlobals* g);
// Walks on from the state (layout mode, or measuring with a width slot).
int LayoutWalkRun(LayoutWalkState* walk, HZN32MID list, LayoutGlobals* g, int16_t* width, int16_t* widest,
                  int measureKind);
// Walks an element and its content: 1 ended normally, 0 cut short.
int LayoutFlowRange(ElementRef ref, HZN32MID list, LayoutGlobals* g, int16_t* width, int16_t* widest,
                    int measureKind, int boxHint);

// Closes the current line (minimum y 0: none).
void LayoutLineBreak(HZN32MID list, LayoutGlobals* g, int16_t minY, int force, int clearFloats, int addGap,
                     int optionInset);

// Places the drawables of the line whose top is at lineY; the line's
// height, and the index where the visit stopped.
int16_t LineAlign(LineRecord* line, DisplayList* dl, int16_t lineY, uint16_t container, HZN32MID extra,
                  int* stoppedAt);
// Corrects a drawable's slack for a float beside it.
void LineFloatSlack(DisplayList* dl, HZN32MID drawable, HZN32MID floated);
// The widths of the left and right floats at y and the lowest bottom of
// them (0 none).
int16_t FloatClearance(const DisplayList* dl, int16_t y, int16_t* left, int16_t* right, int addSpace);
