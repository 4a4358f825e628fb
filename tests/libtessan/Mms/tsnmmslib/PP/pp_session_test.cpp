// Parse sessions opened by the codec over a stored body held in chunks:
// one object a part, with its type, identifiers, disposition and data.
#include <string>
#include <vector>

#include "libtessan/Mms/tsnmmslib/PP/pp_api.h"
#include "platform/msgcodecs/wsp_multipart.h"
#include "tests/libtessan/Mms/tsnmmslib/PP/pp_fixture.h"

namespace {

using namespace pp_test;

// Encodes multipart bodies with the WSP encoders, opens them with pp_OpenParseSession and checks
// the objects, and the SMIL tree, that come out. Body turns the entries into bytes, and the tests
// wrap those bytes in MessagePartData chunks that point into the vector, so it must stay unchanged
// in memory while they are used. A successful open stores a session number, which the look-ups and
// PP_GetMessageDoc then take. A tree or data object obtained from a session is handed back through
// its own release pointer.
struct OutEntry {
  wsp::OutPart part;
  std::string data;
};

// Lays out the message type, the number of entries, then head and data for each entry. The vector
// starts with spare room for the encoders and is cut to the n bytes written before entries are
// appended, so no padding gets between the count and the first head.
std::vector<uint8_t> Body(const std::vector<OutEntry>& entries) {
  std::vector<uint8_t> body(64 + 64 * entries.size());
  uint32_t n = wsp::EncodeRelatedMessageType("<AAAA>", "application/smil", 0, body.data(), 64);
  n += wsp::EncodeUintVar(static_cast<uint32_t>(entries.size()), body.data() + n, 8);
  body.resize(n);
  for (const OutEntry& e : entries) {
    uint8_t head[256];
    // The length is set on a copy, so the caller's entry stays as it was and data_length cannot
    // disagree with the data appended below.
    wsp::OutPart p = e.part;
    p.data_length = static_cast<uint32_t>(e.data.size());
    const uint32_t h = wsp::EncodeEntryHead(p, head, sizeof head);
    body.insert(body.end(), head, head + h);
    body.insert(body.end(), e.data.begin(), e.data.end());
  }
  return body;
}

class ParseSession : public PpTest {};

TEST_F(ParseSession, OneObjectAPartAcrossChunks) {
  wsp::OutPart smil{};
  smil.kind = 1;
  smil.string = "application/smil";
  smil.content_id = "<AAAA>";
  smil.content_location = "Ar1.smil";
  wsp::OutPart jpeg{};
  jpeg.kind = 2;
  jpeg.number = 30;
  jpeg.content_location = "photo.jpg";
  jpeg.content_id = "<p1>";
  jpeg.disposition = kPpInline;
  wsp::OutPart text{};
  text.kind = 2;
  text.number = 3;
  text.charset = kCharsetUtf8;
  wsp::OutPart melody{};
  melody.kind = 1;
  melody.string = "audio/imelody";
  melody.name = "tune.imy";
  const std::string smilText = "<smil><head/><body><par><img src=\"cid:p1\"/><text src=\"Ar1.txt\"/></par></body></smil>";
  std::vector<uint8_t> body = Body({{smil, smilText}, {jpeg, "JPEGBYTES"}, {text, "caf\xC3\xA9"}, {melody, "BEGIN"}});
  // Three chunks, the second cut inside the UTF-8 text.
  const size_t cut1 = body.size() / 3, cut2 = body.size() - 7;
  MessagePartData a{static_cast<uint32_t>(cut1), 0, body.data()};
  MessagePartData b{static_cast<uint32_t>(cut2 - cut1), 0, body.data() + cut1};
  // The last chunk is the final seven bytes: the five of BEGIN and the two just before them, so
  // the melody's entry spans two chunks.
  MessagePartData c{static_cast<uint32_t>(body.size() - cut2), 0, body.data() + cut2};
  MessagePartData* parts[] = {&a, &b, &c};
  MessageBodyArray array{3, parts};
  uint16_t session = 0;
  ASSERT_EQ(pp_OpenParseSession(&array, &session), 0u);
  EXPECT_EQ(session, 1);
  // Session numbers start at 1 and table rows at 0, so session 1 is row 0.
  ASSERT_EQ(ParserTable[0].count, 4);

  const ObjInfoTable* o = Mime_FirstObject(session);
  EXPECT_EQ(o->contentType.objectType, pp_type::kSmil);
  // Neither this part nor the text part sets a disposition, yet SMIL reads as inline and the text
  // below as attachment.
  EXPECT_EQ(o->disposition, kPpInline);
  EXPECT_EQ(o->size, smilText.size());
  o = o->next;
  EXPECT_EQ(o->contentType.objectType, pp_type::kJpeg);
  EXPECT_EQ(Narrow(o->contentLocation), "photo.jpg");
  EXPECT_EQ(Narrow(o->contentId.text), "<p1>");
  // The length counts the angle brackets.
  EXPECT_EQ(o->contentId.length, 4);
  o = o->next;
  EXPECT_EQ(o->contentType.objectType, pp_type::kText);
  EXPECT_EQ(o->contentType.charset, kCharsetUtf8);
  EXPECT_EQ(o->disposition, kPpAttachment);
  // Ar1.smil is already in the session, but the name differs with its extension, so number 1 is
  // still free for a text. The SMIL above relies on this name in its text element.
  EXPECT_EQ(Narrow(o->contentLocation), "Ar1.txt") << "generated";
  o = o->next;
  EXPECT_EQ(o->contentType.objectType, pp_type::kImelody);
  EXPECT_EQ(Narrow(o->contentLocation), "tune.imy") << "an iMelody takes its name";

  PPObjectData* data = nullptr;
  // Identifiers follow part order, so the third part is kObjIdFirst + 2. The length counts 16-bit
  // units: five UTF-8 bytes become four.
  ASSERT_EQ(Mime_GetObjectByID(session, kObjIdFirst + 2, &data), 0u);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(data->buffer), data->length), u"caf\u00E9");
  data->release(data);

  // The SMIL part presents the photo and the text; the melody is left over.
  MsgTree* tree = nullptr;
  ASSERT_EQ(PP_GetMessageDoc(session, kObjIdFirst, &tree), 0u);
  const SmilSlide* s = SlideAt(tree->doc, 0);
  ASSERT_NE(s->image, nullptr);
  EXPECT_EQ(s->image->objectId, kObjIdFirst + 1);
  ASSERT_NE(s->text, nullptr);
  EXPECT_EQ(Narrow(s->text->text), "caf\xE9");
  // Four objects less the two presented leaves two, and the SMIL part itself is not listed, so one
  // remains.
  ASSERT_EQ(pp_ListLength(tree->attachments), 1u);
  EXPECT_EQ(static_cast<PPMimeObject*>(RetrieveInfoLLNode(tree->attachments))->objectType, pp_type::kImelody);
  tree->release(tree);
}

