// mccasm: assembles screen-script sources into a script image, checks it
// against the opcodes the look engine builds, and writes the image as a
// file or as a C++ source.
//   mccasm [-o IMAGE] [--cpp FILE --symbol NAME] [--no-validate] SOURCE...
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "handset_app/MMI/look/srce/interpreter/lk_script_image.h"
#include "tools/mccasm/mcc_asm.h"

int main(int argc, char** argv) {
  std::string out_image, out_cpp, symbol = "ga_lk_ScriptImage";
  bool validate = true;
  std::vector<MccSource> sources;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-o" && i + 1 < argc) {
      out_image = argv[++i];
    } else if (a == "--cpp" && i + 1 < argc) {
      out_cpp = argv[++i];
    } else if (a == "--symbol" && i + 1 < argc) {
      symbol = argv[++i];
    } else if (a == "--no-validate") {
      validate = false;
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "usage: mccasm [-o IMAGE] [--cpp FILE --symbol NAME] [--no-validate] SOURCE...\n");
      return 2;
    } else {
      std::ifstream in(a);
      if (!in) {
        std::fprintf(stderr, "mccasm: cannot read %s\n", a.c_str());
        return 1;
      }
      std::ostringstream text;
      text << in.rdbuf();
      sources.push_back(MccSource{a, text.str()});
    }
  }
  std::vector<uint8_t> image;
  std::vector<std::string> problems;
  bool ok = MccAssemble(sources, &image, &problems);
  if (ok) {
    std::string error;
    const LkScriptImage* loaded = lk_LoadScriptImage(image.data(), image.size(), &error);
    if (loaded == nullptr) {
      problems.push_back("image refused by the loader: " + error);
      ok = false;
    } else if (validate && !MccValidate(*loaded, &problems)) {
      ok = false;
    }
  }
  for (const std::string& p : problems) std::fprintf(stderr, "%s\n", p.c_str());
  if (!ok) return 1;
  if (!out_image.empty()) {
    std::ofstream o(out_image, std::ios::binary);
    o.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!o) return 1;
  }
  if (!out_cpp.empty()) {
    std::ofstream o(out_cpp);
    o << MccImageAsCpp(image, symbol);
    if (!o) return 1;
  }
  return 0;
}
