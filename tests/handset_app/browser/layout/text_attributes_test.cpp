// Element kinds of controls and links, font records, link colours, white
// space, tabs, button labels and fragment targets over small compiled
// pages, with the handset's own fonts.
#include "handset_app/browser/layout/text_attributes.h"

#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "handset_app/browser/layout/element_kinds.h"
#include "handset_app/browser/core/ui/layout_ops.h"
#include "handset_app/browser/layout/layout_constants.h"
#include "handset_app/browser/layout/layout_page.h"
#include "tests/handset_app/browser/layout/layout_fixture.h"
#include "tests/handset_app/browser/markup/compiled_page.h"

namespace {

using layout_testing::Asserts;

// Joins the layout fixture to a compiled page, so a test writes markup, looks elements up by id or
// tag, and passes them to the attribute functions with the shared page_ and context_.
class TextAttributes : public layout_testing::LayoutFixture, public CompiledPage {
 protected:
  // The handle is static and would outlive the test that set it. This only clears it and releases
  // nothing; the test that allocated the text drops its own reference.
  void TearDown() override {
    current_url_ = kNoMID;
    LayoutFixture::TearDown();
  }

  // Walks All() and returns the first element whose id matches exactly, so a repeated id gives
  // only the earliest one. A missing id records a failure but lets the test run on with
  // kWbxmlNoElement.
  WbxmlPos ById(const char* id) const {
    for (WbxmlPos e : All()) {
      std::string v;
      if (WmlDeckAttributeNamed(&page_, e, "id", &v) && v == id) return e;
    }
    ADD_FAILURE() << "no element " << id;
    return kWbxmlNoElement;
  }
  WbxmlPos ByTag(const char* tag, int nth = 0) const {
    const WbxmlPos e = Find(tag, nth);
    if (e == kWbxmlNoElement) ADD_FAILURE() << "no element " << tag;
    return e;
  }
  // Two steps: the tag gives a basic kind, then the refinement looks at attributes, style and the
  // installed neighbours. The result can therefore change when a sheet or a hook is installed
  // between two calls.
  uint8_t Kind(WbxmlPos e) const { return ElementKindRefine(&context_, e, ElementTagKind(&page_, e)); }

  // The font an element's text gets: the default of text, then each
  // element from the root down to it applied in turn.
  TextStyle FontOf(WbxmlPos e, const LinkState* state = nullptr) const {
    std::vector<WbxmlPos> chain;
    // Inserting each parent at the front leaves the root first. The order matters because an inner
    // element must be applied after the outer ones to override them.
    for (WbxmlPos p = e; p != kWbxmlNoElement; p = page_.reader.Parent(p)) chain.insert(chain.begin(), p);
    TextStyle font{};
    FontRecordDefault(kKindText, 0, &font);
    for (WbxmlPos p : chain) ElementFontApply(&context_, p, Kind(p), &font, nullptr, state, nullptr);
    return font;
  }

  // Consumes the caller's reference, so the handle must not be used afterwards. It also expects
  // the block to be exactly the text plus its terminator, which means functions that shorten or
  // lengthen a text in place must resize the block too.
  static std::string Text(HZN32MID mid) {
    if (mid == kNoMID) return "(none)";
    std::string v(static_cast<const char*>(HZN32GetMIDData(mid)));
    EXPECT_EQ(HZN32GetMIDSize(mid), v.size() + 1);
    DocMemDecUseCount(mid);
    return v;
  }
  // Copies the terminator along with the text, which gives the block the exact size that Text()
  // expects.
  static HZN32MID NewText(const std::string& text) {
    HZN32MID mid = DocMemAllocMID(static_cast<uint32_t>(text.size() + 1));
    std::memcpy(HZN32GetMIDData(mid), text.c_str(), text.size() + 1);
    return mid;
  }

