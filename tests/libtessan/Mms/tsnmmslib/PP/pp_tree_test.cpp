// The object model's look-ups, identifiers and imports, the tree's
// defaults, the default presentation and empty-slide removal, and the
// colour names.
#include <string>
#include <vector>

#include "tests/libtessan/Mms/tsnmmslib/PP/pp_fixture.h"

namespace {

using namespace pp_test;

// Exercises the object model, the message tree and the colour conversions directly, without
// encoding a message first. Session fills a row of ParserTable with parts and returns its number,
// which is the row index plus one; look-ups, imports and the default presentation then work from
// that number. The tests share global state: the table has two rows, and gnContLocCount and
// gObjIdCounter advance as names and identifiers are handed out, so the order of calls inside a
// test decides the expected values. Strings returned through pointers go back to
// MMS_MemMgr_Deallocate, while trees and data objects are given up through their release pointers.
class MimeModel : public PpTest {};

TEST_F(MimeModel, ContentTypeLookupsTakeTheFirstRow) {
  EXPECT_EQ(GetEnumByContTypeString("audio/midi; x=1"), 11u) << "row 26";
  EXPECT_EQ(GetEnumByContTypeString("audio/midi;x=1"), 11u) << "row 26";
  // 0 is also the result for no match, as image/unknown shows below, so it cannot be told apart
  // from a real type 0.
  EXPECT_EQ(GetEnumByContTypeString("text/plain;charset=utf-8"), 0u);
  EXPECT_EQ(GetEnumByContTypeString("IMAGE/JPEG"), 8u);
  EXPECT_EQ(GetEnumByContTypeString("image/vnd.wap.wbmp"), 23u);
  EXPECT_EQ(GetEnumByContTypeString("image/unknown"), 0u);
  EXPECT_EQ(GetEnumByContTypeVal(33), 23u);
  EXPECT_EQ(GetEnumByContTypeVal(0), 0u) << "the empty row never matches";
  // Two enum values share one content type, so the mapping does not round-trip: 4 gives number 33
  // and the wbmp string, but both of those give 23 when looked up the other way.
  ContTypeRec wbmp4{4, 0, {}, kPpDefaultCharset};
  uint16_t number = 0;
  ASSERT_EQ(GetContTypeIntbyEnum(&wbmp4, &number), 0u);
  EXPECT_EQ(number, 33);
  const char* text = nullptr;
  ASSERT_EQ(GetContTypeStringbyEnum(&wbmp4, &text), 0u);
  EXPECT_STREQ(text, "image/vnd.wap.wbmp");
  ContTypeRec amr{10, 0, {}, kPpDefaultCharset};
  // A type may lack a well-known number; the caller gets an error and has to use the string form
  // instead.
  EXPECT_EQ(GetContTypeIntbyEnum(&amr, &number), EUnknownContentType);
  ContTypeRec none{0, 0, {}, kPpDefaultCharset};
  EXPECT_EQ(GetContTypeStringbyEnum(&none, &text), EUnknownContentType);
}

TEST_F(MimeModel, GeneratedLocationsAndContentIds) {
  const uint16_t s = Session({{pp_type::kJpeg, "Ar13.jpg", "", "x"}});
  // With the counter at 12 the next candidate is Ar13.jpg, which the session already holds, so the
  // generator moves on to Ar14.jpg. The counter stays at 14, and the calls below continue with 15,
  // 16 and 17 whatever the type.
  gnContLocCount = 12;
  uint16_t* location = nullptr;
  ASSERT_EQ(GenarateUniqueContLoc(ParserTable[s - 1].head, pp_type::kJpeg, &location), 0u);
  EXPECT_EQ(Narrow(location), "Ar14.jpg");
  MMS_MemMgr_Deallocate(location);
  // The extension follows the type, and a type without one of its own, here 31, gets unkwn.
  for (const auto& [type, want] : std::vector<std::pair<uint32_t, std::string>>{
           {15, "Ar15.smil"}, {12, "Ar16.mid"}, {31, "Ar17.unkwn"}}) {
    ASSERT_EQ(GenarateUniqueContLoc(ParserTable[s - 1].head, type, &location), 0u);
    EXPECT_EQ(Narrow(location), want);
    MMS_MemMgr_Deallocate(location);
  }
  ContentIdRec id{};
  // Content-ids count separately from locations: the location counter stands at 17 here, yet the
  // first id is 1. The length includes the angle brackets.
  ASSERT_EQ(GenerateContId(&id), 0u);
  EXPECT_EQ(Narrow(id.text), "<1>");
  EXPECT_EQ(id.length, 3);
  MMS_MemMgr_Deallocate(id.text);
}

TEST_F(MimeModel, LocationsFromNames) {
  const uint16_t s = Session({{pp_type::kJpeg, "taken.jpg", "", "x"}});
  // Locations are held to 16 characters. With an extension the stem is cut and the extension kept:
  // 11 characters of holiday_picture_2006 plus the 5 of .jpeg. Without a dot the last 16
  // characters stay, so the alphabet starts at k. A name already in the session, or one holding
  // U+0101, is replaced by a generated location.
  const std::vector<std::pair<std::u16string, std::string>> cases = {
      {u"holiday_picture_2006.jpeg", "holiday_pic.jpeg"},
      {u"short.jpg", "short.jpg"},
      {u"abcdefghijklmnopqrstuvwxyz", "klmnopqrstuvwxyz"},
      {u"taken.jpg", "Ar1.jpg"},
      {u"caf\u0101.jpg", "Ar2.jpg"},
  };
  for (const auto& [name, want] : cases) {
    uint16_t* n = Heap(name);
    uint16_t* location = nullptr;
    // The result is not added to the session, so taken.jpg is the one name that can collide in any
    // round.
    ASSERT_EQ(Mime_ContLocFromName(ParserTable[s - 1].head, n, pp_type::kJpeg, &location), 0u);
    EXPECT_EQ(Narrow(location), want);
    MMS_MemMgr_Deallocate(location);
    MMS_MemMgr_Deallocate(n);
  }
}

TEST_F(MimeModel, ObjectIdsWrap) {
  // The counter is advanced before it is returned, so 0xFFFF wraps to 0 in 16 bits and 0 is handed
  // out as an identifier.
  gObjIdCounter = 0xFFFF;
  EXPECT_EQ(Mime_NextObjectId(), 0u);
  EXPECT_EQ(Mime_NextObjectId(), 1u);
}

TEST_F(MimeModel, TextObjectsAreReadAsUcs2ByCharset) {
  // The same word arrives as UTF-8 and as single bytes under charset 4. The UCS-2 part starts with
  // the bytes FF FE, which set low byte first and are not part of the text. Its literal is split
  // so that the a is not read as another hex digit of the escape, and its length is given because
  // the data contains zero bytes.
  const uint16_t s = Session({{pp_type::kText, "u8.txt", "", "caf\xC3\xA9", kCharsetUtf8},
                              {pp_type::kText, "l1.txt", "", "caf\xE9", 4},
                              {pp_type::kText, "u16.txt", "", std::string("\xFF\xFE" "a\0b\0", 6), kCharsetUcs2},
                              {pp_type::kText, "bad.txt", "", "a\x80z", kCharsetUtf8},
                              {pp_type::kJpeg, "p.jpg", "", "\x01\x02\x03"}});
  const std::vector<std::pair<uint32_t, std::u16string>> want = {
      {kObjIdFirst, u"caf\u00E9"}, {kObjIdFirst + 1, u"caf\u00E9"}, {kObjIdFirst + 2, u"ab"}};
  for (const auto& [id, text] : want) {
    PPObjectData* d = nullptr;
    ASSERT_EQ(Mime_GetObjectByID(s, id, &d), 0u);
    // Unit 0 means that length counts 16-bit characters; the JPEG below has unit 1 and its length
    // counts bytes.
    EXPECT_EQ(d->unit, 0u);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(d->buffer), d->length), text);
    d->release(d);
  }
  PPObjectData* d = nullptr;
  // 0x80 cannot start a UTF-8 character, so reading stops after the a. The call fails but still
  // hands over an object, which the caller must release in spite of the error.
  EXPECT_EQ(Mime_GetObjectByID(s, kObjIdFirst + 3, &d), EParseError);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->length, 1u) << "the characters before the fault";
  d->release(d);
  ASSERT_EQ(Mime_GetObjectByID(s, kObjIdFirst + 4, &d), 0u);
  EXPECT_EQ(d->unit, 1u);
  EXPECT_EQ(d->length, 3u);
  d->release(d);
  EXPECT_EQ(Mime_GetObjectByID(s, 999, &d), EObjIdNotFound);
  EXPECT_EQ(Mime_GetObjectByID(kPpNoSession, kObjIdFirst, &d), EObjIdNotFound);
}

