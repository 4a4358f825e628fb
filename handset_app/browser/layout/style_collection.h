// The style collection of a page: the style sheets that apply to a
// compiled page (linked sheets and `style` elements of its head, taken by
// relation, type and media), gathered into the CSS engine's rules for the
// style lookup, kept across layout passes until a sheet arrives.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/markup/deck/deck_queries.h"
#include "platform/browserkit/css_engine.h"

struct LayoutNeighbours;

// The device resource that holds the built-in default sheet.
inline constexpr int kStyleDefaultSheetResource = 20627;
// The most imports loaded inside one another.
inline constexpr int kStyleImportDepth = 8;

// A collection: one handle of the document budget (4-byte aligned, so
// host pointers are kept as two words). The rules live in the CSS engine;
// the rest is what a build uses.
struct StyleCollectionRecord {
  uint32_t reader[2];        // the page being collected (a WmlDeckReader*)
  uint32_t engine[2];        // the engine's rules (a CssCollection*)
  uint32_t guard;            // the URL being loaded (a string handle's index), 0 none
  uint32_t ruleHead;         // the first rule of the list
  uint32_t ruleTail;         // the last rule, once loaded
  int32_t engineIndex[3];    // -1
  uint32_t sheets;           // sheets given to the engine
  uint8_t reserved[36];
};
static_assert(sizeof(StyleCollectionRecord) == 80, "a collection record is 80 bytes");

// Whether a head element names a style sheet the page takes: a `link`
// whose rel begins with "stylesheet" or a `style`; type absent or
// "text/css..."; media absent, "all..." or "handheld..." (case ignored).
bool StyleSheetAccepted(const WmlDeckReader* page, WbxmlPos element, bool* linked);

// The collection to lay the page out with: `existing` while a page is
// shown and no sheet arrived since it was built, else a new one (the
// existing one released). With `request`, linked sheets not yet fetched
// are requested; kind is the layout kind.
HZN32MID StyleCollectionBuild(const WmlDeckReader* page, int request, HZN32MID existing, int kind);
// Releases one use; the last lets the engine free the rules.
void StyleCollectionRelease(HZN32MID collection);
// A style sheet request of the shown page has ended with its text (null
// when it brought none): its first import is requested, the page's sheets
// count as changed, and the page is laid out again once no sheet is
// outstanding.
void StyleSheetArrived(const char* text, uint32_t length);
// The rules of a collection for the style lookup; null for none.
const CssCollection* StyleCollectionRules(HZN32MID collection);

// Puts the collection among the layout's neighbours (StyleCollect and
// StyleCollectionRelease) and the arrival among the kit's.
void StyleCollectionFillNeighbours(LayoutNeighbours* n);
void StyleCollectionInstall();
