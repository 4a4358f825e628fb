// libwbxml2's wbxml2xml reading of a compiled WML document.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <stdlib.h>

namespace builtin_test {

// An empty string stands for failure, whether the folder can't be made or the converter exits
// nonzero.
inline std::string Decompile(const std::string& wbxml) {
  char dir[] = "/tmp/wax_XXXXXX";
  if (mkdtemp(dir) == nullptr) return {};
  const std::string in = std::string(dir) + "/in.wbxml", out = std::string(dir) + "/out.xml";
  // The unnamed stream closes at the end of this statement, so the bytes are in the file before
  // the converter runs.
  std::ofstream(in, std::ios::binary) << wbxml;
  std::string xml;
  if (std::system(("wbxml2xml -l WML13 -i 0 -o " + out + " " + in + " >/dev/null 2>&1").c_str()) == 0) {
    std::ifstream f(out);
    xml.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  std::remove(in.c_str());
  std::remove(out.c_str());
  std::remove(dir);
  return xml;
}

}  // namespace builtin_test