TEST_F(MimeModel, SessionsRowsAndSizes) {
  const uint16_t a = Session({{pp_type::kJpeg, "a.jpg", "", "1234"}});
  const uint16_t b = Session({{pp_type::kText, "b.txt", "", "12"}});
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  uint16_t third = 0;
  // Both rows are taken, so a third session is refused until one is closed.
  EXPECT_EQ(Mime_TakeSessionRow(&third), EMsgTableFull);
  uint32_t size = 0;
  // The size is the sum of the object data, 4 bytes here; without a session the call writes 0 over
  // the old value.
  Mime_GetMessageSize(a, &size);
  EXPECT_EQ(size, 4u);
  Mime_GetMessageSize(kPpNoSession, &size);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(Mime_CloseParseSession(a), 0u);
  EXPECT_EQ(Mime_TakeSessionRow(&third), 0u);
  // The freed row is reused, so a session number kept after closing may come to mean another
  // message.
  EXPECT_EQ(third, 1);
  uint8_t* buffer = nullptr;
  // Returns the byte count and allocates the buffer, which then belongs to the caller.
  EXPECT_EQ(Mime_GetMemSize(Mime_FirstObject(b), &buffer), 2u);
  MMS_MemMgr_Deallocate(buffer);
}

TEST_F(MimeModel, ImportsIntoAPackSession) {
  const uint16_t parsed = Session({{pp_type::kJpeg, "holiday_picture_2006.jpeg", "<p>", "JPEG"}});
  uint16_t pack = 0;
  ASSERT_EQ(Mime_TakeSessionRow(&pack), 0u);
  uint16_t* l1 = nullptr;
  uint16_t* l2 = nullptr;
  uint16_t* l3 = nullptr;
  // The object is looked up in the parsed session by its identifier and added to the pack session.
  // Its long name is cut to 16 characters on the way.
  ASSERT_EQ(Mime_GetContentLocbyObjID(pack, kObjIdFirst, nullptr, kPpStoredPart, kPpInline, &l1), 0u);
  ASSERT_EQ(Mime_GetContentLocbyObjID(pack, kObjIdFirst, nullptr, kPpStoredPart, kPpInline, &l2), 0u);
  ASSERT_EQ(Mime_GetContentLocbyObjID(pack, kObjIdFirst, nullptr, kPpStoredPart, kPpAttachment, &l3), 0u);
  EXPECT_EQ(Narrow(l1), "holiday_pic.jpeg");
  EXPECT_EQ(Narrow(l2), "holiday_pic.jpeg") << "imported once as a presented object";
  // The first import already holds holiday_pic.jpeg in the pack session, so this second object
  // needs a generated location.
  EXPECT_EQ(Narrow(l3), "Ar1.jpg") << "an attachment is always added";
  EXPECT_EQ(ParserTable[pack - 1].count, 2);
  const ObjInfoTable* first = Mime_FirstObject(pack);
  // The content-id is built from the new location; the <p> of the source object is not carried
  // over.
  EXPECT_EQ(Narrow(first->contentId.text), "<holiday_pic.jpeg>");
  // The import keeps the source's identifier, which is how a repeated request can be matched to
  // it.
  EXPECT_EQ(first->objectId, kObjIdFirst);
  EXPECT_EQ(first->size, 4u);
  // The pack object points at the parsed object's bytes, so these must stay in place for as long
  // as the pack session reads them.
  EXPECT_EQ(first->data->next->start, Mime_FirstObject(parsed)->data->next->start) << "no copy of the bytes";
  uint16_t* none = nullptr;
  EXPECT_EQ(Mime_GetContentLocbyObjID(pack, 4242, nullptr, kPpStoredPart, kPpInline, &none), EContIdNotFound);
  // A storage kind the function does not know is reported in the same way as a missing object.
  EXPECT_EQ(Mime_GetContentLocbyObjID(pack, 1, nullptr, 7, kPpInline, &none), EContIdNotFound);

  uint16_t* typed = Heap(u"h\u00E9llo");
  uint16_t* l4 = nullptr;
  // Typed text has no identifier yet, so the unset id asks for a new one, and the text itself is
  // passed in. Ar1 went to the attachment, so the name here is Ar2.txt.
  ASSERT_EQ(Mime_GetContentLocbyObjID(pack, kPpUnsetId, typed, kPpEngineText, kPpInline, &l4), 0u);
  EXPECT_EQ(Narrow(l4), "Ar2.txt");
  const ObjInfoTable* text = Mime_FirstObject(pack)->next->next;
  // Five characters, of which the accented one takes two bytes in UTF-8.
  EXPECT_EQ(text->size, 6u) << "UTF-8";
  EXPECT_EQ(text->contentType.charset, kCharsetUtf8);
  EXPECT_EQ(text->objectId, kObjIdFirst + 1u);
  // l1 and l2 have equal text but are separate allocations, so both are freed.
  for (uint16_t* p : {l1, l2, l3, l4, typed}) MMS_MemMgr_Deallocate(p);
  Mime_ClosePackSession(pack);
  // Closing the pack session sets the location counter back to 0, so generated names start again
  // at Ar1.
  EXPECT_EQ(gnContLocCount, 0);
}

