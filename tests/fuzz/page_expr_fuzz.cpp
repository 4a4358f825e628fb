// libFuzzer target: the page expression language over arbitrary texts
// (evaluation, vectors, integers, the visual encoding) with a few store
// keys, seeded with expressions of every token kind.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/navbase/store_keys.h"
#include "handset_app/browser/script/expr.h"
#include "tests/fuzz/seed_dir.h"

namespace {
std::map<std::string, std::string>& Keys() {
  // Each value ends in a NUL counted in its length ("1\0" is 2 bytes), but Get passes c_str(), so
  // the text handed over stops before it. The value of ui:a!y is itself an expression that names
  // ui:a!x.
  static std::map<std::string, std::string> keys{{"ui:a!x", std::string("1\0", 2)}, {"ui:a!y", std::string("(>ui:a!x)\0", 10)},
                                                 {"ui:b", std::string("{wml}\0", 6)}};
  return keys;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // Static, because the heap is set up in this area once and serves the inputs that run after this
  // function has returned.
  static std::vector<uint32_t> heap(256 * 1024 / 4);
  browser_early_globals.apiDepth = 1;
  HZN32InitHeap(heap.data(), 256 * 1024);
  BrowserStoreKeyOps ops{};
  // Set and Delete answer -1 and leave Keys() alone, so no input can change the keys that the next
  // one sees.
  ops.Set = [](const char*, HZN32MID) { return -1; };
  ops.Get = [](const char* key) -> HZN32MID {
    auto it = Keys().find(key);
    return it == Keys().end() ? kNoMID : MemNewStringMID(it->second.c_str());
  };
  ops.Delete = [](const char*) { return -1; };
  // The count must agree with the x and y of ChildName and with the ui:a! entries of Keys().
  ops.Count = [](const char* key, char) { return std::string(key) == "ui:a" ? 2 : 0; };
  ops.ChildName = [](const char* key, char, int index) -> HZN32MID {
    if (std::string(key) != "ui:a" || index < 0 || index > 1) return kNoMID;
    return MemNewStringMID(index == 0 ? "x" : "y");
  };
  ops.Commit = [](const char*) { return 0; };
  browser_InstallStoreKeys(ops);
  WriteSeedsInto(*argc, *argv,
                 {"(:add 2, 3)", "(:index (a, b, c), 1)", "x[(:mul 1, 2)]y", "^41^#0042", "(:count ui:a!)",
                  "(:cond (:eq (>ui:a!x), 1), yes, no)", "(:index (=(a, b)(c, d)), 3)", "{wml}(>ui:b)",
                  "(:index ui:a>~!, 0)", "(:range 1, 2147483647)", "'q' \"r\" (:no (>k))"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  ExprContext context;
  std::string out;
  expr::Evaluate(&context, text, &out);
  int32_t value = 0;
  expr::EvalInt(&context, text, &value);
  int32_t count = expr::VectorCount(&context, text);
  // An expression such as (:range 1, 2147483647) can announce a huge count, so at most eight
  // elements are read. A count of zero or below skips the loop.
  for (int32_t i = 0; i < count && i < 8; ++i) {
    std::string element;
    if (expr::VectorElement(&context, text, i, &element)) expr::Evaluate(&context, element, &out);
  }
  // A text of printable bytes, LF and CR evaluates back from its visual
  // encoding.
  bool printable = true;
  // Without the cast, a byte such as 0xC3 would be negative where char is signed and would fail
  // the test. A tab fails it; an empty text counts as printable.
  for (char c : text) printable = printable && (static_cast<unsigned char>(c) >= 0x20 || c == '\n' || c == '\r');
  if (printable && (!expr::Evaluate(&context, expr::EncodeVisual(text), &out) || out != text)) {
    // %s shows the whole text, since one holding a NUL is not printable and does not get here.
    fprintf(stderr, "not evaluated back: [%s]\n", text.c_str());
    abort();
  }
  ExprCacheReset();
  return 0;
}
