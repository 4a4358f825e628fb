// The drawables' tests: a kit heap with the document budget, the handset's
// own text services and fonts (UTF-8), the drawing calls recorded and the
// kit's assertions collected.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "handset_app/MMI/wap/module/screen_services.h"
#include "handset_app/WAP/wctr/text_services.h"
#include "handset_app/WAP/wctr/wui_draw.h"
#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/image/image_decoder.h"
#include "handset_app/browser/layout/draw_text.h"
#include "handset_app/browser/layout/font_metrics.h"
#include "handset_app/browser/layout/layout_neighbours.h"
#include "handset_app/browser/layout/text_attributes.h"
#include "handset_app/eep/hfd/hfd_store.h"

namespace layout_testing {

// One recorded drawing call.
struct Call {
  std::string kind;  // "text", "bar", "block"
  int x;
  int y;
  std::string text;
  uint32_t flags;
  bool operator==(const Call&) const = default;
};

inline std::vector<Call>& Calls() {
  static std::vector<Call> calls;
  return calls;
}
inline std::vector<std::string>& Asserts() {
  static std::vector<std::string> asserts;
  return asserts;
}

// Attributes of the test's elements, by element.
using ElementAttrs = std::map<std::string, std::string>;
inline std::map<WbxmlPos, ElementAttrs>& Attributes() {
  static std::map<WbxmlPos, ElementAttrs> attributes;
  return attributes;
}
// The keys the porting layer was told are not legal.
inline std::vector<int>& Refused() {
  static std::vector<int> refused;
  return refused;
}

// The element lookups answered from Attributes().
inline void AnswerAttributesFromTable(LayoutNeighbours* n) {
  n->ElementAttribute = [](WbxmlPos element, const char* name) -> HZN32MID {
    auto e = Attributes().find(element);
    if (e == Attributes().end()) return kNoMID;
    auto a = e->second.find(name);
    return a == e->second.end() ? kNoMID : MemNewStringMID(a->second.c_str());
  };
  n->ElementHasAttribute = [](uint32_t element, const char* name) {
    auto e = Attributes().find(element);
    return e != Attributes().end() && e->second.count(name) != 0 ? 1 : 0;
  };
}
// Refused keys recorded in Refused().
inline void RecordRefusedKeys(BrowserDevOps* ops) {
  ops->DevKeyLegal = [](int key, int legal) {
    if (!legal) Refused().push_back(key);
  };
}

inline void PrintTo(const Call& c, std::ostream* os) {
  *os << c.kind << "(" << c.x << "," << c.y << ",\"" << c.text << "\",0x" << std::hex << c.flags << std::dec << ")";
}

class LayoutFixture : public ::testing::Test {
 protected:
  static constexpr uint32_t kHeapBytes = 512 * 1024;
  void SetUp() override {
    Attributes().clear();
    Refused().clear();
    uint8_t* block = hfd2_30ReadBlockNameInRamImage(kNativeCharsetBlock);
    ASSERT_NE(block, nullptr);
    block[0] = 0;
    block[1] = kSetUtf8;
    BrowserEarlyGlobalsClear();
    browser_early_globals.apiDepth = 1;
    area.assign(kHeapBytes / 4, 0);
    MemCreateHeap(area.data(), kHeapBytes);
    BrowserGlobalsCreate();
    ASSERT_NE(browser_globals_ptr, nullptr);
    DocMemInit();
    // Pictures and drawing compose through the image memory services.
    ImageMemServicesInstall();
    wap_InstallScreenServices();
    BrowserDevOps ops;
    wctr_TextServicesFill(&ops);
    wctr_WuiFill(&ops);
    ops.DevIFontTextDraw = [](int16_t x, int16_t y, const char* text, int32_t bytes, const void* style) {
      Calls().push_back({"text", x, y, std::string(text, static_cast<size_t>(bytes)),
                         static_cast<const TextStyle*>(style)->flags});
    };
    ops.DevIFontCursorDraw = [](int16_t x, int16_t y, const void*) { Calls().push_back({"bar", x, y, "", 0}); };
    ops.DevIFontTextDrawCursor = [](const char* text, int32_t bytes, const void* style, int16_t x, int16_t y, int) {
      Calls().push_back({"block", x, y, std::string(text, static_cast<size_t>(bytes)),
                         static_cast<const TextStyle*>(style)->flags});
    };
    ops.DevDebugLog = [](const char* text) {
      const std::string t = text;
      if (!t.empty() && t != "\n" && t != "\nASSERT FAILED: ") Asserts().push_back(t);
    };
    browser_InstallDevOps(ops);
    layout_InstallNeighbours(LayoutNeighbours{});
    // The font caches are filled again from this test's fonts.
    FontMetricsReset();
    FontRecordDefaultReset();
    Calls().clear();
    Asserts().clear();
    style = TextStyle{};
    style.size = 12;
  }
  void TearDown() override {
    browser_InstallDevOps(BrowserDevOps{});
    BrowserGlobalsFree();
    MemDestroyHeap();
  }

  // Width in pixels of a text in the test's style.
  int16_t W(const std::string& text) const {
    int16_t w = 0, h = 0, b = 0;
    browser_DevOps().DevIFontTextMeasure(text.c_str(), static_cast<int32_t>(text.size()), &style, &w, &h, &b);
    return w;
  }
  int16_t LineHeight() const {
    int16_t w = 0, h = 0, b = 0;
    browser_DevOps().DevIFontTextMeasure("A", 1, &style, &w, &h, &b);
    return h;
  }

  // The lines of a run as texts.
  static std::vector<std::string> Lines(const DrawText& run) {
    std::vector<std::string> out;
    const char* text = DrawTextChars(&run);
    const TextBreak* breaks = DrawTextBreaks(&run);
    int start = 0;
    for (int k = 0; k < run.m_numBreaks; ++k) {
      out.emplace_back(text + start, static_cast<size_t>(breaks[k].m_end - start));
      start = breaks[k].m_end;
    }
    return out;
  }

  std::vector<uint32_t> area;
  TextStyle style{};
};

}  // namespace layout_testing