TEST_F(MimeModel, ReferencesAndAttachments) {
  const uint16_t s = Session({{pp_type::kJpeg, "", "<abc>", "x"},
                              {pp_type::kJpeg, "x.jpg", "", "y"},
                              {pp_type::kJpeg, "", "", "z", kCharsetUtf8, "named.jpg"}});
  // A cid reference is matched without the angle brackets and with the prefix in either case.
  // Other references are tried against the location, and the third object, which has no location,
  // is found by its name.
  for (const auto& [ref, id] : std::vector<std::pair<std::string, uint32_t>>{
           {"cid:abc", kObjIdFirst}, {"CID:abc", kObjIdFirst}, {"x.jpg", kObjIdFirst + 1},
           {"named.jpg", kObjIdFirst + 2}}) {
    uint16_t* r = Heap(ref);
    PPObjectAttributes* a = nullptr;
    ASSERT_EQ(Mime_GetObjAtrribByObjSrc(s, r, &a), 0u) << ref;
    EXPECT_EQ(a->objectId, id) << ref;
    a->release(a);
    MMS_MemMgr_Deallocate(r);
  }
  LLNode* attachments = nullptr;
  // A successful look-up marks its object as referenced, and releasing the attributes does not
  // undo that. The list of attachments is made of unmarked objects, so it must be read after the
  // references are resolved.
  ASSERT_EQ(Mime_GetAttachments(s, &attachments), 0u);
  EXPECT_EQ(attachments, nullptr) << "every object was referenced";
}

