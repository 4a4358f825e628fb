/*
 * Compiles markup source held in a kit heap handle and checks the binary document that replaces
 * it. Run does the compile and copies the handle's bytes out; Split then gives the string table
 * and body for byte-for-byte comparison, while Tree turns the same bytes into nested text where
 * only elements and texts count. Two tests use outside tools as a second opinion, so wbxml2xml and
 * xmllint have to be on the path, and python3 too for the HTML pages.
 */
#include "handset_app/browser/markup/compiler/markup_compiler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "handset_app/browser/markup/tables/markup_tables.h"
#include "tests/handset_app/browser/core/kit_recorder.h"

namespace {

// The bytes are read as unsigned char, so 0x83 prints as 83 and is not sign-extended. Two digits,
// a space and the NUL fill b exactly.
std::string Hex(const std::string& bytes) {
  std::string out;
  char b[4];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02X ", c);
    out += b;
  }
  // Drops the space after the last byte. Calling pop_back on an empty string is undefined, hence
  // the check.
  if (!out.empty()) out.pop_back();
  return out;
}

class Compile : public KitHeapTest<1024 * 1024> {
 protected:
  // The compile's result and the handle's bytes.
  int Run(const std::string& source, std::string* out) {
    HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(source.size()), 0);
    std::memcpy(HZN32GetMIDData(mid), source.data(), source.size());
    // The compile works in place: the handle holds the source before and the document, or an error
    // text, after. Data pointer and size are asked for again below because both can differ from
    // before the call.
    int code = MarkupCompileText(0, mid);
    out->assign(static_cast<const char*>(HZN32GetMIDData(mid)), HZN32GetMIDSize(mid));
    HZN32FreeMID(mid);
    return code;
  }
  // The body after the header and string table, as hex; the table as text.
  static void Split(const std::string& doc, std::string* table, std::string* body) {
    // Starts after the version byte. Public id, charset and string table length follow in that
    // order, so mb has to run twice before the length can be read.
    size_t i = 1;
    auto mb = [&doc, &i]() {
      uint32_t v = 0;
      while (i < doc.size()) {
        uint8_t b = static_cast<uint8_t>(doc[i++]);
        // Seven bits per byte, with the high bit set on all but the last: 81 20 gives (1 << 7) |
        // 0x20 = 160, the number of the no-break space.
        v = (v << 7) | (b & 0x7F);
        if ((b & 0x80) == 0) break;
      }
      return v;
    };
    mb();
    mb();
    uint32_t L = mb();
    *table = doc.substr(i, L);
    // Each NUL is swapped for one bar, so offsets in the body still count characters of the table
    // as shown.
    for (char& c : *table)
      if (c == '\0') c = '|';
    *body = Hex(doc.substr(i + L));
  }
};

// One source and its expected output. A null table means the source has to be refused as not well
// formed, and body is then not looked at.
struct Case {
  const char* label;
  const char* source;
  const char* table;  // NULs shown as |
  const char* body;
};

