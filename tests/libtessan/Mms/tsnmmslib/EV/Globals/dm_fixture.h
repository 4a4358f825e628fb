// An engine heap, a client area of 122 by 92 at y 18 and a measurer of
// fixed widths: a space 4 pixels, every other character 6, lines 12 high.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libtessan/Mms/tsnmmslib/EV/Globals/dm_display.h"
#include "libtessan/Mms/tsnmmslib/PP/pp_tree.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"

namespace dm_test {

// A space is narrower than the other characters, so pixel positions depend on the text and not
// just on the count: "ABCD " is 28 wide, not 30.
inline constexpr int kSpaceWidth = 4;
inline constexpr int kCharWidth = 6;
inline constexpr int kLineHeight = 12;

// A run copied out of the display list for comparison. Lines count from 1; paragraph is 1 where a
// line feed opened the line and 0 where the text started or merely wrapped.
struct LaidRun {
  uint16_t line;
  std::u16string text;
  uint8_t paragraph;
  bool operator==(const LaidRun& o) const { return line == o.line && text == o.text && paragraph == o.paragraph; }
};

inline void PrintTo(const LaidRun& r, std::ostream* os) {
  *os << "{" << r.line << ", \"";
  for (char16_t c : r.text) *os << (c < 0x80 ? static_cast<char>(c) : '?');
  *os << "\", " << int{r.paragraph} << "}";
}

class DmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The heap start is rounded up to a multiple of 16, which moves it by at most 15 bytes, so the
    // spare 16 keep the full heap size inside the buffer.
    heap_.assign(kMmsClientHeapSize + 16, 0);
    auto base = reinterpret_cast<uintptr_t>(heap_.data());
    ASSERT_EQ(MMS_MemMgr_Initialise(reinterpret_cast<void*>((base + 15) & ~uintptr_t{15}), kMmsClientHeapSize), 1);
    MmsDeviceOps ops;
    // The edges are inclusive: 121 - 0 + 1 = 122 wide and 109 - 18 + 1 = 92 high.
    ops.DeviceMMSGetClientRect = [](MmsDeviceRect* r) { *r = MmsDeviceRect{0, 18, 121, 109}; };
    ops.DeviceMMSTextMeasure = [](const uint16_t* t, uint16_t n, uint8_t, uint16_t* w, uint16_t* h) {
      int width = 0;
      for (uint16_t k = 0; k < n; ++k) width += t[k] == ' ' ? kSpaceWidth : kCharWidth;
      *w = static_cast<uint16_t>(width);
      *h = kLineHeight;
    };
    mms_InstallDeviceOps(ops);
    // Taken before the tree is made, so the tree itself must be gone again at teardown.
    baseline_ = MMS_MemMgr_UsedList().blocks;
    tree_ = CreateMsgTree(kMsgTreeSmil);
  }
  void TearDown() override {
    // Runs, extract list and tree are freed before the count, otherwise they would show as leaks.
    DM_FreeSegments(&editor_.display);
    DM_ReleaseExtractList(&editor_.display);
    FreeMsgTree(tree_);
    EXPECT_EQ(MMS_MemMgr_UsedList().blocks, baseline_) << "blocks left on the engine heap";
    mms_InstallDeviceOps(MmsDeviceOps{});
  }

  // A slide of the text appended to the tree.
  SmilSlide* AddSlide(const std::u16string& text, uint16_t imageHeight = 0) {
    SmilSlide* s = CreateSmilSlide();
    // Empty text leaves the slide with no text object at all, not with an empty one.
    if (!text.empty()) {
      s->text = CreateSmilTextObject();
      // One zeroed unit more than the text ends it with a zero; charCount leaves it out.
      s->text->text = static_cast<uint16_t*>(MMS_MemMgr_Callocate(static_cast<uint32_t>(text.size() + 1), 2));
      for (size_t k = 0; k < text.size(); ++k) s->text->text[k] = text[k];
      s->text->charCount = static_cast<int16_t>(text.size());
    }
    if (imageHeight > 0) {
      s->image = CreateSmilImageObject();
      s->image->naturalHeight = s->image->scaledHeight = imageHeight;
      s->image->naturalWidth = s->image->scaledWidth = 80;
    }
    pp_AppendToList(&tree_->doc->slideList, s);
    ++tree_->doc->slideCount;
    return s;
  }

  // Shows the slide in the mode and builds its display information; its
  // image keeps the size the test gave it.
  void Show(SmilSlide* slide, uint32_t mode = kDmEditMode, uint32_t cursor = 0) {
    editor_.imageLayoutState = kDmImageLaidOut;
    editor_.tree = tree_;
    editor_.mode = mode;
    editor_.cursorSlide = mode == kDmEditMode ? slide : nullptr;
    editor_.display.playSlide = slide;
    // Stays 1 whichever slide is shown; a test that needs another number sets it afterwards.
    editor_.slideNumber = 1;
    editor_.cursorPosition = cursor;
    // A failed assertion leaves this helper but not the calling test.
    ASSERT_EQ(DM_CreateDisplayInfo(&editor_), 0u);
  }

  std::vector<LaidRun> Runs() const {
    std::vector<LaidRun> out;
    for (const LLNode* n = editor_.display.segments; n != nullptr; n = n->next) {
      const TextSegment* s = dm_Segment(n);
      out.push_back({s->line, std::u16string(s->text, s->text + s->length), s->paragraph});
    }
    return out;
  }

  std::vector<uint8_t> heap_;
  uint32_t baseline_ = 0;
  MsgTree* tree_ = nullptr;
  DmEditor editor_{};
};

}  // namespace dm_test
