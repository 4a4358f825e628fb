/*
 * Compares our reading of compiled provisioning documents with what two other decoders make of the
 * same bytes. Whole documents are compiled by ProvDoc, read by ProvDocumentRead, and also turned
 * back into XML by wbxml2xml; FromXml builds a second ProvNode tree from that, and ExpectSame
 * walks both together. The attribute token tables are written into hand-made documents and checked
 * against tshark's output. The last test gives the reader nesting and a token that it has to limit
 * or skip.
 */
#include "handset_app/browser/net/provisioning/prov_document.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include "tests/handset_app/browser/net/prov_fixture.h"
#include "tests/support/tshark_wbxml.h"

namespace {

// libwbxml2's wbxml2xml decoding of a compiled document.
std::string Decompile(const std::string& wbxml) {
  char dir[] = "/tmp/prov_doc_XXXXXX";
  if (mkdtemp(dir) == nullptr) return {};
  const std::string in = std::string(dir) + "/in.wbxml", out = std::string(dir) + "/out.xml";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the command reads it.
  std::ofstream(in, std::ios::binary) << wbxml;
  std::string xml;
  // A failed command leaves the result empty, which the caller asserts against.
  if (std::system(("wbxml2xml -o " + out + " " + in + " >/dev/null 2>&1").c_str()) == 0) {
    std::ifstream f(out);
    xml.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  std::remove(in.c_str());
  std::remove(out.c_str());
  // A directory can only be removed once it is empty, hence after both files.
  std::remove(dir);
  return xml;
}

std::string Attr(xmlNode* n, const char* name, bool* present) {
  // xmlGetProp returns a copy that the caller has to free, or null when the attribute is missing;
  // an empty attribute gives an empty string instead.
  xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
  *present = v != nullptr;
  std::string s = v != nullptr ? reinterpret_cast<const char*>(v) : "";
  xmlFree(v);
  return s;
}

// Adds the element children of parent to into, not parent itself. Called with the document's root,
// it fills a nameless top node, the same shape ProvDocumentRead gives.
void FromXml(xmlNode* parent, ProvNode* into) {
  for (xmlNode* n = parent->children; n != nullptr; n = n->next) {
    // White space between elements arrives as text nodes, which have no counterpart in our tree.
    if (n->type != XML_ELEMENT_NODE) continue;
    ProvNode node;
    bool present = false;
    const std::string tag = reinterpret_cast<const char*>(n->name);
    if (tag == "characteristic") {
      node.characteristic = true;
      node.type = Attr(n, "type", &present);
      FromXml(n, &node);
    } else {
      node.name = Attr(n, "name", &present);
      // hasValue keeps a parm without a value, such as TRUST, apart from one whose value is empty.
      node.value = Attr(n, "value", &node.hasValue);
    }
    // The node is copied in here, so its own children must already be complete.
    into->children.push_back(node);
  }
}

// where grows with the path, so a failure names its node: after the start of the body,
// /0PXLOGICAL/2TRUST is the third child of the first characteristic.
void ExpectSame(const ProvNode& a, const ProvNode& b, const std::string& where) {
  EXPECT_EQ(a.characteristic, b.characteristic) << where;
  EXPECT_EQ(a.type, b.type) << where;
  EXPECT_EQ(a.name, b.name) << where;
  EXPECT_EQ(a.hasValue, b.hasValue) << where;
  EXPECT_EQ(a.value, b.value) << where;
  // Returns from this call when the counts differ, so the loop never indexes past the shorter
  // list; siblings higher up are still compared.
  ASSERT_EQ(a.children.size(), b.children.size()) << where;
  for (size_t i = 0; i < a.children.size(); ++i)
    ExpectSame(a.children[i], b.children[i], where + "/" + std::to_string(i) + a.children[i].type + a.children[i].name);
}

// Our reading of compiled documents against libwbxml2's own decoding.
TEST(ProvDocument, ReadsAsWbxml2xmlDecodes) {
  // Between them the bodies nest characteristics up to three deep and mix parms with and without a
  // value, an escaped ampersand, and free text beside the fixed words.
  const std::string bodies[] = {
      "<characteristic type=\"PXLOGICAL\"><parm name=\"PROXY-ID\" value=\"170.187.51.3\"/>"
      "<parm name=\"NAME\" value=\"Corp &amp; Co\"/><parm name=\"TRUST\"/>"
      "<parm name=\"PPGAUTH-TYPE\" value=\"HTTP-DIGEST\"/><parm name=\"PULLENABLED\" value=\"1\"/>"
      "<characteristic type=\"PXAUTHINFO\"><parm name=\"PXAUTH-TYPE\" value=\"HTTP-BASIC\"/></characteristic>"
      "<characteristic type=\"PORT\"><parm name=\"PORTNBR\" value=\"9201\"/><parm name=\"SERVICE\" value=\"CO-WSP\"/>"
      "</characteristic><characteristic type=\"PXPHYSICAL\"><parm name=\"PHYSICAL-PROXY-ID\" value=\"p\"/>"
      "<parm name=\"PXADDR\" value=\"10.0.0.1\"/><parm name=\"PXADDRTYPE\" value=\"IPV4\"/>"
      "<parm name=\"TO-NAPID\" value=\"INTERNET\"/></characteristic></characteristic>",
      "<characteristic type=\"NAPDEF\"><parm name=\"NAPID\" value=\"N\"/><parm name=\"BEARER\" value=\"GSM-CSD\"/>"
      "<parm name=\"CALLTYPE\" value=\"ANALOG-MODEM\"/><parm name=\"LINKSPEED\" value=\"AUTOBAUDING\"/>"
      "<parm name=\"DNS-ADDR\" value=\"1.2.3.4\"/><parm name=\"GUARANTEED-BITRATE-UPLINK\" value=\"8\"/>"
      "<characteristic type=\"NAPAUTHINFO\"><parm name=\"AUTHTYPE\" value=\"CHAP\"/></characteristic>"
      "<characteristic type=\"VALIDITY\"><parm name=\"COUNTRY\" value=\"228\"/></characteristic></characteristic>",
      "<characteristic type=\"APPLICATION\"><parm name=\"APPID\" value=\"w4\"/><parm name=\"NAME\" value=\"MMS\"/>"
      "<parm name=\"ADDR\" value=\"http://mms/\"/><parm name=\"AACCEPT\" value=\"HTTP-BASIC,HTTP-DIGEST\"/>"
      "<characteristic type=\"APPADDR\"><parm name=\"ADDR\" value=\"x\"/><parm name=\"ADDRTYPE\" value=\"E164\"/>"
      "<characteristic type=\"PORT\"><parm name=\"PORTNBR\" value=\"80\"/></characteristic></characteristic>"
      "<characteristic type=\"APPAUTH\"><parm name=\"AAUTHLEVEL\" value=\"APPSRV\"/>"
      "<parm name=\"AAUTHTYPE\" value=\"DIGEST\"/></characteristic><characteristic type=\"RESOURCE\">"
      "<parm name=\"URI\" value=\"http://www.example.com/\"/></characteristic></characteristic>"
      "<characteristic type=\"BOOTSTRAP\"><parm name=\"PROVURL\" value=\"http://prov/\"/>"
      "<parm name=\"CONTEXT-ALLOW\" value=\"0\"/></characteristic>"
      "<characteristic type=\"CLIENTIDENTITY\"><parm name=\"CLIENT-ID\" value=\"c\"/></characteristic>"
      "<characteristic type=\"VENDORCONFIG\"><parm name=\"NAME\" value=\"v\"/><parm name=\"x-y\" value=\"1\"/>"
      "</characteristic><characteristic type=\"ACCESS\"><parm name=\"RULE\"/><parm name=\"APPID\" value=\"w2\"/>"
      "</characteristic>",
  };
  for (const std::string& body : bodies) {
    const std::string wbxml = ProvDoc(body);
    ProvNode ours;
    ASSERT_TRUE(ProvDocumentRead(reinterpret_cast<const uint8_t*>(wbxml.data()), wbxml.size(), &ours));
    const std::string xml = Decompile(wbxml);
    ASSERT_FALSE(xml.empty());
    // XML_PARSE_NONET keeps libxml2 from fetching anything over the network while it parses.
    xmlDoc* doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, XML_PARSE_NONET);
    ASSERT_NE(doc, nullptr);
    ProvNode theirs;
    FromXml(xmlDocGetRootElement(doc), &theirs);
    // The tree can go at once, as FromXml has copied its texts into strings.
    xmlFreeDoc(doc);
    ExpectSame(ours, theirs, body.substr(0, 40));
  }
}

// tshark's WBXML dissector's rendering of the attribute tokens of a
// compiled document carried in an HTTP response: one text a token line.
std::vector<std::string> TsharkTokens(const std::string& wbxml, const char* kind) {
  std::vector<std::string> out;
  for (const std::string& line :
       handset_testing::TsharkWbxmlLines(wbxml, "application/vnd.wap.connectivity-wbxml")) {
    if (line.find(std::string("Known ") + kind) == std::string::npos) continue;
    // The token's text follows the last bar on the line.
    std::string text = line.substr(line.rfind('|') + 1);
    std::string clean;
    for (char c : text) {
      if (c != ' ' && c != '\'' && c != '\n') clean += c;
    }
    // tshark shows a bare start with its equals sign, so one ending in type= is compared as type.
    if (!clean.empty() && clean.back() == '=') clean.pop_back();
    out.push_back(clean);
  }
  return out;
}

// Every attribute token of our code pages, written into one document each
// kind, reads in tshark's dissector as the same text. tshark's tables lack
// page 1's "name" and "value" starts and its four punctuation values, which
// libwbxml2 holds.
TEST(ProvDocument, AttributeTokensAsTsharkReadsThem) {
  // The length is given because the bytes hold a zero, where a plain C string would end.
  const std::string head("\x03\x0b\x6a\x00\xc5\x46\x01", 7);
  std::string starts = head, values = head;
  std::vector<std::string> startTexts, valueTexts;
  for (const ProvCodePageMap& map : wapprovisioningdocAttrsMaps) {
    for (uint16_t i = 0; i < map.maxIdx; ++i) {
      const uint8_t t = map.table[i].token;
      std::string parm("\x87", 1);
      // WBXML splits attribute tokens by value: below 0x80 they start an attribute, from 0x80 on
      // they are part of its value.
      if (t < 0x80) {
        // The zero byte and the page number switch the code page first, since one token number can
        // mean different things on different pages.
        parm += std::string("\x00", 1) + static_cast<char>(map.page) + static_cast<char>(t) + '\x01';
        starts += parm;
        // The page goes in front of the text, so that page 1's name can be told from the same word
        // on page 0.
        startTexts.push_back(std::to_string(map.page) + map.table[i].text);
      } else {
        // A value cannot open an attribute, so a start token from page 0 comes first, then the
        // switch to the value's own page.
        parm += std::string("\x00\x00\x06\x00", 4) + static_cast<char>(map.page) + static_cast<char>(t) + '\x01';
        values += parm;
        valueTexts.push_back(map.table[i].text);
      }
    }
  }
  // Closes the root element, which was left open while the parms were added.
  starts += '\x01';
  values += '\x01';
  std::vector<std::string> seen = TsharkTokens(starts, "attrStart");
  // Checked before the loop, which relies on entry i standing at i + 1, behind the root's version.
  ASSERT_EQ(seen.size(), startTexts.size() + 1);  // and the root's version
  for (size_t i = 0; i < startTexts.size(); ++i) {
    if (seen[i + 1].find("notdefined") != std::string::npos) {
      EXPECT_TRUE(startTexts[i] == "1name" || startTexts[i] == "1value") << startTexts[i];
    } else {
      // Cuts off the page digit, which tshark's text does not have.
      EXPECT_EQ(seen[i + 1], startTexts[i].substr(1));
    }
  }
  seen = TsharkTokens(values, "attrValue");
  ASSERT_EQ(seen.size(), valueTexts.size());
  for (size_t i = 0; i < valueTexts.size(); ++i) {
    if (seen[i].find("notdefined") != std::string::npos) {
      const std::string v = valueTexts[i];
      EXPECT_TRUE(v == "," || v == "HTTP-" || v == "BASIC" || v == "DIGEST") << v;
    } else {
      EXPECT_EQ(seen[i], valueTexts[i]);
    }
  }
}

TEST(ProvDocument, DeepNestingAndUnknownTokensAreHarmless) {
  std::string body;
  for (int i = 0; i < 40; ++i) body += "<characteristic type=\"PORT\">";
  for (int i = 0; i < 40; ++i) body += "</characteristic>";
  const std::string wbxml = ProvDoc(body);
  ProvNode root;
  ASSERT_TRUE(ProvDocumentRead(reinterpret_cast<const uint8_t*>(wbxml.data()), wbxml.size(), &root));
  int depth = 0;
  // Follows the first child down and counts the levels below the root. All 40 are in the document,
  // but the reader must stop building by the tenth.
  for (const ProvNode* n = &root; !n->children.empty(); n = &n->children[0]) ++depth;
  EXPECT_LE(depth, 10);
  // An attribute start token no page holds drops the attribute only.
  const std::string doc("\x03\x0b\x6a\x00\xc5\x46\x01\xc6\x7e\x01\x01\x01", 12);
  ASSERT_TRUE(ProvDocumentRead(reinterpret_cast<const uint8_t*>(doc.data()), doc.size(), &root));
  // root still held the nested tree from before, so a single child also shows that a read replaces
  // the old content.
  ASSERT_EQ(root.children.size(), 1u);
  EXPECT_EQ(root.children[0].type, "");
}

}  // namespace
