// The interpreter's run loop, its operators and conversions.
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/browserkit/wmls_lib.h"
#include "platform/browserkit/wmls_vm.h"

namespace wmls {

// Every float result passes through here, so infinity and NaN become invalid and a stored float is
// finite.
Value Value::Float(float v) {
  if (!std::isfinite(v)) return Invalid();
  Value x;
  x.type = Type::kFloat;
  // Underflow gives zero.
  x.f = (v != 0 && std::fabs(v) < FLT_MIN) ? 0.0f : v;
  return x;
}

// Converts without judging: an invalid value gives false and leaves *out alone, and it is for the
// caller to decide what that means.
bool ToString(const Value& v, std::string* out) {
  char buf[48];
  switch (v.type) {
    case Type::kString: *out = v.s; return true;
    case Type::kInteger: std::snprintf(buf, sizeof buf, "%d", v.i); *out = buf; return true;
    case Type::kBoolean: *out = v.i ? "true" : "false"; return true;
    case Type::kFloat: {
      std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(v.f));
      *out = buf;
      // Keeps a float recognisable as one: 2.0 prints as "2" and gets ".0", while 1e+10 already
      // shows its exponent.
      if (out->find_first_of(".en") == std::string::npos) *out += ".0";
      return true;
    }
    default: return false;
  }
}

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// A string as a number: an integer literal, else a float literal, else invalid.
Value StringToNumber(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && IsSpace(s[a])) ++a;
  while (b > a && IsSpace(s[b - 1])) --b;
  std::string t = s.substr(a, b - a);
  if (t.empty()) return Value::Invalid();
  size_t k = (t[0] == '+' || t[0] == '-') ? 1 : 0;
  bool digits = k < t.size();
  for (size_t j = k; j < t.size(); ++j) digits = digits && t[j] >= '0' && t[j] <= '9';
  // Digits beyond the int32 range fall through to the float reading: "3000000000" becomes the
  // float 3e9.
  if (digits) {
    errno = 0;
    long long v = std::strtoll(t.c_str(), nullptr, 10);
    if (errno == 0 && v >= INT32_MIN && v <= INT32_MAX) return Value::Int(static_cast<int32_t>(v));
  }
  Value f;
  if (ParseFloatPrefix(t, &f, nullptr) && f.type == Type::kFloat) return f;
  return Value::Invalid();
}

// Numeric conversion of an operand: integer or float, else invalid.
Value ToNumber(const Value& v) {
  switch (v.type) {
    case Type::kInteger: case Type::kFloat: return v;
    case Type::kBoolean: return Value::Int(v.i);
    case Type::kString: return StringToNumber(v.s);
    default: return Value::Invalid();
  }
}

// Floats are refused here, not truncated, which sets the integer operators apart from library
// arguments read with ToIntegerValue. "7" gives 7, but "7.5" gives invalid.
Value ToInteger(const Value& v) {
  Value n = ToNumber(v);
  if (n.type == Type::kFloat) return Value::Invalid();
  return n;
}

// n must be an integer or a float. Integers beyond 2^24 may lose their low digits: 16777217
// becomes 16777216.
float AsFloat(const Value& n) { return n.type == Type::kFloat ? n.f : static_cast<float>(n.i); }

// Operands are widened to long long first, so the true result is known before the range test:
// 2147483647 + 1 gives invalid and does not wrap.
Value IntResult(long long v) {
  if (v < INT32_MIN || v > INT32_MAX) return Value::Invalid();
  return Value::Int(static_cast<int32_t>(v));
}

// Purely numeric: a string operand is converted, never joined. Joining is decided earlier, in Add.
// One float operand makes the whole operation a float one.
Value Arith(uint8_t op, const Value& x, const Value& y) {
  Value a = ToNumber(x), b = ToNumber(y);
  if (a.type == Type::kInvalid || b.type == Type::kInvalid) return Value::Invalid();
  bool fl = a.type == Type::kFloat || b.type == Type::kFloat;
  switch (op) {
    case 0x20:  // add
      return fl ? Value::Float(AsFloat(a) + AsFloat(b)) : IntResult(static_cast<long long>(a.i) + b.i);
    case 0x21:
      return fl ? Value::Float(AsFloat(a) - AsFloat(b)) : IntResult(static_cast<long long>(a.i) - b.i);
    case 0x22:
      return fl ? Value::Float(AsFloat(a) * AsFloat(b)) : IntResult(static_cast<long long>(a.i) * b.i);
    case 0x23:  // division always in floating point
      if (AsFloat(b) == 0) return Value::Invalid();
      // Two integers also give a float here: 7 / 2 is 3.5 and 4 / 2 is 2.0.
      return Value::Float(AsFloat(a) / AsFloat(b));
    default: return Value::Invalid();
  }
}

