// The SMIL writer's text, checked by xmllint (well-formed, XPath) and read
// back by the SMIL reader against the pack session it filled.
#include <cstdio>
#include <fstream>
#include <string>

#include "libtessan/Mms/tsnmmslib/PP/smil_parser.h"
#include "libtessan/Mms/tsnmmslib/PP/smil_writer.h"
#include "tests/libtessan/Mms/tsnmmslib/PP/pp_fixture.h"
#include "tests/support/temp_root.h"

namespace {

using namespace pp_test;

std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return "popen failed";
  char buffer[512];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  const int status = pclose(p);
  if (status != 0) out += "\n[exit " + std::to_string(status) + "]";
  return out;
}

class SmilWrite : public PpTest {
 protected:
  void SetUp() override {
    PpTest::SetUp();
    ASSERT_TRUE(dir_.ok());
    parsed_ = Session({{pp_type::kJpeg, "photo.jpg", "<p1>", "JPEGDATA"},
                       {pp_type::kAmr, "voice.amr", "", "#!AMR\n"},
                       {pp_type::kText, "note.txt", "", "stored text"},
                       {13, "card.vcf", "", "BEGIN:VCARD"}});
    ASSERT_EQ(Mime_TakeSessionRow(&pack_), 0u);
  }
  // Packs the tree; the SMIL text in UTF-8 and its file.
  std::string Pack(MsgTree* tree) {
    PPObjectData* smil = nullptr;
    EXPECT_EQ(Smil_Pack(tree, pack_, &smil), 0u);
    if (smil == nullptr) return "";
    const std::string text = Narrow(static_cast<const uint16_t*>(smil->buffer), smil->length);
    smil->release(smil);
    std::ofstream(dir_.path() + "/out.smil") << text;
    return text;
  }
  std::string XPath(const std::string& expression) {
    std::string out = Shell("xmllint --xpath '" + expression + "' " + dir_.path() + "/out.smil 2>&1");
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  handset_testing::TempDir dir_{"pp-smil"};
  uint16_t parsed_ = 0;
  uint16_t pack_ = 0;
};

SmilSlide* AddSlide(MsgTree* tree, uint32_t duration) {
  SmilSlide* s = CreateSmilSlide();
  s->duration = duration;
  pp_AppendToList(&tree->doc->slideList, s);
  ++tree->doc->slideCount;
  return s;
}

TEST_F(SmilWrite, OneSlideWithPhotoAndTypedText) {
  MsgTree* tree = CreateMsgTree(kMsgTreeSmil);
  SmilSlide* s = AddSlide(tree, 5000);
  s->image = CreateSmilImageObject();
  s->image->objectId = kObjIdFirst;
  s->image->end = 5000;
  s->text = CreateSmilTextObject();
  s->text->text = Heap(u"Hi \u00E9<&>");
  s->text->end = 5000;
  const std::string text = Pack(tree);
  EXPECT_EQ(Shell("xmllint --noout " + dir_.path() + "/out.smil 2>&1"), "");
  EXPECT_EQ(text.find_first_of("\n\t"), std::string::npos);
  EXPECT_EQ(text.substr(0, 12), "<smil><head>");
  EXPECT_EQ(XPath("string(/smil/head/layout/root-layout/@width)"), "128px");
  EXPECT_EQ(XPath("string(/smil/head/layout/root-layout/@height)"), "92px");
  EXPECT_EQ(XPath("string(/smil/head/layout/root-layout/@background-color)"), "#FFFFFF");
  EXPECT_EQ(XPath("string(/smil/head/layout/region[1]/@id)"), "Image");
  EXPECT_EQ(XPath("string(/smil/head/layout/region[1]/@top)"), "64px");
  EXPECT_EQ(XPath("string(/smil/head/layout/region[2]/@fit)"), "hidden");
  EXPECT_EQ(XPath("count(/smil/head/meta)"), "0");
  EXPECT_EQ(XPath("string(/smil/body/par/@dur)"), "5000ms");
  EXPECT_EQ(XPath("string(/smil/body/par/img/@src)"), "photo.jpg");
  EXPECT_EQ(XPath("count(/smil/body/par/img/@begin | /smil/body/par/img/@end)"), "0");
  EXPECT_EQ(XPath("string(/smil/body/par/text/@src)"), "Ar1.txt");
  EXPECT_EQ(XPath("string(/smil/body/par/text/@region)"), "Text");
  EXPECT_EQ(XPath("count(/smil/body/par/text/param)"), "2");
  EXPECT_EQ(XPath("string(/smil/body/par/text/param[@name=\"textsize\"]/@value)"), "normal");
  EXPECT_EQ(XPath("string(/smil/body/par/text/param[@name=\"foreground-color\"]/@value)"), "#000000");
  EXPECT_EQ(XPath("count(/smil/body/par/audio | /smil/body/par/ref)"), "0");

  // The SMIL part goes first as AAAA with the next location.
  PPObjectData* smil = nullptr;
  ASSERT_EQ(Smil_Pack(tree, pack_, &smil), 0u);
  ASSERT_EQ(Mime_InsertObject(pack_, smil), 0u);
  const ObjInfoTable* first = Mime_FirstObject(pack_);
  EXPECT_EQ(first->contentType.objectType, pp_type::kSmil);
  EXPECT_EQ(Narrow(first->name), "AAAA");
  EXPECT_EQ(Narrow(first->contentId.text), "<AAAA>");
  EXPECT_EQ(Narrow(first->contentLocation), "Ar3.smil") << "Ar2.txt went to the second pack's text";
  tree->release(tree);
}

TEST_F(SmilWrite, TimesUnitsStylesSoundsReferencesAndAttachments) {
  MsgTree* tree = CreateMsgTree(kMsgTreeSmil);
  SmilDoc* d = tree->doc;
  d->backgroundColour = static_cast<int16_t>(0xF800);
  d->image.width = 50;
  d->image.widthPx = 0;
  d->image.fit = ESmilFitSlice;
  d->text.fit = ESmilFitFill;
  SmilMetaData* meta = CreateSmilMetaData();
  meta->name = Heap("author");
  meta->content = Heap("me");
  pp_AppendToList(&d->metaList, meta);
  SmilSlide* one = AddSlide(tree, 4000);
  one->image = CreateSmilImageObject();
  one->image->objectId = kObjIdFirst;
  one->image->begin = 1000;
  one->image->end = 4000;
  one->text = CreateSmilTextObject();
  one->text->objectId = kObjIdFirst + 2;
  one->text->storageKind = kPpStoredPart;
  one->text->text = Heap("stored text");
  one->text->bold = one->text->underline = 1;
  one->text->textSize = 2;
  one->text->foreground = static_cast<int16_t>(0x001F);
  one->sound = CreateSmilSoundObject();
  one->sound->objectId = kObjIdFirst + 1;
  one->sound->begin = 0;
  one->sound->end = 2000;
  SmilRefObject* ref = CreateSmilRefObject();
  ref->src = Heap("x");
  ref->region = Heap("image");
  pp_AppendToList(&one->refList, ref);
  SmilSlide* empty = AddSlide(tree, 0);
  empty->text = CreateSmilTextObject();  // no text: no element
  SmilSlide* again = AddSlide(tree, 3000);
  again->image = CreateSmilImageObject();
  again->image->objectId = kObjIdFirst;
  again->image->end = 3000;
  PPMimeObject* card = CreatePPMimeObject(1);
  card->objectId = kObjIdFirst + 3;
  card->objectType = 13;
  card->storageKind = kPpStoredPart;
  pp_AppendToList(&tree->attachments, card);

  Pack(tree);
  EXPECT_EQ(Shell("xmllint --noout " + dir_.path() + "/out.smil 2>&1"), "");
  EXPECT_EQ(XPath("string(/smil/head/meta/@content)"), "me");
  EXPECT_EQ(XPath("string(/smil/head/layout/root-layout/@background-color)"), "#FF0000");
  EXPECT_EQ(XPath("string(/smil/head/layout/region[1]/@width)"), "50%");
  EXPECT_EQ(XPath("string(/smil/head/layout/region[1]/@fit)"), "slice");
  EXPECT_EQ(XPath("string(/smil/head/layout/region[2]/@fit)"), "fill");
  EXPECT_EQ(XPath("count(/smil/body/par)"), "3");
  EXPECT_EQ(XPath("string(/smil/body/par[1]/img/@begin)"), "1000ms");
  EXPECT_EQ(XPath("count(/smil/body/par[1]/img/@end)"), "0");
  EXPECT_EQ(XPath("string(/smil/body/par[1]/text/@src)"), "note.txt");
  EXPECT_EQ(XPath("string(/smil/body/par[1]/text/param[@name=\"foreground-color\"]/@value)"), "#0000FF");
  EXPECT_EQ(XPath("string(/smil/body/par[1]/text/param[@name=\"textsize\"]/@value)"), "large");
  EXPECT_EQ(XPath("string(/smil/body/par[1]/text/param[3]/@value)"), "bold");
  EXPECT_EQ(XPath("string(/smil/body/par[1]/text/param[4]/@value)"), "underline");
  EXPECT_EQ(XPath("string(/smil/body/par[1]/audio/@end)"), "2000ms");
  EXPECT_EQ(XPath("count(/smil/body/par[1]/audio/@begin)"), "0");
  EXPECT_EQ(XPath("string(/smil/body/par[1]/ref/@begin)"), "0ms");
  EXPECT_EQ(XPath("string(/smil/body/par[1]/ref/@end)"), "10000ms");
  EXPECT_EQ(XPath("count(/smil/body/par[2]/*)"), "0");
  EXPECT_EQ(XPath("string(/smil/body/par[2]/@dur)"), "0ms");
  EXPECT_EQ(XPath("string(/smil/body/par[3]/img/@src)"), "photo.jpg");
  // The photo is imported once; sound, text and the vCard once each.
  EXPECT_EQ(ParserTable[pack_ - 1].count, 4);
  const ObjInfoTable* last = Mime_FirstObject(pack_);
  while (last->next != nullptr) last = last->next;
  EXPECT_EQ(last->disposition, kPpAttachment);
  EXPECT_EQ(Narrow(last->contentLocation), "card.vcf");

  // The text reads back to the same presentation.
  PPObjectData* smil = nullptr;
  ASSERT_EQ(Smil_Pack(tree, pack_, &smil), 0u);
  MsgTree* back = nullptr;
  ASSERT_EQ(Parser_ParseDoc(smil, pack_, &back), 0u);
  EXPECT_EQ(back->doc->slideCount, 3);
  EXPECT_EQ(back->doc->backgroundColour, static_cast<int16_t>(0xF800));
  const SmilSlide* s = SlideAt(back->doc, 0);
  EXPECT_EQ(s->duration, 4000u);
  EXPECT_EQ(s->image->objectId, kObjIdFirst);
  EXPECT_EQ(s->image->begin, 1000u);
  EXPECT_EQ(s->sound->end, 2000u);
  EXPECT_EQ(Narrow(s->text->text), "stored text");
  EXPECT_EQ(s->text->foreground, 0x001F);
  EXPECT_EQ(s->text->textSize, 2);
  EXPECT_EQ(s->text->bold, 1);
  EXPECT_EQ(pp_ListLength(s->refList), 1u);
  EXPECT_EQ(back->doc->image.width, 50);
  EXPECT_EQ(back->doc->image.widthPx, 0);
  back->release(back);
  tree->release(tree);
}

TEST_F(SmilWrite, AFailedImportHandsOutNothing) {
  MsgTree* tree = CreateMsgTree(kMsgTreeSmil);
  SmilSlide* s = AddSlide(tree, 1000);
  s->image = CreateSmilImageObject();
  s->image->objectId = 4242;
  PPObjectData* smil = nullptr;
  EXPECT_EQ(Smil_Pack(tree, pack_, &smil), EContIdNotFound);
  EXPECT_EQ(smil, nullptr);
  tree->release(tree);
}

}  // namespace
