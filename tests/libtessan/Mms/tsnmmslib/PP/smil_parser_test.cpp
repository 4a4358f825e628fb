// The SMIL reader: the admitted subset as a table of documents, slides,
// times, lengths, regions and the references resolved against a session.
#include <string>
#include <vector>

#include "libtessan/Mms/tsnmmslib/PP/smil_parser.h"
#include "tests/libtessan/Mms/tsnmmslib/PP/pp_fixture.h"

namespace {

using namespace pp_test;

// Feeds SMIL documents to the parser and checks the result code, the slides, the regions and the
// attachments. Parse widens the text to 16-bit characters in a data object and passes it to
// Parser_ParseDoc with a session whose parts the src attributes are resolved against. On success
// the caller owns the tree and releases it; on failure the pointer stays null. The session is
// created by the first Parse of a test and reused by later ones, unless the test has put its own
// into session_ beforehand. The tokenizer and the number conversions are also called directly,
// without a session.
class SmilParse : public PpTest {
 protected:
  // Parses the document against a session of one JPEG, one text and one AMR part.
  uint32_t Parse(const std::string& doc, MsgTree** tree) {
    if (session_ == 0) {
      session_ = Session({{pp_type::kJpeg, "a.jpg", "<img1>", "JPEGDATA"},
                          {pp_type::kText, "t.txt", "<txt1>", "Hello"},
                          {pp_type::kAmr, "s.amr", "", "#!AMR\n"},
                          {pp_type::kJpeg, "b.jpg", "", "JPEG2"}});
    }
    PPObjectData* data = nullptr;
    // One unit more than the text is requested, while length below counts the text alone.
    EXPECT_EQ(CreateObjData(&data, static_cast<uint32_t>(doc.size() + 1), 0), 0u);
    auto* t = static_cast<uint16_t*>(data->buffer);
    // The cast to unsigned stops sign extension: a byte such as 0xE9 would otherwise become 0xFFE9
    // where char is signed.
    for (size_t k = 0; k < doc.size(); ++k) t[k] = static_cast<uint8_t>(doc[k]);
    data->length = static_cast<uint32_t>(doc.size());
    data->objectType = pp_type::kSmil;
    return Parser_ParseDoc(data, session_, tree);
  }
  uint16_t session_ = 0;
};

std::string Doc(const std::string& head, const std::string& body) {
  return "<smil><head>" + head + "</head><body>" + body + "</body></smil>";
}

// Two regions that split the screen in half, image above text. The root is in pixels, the regions
// mostly in percent.
const std::string kLayout =
    "<layout><root-layout width=\"128\" height=\"92\"/>"
    "<region id=\"Image\" top=\"0\" left=\"0\" width=\"100%\" height=\"50%\"/>"
    "<region id=\"Text\" top=\"50%\" left=\"0\" width=\"100%\" height=\"50%\"/></layout>";

// A result of 0 means the document is admitted; any other value is the expected error.
struct Case {
  const char* what;
  std::string doc;
  uint32_t result;
};

TEST_F(SmilParse, AdmitsTheSubsetAndRejectsEveryDeparture) {
  // Between elements, white space, comments and references are passed over, while a plain word is
  // an error. Element names are case-sensitive. Media must sit in the body, and a src naming a
  // part of the wrong kind rejects the whole document, unlike one that names no part. A ref is
  // admitted with the region image in lower case, even though its src matches nothing.
  const std::vector<Case> cases = {
      {"minimal", Doc("", "<par dur=\"5000ms\"><img src=\"a.jpg\"/></par>"), 0},
      {"with layout", Doc(kLayout, "<par><img src=\"a.jpg\" region=\"Image\"/><text src=\"t.txt\"/></par>"), 0},
      {"white space and line breaks between elements",
       "<smil>\n  <head>\r\n\t" + kLayout + "\n  </head>\n  <body>\n    <par dur=\"1s\">\n"
       "      <img src=\"a.jpg\" />\n    </par>\n  </body>\n</smil>\n", 0},
      {"comment, declaration and processing instruction",
       "<?xml version=\"1.0\"?><!DOCTYPE smil><smil><!-- note --><head></head><body></body></smil>", 0},
      {"white-space references", "<smil>&#x0020;&#x000A;<head/><body/></smil>", 0},
      {"other reference between elements ignored", "<smil>&amp;<head/><body/></smil>", 0},
      {"seq holding pars", Doc("", "<seq repeatcount=\"2\"><par><img src=\"a.jpg\"/></par></seq>"), 0},
      {"text with params",
       Doc("", "<par><text src=\"t.txt\"><param name=\"textsize\" value=\"large\"/></text></par>"), 0},
      {"ref in par", Doc("", "<par><ref src=\"x\" region=\"image\"/></par>"), 0},
      {"a word inside body", Doc("", "word<par/>"), EInvalidSmilDoc},
      {"text between elements at the end", "<smil><head/><body/>x</smil>", EInvalidSmilDoc},
      {"no closed body", "<smil><head/><body></smil>", EInvalidSmilDoc},
      {"no body", "<smil><head/></smil>", EInvalidSmilDoc},
      {"unclosed document", "<smil><head/><body/>", EInvalidSmilDoc},
      {"unknown element", Doc("", "<video src=\"a.jpg\"/>"), EInvalidSmilDoc},
      {"upper-case element name", Doc("", "<PAR/>"), EInvalidSmilDoc},
      {"seq nested", Doc("", "<seq><seq/></seq>"), EInvalidSmilDoc},
      {"par inside par", Doc("", "<par><par/></par>"), EInvalidSmilDoc},
      {"img with a child", Doc("", "<par><img src=\"a.jpg\"><param/></img></par>"), EInvalidSmilDoc},
      {"mismatched end tag", Doc("", "<par></seq>"), EInvalidSmilDoc},
      {"second head", "<smil><head/><head/><body/></smil>", EInvalidSmilDoc},
      {"second body", "<smil><head/><body/><body/></smil>", EInvalidSmilDoc},
      {"second layout", Doc("<layout/><layout/>", ""), EInvalidSmilDoc},
      {"region without id", Doc("<layout><region top=\"0\"/></layout>", ""), EInvalidSmilDoc},
      {"region outside layout", Doc("<region id=\"a\"/>", ""), EInvalidSmilDoc},
      {"media in head", Doc("<img src=\"a.jpg\"/>", ""), EInvalidSmilDoc},
      {"img without src", Doc("", "<par><img region=\"Image\"/></par>"), EInvalidSmilDoc},
      {"img naming a text part", Doc("", "<par><img src=\"t.txt\"/></par>"), EInvalidSmilDoc},
      {"text naming an image", Doc("", "<par><text src=\"a.jpg\"/></par>"), EInvalidSmilDoc},
      {"audio naming a text", Doc("", "<par><audio src=\"t.txt\"/></par>"), EInvalidSmilDoc},
      {"ref with another region", Doc("", "<par><ref src=\"x\" region=\"Image\"/></par>"), EInvalidSmilDoc},
      {"smil inside smil", "<smil><smil/><head/><body/></smil>", EInvalidSmilDoc},
      {"stray closing markup", "<smil>><head/><body/></smil>", EInvalidSmilDoc},
      {"no smil", "<head/><body/>", EInvalidSmilDoc},
      {"empty", "", EInvalidSmilDoc},
      {"unterminated tag", "<smil><head", EInvalidSmilDoc},
  };
  for (const Case& c : cases) {
    // Null at the start of each round, so the check below shows that a rejected document leaves no
    // tree behind.
    MsgTree* tree = nullptr;
    EXPECT_EQ(Parse(c.doc, &tree), c.result) << c.what;
    if (c.result == 0) {
      ASSERT_NE(tree, nullptr) << c.what;
      tree->release(tree);
    } else {
      EXPECT_EQ(tree, nullptr) << c.what;
    }
  }
}

TEST_F(SmilParse, SlideDurationsAndMediaTimes) {
  // A number without a unit is in milliseconds, so 5. is 5 ms and 2.5s is 2500. The unit s is
  // taken in either case but ms in lower case alone, so 5MS fails. A value that cannot be read, or
  // is negative, gives 0 without rejecting the document.
  const struct {
    const char* dur;
    uint32_t ms;
  } durations[] = {{"5000", 5000}, {"5000ms", 5000}, {"5s", 5000}, {"5S", 5000}, {"2.5s", 2500},
                   {".5s", 500},   {"5.", 5},         {"5MS", 0},   {"-1s", 0},   {"1.2.3", 0},
                   {".", 0},       {"5 s", 0},        {"", 0}};
  for (const auto& d : durations) {
    MsgTree* tree = nullptr;
    ASSERT_EQ(Parse(Doc("", std::string("<par dur=\"") + d.dur + "\"><img src=\"a.jpg\" begin=\"1s\"/></par>"),
                    &tree),
              0u)
        << d.dur;
    const SmilSlide* s = SlideAt(tree->doc, 0);
    EXPECT_EQ(s->duration, d.ms) << d.dur;
    EXPECT_EQ(s->image->begin, 1000u);
    // It follows the duration even when that is 0 or less than begin, so end may lie before begin.
    EXPECT_EQ(s->image->end, d.ms) << "the end starts as the slide's duration";
    tree->release(tree);
  }
}

TEST_F(SmilParse, SlidesFromMediaInAndOutsidePar) {
  MsgTree* tree = nullptr;
  // A second img in one par is ignored.
  ASSERT_EQ(Parse(Doc("", "<par><img src=\"a.jpg\"/><img src=\"b.jpg\"/><text src=\"t.txt\"/></par>"), &tree), 0u);
  // Inside a par the author's grouping holds, so a further img does not open another slide.
  EXPECT_EQ(tree->doc->slideCount, 1);
  const SmilSlide* s = SlideAt(tree->doc, 0);
  ASSERT_NE(s->image, nullptr);
  ASSERT_NE(s->text, nullptr);
  EXPECT_EQ(Narrow(s->text->text), "Hello");
  EXPECT_EQ(s->text->charCount, 5);
  // Text is held in 16-bit characters: 5 characters take 10 bytes.
  EXPECT_EQ(s->text->byteCount, 10u);
  // The size tells which img was kept: JPEGDATA has 8 bytes, JPEG2 only 5.
  EXPECT_EQ(s->image->size, 8u);
  tree->release(tree);

  // img, text, img directly in body: the second img starts a new slide.
  ASSERT_EQ(Parse(Doc("", "<img src=\"a.jpg\"/><text src=\"t.txt\"/><img src=\"b.jpg\"/>"), &tree), 0u);
  // Outside a par the slide is closed by the first object whose place is taken. The text shares
  // slide one with a.jpg, and b.jpg opens slide two.
  EXPECT_EQ(tree->doc->slideCount, 2);
  EXPECT_NE(SlideAt(tree->doc, 0)->text, nullptr);
  EXPECT_EQ(SlideAt(tree->doc, 1)->text, nullptr);
  EXPECT_NE(SlideAt(tree->doc, 1)->image, nullptr);
  tree->release(tree);

  // A body without media gives one empty slide.
  ASSERT_EQ(Parse(Doc("", ""), &tree), 0u);
  // Code that reads the first slide can therefore rely on one being there after a successful
  // parse.
  EXPECT_EQ(tree->doc->slideCount, 1);
  EXPECT_EQ(SlideAt(tree->doc, 0)->image, nullptr);
  tree->release(tree);

  // An img naming no part is dropped; the slide keeps its other objects.
  ASSERT_EQ(Parse(Doc("", "<par><img src=\"none.jpg\"/><audio src=\"s.amr\"/></par>"), &tree), 0u);
  // The unresolved src is no error; the result was 0 and just this image is missing.
  EXPECT_EQ(SlideAt(tree->doc, 0)->image, nullptr);
  ASSERT_NE(SlideAt(tree->doc, 0)->sound, nullptr);
  tree->release(tree);
}

TEST_F(SmilParse, ReferencesByContentIdLocationAndName) {
  MsgTree* tree = nullptr;
  // The part's content-id is <img1>, matched without its brackets. All three forms lead to the
  // first part of the session.
  for (const char* src : {"cid:img1", "CID:img1", "a.jpg"}) {
    ASSERT_EQ(Parse(Doc("", std::string("<par><img src=\"") + src + "\"/></par>"), &tree), 0u) << src;
    ASSERT_NE(SlideAt(tree->doc, 0)->image, nullptr) << src;
    EXPECT_EQ(SlideAt(tree->doc, 0)->image->objectId, kObjIdFirst) << src;
    tree->release(tree);
  }
  // The content-id keeps its case after "cid:".
  ASSERT_EQ(Parse(Doc("", "<par><img src=\"cid:IMG1\"/></par>"), &tree), 0u);
  // IMG1 does not match img1, so the reference names no part and the image is dropped.
  EXPECT_EQ(SlideAt(tree->doc, 0)->image, nullptr);
  tree->release(tree);
}

TEST_F(SmilParse, LongReferencesAreReadWhole) {
  const std::string location = std::string(300, 'p') + ".jpg";
  const std::string id = std::string(280, 'c');
  // Set before the first Parse, so the default session is not built and these long names are the
  // ones searched.
  session_ = Session({{pp_type::kJpeg, location, "<" + id + ">", "JPEGDATA"},
                      {pp_type::kJpeg, "b.jpg", "", "JPEG2"}});
  MsgTree* tree = nullptr;
  // The location has 304 characters, the cid form 284 and the alt text 400. A fixed buffer of 256
  // characters anywhere on the way would cut them, and the reference would then match no part.
  for (const std::string& src : {location, "cid:" + id}) {
    ASSERT_EQ(Parse(Doc("", "<par><img src=\"" + src + "\" alt=\"" + std::string(400, 'a') + "\"/></par>"), &tree), 0u);
    const SmilImageObject* image = SlideAt(tree->doc, 0)->image;
    ASSERT_NE(image, nullptr) << "a reference of " << src.size() << " characters";
    EXPECT_EQ(image->objectId, kObjIdFirst);
    ASSERT_NE(image->alt, nullptr);
    EXPECT_EQ(Narrow(image->alt), std::string(400, 'a'));
    tree->release(tree);
  }
}

TEST_F(SmilParse, SessionObjectsNotReferencedBecomeAttachments) {
  MsgTree* tree = nullptr;
  ASSERT_EQ(Parse(Doc("", "<par><img src=\"a.jpg\"/><text src=\"t.txt\"/></par>"), &tree), 0u);
  // Four parts less the two referenced ones leaves two.
  EXPECT_EQ(pp_ListLength(tree->attachments), 2u) << "the AMR and the second JPEG";
  tree->release(tree);
}

TEST_F(SmilParse, RegionsUnitsFitsAndMapping) {
  MsgTree* tree = nullptr;
  // The img names pic and the text names WORDS, which match the region ids Pic and Words without
  // regard to case. Those two are mapped to the document's image and text regions; no element uses
  // Third, so it has no effect.
  const std::string layout =
      "<layout><root-layout width=\"120px\" height=\"50%\" background-color=\"Bright Red\"/>"
      "<region id=\"Pic\" top=\"10\" left=\"5px\" width=\"100%\" height=\"40\" fit=\"meet\"/>"
      "<region id=\"Words\" top=\"50%\" width=\"100px\" height=\"bad\" fit=\"HIDDEN\"/>"
      "<region id=\"Third\" width=\"7\"/></layout>";
  ASSERT_EQ(Parse(Doc(layout, "<par><img src=\"a.jpg\" region=\"pic\"/><text src=\"t.txt\" region=\"WORDS\"/></par>"),
                  &tree),
            0u);
  const SmilDoc* d = tree->doc;
  EXPECT_EQ(d->rootWidth, 120);
  // The value keeps the default of 92 set when the tree is created.
  EXPECT_EQ(d->rootHeight, 92) << "a height in percent is not taken";
  // The field is a signed 16-bit value, so 0xF800 is stored as a negative number and must be cast
  // before comparing.
  EXPECT_EQ(d->backgroundColour, static_cast<int16_t>(0xF800));
  EXPECT_EQ(d->image.top, 10);
  // A bare number counts as pixels, just like one with px; only a percent sign clears the flag.
  EXPECT_EQ(d->image.topPx, 1);
  EXPECT_EQ(d->image.left, 5);
  EXPECT_EQ(d->image.width, 100);
  EXPECT_EQ(d->image.widthPx, 0);
  EXPECT_EQ(d->image.height, 40);
  EXPECT_EQ(d->image.fit, ESmilFitMeet);
  // Mapping replaces the author's id with the fixed one, so later code can look regions up as
  // Image and Text.
  EXPECT_EQ(Narrow(d->image.id), "Image");
  EXPECT_EQ(d->text.top, 50);
  EXPECT_EQ(d->text.topPx, 0);
  EXPECT_EQ(d->text.width, 100);
  EXPECT_EQ(d->text.widthPx, 1);
  // The region was mapped, so the creation height of 46 is gone as well.
  EXPECT_EQ(d->text.height, 0) << "an invalid length stays 0";
  EXPECT_EQ(d->text.left, 0);
  EXPECT_EQ(d->text.fit, ESmilFitHidden);
  EXPECT_EQ(Narrow(d->text.id), "Text");
  tree->release(tree);

  // Two regions with one id switch mapping off: the creation layout stays.
  const std::string same =
      "<layout><region id=\"R\" top=\"1\"/><region id=\"r\" top=\"2\"/></layout>";
  ASSERT_EQ(Parse(Doc(same, "<par><img src=\"a.jpg\" region=\"R\"/></par>"), &tree), 0u);
  // R and r count as the same id. The image region therefore keeps its place under the text
  // region, which starts at 18 and is 46 high.
  EXPECT_EQ(tree->doc->image.top, 18 + 46);
  tree->release(tree);
}

TEST_F(SmilParse, TextParametersAndSequences) {
  MsgTree* tree = nullptr;
  // Parameter names and values are read in either case. The two textattribute parameters add up,
  // so the text ends both bold and underlined.
  const std::string body =
      "<seq repeatcount=\"3.7\"><par><text src=\"t.txt\">"
      "<param name=\"Foreground-Color\" value=\"#00FF00\"/><param name=\"textsize\" value=\"SMALL\"/>"
      "<param name=\"textattribute\" value=\"Bold\"/><param name=\"textattribute\" value=\"underline\"/>"
      "</text></par><par><img src=\"a.jpg\"/></par></seq><seq repeatcount=\"indefinite\"><par/></seq>";
  ASSERT_EQ(Parse(Doc("", body), &tree), 0u);
  const SmilTextObject* t = SlideAt(tree->doc, 0)->text;
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->foreground, 0x07E0);
  // 0 is small; an object without this parameter starts at 1.
  EXPECT_EQ(t->textSize, 0);
  EXPECT_EQ(t->bold, 1);
  EXPECT_EQ(t->underline, 1);
  EXPECT_EQ(t->italic, 0);
  // The empty par in the second seq counts as a slide too, after the two of the first.
  EXPECT_EQ(tree->doc->slideCount, 3);
  ASSERT_EQ(pp_ListLength(tree->doc->seqList), 2u);
  const auto* first = static_cast<SmilSeqDescp*>(RetrieveInfoLLNode(tree->doc->seqList));
  const auto* second = static_cast<SmilSeqDescp*>(RetrieveInfoLLNode(GetNextLLNode(tree->doc->seqList)));
  EXPECT_EQ(first->firstSlide, 1);
  EXPECT_EQ(first->slideCount, 2);
  // 3.7 is cut to 3, not rounded. The word indefinite is no number and leaves the count at 1.
  EXPECT_EQ(first->repeatCount, 3);
  // Slides are numbered from 1 through the whole document, so the second sequence starts after the
  // two slides of the first.
  EXPECT_EQ(second->firstSlide, 3);
  EXPECT_EQ(second->slideCount, 1);
  EXPECT_EQ(second->repeatCount, 1);
  tree->release(tree);
}