TEST_F(Compile, Bytes) {
  // In 7F 60 83 00 the 7F is the root 3F plus the content bit 40, 60 is p (20) plus the same bit,
  // and 83 00 is the text at table offset 0. In the variables row the table has an empty string at
  // 0, a at 1, another empty string at 3 and b at 4, hence 80 01 for $(a) and 82 04 for $(b).
  const Case cases[] = {
      {"empty", "", "", "01 01 01 01 01"},
      {"p with text", "<p>a</p>", "a|", "7F 60 83 00 01 01 01 01 01 01 01"},
      {"br empty tag", "<br/>", "", "7F 26 01 01 01 01 01 01"},
      {"br then text", "<br>x", "x|", "7F 26 83 00 01 01 01 01 01 01"},
      {"wml a href", "<wml><a href=\"x\">t</a></wml>", "x|t|", "7F DC 4A 83 00 01 83 02 01 01 01 01 01 01 01"},
      {"href prefix unquoted", "<wml><go href=http://h/></wml>", "h/|", "7F AB 4B 83 00 01 01 01 01 01 01 01 01"},
      {"href prefix quoted", "<wml><go href=\"http://h\"/></wml>", "http://h|", "7F AB 4A 83 00 01 01 01 01 01 01 01"},
      {"align fixed", "<wml><p align=\"CENTER\">x</p></wml>", "x|", "7F E0 07 01 83 00 01 01 01 01 01 01 01"},
      {"align other", "<wml><p align=\"centre\">x</p></wml>", "centre|x|",
       "7F E0 52 83 00 01 83 07 01 01 01 01 01 01 01"},
      {"variables", "<wml><go href=\"$(a)\"/>$(b) $(c:unesc)$$</wml>", "|a||b| |c|$|",
       "7F EB 4A 83 00 80 01 83 03 01 01 82 04 83 06 81 08 83 0A 01 01 01 01 01 01"},
      {"decimal ref before tag", "&#65<b>x</b>", "A|x|", "7F 83 00 64 83 02 01 01 01 01 01 01 01"},
      {"hex ref before tag stays text", "&#x41<b>x</b>", "&#x41|x|", "7F 83 00 64 83 06 01 01 01 01 01 01 01"},
      {"entities", "&Eacute;&nbsp;&#0;&#x263A;&sigmaf;", "\xC3\x89| |\xE2\x98\xBA|&sigmaf;|",
       "7F 83 00 02 81 20 83 03 83 05 83 09 01 01 01 01 01 01"},
      {"two p repaired", "<p>a<p>b", "a|b|", "7F 60 83 00 01 60 83 02 01 01 01 01 01 01 01"},
      {"stray li", "<li>x", "ul|x|", "7F 44 00 5A 83 03 01 01 01 01 01 01 01 01"},
      {"xml mismatch", "<co><a></b></co>", nullptr, nullptr},
      {"xml names kept", "<co><Item A=\"1\"/></co>", "co|Item|A|1|", "44 00 84 03 04 08 83 0A 01 01 01 01 01 01 01"},
      {"space between inline", "a <b> c</b>", "a | c|", "7F 83 00 64 83 04 01 01 01 01 01 01 01"},
      {"script dropped", "<p>x<script>if (a<b) {}</script>y</p>", "x|y|", "7F 60 83 00 83 02 01 01 01 01 01 01 01"},
      {"comment skipped", "<p>a<!-- > -->b</p>", "a|b|", "7F 60 83 00 83 02 01 01 01 01 01 01 01"},
  };
  for (const Case& c : cases) {
    std::string doc;
    int code = Run(c.source, &doc);
    if (c.table == nullptr) {
      EXPECT_EQ(code, kMarkupNotWellFormed) << c.label;
      // A refused source leaves this message in the handle, and its closing NUL counts towards the
      // size.
      EXPECT_EQ(doc, std::string("Document is not well formed") + '\0') << c.label;
      continue;
    }
    ASSERT_EQ(code, 0) << c.label;
    // The version byte and three numbers of at least one byte each; Split takes them for granted.
    ASSERT_GE(doc.size(), 4u);
    EXPECT_EQ(doc[0], 0x03) << c.label;
    std::string table, body;
    Split(doc, &table, &body);
    EXPECT_EQ(table, c.table) << c.label;
    EXPECT_EQ(body, c.body) << c.label;
  }
}

}  // namespace

