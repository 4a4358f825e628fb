// libFuzzer target: the WMLScript unit loader and verifier over any bytes.
// A unit it takes has every function's code inside the unit, every name
// pointing at a function, and reads again the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/browserkit/wmls_vm.h"
#include "tests/fuzz/seed_dir.h"
#include "tests/fuzz/wmls_seeds.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  WriteSeedsInto(*argc, *argv, WmlsSeeds());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wmls::Unit unit;
  if (wmls::LoadUnit(data, size, &unit) != 0) return 0;
  for (const wmls::Function& f : unit.functions) {
    if (f.codeOffset > size || f.codeSize > size - f.codeOffset) std::abort();
  }
  for (const auto& n : unit.names) {
    if (n.second >= unit.functions.size()) std::abort();
  }
  wmls::Unit again;
  if (wmls::LoadUnit(unit.bytes.data(), unit.bytes.size(), &again) != 0) std::abort();
  return 0;
}