TEST_F(SmilParse, RepeatedAttributesAndMeta) {
  MsgTree* tree = nullptr;
  // The first in document order is handled last, so it stands.
  ASSERT_EQ(Parse(Doc("<meta name=\"a\" content=\"1\" name=\"b\"/>", "<par dur=\"1s\" dur=\"2s\"/>"), &tree), 0u);
  // Of 1s and 2s the first stands, which gives 1000 ms.
  EXPECT_EQ(SlideAt(tree->doc, 0)->duration, 1000u);
  ASSERT_EQ(pp_ListLength(tree->doc->metaList), 1u);
  const auto* meta = static_cast<SmilMetaData*>(RetrieveInfoLLNode(tree->doc->metaList));
  // The repeated name follows the same rule: b is stored first and then replaced by a.
  EXPECT_EQ(Narrow(meta->name), "a");
  EXPECT_EQ(Narrow(meta->content), "1");
  tree->release(tree);
}

TEST_F(SmilParse, TokenizerNormalisesWhiteSpaceAndReferences) {
  const std::u16string text = u"<a b=\"c d\">\t \r\n&#x0009;&lt;-->x";
  // The tokenizer takes no handle, so its position is shared state and one text can be read at a
  // time. It reads from the caller's buffer, so text has to outlive the loop.
  InitializeTokenizer(reinterpret_cast<const uint16_t*>(text.c_str()), static_cast<uint32_t>(text.size()));
  std::vector<std::pair<int, std::string>> seen;
  for (;;) {
    const uint16_t* token = nullptr;
    uint32_t length = 0;
    int type = 0;
    Tokeniser_GetNextToken(&token, &length, &type);
    if (type == smil_token::kEnd) break;
    // The token is a pointer and a length, so it is copied into a string before the next call
    // moves on.
    seen.emplace_back(type, Narrow(token, length));
  }
  UnInitializeTokenizer();
  // A tab becomes four spaces, so tab and space give five. CR and LF each become a line feed,
  // giving two. The reference to character 9 is treated as a tab but stays a token of its own,
  // while &lt; is passed on undecoded. A quoted value is one token, with its inner space kept and
  // the quotes reported separately.
  const std::vector<std::pair<int, std::string>> want = {
      {0, "<"}, {3, "a"}, {4, " "}, {3, "b"}, {5, "="}, {5, "\""}, {3, "c d"}, {5, "\""}, {0, ">"},
      {4, "     "}, {4, "\n\n"}, {4, "    "}, {6, "&lt;"}, {0, "-->"}, {3, "x"}};
  EXPECT_EQ(seen, want);
}