Value IntOp(uint8_t op, const Value& x, const Value& y) {
  Value a = ToInteger(x), b = ToInteger(y);
  if (a.type != Type::kInteger || b.type != Type::kInteger) return Value::Invalid();
  switch (op) {
    case 0x24:
      if (b.i == 0) return Value::Invalid();
      // INT32_MIN / -1 is 2147483648, which is computed in long long and comes out invalid.
      return IntResult(static_cast<long long>(a.i) / b.i);
    case 0x25:
      if (b.i == 0) return Value::Invalid();
      // The remainder by -1 is 0 for any value, but INT32_MIN % -1 is undefined in C++ and can
      // trap.
      if (b.i == -1) return Value::Int(0);
      return Value::Int(a.i % b.i);
    case 0x26: return Value::Int(a.i & b.i);
    case 0x27: return Value::Int(a.i | b.i);
    case 0x28: return Value::Int(a.i ^ b.i);
    // Shift counts use their low 5 bits, so 1 shifted by 33 gives 2. The left shift is done
    // unsigned so that bits can move through the sign.
    case 0x2a: return Value::Int(static_cast<int32_t>(static_cast<uint32_t>(a.i) << (b.i & 31)));
    case 0x2b: return Value::Int(a.i >> (b.i & 31));
    // Unsigned, so zeros come in from the left: -8 shifted by 1 gives 2147483644, where case 0x2b
    // gives -4.
    case 0x2c: return Value::Int(static_cast<int32_t>(static_cast<uint32_t>(a.i) >> (b.i & 31)));
    default: return Value::Invalid();
  }
}

Value Compare(uint8_t op, const Value& x, const Value& y) {
  if (x.type == Type::kInvalid || y.type == Type::kInvalid) return Value::Invalid();
  int c;
  // One string operand is enough to compare both as text, byte by byte: the integer 10 is less
  // than "9", because '1' sorts before '9'.
  if (x.type == Type::kString || y.type == Type::kString) {
    std::string a, b;
    ToString(x, &a);
    ToString(y, &b);
    c = a.compare(b);
    c = c < 0 ? -1 : c > 0 ? 1 : 0;
  } else {
    Value a = ToNumber(x), b = ToNumber(y);
    // With a float on either side both are compared as floats; otherwise integers compare exactly,
    // with booleans as 0 and 1.
    if (a.type == Type::kFloat || b.type == Type::kFloat) {
      float fa = AsFloat(a), fb = AsFloat(b);
      c = fa < fb ? -1 : fa > fb ? 1 : 0;
    } else {
      c = a.i < b.i ? -1 : a.i > b.i ? 1 : 0;
    }
  }
  switch (op) {
    case 0x2d: return Value::Bool(c == 0);
    case 0x2e: return Value::Bool(c <= 0);
    case 0x2f: return Value::Bool(c < 0);
    case 0x30: return Value::Bool(c >= 0);
    case 0x31: return Value::Bool(c > 0);
    default: return Value::Bool(c != 0);
  }
}

// Invalid is tested before strings, so joining text with an invalid value gives invalid and not
// some text for it. 1 + "2" gives "12", while true + 1 gives 2.
Value Add(const Value& x, const Value& y) {
  if (x.type == Type::kInvalid || y.type == Type::kInvalid) return Value::Invalid();
  if (x.type == Type::kString || y.type == Type::kString) {
    std::string a, b;
    ToString(x, &a);
    ToString(y, &b);
    return Value::Str(a + b);
  }
  return Arith(0x20, x, y);
}

}  // namespace

Value ToBoolean(const Value& v) {
  switch (v.type) {
    case Type::kBoolean: return v;
    case Type::kInteger: return Value::Bool(v.i != 0);
    case Type::kFloat: return Value::Bool(v.f != 0);
    // Any text that is not empty is true, "false" and "0" included.
    case Type::kString: return Value::Bool(!v.s.empty());
    default: return Value::Invalid();
  }
}

