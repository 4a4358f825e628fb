// libFuzzer target: the WMLScript interpreter over any unit the verifier
// takes. Every function is called with invalid arguments and run within a
// bounded budget; host requests are answered with the empty string. No
// run may overflow the stack, read outside the code or loop unbounded.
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
  wmls::Interpreter vm;
  if (vm.Load(data, size) != 0) return 0;
  for (size_t k = 0; k < vm.unit().functions.size(); ++k) {
    wmls::Interpreter run;
    if (run.Load(data, size) != 0) std::abort();
    for (int a = 0; a < vm.unit().functions[k].args; ++a) run.Push(wmls::Value::Invalid());
    if (run.StartCall(static_cast<int>(k)) != 0) continue;
    for (int step = 0; step < 20; ++step) {
      int status = run.Run(500);
      if (status == wmls::kBudgetSpent) continue;
      if (status > 1 && status < wmls::kBudgetSpent) {
        if (run.Complete(wmls::Value::Str("")) != 0) break;
        continue;
      }
      break;
    }
    if (run.depth() > static_cast<size_t>(wmls::kDefaultStackSize)) std::abort();
  }
  return 0;
}
