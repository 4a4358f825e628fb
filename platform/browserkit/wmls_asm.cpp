#include "platform/browserkit/wmls_asm.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace wmls {

namespace {

void Mb(uint64_t v, std::vector<uint8_t>* out) {
  uint8_t tmp[10];
  int n = 0;
  do {
    tmp[n++] = static_cast<uint8_t>(v & 0x7f);
    v >>= 7;
  } while (v != 0);
  while (n > 0) {
    --n;
    out->push_back(static_cast<uint8_t>(tmp[n] | (n > 0 ? 0x80 : 0)));
  }
}

struct Mnemonic {
  const char* name;
  uint8_t base;
  int form;  // 0 none; 1 u8; 2 u16; 3 u8 u8; 4 u8 u16; 5 u8 u8 u8; 6 u16 u16 u8; 7 short (base | n)
  uint8_t shortMax;
};

constexpr Mnemonic kOps[] = {
    {"jump_fw_s", 0x80, 7, 31}, {"jump_bw_s", 0xa0, 7, 31}, {"tjump_fw_s", 0xc0, 7, 31}, {"load_var_s", 0xe0, 7, 31},
    {"store_var_s", 0x40, 7, 15}, {"load_const_s", 0x50, 7, 15}, {"call_s", 0x60, 7, 7}, {"incr_var_s", 0x70, 7, 7},
    {"jump_fw", 0x01, 1, 0}, {"jump_fw_w", 0x02, 2, 0}, {"jump_bw", 0x03, 1, 0}, {"jump_bw_w", 0x04, 2, 0},
    {"tjump_fw", 0x05, 1, 0}, {"tjump_fw_w", 0x06, 2, 0}, {"tjump_bw", 0x07, 1, 0}, {"tjump_bw_w", 0x08, 2, 0},
    {"call", 0x09, 1, 0}, {"call_lib", 0x0a, 3, 0}, {"call_lib_w", 0x0b, 4, 0}, {"call_url", 0x0c, 5, 0},
    {"call_url_w", 0x0d, 6, 0}, {"load_var", 0x0e, 1, 0}, {"store_var", 0x0f, 1, 0}, {"incr_var", 0x10, 1, 0},
    {"decr_var", 0x11, 1, 0}, {"load_const", 0x12, 1, 0}, {"load_const_w", 0x13, 2, 0}, {"const_0", 0x14, 0, 0},
    {"const_1", 0x15, 0, 0}, {"const_m1", 0x16, 0, 0}, {"const_es", 0x17, 0, 0}, {"const_invalid", 0x18, 0, 0},
    {"const_true", 0x19, 0, 0}, {"const_false", 0x1a, 0, 0}, {"incr", 0x1b, 0, 0}, {"decr", 0x1c, 0, 0},
    {"add_asg", 0x1d, 1, 0}, {"sub_asg", 0x1e, 1, 0}, {"uminus", 0x1f, 0, 0}, {"add", 0x20, 0, 0},
    {"sub", 0x21, 0, 0}, {"mul", 0x22, 0, 0}, {"div", 0x23, 0, 0}, {"idiv", 0x24, 0, 0}, {"rem", 0x25, 0, 0},
    {"b_and", 0x26, 0, 0}, {"b_or", 0x27, 0, 0}, {"b_xor", 0x28, 0, 0}, {"b_not", 0x29, 0, 0},
    {"b_lshift", 0x2a, 0, 0}, {"b_rsshift", 0x2b, 0, 0}, {"b_rszshift", 0x2c, 0, 0}, {"eq", 0x2d, 0, 0},
    {"le", 0x2e, 0, 0}, {"lt", 0x2f, 0, 0}, {"ge", 0x30, 0, 0}, {"gt", 0x31, 0, 0}, {"ne", 0x32, 0, 0},
    {"not", 0x33, 0, 0}, {"scand", 0x34, 0, 0}, {"scor", 0x35, 0, 0}, {"tobool", 0x36, 0, 0}, {"pop", 0x37, 0, 0},
    {"typeof", 0x38, 0, 0}, {"isvalid", 0x39, 0, 0}, {"return", 0x3a, 0, 0}, {"return_es", 0x3b, 0, 0},
    {"debug", 0x3c, 0, 0},
};

}  // namespace

