// The least forms of the page layout's operations: a page's card is laid
// out as its paragraphs' text lines in the default font, wrapped at the
// view's width, each paragraph's pictures on lines of their own after its
// text (their alt text when they cannot be fetched or decoded); its soft
// keys come from the task list; nothing is focused on a page, and a
// generated menu focuses its first item.
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/browser/core/api/kit.h"
#include "handset_app/browser/core/navbase/timers.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/deck/wml_deck.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/ui/ui.h"
#include "handset_app/browser/core/ui/ui_internal.h"
#include "handset_app/browser/core/util/action.h"
#include "handset_app/browser/core/util/header_list.h"
#include "handset_app/browser/core/util/var_list.h"
#include "handset_app/browser/core/wml/activation.h"
#include "handset_app/browser/core/wml/binding.h"
#include "handset_app/browser/core/wml/interaction.h"
#include "platform/browserkit/url_resolve.h"

namespace {

constexpr int16_t kMargin = 2;
constexpr int16_t kFallbackLineHeight = 12;
constexpr uint32_t kPopupBoxStyle = 0x11080;
constexpr uint32_t kHighlight = 0x08;
constexpr uint32_t kLinkStyle = 0x804;  // link text, underlined
constexpr int kActionGoTask = 6;  // the navigation's go action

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

// A focusable part of a paragraph: a link, an option of a select list or
// an input field, with what it needs.
struct Focusable {
  char kind;  // kLinkLine, kOptionLine or kInputLine
  std::string text;    // a link's or option's text, an input's value
  std::string target;  // a link's href, an option's onpick
  uint32_t task = 0;   // a link's go that posts or sends fields, run whole
  std::string name, format, type;
  std::string group;  // an option's select list's variable
  int16_t maxLength = -1;
  bool emptyOk = false;
  uint16_t modeFlags = 0;  // the entry's hints from "vuda-www-input" and "mode"
};

// An input's mode names and the entry hints they give.
struct InputModeName {
  const char* name;
  uint16_t flag;
  bool anyCase;
};
constexpr InputModeName kInputModes[] = {
    {"word", 0x0004, false},    {"hiragana", 0x0008, false}, {"h", 0x0008, false},  {"katakana", 0x0200, false},
    {"k", 0x0200, false},       {"hankakukana", 0x0010, false}, {"hk", 0x0010, false}, {"alphabet", 0x0040, false},
    {"a", 0x0040, false},       {"numeric", 0x0020, true},   {"n", 0x0020, true},   {"s", 0x0004, false},
    {"A", 0x0800, false},       {"Aa", 0x0400, false},       {"t", 0x1000, true},
};
constexpr uint16_t kInputWebAddress = 0x2000;

uint16_t InputModeFlag(const std::string& mode) {
  for (const InputModeName& m : kInputModes) {
    if (m.anyCase ? strcasecmp(mode.c_str(), m.name) == 0 : mode == m.name) return m.flag;
  }
  return 0;
}

// A paragraph of the card: its text, its focusable parts and its pictures
// in document order.
struct Paragraph {
  std::string text;
  std::vector<Focusable> items;
  std::vector<Picture> pictures;
};

// Display-list lines of focusable parts: the kind byte, then fields
// separated by kFieldSep (a link: text, target, the page's interaction;
// an option: '0' or '1' for chosen, its text, target, the interaction; an
// input: its entry's handle index, name, the deck's handle index and card
// it belongs to, the interaction). Targets keep their variable references
// until they are activated.
constexpr char kLinkLine = '\x03';
constexpr char kOptionLine = '\x04';
constexpr char kInputLine = '\x05';
constexpr char kFieldSep = '\x1f';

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

bool HasFocusable(const WmlDeck& d, WbxmlPos pos, int depth) {
  if (depth > 16) return false;
  for (WbxmlPos child : d.Children(pos)) {
    if (d.TagIs(child, "a") || d.TagIs(child, "anchor") || d.TagIs(child, "select") || d.TagIs(child, "input")) {
      return true;
    }
    if (HasFocusable(d, child, depth + 1)) return true;
  }
  return false;
}

void CollectOptions(const WmlDeck& d, WbxmlPos pos, const std::string& group, std::vector<Focusable>* out, int depth) {
  if (depth > 16) return;
  for (WbxmlPos child : d.Children(pos)) {
    if (d.TagIs(child, "option")) {
      Focusable f;
      f.kind = kOptionLine;
      f.text = d.Text(child, {}, true);
      d.Attribute(child, "onpick", &f.target);
      d.Attribute(child, "value", &f.name);
      f.group = group;
      out->push_back(f);
    } else if (d.TagIs(child, "optgroup")) {
      CollectOptions(d, child, group, out, depth + 1);
    }
  }
}

void CollectFocusables(const WmlDeck& d, WbxmlPos pos, std::vector<Focusable>* out, int depth) {
  if (depth > 16) return;
  for (WbxmlPos child : d.Children(pos)) {
    if (d.TagIs(child, "a") || d.TagIs(child, "anchor")) {
      Focusable f;
      f.kind = kLinkLine;
      f.text = d.Text(child, {"go", "prev", "refresh", "noop", "setvar", "img"}, true);
      if (!d.Attribute(child, "href", &f.target)) {
        const WbxmlPos go = d.Child(child, "go");
        if (go != 0) {
          d.Attribute(go, "href", &f.target);
          std::string method;
          d.Attribute(go, "method", &method);
          if (strcasecmp(method.c_str(), "post") == 0 || d.Attribute(go, "postdata", nullptr) ||
              d.Child(go, "postfield") != 0)
            f.task = go;
        }
      }
      out->push_back(f);
    } else if (d.TagIs(child, "select")) {
      std::string group;
      d.Attribute(child, "name", &group);
      CollectOptions(d, child, group, out, 0);
    } else if (d.TagIs(child, "input")) {
      Focusable f;
      f.kind = kInputLine;
      d.Attribute(child, "value", &f.text);
      d.Attribute(child, "name", &f.name);
      d.Attribute(child, "format", &f.format);
      d.Attribute(child, "type", &f.type);
      std::string value;
      if (d.Attribute(child, "maxlength", &value)) {
        const long n = std::strtol(value.c_str(), nullptr, 10);
        f.maxLength = static_cast<int16_t>(n > 0 && n < 0x7fff ? n : -1);
      }
      f.emptyOk = d.Attribute(child, "emptyok", &value) && value == "true";
      if (d.Attribute(child, "vuda-www-input", &value) && strcasecmp(value.c_str(), "true") == 0) {
        f.modeFlags |= kInputWebAddress;
      }
      if (d.Attribute(child, "mode", &value)) f.modeFlags |= InputModeFlag(value);
      out->push_back(f);
    } else if (!d.TagIs(child, "img")) {
      CollectFocusables(d, child, out, depth + 1);
    }
  }
}

// The paragraphs of the card (the first card when none), their texts with
// the variables of the page's interaction `content`.
std::vector<Paragraph> Paragraphs(HZN32MID deck, uint32_t card, HZN32MID content) {
  std::vector<Paragraph> out;
  WmlDeck d;
  if (deck == kNoMID || !d.Open(deck)) return out;
  WbxmlPos c = card != 0 && d.TagIs(card, "card") ? card : d.FirstCard();
  const std::vector<std::string> skip = {"do", "onevent", "timer", "setvar", "noop", "go", "prev", "refresh", "img"};
  for (WbxmlPos child : d.Children(c)) {
    if (!d.TagIs(child, "p") && !d.TagIs(child, "pre")) continue;
    Paragraph paragraph;
    if (HasFocusable(d, child, 0)) {
      std::vector<std::string> without = skip;
      for (const char* tag : {"a", "anchor", "select", "input"}) without.push_back(tag);
      paragraph.text = d.Text(child, without, true);
      CollectFocusables(d, child, &paragraph.items, 0);
    } else {
      paragraph.text = d.Text(child, skip, true);
    }
    CollectPictures(d, child, &paragraph.pictures, 0);
    out.push_back(paragraph);
  }
  // Substituting reads the variables only: the deck's bytes stay put.
  std::vector<Paragraph> kept;
  for (Paragraph& paragraph : out) {
    paragraph.text = Clean(InteractionSubstituteVars(content, paragraph.text));
    for (Focusable& f : paragraph.items) {
      if (f.kind != kInputLine) f.text = Clean(InteractionSubstituteVars(content, f.text));
      if (f.kind == kOptionLine) f.name = InteractionSubstituteVars(content, f.name);
    }
    if (!paragraph.text.empty() || !paragraph.items.empty() || !paragraph.pictures.empty()) kept.push_back(paragraph);
  }
  return kept;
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


// ---- Focusable lines ----

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> out;
  size_t at = 1;
  while (true) {
    const size_t end = line.find(kFieldSep, at);
    out.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return out;
}

bool IsFocusable(const std::string& line) {
  return !line.empty() && (line[0] == kLinkLine || line[0] == kOptionLine || line[0] == kInputLine);
}

// The text entry of an input line (kNoMID for other lines).
HZN32MID LineEntry(const std::string& line) {
  if (line.empty() || line[0] != kInputLine) return kNoMID;
  return HZN32MIDFromIndex(static_cast<uint32_t>(std::strtoul(Fields(line)[0].c_str(), nullptr, 10)));
}

std::string LineName(const std::string& line) {
  const std::vector<std::string> f = Fields(line);
  return f.size() > 1 ? f[1] : std::string();
}

// The deck and card an input line was laid out for.
std::string LineOwner(const std::string& line) {
  const std::vector<std::string> f = Fields(line);
  return f.size() > 2 ? f[2] : std::string();
}

std::string OptionGroup(const std::string& line) {
  const std::vector<std::string> f = Fields(line);
  return f.size() > 4 ? f[4] : std::string();
}

// The interaction whose page a focusable line belongs to (its last field).
HZN32MID LineContent(const std::string& line) {
  const std::vector<std::string> f = Fields(line);
  const uint32_t index = static_cast<uint32_t>(std::strtoul(f.back().c_str(), nullptr, 10));
  return index != 0 ? HZN32MIDFromIndex(index) : kNoMID;
}

bool PageHasVariables(HZN32MID content) {
  return content != kNoMID && (WI(content)->activation.flags & kActivationCurrent) != 0 &&
         WI(content)->activation.currentVarsMID.index != 0;
}

// An input's entry stays locked while its line lives: the window manager
// and the entry modes hold its record.
void FreeEntry(HZN32MID entry) {
  if (entry == kNoMID) return;
  HZN32UnlockMID(entry);
  browser_Neighbours().EntryDestroy(entry);
}

// The interaction showing `deck`: the root or one of its children.
HZN32MID DeckOwner(HZN32MID deck) {
  if (deck == kNoMID) return kNoMID;
  for (int type = 0; type < kMaxChildrenIMID; ++type) {
    HZN32MID child = InteractionGetChild(type);
    if (child != kNoMID && WI(child)->activation.currentDocumentMID.get() == deck) return child;
  }
  HZN32MID root = InteractionGetRoot();
  return root != kNoMID && WI(root)->activation.currentDocumentMID.get() == deck ? root : kNoMID;
}

// An input's variable in its interaction's list (false when unset).
bool FieldVar(HZN32MID iMID, const std::string& name, std::string* value) {
  if (iMID == kNoMID || name.empty() || !WI(iMID)->activation.currentVarsMID) return false;
  const char* v = VarListGetValue(WI(iMID)->activation.currentVarsMID.get(), name.c_str());
  if (v == nullptr) return false;
  *value = v;
  return true;
}

void SetFieldVar(HZN32MID iMID, const std::string& name, const std::string& value) {
  if (iMID == kNoMID || name.empty()) return;
  HZN32MID list = WI(iMID)->activation.currentVarsMID ? WI(iMID)->activation.currentVarsMID.get() : VarListNew();
  if (list == kNoMID) return;
  HZN32MID updated = VarListSetValue(list, name.c_str(), value.c_str());
  if (updated != kNoMID && updated != WI(iMID)->activation.currentVarsMID.get()) {
    WI(iMID)->activation.currentVarsMID.set(updated);
  }
}

// The field's text goes to its variable, for the tasks that read it.
void StoreFieldVar(const std::string& line) {
  HZN32MID entry = LineEntry(line);
  if (entry == kNoMID) return;
  const std::string owner = LineOwner(line);
  const HZN32MID deck = HZN32MIDFromIndex(static_cast<uint32_t>(std::strtoul(owner.c_str(), nullptr, 10)));
  const BrowserNeighbours& n = browser_Neighbours();
  void* record = n.EntryRecord(entry);
  const char* text = record != nullptr && n.EntryGetBuffer != nullptr ? n.EntryGetBuffer(record) : nullptr;
  SetFieldVar(DeckOwner(deck), LineName(line), text != nullptr ? text : "");
}

HZN32MID NewEntry(const Focusable& f) {
  const BrowserNeighbours& n = browser_Neighbours();
  uint16_t flags = f.type == "password" ? 0x0001 : 0;
  flags |= f.emptyOk ? 0x0002 : 0x0082;
  flags |= f.modeFlags;
  const uint32_t fieldType = f.type == "phonenum" ? 1 : 0;
  HZN32MID entry = n.EntryCreate(flags, fieldType, f.format.empty() ? nullptr : f.format.c_str(),
                                 f.name.empty() ? nullptr : f.name.c_str(), f.maxLength);
  if (entry == kNoMID) return kNoMID;
  HZN32LockMID(entry);
  if (!f.text.empty()) n.EntrySetText(entry, f.text.c_str());
  return entry;
}

void FreeEntries(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) FreeEntry(LineEntry(line));
}

int32_t FirstFocusable(const std::vector<std::string>& lines) {
  for (size_t k = 0; k < lines.size(); ++k) {
    if (IsFocusable(lines[k])) return static_cast<int32_t>(k);
  }
  return -1;
}

std::string Focused(const UIView* view, const std::vector<std::string>& lines) {
  if (view->focus < 0 || static_cast<size_t>(view->focus) >= lines.size()) return std::string();
  return lines[static_cast<size_t>(view->focus)];
}

void ActivateEntry(const std::string& line, int on) {
  HZN32MID entry = LineEntry(line);
  if (entry != kNoMID) browser_Neighbours().EntryActivate(entry, on);
}

// The start of the UTF-8 character after the one at `at`.
size_t NextChar(const std::string& text, size_t at) {
  ++at;
  while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  return at;
}

bool Fits(const std::string& text, int16_t width) {
  int16_t w = 0, h = 0, b = 0;
  Measure(text, &w, &h, &b);
  return w <= width;
}

// The text an input line shows: its field's text in brackets, with the
// cursor and the entry mode's label while it is focused. A focused field
// wider than `width` leaves out the start of its text ("<" instead of
// "["), then its end, so that the cursor and the label stay in sight.
std::string InputText(const std::string& line, bool focused, int16_t width) {
  const BrowserNeighbours& n = browser_Neighbours();
  HZN32MID entry = LineEntry(line);
  std::string text;
  HZN32MID shown = entry != kNoMID ? n.EntryGetFormattedText(entry) : kNoMID;
  if (shown != kNoMID) {
    text = Text(shown);
    DocMemDecUseCount(shown);
  }
  if (!focused) return "[" + text + "]";
  const size_t cursor = std::min(static_cast<size_t>(n.EntryGetTextAndCursor(entry)), text.size());
  char label[32] = {};
  n.EntryGetInfo(entry, label, sizeof label);
  const std::string tail = label[0] != '\0' ? std::string("] ") + label : std::string("]");
  std::string before = text.substr(0, cursor), after = text.substr(cursor);
  std::string open = "[";
  while (!before.empty() && !Fits(open + before + "|" + after + tail, width)) {
    before.erase(0, NextChar(before, 0));
    open = "<";
  }
  while (!after.empty() && !Fits(open + before + "|" + after + tail, width)) {
    size_t last = 0;
    for (size_t at = 0; at < after.size(); at = NextChar(after, at)) last = at;
    after.erase(last);
  }
  return open + before + "|" + after + tail;
}

std::string LineText(const std::string& line, bool focused, int16_t width) {
  if (line.empty()) return line;
  if (line[0] == kLinkLine) return Fields(line)[0];
  if (line[0] == kOptionLine) {
    const std::vector<std::string> f = Fields(line);
    return (f[0] == "1" ? "(*) " : "( ) ") + (f.size() > 1 ? f[1] : std::string());
  }
  if (line[0] == kInputLine) return InputText(line, focused, width);
  return line;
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
  // The fields of an earlier layout of the card keep their text by name.
  std::vector<std::string> old = Lines(view);
  std::vector<Paragraph> paragraphs = Paragraphs(p->deck, p->element, p->content);
  const std::string page = std::to_string(HZN32MIDIndex(p->content));
  const HZN32MID shownBy = DeckOwner(p->deck);
  std::vector<std::string> lines;
  const int16_t textWidth = static_cast<int16_t>(width - 2 * kMargin);
  for (const Paragraph& paragraph : paragraphs) {
    if (!paragraph.text.empty()) Wrap(paragraph.text, textWidth, &lines);
    for (const Focusable& f : paragraph.items) {
      const std::string sep(1, kFieldSep);
      if (f.kind == kLinkLine) {
        const std::string text = !f.text.empty() || f.target.empty()
                                     ? f.text
                                     : Resolve(p->content, InteractionSubstituteVars(p->content, f.target));
        lines.push_back(std::string(1, kLinkLine) + text + sep + f.target + sep + std::to_string(f.task) + sep + page);
      } else if (f.kind == kOptionLine) {
        // A select list's variable picks its option.
        const std::string chosen =
            f.group.empty() ? std::string() : InteractionSubstituteVars(p->content, "$(" + f.group + ")");
        const bool on = !f.group.empty() && !chosen.empty() && chosen == f.name;
        lines.push_back(std::string(1, kOptionLine) + (on ? "1" : "0") + sep + f.text + sep + f.target + sep + f.name +
                        sep + f.group + sep + page);
      } else {
        HZN32MID entry = kNoMID;
        const std::string owner = std::to_string(HZN32MIDIndex(p->deck)) + "." + std::to_string(p->element);
        for (std::string& line : old) {
          if (LineEntry(line) != kNoMID && !f.name.empty() && LineName(line) == f.name && LineOwner(line) == owner) {
            entry = LineEntry(line);
            line.clear();
            break;
          }
        }
        if (entry == kNoMID) {
          // The field shows its variable when set, else its value, which
          // then sets the variable.
          Focusable field = f;
          field.text = InteractionSubstituteVars(p->content, f.text);
          if (!FieldVar(shownBy, f.name, &field.text) && !field.text.empty()) SetFieldVar(shownBy, f.name, field.text);
          entry = NewEntry(field);
        }
        if (entry != kNoMID) {
          lines.push_back(std::string(1, kInputLine) + std::to_string(HZN32MIDIndex(entry)) + sep + f.name + sep + owner +
                          sep + page);
        }
      }
    }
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
    const std::string text = Clean(InteractionSubstituteVars(p->content, Text(title)));
    HZN32MemDecUseCount(title);
    if (!text.empty()) lines.insert(lines.begin(), std::string(1, kTitleLine) + text);
  }
  FreeEntries(old);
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
    // A page focuses its first link, option or field, if any.
    view->focus = FirstFocusable(lines);
    if (view->focus >= 0) ActivateEntry(lines[static_cast<size_t>(view->focus)], 1);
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
  for (const Paragraph& paragraph : Paragraphs(deck, 0, kNoMID)) {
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
  FreeEntries(Lines(view));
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
    const bool focused = static_cast<int32_t>(k) == view->focus;
    if (focused) {
      s.flags |= kHighlight;
    } else if (lines[k][0] == kLinkLine) {
      s.flags |= kLinkStyle;
    }
    const std::string shown = LineText(lines[k], focused, static_cast<int16_t>(view->width - 2 * kMargin - (popup ? 2 : 0)));
    ops.DevIFontTextDraw(static_cast<int16_t>(view->x + kMargin + (popup ? 1 : 0)), static_cast<int16_t>(y + baseline),
                         shown.data(), static_cast<int32_t>(shown.size()), &s);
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


// Moves the focus to the next focusable line up or down; false when none.
bool StepFocus(UIView* view, const std::vector<std::string>& lines, bool down) {
  int32_t k = view->focus;
  for (;;) {
    k += down ? 1 : -1;
    if (k < 0 || static_cast<size_t>(k) >= lines.size()) return false;
    if (IsFocusable(lines[static_cast<size_t>(k)])) break;
  }
  ActivateEntry(Focused(view, lines), 0);
  view->focus = k;
  ActivateEntry(lines[static_cast<size_t>(k)], 1);
  // Scroll the focused line into view.
  int16_t baseline = 0;
  const std::vector<int32_t> tops = Tops(view, lines, LineHeight(&baseline));
  const int32_t top = tops[static_cast<size_t>(k)], bottom = tops[static_cast<size_t>(k) + 1];
  if (top < view->scroll) view->scroll = top;
  if (bottom > view->scroll + view->height) view->scroll = bottom - view->height;
  return true;
}

// A page's keys: up and down move the focus; the focused field takes the
// rest of its keys and characters (a clear key in an empty field goes on).
int DispListHandleEvent(UIView* view, uint16_t eventClass, uint32_t code, HZN32MID) {
  if (view == nullptr || view->kind != kWindowPage || view->focus < 0) return 0;
  if (eventClass != 1 && eventClass != 2) return 0;
  const std::vector<std::string> lines = Lines(view);
  const std::string focused = Focused(view, lines);
  if (!IsFocusable(focused)) return 0;
  if (eventClass == 1 && (code == 210 || code == 211)) {
    if (!StepFocus(view, lines, code == 211)) return 0;
    DispListMoveFocus(view, -1, -1, nullptr, 0);
    return 1;
  }
  HZN32MID entry = LineEntry(focused);
  if (entry == kNoMID) return 0;
  const BrowserNeighbours& n = browser_Neighbours();
  if (eventClass == 1 && code == kKeyClear && n.EntryFocusCommandState(n.EntryRecord(entry), 224) == 0) return 0;
  const int result = n.EntryHandleEvent(entry, eventClass, code);
  if (result == 0) return 0;
  if (result == 2) browser_DevOps().DevKeyLegal(static_cast<int>(code), 0);
  StoreFieldVar(focused);
  DispListMoveFocus(view, -1, -1, nullptr, 0);
  return 1;
}

// The accept of a focused link or option: the link's address is gone to,
// an option is marked chosen (the others of the card unmarked) and its
// onpick address gone to.
int ViewTakeActivation(UIView* view, int entry) {
  if (view == nullptr || entry != 1 || view->kind != kWindowPage) return 0;
  std::vector<std::string> lines = Lines(view);
  const std::string focused = Focused(view, lines);
  if (focused.empty() || (focused[0] != kLinkLine && focused[0] != kOptionLine)) return 0;
  const std::vector<std::string> f = Fields(focused);
  const HZN32MID content = LineContent(focused);
  const bool option = focused[0] == kOptionLine;
  const std::string target = option ? (f.size() > 2 ? f[2] : std::string()) : (f.size() > 1 ? f[1] : std::string());
  const std::string url =
      target.empty() ? std::string() : Resolve(content, InteractionSubstituteVars(content, target));
  if (option) {
    // The option is chosen in its own list, whose variable takes its value.
    const std::string group = f.size() > 4 ? f[4] : std::string();
    for (std::string& line : lines) {
      if (!line.empty() && line[0] == kOptionLine && OptionGroup(line) == group) line[1] = '0';
    }
    lines[static_cast<size_t>(view->focus)][1] = '1';
    StoreLines(view, lines);
    DispListMoveFocus(view, -1, -1, nullptr, 0);
    UIRequestScreenCheck();
    // The view is done with: setting the variable may move the heap.
    if (!group.empty() && PageHasVariables(content)) InteractionSetVar(content, group.c_str(), f[3].c_str());
  }
  // A go that posts or sends fields runs as the deck's task, which builds
  // its body.
  const uint32_t goTask = option || f.size() < 4 ? 0 : static_cast<uint32_t>(std::strtoul(f[2].c_str(), nullptr, 10));
  if (goTask != 0 && content != kNoMID) {
    browser_Neighbours().TaskRun(content, goTask);
    return 1;
  }
  if (url.empty()) return 1;
  // The go belongs to the page's own interaction (a child window's link
  // goes on in that window), with the access of that page.
  HZN32MID task = content != kNoMID ? MemNewStringMID(url.c_str()) : kNoMID;
  if (task == kNoMID) {
    EventPostGoUrl(url.c_str());
    return 1;
  }
  browser_Neighbours().ActionPerform(content, kActionGoTask, task, kNoMID, 0);
  HZN32MemDecUseCount(task);
  return 1;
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
  ops.DispListGetFocusEntry = [](UIView* view) -> void* {
    if (view == nullptr || view->kind != kWindowPage) return nullptr;
    HZN32MID entry = LineEntry(Focused(view, Lines(view)));
    return entry != kNoMID ? browser_Neighbours().EntryRecord(entry) : nullptr;
  };
  ops.DispListGetFocusTarget = [](UIView*) { return 0u; };
  ops.DispListFocusElement = [](UIView* view) {
    if (view == nullptr || view->kind != kWindowPage) return 0u;
    const std::string line = Focused(view, Lines(view));
    return !line.empty() && (line[0] == kLinkLine || line[0] == kOptionLine) ? 1u : 0u;
  };
  ops.DispListFocusActivate = [](UIView*) { return kNoMID; };
  ops.DispListFocusText = [](UIView*) { return kNoMID; };
  ops.DispListGetSoftkeyLabel = [](UIView*, int) { return kNoMID; };
  ops.DispListHandleEvent = DispListHandleEvent;
  ops.ViewTakeEvent = [](UIView*, uint16_t, uint32_t) { return 0; };
  ops.ViewTakeActivation = ViewTakeActivation;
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
