#include "handset_app/browser/layout/style_values.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/util/colour.h"
#include "handset_app/browser/layout/layout_constants.h"
#include "handset_app/browser/layout/layout_util.h"

namespace {

bool Same(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A looked-up value as text.
bool Lookup(const StyleContext* context, WbxmlPos element, int id, std::string* out) {
  std::optional<std::string> text = StyleValueText(context, element, id);
  if (!text) return false;
  *out = std::move(*text);
  return true;
}

// Leading decimal digits (at most ten) in 64 bits; false when none.
bool LeadingNumber(const char* text, int64_t* value) {
  int64_t v = 0;
  int digits = 0;
  for (; IsDigit(text[digits]) && digits < 10; ++digits) v = v * 10 + (text[digits] - '0');
  *value = v;
  return digits > 0;
}

struct FontStep {
  const char* name;
  int step;
};
constexpr FontStep kFontSteps[] = {{"xx-small", -3}, {"x-small", -2}, {"small", -1}, {"medium", 0},
                                   {"normal", 0},    {"large", 1},    {"x-large", 2}, {"xx-large", 3}};

struct VerticalAlignRow {
  const char* name;
  int32_t code;
};
// Sorted by name for the binary search.
constexpr VerticalAlignRow kVerticalAlign[] = {
    {"baseline", 0}, {"bottom", 7}, {"center", 4},      {"middle", 4}, {"sub", 5},
    {"super", 2},    {"text-bottom", 6}, {"text-top", 3}, {"top", 1}};

bool IsImageOrObject(int code) { return code == kElementImg || code == kElementObject; }

}  // namespace

// The handle is released at once.
std::optional<std::string> StyleValueText(const StyleContext* context, WbxmlPos element, int id) {
  if (context == nullptr || element == kWbxmlNoElement || id <= 0) return std::nullopt;
  HZN32MID mid = StyleLookupValue(context, element, id);
  if (mid == kNoMID) return std::nullopt;
  const uint32_t size = HZN32GetMIDSize(mid);
  const char* data = static_cast<const char*>(HZN32GetMIDData(mid));
  std::string value(data, size != 0 && data != nullptr ? strnlen(data, size) : 0);
  DocMemDecUseCount(mid);
  return value;
}

int64_t StyleFixedHundredth(int64_t x) { return ((x + 256) >> 9) + ((x + 64) >> 7) + ((x + 2048) >> 12); }

int16_t StyleFamilySize(const char* family) {
  int count = 0;
  const DevFontEntry* fonts = browser_DevOps().DevGetFontList(&count);
  if (fonts != nullptr && family != nullptr) {
    for (int i = 0; i < count; ++i)
      if (fonts[i].name != nullptr && Same(fonts[i].name, family)) return static_cast<int16_t>(fonts[i].size);
  }
  BrowserAssertFailed(kModuleStyleValues, static_cast<uint16_t>(__LINE__), "0 && \"Family NOT found\"");
  return 10;
}

int16_t StyleParseLength(const char* text, int32_t base, const StyleFont* font, int kind, int* relative,
                         int16_t fallback, int* number) {
  if (text == nullptr) return fallback;
  if (number != nullptr) *number = 1;
  const int64_t current = font != nullptr ? font->size : 0;
  const char* family = font != nullptr ? font->family : nullptr;
  if (kind == kLengthBorderWidth) {
    if (Same(text, "thin")) return 1;
    if (Same(text, "medium")) return 2;
    if (Same(text, "thick")) return 3;
  } else if (kind == kLengthFontSize) {
    for (const FontStep& s : kFontSteps)
      if (Same(text, s.name)) return Clamp16Wide(StyleFamilySize(family) + s.step);
    if (Same(text, "smaller")) return Clamp16Wide(current - 1);
    if (Same(text, "larger")) return Clamp16Wide(current + 1);
  } else if (kind == kLengthHtmlFontSize) {
    if (text[0] >= '1' && text[0] <= '7' && text[1] == 0) return Clamp16Wide(StyleFamilySize(family) + (text[0] - '0') - 3);
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int64_t v = 0;
    if (!LeadingNumber(p, &v)) return fallback;
    return Clamp16Wide((negative ? -v : v) + current);
  }
  const char* p = text;
  if (*p == '+') ++p;
  int64_t v = 0;
  int digits = 0;
  for (; IsDigit(*p) && digits < 10; ++digits, ++p) v = v * 10 + (*p - '0');
  if (number != nullptr) *number = digits > 0 ? 1 : 0;
  int64_t h = 0;
  if (*p == '.') {
    ++p;
    int fraction = 0;
    for (; IsDigit(*p) && fraction < 2; ++fraction, ++p) h = h * 10 + (*p - '0');
    if (fraction == 1) h *= 10;
    for (; IsDigit(*p) && fraction < 10; ++fraction) ++p;
    if (h != 0 && number != nullptr) *number = 1;
  } else if (digits == 0) {
    return fallback;
  }
  if (kind == kLengthInteger) return Clamp16Wide(v);
  const char* unit = p;
  int64_t b = 0;
  if (std::strcmp(unit, "%") == 0) {
    if (relative != nullptr) *relative = 1;
    if (kind == kLengthFontSize) {
      b = StyleFixedHundredth(v * current);
      return Clamp16Wide(b != 0 ? b : current);
    }
    b = StyleFixedHundredth(v * base);
  } else if (std::strcmp(unit, "px") == 0) {
    if (kind != kLengthFontSize) return Clamp16Wide(v);
    b = v * 128 / kNumPointsPer128Pixels;
  } else if (std::strcmp(unit, "pc") == 0) {
    b = StyleFixedHundredth(h * 12) + v * 12;
  } else if (std::strcmp(unit, "mm") == 0) {
    b = StyleFixedHundredth(h * 2 + v * 83) + v * 2;
  } else if (std::strcmp(unit, "cm") == 0) {
    b = StyleFixedHundredth(v * 34 + h * 28) + v * 28;
  } else if (std::strcmp(unit, "in") == 0) {
    b = StyleFixedHundredth(h * 72) + v * 72;
  } else if (std::strcmp(unit, "em") == 0) {
    b = StyleFixedHundredth(h * current) + v * current;
  } else if (std::strcmp(unit, "ex") == 0) {
    b = StyleFixedHundredth(h * (current / 2)) + v * (current / 2);
  } else if (std::strcmp(unit, "pt") == 0) {
    b = v;
  } else if (kind == kLengthLineHeight) {
    b = StyleFixedHundredth(h * base) + v * base;
  } else {
    return Clamp16Wide(v);
  }
  if (kind == kLengthFontSize) return Clamp16Wide(b != 0 ? b : current);
  if (b < 0) return 0;
  if (b == 0) return v != 0 || h != 0 ? 1 : 0;
  return Clamp16Wide(b * kNumPointsPer128Pixels / 128);
}

int16_t StyleNumberText(const char* value, int id) {
  if (value == nullptr) return id == kPropMarqueeLoop ? 1 : 0;
  if (id == kAttrLoop && (std::strcmp(value, "0") == 0 || Same(value, "infinite"))) return 0;
  int64_t v = 0;
  LeadingNumber(value, &v);
  if (id == kPropMarqueeLoop) {
    if (std::strcmp(value, "0") == 0) return 0;
    if (Same(value, "infinite")) return -1;
    return Clamp16Wide(std::max<int64_t>(v, 1));
  }
  return Clamp16Wide(v);
}

int StyleIsSolidBorder(const char* text) {
  static const char* const kSolid[] = {"solid", "double", "groove", "inset", "outset", "ridge"};
  if (text == nullptr) return 0;
  for (const char* s : kSolid)
    if (Same(text, s)) return 1;
  return 0;
}

int StyleBorderStyleText(const char* value, int* none, int* style) {
  if (value == nullptr) return 0;
  if (Same(value, "none") || Same(value, "hidden")) {
    *none = 1;
    *style = 0;
    return 0;
  }
  if (StyleIsSolidBorder(value)) *style = 1;
  else if (Same(value, "dotted")) *style = 2;
  else if (Same(value, "dashed")) *style = 3;
  else return 0;
  return 1;
}

int StyleVerticalAlignText(const char* value, int32_t* code) {
  if (value == nullptr) return 0;
  std::string lower = value;
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  const VerticalAlignRow* end = std::end(kVerticalAlign);
  const VerticalAlignRow* it = std::lower_bound(std::begin(kVerticalAlign), end, lower,
                                                [](const VerticalAlignRow& row, const std::string& key) {
                                                  return std::strcmp(row.name, key.c_str()) < 0;
                                                });
  if (it == end || lower != it->name) return 0;
  *code = it->code;
  return 1;
}

int StyleFloatText(const char* value, int elementCode, int32_t* code) {
  if (value == nullptr || !IsImageOrObject(elementCode)) return 0;
  if (std::strcmp(value, "right") == 0) *code = 4;
  else if (std::strcmp(value, "left") == 0) *code = 3;
  else return 0;
  return 1;
}

int StyleAlignText(const char* value, int elementCode, int32_t* code) {
  if (value == nullptr) {
    if (elementCode == kElementCaption) *code = 1;
    return 0;
  }
  const bool replaced = IsImageOrObject(elementCode);
  if (std::strcmp(value, "center") == 0) {
    if (!replaced) *code = 1;
  } else if (std::strcmp(value, "right") == 0) {
    *code = replaced ? 4 : 2;
  } else if (std::strcmp(value, "left") == 0) {
    *code = replaced ? 3 : 0;
  } else {
    return 0;
  }
  return 1;
}

int StyleFontStyleText(const char* value, TextStyle* style) {
  if (value == nullptr) return 0;
  if (Same(value, "italic")) style->flags = (style->flags | kTextItalic) & ~kTextOblique;
  else if (Same(value, "oblique")) style->flags = (style->flags | kTextOblique) & ~kTextItalic;
  else if (Same(value, "normal")) style->flags &= ~(kTextItalic | kTextOblique);
  else return 0;
  return 1;
}

int StyleTextDecorationText(const char* value, TextStyle* style, int* blink) {
  if (value == nullptr) return 0;
  std::string words = value;
  size_t at = 0;
  while (at < words.size()) {
    const size_t end = words.find_first_of(", ", at);
    const std::string w = words.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (w.compare(0, 5, "under") == 0) style->flags |= kTextUnderline;
    else if (w.compare(0, 4, "over") == 0) style->flags |= kTextOverline;
    else if (w.compare(0, 4, "line") == 0) style->flags |= kTextLineThrough;
    else if (w.compare(0, 5, "blink") == 0) *blink = 1;
    else if (w.compare(0, 4, "none") == 0) {
      style->flags &= ~(kTextUnderline | kTextLineThrough | kTextOverline);
      *blink = 0;
    }
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return 1;
}

int StyleFontWeightText(const char* value, TextStyle* style) {
  if (value == nullptr || Same(value, "inherit")) return 0;
  if (Same(value, "bold") || Same(value, "bolder")) {
    style->flags |= kTextBold;
    return 1;
  }
  if (Same(value, "normal") || Same(value, "lighter")) {
    style->flags &= ~kTextBold;
    return 1;
  }
  static const char* const kBold[] = {"500", "600", "700", "800", "900"};
  static const char* const kNormal[] = {"100", "200", "300", "400"};
  for (const char* s : kBold)
    if (std::strcmp(value, s) == 0) {
      style->flags |= kTextBold;
      return 1;
    }
  for (const char* s : kNormal)
    if (std::strcmp(value, s) == 0) {
      style->flags &= ~kTextBold;
      return 1;
    }
  return 0;
}

int StyleFontFamilyText(const char* value, const char** name, int16_t* size) {
  if (value == nullptr) return 0;
  int count = 0;
  const DevFontEntry* fonts = browser_DevOps().DevGetFontList(&count);
  if (fonts == nullptr) return 0;
  const std::string all = value;
  size_t at = 0;
  while (at <= all.size()) {
    const size_t end = all.find(',', at);
    std::string one = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
    const size_t first = one.find_first_not_of(" \t\"'");
    const size_t last = one.find_last_not_of(" \t\"'");
    one = first == std::string::npos ? std::string() : one.substr(first, last - first + 1);
    for (int i = 0; i < count; ++i) {
      if (fonts[i].name != nullptr && Same(fonts[i].name, one.c_str())) {
        *name = fonts[i].name;
        *size = static_cast<int16_t>(fonts[i].size);
        return 1;
      }
    }
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return 0;
}

uint32_t StyleBackgroundPositionText(const char* value, int32_t widthBase, int32_t heightBase, const StyleFont* font,
                                     int kind, int* relative, uint32_t* flags) {
  if (value == nullptr) return 0;
  const std::string all = value;
  const size_t space = all.find(' ');
  const std::string first = all.substr(0, space);
  std::string second;
  if (space != std::string::npos) {
    const size_t from = all.find_first_not_of(' ', space);
    if (from != std::string::npos) second = all.substr(from);
  }
  auto letter = [](const std::string& w) {
    return !w.empty() && ((w[0] >= 'a' && w[0] <= 'z') || (w[0] >= 'A' && w[0] <= 'Z'));
  };
  auto numeric = [](const std::string& w) { return !w.empty() && (IsDigit(w[0]) || w[0] == '-'); };
  const bool one = second.empty();
  if (!(one || (letter(first) && letter(second)) || (numeric(first) && numeric(second)))) return 0;
  int32_t h = 0, v = 0;
  if (letter(first)) {
    struct Pair {
      const char* a;
      const char* b;
      int32_t h, v;
    };
    static const Pair kPairs[] = {
        {"center", "", 50, 50},     {"center", "center", 50, 50}, {"top", "", 50, 0},
        {"top", "center", 50, 0},   {"center", "top", 50, 0},     {"right", "", 100, 50},
        {"right", "center", 100, 50}, {"center", "right", 100, 50}, {"left", "", 0, 50},
        {"left", "center", 0, 50},  {"center", "left", 0, 50},    {"bottom", "", 50, 100},
        {"bottom", "center", 50, 100}, {"center", "bottom", 50, 100}, {"top", "left", 0, 0},
        {"left", "top", 0, 0},      {"bottom", "left", 0, 100},   {"left", "bottom", 0, 100},
        {"right", "bottom", 100, 100}, {"bottom", "right", 100, 100}, {"right", "top", 100, 0},
        {"top", "right", 100, 0}};
    for (const Pair& p : kPairs) {
      if (Same(first.c_str(), p.a) && Same(second.c_str(), p.b)) {
        h = p.h;
        v = p.v;
        break;
      }
    }
    *flags |= kBackgroundPercentX | kBackgroundPercentY;
  } else {
    auto word = [&](const std::string& w, int32_t base, uint32_t bit) -> int32_t {
      if (w.empty()) {
        *flags |= bit;
        return 50;
      }
      const size_t percent = w.find('%');
      if (percent != std::string::npos) {
        int64_t n = 0;
        LeadingNumber(w.c_str(), &n);
        *flags |= bit;
        return n >= 0 && n <= 100 && percent > 0 && IsDigit(w[0]) ? static_cast<int32_t>(n) : 0;
      }
      return StyleParseLength(w.c_str(), base, font, kind, relative, 0, nullptr);
    };
    h = word(first, widthBase, kBackgroundPercentX);
    v = word(second, heightBase, kBackgroundPercentY);
  }
  return (static_cast<uint32_t>(h) & 0xFFFFu) << 16 | (static_cast<uint32_t>(v) & 0xFFFFu);
}

int StyleColorText(const char* value, uint32_t* colour) {
  if (value == nullptr) return 0;
  return ColorParse(value, colour) != 0 ? 1 : 0;
}

int32_t StylePercentSpan(int32_t size, int32_t first, int32_t second) {
  const int64_t s = size;
  return static_cast<int32_t>(std::clamp<int64_t>(s * second / 100 - s * first / 100, INT32_MIN, INT32_MAX));
}

int StyleIsFixedText(const char* value) { return value != nullptr && Same(value, "fixed") ? 1 : 0; }

int StyleIsFixed(HZN32MID value) {
  if (value == kNoMID || HZN32GetMIDSize(value) == 0) return 0;
  const char* data = static_cast<const char*>(HZN32GetMIDData(value));
  const std::string text(data, strnlen(data, HZN32GetMIDSize(value)));
  return StyleIsFixedText(text.c_str());
}

// ---- Readers of an element ----

int16_t StyleNumber(const StyleContext* context, WbxmlPos element, int id, int* found) {
  if (found != nullptr) *found = 0;
  if (element == kWbxmlNoElement) return 0;
  std::string value;
  const bool has = Lookup(context, element, id, &value);
  if (found != nullptr) *found = has ? 1 : 0;
  return StyleNumberText(has ? value.c_str() : nullptr, id);
}

int16_t StyleSelectRows(const StyleContext* context, WbxmlPos select) {
  const int16_t rows = StyleNumber(context, select, kAttrSize, nullptr);
  if (rows != 0) return rows;
  return StyleAttrEquals(context, select, kAttrType, "spin", nullptr) ? 1 : 0;
}

int StyleFirstChar(const StyleContext* context, WbxmlPos element, int id) {
  std::string value;
  if (!Lookup(context, element, id, &value)) return element == kWbxmlNoElement ? 0 : 'a';
  return static_cast<uint8_t>(value.empty() ? 0 : value[0]);
}

int StyleAttrEquals(const StyleContext* context, WbxmlPos element, int id, const char* text, int* found) {
  if (found != nullptr) *found = 0;
  std::string value;
  if (!Lookup(context, element, id, &value)) return 0;
  if (found != nullptr) *found = 1;
  return text != nullptr && Same(value.c_str(), text) ? 1 : 0;
}

int StyleHasValue(const StyleContext* context, WbxmlPos element, int id) {
  std::string value;
  return Lookup(context, element, id, &value) ? 1 : 0;
}

int StyleBorderStyle(const StyleContext* context, WbxmlPos element, int id, int* none, int* style) {
  std::string value;
  if (id == 0 || !Lookup(context, element, id, &value)) return 0;
  return StyleBorderStyleText(value.c_str(), none, style);
}

int StyleVerticalAlign(const StyleContext* context, WbxmlPos element, int32_t* code, int id) {
  std::string value;
  if (!Lookup(context, element, id, &value)) return 0;
  return StyleVerticalAlignText(value.c_str(), code);
}

int StyleFloat(const StyleContext* context, WbxmlPos element, int elementCode, int32_t* code) {
  std::string value;
  if (!IsImageOrObject(elementCode) || !Lookup(context, element, kPropFloat, &value)) return 0;
  return StyleFloatText(value.c_str(), elementCode, code);
}

int StyleAlign(const StyleContext* context, WbxmlPos element, int elementCode, int32_t* code) {
  if (element == kWbxmlNoElement) return 0;
  const int c = elementCode;
  const bool skipsTextAlign =
      c == 21 || c == 24 || (c >= 31 && c <= 44) || c == 47 || c == 48 || (c >= 50 && c <= 68) || c == 102;
  std::string value;
  bool has = !skipsTextAlign && Lookup(context, element, kPropTextAlign, &value);
  if (!has) has = Lookup(context, element, kAttrAlign, &value);
  return StyleAlignText(has ? value.c_str() : nullptr, elementCode, code);
}

int16_t StyleLength(const StyleContext* context, WbxmlPos element, int id, const StyleFont* font, int kind,
                    int* relative, int* found, int32_t base, int16_t fallback) {
  std::string value;
  if (!Lookup(context, element, id, &value) || value == "1%") {
    if (found != nullptr) *found = 0;
    return fallback;
  }
  int number = 0;
  const int16_t result = StyleParseLength(value.c_str(), base, font, kind, relative, fallback, &number);
  if (found != nullptr) *found = number;
  return result;
}

int StyleFontFamily(const StyleContext* context, WbxmlPos element, int id, const char** name, int16_t* size) {
  std::string value;
  if (!Lookup(context, element, id, &value)) return 0;
  return StyleFontFamilyText(value.c_str(), name, size);
}

int StyleFontStyle(const StyleContext* context, WbxmlPos element, TextStyle* style, int* flag) {
  std::string value;
  const int r = Lookup(context, element, kPropFontStyle, &value) ? StyleFontStyleText(value.c_str(), style) : 0;
  if (flag != nullptr) *flag = r;
  return r;
}

int StyleTextDecoration(const StyleContext* context, WbxmlPos element, TextStyle* style, int* blink) {
  std::string value;
  if (!Lookup(context, element, kPropTextDecoration, &value)) return 0;
  return StyleTextDecorationText(value.c_str(), style, blink);
}

int StyleFontWeight(const StyleContext* context, WbxmlPos element, TextStyle* style) {
  std::string value;
  if (!Lookup(context, element, kPropFontWeight, &value)) return 0;
  return StyleFontWeightText(value.c_str(), style);
}

int StyleBorderCollapse(const StyleContext* context, WbxmlPos element) {
  std::string value;
  return Lookup(context, element, kPropBorderCollapse, &value) && Same(value.c_str(), "collapse") ? 1 : 0;
}

int StyleColorOr(const StyleContext* context, WbxmlPos element, int id, uint32_t* colour, uint32_t fallback) {
  std::string value;
  if (!Lookup(context, element, id, &value)) {
    *colour = fallback;
    return element == kWbxmlNoElement ? 0 : 1;
  }
  if (Same(value.c_str(), "transparent")) {
    *colour = fallback;
    return 0;
  }
  if (!StyleColorText(value.c_str(), colour)) *colour = fallback;
  return 1;
}

int StyleColor(const StyleContext* context, WbxmlPos element, int id, uint32_t* colour, int* found) {
  if (found != nullptr) *found = 0;
  std::string value;
  if (!Lookup(context, element, id, &value)) return 0;
  if (found != nullptr) *found = 1;
  if (Same(value.c_str(), "transparent")) return 0;
  return StyleColorText(value.c_str(), colour);
}
