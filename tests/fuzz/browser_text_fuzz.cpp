// libFuzzer target: the browser kit's date, colour and query texts, its
// tokenizer, and the WAP
// text services' decoders, over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "handset_app/WAP/wctr/text_services.h"
#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/util/colour.h"
#include "handset_app/browser/core/util/kit_time.h"
#include "handset_app/browser/core/util/pbuf.h"
#include "handset_app/browser/core/util/var_list.h"

// Feeds the same bytes to the date, colour, query and tokenizer code and then to the character set
// converters. The heap is set up once, before the first input. Two results are checked by a trap:
// the size of a parsed query list, and the length a conversion writes against the length measured
// for it.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static std::vector<uint32_t> heap(128 * 1024 / 4);
  browser_early_globals.apiDepth = 1;
  HZN32InitHeap(heap.data(), 128 * 1024);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  TimeRec rec;
  if (TimeParse(text.c_str(), &rec) == 0) {
    char out[64];
    TimeFormat(out, sizeof out, "%a, %d %b %Y %H:%M:%S %Z", &rec, 0);
  }
  TimeParseSeconds(text.c_str());
  uint32_t colour = 0;
  ColorParse(text.c_str(), &colour);
  // The tokenizer: the first bytes up to a zero are the delimiters.
  std::string delimiters(text.c_str());
  // The bytes ",;", a zero and "a,b" give the delimiters ",;" and the rest "a,b"; without a zero
  // the rest is empty.
  std::string rest = delimiters.size() < text.size() ? text.substr(delimiters.size() + 1) : std::string();
  Tokenizer tok;
  TokenizerInit(&tok, rest.c_str(), delimiters.c_str());
  for (int i = 0; i < 64 && TokenizerNext(&tok) != nullptr; ++i) {
  }
  TokenizerFree(&tok);
  // The parser gets a writable pointer, so it works on a copy and leaves text alone.
  std::string query = text;
  HZN32MID list = VarListParseQuery(kNoMID, query.data());
  if (list != kNoMID) {
    if (HZN32GetMIDSize(list) > kVarListMaxBytes) __builtin_trap();
    HZN32FreeMID(list);
  }
  const uint8_t sets[] = {kSetGsm, kSetAscii, kSetLatin1, kSetUtf8, 2};
  for (uint8_t from : sets) {
    for (uint8_t to : sets) {
      size_t n = wui_MeasureText(data, size, from, to);
      // The extra byte keeps out.data() a real pointer when the measured length is 0.
      std::vector<uint8_t> out(n + 1);
      size_t written = 0;
      wui_ConvertText(data, size, from, out.data(), &written, to);
      if (written != n) __builtin_trap();
    }
  }
  return 0;
}
