// libFuzzer target: "wtai://wp/" tails, "tel:" and "mailto:" addresses
// from pages, through the WTAI parameter reader, the three WTAI forms and
// the two address parsers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/browser/builtin/wtai.h"
#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/util/var_list.h"

namespace {
// Gives page address text to the WTAI parameter reader, the WTAI forms and the telephone and mail
// parsers. They run on this one heap, set up once, so the handles made for an input are released
// before it ends. Traps check parameter sizes, the forms' result codes and the characters kept in
// a telephone number.
std::vector<uint32_t> heap(256 * 1024 / 4);
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  BrowserEarlyGlobalsClear();
  browser_early_globals.apiDepth = 1;
  MemCreateHeap(heap.data(), 256 * 1024);
  BrowserDevOps ops;
  ops.DevCall = [](const char* number, const char*, const char*, const char*) {
    // The outcome depends on the number's length, so inputs reach both: "12" returns 1, "123" and
    // null return 0.
    return number != nullptr && std::strlen(number) % 2 == 0 ? 1 : 0;
  };
  ops.DevAddrbookOpen = [] { return 0; };
  ops.DevAddrbookWrite = [](const char*, const char*) { return 0; };
  browser_InstallDevOps(ops);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size < 2048 ? size : 2048);
  const char* tail = text.c_str();
  for (int count = 0; count <= 3; ++count) {
    HZN32MID params[3] = {};
    // The handles are read and released only when the parse succeeds.
    if (WtaiParseParams(tail, count, params)) {
      for (int i = 0; i < count; ++i) {
        const char* p = static_cast<const char*>(HZN32GetMIDData(params[i]));
        // The block must hold the string and its terminator exactly: "12" needs 3 bytes.
        if (std::strlen(p) + 1 != HZN32GetMIDSize(params[i])) __builtin_trap();
        HZN32MemDecUseCount(params[i]);
      }
    }
  }
  HZN32MID vars = VarListNew();
  int16_t results[] = {WTAIMakeCall(tail, vars), WTAISendDTMF(tail, vars), WTAIAddPBEntry(tail, vars)};
  for (int16_t r : results) {
    if (r != 0 && r != -1 && r != -200) __builtin_trap();
  }
  HZN32MemDecUseCount(vars);
  TelAddress tel = TelParse(tail);
  for (char c : tel.number) {
    if (std::strchr("+.)(-0123456789ABCDabcd*#pPwW", c) == nullptr) __builtin_trap();
  }
  MailtoAddress mail = MailtoParse(tail);
  (void)mail;
  return 0;
}
