// Seeds of the WMLScript fuzz targets: small units from the assembler.
#pragma once

#include <string>
#include <vector>

#include "platform/browserkit/wmls_asm.h"

// Assembles three small units that together cover a loop with mixed number types, library and URL
// calls, and a local call with short-circuit logic. Their bytes become the seeds, in order.
inline std::vector<std::string> WmlsSeeds() {
  std::vector<wmls::AsmUnit> units(3);
  units[0].constants = {{0, 3, 0, "", -1}, {4, 0, 0, "a,b", -1}, {3, 0, 2.5f, "", -1}};
  // The local counts 0, 1, 2 and the loop ends when it reaches constant 0, the integer 3; the
  // argument plus 2.5 is then returned.
  units[0].functions = {{"f", 1, 1,
                         "const_0; store_var_s 1; load_var_s 1; load_const_s 0; lt; tjump_fw_s 4; load_var_s 1;"
                         "incr_var_s 1; pop; jump_bw_s 7; load_var_s 0; load_const_s 2; add; return", -1}};
  units[1].constants = {{4, 0, 0, "x.wmlsc", -1}, {4, 0, 0, "g", -1}, {4, 0, 0, "next", -1}, {4, 0, 0, ";", -1}};
  units[1].pragmas = {{0, {2}}, {1, {0}}};
  units[1].functions = {{"go", 0, 0, "load_const_s 2; call_lib 2 4; pop; const_1; call_url 0 1 1; return", -1},
                        {"", 2, 0, "load_var_s 0; load_var_s 1; load_const_s 3; call_lib 7 2; return", -1}};
  units[2].constants = {{4, 0, 0, "%5d", -1}};
  units[2].functions = {{"h", 0, 0, "load_const_s 0; const_m1; call_lib 15 2; call_s 1; return", -1},
                        {"k", 1, 0, "load_var_s 0; scand; tjump_fw_s 2; const_true; tobool; return", -1}};
  std::vector<std::string> seeds;
  for (const wmls::AsmUnit& u : units) {
    std::vector<uint8_t> bytes;
    // A unit that does not assemble is left out, so the list may be shorter.
    if (wmls::Assemble(u, &bytes)) seeds.emplace_back(bytes.begin(), bytes.end());
  }
  return seeds;
}