class Tree : public PpTest {};

TEST_F(Tree, DocumentDefaultsFromTheClientRectangle) {
  MsgTree* t = CreateMsgTree(kMsgTreeSmil);
  ASSERT_NE(t, nullptr);
  const SmilDoc* d = t->doc;
  EXPECT_EQ(d->rootHeight, 92);
  EXPECT_EQ(d->rootWidth, 128);
  EXPECT_EQ(d->backgroundColour, -1);
  // Half of the root height of 92. The text region starts at 18 and the image region directly
  // below it, at 18 + 46 = 64.
  EXPECT_EQ(d->text.height, 46);
  EXPECT_EQ(d->text.top, 18);
  EXPECT_EQ(d->image.height, 46);
  EXPECT_EQ(d->image.top, 64);
  EXPECT_EQ(d->image.fit, ESmilFitHidden);
  EXPECT_EQ(d->text.widthPx, 1);
  t->release(t);
  // Without the SMIL kind the tree has no document, so callers must check doc before using it.
  MsgTree* plain = CreateMsgTree(0);
  EXPECT_EQ(plain->doc, nullptr);
  plain->release(plain);
  SmilTextObject* text = CreateSmilTextObject();
  EXPECT_EQ(text->objectId, kPpUnsetId);
  EXPECT_EQ(text->storageKind, kPpEngineText);
  EXPECT_EQ(text->end, 10000u);
  EXPECT_EQ(text->textSize, 1);
  EXPECT_EQ(Narrow(text->regionId), "Text");
  text->release(text);
}

