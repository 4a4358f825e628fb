// Input fields made as the page layout makes them, at (10, 20) on a line
// that ends at x 210, each over an element whose attributes are in
// Attributes(); the fields are freed at the end of the test.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "handset_app/browser/entry/text_entry.h"
#include "handset_app/browser/layout/drawable.h"
#include "handset_app/browser/layout/input.h"
#include "tests/handset_app/browser/layout/layout_fixture.h"

namespace layout_testing {

class InputFixture : public LayoutFixture {
 protected:
  void TearDown() override {
    FreeInputs();
    LayoutFixture::TearDown();
  }
  void FreeInputs() {
    for (HZN32MID d : made) DrawableFree(d, kNoMID);
    made.clear();
  }

  WbxmlPos Element(ElementAttrs attributes) {
    const WbxmlPos element = static_cast<WbxmlPos>(Attributes().size() + 1);
    Attributes()[element] = std::move(attributes);
    return element;
  }
  // A field of a given width (0: the rest of the line) and height (0: what
  // its rows take).
  HZN32MID Make(ElementAttrs attributes, int16_t width = 0, int16_t height = 0, uint32_t contextKind = 0) {
    LayoutPen pen;
    pen.x = 10;
    pen.y = 20;
    pen.rightLimit = 210;
    pen.style = style;
    pen.linkKind = contextKind;
    const WbxmlPos element = Element(std::move(attributes));
    HZN32MID d = DrawableNew(&pen, kTypeInput, element);
    DrawableAt(d)->m_width = width;
    DrawableAt(d)->m_height = height;
    InputCreate(&pen, d, kNoMID);
    made.push_back(d);
    return d;
  }
  // The field's text.
  static std::string Text(HZN32MID d) {
    HZN32MID t = EntryCopyText(GetInputEntry(d));
    std::string s = t != kNoMID ? static_cast<const char*>(HZN32GetMIDData(t)) : "";
    if (t != kNoMID) HZN32MemDecUseCount(t);
    return s;
  }

  std::vector<HZN32MID> made;
};

}  // namespace layout_testing
