// Line breaking, overflow treatments and the shown form of edited texts.
#include "handset_app/MMI/look/srce/toolkit/lk_common_layout.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "handset_app/MMI/look/srce/toolkit/lk_common_font.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/trace/trace.h"

namespace {

constexpr uint8_t kTraceId = 27;

bool IsBreak(char c) { return c == '\r' || c == '\n'; }

// Bytes and code of the character at text (NUL-terminated).
size_t Next(const char* text, uint16_t* code) {
  size_t avail = 0;
  while (avail < 3 && text[avail] != '\0') ++avail;
  return lk_Utf8Next(text, avail == 0 ? 1 : avail, code);
}

uint16_t Width(uint16_t size, uint16_t style, uint16_t code) {
  if (code == kLkZeroWidth1) code = kLkMiddleDot;
  return kreGetFontWidthNew(size, style, code);
}

// Start of the character that holds byte pos (not a continuation byte).
size_t CharBoundary(const char* text, size_t pos) {
  while (pos > 0 && (static_cast<uint8_t>(text[pos]) & 0xC0) == 0x80) --pos;
  return pos;
}

char* NewText(size_t bytes) {
  auto* block = static_cast<char*>(RtkGetDynMemory(static_cast<uint32_t>(bytes)));
  if (block != nullptr) std::memset(block, 0, bytes);
  return block;
}

void ReleaseText(LkLineTable* table) {
  if (table->text != nullptr) RtkReleaseMemory(table->text);
  table->text = nullptr;
}

LkEditorView NoEditor() { return {}; }
void MaskAll(const char* text, uint16_t length, char* out) {
  size_t o = 0;
  for (size_t pos = 0; pos < length && text[pos] != '\0';) {
    uint16_t code = 0;
    pos += Next(text + pos, &code);
    out[o++] = '*';
  }
  out[o] = '\0';
}

// One '*' a character (at most kTraceStars) for the traces of secrets.
constexpr size_t kTraceStars = 160;
void Stars(size_t chars, char* out) {
  const size_t n = std::min(chars, kTraceStars);
  std::memset(out, '*', n);
  out[n] = '\0';
}

LkEditorQuery g_editor_query = NoEditor;
LkSsPatternMask g_ss_mask = MaskAll;

uint16_t FontHeight(uint32_t font) {
  const uint16_t h = kreGetFontHeight(static_cast<uint16_t>(font));
  return h == 0 ? 1 : h;
}

}  // namespace

void kcp_SetEditorQuery(LkEditorQuery query) { g_editor_query = query != nullptr ? query : NoEditor; }
void kcp_SetSsPatternMask(LkSsPatternMask mask) { g_ss_mask = mask != nullptr ? mask : MaskAll; }

uint16_t lk_FitLineBytes(uint16_t width, uint16_t size, uint16_t style, const char* text) {
  if (text == nullptr || text[0] == '\0') return 0;
  if (IsBreak(text[0])) return 1;
  uint32_t used = 0;
  size_t pos = 0;
  while (text[pos] != '\0' && !IsBreak(text[pos]) && pos < 0xFFFF) {
    uint16_t code = 0;
    const size_t n = Next(text + pos, &code);
    used += Width(size, style, code);
    if (used > width) break;
    pos += n;
  }
  return static_cast<uint16_t>(pos);
}

extern "C" void StringAbbreviation(char* text, uint8_t font_id, uint16_t box_width, uint16_t box_height) {
  if (text == nullptr) return;
  const FontMetrics m = GetFontMetrics(font_id);
  int lines = box_height / m.height;
  if (lines < 1) lines = 1;
  const size_t length = std::strlen(text);
  size_t pos = 0;
  size_t last_start = 0;
  for (int line = 0; line < lines; ++line) {
    if (pos >= length) return;
    last_start = pos;
    const uint16_t n = lk_FitLineBytes(box_width, m.size, m.style, text + pos);
    if (n == 0) break;
    pos += n;
  }
  if (pos >= length) return;
  const uint16_t dots = kreGetTextWidth(m.size, m.style, "...", 0, 0);
  const uint16_t room = box_width > dots ? static_cast<uint16_t>(box_width - dots) : 0;
  size_t n = lk_FitLineBytes(room, m.size, m.style, text + last_start);
  // The dots stay within the text's own bytes.
  while (n > 0 && last_start + n + 3 > length) n = CharBoundary(text + last_start, n - 1);
  if (last_start + n + 3 > length) return;
  std::memcpy(text + last_start + n, "...", 4);
}