TEST_F(Tree, RegionUnitFlagsByName) {
  MsgTree* t = CreateMsgTree(kMsgTreeSmil);
  ASSERT_NE(t, nullptr);
  SmilDoc* d = t->doc;
  d->text.heightPx = 1;
  d->text.topPx = 0;
  d->image.widthPx = 1;
  d->image.leftPx = 2;
  EXPECT_TRUE(IsSmilUnitHtInPixelSet(d, "text"));
  EXPECT_FALSE(IsSmilUnitTopInPixelSet(d, "text"));
  EXPECT_TRUE(IsSmilUnitWidthInPixelSet(d, "image"));
  EXPECT_FALSE(IsSmilUnitLeftInPixelSet(d, "image")) << "set only when 1";
  // The comparison is case-sensitive, although the default region id is spelt Text.
  EXPECT_FALSE(IsSmilUnitHtInPixelSet(d, "Text")) << "other names give false";
  EXPECT_FALSE(IsSmilUnitWidthInPixelSet(nullptr, "image"));
  // A whole tree goes through its first field, lists and all.
  SmilSlide* slide = CreateSmilSlide();
  ASSERT_NE(slide, nullptr);
  slide->text = CreateSmilTextObject();
  slide->image = CreateSmilImageObject();
  // Appending hands ownership to the list: the test releases none of these objects itself, and
  // FreeMsgTree gives them all up together with the document.
  ASSERT_TRUE(pp_AppendToList(&slide->refList, CreateSmilRefObject()));
  ASSERT_TRUE(pp_AppendToList(&d->slideList, slide));
  ASSERT_TRUE(pp_AppendToList(&d->metaList, CreateSmilMetaData()));
  ASSERT_TRUE(pp_AppendToList(&d->seqList, CreateSmilSeqDescp()));
  ASSERT_TRUE(pp_AppendToList(&t->attachments, CreatePPMimeObject(1)));
  FreeMsgTree(t);
  FreeSmilSlideList(nullptr);
  FreeMsgTree(nullptr);
}

struct DefaultCase {
  const char* what;
  std::vector<uint32_t> types;
  int slides;
  uint32_t attachments;
  bool imageOnTop;
};

TEST_F(Tree, DefaultPresentation) {
  // A new slide starts when the current one already has an object of that kind: in image, image,
  // text the second image opens slide two and the text joins it. Types that cannot be shown become
  // attachments, yet one slide is still made. SMIL goes to neither place. The image region lies on
  // top unless text is the first object shown.
  const std::vector<DefaultCase> cases = {
      {"jpeg then text", {8, 17}, 1, 0, true},
      {"text then jpeg", {17, 8}, 1, 0, false},
      {"image, image, text", {8, 24, 17}, 2, 0, true},
      {"vcard and unknown", {13, 0}, 1, 2, true},
      {"smil skipped", {15, 17, 10}, 1, 0, false},
      {"two sounds", {10, 21}, 2, 0, true},
  };
  for (const DefaultCase& c : cases) {
    // The table has two rows, so without this reset the third case would find no free one. It also
    // drops the objects of the round before.
    Mime_UnInitialize();
    std::vector<Part> parts;
    for (uint32_t type : c.types) parts.push_back({type, "", "", type == 17 ? "hi" : "data"});
    const uint16_t s = Session(parts);
    PPMimeObjectArray* objects = nullptr;
    ASSERT_EQ(Mime_ListObjects(s, &objects), 0u);
    MsgTree* tree = nullptr;
    ASSERT_EQ(Smil_GetDefaultSmilTree(objects, s, &tree), 0u) << c.what;
    EXPECT_EQ(tree->doc->slideCount, c.slides) << c.what;
    EXPECT_EQ(pp_ListLength(tree->doc->slideList), static_cast<uint32_t>(c.slides)) << c.what;
    EXPECT_EQ(pp_ListLength(tree->attachments), c.attachments) << c.what;
    EXPECT_EQ(tree->doc->image.top < tree->doc->text.top, c.imageOnTop) << c.what;
    const auto* seq = static_cast<SmilSeqDescp*>(RetrieveInfoLLNode(tree->doc->seqList));
    // One sequence covers the whole presentation, and slide numbers in it start at 1.
    EXPECT_EQ(seq->firstSlide, 1);
    EXPECT_EQ(seq->slideCount, c.slides);
    tree->release(tree);
  }
  // Image, image, text: the second slide holds the second image and the text.
  Mime_UnInitialize();
  const uint16_t s = Session({{8, "", "", "a"}, {24, "", "", "b"}, {17, "", "", "words"}});
  PPMimeObjectArray* objects = nullptr;
  ASSERT_EQ(Mime_ListObjects(s, &objects), 0u);
  MsgTree* tree = nullptr;
  ASSERT_EQ(Smil_GetDefaultSmilTree(objects, s, &tree), 0u);
  // Identifiers are handed out in part order, so the second image's is one above the first's.
  EXPECT_EQ(SlideAt(tree->doc, 1)->image->objectId, SlideAt(tree->doc, 0)->image->objectId + 1);
  ASSERT_NE(SlideAt(tree->doc, 1)->text, nullptr);
  EXPECT_EQ(Narrow(SlideAt(tree->doc, 1)->text->text), "words");
  EXPECT_EQ(SlideAt(tree->doc, 0)->text, nullptr);
  tree->release(tree);
}

