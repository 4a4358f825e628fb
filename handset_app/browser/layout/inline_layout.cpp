/*
 * Adds to the display list what an element shows by itself: text, links, icons, line breaks and
 * input drawables. LayoutInlineHandlersInstall puts InlineRow into the walk's table; InlineRow
 * passes on to ElementInlineLayout, which picks a helper by the element's kind and answers whether
 * the children are still to be walked. The helpers share g, and those that make links borrow its
 * style and link and put them back afterwards. McdLayout leaves a flag set in g that turns the
 * channels after it into catalogue entries.
 */
#include "handset_app/browser/layout/inline_layout.h"

#include <strings.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "handset_app/browser/core/base/guards.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/layout/display_list.h"
#include "handset_app/browser/layout/drawable.h"
#include "handset_app/browser/layout/element_handlers.h"
#include "handset_app/browser/layout/font_metrics.h"
#include "handset_app/browser/layout/layout_lists.h"
#include "handset_app/browser/layout/layout_neighbours.h"
#include "handset_app/browser/layout/layout_services.h"
#include "handset_app/browser/layout/layout_util.h"
#include "handset_app/browser/layout/text_attributes.h"

namespace {

// The clear position is 0 here, where LineBreakLayout passes the one computed from its element.
// Helpers call this before and after their text to keep it on a line of its own.
void Break(LayoutGlobals* g) { LayoutLineBreak(g->list, g, 0, 1, 0, 1, 0); }

// A br: a forced line break down to its clear value; on an empty line the
// pen moves down by a line of "M".
void LineBreakLayout(LayoutGlobals* g, ElementRef element) {
  const int16_t before = g->y;
  int16_t clearY = 0;
  LayoutClearValue(element, &clearY, g->list, g);
  LayoutLineBreak(g->list, g, clearY, 1, 0, 1, 0);
  // An unchanged y means the break had nothing to close, so a blank line is added unless the flag
  // forbids it: y 100 with a line of 14 becomes 114. The sum is made in 32 bits and capped, so a
  // long page cannot wrap the 16-bit pen.
  if (g->y == before && (g->startFlags & kStartNoEmptyLine) == 0) {
    g->y = static_cast<int16_t>(std::min<int32_t>(int32_t{g->y} + FontHeightOf(&g->style, 1), kLayoutMaxY));
  }
  // The flag holds for one br, whether or not it held back a line; the next br in a row can add
  // its blank line.
  g->startFlags = static_cast<uint8_t>(g->startFlags & ~kStartNoEmptyLine);
}

// A frame or an area as a line of its own: "Frame: " or "Map Area: " and
// its label as a link.
void FrameLinkLayout(LayoutGlobals* g, ElementRef element) {
  const bool frame = element.kind == kKindFrame;
  std::optional<std::string> label = LayoutStyleNamed(g, element.pos, frame ? "name" : "alt");
  // An empty name or alt counts as missing and falls back to the address. With neither, nothing is
  // added, not even a break.
  if (!label || label->empty()) label = LayoutStyleNamed(g, element.pos, frame ? "src" : "href");
  if (!label || label->empty()) return;
  const TextStyle style = g->style;
  const uint32_t align = g->textAlign;
  const uint32_t link = g->link;
  g->textAlign = 0;
  Break(g);
  DispListAddText(g->list, g, frame ? "Frame: " : "Map Area: ", 0);
  // Set after the prefix, so that the label alone carries the link.
  g->link = element.pos;
  const StyleContext context = LayoutStyleContext(g);
  const LinkState state{};
  g->style.flags |= kTextLink;
  LinkColorApply(&context, element.pos, &g->style, &state, frame ? "src" : "href");
  DispListAddText(g->list, g, label->c_str(), 1);
  Break(g);
  // Put back after the closing break, so the label's line is finished with its own settings and
  // the text that follows gets the old ones.
  g->style = style;
  g->textAlign = align;
  g->link = link;
}

// A file input is a text field then a button, a phone-number input a
// button then a text field, on a line of their own.
void TwoPartInputLayout(LayoutGlobals* g, ElementRef element) {
  Break(g);
  const bool file = element.kind == kKindFileInput;
  // Both drawables are made under a substituted kind, so the element's real kind is carried here
  // meanwhile. It must return to 0, or later drawables would be made with this kind still set.
  g->originalKind = element.kind;
  ElementDrawablesMake(g, element, 0, g->list, file ? kKindInput : kKindButton, nullptr);
  ElementDrawablesMake(g, element, 0, g->list, file ? kKindButton : kKindInput, nullptr);
  g->originalKind = 0;
  Break(g);
}

// A title in an item or channel is laid out as text; otherwise it names
// the page on the device.
int TitleLayout(LayoutGlobals* g, ElementRef element) {
  if ((g->flags & (kFlowInRssItem | kFlowInChannel)) != 0) return 1;
  DisplayList* dl = ListOf(g->list);
  if (dl == nullptr) return 0;
  std::string text;
  // Direct text children are joined in order, "News" and " today" giving "News today"; text inside
  // a nested element is passed over.
  for (ElementRef c = NodeFirstChild(element, g->doc); !ElementRefEmpty(c); c = NodeNextSibling(c, g->doc)) {
    uint32_t length = 0;
    const uint8_t* bytes = c.kind == kKindText ? LayoutDocText(g->doc, c.pos, &length) : nullptr;
    if (bytes != nullptr) text.append(reinterpret_cast<const char*>(bytes), length);
  }
  if (!text.empty()) CallDevSetTitle(text.c_str());
  if (dl->kind == 0) dl->flags |= kListTitlePassed;
  return 0;
}

// A background sound handed whole to a plug-in instance, which the sound
// drawable just made keeps.
void BackSoundLayout(LayoutGlobals* g, ElementRef element) {
  const LayoutNeighbours& n = layout_Neighbours();
  if (n.SettingGetBool("browser:disable.sound")) return;
  int found = 0;
  const char* type = nullptr;
  HZN32MID data = ImageValueLoad(element.pos, g, "src", 1, &found, &type);
  // Without data no plug-in is started. Past this point data holds a use that the last line gives
  // back, so a return added in between would have to give it back too.
  if (data == kNoMID) return;
  std::vector<std::string> texts;
  // params keeps pointers into these strings, so the vector must not reallocate: at most four
  // values are pushed and there is room for eight. A move would leave earlier pointers dangling,
  // above all for short strings kept inside the string object.
  texts.reserve(8);
  std::vector<DevPluginParam> params;
  params.push_back({"background", "true"});
  for (const char* name : {"loop", "begin", "end", "dur"}) {
    if (std::optional<std::string> v = LayoutStyleNamed(g, element.pos, name)) {
      texts.push_back(*v);
      params.push_back({name, texts.back().c_str()});
    }
  }
  // The list is passed without a count; this null pair marks its end.
  params.push_back({nullptr, nullptr});
  const std::optional<std::string> src = LayoutStyleNamed(g, element.pos, "src");
  const int32_t length = static_cast<int32_t>(HZN32GetMIDSize(data));
  const BrowserDevOps& ops = browser_DevOps();
  // 0 stands for no instance. The data goes over in one piece between begin and end; when it is
  // not taken, the instance is destroyed and plugin returns to 0, so the drawable is not given a
  // dead one.
  int plugin = CallDevPluginDataBegin(length, type, src ? src->c_str() : nullptr, params.data());
  if (plugin != 0) {
    const int taken = ops.DevPluginData(plugin, HZN32GetMIDData(data), length);
    CallDevPluginDataEnd(plugin);
    if (!taken) {
      ops.DevPluginDestroy(plugin);
      plugin = 0;
    }
  }
  // The sound drawable just made keeps the instance; with none to keep
  // it, the instance is not left running.
  const DisplayList* dl = ListOf(g->list);
  HZN32MID last = dl != nullptr && dl->m_numElems > 0 ? DispListItemAt(dl, dl->m_numElems - 1) : kNoMID;
  const DrawableHeader* h = last != kNoMID ? DrawableAt(last) : nullptr;
  if (h != nullptr && h->m_type == kTypeBackSound) {
    GetBackSoundData(last)->plugin = static_cast<uint32_t>(plugin);
  } else if (plugin != 0) {
    ops.DevPluginDestroy(plugin);
  }
  HZN32MemDecUseCount(data);
}

// The bold red heading of a media catalogue, with a rule under it. kFlowCatalogue stays set on
// return, and ElementInlineLayout tests it before it lays out a channel as an entry; style and
// alignment are put back.
void McdLayout(LayoutGlobals* g) {
  const TextStyle style = g->style;
  const uint32_t align = g->textAlign;
  g->style.flags |= kTextBold;
  g->style.colour = kColorRed;
  g->textAlign = 1;
  g->flags |= kFlowCatalogue;
  Break(g);
  DispListAddText(g->list, g, "Torvan Media Player", 0);
  HruleAdd(g->list, g, kWbxmlNoElement, 0);
  Break(g);
  g->style = style;
  g->textAlign = align;
}

// The element becomes the link of a fixed text, coloured through its href. ElementInlineLayout
// then skips the children, so the element's own content does not appear.
void CatalogLayout(LayoutGlobals* g, ElementRef element) {
  const TextStyle style = g->style;
  const uint32_t align = g->textAlign;
  const uint32_t link = g->link;
  g->link = element.pos;
  Break(g);
  const StyleContext context = LayoutStyleContext(g);
  const LinkState state{};
  g->style.flags |= kTextLink;
  LinkColorApply(&context, element.pos, &g->style, &state, "href");
  DispListAddText(g->list, g, "Online Catalog", 1);
  Break(g);
  g->style = style;
  g->textAlign = align;
  g->link = link;
}

// Without a name the answer is 0, which keeps the children out of the page as well. A named
// category gets a bold line, and the walk goes on into it.
int CategoryLayout(LayoutGlobals* g, ElementRef element) {
  std::optional<std::string> name = LayoutStyleNamed(g, element.pos, "name");
  if (!name) return 0;
  g->style.flags |= kTextBold;
  Break(g);
  DispListAddText(g->list, g, name->c_str(), 0);
  Break(g);
  g->style.flags &= ~kTextBold;
  return 1;
}

// A catalogue entry: its number, the icon of its content type, its name as
// a link (grey when not active) and, for an inactive entry one can
// subscribe to, a "Buy It!" link.
void ChannelEntryLayout(LayoutGlobals* g, ElementRef element) {
  const TextStyle style = g->style;
  const uint32_t link = g->link;
  // m is the unit of the columns: the icon starts at 3m and the name at 6m, which is 36 and 72 for
  // an m of 12. A stop is set only when the attribute before it was found, so an entry with a type
  // but no number has its icon at the pen and its name still at 72.
  const int16_t m = FontHeightOf(&g->style, 0);
  if (std::optional<std::string> number = LayoutStyleNamed(g, element.pos, "number")) {
    DispListAddText(g->list, g, number->c_str(), 0);
    g->x = static_cast<int16_t>(3 * m);
  }
  if (std::optional<std::string> type = LayoutStyleNamed(g, element.pos, "type")) {
    DispListAddIcon(g->list, g, CatalogueIconOf(type->c_str()), 0);
    g->x = static_cast<int16_t>(6 * m);
  }
  std::optional<std::string> active = LayoutStyleNamed(g, element.pos, "active");
  // A missing attribute counts as inactive.
  const bool isActive = active && strcasecmp(active->c_str(), "yes") == 0;
  if (std::optional<std::string> name = LayoutStyleNamed(g, element.pos, "name")) {
    g->link = element.pos;
    g->style.flags |= kTextLink;
    g->style.colour = isActive ? kCatalogueActiveColour : kCatalogueInactiveColour;
    DispListAddText(g->list, g, name->c_str(), 1);
    g->x = static_cast<int16_t>(std::min<int32_t>(int32_t{g->x} + m, 32767));
  }
  // The presence of subscription is enough; its value is not looked at.
  if (!isActive && LayoutStyleNamed(g, element.pos, "subscription")) {
    g->link = element.pos;
    g->style.flags |= kTextLink;
    g->style.colour = kCatalogueActiveColour;
    DispListAddText(g->list, g, "Buy It!", 1);
  }
  g->style = style;
  g->link = link;
  LayoutLineBreak(g->list, g, 0, 0, 0, 1, 0);
}

// The chained rows: what the table held before.
LayoutElementHandler gBefore[256];

// Runs the start the table held before, then steps the left edge in: 10 after the earlier start
// becomes 15.
void ChannelStart(LayoutGlobals* g, ElementRef element) {
  gBefore[kKindChannel].start(g, element);
  g->left = static_cast<int16_t>(g->left + kChannelIndent);
}

int InlineRow(LayoutGlobals* g, ElementRef element) { return ElementInlineLayout(g, element); }

}  // namespace

