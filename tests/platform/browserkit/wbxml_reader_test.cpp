/*
 * Checks WbxmlReader against a second decoder and against bytes written by hand. For compiled
 * decks, ReaderEvents flattens the reader's tree into a list of short strings, while Decode and
 * OracleEvents make the same kind of list from libwbxml2's XML, so the two can be compared with
 * one equality check. Both sides pass text through Flush, which keeps white space from making a
 * difference. The other tests give Open small documents and check the exact status, positions or
 * parts. Open gets only a pointer and a length, so each test keeps its byte vector alive beside
 * the reader.
 */
#include "platform/browserkit/wbxml_reader.h"

#include <gtest/gtest.h>
#include <wbxml/wbxml.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadDeck(const std::string& name) {
  // A deck that cannot be opened gives an empty vector and no error, so tests that would otherwise
  // pass on nothing assert that the result is not empty.
  std::ifstream in(std::string(WBXML_DECK_DIR) + "/" + name + ".wbxml", std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Appends one code point in one to four UTF-8 bytes: the lead byte carries the top bits and each
// further byte carries six. For 0xE0 the second branch gives 0xC0 | 3 = 0xC3 and 0x80 | 0x20 =
// 0xA0.
void AppendUtf8(std::string* out, uint32_t c) {
  if (c < 0x80) {
    *out += static_cast<char>(c);
  } else if (c < 0x800) {
    *out += static_cast<char>(0xC0 | (c >> 6));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out += static_cast<char>(0xE0 | (c >> 12));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (c >> 18));
    *out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Whitespace runs become one space; the ends are trimmed.
std::string Squeeze(const std::string& text) {
  std::string out;
  for (char ch : text) {
    bool space = ch == ' ' || ch == '\n' || ch == '\t' || ch == '\r';
    if (space) {
      // White space is added only after a character that is not a space, so leading runs vanish
      // and inner runs shrink to one; a single trailing space can remain for the loop below to
      // remove. "  a \n b " becomes "a b".
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += ch;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Expands XML references in a single pass, so the result of one is not read again: "&amp;lt;"
// gives "&lt;" and not "<". It expects each ampersand to start a reference closed by a semicolon,
// as in well-formed XML. A name it does not know adds nothing.
std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    size_t semi = text.find(';', i);
    std::string name = text.substr(i + 1, semi - i - 1);
    // The name is what lies between the ampersand and the semicolon. For "&#xE9;" it is "#xE9",
    // whose second character selects base 16, and strtoul reads "E9" from offset 2. Without the x,
    // decimal digits start at offset 1.
    if (name == "amp") out += '&';
    else if (name == "lt") out += '<';
    else if (name == "gt") out += '>';
    else if (name == "quot") out += '"';
    else if (name == "apos") out += '\'';
    else if (!name.empty() && name[0] == '#')
      AppendUtf8(&out, static_cast<uint32_t>(name[1] == 'x' ? std::strtoul(name.c_str() + 2, nullptr, 16)
                                                             : std::strtoul(name.c_str() + 1, nullptr, 10)));
    // Leaves i on the semicolon; the loop's own increment then moves past it.
    i = semi;
  }
  return out;
}

// The document as a list of events, names left out: "(" opens an element
// with "A<n>" attributes, each attribute's strings follow as "S<text>", text
// is "T<text>", ")" closes.
void Flush(std::string* text, std::vector<std::string>* events) {
  // Text that is only white space makes no event, so line breaks between tags do not count as
  // content. The buffer is cleared in either case, or the blanks would run into the next text.
  std::string t = Squeeze(*text);
  if (!t.empty()) events->push_back("T" + t);
  text->clear();
}

// Walks one element depth first and calls itself for each child, so events come out in document
// order. It returns void because gtest's ASSERT macros need that; a failed assertion leaves only
// the current call, and the callers above it carry on.
void ReaderEvents(const WbxmlReader& r, WbxmlPos pos, std::vector<std::string>* events) {
  const WbxmlElement* e = r.Element(pos);
  ASSERT_NE(e, nullptr);
  events->push_back("(");
  events->push_back("A" + std::to_string(e->attributeCount));
  for (uint32_t i = 0; i < e->attributeCount; ++i) {
    const WbxmlAttribute* a = r.Attribute(pos, i);
    for (uint32_t k = 0; k < a->partCount; ++k) {
      const WbxmlPart* p = r.AttributePart(a, k);
      // Only literal strings become events. Other part kinds are left out because libwbxml2 writes
      // their meaning as text, which the reader does not spell out. The count in the "A" event
      // still covers the whole attribute.
      if (p->kind == WbxmlPartKind::kString && p->length > 0)
        events->push_back("S" + std::string(reinterpret_cast<const char*>(p->data), p->length));
    }
  }
  // Strings and entities gather here until a child or the end of the element, since XML shows
  // neighbouring parts as one run of text. "a", entity 0x26, "b" must give one event, "Ta&b", and
  // not three. Opaque and extension parts add nothing.
  std::string text;
  for (const WbxmlPart* p = r.FirstContent(pos); p != nullptr; p = r.NextContent(p)) {
    if (p->kind == WbxmlPartKind::kString) {
      text.append(reinterpret_cast<const char*>(p->data), p->length);
    } else if (p->kind == WbxmlPartKind::kEntity) {
      AppendUtf8(&text, p->value);
    } else if (p->kind == WbxmlPartKind::kElement) {
      // The text before a child has to be emitted before the child's own events, or it would
      // appear after them. For an element part, value is the child's position, which is what the
      // recursive call takes.
      Flush(&text, events);
      ReaderEvents(r, p->value, events);
    }
  }
  Flush(&text, events);
  events->push_back(")");
}

// The same events from libwbxml2's XML. Attribute strings are checked as
// substrings of the attribute values it gives, so they are kept apart.
std::vector<std::string> OracleEvents(const std::string& xml, std::vector<std::string>* attributeTexts) {
  std::vector<std::string> events;
  std::string text;
  size_t i = xml.find("<!DOCTYPE");
  // Starts after the prolog, so that neither the XML declaration nor the DOCTYPE is read as an
  // element. With no DOCTYPE, the end of the declaration is used.
  i = i == std::string::npos ? xml.find("?>") + 2 : xml.find('>', i) + 1;
  while (i < xml.size()) {
    if (xml[i] != '<') {
      text += xml[i++];
      continue;
    }
    // The first ">" is taken as the end of the tag, so attribute values must hold that character
    // in escaped form.
    size_t close = xml.find('>', i);
    std::string tag = xml.substr(i + 1, close - i - 1);
    i = close + 1;
    if (tag[0] == '/') {
      Flush(&text, &events);
      events.push_back(")");
      continue;
    }
    // In an empty tag the slash is the last character; a tag with attributes but with content ends
    // in a quote instead.
    bool empty = tag.back() == '/';
    Flush(&text, &events);
    events.push_back("(");
    int count = 0;
    std::string values;
    // name="value" pairs after the tag's name.
    for (size_t q = tag.find('='); q != std::string::npos; q = tag.find('=', q)) {
      // For the tag card id="c1", "=" is at 7, the name starts at 5 after the space, and the value
      // runs from 9 up to the quote at 11. The search then resumes at 12, past the closing quote,
      // so an "=" inside a value is not taken for another attribute.
      size_t nameStart = tag.rfind(' ', q) + 1;
      size_t valueEnd = tag.find('"', q + 2);
      std::string attributeName = tag.substr(nameStart, q - nameStart);
      std::string value = tag.substr(q + 2, valueEnd - q - 2);
      q = valueEnd + 1;
      if (attributeName == "xmlns") continue;  // code pages, named again by the decoder
      ++count;
      // The line break after each value keeps a string from matching across the end of one value
      // and the start of the next.
      values += Unescape(value) + "\n";
    }
    events.push_back("A" + std::to_string(count));
    // Pushed even for an element without attributes, so the nth entry belongs to the nth "("
    // event. The comparison finds an element's values by that number.
    attributeTexts->push_back(values);
    // An empty tag has no closing tag to come, so its ")" is added at once to keep the brackets
    // balanced.
    if (empty) events.push_back(")");
  }
  // Flush squeezed this text while it was still escaped. A reference such as "&#10;" turns into
  // white space only here, so the text is squeezed again; ReaderEvents expands its entities before
  // squeezing.
  for (std::string& e : events)
    if (e[0] == 'T') e = "T" + Squeeze(Unescape(e.substr(1)));
  return events;
}

// Takes the document by value because the converter gets a non-const pointer, and the caller's
// bytes must stay as they are for the reader. Any failure returns an empty string, which the
// caller asserts against.
std::string Decode(Bytes doc) {
  WBXMLConvWBXML2XML* conv = nullptr;
  if (wbxml_conv_wbxml2xml_create(&conv) != WBXML_OK) return "";
  // Compact output adds no indentation or line breaks of its own.
  wbxml_conv_wbxml2xml_set_gen_type(conv, WBXML_GEN_XML_COMPACT);
  WB_UTINY* xml = nullptr;
  WB_ULONG length = 0;
  WBXMLError rc = wbxml_conv_wbxml2xml_run(conv, doc.data(), static_cast<WB_ULONG>(doc.size()), &xml, &length);
  // Destroyed before the result is looked at, so that the failure return releases the converter
  // too.
  wbxml_conv_wbxml2xml_destroy(conv);
  if (rc != WBXML_OK) return "";
  // The text is copied by its length, and the buffer, which the library allocated and the caller
  // owns, is then freed.
  std::string out(reinterpret_cast<const char*>(xml), length);
  std::free(xml);
  return out;
}

TEST(WbxmlReader, MatchesLibwbxml2OnCompiledDecks) {
  for (const char* name : {"menu.wml", "menu-no-table.wml", "pages.xml", "pages-no-table.xml"}) {
    SCOPED_TRACE(name);
    Bytes doc = ReadDeck(name);
    ASSERT_FALSE(doc.empty());
    WbxmlReader r;
    ASSERT_EQ(r.Open(doc.data(), doc.size()), WbxmlStatus::kOk);
    std::vector<std::string> mine;
    ReaderEvents(r, r.Root(), &mine);
    std::vector<std::string> attributeTexts;
    std::string xml = Decode(doc);
    ASSERT_FALSE(xml.empty());
    std::vector<std::string> theirs = OracleEvents(xml, &attributeTexts);
    // Attribute strings: each of ours lies within the element's values.
    std::vector<std::string> structure;
    // Counts the "(" events met so far, so it is one-based. An element's strings come straight
    // after its "(" and "A" events, before any child opens, so the count still names their owner.
    // With "(", "A1", "Sc1" the string is looked up in entry 0.
    size_t element = 0;
    for (const std::string& e : mine) {
      if (e == "(") ++element;
      if (e[0] == 'S') {
        ASSERT_LE(element, attributeTexts.size());
        EXPECT_NE(attributeTexts[element - 1].find(e.substr(1)), std::string::npos) << e;
      } else {
        // The other list has no "S" events, so only brackets, attribute counts and text go into
        // the equality check.
        structure.push_back(e);
      }
    }
    EXPECT_EQ(structure, theirs);
  }
}

TEST(WbxmlReader, HeaderAndElementPositions) {
  Bytes doc = ReadDeck("menu.wml");
  WbxmlReader r;
  ASSERT_EQ(r.Open(doc.data(), doc.size()), WbxmlStatus::kOk);
  EXPECT_EQ(r.Version(), 0x03);
  EXPECT_EQ(r.PublicId(), 0x0Au);  // "-//WAPFORUM//DTD WML 1.3//EN"
  EXPECT_EQ(r.Charset(), 106u);    // UTF-8
  WbxmlPos root = r.Root();
  ASSERT_NE(root, kWbxmlNoElement);
  EXPECT_EQ(r.TagIs(root, 0, 0x3F), 1);  // wml
  // A position is the index of the element's tag byte in the document. The mask removes the two
  // top bits, which flag attributes and content, so 0x7F and 0x3F name the same tag.
  EXPECT_EQ(doc[root] & 0x3F, 0x3F);
  int cards = 0;
  for (WbxmlPos p = r.FirstChild(root); p != kWbxmlNoElement; p = r.NextSibling(p)) {
    EXPECT_EQ(r.Parent(p), root);
    ASSERT_LT(p, doc.size());
    const WbxmlElement* e = r.Element(p);
    // The end must lie beyond the tag and may equal the document's size, but not exceed it.
    EXPECT_LE(e->end, doc.size());
    EXPECT_GT(e->end, p);
    if (r.TagIs(p, 0, 0x27)) ++cards;  // card
  }
  EXPECT_EQ(cards, 2);
  // A position inside an element, not at its tag, names none.
  const WbxmlElement* meta = r.Element(r.FirstChild(r.FirstChild(root)));
  ASSERT_NE(meta, nullptr);
  // Needed for the next checks: after the tag of an element with attributes, the following byte
  // cannot be another element's tag. Without attributes, pos + 1 might well be the first child.
  ASSERT_TRUE(meta->hasAttributes);
  EXPECT_EQ(r.Element(meta->pos + 1), nullptr);
  EXPECT_EQ(r.Parent(meta->pos + 1), kWbxmlNoElement);
  // A position beyond the buffer must be answered with null too, not looked up.
  EXPECT_EQ(r.Element(static_cast<WbxmlPos>(doc.size() + 100)), nullptr);
}

TEST(WbxmlReader, CodePagesOfTagsAreKept) {
  Bytes doc = ReadDeck("pages.xml");
  WbxmlReader r;
  ASSERT_EQ(r.Open(doc.data(), doc.size()), WbxmlStatus::kOk);
  // Walk the tree and collect the pages seen.
  std::vector<WbxmlPos> todo{r.Root()};
  int onPageOne = 0;
  // An explicit stack replaces recursion. The visiting order does not matter, as only a count is
  // kept, and the positions come from the reader itself, so Element is used without a null check.
  while (!todo.empty()) {
    WbxmlPos p = todo.back();
    todo.pop_back();
    if (r.Element(p)->page == 1) ++onPageOne;
    for (WbxmlPos c = r.FirstChild(p); c != kWbxmlNoElement; c = r.NextSibling(c)) todo.push_back(c);
  }
  EXPECT_EQ(onPageOne, 3);  // MaxMsgSize, Anchor, Next
}

// A document built by hand: WBXML 1.0 (no charset), the public id from the
// string table, literal tag and attribute, attribute code pages, entity,
// extension, opaque data and processing instructions.
TEST(WbxmlReader, EveryTokenKind) {
  const Bytes doc = {
      0x00, 0x00, 0x00,               // version 1.0, public id in the table at 0
      0x08, 'p', 'u', 'b', 0, 'l', 'i', 't', 0,  // string table
      0x43, 0x05, 0x03, 'x', 0, 0x01,  // PI target 5, value "x"
      0xC4, 0x04,                     // LITERAL_AC "lit"
      0x00, 0x02, 0x06, 0x85,         // attribute page 2, start 6, value token 0x85
      0x04, 0x00, 0x83, 0x04, 0x01,   // literal attribute "pub", value STR_T "lit"
      0x02, 0x81, 0x60,               // ENTITY 0xE0
      0x80, 0x07,                     // EXT_T_0 7
      0xC3, 0x02, 0xAA, 0xBB,         // OPAQUE 2 bytes
      0x00, 0x03, 0x05,               // tag page 3, empty tag 5
      0x41, 'e', 0,                   // EXT_I_1 "e"
      0x01,                           // END of the literal
      0x43, 0x06, 0x01,               // trailing PI
  };
  WbxmlReader r;
  ASSERT_EQ(r.Open(doc.data(), doc.size()), WbxmlStatus::kOk);
  EXPECT_EQ(r.Charset(), 0u);
  // Receives the length of the name without its terminator, 3 for "pub".
  uint32_t n = 0;
  const uint8_t* id = r.PublicIdText(&n);
  ASSERT_NE(id, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(id), n), "pub");
  // Counts the processing instructions on both sides of the root element.
  EXPECT_EQ(r.PiCount(), 2u);
  WbxmlPos root = r.Root();
  // Three header bytes, the table's length byte, its 8 bytes and the 6 of the first processing
  // instruction come first: 3 + 1 + 8 + 6 = 18.
  EXPECT_EQ(root, 18u);
  const WbxmlElement* e = r.Element(root);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(e->name), e->nameLength), "lit");
  ASSERT_EQ(e->attributeCount, 2u);
  // The page switch before the first attribute is not an attribute itself; it shows up only as the
  // page of those that follow. Token 6 starts the attribute, and 0x85, having its top bit set, is
  // a part of its value.
  const WbxmlAttribute* a = r.Attribute(root, 0);
  EXPECT_EQ(a->page, 2);
  EXPECT_EQ(a->token, 6);
  ASSERT_EQ(a->partCount, 1u);
  EXPECT_EQ(r.AttributePart(a, 0)->kind, WbxmlPartKind::kValueToken);
  EXPECT_EQ(r.AttributePart(a, 0)->token, 0x85);
  const WbxmlAttribute* b = r.Attribute(root, 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b->name), b->nameLength), "pub");
  EXPECT_EQ(b->page, 2);  // the attribute page stays switched
  // Built without a length, so this also relies on the zero byte that ends "lit" in the string
  // table.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.AttributePart(b, 0)->data)), "lit");
  // Parts come in document order. The tag page switch in the content gives no part of its own,
  // hence five kinds and not six.
  std::vector<WbxmlPartKind> kinds;
  for (const WbxmlPart* p = r.FirstContent(root); p != nullptr; p = r.NextContent(p)) kinds.push_back(p->kind);
  EXPECT_EQ(kinds, (std::vector<WbxmlPartKind>{WbxmlPartKind::kEntity, WbxmlPartKind::kExtension,
                                               WbxmlPartKind::kOpaque, WbxmlPartKind::kElement,
                                               WbxmlPartKind::kExtension}));
  // Multi-byte integers carry seven bits a byte, high group first: 0x81 0x60 is 1 * 128 + 0x60 =
  // 0xE0.
  const WbxmlPart* p = r.FirstContent(root);
  EXPECT_EQ(p->value, 0xE0u);
  p = r.NextContent(p);
  EXPECT_EQ(p->value, 7u);
  p = r.NextContent(p);
  EXPECT_EQ(p->length, 2u);
  EXPECT_EQ(p->data[1], 0xBB);
  p = r.NextContent(p);
  // The same tag number on page 0 must not match, which shows that the switch to page 3 was
  // applied.
  EXPECT_EQ(r.TagIs(p->value, 3, 5), 1);
  EXPECT_EQ(r.TagIs(p->value, 0, 5), 0);
}