Value ToNumberValue(const Value& v) { return ToNumber(v); }
Value ToIntegerValue(const Value& v) {
  Value n = ToNumber(v);
  if (n.type == Type::kFloat) {
    // INT32_MAX has no exact float, so the upper bound is 2^31 with a strict less-than. The cast
    // below is defined only inside this range.
    if (!(n.f >= -2147483648.0f && n.f < 2147483648.0f)) return Value::Invalid();
    return Value::Int(static_cast<int32_t>(n.f));
  }
  return n;
}

Interpreter::Interpreter(int stackSize, int heapSize) : stackSize_(stackSize), heapSize_(heapSize) {}

int Interpreter::Load(const uint8_t* data, size_t size) {
  // Cleared first, so that after a failed load StartCall refuses to run.
  loaded_ = false;
  stack_.clear();
  frames_.clear();
  int rc = LoadUnit(data, size, &unit_, stackSize_);
  if (rc != 0) return rc;
  loaded_ = true;
  return 0;
}

bool Interpreter::StringConstant(uint32_t index, std::string* out) const {
  if (index >= unit_.constants.size()) return false;
  const Constant& c = unit_.constants[index];
  // These are the constant types read as text; for a number this fails and *out is not touched.
  if (c.type != 4 && c.type != 5 && c.type != 6) return false;
  *out = c.s;
  return true;
}

bool Interpreter::AccessDomain(std::string* out) const {
  for (const Pragma& p : unit_.pragmas) {
    if (p.type == 0) return StringConstant(p.a, out);
  }
  return false;
}

bool Interpreter::AccessPath(std::string* out) const {
  for (const Pragma& p : unit_.pragmas) {
    if (p.type == 1) return StringConstant(p.a, out);
  }
  return false;
}

int Interpreter::FindFunction(const std::string& name, int* params) const {
  for (const auto& e : unit_.names) {
    // The first entry with the name wins. The result is an index for StartCall, or kErrNoFunction.
    if (e.first == name) {
      if (params) *params = unit_.functions[e.second].args;
      return e.second;
    }
  }
  return kErrNoFunction;
}

// Memory in use is the string bytes on the stack plus those of v; other values cost nothing.
// Reaching heapSize_ exactly still fits. The whole stack is walked on each call.
int Interpreter::Charge(const Value& v) {
  size_t used = v.s.size();
  for (const Value& x : stack_) used += x.s.size();
  return used > static_cast<size_t>(heapSize_) ? kErrMemory : 0;
}

int Interpreter::PushChecked(Value v) {
  // The stack holds arguments, locals and temporaries of all frames, so this one limit covers them
  // together.
  if (static_cast<int>(stack_.size()) >= stackSize_) return kErrStackOverflow;
  if (Charge(v) != 0) return kErrMemory;
  stack_.push_back(std::move(v));
  return 0;
}

int Interpreter::Push(Value v) { return PushChecked(std::move(v)); }

Value Interpreter::Pop() {
  if (stack_.empty()) return Value::Invalid();
  Value v = std::move(stack_.back());
  stack_.pop_back();
  return v;
}

int Interpreter::PushLiteral(const std::string& text) {
  Value v;
  if (!ParseLiteral(text, &v)) return kErrArguments;
  return Push(std::move(v));
}

// Arguments must have been pushed before, the first one first. They stay in place and become the
// lowest variables of the new frame.
int Interpreter::StartCall(int function) {
  if (!loaded_ || function < 0 || function >= static_cast<int>(unit_.functions.size())) return kErrNoFunction;
  if (!frames_.empty() || request_ != 0) return kErrState;
  const Function& f = unit_.functions[function];
  if (stack_.size() < f.args) return kErrArguments;
  // With 5 values on the stack and 2 arguments, base is 3: variables 0 and 1 are the arguments,
  // and locals start at variable 2, all holding an empty string.
  size_t base = stack_.size() - f.args;
  for (int k = 0; k < f.locals; ++k) {
    int rc = PushChecked(Value::Str(""));
    if (rc != 0) return rc;
  }
  frames_.push_back(Frame{function, 0, base});
  return 0;
}