  // Static because the URL hook is a lambda without captures and can't reach a member of the
  // fixture object.
  static inline HZN32MID current_url_ = kNoMID;
};

// Type names match in any case, and a missing type counts as text (30), as does password. A
// disabled hidden input drops from 33 to 9. An anchor with href is 43, one with only a name is 44.
TEST_F(TextAttributes, InputTypesInAnyCaseAndLinks) {
  Page("<html><body><form>"
       "<input id=i1 type=IMAGE><input id=i2 type=submit><input id=i3 type=Reset><input id=i4 type=checkbox>"
       "<input id=i5 type=RADIO><input id=i6 type=button><input id=i7 type=hidden>"
       "<input id=i8 type=hidden disabled=disabled><input id=i9 type=file><input id=i10 type=phonenum>"
       "<input id=i11 type=text><input id=i12><input id=i13 type=password>"
       "</form><a id=a1 href='x.html'>x</a><a id=a2 name=n>y</a><p id=p1>z</p></body></html>");
  struct Case {
    const char* id;
    uint8_t kind;
  } cases[] = {{"i1", 38}, {"i2", 38}, {"i3", 37}, {"i4", 32}, {"i5", 36}, {"i6", 31},  {"i7", 33},
               {"i8", 9},  {"i9", 39}, {"i10", 40}, {"i11", 30}, {"i12", 30}, {"i13", 30}, {"a1", 43},
               {"a2", 44}, {"p1", 18}};
  for (const Case& c : cases) EXPECT_EQ(Kind(ById(c.id)), c.kind) << c.id;
}

TEST_F(TextAttributes, DisplayNoneKinds) {
  Page("<html><body><form><input id=r type=reset><input id=s type=submit><input id=t type=text>"
       "<input id=b type=button></form><p id=p>x</p><p id=q>y</p></body></html>");
  // The upper-case NONE shows that the value is matched without regard to case. Reset and submit
  // keep kinds of their own when hidden, 35 and 34, while the text field, the plain button and the
  // paragraph all become 9.
  Sheet("#r, #s, #t, #b, #p { display: NONE }");
  struct Case {
    const char* id;
    uint8_t kind;
  } cases[] = {{"r", 35}, {"s", 34}, {"t", 9}, {"b", 9}, {"p", 9}, {"q", 18}};
  for (const Case& c : cases) EXPECT_EQ(Kind(ById(c.id)), c.kind) << c.id;
}

TEST_F(TextAttributes, MissingPictureObjectShowsItsContent) {
  Page("<html><body><object id=o data='pict:nothing'>alt</object></body></html>");
  EXPECT_EQ(Kind(ById("o")), 89);
  LayoutNeighbours n;
  // The page stays the same; only this hook's answer moves the object from kind 89 to
  // kKindTransparent.
  n.ObjectIsLocalPicture = [](WbxmlPos, const WmlDeckReader*) { return 1; };
  layout_InstallNeighbours(n);
  EXPECT_EQ(Kind(ById("o")), kKindTransparent);
}

TEST_F(TextAttributes, HeadingsAndInlineFonts) {
  Page("<html><body><i><span id=s><h1 id=h1>A</h1></span></i><h3 id=h3>B</h3><h6 id=h6>C</h6>"
       "<em id=em>D</em><b><u id=u>E</u></b><strike id=st>F</strike><big id=big>G</big>"
       "<small id=small>H</small><tt id=tt>I</tt><pre id=pre>J</pre></body></html>");
  // The h1 really stands inside the italic element.
  ASSERT_EQ(page_.reader.Parent(ById("h1")), ById("s"));
  // Guards the h1 row below: that row expects bold without italic, which would prove nothing if
  // the surrounding span were not italic itself.
  ASSERT_TRUE(FontOf(ById("s")).flags & kTextItalic);
  // From the default size of 12, h1 goes to 15, h3 to 13 and h6 to 10. Inline styles add up, so u
  // inside b is bold and underlined, whereas h1 drops the italic around it. Both tt and pre switch
  // to face 1 at size 10, but only pre is marked preformatted.
  struct Case {
    const char* id;
    uint16_t size;
    uint32_t face;
    uint32_t flags;
  } cases[] = {
      {"h1", 15, 0, kTextBold},
      {"h3", 13, 0, kTextBold},
      {"h6", 10, 0, kTextBold},
      {"em", 12, 0, kTextBold | kTextItalic},
      {"u", 12, 0, kTextBold | kTextUnderline},
      {"st", 12, 0, kTextLineThrough},
      {"big", 14, 0, 0},
      {"small", 10, 0, 0},
      {"tt", 10, 1, 0},  // Courier
      {"pre", 10, 1, kTextPreformatted},
  };
  for (const Case& c : cases) {
    const TextStyle f = FontOf(ById(c.id));
    EXPECT_EQ(f.size, c.size) << c.id;
    EXPECT_EQ(f.font, c.face) << c.id;
    EXPECT_EQ(f.flags, c.flags) << c.id;
    EXPECT_EQ(f.colour, 0u) << c.id;
  }
}

TEST_F(TextAttributes, CssFontProperties) {
  Page("<html><body><p id=a>a</p><p id=b>b</p><p id=c>c</p><p id=d>d</p><p id=e>e</p>"
       "<font id=f face='Nofont, Arial' size=5 color=green>f</font><font id=g size=-1>g</font>"
       "<p id=k>k</p></body></html>");
  // Each rule pairs a value that takes effect with one that needs care: an unknown family before a
  // known one, a decoration list ending in none, a transparent colour, an inherited weight.
  Sheet("#a { font-size: x-large; font-weight: 700; color: #102030 }"
        " #b { font-family: 'Unknown', Tahoma; font-style: oblique; text-decoration: underline overline }"
        " #c { font-size: larger; font-style: italic; text-decoration: blink }"
        " #d { font-weight: bolder; text-decoration: line-through, none; color: transparent }"
        " #e { font-weight: inherit; font-size: medium }"
        " #k { text-decoration: blink }");
  // In b the unknown family is skipped and Tahoma brings its own size, 6, along with face 4. In c,
  // larger turns 12 into 13. In d, the closing none cancels line-through and transparent leaves
  // the colour at 0. In g, the relative size -1 turns 12 into 11.
  struct Case {
    const char* id;
    uint16_t size;
    uint32_t face;
    uint32_t flags;
    uint32_t colour;
  } cases[] = {
      {"a", 14, 0, kTextBold, 0x102030},
      {"b", 6, 4, kTextOblique | kTextUnderline | kTextOverline, 0},
      {"c", 13, 0, kTextItalic, 0},
      {"d", 12, 0, kTextBold, 0},
      {"e", 12, 0, 0, 0},
      {"f", 10, 2, 0, 0x008000},  // Arial 8 + (5 - 3)
      {"g", 11, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const TextStyle f = FontOf(ById(c.id));
    EXPECT_EQ(f.size, c.size) << c.id;
    EXPECT_EQ(f.font, c.face) << c.id;
    EXPECT_EQ(f.flags, c.flags) << c.id;
    EXPECT_EQ(f.colour, c.colour) << c.id;
  }
  TextStyle font{};
  FontRecordDefault(kKindText, 0, &font);
  // The return value is separate from the font: it is 1 for the element with a blink decoration
  // and 0 for the one without. The record is carried over from the first call to the second, which
  // doesn't matter as only the results are compared.
  EXPECT_EQ(ElementFontApply(&context_, ById("c"), 18, &font, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(ElementFontApply(&context_, ById("d"), 18, &font, nullptr, nullptr, nullptr), 0);
}

TEST_F(TextAttributes, TitleKeepsItsColour) {
  Page("<html><head><title id=t style='color: red'>T</title></head><body>x</body></html>");
  // Both the inline red and the sheet's lime must lose to kTitleColour, while the italic from the
  // same sheet rule is taken. Only the colour of a title is fixed, not its whole style.
  Sheet("title { color: lime; font-style: italic }");
  const TextStyle f = FontOf(ByTag("title"));
  EXPECT_EQ(f.colour, kTitleColour);
  EXPECT_EQ(f.flags, kTextBold | kTextItalic);
}

TEST_F(TextAttributes, SurroundingFontFillsWhatAControlDidNotSet) {
  Page("<html><body><form><input id=a type=submit><input id=b type=submit></form></body></html>");
  Sheet("#b { font-weight: normal; font-size: xx-small; font-style: normal }");
  TextStyle around{};
  FontRecordDefault(kKindText, 0, &around);
  // Values that differ from a control's defaults, so that anything taken from the surrounding font
  // shows up in the result.
  around.flags = kTextBold | kTextItalic;
  around.size = 15;
  for (const char* id : {"a", "b"}) {
    TextStyle f{};
    FontRecordDefault(kKindSubmit, 0, &f);
    // The last argument is the surrounding font. It fills only what the control's own style left
    // open: a becomes bold italic at 15, while b states normal weight, normal style and xx-small,
    // and so keeps plain text at 9.
    ElementFontApply(&context_, ById(id), kKindSubmit, &f, nullptr, nullptr, &around);
    if (std::strcmp(id, "a") == 0) {
      EXPECT_EQ(f.flags, kTextImage | kTextBold | kTextItalic);
      EXPECT_EQ(f.size, 15);
    } else {
      EXPECT_EQ(f.flags, kTextImage);
      EXPECT_EQ(f.size, 9);
    }
  }
}

TEST_F(TextAttributes, DefaultRecords) {
  // The layout kind adds a flag of its own: kind 18 gives kTextKind7 with layout kind 7 and
  // kTextPageKind with 4. A submit button with layout kind 2 carries both its image flag and the
  // dialog flag.
  struct Case {
    uint8_t kind;
    int16_t layoutKind;
    uint32_t face;
    uint16_t size;
    uint32_t flags;
    uint32_t background;
  } cases[] = {
      {kKindInput, 3, 1, 10, kTextInput, 0xFFFFFF},  // the clear colour 128
      {kKindText, 0, 0, 12, 0, 0xFFFFFF},
      {kKindSubmit, 2, 0, 12, kTextImage | kTextDialogKind, 0xFFFFFF},
      {kKindLabelledButton, 0, 0, 12, kTextImage, 0xFFFFFF},
      {18, 7, 0, 12, kTextKind7, 0xFFFFFF},
      {18, 4, 0, 12, kTextPageKind, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    TextStyle f{};
    // A leftover value that must be gone after the call, which shows that the record is written
    // afresh and not merged with what was there.
    f.extra = 99;
    FontRecordDefault(c.kind, c.layoutKind, &f);
    EXPECT_EQ(f.font, c.face) << int(c.kind);
    EXPECT_EQ(f.size, c.size) << int(c.kind);
    EXPECT_EQ(f.flags, c.flags) << int(c.kind);
    EXPECT_EQ(f.background, c.background) << int(c.kind);
    EXPECT_EQ(f.colour, 0u);
    EXPECT_EQ(f.extra, 0u);
  }
  // A null record is reported through an assert and the call returns, so the check below looks for
  // that report.
  FontRecordDefault(kKindText, 0, nullptr);
  EXPECT_FALSE(Asserts().empty());
}

TEST_F(TextAttributes, FamilySizeByExactFace) {
  // The second argument is added to the family's own size: Arial is 8, so 8 + 1 gives 9, and Times
  // New Roman is 12, so 12 - 2 gives 10.
  EXPECT_EQ(FontFamilySize("Arial", 1), 9);
  EXPECT_EQ(FontFamilySize("Times New Roman", -2), 10);
  // Checked before the failing lookups, so that the reports found below can only come from them.
  EXPECT_TRUE(Asserts().empty());
  // The face must match exactly, including case. A miss gives a flat 10 and ignores the
  // adjustment: the null name with 3 still yields 10, not 13.
  EXPECT_EQ(FontFamilySize("arial", 0), 10);
  EXPECT_EQ(FontFamilySize(nullptr, 3), 10);
  ASSERT_FALSE(Asserts().empty());
  bool reported = false;
  for (const std::string& a : Asserts()) reported = reported || a.find("Family NOT found") != std::string::npos;
  EXPECT_TRUE(reported);
}

TEST_F(TextAttributes, LinkColoursAndVisitedLinks) {
  Page("<html><body id=body text='#111111' link='#00AA00' vlink='#AA0000' alink='#0000AA'>"
       "<a id=own href='http://x/a.html#other'>o</a><a id=other href='http://x/b.html'>b</a>"
       "<a id=cached href='http://x/c.html#f'>c</a><a id=styled href='http://x/b.html' style='color: #123456'>s</a>"
       "<a id=none>n</a></body></html>");
  LayoutNeighbours n;
  // Ignores its argument and hands out the address set by the test, which is why the handle in the
  // link state below can be any non-null value.
  n.InteractionGetEffectiveUrlMID = [](HZN32MID) { return current_url_; };
  // Knows only the address without its fragment. The link to c.html#f therefore counts as visited
  // only if the fragment is cut before the lookup. A result of -1 means not in the cache.
  n.CacheLookupUrl = [](const char* url, uint32_t, int) -> int32_t {
    return std::strcmp(url, "http://x/c.html") == 0 ? 7 : -1;
  };
  layout_InstallNeighbours(n);
  // The current page has the fragment top and the first link has other. They must still compare as
  // the same page, which makes that link visited.
  current_url_ = NewText("http://x/a.html#top");
  // Starts from the defaults so that the body's link, vlink and alink attributes can be seen to
  // replace them; activeGiven records that an active colour was present.
  LinkColours colours{kDefaultLinkColor, kDefaultVLinkColor, 0, 0};
  TextStyle body{};
  FontRecordDefault(kKindBody, 0, &body);
  ElementFontApply(&context_, ById("body"), kKindBody, &body, &colours, nullptr, nullptr);
  EXPECT_EQ(body.colour, 0x111111u);
  EXPECT_EQ(colours.link, 0x00AA00u);
  EXPECT_EQ(colours.visited, 0xAA0000u);
  EXPECT_EQ(colours.active, 0x0000AAu);
  EXPECT_EQ(colours.activeGiven, 1);

  LinkState state{&colours, reinterpret_cast<HZN32MID>(1)};
  // The own link is visited as the current page and the cached one through the cache; other is in
  // neither place. An inline colour beats the link colour, but the styled link still gets the
  // underline and link flags.
  struct Case {
    const char* id;
    uint32_t colour;
  } cases[] = {{"own", 0xAA0000}, {"other", 0x00AA00}, {"cached", 0xAA0000}, {"styled", 0x123456}};
  for (const Case& c : cases) {
    // A fresh copy of the body's font for each link, so that no colour or flag carries over from
    // the one before.
    TextStyle f = body;
    ASSERT_EQ(Kind(ById(c.id)), kKindAnchor) << c.id;
    ElementFontApply(&context_, ById(c.id), kKindAnchor, &f, nullptr, &state, nullptr);
    EXPECT_EQ(f.colour, c.colour) << c.id;
    EXPECT_EQ(f.flags, kTextUnderline | kTextLink) << c.id;
  }
  // Without the page's colours, the defaults.
  LinkState plain{nullptr, reinterpret_cast<HZN32MID>(1)};
  TextStyle f = body;
  EXPECT_EQ(LinkColorApply(&context_, ById("own"), &f, &plain, "href"), 1);
  EXPECT_EQ(f.colour, kDefaultVLinkColor);
  EXPECT_EQ(LinkColorApply(&context_, ById("other"), &f, &plain, "href"), 1);
  EXPECT_EQ(f.colour, kDefaultLinkColor);
  // Back to the body's font, because the two calls above have changed the record. An anchor
  // without href must return 0 and leave colour and flags as they were.
  f = body;
  EXPECT_EQ(LinkColorApply(&context_, ById("none"), &f, &plain, "href"), 0);
  EXPECT_EQ(f.colour, body.colour);
  EXPECT_EQ(f.flags, body.flags);
  // Released only after the last call that may ask the hook for this address.
  DocMemDecUseCount(current_url_);
}

TEST_F(TextAttributes, WmlAnchorsLinkThroughTheirGo) {
  // The first anchor has its address on the nested go element, the second has only prev and so no
  // address, and the third has a plain href.
  Page("<wml><card><p><anchor id=an>x<go href='http://x/g.wml'/></anchor>"
       "<anchor id=plain>y<prev/></anchor><a id=wa href='http://x/a.wml'>z</a></p></card></wml>");
  LayoutNeighbours n;
  n.CacheLookupUrl = [](const char* url, uint32_t, int) -> int32_t {
    return std::strcmp(url, "http://x/g.wml") == 0 ? 1 : -1;
  };
  layout_InstallNeighbours(n);
  EXPECT_EQ(Kind(ById("an")), kKindAnchor);
  EXPECT_EQ(Kind(ById("wa")), kKindAnchor);
  struct Case {
    const char* id;
    int links;
    uint32_t colour;
  } cases[] = {{"an", 1, kDefaultVLinkColor}, {"plain", 0, 0}, {"wa", 1, kDefaultLinkColor}};
  // With no link state the default colours apply. The anchor whose go target is in the cache gets
  // the visited colour, the plain link the unvisited one, and the prev anchor returns 0 with its
  // colour still 0.
  for (const Case& c : cases) {
    TextStyle f{};
    FontRecordDefault(kKindText, 0, &f);
    EXPECT_EQ(LinkColorApply(&context_, ById(c.id), &f, nullptr, "href"), c.links) << c.id;
    EXPECT_EQ(f.colour, c.colour) << c.id;
  }
}

TEST_F(TextAttributes, PageDefaultFilledOnce) {
  TextStyle f{};
  // The first use fills the page default, which later calls then reuse.
  FontRecordDefault(kKindText, 0, &f);
  EXPECT_EQ(f.size, 12);
  BrowserDevOps ops = browser_DevOps();
  ops.DevGetFontList = [](int* count) -> const DevFontEntry* {
    // Static because the caller keeps reading the entries after the lambda has returned.
    static const DevFontEntry fonts[] = {{"Other", 9}, {"Mono", 7}};
    *count = 2;
    return fonts;
  };
  browser_InstallDevOps(ops);
  FontRecordDefault(kKindText, 0, &f);
  EXPECT_EQ(f.size, 12);  // kept from the first use
  // Without this reset the new font list would go unnoticed, as the check just above shows.
  // Afterwards text takes the first entry's size, 9, and input takes face 1 with its size, 7.
  FontRecordDefaultReset();
  FontRecordDefault(kKindText, 0, &f);
  EXPECT_EQ(f.size, 9);
  FontRecordDefault(kKindInput, 0, &f);
  EXPECT_EQ(f.font, 1u);
  EXPECT_EQ(f.size, 7);
}

TEST_F(TextAttributes, QuoteLinksByCite) {
  // The q has a cite address and so looks like a link, with the default link colour and underline.
  // The blockquote has none and just takes the colour from the sheet.
  Page("<html><body><q id=q cite='http://x/q.html'>q</q><blockquote id=bq>b</blockquote></body></html>");
  Sheet("blockquote { color: #654321 }");
  const TextStyle q = FontOf(ById("q"));
  EXPECT_EQ(q.colour, kDefaultLinkColor);
  EXPECT_EQ(q.flags, kTextUnderline | kTextLink);
  const TextStyle bq = FontOf(ById("bq"));
  EXPECT_EQ(bq.colour, 0x654321u);
  EXPECT_EQ(bq.flags, 0u);
}

TEST_F(TextAttributes, FragmentsAreCutExceptTel) {
  // The cut is made at the first #, so a#b#c leaves a, and a text that is only a fragment becomes
  // empty. Telephone addresses keep the # because it can be part of the number.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"http://a/b.html#c", "http://a/b.html"}, {"http://a/b.html", "http://a/b.html"},
               {"#x", ""},                              {"a#b#c", "a"},
               {"tel:123#45", "tel:123#45"},            {"TEL:1#2", "TEL:1#2"}};
  // Starts from the neighbours already in place and replaces a single hook. The comparison ignores
  // case, so TEL: is kept whole as well.
  LayoutNeighbours n = layout_Neighbours();
  n.UrlIsTelScheme = [](const char* url) { return strncasecmp(url, "tel:", 4) == 0 ? 1 : 0; };
  layout_InstallNeighbours(n);
  for (const Case& c : cases) {
    HZN32MID mid = NewText(c.in);
    UrlStripFragment(mid);
    EXPECT_EQ(Text(mid), c.out) << c.in;
  }
  // Having no address is accepted and does nothing.
  UrlStripFragment(kNoMID);
}

TEST_F(TextAttributes, TabsToColumnsOfSix) {
  // A tab fills up to the next multiple of six and always adds at least one space: after two
  // characters it adds 4, after six a full 6, after seven 5. Carriage return and line feed both
  // restart the count. A two-byte character counts as two columns, leaving 4 spaces.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"ab\tc", "ab    c"},              // 6 - 2
      {"abcdef\tg", "abcdef      g"},    // 6 - 0 after six characters
      {"\t", "      "},
      {"abcdefg\th", "abcdefg     h"},
      {"x\ny\tz", "x\ny     z"},        // columns count from the line start
      {"ab\r\tc", "ab\r      c"},
      {"a\t\tb", "a           b"},
      {"\xC3\xA9\tb", "\xC3\xA9    b"},  // byte columns
      {"none", "none"},
  };
  for (const Case& c : cases) {
    HZN32MID mid = NewText(c.in);
    // The result is 1 even for a text without tabs. The text grows behind the same handle, and
    // Text() then checks that the block was resized to fit.
    EXPECT_EQ(TabsExpand(mid), 1);
    EXPECT_EQ(Text(mid), c.out) << c.in;
  }
}

TEST_F(TextAttributes, ParagraphModeCarriesOn) {
  Page("<wml><card><p id=p1>a</p><p id=p2 mode='nowrap'>b</p><p id=p3>c</p><div id=d>d</div>"
       "<p id=p4 mode='wrap'>e</p><p id=p5>f</p><p id=p6 mode='none'>g</p>"
       "<p id=p7 style='white-space: nowrap'>h</p><p id=p8 mode='nowrap' style='white-space: normal'>i</p>"
       "</card></wml>");
  // The mode is 0 until one is given, 1 for nowrap and 2 for wrap, and it carries on to later
  // paragraphs: p3 is still 1 from p2. The div neither uses nor changes it. A style decides only
  // its own paragraph, so p7 doesn't wrap while the mode stays 2; p8 sets the mode to 1, yet its
  // style lets it wrap.
  struct Step {
    const char* id;
    uint8_t kind;
    int noWrap;
    int mode;
  } steps[] = {
      {"p1", 18, 0, 0}, {"p2", 18, 1, 1}, {"p3", 18, 1, 1}, {"d", 22, 0, 1}, {"p4", 18, 0, 2},
      {"p5", 18, 0, 2}, {"p6", 18, 0, 2},  // not a mode
      {"p7", 18, 1, 2}, {"p8", 18, 0, 1},
  };
  int mode = 0;
  int noWrap = 0;
  for (const Step& s : steps) {
    WhiteSpaceApply(&context_, ById(s.id), s.kind, &noWrap, &mode);
    EXPECT_EQ(noWrap, s.noWrap) << s.id;
    EXPECT_EQ(mode, s.mode) << s.id;
    if (s.kind == 18) noWrap = 0;  // each paragraph starts from the flow's state
  }
}

TEST_F(TextAttributes, ButtonLabels) {
  BrowserDevOps ops = browser_DevOps();
  ops.DevGetResource = [](int id, int32_t* length) -> const void* {
    // Static so that the returned pointer stays valid after the call. The next call overwrites it,
    // so a label has to be copied before another is fetched.
    static std::string text;
    text = "res" + std::to_string(id);
    *length = static_cast<int32_t>(text.size() + 1);
    return text.c_str();
  };
  browser_InstallDevOps(ops);
  Page("<html><body><form><input id=r type=reset><input id=s type=submit><input id=v type=submit value='Go'>"
       "<input id=b type=button><input id=bv type=button value='Press'><input id=f type=file>"
       "<input id=t type=phonenum><button id=l label='Lab'>x</button></form></body></html>");
  // A value attribute beats the built-in text. File and phonenum inputs arrive as kind 31, and
  // only their original kind, 39 or 40, selects their resource. A plain button without a value has
  // no label, and kind 30 gets none even though that element has a value.
  struct Case {
    const char* id;
    uint8_t kind;
    uint8_t original;
    const char* label;
  } cases[] = {
      {"r", 37, 37, "res6680"}, {"s", 38, 38, "res6681"}, {"v", 38, 38, "Go"},   {"b", 31, 31, "(none)"},
      {"bv", 31, 31, "Press"},  {"f", 31, 39, "res6678"}, {"t", 31, 40, "res6679"}, {"l", 87, 87, "Lab"},
      {"v", 30, 30, "(none)"},  // not a button
  };
  for (const Case& c : cases) EXPECT_EQ(Text(ButtonLabelGet(&context_, ById(c.id), c.kind, c.original)), c.label) << c.id;
}

TEST_F(TextAttributes, FragmentTargets) {
  Page("<html><body id=top><p id=top>a</p><p id=Mid>b</p><a id=x name=Here>c</a><p id=late>d</p></body></html>");
  // Ids match by exact case, so mid doesn't find Mid, while an anchor's name matches in any case,
  // so here finds Here. The body shares the id top with the paragraph and must be passed over.
  struct Case {
    const char* fragment;
    const char* at;  // the element found, or null
  } cases[] = {{"top", "p"}, {"Mid", "Mid"}, {"mid", nullptr}, {"here", "x"}, {"late", "late"}, {"zz", nullptr}};
  for (const Case& c : cases) {
    FragmentSearch search{c.fragment, 0, 0, -1, false};
    int16_t index = 0;
    WbxmlPos found = kWbxmlNoElement;
    for (WbxmlPos e : All()) {
      ++index;
      // Gives each element its own height, so that the scroll value identifies the hit: the
      // element at index 3 would yield -30.
      search.y = static_cast<int16_t>(index * 10);
      if (FragmentTargetCheck(&search, &context_, e, Kind(e), index) == 1) {
        // The loop goes on after a hit, so this also checks that no later element reports a second
        // one.
        EXPECT_EQ(found, kWbxmlNoElement);
        found = e;
        EXPECT_EQ(search.scroll, -index * 10);
        EXPECT_EQ(search.focusStart, index);
      }
    }
    EXPECT_EQ(search.found, c.at != nullptr) << c.fragment;
    if (c.at == nullptr) continue;
    // Looking up the id top would return the body, which carries it first, so the paragraph is
    // fetched by its tag.
    const WbxmlPos want = std::strcmp(c.at, "p") == 0 ? ByTag("p") : ById(c.at);
    EXPECT_EQ(found, want) << c.fragment;
  }
  // The body alone never is.
  Page("<html><body id=only>x</body></html>");
  FragmentSearch search{"only", 5, 0, -1, false};
  for (WbxmlPos e : All()) EXPECT_EQ(FragmentTargetCheck(&search, &context_, e, Kind(e), 1), 0);
  EXPECT_FALSE(search.found);
}

TEST_F(TextAttributes, BlankTextNodes) {
  // Builds one text part by hand. Strings use the length without the terminator, and entities
  // carry only their character code in value.
  auto part = [](WbxmlPartKind kind, const char* text, uint32_t value) {
    WbxmlPart p{};
    p.kind = kind;
    p.data = reinterpret_cast<const uint8_t*>(text);
    p.length = text != nullptr ? static_cast<uint32_t>(std::strlen(text)) : 0;
    p.value = value;
    return p;
  };
  // Space, tab, CR and LF count as blank, and so does an empty string. Entity 32 is blank, but
  // 0xA0, the no-break space, is not. Opaque data is never blank here, even at length 0.
  struct Case {
    WbxmlPart part;
    int blank;
  } cases[] = {
      {part(WbxmlPartKind::kString, " \t\r\n ", 0), 1}, {part(WbxmlPartKind::kString, "", 0), 1},
      {part(WbxmlPartKind::kString, "  a ", 0), 0},      {part(WbxmlPartKind::kEntity, nullptr, 32), 1},
      {part(WbxmlPartKind::kEntity, nullptr, 0xA0), 0},  {part(WbxmlPartKind::kOpaque, "", 0), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextNodeIsBlank(&c.part), c.blank);
    EXPECT_EQ(TextNodeBlankCheck(&c.part, kKindText), c.blank);
    // Any other kind gives 0 even for a blank part; only text nodes can be blank.
    EXPECT_EQ(TextNodeBlankCheck(&c.part, 18), 0);
  }
}

TEST_F(TextAttributes, ElementValues) {
  Page("<html><body><p id=p>first <b>bold</b> last</p><p id=e></p>"
       "<a id=a accesskey=3 name=nm href=x>k</a><a id=w style='-wap-accesskey: 7' accesskey=3>w</a>"
       "<ol id=ol start=4><li id=li value=9>i</li><li id=bad value=x>j</li></ol></body></html>");
  // Only the text before the first child is returned, with its trailing space. The bold and last
  // parts are not joined to it.
  EXPECT_EQ(Text(ElementFirstText(&page_, ById("p"))), "first ");
  EXPECT_EQ(Text(ElementFirstText(&page_, ById("e"))), "(none)");
  EXPECT_EQ(Text(AccessKeyGet(&context_, ById("a"))), "3");
  // The style's access key wins over the attribute, which says 3.
  EXPECT_EQ(Text(AccessKeyGet(&context_, ById("w"))), "7");
  EXPECT_EQ(Text(AccessKeyGet(&context_, ById("p"))), "(none)");
  EXPECT_EQ(Text(ElementNameGet(&context_, ById("a"))), "nm");
  EXPECT_EQ(Text(ElementNameGet(&context_, ById("w"))), "(none)");
  struct Case {
    const char* id;
    const char* attribute;
    int32_t listType;
    int16_t want;
  } cases[] = {{"ol", "start", 1, 4}, {"li", "value", 5, 9}, {"li", "value", 6, 2}, {"li", "value", 0, 2},
               {"bad", "value", 1, 2}, {"p", "value", 1, 2}};
  for (const Case& c : cases) {
    // Starts at 2 so that a 2 in the table means the number was left alone. That happens for list
    // types 6 and 0, for a value that isn't a number, and for an element without the attribute.
    int16_t number = 2;
    ListNumberAttrApply(&context_, ById(c.id), c.listType, c.attribute, &number);
    EXPECT_EQ(number, c.want) << c.id << " " << c.listType;
  }
}

TEST_F(TextAttributes, GlyphSizes) {
  int16_t w = 0, h = 0, b = 0;
  TextStyle plain{};
  browser_DevOps().DevSpecialMeasure(2, &plain, &w, &h, &b);
  // With a width of 0 the checks below would compare only the insets.
  ASSERT_GT(w, 0);
  EXPECT_EQ(ScrollBarWidth(), w + 2 * kInsetScroll);
  int16_t gw = 0, gh = 0;
  // The last argument selects the inset added on both sides: 1 takes the scroll inset, 0 the
  // button inset.
  GlyphSizeInset(&gw, &gh, 2, 1);
  EXPECT_EQ(gw, w + 2 * kInsetScroll);
  EXPECT_EQ(gh, h + 2 * kInsetScroll);
  GlyphSizeInset(&gw, &gh, 2, 0);
  EXPECT_EQ(gw, w + 2 * kInsetButton);
  EXPECT_EQ(gh, h + 2 * kInsetButton);
  LayoutNeighbours n;
  // Every picture but 500 has height 0, so the expected 11 also proves which picture is measured.
  n.PictureHeight = [](int picture) -> int16_t { return picture == 500 ? 11 : 0; };
  layout_InstallNeighbours(n);
  EXPECT_EQ(IconSelectHeight(), 11 + 2 * kInsetPopControl);
}

}  // namespace

// The page default font is filled once; a display change (the window
// manager's events 7 and 8) has it filled again from the device's fonts.
TEST_F(TextAttributes, ADisplayChangeFillsThePageDefaultFontAgain) {
  // Static so that the lambda without captures can read it. The test changes it later to act as a
  // device whose fonts have changed.
  static int16_t firstSize;
  firstSize = 12;
  BrowserDevOps ops = browser_DevOps();
  ops.DevGetFontList = [](int* count) -> const DevFontEntry* {
    static DevFontEntry fonts[2];
    fonts[0] = {"Times New Roman", static_cast<uint16_t>(firstSize)};
    fonts[1] = {"Courier", 10};
    *count = 2;
    return fonts;
  };
  browser_InstallDevOps(ops);
  // Connects the layout's own handlers to the user interface, so that DisplayChanged() below
  // reaches the stored page default.
  LayoutOpsInstall();
  TextStyle font{};
  FontRecordDefault(kKindText, 0, &font);
  EXPECT_EQ(font.size, 12);
  firstSize = 14;
  // The device now reports 14, but the stored default still answers 12 until the display change is
  // announced.
  FontRecordDefault(kKindText, 0, &font);
  EXPECT_EQ(font.size, 12);
  ui_LayoutOps().DisplayChanged();
  FontRecordDefault(kKindText, 0, &font);
  EXPECT_EQ(font.size, 14);
  // Puts the default handlers back, as the installed ones would otherwise stay in place for later
  // tests.
  ui_InstallLayoutOps(ui_LayoutDefaults());
}
