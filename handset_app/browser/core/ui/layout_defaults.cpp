// The least forms of the page layout's operations: a page's card is laid
// out as its paragraphs' text lines in the default font, wrapped at the
// view's width, each paragraph's pictures on lines of their own after its
// text (their alt text when they cannot be fetched or decoded); its soft
// keys come from the task list; nothing is focused on a page, and a
// generated menu focuses its first item.
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/browser/nav/base/timers.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/deck/wml_deck.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/ui/ui.h"
#include "handset_app/browser/core/ui/ui_internal.h"
#include "handset_app/browser/core/util/action.h"
#include "handset_app/browser/core/util/header_list.h"
#include "handset_app/browser/core/wml/activation.h"
#include "handset_app/browser/core/wml/interaction.h"
#include "platform/browserkit/url_resolve.h"

namespace {

constexpr int16_t kMargin = 2;
constexpr int16_t kFallbackLineHeight = 12;
constexpr uint32_t kPopupBoxStyle = 0x11080;
constexpr uint32_t kHighlight = 0x08;

UITextStyle DefaultStyle() { return UITextStyle{0, 0, kDefaultFontPoints}; }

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
    char c = static_cast<unsigned char>(ch) < 0x20 ? ' ' : ch;
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// An `img` element: its source and alt text as written.
struct Picture {
  std::string src;
  std::string alt;
};

// A paragraph of the card: its text and its pictures in document order.
struct Paragraph {
  std::string text;
  std::vector<Picture> pictures;
};

void CollectPictures(const WmlDeck& d, WbxmlPos pos, std::vector<Picture>* out, int depth) {
  if (depth > 16) return;
  for (WbxmlPos child : d.Children(pos)) {
    if (d.TagIs(child, "img")) {
      Picture picture;
      d.Attribute(child, "src", &picture.src);
      d.Attribute(child, "alt", &picture.alt);
      out->push_back(picture);
    } else {
      CollectPictures(d, child, out, depth + 1);
    }
  }
}

// The paragraphs of the card (the first card when none).
std::vector<Paragraph> Paragraphs(HZN32MID deck, uint32_t card) {
  std::vector<Paragraph> out;
  WmlDeck d;
  if (deck == kNoMID || !d.Open(deck)) return out;
  WbxmlPos c = card != 0 && d.TagIs(card, "card") ? card : d.FirstCard();
  const std::vector<std::string> skip = {"do", "onevent", "timer", "setvar", "noop", "go", "prev", "refresh", "img"};
  for (WbxmlPos child : d.Children(c)) {
    if (!d.TagIs(child, "p") && !d.TagIs(child, "pre")) continue;
    Paragraph paragraph;
    paragraph.text = Clean(d.Text(child, skip));
    CollectPictures(d, child, &paragraph.pictures, 0);
    if (!paragraph.text.empty() || !paragraph.pictures.empty()) out.push_back(paragraph);
  }
  return out;
}

// ---- Pictures ----

// A display-list line that stands for picture k: this byte, then k.
constexpr char kPictureLine = '\x01';
// A line that stands for the card's title, drawn by the device's title
// line over the top rows of a page.
constexpr char kTitleLine = '\x02';
constexpr int16_t kTitleLineHeight = 16;
constexpr int kTitleChars = 30;
constexpr int16_t kPictureGap = 1;
constexpr uint8_t kCfDepth16 = 16;
constexpr uint8_t kCfColourKey = 0x02;
constexpr uint32_t kCfHeader = 16;

// One decoded picture of the view, kept in its pictures handle.
struct PictureRecord {
  KitMID decoder;  // until its last frame
  KitMID pixels;
  KitMID mask;
  uint16_t width, height;
  uint32_t timer;
  uint32_t frames;
};

uint32_t PictureCount(const UIView* view) {
  return view->images ? HZN32GetMIDSize(view->images.get()) / sizeof(PictureRecord) : 0;
}

PictureRecord* PictureAt(const UIView* view, uint32_t k) {
  return static_cast<PictureRecord*>(HZN32GetMIDData(view->images.get())) + k;
}

void ReleasePictures(UIView* view) {
  const BrowserNeighbours& n = browser_Neighbours();
  for (uint32_t k = 0; k < PictureCount(view); ++k) {
    PictureRecord r = *PictureAt(view, k);
    if (r.timer != 0) TimerCancel(r.timer);
    if (r.decoder) n.PageImageClose(r.decoder.get());
    if (r.pixels) DocMemFreeMID(r.pixels.get());
    if (r.mask) DocMemFreeMID(r.mask.get());
  }
  ui_Release(view->images);
}

std::string Text(HZN32MID mid) {
  if (mid == kNoMID) return std::string();
  const char* data = static_cast<const char*>(HZN32GetMIDData(mid));
  return std::string(data, strnlen(data, HZN32GetMIDSize(mid)));
}

std::string Resolved(const std::string& base, const std::string& reference) {
  const long length = UrlResolve(base.c_str(), reference.c_str(), nullptr, 0);
  if (length <= 0) return std::string();
  std::vector<char> out(static_cast<size_t>(length) + 1);
  if (UrlResolve(base.c_str(), reference.c_str(), out.data(), out.size()) != length) return std::string();
  return std::string(out.data(), static_cast<size_t>(length));
}

// The picture's address against the page's base (or its own URL); an
// absolute source stands alone.
std::string Resolve(HZN32MID content, const std::string& src) {
  std::string base;
  if (content != kNoMID) {
    const KitMID& b = WI(content)->activation.baseUrl;
    base = Text(b ? b.get() : InteractionGetUrlMID(content));
  }
  std::string url = Resolved(base, src);
  return url.empty() ? Resolved(src, "") : url;
}

// A fetched body goes to the image store under the action's URL.
void FetchComplete(HZN32MID action, int status, HZN32MID headers) {
  HeaderListFree(headers);
  KitAction* a = ActionAt(action);
  HZN32MID body = a->body.get();
  if (status == 200 && body != kNoMID && a->request.url) {
    const std::string url = Text(a->request.url.get());
    browser_Neighbours().ImageStoreRegister(body, url.c_str(), HZN32GetMIDSize(body));
  }
  ActionDecUseCount(action);
}

void FetchError(HZN32MID action, int, HZN32MID headers) {
  HeaderListFree(headers);
  ActionDecUseCount(action);
}

const KitBlockTable kPictureFetch = {FetchComplete, FetchError};

// The body the image store keeps for `url`, fetched when it has none; the
// request manager's least form answers at once.
HZN32MID PictureBody(const std::string& url) {
  const BrowserNeighbours& n = browser_Neighbours();
  uint32_t length = 0;
  HZN32MID body = n.ImageStoreLookup(url.c_str(), &length);
  if (body != kNoMID) return body;
  HZN32MID urlMID = MemNewStringMID(url.c_str());
  if (urlMID == kNoMID) return kNoMID;
  HZN32MID action = ActionNew();
  if (action == kNoMID) {
    HZN32MemDecUseCount(urlMID);
    return kNoMID;
  }
  ActionAt(action)->request.url.set(urlMID);
  ActionAt(action)->block.set(&kPictureFetch);
  if (n.RequestSubmit(action) != 0) ActionDecUseCount(action);
  return n.ImageStoreLookup(url.c_str(), &length);
}

void PictureTimer(uint32_t k, uint32_t id);

// Decodes the next frame of picture k; false when there is none (the
// decoder is then closed). The frame's delay arms the picture's timer.
bool NextFrame(UIView* view, uint32_t k, uint16_t reqWidth, uint16_t reqHeight) {
  const BrowserNeighbours& n = browser_Neighbours();
  PictureRecord r = *PictureAt(view, k);
  HZN32MID pixels = r.pixels.get(), mask = r.mask.get();
  uint16_t width = 0, height = 0;
  uint32_t delay = 0;
  int result = n.PageImageFrame(r.decoder.get(), r.frames == 0 ? 1 : 0, reqWidth, reqHeight, &pixels, &mask, &width,
                                &height, &delay);
  PictureRecord* at = PictureAt(view, k);
  at->pixels.set(pixels);
  at->mask.set(mask);
  at->timer = 0;
  bool ok = result == 0 && pixels != kNoMID && width > 0 && height > 0 &&
            HZN32GetMIDSize(pixels) >= static_cast<uint32_t>(width) * height * 2 &&
            (mask == kNoMID || HZN32GetMIDSize(mask) >= static_cast<uint32_t>((width + 7) / 8) * height);
  if (ok && (r.frames == 0 || (width == at->width && height == at->height))) {
    at->width = width;
    at->height = height;
    ++at->frames;
    if (delay > 0) {
      at->timer = TimerSet(delay, PictureTimer, k);
      if (at->timer != 0) return true;
    }
  } else {
    ok = false;
  }
  // A still picture, the last frame or a failure: the decoder is done.
  n.PageImageClose(at->decoder.get());
  PictureAt(view, k)->decoder.index = 0;
  return ok;
}

// A picture decoded for the view; its record index, or -1.
int32_t AddPicture(UIView* view, HZN32MID body, int16_t width, int16_t height) {
  const BrowserNeighbours& n = browser_Neighbours();
  HZN32MID decoder = n.PageImageOpen(body);
  if (decoder == kNoMID) return -1;
  const uint32_t count = PictureCount(view);
  const uint32_t bytes = (count + 1) * static_cast<uint32_t>(sizeof(PictureRecord));
  HZN32MID grown = HZN32AllocMID(bytes, 1);
  if (grown == kNoMID) {
    n.PageImageClose(decoder);
    return -1;
  }
  if (count > 0) std::memcpy(HZN32GetMIDData(grown), HZN32GetMIDData(view->images.get()), bytes - sizeof(PictureRecord));
  ui_Release(view->images);
  view->images.set(grown);
  PictureRecord* r = PictureAt(view, count);
  std::memset(r, 0, sizeof *r);
  r->decoder.set(decoder);
  const uint16_t reqWidth = static_cast<uint16_t>(width > 0 ? width : 1);
  const uint16_t reqHeight = static_cast<uint16_t>(height > 0 ? height : 1);
  if (!NextFrame(view, count, reqWidth, reqHeight)) {
    PictureRecord done = *PictureAt(view, count);
    if (done.pixels) DocMemFreeMID(done.pixels.get());
    if (done.mask) DocMemFreeMID(done.mask.get());
    std::memset(PictureAt(view, count), 0, sizeof(PictureRecord));
    return -1;
  }
  return static_cast<int32_t>(count);
}

// Picture k as a compact bitmap: 16-bit big-endian R5 G6 B5 rows of an
// even number of pixels, the masked pixels in a colour key no opaque pixel
// has; `width` x `height` of its top left corner. The blitter copies one
// column less of an odd width, so an odd picture gets a keyed column more.
uint16_t BlitWidth(uint16_t width) { return static_cast<uint16_t>(width + (width & 1u)); }

std::vector<uint8_t> CompactBitmap(const PictureRecord& r, uint16_t width, uint16_t height) {
  const auto* pixels = static_cast<const uint16_t*>(HZN32GetMIDData(r.pixels.get()));
  const auto* mask = r.mask ? static_cast<const uint8_t*>(HZN32GetMIDData(r.mask.get())) : nullptr;
  const uint32_t maskRow = (r.width + 7u) / 8u;
  auto opaque = [&](uint32_t x, uint32_t y) { return mask == nullptr || (mask[y * maskRow + x / 8] >> (x % 8) & 1) != 0; };
  bool keyed = false;
  std::vector<bool> used(65536, false);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      if (opaque(x, y)) {
        used[pixels[y * r.width + x]] = true;
      } else {
        keyed = true;
      }
    }
  }
  const uint16_t outWidth = BlitWidth(width);
  keyed = keyed || outWidth != width;
  uint16_t key = 0xF81F;
  while (keyed && used[key]) ++key;
  const uint32_t stride = outWidth * 2u;
  std::vector<uint8_t> out(kCfHeader + stride * height, 0);
  auto put16 = [&](size_t at, uint16_t v) {
    out[at] = static_cast<uint8_t>(v >> 8);
    out[at + 1] = static_cast<uint8_t>(v);
  };
  out[0] = 'C';
  out[1] = 'F';
  out[2] = kCfDepth16;
  out[3] = keyed ? kCfColourKey : 0;
  put16(4, static_cast<uint16_t>(stride));
  put16(6, outWidth);
  put16(8, height);
  put16(12, keyed ? key : 0);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < outWidth; ++x) {
      put16(kCfHeader + y * stride + 2 * x, x < width && opaque(x, y) ? pixels[y * r.width + x] : key);
    }
  }
  return out;
}