namespace {

// Returns what the command writes to standard output. The exit status is dropped, so a tool that
// is missing or fails shows up only as empty or short output.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* f = popen(command.c_str(), "r");
  if (f == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  pclose(f);
  return out;
}

// Binary mode keeps the bytes as they are. ASSERT_NE returns from this helper only, so the calling
// test runs on after a failed open.
void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// WML decks compiled here, decoded by libwbxml2's wbxml2xml as WML 1.3,
// equal the source once both are in canonical XML.
TEST_F(Compile, WmlDecksReadBackByLibwbxml) {
  const char* decks[] = {
      "<wml><card id=\"c1\" title=\"Hi\"><p>Hello <b>world</b></p></card></wml>",
      "<wml><card id=\"a\"><p align=\"center\">x<br/>y</p><do type=\"accept\" label=\"Go\">"
      "<go href=\"http://example.com/a?b=1\" method=\"post\"><postfield name=\"n\" value=\"v\"/></go></do></card></wml>",
      "<wml><template><do type=\"prev\"><prev/></do></template><card id=\"b\" ontimer=\"#c\"><timer value=\"10\"/>"
      "<p><select name=\"s\"><option value=\"1\">One</option><option value=\"2\">Two</option></select></p></card></wml>",
      "<wml><card><p>a &amp; b &lt; c &#233;</p><p mode=\"nowrap\"><a href=\"#x\">link</a></p></card></wml>",
      "<wml><head><meta http-equiv=\"Cache-Control\" content=\"max-age=0\"/></head><card newcontext=\"true\">"
      "<onevent type=\"onenterforward\"><refresh><setvar name=\"v\" value=\"1\"/></refresh></onevent>"
      "<p><input name=\"q\" type=\"text\" maxlength=\"8\"/></p></card></wml>",
  };
  // The process id keeps test runs that share a temporary directory out of each other's files.
  std::string dir = ::testing::TempDir() + "wml_oracle_" + std::to_string(getpid());
  ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
  int index = 0;
  for (const char* deck : decks) {
    std::string doc;
    ASSERT_EQ(Run(deck, &doc), 0) << deck;
    std::string base = dir + "/deck" + std::to_string(index++);
    WriteFile(base + ".wbxml", doc);
    WriteFile(base + ".src.xml", deck);
    // Mode 2 asks for canonical output and -k keeps white space that would otherwise be dropped,
    // such as the space before <b> in the first deck.
    Shell("wbxml2xml -l WML13 -m 2 -k -o " + base + ".out.xml " + base + ".wbxml 2>&1");
    std::string ours = Shell("xmllint --c14n --nonet " + base + ".out.xml 2>/dev/null");
    // The source goes through the same canonical form, so attribute order, <br/> against <br></br>
    // and &#233; against the plain character make no difference.
    std::string source = Shell("xmllint --c14n " + base + ".src.xml 2>/dev/null");
    // Without this check two failed tools would give two empty strings, which compare equal.
    EXPECT_FALSE(ours.empty()) << deck;
    EXPECT_EQ(ours, source) << deck;
  }
  Shell("rm -rf " + dir);
}

}  // namespace

