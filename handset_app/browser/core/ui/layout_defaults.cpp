// The least forms of the page layout's operations: a page's card is laid
// out as its paragraphs' text lines in the default font, wrapped at the
// view's width; its soft keys come from the task list; nothing is focused
// on a page, and a generated menu focuses its first item.
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/browser/core/deck/wml_deck.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/ui/ui.h"
#include "handset_app/browser/core/ui/ui_internal.h"

namespace {

constexpr int16_t kMargin = 2;
constexpr int16_t kFallbackLineHeight = 12;
constexpr uint32_t kPopupBoxStyle = 0x11080;
constexpr uint32_t kHighlight = 0x08;

UITextStyle DefaultStyle() { return UITextStyle{0, 0, kDefaultFontPoints, 0}; }

void Measure(const std::string& text, int16_t* width, int16_t* height, int16_t* baseline) {
  UITextStyle style = DefaultStyle();
  *width = *height = *baseline = 0;
  browser_DevOps().DevIFontTextMeasure(text.data(), static_cast<int32_t>(text.size()), &style, width, height, baseline);
}

int16_t LineHeight(int16_t* baseline) {
  int16_t width = 0, height = 0;
  Measure("Ag", &width, &height, baseline);
  if (height <= 0) {
    height = kFallbackLineHeight;
    *baseline = kFallbackLineHeight - 2;
  }
  if (*baseline <= 0 || *baseline > height) *baseline = height;
  return height;
}

// Cuts a paragraph into lines that fit `width` (words kept whole unless
// one alone is wider).
void Wrap(const std::string& paragraph, int16_t width, std::vector<std::string>* lines) {
  std::string line;
  size_t at = 0;
  while (at <= paragraph.size()) {
    size_t end = paragraph.find(' ', at);
    if (end == std::string::npos) end = paragraph.size();
    std::string word = paragraph.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    std::string tried = line.empty() ? word : line + " " + word;
    int16_t w = 0, h = 0, b = 0;
    Measure(tried, &w, &h, &b);
    if (w > width && !line.empty()) {
      lines->push_back(line);
      line = word;
    } else {
      line = tried;
    }
  }
  if (!line.empty()) lines->push_back(line);
}

std::string Clean(const std::string& text) {
  std::string out;
  for (char ch : text) {
    char c = ch == '\n' || ch == '\r' || ch == '\t' ? ' ' : ch;
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The text of each paragraph of the card (the first card when none).
std::vector<std::string> Paragraphs(HZN32MID deck, uint32_t card) {
  std::vector<std::string> out;
  WmlDeck d;
  if (deck == kNoMID || !d.Open(deck)) return out;
  WbxmlPos c = card != 0 && d.TagIs(card, "card") ? card : d.FirstCard();
  const std::vector<std::string> skip = {"do", "onevent", "timer", "setvar", "noop", "go", "prev", "refresh"};
  for (WbxmlPos child : d.Children(c)) {
    if (!d.TagIs(child, "p") && !d.TagIs(child, "pre")) continue;
    std::string text = Clean(d.Text(child, skip));
    if (!text.empty()) out.push_back(text);
  }
  return out;
}

std::vector<std::string> Lines(const UIView* view) {
  std::vector<std::string> out;
  HZN32MID mid = view->displayList.get();
  if (mid == kNoMID) return out;
  const char* data = static_cast<const char*>(HZN32GetMIDData(mid));
  uint32_t size = HZN32GetMIDSize(mid);
  for (uint32_t at = 0; at < size;) {
    size_t n = strnlen(data + at, size - at);
    out.emplace_back(data + at, n);
    at += static_cast<uint32_t>(n) + 1;
  }
  return out;
}

void StoreLines(UIView* view, const std::vector<std::string>& lines) {
  ui_Release(view->displayList);
  std::string bytes;
  for (const std::string& line : lines) {
    bytes += line;
    bytes += '\0';
  }
  if (bytes.empty()) return;
  HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(bytes.size()), 1);
  if (mid == kNoMID) return;
  std::memcpy(HZN32GetMIDData(mid), bytes.data(), bytes.size());
  view->displayList.set(mid);
}

void SetLabel(KitMID* field, const std::string& text) {
  ui_Release(*field);
  HZN32MID mid = MemNewStringMID(text.c_str());
  if (mid != kNoMID) field->set(mid);
}

int LayoutPage(HZN32MID, UIView* view, const UILayoutParams* p) {
  int16_t displayWidth = 0, displayHeight = 0;
  browser_DevOps().DevGetDisplaySize(&displayWidth, &displayHeight);
  int16_t width = p->popup && p->width > 0 ? p->width : displayWidth;
  int16_t height = p->popup && p->height > 0 ? p->height : displayHeight;
  std::vector<std::string> paragraphs = Paragraphs(p->deck, p->element);
  std::vector<std::string> lines;
  for (const std::string& paragraph : paragraphs) Wrap(paragraph, static_cast<int16_t>(width - 2 * kMargin), &lines);
  StoreLines(view, lines);
  int16_t baseline = 0;
  view->contentHeight = static_cast<int32_t>(lines.size()) * LineHeight(&baseline);
  view->layoutWidth = width;
  view->layoutHeight = height;
  view->x = 0;
  view->y = 0;
  view->width = width;
  view->height = height;
  view->kind = p->kind;
  view->card = p->element;
  view->scroll = p->scroll > 0 ? p->scroll : 0;
  if (p->kind == kWindowPage) {
    view->focus = -1;
    HZN32MID tasks = p->softkeySource;
    int count = tasks != kNoMID ? static_cast<int>(HZN32GetMIDSize(tasks) / sizeof(uint32_t)) : 0;
    std::vector<uint32_t> elements(static_cast<size_t>(count));
    if (count > 0) std::memcpy(elements.data(), HZN32GetMIDData(tasks), elements.size() * sizeof(uint32_t));
    UIBuildSoftkeyList(p->deck, elements.data(), count, view->softkeys, 0);
  } else {
    view->focus = lines.empty() ? -1 : 0;
    UIFreeSoftkeyList(view->softkeys);
    SetLabel(&view->softkey[0], ui_Text(kTextOk));
    SetLabel(&view->softkey[1], ui_Text(kTextDismiss));
  }
  return 1;
}

int16_t LayoutMeasurePage(HZN32MID deck, int16_t displayWidth) {
  int16_t widest = 0;
  for (const std::string& paragraph : Paragraphs(deck, 0)) {
    int16_t w = 0, h = 0, b = 0;
    Measure(paragraph, &w, &h, &b);
    if (w > widest) widest = w;
  }
  if (widest <= 0) return 0;
  int16_t need = static_cast<int16_t>(widest + 2 * kMargin + 2);
  return need < displayWidth ? need : displayWidth;
}

void DispListClear(UIView* view, int) {
  if (view == nullptr) return;
  ui_Release(view->displayList);
  view->contentHeight = 0;
}

void DispListComputeViewport(UIView* view, uint16_t placement) {
  int16_t displayWidth = 0, displayHeight = 0;
  browser_DevOps().DevGetDisplaySize(&displayWidth, &displayHeight);
  if (placement == kPositionFullScreen || placement == kPositionUnknown) {
    view->x = 0;
    view->y = 0;
    view->width = displayWidth;
    view->height = displayHeight;
    return;
  }
  int16_t w = view->layoutWidth;
  int32_t h = view->contentHeight + 2 * kMargin;
  if (h > view->layoutHeight) h = view->layoutHeight;
  view->width = w;
  view->height = static_cast<int16_t>(h);
  view->x = static_cast<int16_t>((displayWidth - w) / 2);
  if (placement == kPositionSoftkeyMenu) {
    view->y = static_cast<int16_t>(displayHeight - h);
  } else if (placement == kPositionMenu) {
    view->y = 0;
  } else {
    view->y = static_cast<int16_t>((displayHeight - h) / 2);
  }
}

void DispListMoveFocus(UIView* view, int32_t, int32_t, const void*, int) {
  if (view == nullptr || view->width <= 0 || view->height <= 0) return;
  const BrowserDevOps& ops = browser_DevOps();
  bool popup = view->kind != kWindowPage;
  uint32_t style = popup ? kPopupBoxStyle : 0;
  ops.DevClearAreaColor(view->x, view->y, view->width, view->height, style, ops.DevGetClearColor(static_cast<int>(style)));
  int token = ops.DevPushClipRect(view->x, view->y, view->width, view->height);
  int16_t baseline = 0;
  int16_t lineHeight = LineHeight(&baseline);
  std::vector<std::string> lines = Lines(view);
  int16_t top = static_cast<int16_t>(view->y + (popup ? kMargin : 1) - view->scroll);
  for (size_t k = 0; k < lines.size(); ++k) {
    int32_t y = top + static_cast<int32_t>(k) * lineHeight;
    if (y + lineHeight <= view->y || y >= view->y + view->height) continue;
    UITextStyle s = DefaultStyle();
    if (static_cast<int32_t>(k) == view->focus) s.flags |= kHighlight;
    ops.DevIFontTextDraw(static_cast<int16_t>(view->x + kMargin + (popup ? 1 : 0)), static_cast<int16_t>(y + baseline),
                         lines[k].data(), static_cast<int32_t>(lines[k].size()), &s);
  }
  ops.DevPopClipRect(token);
}

uint16_t DispListScrollStep(UIView* view, int16_t distance, uint32_t) {
  if (view == nullptr) return 0x8000;
  int32_t end = view->contentHeight - view->height;
  if (end < 0) end = 0;
  int32_t next = view->scroll + distance;
  if (next > end) next = end;
  if (next < 0) next = 0;
  bool moved = next != view->scroll;
  view->scroll = next;
  if (moved) DispListMoveFocus(view, -1, -1, nullptr, 0);
  return next >= end || distance == 0 ? 0x8000 : 0;
}

}  // namespace

UILayoutOps ui_LayoutDefaults() {
  UILayoutOps ops{};
  ops.LayoutPage = LayoutPage;
  ops.LayoutMeasurePage = LayoutMeasurePage;
  ops.DispListClear = DispListClear;
  ops.DispListUpdate = [](UIView*) {};
  ops.DispListComputeViewport = DispListComputeViewport;
  ops.DispListMoveFocus = DispListMoveFocus;
  ops.DispListGetFocusEntry = [](UIView*) -> void* { return nullptr; };
  ops.DispListGetFocusTarget = [](UIView*) { return 0u; };
  ops.DispListFocusElement = [](UIView*) { return 0u; };
  ops.DispListFocusActivate = [](UIView*) { return kNoMID; };
  ops.DispListGetSoftkeyLabel = [](UIView*, int) { return kNoMID; };
  ops.DispListHandleEvent = [](UIView*, uint16_t, uint32_t, HZN32MID) { return 0; };
  ops.ViewTakeEvent = [](UIView*, uint16_t, uint32_t) { return 0; };
  ops.ViewTakeActivation = [](UIView*, int) { return 0; };
  ops.ViewClaimsMenuKey = [](UIView*) { return 0; };
  ops.ViewAcceptsMenu = [](UIView*) { return 0; };
  ops.ViewRefresh = [](UIView*) {};
  ops.ViewReset = [](UIView* view) {
    if (view != nullptr) view->scroll = 0;
  };
  ops.ViewStopPageTimer = [](UIView*) {};
  ops.DispListScrollStep = DispListScrollStep;
  ops.DispListMarqueeStep = [](UIView*, uint32_t) {};
  ops.DispListPeriodicStep = [](UIView* view) { DispListMoveFocus(view, -1, -1, nullptr, 0); };
  ops.DispListTimedStep = [](UIView*, int) {};
  ops.DisplayChanged = [] {};
  ops.StyleLookupValue = [](HZN32MID, uint32_t, int) { return kNoMID; };
  return ops;
}

namespace {

UILayoutOps& Table() {
  static UILayoutOps table = ui_LayoutDefaults();
  return table;
}

}  // namespace

const UILayoutOps& ui_LayoutOps() { return Table(); }

void ui_InstallLayoutOps(const UILayoutOps& ops) { Table() = ops; }
