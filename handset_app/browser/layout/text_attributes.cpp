#include "handset_app/browser/layout/text_attributes.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/layout/disp_draw.h"
#include "handset_app/browser/layout/element_kinds.h"
#include "handset_app/browser/layout/layout_constants.h"
#include "handset_app/browser/layout/layout_neighbours.h"
#include "handset_app/browser/layout/style_values.h"
#include "handset_app/browser/markup/deck/deck_queries.h"
#include "platform/browserkit/css_engine.h"
#include "platform/browserkit/utf8.h"

namespace {

// A name's id in the style lookup's table.
int TableId(const char* name) { return CssTableId(name, std::strlen(name)); }

// WML tag tokens of a go and of the other child whose href a link takes.
constexpr uint8_t kTokenGo = 0x2B;
constexpr uint8_t kTokenLinkChild = 0x0D;

constexpr uint32_t kColorWhite = 0xFFFFFF;
constexpr uint32_t kFaceDefault = 0;
constexpr uint32_t kFaceMonospace = 1;

bool Same(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

const DevFontEntry* Fonts(int* count) {
  *count = 0;
  const DevFontEntry* fonts = browser_DevOps().DevGetFontList(count);
  if (fonts == nullptr) *count = 0;
  return fonts;
}

const char* FaceName(uint32_t face) {
  int count = 0;
  const DevFontEntry* fonts = Fonts(&count);
  return face < static_cast<uint32_t>(count) ? fonts[face].name : nullptr;
}

// Sets the face (an entry of the device list) and its size.
void SetFace(TextStyle* font, uint32_t face) {
  int count = 0;
  const DevFontEntry* fonts = Fonts(&count);
  if (face >= static_cast<uint32_t>(count)) return;
  font->font = face;
  font->size = fonts[face].size;
}

// The first face of a comma-separated family list that the device has.
bool ApplyFamilyList(const char* value, TextStyle* font) {
  const char* name = nullptr;
  int16_t size = 0;
  if (!StyleFontFamilyText(value, &name, &size)) return false;
  int count = 0;
  const DevFontEntry* fonts = Fonts(&count);
  for (int i = 0; i < count; ++i) {
    if (fonts[i].name == name) {
      font->font = static_cast<uint32_t>(i);
      font->size = static_cast<uint16_t>(size);
      return true;
    }
  }
  return false;
}

HZN32MID NewText(const char* text, size_t length) {
  HZN32MID mid = DocMemAllocMID(static_cast<uint32_t>(length + 1));
  if (mid == kNoMID) return kNoMID;
  char* data = static_cast<char*>(HZN32GetMIDData(mid));
  std::memcpy(data, text, length);
  data[length] = 0;
  return mid;
}

HZN32MID NewText(const std::string& text) { return NewText(text.data(), text.size()); }

std::string HandleText(HZN32MID mid) {
  if (mid == kNoMID) return {};
  const uint32_t size = HZN32GetMIDSize(mid);
  const char* data = static_cast<const char*>(HZN32GetMIDData(mid));
  return data != nullptr ? std::string(data, strnlen(data, size)) : std::string();
}

bool Attr(const StyleContext* context, WbxmlPos element, const char* name, std::string* out) {
  std::optional<std::string> v = StyleLookupNamed(context, element, name);
  if (!v) return false;
  *out = std::move(*v);
  return true;
}

bool Colour(const std::string& text, uint32_t* colour) { return StyleColorText(text.c_str(), colour) != 0; }

// The page default font, filled from the first device font on first use.
struct PageDefault {
  bool filled = false;
  TextStyle font{};
};
PageDefault gPageDefault;

const TextStyle& PageDefaultFont() {
  if (!gPageDefault.filled) {
    gPageDefault.font = TextStyle{};
    SetFace(&gPageDefault.font, kFaceDefault);
    gPageDefault.font.colour = 0;
    gPageDefault.font.background = kColorWhite;
    gPageDefault.filled = true;
  }
  return gPageDefault.font;
}

bool IsButtonLike(uint8_t kind) {
  return kind == kKindButton || kind == kKindReset || kind == kKindSubmit || kind == kKindLabelledButton;
}

// The URL a link names, fragment cut; empty when none.
std::string LinkTarget(const StyleContext* context, WbxmlPos element, const char* attribute) {
  const WmlDeckReader* page = context->page;
  std::string target;
  if (attribute == nullptr) {
    HZN32MID text = layout_Neighbours().ElementText(element, 0);
    target = HandleText(text);
    if (text != kNoMID) DocMemDecUseCount(text);
    return target;
  }
  if (Attr(context, element, attribute, &target)) return target;
  if (std::strcmp(attribute, "href") != 0) return {};
  WbxmlPos go = kWbxmlNoElement, other = kWbxmlNoElement;
  for (WbxmlPos c = page->reader.FirstChild(element); c != kWbxmlNoElement; c = page->reader.NextSibling(c)) {
    if (go == kWbxmlNoElement && page->reader.TagIs(c, 0, kTokenGo)) go = c;
    if (other == kWbxmlNoElement && page->reader.TagIs(c, 0, kTokenLinkChild)) other = c;
  }
  if (go != kWbxmlNoElement && WmlDeckAttributeNamed(page, go, "href", &target)) return target;
  if (other != kWbxmlNoElement && WmlDeckAttributeNamed(page, other, "href", &target)) return target;
  return {};
}

std::string WithoutFragment(const std::string& url) {
  if (layout_Neighbours().UrlIsTelScheme(url.c_str())) return url;
  const size_t hash = url.find('#');
  return hash == std::string::npos ? url : url.substr(0, hash);
}

bool IsVisited(const StyleContext* context, const std::string& target, const LinkState* state) {
  const LayoutNeighbours& n = layout_Neighbours();
  HZN32MID resolved = n.DocResolveUrl(context->page, target.c_str());
  if (resolved == kNoMID) return false;
  UrlStripFragment(resolved);
  const std::string url = HandleText(resolved);
  DocMemDecUseCount(resolved);
  if (state != nullptr && state->interaction != kNoMID) {
    // The page's own URL counts whatever fragment it was reached with.
    const std::string current = HandleText(n.InteractionGetEffectiveUrlMID(state->interaction));
    if (!current.empty() && WithoutFragment(current) == url) return true;
  }
  return n.CacheLookupUrl(url.c_str(), 0, 1) >= 0;
}

}  // namespace

std::optional<std::string> StyleLookupNamed(const StyleContext* context, WbxmlPos element, const char* name) {
  if (context == nullptr || context->page == nullptr || element == kWbxmlNoElement || name == nullptr)
    return std::nullopt;
  const int id = CssTableId(name, std::strlen(name));
  if (id > 0) return StyleValueText(context, element, id);
  std::string value;
  if (!WmlDeckAttributeNamed(context->page, element, name, &value)) return std::nullopt;
  return value;
}

uint8_t ElementTagKind(const WmlDeckReader* page, WbxmlPos element) {
  if (page == nullptr) return kKindTransparent;
  const WbxmlElement* e = page->reader.Element(element);
  if (e == nullptr) return kKindTransparent;
  if (e->token != 0) return e->page == 0 ? ElementKindOfToken(e->token) : kKindTransparent;
  if (e->name == nullptr) return kKindTransparent;
  const std::string name(reinterpret_cast<const char*>(e->name), e->nameLength);
  return ElementKindOfName(name.c_str());
}

uint8_t ElementKindRefine(const StyleContext* context, WbxmlPos element, uint8_t kind) {
  if (context == nullptr || context->page == nullptr || element == kWbxmlNoElement) return kind;
  std::string value;
  if (kind == kKindInput) {
    if (Attr(context, element, "type", &value)) {
      const char* t = value.c_str();
      if (Same(t, "checkbox")) kind = kKindCheckBox;
      else if (Same(t, "radio")) kind = kKindRadio;
      else if (Same(t, "button")) kind = kKindButton;
      else if (Same(t, "image") || Same(t, "submit")) kind = kKindSubmit;
      else if (Same(t, "reset")) kind = kKindReset;
      else if (Same(t, "file")) kind = kKindFileInput;
      else if (Same(t, "phonenum")) kind = kKindPhoneInput;
      else if (Same(t, "hidden")) {
        std::string disabled;
        kind = Attr(context, element, "disabled", &disabled) && disabled == "disabled" ? kKindNotDisplayed
                                                                                       : kKindHidden;
      }
    }
  } else if (kind == kKindA) {
    if (Attr(context, element, "href", &value)) kind = kKindAnchor;
  } else if (kind == kKindObject) {
    if (layout_Neighbours().ObjectIsLocalPicture(element, context->page)) kind = kKindTransparent;
  }
  if (Attr(context, element, "display", &value) && Same(value.c_str(), "none")) {
    if (kind == kKindReset) kind = kKindHiddenReset;
    else if (kind == kKindSubmit) kind = kKindHiddenSubmit;
    else kind = kKindNotDisplayed;
  }
  return kind;
}

int16_t FontFamilySize(const char* face, int step) {
  int count = 0;
  const DevFontEntry* fonts = Fonts(&count);
  if (face != nullptr) {
    for (int i = 0; i < count; ++i)
      if (fonts[i].name != nullptr && std::strcmp(fonts[i].name, face) == 0)
        return static_cast<int16_t>(fonts[i].size + step);
  }
  BrowserAssertFailed(kModuleStyleValues, static_cast<uint16_t>(__LINE__), "0 && \"Family NOT found\"");
  return 10;
}

void FontRecordDefault(uint8_t kind, int16_t layoutKind, TextStyle* font) {
  if (font == nullptr) {
    BrowserAssertFailed(kModuleStyleValues, static_cast<uint16_t>(__LINE__), "font");
    return;
  }
  if (kind == kKindInput) {
    *font = TextStyle{};
    SetFace(font, kFaceMonospace);
    font->colour = 0;
    font->background = browser_DevOps().DevGetClearColor(128);
    font->flags = kTextInput;
    return;
  }
  *font = PageDefaultFont();
  font->flags = IsButtonLike(kind) ? kTextImage : 0;
  if (layoutKind == 0) return;
  if (layoutKind == 2 || layoutKind == 3 || layoutKind == 5) font->flags |= kTextDialogKind;
  else if (layoutKind == 7) font->flags |= kTextKind7;
  else if (layoutKind == 1 || layoutKind == 4 || layoutKind == 6) font->flags |= kTextPageKind;
}

void FontRecordDefaultReset() { gPageDefault.filled = false; }

int LinkColorApply(const StyleContext* context, WbxmlPos element, TextStyle* font, const LinkState* state,
                   const char* attribute) {
  if (context == nullptr || context->page == nullptr || element == kWbxmlNoElement || font == nullptr) return 0;
  const std::string target = LinkTarget(context, element, attribute);
  if (target.empty()) return 0;
  const bool visited = IsVisited(context, target, state);
  const LinkColours* colours = state != nullptr ? state->colours : nullptr;
  if (visited) font->colour = colours != nullptr ? colours->visited : kDefaultVLinkColor;
  else font->colour = colours != nullptr ? colours->link : kDefaultLinkColor;
  StyleColor(context, element, TableId("color"), &font->colour, nullptr);
  font->flags |= kTextUnderline | kTextLink;
  return 1;
}

int ElementFontApply(const StyleContext* context, WbxmlPos element, uint8_t kind, TextStyle* font, LinkColours* links,
                     const LinkState* state, const TextStyle* surrounding) {
  if (context == nullptr || context->page == nullptr || element == kWbxmlNoElement || font == nullptr) return 0;
  std::string value;
  int linked = 0;
  // 1. The element's own effects.
  switch (kind) {
    case 19:
      font->flags = kTextPreformatted;
      SetFace(font, kFaceMonospace);
      break;
    case 60: case 61: case 62: case 63:
      SetFace(font, kFaceMonospace);
      break;
    case 27:
      linked = LinkColorApply(context, element, font, state, "src");
      break;
    case 28: case kKindAnchor: case 100:
      linked = LinkColorApply(context, element, font, state, "href");
      break;
    case 68: case 69:
      linked = LinkColorApply(context, element, font, state, "cite");
      break;
    case 29:
      font->flags |= kTextLineThrough;
      break;
    case 50: case 56: case 81: case 82:
      font->flags |= kTextBold;
      break;
    case 51:
      font->flags |= kTextBold | kTextItalic;
      break;
    case 52: case 57: case 58: case 59: case 64:
      font->flags |= kTextItalic;
      break;
    case 53:
      font->flags |= kTextUnderline;
      break;
    case kKindBody:
      if (Attr(context, element, "text", &value)) Colour(value, &font->colour);
      if (links != nullptr) {
        if (Attr(context, element, "link", &value)) Colour(value, &links->link);
        if (Attr(context, element, "vlink", &value)) Colour(value, &links->visited);
        links->active = links->link;
        if (Attr(context, element, "alink", &value) && Colour(value, &links->active)) links->activeGiven = 1;
      }
      break;
    case 67: {
      if (Attr(context, element, "face", &value)) ApplyFamilyList(value.c_str(), font);
      if (Attr(context, element, "size", &value)) {
        const StyleFont current{FaceName(font->font), static_cast<int16_t>(font->size)};
        font->size = static_cast<uint16_t>(StyleParseLength(value.c_str(), 0, &current, kLengthHtmlFontSize, nullptr,
                                                            static_cast<int16_t>(font->size), nullptr));
      }
      std::string colour;
      if (context->page != nullptr && WmlDeckAttributeNamed(context->page, element, "color", &colour))
        Colour(colour, &font->colour);
      break;
    }
    case kKindTitle:
      font->flags = kTextBold;
      font->colour = kTitleColour;
      break;
    case 93: case 95:
      font->size = static_cast<uint16_t>(FontFamilySize(FaceName(font->font), -2));
      break;
    default:
      break;
  }
  // 2. font-family.
  if (Attr(context, element, "font-family", &value)) ApplyFamilyList(value.c_str(), font);
  // 3. Headings and size elements.
  if (kind >= 11 && kind <= 16) {
    font->size = static_cast<uint16_t>(FontFamilySize(FaceName(font->font), 3 - (kind - 11)));
    font->flags = kTextBold;
  } else if (kind == 54) {
    font->size = static_cast<uint16_t>(FontFamilySize(FaceName(font->font), 2));
  } else if (kind == 55 || kind == 65 || kind == 66) {
    font->size = static_cast<uint16_t>(FontFamilySize(FaceName(font->font), -2));
  }
  // 4. font-size, then the colour.
  int sizeSet = 0;
  {
    const StyleFont current{FaceName(font->font), static_cast<int16_t>(font->size)};
    const int16_t size = StyleLength(context, element, TableId("font-size"), &current, kLengthFontSize, nullptr, &sizeSet,
                                     font->size, static_cast<int16_t>(font->size));
    if (sizeSet && size > 0) font->size = static_cast<uint16_t>(size);
  }
  if (!linked && kind != kKindTitle) StyleColor(context, element, TableId("color"), &font->colour, nullptr);
  // 5. Weight and style.
  const int weightSet = StyleFontWeight(context, element, font);
  int styleSet = 0;
  StyleFontStyle(context, element, font, &styleSet);
  // 6. A form control keeps what it did not set from the font around it.
  if (surrounding != nullptr) {
    constexpr uint32_t kSlant = kTextItalic | kTextOblique;
    if (!styleSet) font->flags = (font->flags & ~kSlant) | (surrounding->flags & kSlant);
    if (!weightSet) font->flags = (font->flags & ~kTextBold) | (surrounding->flags & kTextBold);
    if (!sizeSet) font->size = surrounding->size;
  }
  // 7. Text decoration.
  int blink = 0;
  StyleTextDecoration(context, element, font, &blink);
  return blink;
}

void WhiteSpaceApply(const StyleContext* context, WbxmlPos element, uint8_t kind, int* noWrap, int* paragraphMode) {
  if (context == nullptr || noWrap == nullptr || element == kWbxmlNoElement) return;
  std::string value;
  int given = 0;
  if (Attr(context, element, "mode", &value)) {
    if (value == "nowrap") given = 1;
    else if (value == "wrap") given = 2;
    if (given != 0) *noWrap = given == 1 ? 1 : 0;
  }
  if (kind == kKindParagraph && paragraphMode != nullptr) {
    if (given != 0) *paragraphMode = given;
    else if (*paragraphMode == 1) *noWrap = 1;
    else if (*paragraphMode == 2) *noWrap = 0;
  }
  if (Attr(context, element, "white-space", &value)) {
    if (value == "normal") *noWrap = 0;
    else if (value == "nowrap") *noWrap = 1;
  }
}

void UrlStripFragment(HZN32MID url) {
  if (url == kNoMID) return;
  const std::string text = HandleText(url);
  if (layout_Neighbours().UrlIsTelScheme(text.c_str())) return;
  const size_t hash = text.find('#');
  if (hash == std::string::npos) return;
  static_cast<char*>(HZN32GetMIDData(url))[hash] = 0;
  DocMemResizeMID(url, static_cast<uint32_t>(hash + 1));
}

int TabsExpand(HZN32MID text) {
  if (text == kNoMID) return 1;
  const std::string in = HandleText(text);
  if (in.find('\t') == std::string::npos) return 1;
  std::string out;
  size_t lineStart = 0;
  size_t at = 0;
  const auto& ops = browser_DevOps();
  while (at < in.size()) {
    const char c = in[at];
    size_t step = ops.DevITextCharLen(in.c_str() + at);
    if (step == 0) step = 1;
    if (c == '\r' || c == '\n') {
      out.push_back(c);
      lineStart = out.size();
    } else if (c == '\t') {
      const size_t column = out.size() - lineStart;
      out.append(6 - column % 6, ' ');
    } else {
      out.append(in, at, step);
    }
    at += step;
  }
  if (DocMemResizeMID(text, static_cast<uint32_t>(out.size() + 1)) < 0) return 0;
  std::memcpy(HZN32GetMIDData(text), out.c_str(), out.size() + 1);
  return 1;
}

HZN32MID ButtonLabelGet(const StyleContext* context, WbxmlPos element, uint8_t kind, uint8_t originalKind) {
  if (!IsButtonLike(kind)) return kNoMID;
  int resource = 0;
  if (originalKind == kKindFileInput) {
    resource = kResFileButton;
  } else if (originalKind == kKindPhoneInput) {
    resource = kResPhoneButton;
  } else if (kind == kKindLabelledButton) {
    std::optional<std::string> label = StyleValueText(context, element, TableId("label"));
    return label ? NewText(*label) : kNoMID;
  } else {
    std::optional<std::string> v = StyleLookupNamed(context, element, "value");
    if (v) return NewText(*v);
    if (kind == kKindReset) resource = kResResetLabel;
    else if (kind == kKindSubmit) resource = kResSubmitLabel;
    else return kNoMID;
  }
  int32_t length = 0;
  const char* text = static_cast<const char*>(browser_DevOps().DevGetResource(resource, &length));
  if (text == nullptr || length < 0) return kNoMID;
  return NewText(text, strnlen(text, static_cast<size_t>(length)));
}

HZN32MID ElementFirstText(const WmlDeckReader* page, WbxmlPos element) {
  if (page == nullptr) return kNoMID;
  const WbxmlElement* e = page->reader.Element(element);
  if (e == nullptr || !e->hasContent) return kNoMID;
  std::string text;
  bool inText = false;
  for (const WbxmlPart* p = page->reader.FirstContent(element); p != nullptr; p = page->reader.NextContent(p)) {
    if (p->kind == WbxmlPartKind::kString) {
      text.append(reinterpret_cast<const char*>(p->data), p->length);
      inText = true;
    } else if (p->kind == WbxmlPartKind::kEntity) {
      browserkit::AppendUtf8(&text, p->value);
      inText = true;
    } else if (inText) {
      break;
    }
  }
  return inText ? NewText(text) : kNoMID;
}

void ListNumberAttrApply(const StyleContext* context, WbxmlPos element, int32_t listType, const char* attribute,
                         int16_t* number) {
  if (number == nullptr || listType < 1 || listType > 5 || attribute == nullptr) return;
  std::optional<std::string> v = StyleLookupNamed(context, element, attribute);
  if (!v) return;
  int found = 0;
  const int16_t n = StyleParseLength(v->c_str(), 0, nullptr, kLengthInteger, nullptr, *number, &found);
  if (found) *number = n;
}

HZN32MID AccessKeyGet(const StyleContext* context, WbxmlPos element) {
  std::optional<std::string> v = StyleValueText(context, element, TableId("-wap-accesskey"));
  if (!v) v = StyleValueText(context, element, TableId("accesskey"));
  return v ? NewText(*v) : kNoMID;
}

HZN32MID ElementNameGet(const StyleContext* context, WbxmlPos element) {
  std::optional<std::string> v = StyleValueText(context, element, kAttrName);
  return v ? NewText(*v) : kNoMID;
}

int16_t ScrollBarWidth() {
  int16_t width = 0, arrow = 0;
  DispListBarSize(&width, &arrow);
  return width;
}

void GlyphSizeInset(int16_t* width, int16_t* height, int glyph, int scrollInset) {
  int16_t w = 0, h = 0, b = 0;
  TextStyle style{};
  browser_DevOps().DevSpecialMeasure(glyph, &style, &w, &h, &b);
  const int16_t inset = scrollInset != 0 ? kInsetScroll : kInsetButton;
  if (width != nullptr) *width = static_cast<int16_t>(w + 2 * inset);
  if (height != nullptr) *height = static_cast<int16_t>(h + 2 * inset);
}

int16_t IconSelectHeight() {
  return static_cast<int16_t>(layout_Neighbours().PictureHeight(500) + 2 * kInsetPopControl);
}

int FragmentTargetCheck(FragmentSearch* search, const StyleContext* context, WbxmlPos element, uint8_t kind,
                        int16_t nextIndex) {
  if (search == nullptr || search->found || search->fragment == nullptr || context == nullptr) return 0;
  std::string value;
  bool hit = false;
  if (kind != kKindBody && Attr(context, element, "id", &value) && value == search->fragment) hit = true;
  if (!hit && (kind == kKindA || kind == kKindAnchor) && Attr(context, element, "name", &value) &&
      Same(value.c_str(), search->fragment))
    hit = true;
  if (!hit) return 0;
  search->scroll = static_cast<int16_t>(-search->y);
  search->focusStart = nextIndex;
  search->found = true;
  return 1;
}

int TextNodeIsBlank(const WbxmlPart* node) {
  if (node == nullptr) return 1;
  auto blank = [](uint32_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  if (node->kind == WbxmlPartKind::kEntity) return blank(node->value) ? 1 : 0;
  if (node->kind != WbxmlPartKind::kString) return 0;
  for (uint32_t i = 0; i < node->length; ++i)
    if (!blank(node->data[i])) return 0;
  return 1;
}

int TextNodeBlankCheck(const WbxmlPart* node, uint8_t kind) {
  return kind == kKindText ? TextNodeIsBlank(node) : 0;
}