bool AssembleCode(const std::string& text, std::vector<uint8_t>* out, std::string* error) {
  std::stringstream all(text);
  std::string line;
  while (std::getline(all, line, ';')) {
    std::stringstream ls(line);
    std::string name;
    if (!(ls >> name)) continue;
    std::vector<long> operands;
    std::string word;
    while (ls >> word) {
      char* end = nullptr;
      long v = std::strtol(word.c_str(), &end, 0);
      if (end == word.c_str() || *end != '\0') {
        if (error) *error = line;
        return false;
      }
      operands.push_back(v);
    }
    if (name == ".byte") {
      for (long b : operands) out->push_back(static_cast<uint8_t>(b));
      continue;
    }
    const Mnemonic* m = nullptr;
    for (const Mnemonic& k : kOps) {
      if (name == k.name) m = &k;
    }
    static const size_t kCounts[] = {0, 1, 1, 2, 2, 3, 3, 1};
    if (m == nullptr || operands.size() != kCounts[m->form] || (m->form == 7 && (operands[0] < 0 || operands[0] > m->shortMax))) {
      if (error) *error = line;
      return false;
    }
    auto u8 = [&](long x) { out->push_back(static_cast<uint8_t>(x)); };
    auto u16 = [&](long x) { u8(x >> 8); u8(x); };
    switch (m->form) {
      case 0: u8(m->base); break;
      case 1: u8(m->base); u8(operands[0]); break;
      case 2: u8(m->base); u16(operands[0]); break;
      case 3: u8(m->base); u8(operands[0]); u8(operands[1]); break;
      case 4: u8(m->base); u8(operands[0]); u16(operands[1]); break;
      case 5: u8(m->base); u8(operands[0]); u8(operands[1]); u8(operands[2]); break;
      case 6: u8(m->base); u16(operands[0]); u16(operands[1]); u8(operands[2]); break;
      default: u8(m->base | operands[0]); break;
    }
  }
  return true;
}

bool Assemble(const AsmUnit& unit, std::vector<uint8_t>* out, std::string* error) {
  std::vector<uint8_t> body;
  Mb(unit.constants.size(), &body);
  Mb(unit.charset, &body);
  for (const AsmConstant& c : unit.constants) {
    body.push_back(c.type);
    switch (c.type) {
      case 0: body.push_back(static_cast<uint8_t>(c.i)); break;
      case 1: body.push_back(static_cast<uint8_t>(c.i >> 8)); body.push_back(static_cast<uint8_t>(c.i)); break;
      case 2: case 3: {
        uint32_t bits;
        if (c.type == 2) bits = static_cast<uint32_t>(c.i); else std::memcpy(&bits, &c.f, 4);
        for (int k = 3; k >= 0; --k) body.push_back(static_cast<uint8_t>(bits >> (8 * k)));
        break;
      }
      case 4: case 6:
        Mb(c.lengthOverride >= 0 ? static_cast<uint64_t>(c.lengthOverride) : c.s.size(), &body);
        body.insert(body.end(), c.s.begin(), c.s.end());
        break;
      default: break;
    }
  }
  Mb(unit.pragmas.size(), &body);
  for (const auto& p : unit.pragmas) {
    body.push_back(p.first);
    for (uint16_t k : p.second) Mb(k, &body);
  }
  body.push_back(static_cast<uint8_t>(unit.functionCountOverride >= 0 ? unit.functionCountOverride : static_cast<int>(unit.functions.size())));
  uint8_t named = 0;
  for (const AsmFunction& f : unit.functions) named += f.name.empty() ? 0 : 1;
  body.push_back(named);
  for (size_t k = 0; k < unit.functions.size(); ++k) {
    const AsmFunction& f = unit.functions[k];
    if (f.name.empty()) continue;
    body.push_back(static_cast<uint8_t>(k));
    body.push_back(static_cast<uint8_t>(f.name.size()));
    body.insert(body.end(), f.name.begin(), f.name.end());
  }
  for (const AsmFunction& f : unit.functions) {
    std::vector<uint8_t> code;
    if (!AssembleCode(f.code, &code, error)) return false;
    body.push_back(f.args);
    body.push_back(f.locals);
    Mb(f.sizeOverride >= 0 ? static_cast<uint64_t>(f.sizeOverride) : code.size(), &body);
    body.insert(body.end(), code.begin(), code.end());
  }
  out->clear();
  out->push_back(unit.version);
  Mb(unit.codeSizeOverride >= 0 ? static_cast<uint64_t>(unit.codeSizeOverride) : body.size(), out);
  out->insert(out->end(), body.begin(), body.end());
  return true;
}

}  // namespace wmls