TEST_F(ParseSession, BrokenSmilFallsBackToTheDefaultPresentation) {
  wsp::OutPart smil{};
  smil.kind = 1;
  smil.string = "application/smil";
  wsp::OutPart jpeg{};
  jpeg.kind = 2;
  jpeg.number = 30;
  std::vector<uint8_t> body = Body({{smil, "<smil><head/><body>words<par/></body></smil>"}, {jpeg, "J"}});
  MessagePartData a{static_cast<uint32_t>(body.size()), 0, body.data()};
  MessagePartData* parts[] = {&a};
  MessageBodyArray array{1, parts};
  uint16_t session = 0;
  ASSERT_EQ(pp_OpenParseSession(&array, &session), 0u);
  MsgTree* tree = nullptr;
  // The loose word in the body makes the SMIL invalid, but the call still returns 0 with a tree
  // holding the JPEG.
  ASSERT_EQ(PP_GetMessageDoc(session, kObjIdFirst, &tree), 0u);
  EXPECT_EQ(tree->doc->slideCount, 1);
  EXPECT_NE(SlideAt(tree->doc, 0)->image, nullptr);
  tree->release(tree);
  EXPECT_EQ(PP_GetMessageDoc(kPpNoSession, kPpNoSession, &tree), 0u);
}

TEST_F(ParseSession, ABodyEndingEarlyOrWithoutItsTypeIsRefused) {
  wsp::OutPart jpeg{};
  jpeg.kind = 2;
  jpeg.number = 30;
  std::vector<uint8_t> body = Body({{jpeg, "JPEGBYTES"}});
  // The entry announces 9 data bytes and now has 6, so the open reports an incomplete message.
  body.resize(body.size() - 3);
  MessagePartData a{static_cast<uint32_t>(body.size()), 0, body.data()};
  MessagePartData* parts[] = {&a};
  MessageBodyArray array{1, parts};
  uint16_t session = 0;
  EXPECT_EQ(pp_OpenParseSession(&array, &session), EMsgInComplete);
  Mime_CloseParseSession(session);
  // The body is still three bytes short, but the damaged message type decides the result.
  body[0] = 0x85;
  a.length = static_cast<uint32_t>(body.size());
  EXPECT_EQ(pp_OpenParseSession(&array, &session), EParseError);
  Mime_CloseParseSession(session);
}

}  // namespace
