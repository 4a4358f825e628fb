// Prints the instructions of a compiled unit as the interpreter decodes
// them: "function address mnemonic [target]" a line, for the comparison
// with wmlsdasm.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/browserkit/wmls_vm.h"

namespace {

// The opcode is the index into the table, so the order of the names must not change: 9 gives
// "call" and 60 gives "debug". Anything higher prints as "?".
const char* Name(uint8_t op) {
  static const char* const kNames[] = {
      "", "jump_fw", "jump_fw_w", "jump_bw", "jump_bw_w", "tjump_fw", "tjump_fw_w", "tjump_bw", "tjump_bw_w", "call",
      "call_lib", "call_lib_w", "call_url", "call_url_w", "load_var", "store_var", "incr_var", "decr_var", "load_const",
      "load_const_w", "const_0", "const_1", "const_m1", "const_es", "const_invalid", "const_true", "const_false", "incr",
      "decr", "add_asg", "sub_asg", "uminus", "add", "sub", "mul", "div", "idiv", "rem", "b_and", "b_or", "b_xor",
      "b_not", "b_lshift", "b_rsshift", "b_rszshift", "eq", "le", "lt", "ge", "gt", "ne", "not", "scand", "scor",
      "tobool", "pop", "typeof", "isvalid", "return", "return_es", "debug"};
  return op < sizeof kNames / sizeof kNames[0] ? kNames[op] : "?";
}

}  // namespace

// Exits with 2 on a wrong argument count, 1 when the unit is refused, and 0 after a full listing.
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  wmls::Unit unit;
  if (wmls::LoadUnit(bytes.data(), bytes.size(), &unit) != 0) {
    std::fprintf(stderr, "refused\n");
    return 1;
  }
  for (size_t f = 0; f < unit.functions.size(); ++f) {
    const uint8_t* code = unit.bytes.data() + unit.functions[f].codeOffset;
    size_t size = unit.functions[f].codeSize;
    // Addresses count from the start of each function's code and print in hexadecimal. The decoded
    // length is what moves pc on, so it must not be zero or the loop would not end.
    for (size_t pc = 0; pc < size;) {
      wmls::Instruction i = wmls::DecodeInstruction(code, size, pc);
      std::printf("%zu %zx %s", f, pc, Name(i.op));
      // A negative target marks an instruction that does not jump, so the column is left out.
      if (i.target >= 0) std::printf(" %lx", i.target);
      std::printf("\n");
      pc += i.length;
    }
  }
  return 0;
}