// Uses TEST without the fixture, since these conversions need neither a session nor the object
// table.
TEST(SmilNumbers, DecimalTimeAndLengthValues) {
  auto f = [](const char* s, double* v) {
    // The widened string is a local that lives until the call returns, so the pointer passed on
    // stays valid.
    const std::u16string t = U(s);
    return ConvStrToFloatPoint(reinterpret_cast<const uint16_t*>(t.c_str()), static_cast<uint32_t>(t.size()), v);
  };
  double v = 0;
  EXPECT_TRUE(f("5", &v));
  EXPECT_TRUE(f("5.", &v));
  EXPECT_TRUE(f(".5", &v));
  EXPECT_DOUBLE_EQ(v, 0.5);
  EXPECT_TRUE(f("-2.25", &v));
  EXPECT_DOUBLE_EQ(v, -2.25);
  // At least one digit is needed, on either side of the point.
  EXPECT_FALSE(f(".", &v));
  EXPECT_FALSE(f("1.2.3", &v));
  EXPECT_FALSE(f("", &v));
  EXPECT_FALSE(f("1x", &v));

  const struct {
    const char* text;
    uint32_t result;
    int16_t value;
    // Unlike the time unit ms, px is accepted in upper case. Fractions are cut, so 12.9 gives 12.
    // The value is stored in 16 bits without a range check: 70000 - 65536 = 4464.
    uint8_t pixels;
  } lengths[] = {{"100%", 0, 100, 0}, {"100px", 0, 100, 1}, {"100PX", 0, 100, 1}, {"100", 0, 100, 1},
                 {"-5", EInvalidAttrib, 0, 0}, {"5em", EInvalidAttrib, 0, 0}, {"12.9", 0, 12, 1},
                 {"70000", 0, static_cast<int16_t>(70000 & 0xFFFF), 1}};
  for (const auto& c : lengths) {
    const std::u16string t = U(c.text);
    int16_t value = 0;
    // Starts at 9, which is neither flag value, so the check below proves that the function wrote
    // it.
    uint8_t pixels = 9;
    EXPECT_EQ(GetLengthValue(reinterpret_cast<const uint16_t*>(t.c_str()), &value, &pixels), c.result) << c.text;
    if (c.result == 0) {
      EXPECT_EQ(value, c.value) << c.text;
      EXPECT_EQ(pixels, c.pixels) << c.text;
    }
  }
  uint32_t ms = 0;
  const std::u16string huge = U("99999999999s");
  EXPECT_EQ(GetValForTimeAttrib(reinterpret_cast<const uint16_t*>(huge.c_str()), &ms), 0u);
  // The product in milliseconds does not fit in 32 bits, so the result is held at the largest
  // value and does not wrap round to a short time.
  EXPECT_EQ(ms, 0xFFFFFFFFu);
  EXPECT_EQ(FindPower(10, 3), 1000u);
}

}  // namespace
