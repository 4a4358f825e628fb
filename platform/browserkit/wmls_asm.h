// A small assembler of WMLScript units, for units the compiler would never
// write: mnemonics with numeric operands, raw bytes, and fields that may
// be set to any value (code size, counts, string lengths).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wmls {

struct AsmFunction {
  std::string name;  // empty: not in the name table
  uint8_t args = 0;
  uint8_t locals = 0;
  // Mnemonics as the disassembler prints them ("load_var_s 2", "call_lib 2 4",
  // "jump_bw_s 3"), separated by ";", or ".byte N" for a raw byte.
  std::string code;
  int64_t sizeOverride = -1;  // the stored FunctionSize, when >= 0
};

struct AsmConstant {
  uint8_t type = 4;  // as stored
  int32_t i = 0;
  float f = 0;
  std::string s;
  int64_t lengthOverride = -1;
};

struct AsmUnit {
  uint8_t version = 1;
  uint16_t charset = 106;
  std::vector<AsmConstant> constants;
  std::vector<std::pair<uint8_t, std::vector<uint16_t>>> pragmas;  // type and operand indexes
  std::vector<AsmFunction> functions;
  int64_t codeSizeOverride = -1;
  int functionCountOverride = -1;
};

// Assembles a unit; false (with the bad line in *error) when a mnemonic
// does not read.
bool Assemble(const AsmUnit& unit, std::vector<uint8_t>* out, std::string* error = nullptr);
// The code bytes of one mnemonic text.
bool AssembleCode(const std::string& text, std::vector<uint8_t>* out, std::string* error = nullptr);

}  // namespace wmls