uint16_t kreFitLineBytes(uint16_t width, uint16_t font, const char* text) {
  return lk_FitLineBytes(width, font, 0, text);
}

uint16_t kreMeasureWord(uint16_t font, const char* text, uint16_t* width) {
  *width = 0;
  if (text == nullptr || text[0] == '\0' || IsBreak(text[0])) return 0;
  uint16_t code = 0;
  size_t pos = Next(text, &code);
  *width = Width(font, 0, code);
  if (code == ' ' || code == kLkZeroWidth1 || code == kLkZeroWidth2 || code == '-') return static_cast<uint16_t>(pos);
  while (text[pos] != '\0' && !IsBreak(text[pos]) && text[pos] != ' ' && pos < 0xFFFF) {
    const size_t n = Next(text + pos, &code);
    if (code == kLkZeroWidth1 || code == kLkZeroWidth2) break;
    *width = static_cast<uint16_t>(*width + Width(font, 0, code));
    pos += n;
    if (code == '-') break;
  }
  return static_cast<uint16_t>(pos);
}

// Skips one line break (CR, LF or CR LF) at pos.
static size_t SkipBreak(const char* text, size_t pos) {
  if (text[pos] == '\r' && text[pos + 1] == '\n') return pos + 2;
  return IsBreak(text[pos]) ? pos + 1 : pos;
}

uint16_t kreBreakLinesByChar(uint16_t width, uint16_t font, const char* text, LkLineItem* items,
                             uint32_t end_anchor) {
  if (text == nullptr || text[0] == '\0') return 0;
  const size_t length = std::strlen(text);
  uint16_t count = 0;
  if (end_anchor != 0 && std::strpbrk(text, "\r\n") == nullptr) {
    // From the end: every line but the first is full.
    size_t starts[kLkMaxLines];
    std::vector<uint16_t> codes;
    std::vector<size_t> offsets{0};
    for (size_t pos = 0; pos < length;) {
      uint16_t code = 0;
      pos += Next(text + pos, &code);
      codes.push_back(code);
      offsets.push_back(pos);
    }
    const size_t n = codes.size();
    uint16_t lines = 0;
    uint32_t used = 0;
    size_t i = n;
    while (i > 0 && lines < kLkMaxLines) {
      const uint16_t w = Width(font, 0, codes[i - 1]);
      if (used + w > width && used != 0) {
        starts[lines++] = offsets[i];
        used = 0;
        continue;
      }
      used += w;
      --i;
    }
    if (lines < kLkMaxLines) starts[lines++] = 0;
    const size_t end = offsets[n];
    for (uint16_t k = 0; k < lines; ++k) {
      const size_t s = starts[lines - 1 - k];
      const size_t e = k + 1 < lines ? starts[lines - 2 - k] : end;
      items[k] = {static_cast<uint16_t>(s), static_cast<uint16_t>(e - s)};
    }
    return lines;
  }
  size_t pos = 0;
  while (pos < length && count < kLkMaxLines) {
    if (IsBreak(text[pos])) {
      items[count++] = {static_cast<uint16_t>(pos), 0};
      pos = SkipBreak(text, pos);
      continue;
    }
    uint16_t n = kreFitLineBytes(width, font, text + pos);
    if (n == 0) {  // a character wider than the line takes a line of its own
      uint16_t code = 0;
      n = static_cast<uint16_t>(Next(text + pos, &code));
    }
    items[count++] = {static_cast<uint16_t>(pos), n};
    pos += n;
    if (pos < length && IsBreak(text[pos])) pos = SkipBreak(text, pos);
  }
  return count;
}

