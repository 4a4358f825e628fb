#include "platform/browserkit/wmls_vm.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace wmls {

namespace {

// Instruction opcodes of the 00XXXXXX class.
enum Op : uint8_t {
  // The values are the byte codes themselves, counted up from 0x01, so inserting or moving a name
  // changes the codes after it. kDebug has to stay last: Decode uses it (0x3C) as the upper bound.
  kJumpFw = 0x01, kJumpFwW, kJumpBw, kJumpBwW, kTjumpFw, kTjumpFwW, kTjumpBw, kTjumpBwW,
  kCall, kCallLib, kCallLibW, kCallUrl, kCallUrlW, kLoadVar, kStoreVar, kIncrVar, kDecrVar,
  kLoadConst, kLoadConstW, kConst0, kConst1, kConstM1, kConstEs, kConstInvalid, kConstTrue, kConstFalse,
  kIncr, kDecr, kAddAsg, kSubAsg, kUminus, kAdd, kSub, kMul, kDiv, kIdiv, kRem, kBAnd, kBOr, kBXor,
  kBNot, kBLshift, kBRsshift, kBRszshift, kEq, kLe, kLt, kGe, kGt, kNe, kNot, kScand, kScor, kTobool,
  kPop, kTypeof, kIsvalid, kReturn, kReturnEs, kDebug,
};

// A cursor over borrowed bytes that latches failure: a read past the end clears ok, yields zero
// and leaves pos alone, so several fields can be read before ok is tested once. pos stays at most
// n, which keeps n - pos from wrapping.
struct Reader {
  const uint8_t* p;
  size_t n;
  size_t pos = 0;
  bool ok = true;
  uint8_t U8() {
    if (pos >= n) { ok = false; return 0; }
    return p[pos++];
  }
  // Most significant byte first: 0xFF 0xFE gives 0xFFFE, which LoadUnit's cast to int16_t turns
  // into -2.
  uint32_t Be(int bytes) {
    uint32_t v = 0;
    for (int k = 0; k < bytes; ++k) v = (v << 8) | U8();
    return v;
  }
  // Multi-byte unsigned integer of at most `maxBytes` bytes.
  uint32_t Mb(int maxBytes, uint32_t limit) {
    // Seven bits come from each byte, and a clear top bit ends the number: 0x81 0x00 gives 1 * 128
    // + 0 = 128. Five bytes can carry 35 bits, so the sum is 64 bits wide and the limit is tested
    // before the cut to 32.
    uint64_t v = 0;
    for (int k = 0; k < maxBytes; ++k) {
      uint8_t b = U8();
      if (!ok) return 0;
      // A first byte of 0x80 would only add leading zeros, so padded forms are refused.
      if (k == 0 && b == 0x80) { ok = false; return 0; }
      v = (v << 7) | (b & 0x7f);
      if ((b & 0x80) == 0) {
        if (v > limit) ok = false;
        return static_cast<uint32_t>(v);
      }
    }
    ok = false;
    return 0;
  }
  bool Take(size_t len, std::string* out) {
    if (!ok || len > n - pos) { ok = false; return false; }
    out->assign(reinterpret_cast<const char*>(p + pos), len);
    pos += len;
    return true;
  }
};

struct LibEntry {
  uint16_t lib;
  uint8_t fn;
  uint8_t args;
};
// Lang 0, Float 1, String 2, URL 3, WMLBrowser 4, Dialogs 5, WTAI public 512.
constexpr LibEntry kLibs[] = {
    {0, 0, 1}, {0, 1, 2}, {0, 2, 2}, {0, 3, 1}, {0, 4, 1}, {0, 5, 1}, {0, 6, 1}, {0, 7, 0}, {0, 8, 0},
    {0, 9, 0}, {0, 10, 1}, {0, 11, 1}, {0, 12, 1}, {0, 13, 1}, {0, 14, 0},
    {1, 0, 1}, {1, 1, 1}, {1, 2, 1}, {1, 3, 2}, {1, 4, 1}, {1, 5, 1}, {1, 6, 0}, {1, 7, 0},
    {2, 0, 1}, {2, 1, 1}, {2, 2, 2}, {2, 3, 3}, {2, 4, 2}, {2, 5, 3}, {2, 6, 2}, {2, 7, 3},
    {2, 8, 3}, {2, 9, 4}, {2, 10, 4}, {2, 11, 1}, {2, 12, 1}, {2, 13, 2}, {2, 14, 1}, {2, 15, 2},
    {3, 0, 1}, {3, 1, 1}, {3, 2, 1}, {3, 3, 1}, {3, 4, 1}, {3, 5, 1}, {3, 6, 1}, {3, 7, 1},
    {3, 8, 0}, {3, 9, 0}, {3, 10, 2}, {3, 11, 1}, {3, 12, 1}, {3, 13, 2},
    {4, 0, 1}, {4, 1, 2}, {4, 2, 1}, {4, 3, 0}, {4, 4, 0}, {4, 5, 0}, {4, 6, 0},
    {5, 0, 2}, {5, 1, 3}, {5, 2, 1},
    {512, 0, 1}, {512, 1, 1}, {512, 2, 2},
};

// A digit may not come first: "_a1" passes, "1a" and the empty name do not.
bool ValidName(const std::string& s) {
  if (s.empty()) return false;
  for (size_t k = 0; k < s.size(); ++k) {
    unsigned char c = static_cast<unsigned char>(s[k]);
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    if (!letter && !(k > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

// One decoded instruction.
struct Insn {
  uint8_t op;     // the 00XXXXXX form
  uint32_t a = 0; // index or offset
  uint32_t b = 0;
  uint32_t c = 0;
  size_t length = 1;
  bool ok = true;
};

// pc must be below size, as the first byte is fetched unchecked. Short forms are folded into their
// long opcode, so later code needs no case for them. An operand byte past the end clears ok and
// reads as zero.
Insn Decode(const uint8_t* code, size_t size, size_t pc) {
  Insn in;
  uint8_t b = code[pc];
  auto byte = [&](size_t k) -> uint32_t {
    if (pc + k >= size) { in.ok = false; return 0; }
    return code[pc + k];
  };
  // Two bits of opcode and five of operand: 0x85 is kJumpFw with a = 5, 0xE3 is kLoadVar with a =
  // 3.
  if (b & 0x80) {
    in.a = b & 0x1f;
    switch ((b >> 5) & 3) {
      case 0: in.op = kJumpFw; break;
      case 1: in.op = kJumpBw; break;
      case 2: in.op = kTjumpFw; break;
      default: in.op = kLoadVar; break;
    }
    return in;
  }
  // One bit picks the opcode and four hold the index, so 0x53 is kLoadConst with a = 3.
  if ((b & 0xe0) == 0x40) {
    in.a = b & 0x0f;
    in.op = (b & 0x10) ? kLoadConst : kStoreVar;
    return in;
  }
  // Two bits of opcode and three of operand: 0x6A is kCallLib with function 2 and the library in
  // the next byte.
  if ((b & 0xe0) == 0x60) {
    in.a = b & 0x07;
    switch ((b >> 3) & 3) {
      case 0: in.op = kCall; break;
      case 1: in.op = kCallLib; in.b = byte(1); in.length = 2; break;
      case 2: in.op = kIncrVar; break;
      default: in.ok = false; in.op = 0; break;
    }
    return in;
  }
  in.op = b;
  switch (b) {
    case kJumpFw: case kJumpBw: case kTjumpFw: case kTjumpBw: case kCall: case kLoadVar: case kStoreVar:
    case kIncrVar: case kDecrVar: case kLoadConst: case kAddAsg: case kSubAsg:
      in.a = byte(1); in.length = 2; break;
    case kJumpFwW: case kJumpBwW: case kTjumpFwW: case kTjumpBwW: case kLoadConstW:
      in.a = (byte(1) << 8) | byte(2); in.length = 3; break;
    case kCallLib: in.a = byte(1); in.b = byte(2); in.length = 3; break;
    case kCallLibW: in.a = byte(1); in.b = (byte(2) << 8) | byte(3); in.length = 4; break;
    case kCallUrl: in.a = byte(1); in.b = byte(2); in.c = byte(3); in.length = 4; break;
    case kCallUrlW: in.a = (byte(1) << 8) | byte(2); in.b = (byte(3) << 8) | byte(4); in.c = byte(5); in.length = 6; break;
    default:
      if (b == 0 || b > kDebug) in.ok = false;
      break;
  }
  return in;
}

bool IsStringConst(const Unit& u, uint32_t k) {
  return k < u.constants.size() && (u.constants[k].type == 4 || u.constants[k].type == 5 || u.constants[k].type == 6);
}

// Stack effect (pops, pushes) and the jump target of an instruction.
int VerifyFunction(const Unit& u, const Function& f, int stackSize) {
  // Code is read from u.bytes and calls look into u.functions, so both must be complete before
  // this runs.
  const uint8_t* code = u.bytes.data() + f.codeOffset;
  size_t size = f.codeSize;
  unsigned vars = f.args + f.locals;
  // Arguments and locals share the stack with the operands: 2 arguments and 3 locals in a stack of
  // 75 leave 70 slots.
  if (static_cast<int>(vars) > stackSize) return kErrFormat;
  // Operand depth on entry to each offset, -1 while unvisited. The extra slot stands for the end
  // of the code, which a jump may target.
  std::vector<int> depthAt(size + 1, -1);
  std::vector<uint8_t> start(size + 1, 0);
  std::vector<Insn> insns;
  std::vector<size_t> at;
  // Decoding runs straight through, so even code that no path reaches must decode. Only the
  // offsets found here, and the end, can be jump targets.
  for (size_t pc = 0; pc < size;) {
    Insn in = Decode(code, size, pc);
    if (!in.ok) return kErrFormat;
    start[pc] = 1;
    insns.push_back(in);
    at.push_back(pc);
    pc += in.length;
  }
  start[size] = 1;
  // Static checks of each instruction.
  for (size_t k = 0; k < insns.size(); ++k) {
    // These checks must precede the flow below, which indexes u.functions and uses the library
    // argument count without testing again.
    const Insn& in = insns[k];
    switch (in.op) {
      case kLoadVar: case kStoreVar: case kIncrVar: case kDecrVar: case kAddAsg: case kSubAsg:
        if (in.a >= vars) return kErrFormat;
        break;
      case kLoadConst: case kLoadConstW:
        if (in.a >= u.constants.size()) return kErrFormat;
        break;
      case kCall:
        if (in.a >= u.functions.size()) return kErrFormat;
        break;
      case kCallLib: case kCallLibW:
        if (LibraryArgCount(static_cast<uint16_t>(in.b), static_cast<uint8_t>(in.a)) < 0) return kErrFormat;
        break;
      case kCallUrl: case kCallUrlW:
        if (!IsStringConst(u, in.a) || !IsStringConst(u, in.b) || !ValidName(u.constants[in.b].s)) return kErrFormat;
        break;
      default:
        break;
    }
  }
  // Depth flow over the instructions in order; jumps only go to starts.
  std::vector<size_t> work{0};
  // An offset joins the work list only when its depth is first set, so each is handled once and
  // loops in the code end.
  depthAt[0] = 0;
  auto indexOf = [&](size_t pc) {
    size_t lo = 0, hi = at.size();
    while (lo < hi) {
      size_t mid = (lo + hi) / 2;
      if (at[mid] < pc) lo = mid + 1; else hi = mid;
    }
    return lo;
  };
  // Records the depth at a target or, when another path got there first, demands the same depth. A
  // target beyond the end or inside an instruction fails.
  auto reach = [&](size_t target, int depth) -> bool {
    if (target > size || !start[target]) return false;
    if (depthAt[target] == -1) {
      depthAt[target] = depth;
      if (target < size) work.push_back(target);
      return true;
    }
    return depthAt[target] == depth;
  };
  if (size == 0) return 0;
  while (!work.empty()) {
    size_t pc = work.back();
    work.pop_back();
    const Insn& in = insns[indexOf(pc)];
    int d = depthAt[pc];
    int pops = 0, pushes = 0;
    bool falls = true;
    long target = -1;
    size_t next = pc + in.length;
    switch (in.op) {
      // Forward offsets count from the end of the jump, backward ones from its first byte: at pc
      // 10 a two-byte jump with a = 5 goes to 17, or back to 5.
      case kJumpFw: case kJumpFwW: target = static_cast<long>(next + in.a); falls = false; break;
      case kJumpBw: case kJumpBwW: target = static_cast<long>(pc) - static_cast<long>(in.a); falls = false; break;
      case kTjumpFw: case kTjumpFwW: pops = 1; target = static_cast<long>(next + in.a); break;
      case kTjumpBw: case kTjumpBwW: pops = 1; target = static_cast<long>(pc) - static_cast<long>(in.a); break;
      case kCall: pops = u.functions[in.a].args; pushes = 1; break;
      case kCallLib: case kCallLibW: pops = LibraryArgCount(static_cast<uint16_t>(in.b), static_cast<uint8_t>(in.a)); pushes = 1; break;
      case kCallUrl: case kCallUrlW: pops = static_cast<int>(in.c); pushes = 1; break;
      case kLoadVar: case kLoadConst: case kLoadConstW: case kConst0: case kConst1: case kConstM1: case kConstEs:
      case kConstInvalid: case kConstTrue: case kConstFalse: pushes = 1; break;
      case kStoreVar: case kAddAsg: case kSubAsg: case kPop: pops = 1; break;
      case kIncrVar: case kDecrVar: case kDebug: break;
      case kIncr: case kDecr: case kUminus: case kBNot: case kNot: case kTobool: case kTypeof: case kIsvalid:
        pops = 1; pushes = 1; break;
      case kScand: case kScor: pops = 1; pushes = 2; break;  // at most two, see below
      case kReturn: pops = 1; falls = false; break;
      case kReturnEs: falls = false; break;
      default: pops = 2; pushes = 1; break;  // binary operators
    }
    if (d < pops) return kErrFormat;
    int after = d - pops + pushes;
    if (in.op == kScand || in.op == kScor) {
      // Either the operand and false, or true alone; the jump that follows
      // takes the flag.
      if (static_cast<int>(vars) + d + 1 > stackSize) return kErrFormat;
      // The operator and its jump are handled as one step, because the depth between them depends
      // on the value tested.
      const Insn* n = nullptr;
      size_t ni = indexOf(pc) + 1;
      if (ni < insns.size()) n = &insns[ni];
      if (n == nullptr || !(n->op == kTjumpFw || n->op == kTjumpFwW || n->op == kTjumpBw || n->op == kTjumpBwW)) {
        return kErrFormat;
      }
      size_t nnext = next + n->length;
      long jt = (n->op == kTjumpFw || n->op == kTjumpFwW) ? static_cast<long>(nnext + n->a)
                                                           : static_cast<long>(next) - static_cast<long>(n->a);
      // With d = 1 the jump target is entered at depth 1 and the instruction after the jump at
      // depth 0.
      if (jt < 0 || !reach(static_cast<size_t>(jt), d)) return kErrFormat;  // operand kept
      if (!reach(nnext, d - 1)) return kErrFormat;                         // true consumed
      continue;
    }
    if (static_cast<int>(vars) + std::max(after, d) > stackSize) return kErrFormat;
    // -1 means no jump, but a backward offset larger than pc also comes out negative. Naming the
    // backward opcodes makes that case fail instead of passing as no jump.
    if (target >= 0 || in.op == kJumpBw || in.op == kJumpBwW || in.op == kTjumpBw || in.op == kTjumpBwW) {
      if (target < 0 || !reach(static_cast<size_t>(target), after)) return kErrFormat;
    }
    if (falls) {
      if (!reach(next, after)) return kErrFormat;
    }
  }
  // The end is reached only with an empty operand stack.
  if (depthAt[size] > 0) return kErrFormat;
  // An end still at -1 passes too: the paths all left through a return or kept looping.
  return 0;
}

bool Utf8Valid(const std::string& s) {
  size_t k = 0;
  while (k < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[k]);
    // n is the number of continuation bytes the lead byte asks for, with 9 marking a byte that
    // cannot lead. 0xC0 and 0xC1 are left out since they could only spell ASCII in two bytes.
    size_t n = c < 0x80 ? 0 : (c >= 0xc2 && c <= 0xdf) ? 1 : (c & 0xf0) == 0xe0 ? 2 : (c >= 0xf0 && c <= 0xf4) ? 3 : 9;
    if (n == 9 || k + n >= s.size() + (n == 0 ? 1 : 0) || (n > 0 && k + n > s.size() - 1)) return false;
    for (size_t j = 1; j <= n; ++j) {
      if ((static_cast<unsigned char>(s[k + j]) & 0xc0) != 0x80) return false;
    }
    k += n + 1;
  }
  return true;
}

}  // namespace

// pc must be below size. The target means something only when ok is set, and it is not compared
// with the bounds of the code.
Instruction DecodeInstruction(const uint8_t* code, size_t size, size_t pc) {
  Insn in = Decode(code, size, pc);
  Instruction out;
  out.op = in.op;
  out.a = in.a;
  out.b = in.b;
  out.c = in.c;
  out.length = in.length;
  out.ok = in.ok;
  switch (in.op) {
    case kJumpFw: case kJumpFwW: case kTjumpFw: case kTjumpFwW: out.target = static_cast<long>(pc + in.length + in.a); break;
    case kJumpBw: case kJumpBwW: case kTjumpBw: case kTjumpBwW: out.target = static_cast<long>(pc) - static_cast<long>(in.a); break;
    default: break;
  }
  return out;
}

int LibraryArgCount(uint16_t library, uint8_t function) {
  for (const LibEntry& e : kLibs) {
    if (e.lib == library && e.fn == function) return e.args;
  }
  return -1;
}

// The unit is built aside and moved into out at the very end, so a failure leaves out empty rather
// than half filled.
int LoadUnit(const uint8_t* data, size_t size, Unit* out, int stackSize) {
  *out = Unit{};
  if (data == nullptr || size < 2) return kErrFormat;
  Reader r{data, size};
  Unit u;
  u.version = r.U8();
  if (u.version != 0x01) return kErrFormat;
  uint32_t codeSize = r.Mb(5, UINT32_MAX);
  // The stated size must be exactly what follows it: in a 10-byte unit with a one-byte size field,
  // pos is 2 and the size must be 8.
  if (!r.ok || codeSize != size - r.pos) return kErrFormat;
  uint32_t nconst = r.Mb(3, 0xffff);
  u.charset = static_cast<uint16_t>(r.Mb(3, 0xffff));
  if (!r.ok) return kErrFormat;
  for (uint32_t k = 0; k < nconst && r.ok; ++k) {
    Constant c;
    c.type = r.U8();
    switch (c.type) {
      // The signed cast extends the sign, so the byte 0xFF becomes -1.
      case 0: c.i = static_cast<int8_t>(r.U8()); break;
      case 1: c.i = static_cast<int16_t>(r.Be(2)); break;
      case 2: c.i = static_cast<int32_t>(r.Be(4)); break;
      case 3: {
        uint32_t bits = r.Be(4);
        // The bit pattern is copied, not converted: 0x3F800000 becomes 1.0.
        std::memcpy(&c.f, &bits, 4);
        if (!std::isfinite(c.f)) return kErrFormat;
        break;
      }
      case 4: case 6: {
        uint32_t len = r.Mb(5, UINT32_MAX);
        if (!r.Take(len, &c.s)) return kErrFormat;
        // Type 6 text is kept as raw bytes, with no check of its encoding.
        if (c.type == 4 && !Utf8Valid(c.s)) return kErrFormat;
        break;
      }
      case 5: break;
      default: return kErrFormat;
    }
    u.constants.push_back(std::move(c));
  }
  uint32_t npragmas = r.Mb(3, 0xffff);
  for (uint32_t k = 0; k < npragmas && r.ok; ++k) {
    Pragma p;
    p.type = r.U8();
    int operands = p.type == 0 || p.type == 1 ? 1 : p.type == 2 ? 2 : p.type == 3 ? 3 : -1;
    if (operands < 0) return kErrFormat;
    uint16_t* slot[] = {&p.a, &p.b, &p.c};
    for (int j = 0; j < operands; ++j) {
      *slot[j] = static_cast<uint16_t>(r.Mb(3, 0xffff));
      if (r.ok && !IsStringConst(u, *slot[j])) return kErrFormat;
    }
    u.pragmas.push_back(p);
  }
  uint8_t nfuncs = r.U8();
  uint8_t nnames = r.U8();
  if (!r.ok || nfuncs == 0 || nnames > nfuncs) return kErrFormat;
  for (uint8_t k = 0; k < nnames && r.ok; ++k) {
    uint8_t index = r.U8();
    uint8_t len = r.U8();
    std::string name;
    if (!r.Take(len, &name) || index >= nfuncs || !ValidName(name)) return kErrFormat;
    // Neither a name nor an index may appear twice, so a function has at most one external name.
    for (const auto& e : u.names) {
      if (e.first == name || e.second == index) return kErrFormat;
    }
    u.names.emplace_back(std::move(name), index);
  }
  for (uint8_t k = 0; k < nfuncs && r.ok; ++k) {
    Function f;
    f.args = r.U8();
    f.locals = r.U8();
    f.codeSize = r.Mb(5, UINT32_MAX);
    if (!r.ok || f.codeSize > size - r.pos) return kErrFormat;
    f.codeOffset = r.pos;
    r.pos += f.codeSize;
    u.functions.push_back(f);
  }
  if (!r.ok || r.pos != size) return kErrFormat;
  // codeOffset counts from the start of the unit, so the header is copied along with the code, and
  // before the verifier reads it.
  u.bytes.assign(data, data + size);
  // A call may refer to a later function, so verifying waits until all of them are read.
  for (const Function& f : u.functions) {
    if (VerifyFunction(u, f, stackSize) != 0) return kErrFormat;
  }
  *out = std::move(u);
  return 0;
}

size_t Utf8Length(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) {
    // Bytes of the form 10xxxxxx continue a character and are not counted: 0x61 0xC3 0xA9 gives 2.
    if ((c & 0xc0) != 0x80) ++n;
  }
  return n;
}

}  // namespace wmls
