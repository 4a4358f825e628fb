// Prints the rules the CSS engine keeps from a style sheet file, and the
// first import address, for the comparison with python3-tinycss2: records
// end in 0x1E, their fields are parted by 0x1F (values may hold tabs and
// line breaks).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/browserkit/css_engine.h"

namespace {

std::string Selector(const CssSelector& s) {
  std::string out;
  for (const CssCompound& c : s.compounds) {
    if (c.combinator == ' ') out += " ";
    if (c.combinator == '>') out += " > ";
    out += c.tag.empty() ? "*" : c.tag;
    if (!c.id.empty()) out += "#" + c.id;
    for (const std::string& k : c.classes) out += "." + k;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::ifstream in(argv[1], std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  CssCollection sheets;
  sheets.ParseSheet(text.data(), text.size());
  std::string url;
  if (CssFirstImportUrl(text.data(), text.size(), &url)) std::printf("IMPORT\x1f%s\x1e", url.c_str());
  for (const CssRule& r : sheets.Rules()) {
    std::string sel;
    for (const CssSelector& s : r.selectors) sel += (sel.empty() ? "" : ", ") + Selector(s);
    std::printf("RULE\x1f%s\x1e", sel.c_str());
    for (const CssDeclaration& d : r.declarations)
      std::printf("DECL\x1f%s\x1f%s\x1f%d\x1e", CssTableName(d.property), d.value.c_str(), d.important ? 1 : 0);
  }
  return 0;
}