uint16_t kreBreakLinesByWord(uint16_t width, uint16_t font, const char* text, LkLineItem* items) {
  if (text == nullptr || text[0] == '\0') return 0;
  const size_t length = std::strlen(text);
  uint16_t count = 0;
  size_t pos = 0;
  bool first = true;
  while (pos < length && count < kLkMaxLines) {
    if (!first && text[pos] == ' ') ++pos;  // a space that starts a new line
    first = false;
    size_t start = pos;
    uint32_t used = 0;
    while (pos < length && !IsBreak(text[pos])) {
      uint16_t w = 0;
      const uint16_t n = kreMeasureWord(font, text + pos, &w);
      if (n == 0) break;
      if (used + w <= width) {
        used += w;
        pos += n;
        continue;
      }
      if (used == 0) {  // a word wider than the line: by characters
        uint16_t fit = kreFitLineBytes(width, font, text + pos);
        fit = std::min(fit, n);
        if (fit == 0) {
          uint16_t code = 0;
          fit = static_cast<uint16_t>(Next(text + pos, &code));
        }
        pos += fit;
      }
      break;
    }
    items[count++] = {static_cast<uint16_t>(start), static_cast<uint16_t>(pos - start)};
    if (pos < length && IsBreak(text[pos])) {
      pos = SkipBreak(text, pos);
      first = true;  // a space after a break is kept
    }
  }
  return count;
}

uint16_t kreBreakLines(uint16_t width, const LkTextStyle& style, const char* text, LkLineItem* items) {
  if (text == nullptr || text[0] == '\0') return 0;
  const auto font = static_cast<uint16_t>(style.font);
  const uint8_t wrap = style.mode & 0xFF;
  const uint8_t overflow = (style.mode >> 8) & 0xFF;
  if (wrap == kLkWrapChars) return kreBreakLinesByChar(width, font, text, items, style.end_anchor);
  if (wrap == kLkWrapWords) return kreBreakLinesByWord(width, font, text, items);
  const size_t length = std::strlen(text);
  if (style.end_anchor != 0) {
    size_t skip = 0;
    while (skip < length && kreGetTextWidth(font, 0, text, static_cast<uint16_t>(skip), 0) > width) {
      uint16_t code = 0;
      skip += Next(text + skip, &code);
    }
    items[0] = {static_cast<uint16_t>(skip), static_cast<uint16_t>(length - skip)};
    return 1;
  }
  size_t n = kreFitLineBytes(width, font, text);
  if (overflow == kLkOverflowCut || overflow == kLkOverflowTicker || overflow == kLkOverflowWidthCut)
    n = std::min(n + 1, length);
  items[0] = {0, static_cast<uint16_t>(n)};
  return 1;
}

void kreReleaseLineTable(LkLineTable* table) {
  if (table == nullptr) return;
  ReleaseText(table);
  if (table->items != nullptr) RtkReleaseMemory(table->items);
  *table = LkLineTable{};
}