int Interpreter::Return(Value v) {
  // Copied, since pop_back destroys the frame.
  Frame fr = frames_.back();
  frames_.pop_back();
  // Drops arguments, locals and leftover temporaries at once, so the caller finds only the result
  // in their place.
  stack_.resize(fr.base);
  if (frames_.empty()) {
    // The outermost result is kept in result_ as well as pushed, so v must be copied before it is
    // moved.
    result_ = v;
    int rc = PushChecked(std::move(v));
    return rc != 0 ? rc : kReturned;
  }
  return PushChecked(std::move(v));
}

// Supplies the host's answer to a pending request. The program counter already stands behind the
// call, so pushing the result is enough for the next Run to go on.
int Interpreter::Complete(Value result) {
  if (request_ == 0) return kErrState;
  request_ = 0;
  requestArgs_.clear();
  return PushChecked(std::move(result));
}

int Interpreter::Run(int budget) {
  // While a request waits for Complete, the call has no result on the stack yet, so running on
  // would read the wrong values.
  if (request_ != 0) return kErrState;
  if (frames_.empty()) return kErrState;
  for (int k = 0; k < budget; ++k) {
    int rc = Step();
    if (rc != 0) return rc;
    if (frames_.empty()) return kReturned;
  }
  // The frames stay as they are, so another Run continues with the next instruction. This also
  // gets control back from endless loops.
  return kBudgetSpent;
}

int Interpreter::CallLibrary(uint16_t lib, uint8_t fn) {
  int argc = LibraryArgCount(lib, fn);
  std::vector<Value> args(static_cast<size_t>(argc));
  // The last argument is on top, so the list is filled from the back.
  for (int k = argc - 1; k >= 0; --k) args[static_cast<size_t>(k)] = Pop();
  int host = 0;
  if (lib >= 3) {
    static const int kUrl[] = {kUrlIsValid, kUrlGetScheme, kUrlGetHost, kUrlGetPort, kUrlGetPath,
                               kUrlGetParameters, kUrlGetQuery, kUrlGetFragment, kUrlGetBase, kUrlGetReferer,
                               kUrlResolve, kUrlEscapeString, kUrlUnescapeString, kUrlLoadString};
    static const int kBrowser[] = {kBrowserGetVar, kBrowserSetVar, kBrowserGo, kBrowserPrev,
                                   kBrowserNewContext, kBrowserGetCurrentCard, kBrowserRefresh};
    static const int kDialogs[] = {kDialogsPrompt, kDialogsConfirm, kDialogsAlert};
    // The tables follow the function numbers of each library; for the last group the request codes
    // must be consecutive from kWtaiMakeCall.
    host = lib == 3 ? kUrl[fn] : lib == 4 ? kBrowser[fn] : lib == 5 ? kDialogs[fn] : kWtaiMakeCall + fn;
    requestArgs_ = std::move(args);
    // The request code goes up through Step and Run to the host, which must call Complete before
    // the next Run.
    request_ = host;
    return host;
  }
  LibResult r = CallStandardLibrary(lib, fn, args, &seed_);
  if (r.status == kExited || r.status == kAborted) {
    // Exit and abort end every frame at once. The stack is emptied too, so the value is found only
    // in result_.
    result_ = r.value;
    frames_.clear();
    stack_.clear();
    return r.status;
  }
  return PushChecked(std::move(r.value));
}