// Where picture lines sit: the left edge of a picture of `width` in the view.
int16_t PictureLeft(const UIView* view, uint16_t width) {
  return static_cast<int16_t>(view->x + (width + 2 * kMargin <= view->width ? kMargin : 0));
}

void DrawPicture(const UIView* view, uint32_t k, int32_t y) {
  const PictureRecord r = *PictureAt(view, k);
  if (!r.pixels) return;
  const int16_t x = PictureLeft(view, r.width);
  const int32_t room = view->x + view->width - x;
  const uint16_t w = static_cast<uint16_t>(r.width < room ? r.width : (room > 0 ? room : 0));
  const uint16_t h = static_cast<uint16_t>(r.height < view->height ? r.height : view->height);
  if (w == 0 || h == 0) return;
  std::vector<uint8_t> image = CompactBitmap(r, w, h);
  browser_DevOps().DevBitBlt(x, static_cast<int16_t>(y), static_cast<int16_t>(BlitWidth(w)), static_cast<int16_t>(h), 0, 0,
                             image.data(), image.size());
}

bool PictureIndex(const std::string& line, uint32_t* k) {
  if (line.size() < 2 || line[0] != kPictureLine) return false;
  *k = static_cast<uint32_t>(std::stoul(line.substr(1)));
  return true;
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

// The top of each line from the first one's (and the end after the last).
std::vector<int32_t> Tops(const UIView* view, const std::vector<std::string>& lines, int16_t lineHeight) {
  std::vector<int32_t> tops(1, 0);
  for (const std::string& line : lines) {
    uint32_t k = 0;
    int32_t h = lineHeight;
    if (PictureIndex(line, &k) && k < PictureCount(view)) h = PictureAt(view, k)->height + kPictureGap;
    if (!line.empty() && line[0] == kTitleLine) h = kTitleLineHeight;
    tops.push_back(tops.back() + h);
  }
  return tops;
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
  ReleasePictures(view);
  std::vector<Paragraph> paragraphs = Paragraphs(p->deck, p->element);
  std::vector<std::string> lines;
  const int16_t textWidth = static_cast<int16_t>(width - 2 * kMargin);
  for (const Paragraph& paragraph : paragraphs) {
    if (!paragraph.text.empty()) Wrap(paragraph.text, textWidth, &lines);
    for (const Picture& picture : paragraph.pictures) {
      const std::string url = picture.src.empty() ? std::string() : Resolve(p->content, picture.src);
      const HZN32MID body = url.empty() ? kNoMID : PictureBody(url);
      const int32_t k = body != kNoMID ? AddPicture(view, body, width, height) : -1;
      if (k >= 0) {
        lines.push_back(std::string(1, kPictureLine) + std::to_string(k));
      } else {
        Wrap(Clean(picture.alt), textWidth, &lines);
      }
    }
  }
  if (p->kind == kWindowPage && !p->popup) {
    HZN32MID title = browser_Neighbours().DeckGetTitleMID(p->deck, p->element, kTitleChars);
    const std::string text = Clean(Text(title));
    HZN32MemDecUseCount(title);
    if (!text.empty()) lines.insert(lines.begin(), std::string(1, kTitleLine) + text);
  }
  StoreLines(view, lines);
  int16_t baseline = 0;
  view->contentHeight = Tops(view, lines, LineHeight(&baseline)).back();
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
  for (const Paragraph& paragraph : Paragraphs(deck, 0)) {
    int16_t w = 0, h = 0, b = 0;
    Measure(paragraph.text, &w, &h, &b);
    if (w > widest) widest = w;
  }
  if (widest <= 0) return 0;
  int16_t need = static_cast<int16_t>(widest + 2 * kMargin + 2);
  return need < displayWidth ? need : displayWidth;
}

void DispListClear(UIView* view, int) {
  if (view == nullptr) return;
  ReleasePictures(view);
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
  std::vector<int32_t> tops = Tops(view, lines, lineHeight);
  int16_t top = static_cast<int16_t>(view->y + (popup ? kMargin : 1) - view->scroll);
  for (size_t k = 0; k < lines.size(); ++k) {
    int32_t y = top + tops[k];
    if (top + tops[k + 1] <= view->y || y >= view->y + view->height) continue;
    if (lines[k][0] == kTitleLine) {
      if (y == top && view->scroll == 0) ops.DevSetTitle(lines[k].c_str() + 1);
      continue;
    }
    uint32_t picture = 0;
    if (PictureIndex(lines[k], &picture)) {
      if (picture < PictureCount(view)) DrawPicture(view, picture, y);
      continue;
    }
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

// The next frame of an animated picture of the top window, drawn over its
// line once the old frame is cleared.
void PictureTimer(uint32_t k, uint32_t id) {
  UIView* view = UIGetTopWindowView();
  if (view == nullptr || k >= PictureCount(view) || PictureAt(view, k)->timer != id) return;
  UIEnterWM();
  int16_t displayWidth = 0, displayHeight = 0;
  browser_DevOps().DevGetDisplaySize(&displayWidth, &displayHeight);
  const uint16_t reqWidth = static_cast<uint16_t>(view->layoutWidth > 0 ? view->layoutWidth : displayWidth);
  const uint16_t reqHeight = static_cast<uint16_t>(view->layoutHeight > 0 ? view->layoutHeight : displayHeight);
  if (NextFrame(view, k, reqWidth, reqHeight)) {
    std::vector<std::string> lines = Lines(view);
    int16_t baseline = 0;
    std::vector<int32_t> tops = Tops(view, lines, LineHeight(&baseline));
    const std::string mark = std::string(1, kPictureLine) + std::to_string(k);
    const BrowserDevOps& ops = browser_DevOps();
    for (size_t line = 0; line < lines.size(); ++line) {
      if (lines[line] != mark) continue;
      const bool popup = view->kind != kWindowPage;
      const int32_t y = view->y + (popup ? kMargin : 1) - view->scroll + tops[line];
      if (y + tops[line + 1] - tops[line] <= view->y || y >= view->y + view->height) break;
      const PictureRecord r = *PictureAt(view, k);
      const uint32_t style = popup ? kPopupBoxStyle : 0;
      int token = ops.DevPushClipRect(view->x, view->y, view->width, view->height);
      ops.DevClearAreaColor(PictureLeft(view, r.width), static_cast<int16_t>(y), static_cast<int16_t>(r.width),
                            static_cast<int16_t>(r.height), style, ops.DevGetClearColor(static_cast<int>(style)));
      DrawPicture(view, k, y);
      ops.DevPopClipRect(token);
      UIRequestScreenCheck();
      break;
    }
  }
  UILeaveWM();
  UICheckScreen();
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