// Every prefix of a compiled deck is refused, none over-read (the
// sanitizers watch a copy of just that length).
TEST(WbxmlReader, EveryTruncationIsRefused) {
  Bytes doc = ReadDeck("menu.wml");
  ASSERT_FALSE(doc.empty());
  // Stops one short of the full size, since the whole deck is the one length that must open.
  for (size_t n = 0; n < doc.size(); ++n) {
    Bytes cut(doc.begin(), doc.begin() + static_cast<long>(n));
    WbxmlReader r;
    EXPECT_NE(r.Open(cut.data(), cut.size()), WbxmlStatus::kOk) << n;
    EXPECT_FALSE(r.IsOpen());
    EXPECT_EQ(r.Root(), kWbxmlNoElement);
  }
}

// One refused document: a label for the failure message, the bytes, and the exact status expected,
// so a refusal for another reason fails as well.
struct Bad {
  const char* what;
  Bytes doc;
  WbxmlStatus status;
};

// Most rows start with 0x03, 0x01, 0x6A, 0x00: version 1.3, public id 1, charset 106 and an empty
// string table, so that the fault lies in what follows. Rows that test string indexes have a table
// of two bytes instead; when it holds 'a' and 'b' without a zero, index 0 is inside the table but
// its string has no end.
TEST(WbxmlReader, CorruptDocumentsAreRefused) {
  // Five bytes starting with 0x8F make 0xFFFFFFFF, the largest value that fits, so the 4 GiB rows
  // are well-formed integers that fail on length. Starting with 0x9F sets a bit above the 32nd and
  // fails as an integer.
  const Bad cases[] = {
      {"empty", {}, WbxmlStatus::kTruncated},
      {"version 1.4", {0x04, 0x01, 0x6A, 0x00, 0x05}, WbxmlStatus::kBadVersion},
      {"public id over 32 bits", {0x03, 0x9F, 0xFF, 0xFF, 0xFF, 0x7F, 0x6A, 0x00, 0x05}, WbxmlStatus::kBadInteger},
      {"integer of six bytes", {0x03, 0x81, 0x80, 0x80, 0x80, 0x80, 0x00, 0x6A, 0x00, 0x05}, WbxmlStatus::kBadInteger},
      {"table longer than the buffer", {0x03, 0x01, 0x6A, 0x7F, 'a', 0}, WbxmlStatus::kTruncated},
      {"table of 4 GiB", {0x03, 0x01, 0x6A, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0x05}, WbxmlStatus::kTruncated},
      {"public id index outside the table", {0x03, 0x00, 0x05, 0x6A, 0x02, 'a', 0, 0x05}, WbxmlStatus::kBadStringIndex},
      {"STR_T outside the table", {0x03, 0x01, 0x6A, 0x02, 'a', 0, 0x45, 0x83, 0x02, 0x01}, WbxmlStatus::kBadStringIndex},
      {"STR_T unterminated in the table", {0x03, 0x01, 0x6A, 0x02, 'a', 'b', 0x45, 0x83, 0x00, 0x01}, WbxmlStatus::kBadStringIndex},
      {"STR_T with a huge offset", {0x03, 0x01, 0x6A, 0x02, 'a', 0, 0x45, 0x83, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0x01}, WbxmlStatus::kBadStringIndex},
      {"literal tag outside the table", {0x03, 0x01, 0x6A, 0x00, 0x04, 0x00}, WbxmlStatus::kBadStringIndex},
      {"literal attribute outside the table", {0x03, 0x01, 0x6A, 0x00, 0x85, 0x04, 0x03, 0x01}, WbxmlStatus::kBadStringIndex},
      {"STR_I without terminator", {0x03, 0x01, 0x6A, 0x00, 0x45, 0x03, 'a', 'b'}, WbxmlStatus::kTruncated},
      {"opaque longer than the buffer", {0x03, 0x01, 0x6A, 0x00, 0x45, 0xC3, 0x10, 0xAA, 0x01}, WbxmlStatus::kTruncated},
      {"opaque of 4 GiB", {0x03, 0x01, 0x6A, 0x00, 0x45, 0xC3, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0x01}, WbxmlStatus::kTruncated},
      {"element left open", {0x03, 0x01, 0x6A, 0x00, 0x45, 0x46}, WbxmlStatus::kTruncated},
      {"END without an element", {0x03, 0x01, 0x6A, 0x00, 0x01}, WbxmlStatus::kBadToken},
      {"text before the root", {0x03, 0x01, 0x6A, 0x00, 0x03, 'a', 0, 0x05}, WbxmlStatus::kBadToken},
      {"a second root", {0x03, 0x01, 0x6A, 0x00, 0x05, 0x05}, WbxmlStatus::kTrailingData},
      {"bytes after the root", {0x03, 0x01, 0x6A, 0x00, 0x45, 0x01, 0x01, 0x03, 0x61, 0x00}, WbxmlStatus::kTrailingData},
      {"attribute value before a start", {0x03, 0x01, 0x6A, 0x00, 0x85, 0x86, 0x01}, WbxmlStatus::kBadToken},
      {"attributes flag with none", {0x03, 0x01, 0x6A, 0x00, 0x85, 0x01}, WbxmlStatus::kBadToken},
      {"PI among attributes", {0x03, 0x01, 0x6A, 0x00, 0x85, 0x06, 0x43, 0x01}, WbxmlStatus::kBadToken},
      {"literal content token among attributes", {0x03, 0x01, 0x6A, 0x00, 0x85, 0x06, 0x44, 0x01}, WbxmlStatus::kBadToken},
      {"PI with two targets", {0x03, 0x01, 0x6A, 0x00, 0x43, 0x05, 0x06, 0x01, 0x05}, WbxmlStatus::kBadToken},
      {"switch page without its page", {0x03, 0x01, 0x6A, 0x00, 0x45, 0x00}, WbxmlStatus::kTruncated},
      {"UTF-16 strings", {0x03, 0x01, 0x87, 0x77, 0x00, 0x05}, WbxmlStatus::kUnsupportedCharset},
  };
  for (const Bad& c : cases) {
    WbxmlReader r;
    // For the empty row data() may be null, with a size of 0. The message opens the document again
    // to name the status, but gtest evaluates it only when the comparison fails.
    EXPECT_EQ(r.Open(c.doc.data(), c.doc.size()), c.status)
        << c.what << ": " << WbxmlStatusName(r.Open(c.doc.data(), c.doc.size()));
    EXPECT_FALSE(r.IsOpen()) << c.what;
  }
}