// The whole string is compared without regard to case, so "VIDEO/MP4" gives 106, while "video/mp4;
// x=1" matches no row and gives 0, as null does.
int CatalogueIconOf(const char* type) {
  struct Icon {
    const char* type;
    int icon;
  };
  static const Icon kIcons[] = {{"application/x-pcs-mcd+xml", 100}, {"application/sdp", 101},
                                {"audio/x-pn-realaudio", 102},      {"audio/vnd.qcelp", 103},
                                {"audio/mp4a-latm", 104},           {"video/mp4v-es", 105},
                                {"video/mp4", 106}};
  if (type == nullptr) return 0;
  for (const Icon& i : kIcons)
    if (strcasecmp(type, i.type) == 0) return i.icon;
  return 0;
}

int ElementInlineLayout(LayoutGlobals* g, ElementRef element) {
  // Saved here and put back at the single exit, so a case must break out of the switch and not
  // return from inside it.
  const uint32_t noWrap = g->noWrap;
  int walk = 1;
  switch (element.kind) {
    case kKindWhitespace:
      g->flags |= kFlowSoftHyphen;
      walk = 0;
      break;
    case kKindDo:
      // A do of another type, or of none, adds nothing, and its children are skipped all the same.
      if (std::optional<std::string> type = LayoutStyleNamed(g, element.pos, "type"); type && strcasecmp(type->c_str(), "button") == 0)
        layout_Neighbours().ButtonElementLayout(g, element.pos);
      walk = 0;
      break;
    // A non-zero answer means the children are already laid out; walking them again would show
    // them twice.
    case kKindZoom: walk = layout_Neighbours().ChildrenLayoutIndented(g, element.pos) ? 0 : 1; break;
    case kKindBreak: LineBreakLayout(g, element); break;
    case kKindNotDisplayed: case 20: case kKindInput: case kKindObject: case 94: walk = 0; break;
    case kKindFrame: case kKindArea: FrameLinkLayout(g, element); break;
    case kKindFileInput: case kKindPhoneInput:
      TwoPartInputLayout(g, element);
      walk = 0;
      break;
    case kKindSelect:
      SelectLayout(element, g->list, g);
      walk = 0;
      break;
    case kKindTitle: walk = TitleLayout(g, element); break;
    case kKindBackSound:
      BackSoundLayout(g, element);
      walk = 0;
      break;
    case kKindMcd: McdLayout(g); break;
    case kKindChannel:
      if ((g->flags & kFlowCatalogue) != 0) {
        // The step holds for the entry's own line: a left of 5 is 10 during the call and 5 again
        // for the children, which are still walked. Outside a catalogue a channel adds nothing
        // here.
        g->left = static_cast<int16_t>(g->left + kChannelIndent);
        ChannelEntryLayout(g, element);
        g->left = static_cast<int16_t>(g->left - kChannelIndent);
      }
      break;
    case kKindCatalog:
      CatalogLayout(g, element);
      walk = 0;
      break;
    case kKindCategory: walk = CategoryLayout(g, element); break;
    default: break;
  }
  g->noWrap = noWrap;
  return walk;
}

// Must run once, after the table has its earlier rows. A second run would save ChannelStart in
// gBefore as the earlier start, and it would then call itself without end.
void LayoutInlineHandlersInstall() {
  const uint8_t kinds[] = {kKindWhitespace, kKindDo,         kKindZoom,      kKindBreak,    kKindNotDisplayed,
                           20,              kKindInput,      kKindObject,    94,            kKindFrame,
                           kKindArea,       kKindFileInput,  kKindPhoneInput, kKindTitle,   kKindBackSound,
                           kKindMcd,        kKindChannel,    kKindCatalog,   kKindCategory};
  for (uint8_t kind : kinds) {
    gBefore[kind] = LayoutElementHandlerOf(kind);
    // The earlier row is copied and a few members replaced, so the rest of its handling for the
    // kind stays in force.
    LayoutElementHandler h = gBefore[kind];
    h.inlineLayout = InlineRow;
    if (kind == kKindWhitespace) h.blank = NotBlank;
    // The br's own line break replaces the leaf's.
    if (kind == kKindBreak) h.inlineLeaf = Nothing;
    if (kind == kKindChannel) h.start = ChannelStart;
    LayoutSetElementHandler(kind, h);
  }
}