uint16_t kreLayoutText(uint32_t box, const LkTextStyle& style, LkLineTable* table) {
  const auto width = static_cast<uint16_t>(box >> 16);
  const auto height = static_cast<uint16_t>(box & 0xFFFF);
  if (table->items != nullptr) RtkReleaseMemory(table->items);
  table->items = nullptr;
  table->line_count = 0;
  table->first_visible = 0;
  table->scroll = 0;
  table->scroll_offset = 0;
  table->overhang = 0;
  if (table->text == nullptr || table->text[0] == '\0' || width == 0 || height == 0) return 0;

  static LkLineItem scratch[kLkMaxLines];
  const uint16_t count = kreBreakLines(width, style, table->text, scratch);
  const uint16_t font_height = FontHeight(style.font);
  table->visible_lines = style.mode != 0 ? static_cast<uint16_t>(height / font_height) : 1;
  const uint8_t wrap = style.mode & 0xFF;
  table->fits = wrap != kLkWrapSingle && count < table->visible_lines ? 1 : 0;

  uint16_t result = 0;
  const uint8_t overflow = (style.mode >> 8) & 0xFF;
  const size_t length = std::strlen(table->text);
  const auto font = static_cast<uint16_t>(style.font);
  const auto font_style = static_cast<uint16_t>(style.style);
  char* shown = nullptr;
  uint16_t lines = count;
  if (count >= 2 && overflow == kLkOverflowCut) {
    shown = NewText(length + 1);
    if (shown != nullptr) {
      std::memcpy(shown, table->text, length + 1);
      const size_t first_end = scratch[0].start + scratch[0].length;
      const size_t at = first_end >= 3 ? CharBoundary(shown, first_end - 3) : 0;
      shown[at] = '.';
      shown[at + 1] = '\0';
    }
  } else if (count >= 2 && overflow == kLkOverflowTicker) {
    shown = NewText(length + 5);
    if (shown != nullptr) {
      std::memcpy(shown, table->text, length);
      std::memcpy(shown + length, " \xC2\xB7 ", 5);
      table->scroll = 1;
    }
  } else if (count >= 2 && overflow == kLkOverflowScroll) {
    table->scroll = 1;
    table->visible_lines = 1;
    result = 0x400;
  } else if (count >= 2 && overflow == kLkOverflowWidthCut) {
    shown = NewText(length + 4);
    if (shown != nullptr) {
      std::memcpy(shown, table->text, length + 1);
      if (kreGetTextWidth(font, font_style, shown, 0, 0) > kLkWidthCap) {
        const size_t n = lk_FitLineBytes(kLkWidthCap, font, font_style, shown);
        const size_t at = n >= 3 ? CharBoundary(shown, n - 3) : 0;
        std::memcpy(shown + at, "...", 4);
      }
      const int text_width = kreGetTextWidth(font, font_style, shown, 0, 0);
      table->overhang = static_cast<uint16_t>(std::abs(text_width - static_cast<int>(width)));
      table->scroll = 1;
    }
  }
  if (shown != nullptr) {
    ReleaseText(table);
    table->text = shown;
    lines = 1;
    scratch[0] = {0, static_cast<uint16_t>(std::strlen(shown))};
    result = static_cast<uint16_t>(overflow << 8);
  }

  table->items = static_cast<LkLineItem*>(RtkGetDynMemory(static_cast<uint32_t>(lines * sizeof(LkLineItem))));
  if (table->items == nullptr) return 0;
  std::memcpy(table->items, scratch, lines * sizeof(LkLineItem));
  table->line_count = lines;
  if (style.valign == kLkAlignBottom && lines > table->visible_lines)
    table->first_visible = static_cast<uint16_t>(lines - table->visible_lines);
  return result;
}

// ---- Shown text of an edited string --------------------------------------

namespace {

char* EnsureText(LkLineTable* table, uint16_t length) {
  if (table->text == nullptr) table->text = NewText(static_cast<size_t>(length) + 2);
  return table->text;
}

}  // namespace

void kcp_MakePasswordFormat(LkLineTable* table, const char* text, uint16_t length) {
  char* out = EnsureText(table, length);
  if (out == nullptr) return;
  size_t o = 0;
  for (size_t pos = 0; pos < length && text[pos] != '\0';) {
    uint16_t code = 0;
    const size_t n = Next(text + pos, &code);
    pos += n;
    out[o++] = '*';
    upv2_0SpvTraceAt(kTraceId, "lk_common_layout", __LINE__, " <MMI> FindNextUTF8 NextChar:%c, nbByte:%d", '*',
                     static_cast<int>(n));
  }
  out[o] = '\0';
  upv2_0SpvTraceAt(kTraceId, "lk_common_layout", __LINE__, " <MMI> kcp_MakePasswordFormat SRC:==%s==, length:%d", out,
                   length);
}

void kcp_MakeAbcPasswordFormat(LkLineTable* table, const char* text, uint16_t length, uint16_t cursor) {
  char* out = EnsureText(table, length);
  if (out == nullptr) return;
  size_t chars = 0;
  for (size_t pos = 0; pos < length && text[pos] != '\0';) {
    uint16_t code = 0;
    pos += Next(text + pos, &code);
    ++chars;
  }
  size_t o = 0;
  size_t index = 0;
  for (size_t pos = 0; pos < length && text[pos] != '\0'; ++index) {
    uint16_t code = 0;
    const size_t n = Next(text + pos, &code);
    if (index == cursor || index + 1 == chars) {
      std::memcpy(out + o, text + pos, n);
      o += n;
    } else {
      out[o++] = '*';
    }
    pos += n;
  }
  out[o] = '\0';
  // The trace shows every character masked, the shown ones too.
  char masked[kTraceStars + 1];
  Stars(chars, masked);
  upv2_0SpvTraceAt(kTraceId, "lk_common_layout", __LINE__,
                   " <MMI> kcp_MakeAbcPasswordFormat SRC:==%s==, length:%d, CurPos:%d", masked, length, cursor);
}