TEST_F(Tree, EmptySlidesAreRemovedButOneStays) {
  MsgTree* t = CreateMsgTree(kMsgTreeSmil);
  for (int k = 0; k < 3; ++k) ASSERT_TRUE(pp_AppendToList(&t->doc->slideList, CreateSmilSlide()));
  // pp_AppendToList knows nothing of the document, so the count has to be set by hand to agree
  // with the list.
  t->doc->slideCount = 3;
  EXPECT_EQ(Smil_RemoveEmptySlides(t->doc), 0u);
  EXPECT_EQ(t->doc->slideCount, 1);
  EXPECT_EQ(pp_ListLength(t->doc->slideList), 1u);
  // Empty slides around a full one go; the full one stays.
  SmilSlide* full = CreateSmilSlide();
  full->sound = CreateSmilSoundObject();
  ASSERT_TRUE(pp_AppendToList(&t->doc->slideList, full));
  ASSERT_TRUE(pp_AppendToList(&t->doc->slideList, CreateSmilSlide()));
  // The empty slide kept by the first pass, the full one and a new empty one.
  t->doc->slideCount = 3;
  EXPECT_EQ(Smil_RemoveEmptySlides(t->doc), 0u);
  EXPECT_EQ(t->doc->slideCount, 1);
  // The slide is kept in place, not copied, so pointers to it stay valid.
  EXPECT_EQ(SlideAt(t->doc, 0), full);
  t->release(t);
}

class Colours : public PpTest {};

TEST_F(Colours, NamesAndHexTexts) {
  // Colours are 16-bit with 5 bits of red, 6 of green and 5 of blue. Green FF keeps its top six
  // bits, 63, and 63 shifted left by 5 is 0x07E0. Names and hex digits are accepted in either
  // case.
  const std::vector<std::pair<std::string, uint16_t>> cases = {
      {"white", 0xFFFF}, {"WHITE", 0xFFFF}, {"#FFFFFF", 0xFFFF}, {"#00FF00", 0x07E0}, {"#ff0000", 0xF800},
      {"Dark Blue", 0x0011}, {"black", 0x0000}};
  for (const auto& [name, colour] : cases) {
    uint16_t* t = Heap(name);
    // Starts at a value no case expects, so that black, which is 0, proves the result was written.
    uint16_t got = 1;
    EXPECT_EQ(GetColorFromColorStr(t, &got), 0) << name;
    EXPECT_EQ(got, colour) << name;
    MMS_MemMgr_Deallocate(t);
  }
  for (const char* bad : {"purple", "#GG0000", "#12", ""}) {
    uint16_t* t = Heap(std::string(bad));
    uint16_t got = 0;
    EXPECT_EQ(GetColorFromColorStr(t, &got), EInvalidCharacters) << bad;
    MMS_MemMgr_Deallocate(t);
  }
  EXPECT_EQ(GetColorFromColorStr(nullptr, nullptr), 1);
  // Going back, a full channel becomes FF: red 31 of 31 gives 255, where a plain shift by three
  // would give only 248.
  for (const auto& [colour, text] : std::vector<std::pair<uint16_t, std::string>>{
           {0xF800, "#FF0000"}, {0x0000, "#000000"}, {0xFFFF, "#FFFFFF"}, {0x07E0, "#00FF00"}}) {
    uint16_t* out = nullptr;
    ASSERT_EQ(GetColorStrFromColor(colour, &out), 0);
    EXPECT_EQ(Narrow(out), text);
    MMS_MemMgr_Deallocate(out);
  }
}

}  // namespace
