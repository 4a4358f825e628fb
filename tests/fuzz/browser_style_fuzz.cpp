// libFuzzer target: the layout's style value readers over arbitrary value
// texts, and a text run broken and drawn with the handset's UTF-8 text
// services at a fixed width per byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "handset_app/WAP/wctr/text_services.h"
#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/layout/style_values.h"
#include "handset_app/browser/layout/text_draw.h"
#include "handset_app/eep/hfd/hfd_store.h"

// Passes one fuzz input through the style value readers, then breaks, draws, updates and releases
// the same text as a run. Set-up happens once and leaves a heap, a character set and device
// operations that later inputs share. The first four input bytes choose kinds, flags and sizes,
// and the rest is the text. No result is compared, so a failure shows as a crash or a sanitizer
// report.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static std::vector<uint32_t> heap(512 * 1024 / 4);
  browser_early_globals.apiDepth = 1;
  HZN32InitHeap(heap.data(), 512 * 1024);
  uint8_t* block = hfd2_30ReadBlockNameInRamImage(kNativeCharsetBlock);
  if (block != nullptr) {
    block[0] = 0;
    block[1] = kSetUtf8;
  }
  BrowserDevOps ops;
  wctr_TextServicesFill(&ops);
  ops.DevIFontTextMeasure = [](const char*, int32_t bytes, const void*, int16_t* w, int16_t* h, int16_t* b) {
    *w = static_cast<int16_t>(bytes > 0 ? 5 * (bytes > 6000 ? 6000 : bytes) : 0);
    *h = 12;
    *b = 10;
  };
  static const DevFontEntry kFonts[] = {{"Times New Roman", 12}, {"Courier", 10}};
  ops.DevGetFontList = [](int* count) -> const DevFontEntry* {
    *count = 2;
    return kFonts;
  };
  browser_InstallDevOps(ops);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const int kind = data[0] % 7;
  const int16_t current = static_cast<int16_t>(data[1]);
  // Adding 1 keeps the width within 1 to 256, so it is never zero.
  const int16_t limit = static_cast<int16_t>(data[2] + 1);
  const int16_t x = static_cast<int16_t>(data[3] % 64);
  const std::string text(reinterpret_cast<const char*>(data + 4), size - 4);
  const char* value = text.c_str();

  const StyleFont font{data[1] & 1 ? "courier" : "Nowhere", current};
  int relative = 0, number = 0;
  StyleParseLength(value, current * 1000, &font, kind, &relative, 0, &number);
  StyleNumberText(value, data[0] & 1 ? kPropMarqueeLoop : kAttrLoop);
  int32_t code = 0;
  StyleVerticalAlignText(value, &code);
  StyleAlignText(value, kElementImg, &code);
  TextStyle style{};
  int blink = 0;
  StyleTextDecorationText(value, &style, &blink);
  StyleFontWeightText(value, &style);
  StyleFontStyleText(value, &style);
  const char* name = nullptr;
  int16_t fontSize = 0;
  StyleFontFamilyText(value, &name, &fontSize);
  uint32_t flags = 0;
  StyleBackgroundPositionText(value, 128, 96, &font, kind, &relative, &flags);
  uint32_t colour = 0;
  StyleColorText(value, &colour);

  // The same bytes as a run of text.
  style.flags = (data[0] & 0x10) != 0 ? kTextInput : (data[0] & 0x20) != 0 ? kTextPreformatted : 0;
  style.size = 12;
  DrawText run{};
  DrawTextInitFromMID(&run, MemNewStringMID(value));
  int16_t px = x, py = 0;
  TextBox box{};
  DrawTextBreakLines(&run, kNoMID, &px, &py, limit, &style, 0, &box, nullptr, data[0] & 0x40, 0, 1, 0, 0);
  // px and py are not reset, so this pass starts from whatever the first one left in them.
  DrawTextBreakLines(&run, kNoMID, &px, &py, limit, &style, 0, &box, value, data[0] & 0x40, 0, 1, 0, 0);
  // The last two fields come from separate bytes, so the third can exceed the fourth: data[1] = 39
  // and data[2] = 60 give 39 and 0.
  DrawParams params{0, 0, static_cast<int16_t>(data[1] % 40), static_cast<int16_t>(data[2] % 60)};
  DrawTextArgs args;
  args.origin = {0, static_cast<int16_t>(-static_cast<int16_t>(data[3]))};
  args.box = {limit, 40};
  args.params = &params;
  args.cursor = params.selStart;
  args.cursorWidth = 1;
  args.insert = data[0] & 1;
  args.composing = data[3];
  DrawTextDraw(&run, &style, args);
  int32_t column = -1;
  for (int up = 0; up < 2; ++up) DrawTextMoveVertical(&run, up, &column, params.selStart, 1, nullptr);
  int16_t ux = 0, uy = 0;
  // The offset is at most the text's length, so the pointer stays inside the buffer; with a
  // four-byte input the text is empty and this is its terminator.
  DrawTextUpdate(&run, &ux, &uy, limit, &style, 0, &box, MemNewStringMID(value + (text.size() / 2)));
  DrawTextStartsWithKey(&run, value);
  DrawTextRelease(&run);
  return 0;
}