void kcp_MakeHiddenFormat(LkLineTable* table, const char* text, uint16_t length) {
  const LkEditorView editor = g_editor_query();
  const bool abc = editor.active && (editor.kind == 17 || (editor.kind >= 19 && editor.kind <= 21 &&
                                                            editor.input_mode == 2));
  if (abc) {
    kcp_MakeAbcPasswordFormat(table, text, length, editor.cursor);
  } else {
    kcp_MakePasswordFormat(table, text, length);
  }
}

void kcp_GroupDigits(char* text, uint16_t every) {
  if (text == nullptr || every == 0) return;
  size_t length = std::strlen(text);
  size_t pos = 0;
  size_t chars = 0;
  while (pos < length) {
    uint16_t code = 0;
    pos += Next(text + pos, &code);
    if (++chars % every == 0 && pos < length) {
      std::memmove(text + pos + 1, text + pos, length - pos + 1);
      text[pos++] = ' ';
      ++length;
    }
  }
}

void kcp_ChangeDisplayData(LkLineTable* table, const char* text, uint16_t length, uint8_t display_type) {
  if (table == nullptr) return;
  ReleaseText(table);
  if (text == nullptr) text = "";
  length = static_cast<uint16_t>(strnlen(text, length));
  const LkEditorView editor = g_editor_query();
  size_t chars = 0;
  for (size_t pos = 0; pos < length;) {
    uint16_t code = 0;
    pos += Next(text + pos, &code);
    ++chars;
  }
  const bool group4 = editor.active && editor.type == 27 && chars > 3;
  const bool group2 = editor.active && editor.kind == 17 && chars > 1;
  size_t bytes = static_cast<size_t>(length) + 2;
  if (group4) bytes = std::max<size_t>(static_cast<size_t>(length) * 5 / 4 + 2, length + chars / 4 + 2);
  if (group2) bytes = std::max<size_t>(static_cast<size_t>(length) * 3 / 2 + 2, length + chars / 2 + 2);
  table->text = NewText(bytes);
  if (table->text == nullptr) return;

  const uint8_t type = display_type & 0x0F;
  const bool secret = type == kLkDisplaySecret || type == kLkDisplayPattern;
  const bool pattern = type == kLkDisplayPattern ||
                       (type == kLkDisplaySecret && editor.active &&
                        ((editor.type == 2 && std::strncmp(text, "**05*", 5) == 0) ||
                         (editor.type == 3 && std::strncmp(text, "**052*", 6) == 0)));
  if (pattern) {
    g_ss_mask(text, length, table->text);
  } else if (secret) {
    kcp_MakeHiddenFormat(table, text, length);
  } else {
    std::memcpy(table->text, text, length);
    table->text[length] = '\0';
  }
  // A secret entry is traced masked.
  char masked[kTraceStars + 1];
  Stars(chars, masked);
  upv2_0SpvTraceAt(kTraceId, "lk_common_layout", __LINE__,
                   "<MMI> kcp_ChangeDisplayData src:==%s==, length:%d, DspType:%d", secret ? masked : text, length,
                   display_type);
  if (group4) kcp_GroupDigits(table->text, 4);
  if (group2) kcp_GroupDigits(table->text, 2);
  const size_t shown = std::strlen(table->text);
  if (shown + 1 < bytes) {
    table->text[shown] = ' ';
    table->text[shown + 1] = '\0';
  }
}

void kcp_SetDialDisplayLayout(LkDialLayout* layout, uint16_t characters) {
  if (layout == nullptr || characters > 100) return;
  layout->y = 24;
  layout->width = 120;
  if (characters <= 13) {
    layout->style.font = 13;
    layout->x = 10;
    layout->height = 64;
  } else if (characters <= 25) {
    layout->style.font = 12;
    layout->x = 4;
    layout->height = 72;
  } else {
    layout->style.font = 11;
    layout->x = 10;
    layout->height = 80;
  }
  layout->style.mode = (layout->style.mode & ~0xFF00u) | 0x100u;
}