namespace {

// Takes the low six bits of a tag token. Names missing here, such as dl or div, can still appear
// in a tree when the document spells them out in its string table.
const char* TokenName(uint8_t t) {
  switch (t) {
    case 0x3F: return "html";
    case 0x1C: return "a";
    case 0x1A: return "li";
    case 0x1D: return "td";
    case 0x1E: return "tr";
    case 0x1F: return "table";
    case 0x20: return "p";
    case 0x24: return "b";
    case 0x26: return "br";
    case 0x2E: return "img";
    case 0x35: return "option";
    case 0x37: return "select";
    case 0x09: return "link";
    case 0x27: return "card";
    default: return "?";
  }
}

// The element tree of a compiled document: name(children), texts as they are.
std::string Tree(const std::string& doc, const std::map<uint8_t, std::string>* names = nullptr) {
  size_t i = 1;
  auto mb = [&doc, &i]() {
    uint32_t v = 0;
    while (i < doc.size()) {
      uint8_t b = static_cast<uint8_t>(doc[i++]);
      v = (v << 7) | (b & 0x7F);
      if ((b & 0x80) == 0) break;
    }
    return v;
  };
  mb();
  mb();
  uint32_t L = mb();
  std::string table = doc.substr(i, L);
  i += L;
  std::string out;
  std::vector<bool> stack;
  while (i < doc.size()) {
    uint8_t t = static_cast<uint8_t>(doc[i++]);
    if (t == 0x01) {
      // The body has more END bytes than open elements; those after the root's own END are
      // skipped.
      if (stack.empty()) continue;
      stack.pop_back();
      out += ')';
    } else if (t == 0x83) {
      out += table.c_str() + mb();
    } else if (t == 0x02) {
      out += "&" + std::to_string(mb()) + ";";
    } else if (t >= 0x80 && t <= 0x82) {
      out += "$" + std::string(table.c_str() + mb());
    } else {
      std::string name;
      // The low six bits name the element. 04 is a literal, whose name lies in the string table at
      // the offset that follows; this offset has to be read here, before attributes or content.
      if ((t & 0x3F) == 0x04)
        name = table.c_str() + mb();
      else if (names != nullptr && names->count(t & 0x3F))
        name = names->at(t & 0x3F);
      else
        name = TokenName(t & 0x3F);
      out += name;
      if (t & 0x80) {  // attributes up to their END
        while (i < doc.size() && doc[i] != 0x01) {
          uint8_t a = static_cast<uint8_t>(doc[i++]);
          // These tokens carry a number, which must be skipped with them: in 4A 83 00 80 01 83 03
          // 01 the first 01 is the offset after 80, and only the last one ends the attributes.
          if (a == 0x04 || a == 0x83 || (a >= 0x80 && a <= 0x82)) mb();
        }
        ++i;
      }
      // Only an element with content has an END of its own, so only it opens a parenthesis; an
      // empty one leaves just its name, as in brx for <br /> followed by x.
      if (t & 0x40) {
        out += '(';
        stack.push_back(true);
      }
    }
  }
  return out;
}

// Loose source has to come out as a closed tree under one root. A second li closes the first even
// across an open span or div, a stray </b> leaves no trace, and the html: prefix is dropped while
// x:foo keeps its own.
TEST_F(Compile, HtmlRepairTrees) {
  struct TreeCase {
    const char* source;
    const char* tree;
  } cases[] = {
      {"<ul><li>a<li>b</ul>", "html(ul(li(a)li(b)))"},
      {"<li>x", "html(ul(li(x)))"},
      {"<p>a<p>b", "html(p(a)p(b))"},
      {"<p>a<table><tr><td>x</table>", "html(p(a)table(tr(td(x))))"},
      {"<dl><dt>a<dd>b<dt>c</dl>", "html(dl(dt(a)dd(b)dt(c)))"},
      {"<img src=x>text", "html(imgtext)"},
      {"<item><link>u</link></item>", "html(item(link(u)))"},
      {"<title>t<b>x</b>", "html(title(t)b(x))"},
      {"<html:p>x</html:p>", "html(p(x))"},
      {"<x:foo>y</x:foo>", "html(x:foo(y))"},
      {"<P>a</P >b", "html(p(a)b)"},
      {"<textarea>\r\nabc\r\n</textarea>", "html(textarea(abc))"},
      {"<table><tr><td>a<td>b<tr><td>c</table>", "html(table(tr(td(a)td(b))tr(td(c))))"},
      {"<select><option>a<option>b</select>", "html(select(option(a)option(b)))"},
      {"<a href=x>1<a href=y>2", "html(a(1)a(2))"},
      {"<br />x", "html(brx)"},
      {"<p>a</b>c</p>", "html(p(ac))"},
      {"<wml><card><p>$(v)</p></card></wml>", "html(card(p($v)))"},
      {"<wml><meta forua=\"false\" name=\"a\" content=\"b\"/><card/></wml>", "html(card)"},
      {"<html><p>x</p></html>\ny<p>z", "html(p(x) yp(z))"},
      {"<wml><card/></wml><card/>", "html(cardcard)"},
      {"<ul><li><span>x</li><li>y</ul>", "html(ul(li(span(x))li(y)))"},
      {"<ul><li><div>x<li>y</ul>", "html(ul(li(div(x))li(y)))"},
  };
  for (const TreeCase& c : cases) {
    std::string doc;
    ASSERT_EQ(Run(c.source, &doc), 0) << c.source;
    EXPECT_EQ(Tree(doc), c.tree) << c.source;
  }
}

TEST_F(Compile, LimitsFailuresAndStops) {
  std::string doc;
  // Source beyond 64 KiB is cut off.
  std::string big = "<p>" + std::string(70000, 'a');
  ASSERT_EQ(Run(big, &doc), 0);
  std::string table, body;
  Split(doc, &table, &body);
  // The opening <p> uses three of the 65536 bytes kept, which leaves 65533 letters; the bar is the
  // string's NUL.
  EXPECT_EQ(table, std::string(65536 - 3, 'a') + "|");
  // An end tag broken by a line end jams the scanner.
  EXPECT_EQ(Run("<p>x</p foo\n>", &doc), kMarkupScannerFailed);
  // A stop request after the first end tag finishes what was compiled.
  BrowserDevOps ops = browser_DevOps();
  // Returning 0 is the stop request. The hook stays in force once installed, so the compiles that
  // must run to their end come before it.
  ops.DevCheckInterrupt = [](int) { return 0; };
  browser_InstallDevOps(ops);
  ASSERT_EQ(Run("<p>a</p><p>b</p>", &doc), 0);
  EXPECT_EQ(Tree(doc), "html(p(a))");
}

TEST_F(Compile, LongDocumentsGrowEveryBuffer) {
  std::string source = "<wml><card>";
  for (int i = 0; i < 400; ++i) source += "<p>line " + std::to_string(i) + " <b>bold</b></p>";
  source += "</card></wml>";
  std::string doc;
  ASSERT_EQ(Run(source, &doc), 0);
  std::string tree = Tree(doc);
  EXPECT_EQ(tree.substr(0, 30), "html(card(p(line 0 b(bold))p(l");
  // The four closing parentheses belong to b, p, card and the root.
  EXPECT_EQ(tree.substr(tree.size() - 19), "line 399 b(bold))))");
  // Many open elements at once.
  std::string deep;
  for (int i = 0; i < 250; ++i) deep += "<div>";
  ASSERT_EQ(Run(deep + "x", &doc), 0);
  // None of the 250 div elements has an end tag, so the compiler closes them itself; the root
  // makes it 251.
  EXPECT_EQ(Tree(doc), "html(" + [] {
    std::string s;
    for (int i = 0; i < 250; ++i) s += "div(";
    return s + "x" + std::string(251, ')');
  }());
}

}  // namespace

