// The WMLScript interpreter: compiled units (WMLScript 1.1 bytecode) loaded
// and verified whole, a value stack, the standard libraries Lang, Float and
// String, and the requests it hands back to its host (URL, WMLBrowser,
// Dialogs, the WTAI public library, calls of functions in other units).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wmls {

enum class Type : uint8_t { kInteger = 0, kFloat = 1, kString = 2, kBoolean = 3, kInvalid = 4 };

struct Value {
  Type type = Type::kInvalid;
  int32_t i = 0;  // integer and boolean
  float f = 0;
  std::string s;

  static Value Int(int32_t v) { Value x; x.type = Type::kInteger; x.i = v; return x; }
  static Value Float(float v);
  static Value Bool(bool v) { Value x; x.type = Type::kBoolean; x.i = v ? 1 : 0; return x; }
  static Value Str(std::string v) { Value x; x.type = Type::kString; x.s = std::move(v); return x; }
  static Value Invalid() { return Value{}; }
};

// Converts to a string as the language does (integer in decimal, float,
// "true"/"false"); false for invalid.
bool ToString(const Value& v, std::string* out);

// Status codes of Run: 0 never (the interpreter keeps running inside),
// 1 the called function returned, the library requests, 23 a call of a
// function in another unit, 99 the instruction budget of this run is spent,
// 200 Lang.abort, 201 Lang.exit; negative codes are errors.
enum Status : int {
  kReturned = 1,
  kDialogsAlert = 2,
  kDialogsConfirm = 3,
  kDialogsPrompt = 4,
  kBrowserGetVar = 5,
  kBrowserSetVar = 6,
  kBrowserNewContext = 7,
  kBrowserGo = 8,
  kBrowserPrev = 9,
  kUrlIsValid = 10,
  kUrlGetScheme = 11,
  kUrlGetHost = 12,
  kUrlLoadString = 13,
  kUrlGetPort = 14,
  kUrlGetPath = 15,
  kUrlGetBase = 16,
  kUrlGetParameters = 17,
  kUrlGetQuery = 18,
  kUrlGetFragment = 19,
  kExternalCall = 23,
  kBrowserRefresh = 27,
  kBrowserGetCurrentCard = 28,
  kUrlGetReferer = 44,
  kUrlResolve = 45,
  kUrlEscapeString = 46,
  kUrlUnescapeString = 47,
  kWtaiMakeCall = 60,
  kWtaiSendDtmf = 61,
  kWtaiAddPbEntry = 62,
  kBudgetSpent = 99,
  kAborted = 200,
  kExited = 201,
};

// Errors (negative).
enum Error : int {
  kErrFormat = -2,        // the unit does not read or fails the verifier
  kErrNoFunction = -4,    // no function of that name
  kErrArguments = -5,     // argument count or text
  kErrStackOverflow = -6,
  kErrMemory = -7,        // the working memory is spent
  kErrState = -8,         // an operation out of turn
  kErrCallDepth = -9,
};

inline constexpr int kDefaultStackSize = 75;
inline constexpr int kDefaultHeapSize = 4096;
inline constexpr int kDefaultStepBudget = 20000;

struct Constant {
  uint8_t type = 0;  // 0-2 integer, 3 float, 4 UTF-8 string, 5 empty string, 6 other string
  int32_t i = 0;
  float f = 0;
  std::string s;
};

struct Pragma {
  uint8_t type = 0;  // 0 access domain, 1 access path, 2 and 3 user agent properties
  uint16_t a = 0, b = 0, c = 0;
};

struct Function {
  uint8_t args = 0;
  uint8_t locals = 0;
  size_t codeOffset = 0;  // in the unit's bytes
  size_t codeSize = 0;
};

struct Unit {
  uint8_t version = 0;
  uint16_t charset = 0;
  std::vector<Constant> constants;
  std::vector<Pragma> pragmas;
  std::vector<Function> functions;
  std::vector<std::pair<std::string, uint8_t>> names;  // external functions
  std::vector<uint8_t> bytes;
};

// Reads and verifies a unit: every length, constant, function and local
// index, library function, jump target (an instruction start) and the
// stack depth at every instruction (one depth whatever the path, never
// below zero, within stackSize). 0, or kErrFormat.
int LoadUnit(const uint8_t* data, size_t size, Unit* out, int stackSize = kDefaultStackSize);

// The argument count of a library function, or -1 when there is none.
int LibraryArgCount(uint16_t library, uint8_t function);

// Parses a WMLScript literal (integer, float, quoted string, true, false,
// invalid); false when the text is none.
bool ParseLiteral(const std::string& text, Value* out);

class Interpreter {
 public:
  explicit Interpreter(int stackSize = kDefaultStackSize, int heapSize = kDefaultHeapSize);

  // Loads and verifies a unit (LoadUnit); 0 or kErrFormat.
  int Load(const uint8_t* data, size_t size);
  const Unit& unit() const { return unit_; }
  // The text of a string constant (false when the index is none or the
  // constant is not a string).
  bool StringConstant(uint32_t index, std::string* out) const;
  // The access domain and path pragmas' texts (false when absent).
  bool AccessDomain(std::string* out) const;
  bool AccessPath(std::string* out) const;

  // The index of an external function, and its parameter count.
  int FindFunction(const std::string& name, int* params) const;

  // The arguments of a call are pushed first, then the call started.
  int Push(Value v);
  Value Pop();
  size_t depth() const { return stack_.size(); }
  int PushLiteral(const std::string& text);
  int StartCall(int function);

  // Runs until the interpreter stops: a status of the table above.
  int Run(int budget = kDefaultStepBudget);

  // A pending library request or external call: its arguments (in order),
  // and its completion with a result.
  const std::vector<Value>& requestArgs() const { return requestArgs_; }
  int request() const { return request_; }
  int Complete(Value result);
  // An external call's operands: the constant indexes of the unit URL and
  // the function name.
  uint16_t externalUrl() const { return extUrl_; }
  uint16_t externalName() const { return extName_; }
  // The value of Lang.exit, Lang.abort (its text) or of the returned call.
  const Value& result() const { return result_; }

 private:
  struct Frame {
    int function;
    size_t pc;
    size_t base;  // first argument in the stack
  };
  int Step();
  int CallLibrary(uint16_t lib, uint8_t fn);
  int Return(Value v);
  int Charge(const Value& v);
  int PushChecked(Value v);

  Unit unit_;
  bool loaded_ = false;
  int stackSize_;
  int heapSize_;
  std::vector<Value> stack_;
  std::vector<Frame> frames_;
  std::vector<Value> requestArgs_;
  int request_ = 0;
  uint16_t extUrl_ = 0, extName_ = 0;
  Value result_;
  uint32_t seed_ = 1;
};

// One decoded instruction: its long-form opcode (a short form decodes to
// the long form it stands for), operands, length and jump target.
struct Instruction {
  uint8_t op = 0;
  uint32_t a = 0, b = 0, c = 0;
  size_t length = 1;
  bool ok = true;
  long target = -1;  // of a jump
};
Instruction DecodeInstruction(const uint8_t* code, size_t size, size_t pc);

// The number of characters of a UTF-8 text (a bad byte counts as one).
size_t Utf8Length(const std::string& s);

}  // namespace wmls
