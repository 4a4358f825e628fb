// What an element's style values and attributes do to its text: the
// refined element kind of form controls, links and objects, the default
// font record of a kind, the element's own font effects and its CSS font
// properties, link colours with visited links, the no-wrap state, tab
// expansion, button labels, fragment targets and blank text nodes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/layout/element_kinds.h"
#include "handset_app/browser/layout/text_style.h"
#include "handset_app/browser/markup/style/style_lookup.h"

// Style flags of the layout kinds a text was laid out for.
inline constexpr uint32_t kTextPageKind = 0x00010000;    // kinds 1, 4, 6
inline constexpr uint32_t kTextDialogKind = 0x00020000;  // kinds 2, 3, 5
inline constexpr uint32_t kTextKind7 = 0x00200000;

// The foreground of a title.
inline constexpr uint32_t kTitleColour = 0x000050;

// Device resources of the button labels.
inline constexpr int kResFileButton = 6678;
inline constexpr int kResPhoneButton = 6679;
inline constexpr int kResResetLabel = 6680;
inline constexpr int kResSubmitLabel = 6681;

// The link colours of a page (the display list's), filled for a body.
struct LinkColours {
  uint32_t link;
  uint32_t visited;
  uint32_t active;
  int activeGiven;
};

// What the link rule needs of the page: its colours (null: the defaults)
// and the interaction whose document is shown.
struct LinkState {
  const LinkColours* colours = nullptr;
  HZN32MID interaction = kNoMID;
};

// The value of a property or attribute named as the style table names it,
// or of any other attribute of the element by its name; none when unset.
std::optional<std::string> StyleLookupNamed(const StyleContext* context, WbxmlPos element, const char* name);

// The element kind of an element from its tag alone.
uint8_t ElementTagKind(const WmlDeckReader* page, WbxmlPos element);
// The kind refined by the input type, a link, a missing picture and
// "display: none".
uint8_t ElementKindRefine(const StyleContext* context, WbxmlPos element, uint8_t kind);

// The size number of the device face named exactly `face`, plus the step;
// 10 (and an assertion report) for a face that is not a device font.
int16_t FontFamilySize(const char* face, int step);
// Fills a font record with the defaults of an element kind for a layout
// kind.
void FontRecordDefault(uint8_t kind, int16_t layoutKind, TextStyle* font);
// Forgets the page default font (the next use fills it again).
void FontRecordDefaultReset();

// Applies an element's own font effects and its CSS font properties; 1
// when its text decoration asks for blinking. `links` (the page's link
// colours) is filled for a body; `surrounding` gives a form control the
// font around it.
int ElementFontApply(const StyleContext* context, WbxmlPos element, uint8_t kind, TextStyle* font, LinkColours* links,
                     const LinkState* state, const TextStyle* surrounding);
// Colours an element that links somewhere (its `attribute`: "href", "src"
// or "cite"; null: its text); 1 when it links.
int LinkColorApply(const StyleContext* context, WbxmlPos element, TextStyle* font, const LinkState* state,
                   const char* attribute);

// Sets or clears the flow's no-wrap flag; `paragraphMode` (1 nowrap, 2
// wrap, 0 none) carries a p's mode on to later paragraphs.
void WhiteSpaceApply(const StyleContext* context, WbxmlPos element, uint8_t kind, int* noWrap, int* paragraphMode);

// Cuts a URL handle at its first "#" ("tel:" URLs are kept whole).
void UrlStripFragment(HZN32MID url);
// Replaces each tab of a text handle by the spaces up to the next column
// of 6; 0 when the handle could not grow.
int TabsExpand(HZN32MID text);

// The label of a button-like control as a new handle, or none.
HZN32MID ButtonLabelGet(const StyleContext* context, WbxmlPos element, uint8_t kind, uint8_t originalKind);
// The text of an element's first text child as a new handle, or none.
HZN32MID ElementFirstText(const WmlDeckReader* page, WbxmlPos element);
// For the numbered list types 1-5, a numeric attribute that is set
// ("value", "start") replaces the item number.
void ListNumberAttrApply(const StyleContext* context, WbxmlPos element, int32_t listType, const char* attribute,
                         int16_t* number);
// "-wap-accesskey", else the accesskey attribute; the name attribute.
HZN32MID AccessKeyGet(const StyleContext* context, WbxmlPos element);
HZN32MID ElementNameGet(const StyleContext* context, WbxmlPos element);

// Sizes of glyphs with their insets.
int16_t ScrollBarWidth();
void GlyphSizeInset(int16_t* width, int16_t* height, int glyph, int scrollInset);
int16_t IconSelectHeight();

// The search for the element a URL fragment names.
struct FragmentSearch {
  const char* fragment;  // the fragment sought
  int16_t y;             // the pen y
  int16_t scroll;        // set to minus the pen y at the target
  int16_t focusStart;    // set to the element index after the target
  bool found;
};
// 1 when the element is the fragment's target (the search then records it).
int FragmentTargetCheck(FragmentSearch* search, const StyleContext* context, WbxmlPos element, uint8_t kind,
                        int16_t nextIndex);

// Whether a text node holds no visible text; the check of a walked node
// applies to text (kind 23) only.
int TextNodeIsBlank(const WbxmlPart* node);
int TextNodeBlankCheck(const WbxmlPart* node, uint8_t kind);