int Interpreter::Step() {
  Frame& fr = frames_.back();
  const Function& f = unit_.functions[static_cast<size_t>(fr.function)];
  // Running off the end of the code returns an empty string, as case 0x3b does.
  if (fr.pc >= f.codeSize) return Return(Value::Str(""));
  const uint8_t* code = unit_.bytes.data() + f.codeOffset;
  size_t pc = fr.pc;
  uint8_t b = code[pc];
  // Variables live on the stack from the frame's base, arguments first. The reference is good only
  // until the next push, which may move the stack.
  auto var = [&](uint32_t k) -> Value& { return stack_[fr.base + k]; };
  auto top = [&]() -> Value& { return stack_.back(); };
  // Short forms.
  if (b & 0x80) {
    uint32_t a = b & 0x1f;
    switch ((b >> 5) & 3) {
      // Forward jumps count from the end of the instruction, backward ones from its first byte. At
      // pc 10, 0x85 goes to 16 and 0xa3 goes to 7.
      case 0: fr.pc = pc + 1 + a; return 0;
      case 1: fr.pc = pc - a; return 0;
      case 2: {
        Value c = ToBoolean(Pop());
        // Only a true condition goes on; false and invalid both jump.
        fr.pc = (c.type == Type::kBoolean && c.i) ? pc + 1 : pc + 1 + a;
        return 0;
      }
      default: fr.pc = pc + 1; return PushChecked(var(a));
    }
  }
  // 0x40 to 0x4f store the top into variable 0 to 15, 0x50 to 0x5f load constant 0 to 15.
  if ((b & 0xe0) == 0x40) {
    uint32_t a = b & 0x0f;
    fr.pc = pc + 1;
    if (b & 0x10) {
      const Constant& c = unit_.constants[a];
      Value v = c.type <= 2 ? Value::Int(c.i) : c.type == 3 ? Value::Float(c.f) : Value::Str(c.s);
      return PushChecked(std::move(v));
    }
    var(a) = Pop();
    return 0;
  }
  const uint8_t* p = code + pc;
  uint8_t op;
  uint32_t a = 0, x = 0, y = 0;
  size_t len = 1;
  // The remaining short forms are mapped to the opcode of their long form, so one switch below
  // serves both; len differs, as the index sits in the first byte.
  if ((b & 0xe0) == 0x60) {
    a = b & 7;
    switch ((b >> 3) & 3) {
      case 0: op = 0x09; break;
      case 1: op = 0x0a; x = p[1]; len = 2; break;
      default: op = 0x10; break;
    }
  } else {
    op = b;
    switch (op) {
      case 0x01: case 0x03: case 0x05: case 0x07: case 0x09: case 0x0e: case 0x0f: case 0x10: case 0x11: case 0x12:
      case 0x1d: case 0x1e:
        a = p[1]; len = 2; break;
      case 0x02: case 0x04: case 0x06: case 0x08: case 0x13:
        // Wide operands are stored high byte first: 01 02 is 258.
        a = (static_cast<uint32_t>(p[1]) << 8) | p[2]; len = 3; break;
      case 0x0a: a = p[1]; x = p[2]; len = 3; break;
      case 0x0b: a = p[1]; x = (static_cast<uint32_t>(p[2]) << 8) | p[3]; len = 4; break;
      case 0x0c: a = p[1]; x = p[2]; y = p[3]; len = 4; break;
      case 0x0d: a = (static_cast<uint32_t>(p[1]) << 8) | p[2]; x = (static_cast<uint32_t>(p[3]) << 8) | p[4]; y = p[5]; len = 6; break;
      default: break;
    }
  }
  size_t next = pc + len;
  // Stored before the instruction runs: calls return here and requests resume here. Jumps
  // overwrite it. It also has to precede the frame push in case 0x09, after which fr may dangle.
  fr.pc = next;
  switch (op) {
    case 0x01: case 0x02: fr.pc = next + a; return 0;
    case 0x03: case 0x04: fr.pc = pc - a; return 0;
    case 0x05: case 0x06: case 0x07: case 0x08: {
      Value c = ToBoolean(Pop());
      if (!(c.type == Type::kBoolean && c.i)) fr.pc = (op <= 0x06) ? next + a : pc - a;
      return 0;
    }
    case 0x09: {
      const Function& g = unit_.functions[a];
      if (frames_.size() >= static_cast<size_t>(stackSize_)) return kErrCallDepth;
      // The caller's topmost values become the callee's first variables without being copied.
      size_t base = stack_.size() - g.args;
      for (int k = 0; k < g.locals; ++k) {
        int rc = PushChecked(Value::Str(""));
        if (rc != 0) return rc;
      }
      frames_.push_back(Frame{static_cast<int>(a), 0, base});
      return 0;
    }
    case 0x0a: case 0x0b: return CallLibrary(static_cast<uint16_t>(x), static_cast<uint8_t>(a));
    case 0x0c: case 0x0d: {
      // An external call is left to the host like a library request; y is the number of arguments,
      // stored in the order they were pushed.
      requestArgs_.assign(y, Value{});
      for (int k = static_cast<int>(y) - 1; k >= 0; --k) requestArgs_[static_cast<size_t>(k)] = Pop();
      extUrl_ = static_cast<uint16_t>(a);
      extName_ = static_cast<uint16_t>(x);
      request_ = kExternalCall;
      return kExternalCall;
    }
    case 0x0e: return PushChecked(var(a));
    case 0x0f: var(a) = Pop(); return 0;
    case 0x10: case 0x11: {
      Value n = ToNumber(var(a));
      // The value is made numeric first, so a string "5" becomes 6 and is not joined to "51".
      var(a) = Arith(op == 0x10 ? 0x20 : 0x21, n, Value::Int(1));
      return 0;
    }
    case 0x12: case 0x13: {
      const Constant& c = unit_.constants[a];
      Value v = c.type <= 2 ? Value::Int(c.i) : c.type == 3 ? Value::Float(c.f) : Value::Str(c.s);
      return PushChecked(std::move(v));
    }
    case 0x14: return PushChecked(Value::Int(0));
    case 0x15: return PushChecked(Value::Int(1));
    case 0x16: return PushChecked(Value::Int(-1));
    case 0x17: return PushChecked(Value::Str(""));
    case 0x18: return PushChecked(Value::Invalid());
    case 0x19: return PushChecked(Value::Bool(true));
    case 0x1a: return PushChecked(Value::Bool(false));
    case 0x1b: top() = Arith(0x20, top(), Value::Int(1)); return 0;
    case 0x1c: top() = Arith(0x21, top(), Value::Int(1)); return 0;
    case 0x1d: {
      Value v = Pop();
      Value r = Add(var(a), v);
      // The old variable is still on the stack and counts too: adding 10 bytes to a 100-byte
      // string needs room for 210.
      if (Charge(r) != 0) return kErrMemory;
      var(a) = std::move(r);
      return 0;
    }
    case 0x1e: { Value v = Pop(); var(a) = Arith(0x21, var(a), v); return 0; }
    case 0x1f: {
      Value n = ToNumber(top());
      // Negating in long long lets INT32_MIN give invalid without overflowing.
      top() = n.type == Type::kFloat ? Value::Float(-n.f) : n.type == Type::kInteger ? IntResult(-static_cast<long long>(n.i)) : Value::Invalid();
      return 0;
    }
    case 0x20: {
      // The right operand was pushed last, so it is popped first; the order matters for joining,
      // subtraction and division.
      Value r2 = Pop(), r1 = Pop();
      return PushChecked(Add(r1, r2));
    }
    case 0x21: case 0x22: case 0x23: { Value r2 = Pop(), r1 = Pop(); return PushChecked(Arith(op, r1, r2)); }
    case 0x24: case 0x25: case 0x26: case 0x27: case 0x28: case 0x2a: case 0x2b: case 0x2c: {
      Value r2 = Pop(), r1 = Pop();
      return PushChecked(IntOp(op, r1, r2));
    }
    case 0x29: {
      Value n = ToInteger(top());
      top() = n.type == Type::kInteger ? Value::Int(~n.i) : Value::Invalid();
      return 0;
    }
    case 0x2d: case 0x2e: case 0x2f: case 0x30: case 0x31: case 0x32: {
      Value r2 = Pop(), r1 = Pop();
      return PushChecked(Compare(op, r1, r2));
    }
    case 0x33: {
      Value c = ToBoolean(top());
      top() = c.type == Type::kBoolean ? Value::Bool(!c.i) : Value::Invalid();
      return 0;
    }
    case 0x34: case 0x35: {
      Value c = ToBoolean(Pop());
      bool isAnd = op == 0x34;
      // When the left side settles the result, it is pushed with false on top. A conditional jump
      // then pops the false, skips the right side and leaves the result. Otherwise only true is
      // pushed and the right side gets evaluated. Invalid settles both operators.
      if (c.type == Type::kInvalid || (isAnd ? !c.i : c.i)) {
        int rc = PushChecked(c);
        if (rc != 0) return rc;
        return PushChecked(Value::Bool(false));
      }
      return PushChecked(Value::Bool(true));
    }
    case 0x36: top() = ToBoolean(top()); return 0;
    case 0x37: Pop(); return 0;
    // Scripts see the numeric value of the Type enum, so its order must not change.
    case 0x38: top() = Value::Int(static_cast<int32_t>(top().type)); return 0;
    // This gives a boolean even for an invalid value, which the other tests would pass on as
    // invalid.
    case 0x39: top() = Value::Bool(top().type != Type::kInvalid); return 0;
    // Pop runs before Return cuts the stack, so the value outlives its frame.
    case 0x3a: return Return(Pop());
    case 0x3b: return Return(Value::Str(""));
    case 0x3c: return 0;
    default: return kErrFormat;
  }
}

}  // namespace wmls