namespace {

// Loose HTML pages compiled here have the element tree that libxml2's HTML
// parser (xmllint --html) reads, where HTML 4.01's implied closes and ours
// agree.
TEST_F(Compile, HtmlCorpusAgainstXmllint) {
  // TokenName knows only a few elements, so the names for these pages are built from the element
  // list, with the token taken from the compiler's own lookup.
  std::map<uint8_t, std::string> names;
  std::ifstream rows(HS_MARKUP_ELEMENTS);
  std::string line;
  while (std::getline(rows, line)) {
    std::istringstream fields(line);
    std::string kind, name;
    if (!(fields >> kind >> name) || kind != "token" || name.find(':') != std::string::npos) continue;
    const MarkupElementRow* row = MarkupTokenElementLookup(name.data(), name.size());
    ASSERT_NE(row, nullptr) << name;
    names[row->token] = name;
  }
  // Set after the loop so that the root is called html whatever a row has stored for its token.
  names[kMarkupRootToken] = "html";
  const char* pages[] = {"lists", "paragraphs", "deflist", "tables", "forms", "inline"};
  for (const char* page : pages) {
    std::string path = std::string(HS_HTML_CORPUS) + "/" + page + ".html";
    std::ifstream in(path);
    std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A page that cannot be opened also reads as empty and stops the test here.
    ASSERT_FALSE(source.empty()) << path;
    std::string doc;
    ASSERT_EQ(Run(source, &doc), 0) << page;
    std::string ours = Tree(doc, &names);
    ASSERT_EQ(ours.substr(0, 5), "html(") << page;
    // Removes html( and its closing parenthesis, 6 characters in all: html(p(x)) has 10, and the 4
    // from position 5 on are p(x).
    ours = ours.substr(5, ours.size() - 6);
    // The parser's complaints about loose markup go to standard error and are thrown away; only
    // the tree is compared.
    std::string theirs =
        Shell("xmllint --html --xmlout " + path + " 2>/dev/null | python3 " + HS_HTML_TREE);
    EXPECT_EQ(ours, theirs) << page;
  }
}

}  // namespace
