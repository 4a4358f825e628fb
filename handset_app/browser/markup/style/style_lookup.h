// The style lookup of a compiled page: a property's cascaded value or a
// markup attribute's value, by the ids of the CSS engine's name table, as a
// new counted handle; and the presentational attribute fallback the
// engine calls back.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/markup/deck/deck_queries.h"
#include "platform/browserkit/css_engine.h"

// An element's attribute for a property or attribute id, as a new counted
// handle (released with DocMemDecUseCount), or kNoMID: nothing for no
// element and for the ids 1 to 64 other than 6, 19, 20 and 39.
HZN32MID StyleGetElementAttr(WbxmlPos element, const char* name, int property, const WmlDeckReader* reader);

// What a lookup reads: the compiled page, the rules of its style sheets
// (none: the attributes alone) and the attribute fallback the collection
// installs.
struct StyleContext {
  const WmlDeckReader* page = nullptr;
  const CssCollection* sheets = nullptr;
  HZN32MID (*getElementAttr)(WbxmlPos element, const char* name, int property, const WmlDeckReader* reader) =
      StyleGetElementAttr;
};

// The cascaded value of a CSS property (ids 1 to 79) or the value of a
// markup attribute (ids 80 to 144) of a page element as a new counted
// handle, or kNoMID.
HZN32MID StyleLookupValue(const StyleContext* context, WbxmlPos element, int property);

// The element's tag name in lower case (token names from the markup
// tables, literal names as written); false when it has none.
bool StyleElementTagName(const WmlDeckReader* page, WbxmlPos element, std::string* name);
