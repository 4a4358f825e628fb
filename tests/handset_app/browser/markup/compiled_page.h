// A page compiled from markup text, with the style sheets given to it and
// its elements in document order, for tests over compiled documents. The
// counted handles need the kit heap, the browser globals and the document
// budget set up by the fixture that uses it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/markup/compiler/markup_compiler.h"
#include "handset_app/browser/markup/style/style_lookup.h"

class CompiledPage {
 protected:
  void Page(const std::string& source) {
    HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(source.size()), 0);
    std::memcpy(HZN32GetMIDData(mid), source.data(), source.size());
    ASSERT_EQ(MarkupCompileText(0, mid), 0);
    bytes_.assign(static_cast<const uint8_t*>(HZN32GetMIDData(mid)),
                  static_cast<const uint8_t*>(HZN32GetMIDData(mid)) + HZN32GetMIDSize(mid));
    HZN32FreeMID(mid);
    ASSERT_EQ(WmlDeckOpen(bytes_.data(), bytes_.size(), &page_), 1);
    context_.page = &page_;
  }
  void Sheet(const char* text) {
    sheets_.ParseSheet(text, std::strlen(text));
    context_.sheets = &sheets_;
  }
  // The elements in document order.
  std::vector<WbxmlPos> All() const {
    std::vector<WbxmlPos> out, stack{page_.reader.Root()};
    while (!stack.empty()) {
      WbxmlPos e = stack.back();
      stack.pop_back();
      out.push_back(e);
      std::vector<WbxmlPos> kids;
      for (WbxmlPos c = page_.reader.FirstChild(e); c != kWbxmlNoElement; c = page_.reader.NextSibling(c))
        kids.push_back(c);
      stack.insert(stack.end(), kids.rbegin(), kids.rend());
    }
    return out;
  }
  // The nth element with this tag in document order; none when missing.
  WbxmlPos Find(const char* tag, int nth = 0) const {
    for (WbxmlPos e : All()) {
      std::string name;
      if (StyleElementTagName(&page_, e, &name) && name == tag && nth-- == 0) return e;
    }
    return kWbxmlNoElement;
  }

  std::vector<uint8_t> bytes_;
  WmlDeckReader page_;
  CssCollection sheets_;
  StyleContext context_;
};
