// The WBXML writer: multi-byte integers against known encodings, and a WML
// deck written with it decoded by libwbxml2 and read back by the reader.
#include "platform/browserkit/wbxml_writer.h"

#include <gtest/gtest.h>
#include <wbxml/wbxml.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/browserkit/wbxml_reader.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(WbxmlWriter, MultiByteIntegers) {
  struct Case {
    uint32_t value;
    Bytes bytes;
  } cases[] = {{0, {0x00}},
               {0x7F, {0x7F}},
               {0x80, {0x81, 0x00}},
               {0x110C, {0xA2, 0x0C}},
               {0xFFFFFFFFu, {0x8F, 0xFF, 0xFF, 0xFF, 0x7F}}};
  for (const Case& c : cases) {
    Bytes out;
    WbxmlWriter(&out).MultiByte(c.value);
    EXPECT_EQ(out, c.bytes) << c.value;
  }
}

TEST(WbxmlWriter, InlineStringsStopAtAZeroByte) {
  Bytes out;
  WbxmlWriter w(&out);
  w.InlineString("ab\0cd", 5);
  w.InlineString("", 0);
  EXPECT_EQ(out, (Bytes{0x03, 'a', 'b', 0x00, 0x03, 0x00}));
}

// <wml><card id="c1"><p>hi &amp; bye</p></card></wml> in WML 1.3's tokens.
TEST(WbxmlWriter, DeckDecodedByLibwbxml2AndTheReader) {
  Bytes doc;
  WbxmlWriter w(&doc);
  w.Header(0x03, 0x0A, 106);
  w.Token(0x7F);  // wml, content
  w.Token(0xE7);  // card, attributes and content
  w.Token(0x55);  // id
  w.InlineString("c1", 2);
  w.End();
  w.Token(0x60);  // p, content
  w.InlineString("hi & bye", 8);
  w.End();
  w.End();
  w.End();

  WBXMLConvWBXML2XML* conv = nullptr;
  ASSERT_EQ(wbxml_conv_wbxml2xml_create(&conv), WBXML_OK);
  wbxml_conv_wbxml2xml_set_gen_type(conv, WBXML_GEN_XML_COMPACT);
  WB_UTINY* xml = nullptr;
  WB_ULONG length = 0;
  WBXMLError rc = wbxml_conv_wbxml2xml_run(conv, doc.data(), static_cast<WB_ULONG>(doc.size()), &xml, &length);
  wbxml_conv_wbxml2xml_destroy(conv);
  ASSERT_EQ(rc, WBXML_OK);
  std::string text(reinterpret_cast<const char*>(xml), length);
  std::free(xml);
  EXPECT_NE(text.find("<wml><card id=\"c1\"><p>hi &amp; bye</p></card></wml>"), std::string::npos) << text;

  WbxmlReader r;
  ASSERT_EQ(r.Open(doc.data(), doc.size()), WbxmlStatus::kOk);
  EXPECT_EQ(r.PublicId(), 0x0Au);
  EXPECT_EQ(r.Charset(), 106u);
  WbxmlPos card = r.FirstChild(r.Root());
  EXPECT_EQ(r.TagIs(card, 0, 0x27), 1);
  EXPECT_EQ(r.TagIs(r.FirstChild(card), 0, 0x20), 1);
}

}  // namespace
