// libFuzzer target: the CSS engine's tokenizer, sheet parser, import reader
// and declaration lists over any bytes, then the cascade of the parsed rules
// over a small fixed document. Every token's source range lies inside the
// input and follows the one before.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/browserkit/css_engine.h"
#include "tests/fuzz/seed_dir.h"

namespace {

// A chain of 11 elements below a root, tags and classes taken in turn.
constexpr uint32_t kElements = 12;
const char* const kTags[] = {"html", "body", "div", "p", "a", "span", "td"};
const char* const kClasses[] = {"x", "y z", "", "note"};

CssDocument Document() {
  CssDocument d;
  d.parent = [](void*, uint32_t e) { return e > 1 ? e - 1 : 0u; };
  d.tagName = [](void*, uint32_t e, std::string* name) {
    *name = kTags[e % 7];
    return true;
  };
  d.attribute = [](void*, uint32_t e, const char* name, int, std::string* value) {
    std::string n = name;
    if (n == "class") *value = kClasses[e % 4];
    else if (n == "id") *value = "e" + std::to_string(e);
    else if (n == "style" && e % 5 == 0) *value = "color: red; float: left !important";
    else if (n == "width" && e % 3 == 0) *value = "10";
    else return false;
    return true;
  };
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  WriteSeedsInto(*argc, *argv,
                 {"@import url(a.css); p.note > a#e4 { color: blue !important; width: 2px } div p { float: inherit }",
                  "@media handheld, print { body * { font-weight: bold } } a:link { color: red }",
                  "p { font-family: 'x\\'y', \\66 oo; background-image: url( i.png ) } <!-- s { x: y } -->",
                  "b { color: red; @page x { margin: 0 } width: calc(1px + (2px)) } /* open"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  size_t last = 0;
  for (const CssToken& t : CssTokenize(text, size)) {
    if (t.start < last || t.end <= t.start || t.end > size) std::abort();
    last = t.end;
  }
  std::string url;
  CssFirstImportUrl(text, size, &url);
  for (const CssDeclaration& d : CssParseDeclarations(text, size))
    if (d.property < kCssFirstProperty || d.property > kCssLastProperty || d.value.empty()) std::abort();
  CssCollection sheets;
  sheets.ParseSheet(text, size);
  CssDocument doc = Document();
  for (uint32_t e = 1; e <= kElements; e += 4) {
    for (int id : {2, 6, 19, 42, 138}) {
      std::string v;
      sheets.Lookup(doc, e, id, &v);
    }
  }
  return 0;
}