// The kit's compiled documents end with spare END tokens after the root.
TEST(WbxmlReader, SpareEndsAfterTheRoot) {
  // The first 0x01 closes the root and five spare ones follow. Only END tokens are accepted there:
  // the "bytes after the root" row above puts a string after one and gets kTrailingData.
  const std::vector<uint8_t> doc = {0x03, 0x01, 0x6A, 0x00, 0x45, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01};
  WbxmlReader r;
  EXPECT_EQ(r.Open(doc.data(), doc.size()), WbxmlStatus::kOk);
  EXPECT_TRUE(r.IsOpen());
}

TEST(WbxmlReader, Version10HeaderWithAndWithoutCharset) {
  // Without a charset, as the format defines it: a table of one string.
  const Bytes bare = {0x00, 0x01, 0x02, 'a', 0, 0x44, 0x00, 0x01};
  // With one, as libwbxml2 writes 1.0 documents.
  const Bytes written = {0x00, 0x01, 0x6A, 0x02, 'a', 0, 0x44, 0x00, 0x01};
  // Both spell one literal element named "a". In the second, 0x6A taken as a table length would
  // mean 106 bytes in a document of 9, so it can only be the charset.
  for (const Bytes* doc : {&bare, &written}) {
    WbxmlReader r;
    ASSERT_EQ(r.Open(doc->data(), doc->size()), WbxmlStatus::kOk);
    const WbxmlElement* e = r.Element(r.Root());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(e->name), e->nameLength), "a");
    EXPECT_EQ(r.Charset(), doc == &bare ? 0u : 106u);
  }
  // xml2wbxml's 1.0 deck (which libwbxml2 itself decodes as "<unknown/>")
  // reads as its 1.3 twin.
  Bytes v10 = ReadDeck("menu-1.0.wml");
  Bytes v13 = ReadDeck("menu.wml");
  WbxmlReader a, b;
  ASSERT_EQ(a.Open(v10.data(), v10.size()), WbxmlStatus::kOk);
  ASSERT_EQ(b.Open(v13.data(), v13.size()), WbxmlStatus::kOk);
  EXPECT_EQ(a.Version(), 0x00);
  std::vector<std::string> ea, eb;
  ReaderEvents(a, a.Root(), &ea);
  ReaderEvents(b, b.Root(), &eb);
  EXPECT_EQ(ea, eb);
  // Two empty lists would be equal as well, so this makes sure that a real tree was compared.
  EXPECT_GT(ea.size(), 40u);
}

TEST(WbxmlReader, ReopeningForgetsThePreviousDocument) {
  Bytes doc = ReadDeck("menu.wml");
  WbxmlReader r;
  ASSERT_EQ(r.Open(doc.data(), doc.size()), WbxmlStatus::kOk);
  const Bytes bad = {0x03, 0x01, 0x6A, 0x00, 0x01};
  // The failed Open comes while a good document is loaded; the reader must drop the old root and
  // not go on answering from it.
  EXPECT_NE(r.Open(bad.data(), bad.size()), WbxmlStatus::kOk);
  EXPECT_EQ(r.Root(), kWbxmlNoElement);
  const Bytes one = {0x01, 0x01, 0x6A, 0x00, 0x05};
  ASSERT_EQ(r.Open(one.data(), one.size()), WbxmlStatus::kOk);
  // Version, public id, charset and table length take offsets 0 to 3. The tag 0x05 has neither
  // flag set, so the root has no content.
  EXPECT_EQ(r.Root(), 4u);
  EXPECT_EQ(r.FirstContent(r.Root()), nullptr);
}

}  // namespace
