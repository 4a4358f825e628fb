/*
 * Parses dialled control strings into records and builds strings back from records. A string is
 * tried as a dial code selection, then as a phone number, then against the procedure table, whose
 * rows say which service codes and parameters may follow. A string that fits none of these, or
 * breaks a rule, is recorded as USSD text with an error code. sps3_1CheckGsmString adds the
 * handling of a leading '+' and of a single '*', and sps3_40ConvertSsStruct runs the same check on
 * the string it has built, so both directions obey one set of tables.
 */
#include "handset_app/PROT/spv/spvss/sps3fnct.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "handset_app/PROT/spv/acc/acc.h"
#include "handset_app/PROT/spv/upv/upv.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/trace/trace.h"

namespace {

// Parameter kinds.
enum Kind : uint8_t { kNoKind = 0, kSsKind = 1, kBs = 2, kPw = 3, kNewPw = 4, kNewAgain = 5, kNumber = 6, kTimer = 7, kCcbs = 8 };
enum Presence : uint8_t { kForbidden = 0, kOptional = 1, kMandatory = 2 };

// Length limits and the first of three error codes for one kind: base is a bad value, base + 1 a
// missing one, base + 2 one that is not allowed. For kBs these are 156, 157 and 158. The array is
// indexed by Kind, so both must keep the same order.
struct KindRow {
  uint8_t min, max, base;
};
const KindRow kKinds[9] = {{0, 0, 0},   {2, 3, 159},  {2, 2, 156},  {4, 4, 147}, {4, 4, 150},
                           {4, 4, 153}, {2, 40, 144}, {1, 2, 162},  {1, 1, 165}};

struct Param {
  uint8_t kind, presence;
};
// Parameters are listed in the order they appear in the string. Unused places are zero, which is
// kNoKind and ends the list.
struct CodeRow {
  uint8_t code;
  Param params[3];
};
struct ProcRow {
  const char* prefix;
  uint8_t operation;
  uint8_t ss_presence;
  const CodeRow* codes;
  size_t code_count;
};

constexpr uint8_t kNone = 255;
#define FWD_NUMBER_BS_TIMER(c, t) {c, {{kNumber, kMandatory}, {kBs, kOptional}, {kTimer, t}}}
// The kNone row accepts a string without a service code, such as "**03**1111*2222*2222#", where
// the element after the prefix is empty.
const CodeRow kPasswordCodes[] = {
    {0x92, {{kPw, kOptional}, {kNewPw, kOptional}, {kNewAgain, kOptional}}},
    {0x93, {{kPw, kOptional}, {kNewPw, kOptional}, {kNewAgain, kOptional}}},
    {0x94, {{kPw, kOptional}, {kNewPw, kOptional}, {kNewAgain, kOptional}}},
    {0x9A, {{kPw, kOptional}, {kNewPw, kOptional}, {kNewAgain, kOptional}}},
    {0x9B, {{kPw, kOptional}, {kNewPw, kOptional}, {kNewAgain, kOptional}}},
    {0x90, {{kPw, kOptional}, {kNewPw, kOptional}, {kNewAgain, kOptional}}},
    {0x91, {{kPw, kOptional}, {kNewPw, kOptional}, {kNewAgain, kOptional}}},
    {0x99, {{kPw, kOptional}, {kNewPw, kOptional}, {kNewAgain, kOptional}}},
    {kNone, {{kPw, kOptional}, {kNewPw, kOptional}, {kNewAgain, kOptional}}},
};
const CodeRow kRegistrationCodes[] = {
    FWD_NUMBER_BS_TIMER(0x21, kForbidden), FWD_NUMBER_BS_TIMER(0x29, kForbidden),
    FWD_NUMBER_BS_TIMER(0x2B, kForbidden), FWD_NUMBER_BS_TIMER(0x2A, kOptional),
    FWD_NUMBER_BS_TIMER(0x20, kOptional),  FWD_NUMBER_BS_TIMER(0x28, kOptional),
};
// A forbidden parameter still takes its place between the stars: in "##21**11#" the empty element
// is the number and 11 the basic service.
#define FWD_ONLY_BS(c) {c, {{kNumber, kForbidden}, {kBs, kOptional}, {kTimer, kForbidden}}}
const CodeRow kErasureCodes[] = {FWD_ONLY_BS(0x21), FWD_ONLY_BS(0x29), FWD_ONLY_BS(0x2A),
                                 FWD_ONLY_BS(0x2B), FWD_ONLY_BS(0x20), FWD_ONLY_BS(0x28)};
const CodeRow kInterrogationCodes[] = {
    FWD_ONLY_BS(0x21), FWD_ONLY_BS(0x29), FWD_ONLY_BS(0x2A), FWD_ONLY_BS(0x2B),
    {0x41, {{kBs, kOptional}}},
    {0x92, {{kPw, kForbidden}, {kBs, kOptional}}}, {0x93, {{kPw, kForbidden}, {kBs, kOptional}}},
    {0x94, {{kPw, kForbidden}, {kBs, kOptional}}}, {0x9A, {{kPw, kForbidden}, {kBs, kOptional}}},
    {0x9B, {{kPw, kForbidden}, {kBs, kOptional}}},
    {0x11, {}}, {0x12, {}}, {0x13, {}}, {0x14, {}},
};
#define BARRING(c) {c, {{kPw, kOptional}, {kBs, kOptional}}}
const CodeRow kActivationCodes[] = {
    FWD_ONLY_BS(0x21), FWD_ONLY_BS(0x29), FWD_ONLY_BS(0x2A), FWD_ONLY_BS(0x2B), FWD_ONLY_BS(0x20),
    FWD_ONLY_BS(0x28), {0x41, {{kBs, kOptional}}},
    BARRING(0x92), BARRING(0x93), BARRING(0x94), BARRING(0x9A), BARRING(0x9B), BARRING(0x90), BARRING(0x91),
    BARRING(0x99),
};

// Expands to two initialisers, the table and its row count, and works only on a real array, not on
// a pointer.
#define ROWS(a) a, sizeof a / sizeof a[0]
// The first matching prefix wins, so longer prefixes stand before the shorter ones they begin
// with: "**03*" before "**", and "**" and "*#" before "*". Row 0 is also picked directly for
// "**03#".
const ProcRow kProcedures[] = {
    {"**03*", kSsOpPasswordRegistration, kOptional, ROWS(kPasswordCodes)},
    {"**", kSsOpRegistration, kMandatory, ROWS(kRegistrationCodes)},
    {"##", kSsOpErasure, kMandatory, ROWS(kErasureCodes)},
    {"*#", kSsOpInterrogation, kMandatory, ROWS(kInterrogationCodes)},
    {"#", kSsOpDeactivation, kMandatory, ROWS(kActivationCodes)},
    {"*", kSsOpActivation, kMandatory, ROWS(kActivationCodes)},
};

// Read in both directions. Each ss value may occur only once, because building a string appends
// the digits of every row that matches.
struct ServiceCode {
  const char* mmi;
  uint8_t ss;
};
const ServiceCode kServiceCodes[] = {
    {"30", 0x11}, {"31", 0x12}, {"76", 0x13}, {"77", 0x14}, {"21", 0x21}, {"67", 0x29}, {"62", 0x2B},
    {"61", 0x2A}, {"002", 0x20}, {"004", 0x28}, {"43", 0x41}, {"33", 0x92}, {"331", 0x93}, {"332", 0x94},
    {"35", 0x9A}, {"351", 0x9B}, {"330", 0x90}, {"333", 0x91}, {"353", 0x99},
};

// Basic-service MMI codes (teleservices, then bearer services).
const uint16_t kTeleCodes[] = {10, 11, 12, 13, 16, 18, 19, 89, 100, 101, 102, 103, 104, 105, 106, 14, 15};
const uint16_t kBearerCodes[] = {20, 21, 22, 24, 25, 26, 27, 29, 200, 201, 202, 203, 204, 205, 206, 207};

const char* const kDialCodes[] = {
    "0000", "0043", "0355", "0376", "0374", "0994", "0032", "0880", "0359", "0973", "0673", "0237", "0041",
    "0086", "0225", "0357", "0420", "0049", "0045", "0020", "0034", "0372", "0251", "0033", "0358", "0679",
    "0995", "0233", "0350", "0030", "0036", "0852", "0385", "0039", "0062", "0091", "0098", "0353", "0354",
    "0962", "0855", "0965", "0856", "0961", "0266", "0370", "0352", "0371", "0356", "0001", "0261", "0389",
    "0853", "0230", "0265", "0060", "0258", "0047", "0264", "0687", "0031", "0064", "0968", "0351", "0675",
    "0063", "0092", "0048", "0974", "0262", "0007", "0027", "0046", "0966", "0248", "0421", "0386", "0221",
    "0094", "0249", "0963", "0066", "0090", "0886", "0255", "0380", "0044", "0998", "0685", "0381", "0263",
    "0061", "0971", "0212", "0256", "0671", "0040", "0065",
};

// The registration number record holds its TON/NPI, flag and 22 bytes:
// 21 characters and the terminator.
constexpr size_t kRegistrationDigitsMax = kSsNumberSize - 3;

bool AllDigits(const char* s) {
  for (; *s != '\0'; ++s)
    if (*s < '0' || *s > '9') return false;
  return true;
}

void Trace(const char* format, const char* a) {
  // Control strings may carry passwords: only their length is traced.
  if (gv_spv_print_flag.load(std::memory_order_relaxed) != 0)
    upv2_0SpvTraceAt(20, __FILE__, __LINE__, format, static_cast<int>(std::strlen(a)));
}

// Stores the value in the processor's own byte order; memcpy avoids any alignment demand on p.
void Put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

// The digits need no terminator, since size limits the copy. Two bytes are written, TON/NPI and
// then the flag.
void SetStdTonNpi(uint8_t* ton_flag, const char* digits, size_t size) {
  UpvPhoneNumber n{};
  n.ton_npi = kUpvTonNpiInvalid;
  n.flag = 0;
  std::snprintf(n.digits, sizeof n.digits, "%.*s", static_cast<int>(size), digits);
  upv3_10StdTonNpi(&n);
  ton_flag[0] = n.ton_npi;
  ton_flag[1] = n.flag;
}

// The parse state of one check.
struct Parse {
  uint8_t* record;
  const ProcRow* row;
  // Set by ParseElement once the service code is known; sps3_0CheckBasicCodeValidity then follows
  // it to find the parameters that may come next.
  const CodeRow* code_row = nullptr;
};

// Some kinds share bytes. The old password uses the basic service position in a password
// registration and kSsParam15 elsewhere, where the timer also lies. This works because no code row
// has both a timer and a password.
size_t FieldOf(const Parse& p, uint8_t kind) {
  switch (kind) {
    case kSsKind: return kSsCode;
    case kBs: return kSsBasic;
    case kTimer: return kSsParam15;
    case kNumber: return kSsNumber;
    case kPw: return p.row->operation == kSsOpPasswordRegistration ? kSsBasic : kSsParam15;
    case kNewPw: return kSsNewPassword;
    case kNewAgain: return kSsNewAgain;
    default: return kSsParam15;
  }
}

uint8_t ConvertBs(uint16_t code) {
  for (uint16_t c : kBearerCodes)
    if (c == code) return 1;
  for (uint16_t c : kTeleCodes)
    if (c == code) return 1;
  return 0;
}

// One parameter's parser; 2 when accepted.
uint8_t ParseElement(Parse& p, uint8_t kind, const char* e) {
  uint8_t* f = p.record + FieldOf(p, kind);
  const KindRow& k = kKinds[kind];
  switch (kind) {
    case kSsKind: {
      if (*e == '\0') {
        *f = kNone;
      } else {
        uint8_t ss = kNone;
        for (const ServiceCode& s : kServiceCodes)
          if (std::strcmp(s.mmi, e) == 0) ss = s.ss;
        // A code missing from the list gives 159.
        if (ss == kNone) return k.base;
        *f = ss;
      }
      p.code_row = nullptr;
      // A known code must also belong to this procedure: "**43#" finds 0x41, but registration has
      // no such row, so the result is 159 as well.
      for (size_t i = 0; i < p.row->code_count; ++i)
        if (p.row->codes[i].code == *f) p.code_row = &p.row->codes[i];
      return p.code_row != nullptr ? static_cast<uint8_t>(kSsValid) : k.base;
    }
    case kBs:
    case kTimer:
    case kCcbs: {
      if (*e == '\0') {
        *f = kNone;
        return kSsValid;
      }
      // Testing for digits first means atoi never meets a sign or a letter.
      if (!AllDigits(e)) return kSsNonDigit;
      const int v = std::atoi(e);
      if (kind == kBs && ConvertBs(static_cast<uint16_t>(v)) == 0) return k.base;
      // The timer runs from 5 to 30, so 31 passes the length limit but gives 162.
      if (kind == kTimer && (v < 5 || v > 30)) return k.base;
      if (kind == kCcbs && (v < 1 || v > 5)) return k.base;
      *f = static_cast<uint8_t>(v);
      return kSsValid;
    }
    case kPw:
    case kNewPw:
    case kNewAgain:
      // The field is cleared and at most its size less one is copied, so it stays terminated. It
      // is written before the digits are tested; on an error sps3_3ReturnSsError clears the whole
      // record.
      std::memset(f, 0, kSsPasswordSize);
      std::memcpy(f, e, strnlen(e, kSsPasswordSize - 1));
      return AllDigits(e) ? kSsValid : kSsNonDigit;
    case kNumber: {
      std::memset(f, 0, kSsNumberSize);
      const size_t n = std::strlen(e);
      // Tighter than the 40 in kKinds: 22 characters pass the length limit there and are refused
      // here with 144.
      if (n > kRegistrationDigitsMax) return k.base;
      std::memcpy(f + 2, e, n);
      SetStdTonNpi(f, e, n);
      // An empty number is accepted so that the pass that sets absent values can go through this
      // same branch.
      if (n == 0) return kSsValid;
      const size_t before = std::strcspn(e, "P");
      if (f[0] == kUpvTonNpiInvalid || before > (e[0] == '+' ? 39u : 38u)) return k.base;
      return kSsValid;
    }
    default:
      return kSsValid;
  }
}

// Takes one element off rest even if the parameter is forbidden, so the next call starts at the
// right place. Returns kSsValid or an error code counted from the kind's base.
uint8_t CheckParam(Parse& p, uint8_t kind, uint8_t presence, const char*& rest) {
  char e[kSsUssdSize];
  rest = sps3_102GetNextElement(rest, e, sizeof e);
  const KindRow& k = kKinds[kind];
  if (presence == kMandatory && e[0] == '\0') {
    // A number may itself begin with '*'. In "**21**100#" the first element is empty, so the next
    // one is joined to a star and the number becomes "*100". The smaller buffer leaves room for
    // that star.
    if (kind == kNumber && *rest != '\0') {
      char next[kSsUssdSize - 1];
      rest = sps3_102GetNextElement(rest, next, sizeof next);
      if (next[0] != '\0') std::snprintf(e, sizeof e, "*%s", next);
    }
    if (e[0] == '\0') {
      Trace("\n\t\t######## MISSING PARAMETER : (%d characters)\n\n", e);
      return static_cast<uint8_t>(k.base + 1);
    }
  }
  if (presence == kForbidden) return e[0] != '\0' ? static_cast<uint8_t>(k.base + 2) : static_cast<uint8_t>(kSsValid);
  const size_t n = std::strlen(e);
  // An empty optional value skips the limits; a basic service of one digit gives 156.
  if ((presence == kMandatory || n > 0) && (n < k.min || n > k.max)) return k.base;
  return ParseElement(p, kind, e);
}

bool DialCodeSelection(const char* text, uint8_t* record) {
  // Accepts only "*#", four digits from the list and '#', seven characters in all, such as
  // "*#0044#", and only while the selection is switched on.
  if (gv_acc_DialCodeSelection.load() == 0 || std::strlen(text) != 7 || std::strncmp(text, "*#", 2) != 0 ||
      text[6] != '#')
    return false;
  for (const char* c : kDialCodes) {
    if (std::strncmp(text + 2, c, 4) != 0) continue;
    std::memset(record, 0, kSsRecordSize);
    Put16(record, kSsRecordSize);
    record[kSsOperation] = kSsOpDialCode;
    record[kSsTonNpi] = std::strcmp(c, "0000") == 0 ? 1 : 0;
    // atoi reads decimal despite the leading zeros, so "0044" is stored as 44. sps3_50CmpGsmString
    // compares these two bytes.
    Put16(record + kSsBasic, static_cast<uint16_t>(std::atoi(c)));
    return true;
  }
  return false;
}

// Gives 255 for a record that carries no number; sps3_2GsmStringType depends on that value.
uint8_t GetTonNpi(const uint8_t* record) {
  if (record[kSsOperation] == kSsOpRegistration) return record[kSsNumber];
  if (record[kSsOperation] == kSsOpPhoneNumber) return record[kSsTonNpi];
  return kNone;
}

// The text of one parameter of a record for the built string.
void ParamText(const uint8_t* record, const ProcRow& row, uint8_t kind, char* out, size_t size) {
  // The const is cast away only to fill the Parse that FieldOf needs; nothing is written through
  // it.
  Parse p{const_cast<uint8_t*>(record), &row};
  const uint8_t* f = record + FieldOf(p, kind);
  out[0] = '\0';
  switch (kind) {
    case kBs:
    case kTimer:
    case kCcbs:
      if (*f != kNone) std::snprintf(out, size, "%d", *f);
      break;
    case kPw:
    case kNewPw:
    case kNewAgain:
      std::snprintf(out, size, "%.*s", static_cast<int>(kSsPasswordSize - 1), reinterpret_cast<const char*>(f));
      break;
    case kNumber:
      std::snprintf(out, size, "%.*s", static_cast<int>(kSsNumberSize - 2), reinterpret_cast<const char*>(f + 2));
      break;
    default:
      break;
  }
}

}  // namespace

extern "C" {

// USSD, phone numbers and dial codes have no row, so callers must deal with them first; asking for
// one raises a defence and returns 255.
uint8_t sps3_7GetIndexSsArray(uint8_t operation) {
  for (size_t i = 0; i < sizeof kProcedures / sizeof kProcedures[0]; ++i)
    if (kProcedures[i].operation == operation) return static_cast<uint8_t>(i);
  din3_0GeneralDefense(1, 0x6B030700);
  return kNone;
}

// Builds the string for a record and checks it, returning the check's code. out must hold 2 +
// kSsUssdSize bytes and receives TON/NPI, 255 and the text. An unknown operation or service code
// returns early and leaves out untouched.
uint8_t sps3_40ConvertSsStruct(const uint8_t* record, uint8_t* out) {
  char text[kSsUssdSize] = {};
  const uint8_t op = record[kSsOperation];
  if (op == kSsOpUssd) {
    std::snprintf(text, sizeof text, "%.*s", static_cast<int>(kSsUssdSize - 1),
                  reinterpret_cast<const char*>(record + kSsUssd));
  } else if (op == kSsOpPhoneNumber) {
    // The reverse of sps3_0CheckBasicCodeValidity, which removes these prefixes and notes them as
    // 161 and 162.
    const char* prefix = record[kSsPrefix] == 161 ? "*31#" : record[kSsPrefix] == 162 ? "#31#" : "";
    std::snprintf(text, sizeof text, "%s%.*s", prefix, static_cast<int>(kSsDigitsSize - 1),
                  reinterpret_cast<const char*>(record + kSsBasic));
  } else {
    const uint8_t index = sps3_7GetIndexSsArray(op);
    if (index == kNone) return kSsNotControl;
    const ProcRow& row = kProcedures[index];
    const CodeRow* code_row = nullptr;
    for (size_t i = 0; i < row.code_count; ++i)
      if (row.codes[i].code == record[kSsCode]) code_row = &row.codes[i];
    if (code_row == nullptr) return kKinds[kSsKind].base;
    std::string built = row.prefix;
    for (const ServiceCode& sc : kServiceCodes)
      if (sc.ss == record[kSsCode]) built += sc.mmi;
    built += '*';
    // Every parameter adds its star even when empty, to keep later ones in place, and surplus
    // stars are then trimmed without cutting into the prefix. Erasing 0x21 for service 11 first
    // gives "##21**11**" and ends as "##21**11#".
    for (const Param& prm : code_row->params) {
      if (prm.kind == kNoKind) break;
      char part[kSsUssdSize];
      part[0] = '\0';
      if (prm.presence != kForbidden) ParamText(record, row, prm.kind, part, sizeof part);
      built += part;
      built += '*';
    }
    while (!built.empty() && built.back() == '*' && built.size() > std::strlen(row.prefix)) built.pop_back();
    built += '#';
    std::snprintf(text, sizeof text, "%s", built.c_str());
  }
  uint8_t checked[kSsRecordSize];
  // The check may move a leading '+' inside text, so text is copied to out only afterwards.
  const uint8_t r = sps3_1CheckGsmString(text, checked);
  std::memset(out, 0, 2 + kSsUssdSize);
  out[0] = GetTonNpi(checked);
  out[1] = kNone;
  const size_t n = strnlen(text, kSsUssdSize - 1);
  std::memcpy(out + 2, text, n);
  return r;
}

// Splits at the next star. The last element has none, so its final character, the closing '#', is
// dropped: "21*0123#" gives "21", then "0123", with nothing left. An element too long for out is
// cut, but the returned position still passes all of it.
const char* sps3_102GetNextElement(const char* text, char* out, size_t out_size) {
  const char* star = std::strchr(text, '*');
  size_t n;
  const char* rest;
  if (star != nullptr) {
    n = static_cast<size_t>(star - text);
    rest = star + 1;
  } else {
    const size_t len = std::strlen(text);
    n = len > 0 ? len - 1 : 0;
    rest = text + len;
  }
  if (n >= out_size) n = out_size - 1;
  std::memcpy(out, text, n);
  out[n] = '\0';
  return rest;
}

// Returns 255 at the first character outside the dialling set and 0 otherwise, also for an empty
// string.
uint8_t sps3_8SeachAlphanumChar(const char* text) {
  for (; *text != '\0'; ++text)
    if (std::strchr("0123456789*#+", *text) == nullptr) return 255;
  return 0;
}

// Replaces whatever was parsed so far with a USSD record of the text, and hands the code back so
// that callers can return it in one step.
uint8_t sps3_3ReturnSsError(const char* text, uint8_t* record, uint8_t code) {
  std::memset(record, 0, kSsRecordSize);
  Put16(record, kSsRecordSize);
  record[kSsOperation] = kSsOpUssd;
  std::memcpy(record + kSsUssd, text, strnlen(text, kSsUssdSize - 1));
  return code;
}

uint8_t sps3_0CheckBasicCodeValidity(char* text, uint8_t* record, uint8_t leading_plus) {
  // This comes first because "*#0044#" would otherwise match the interrogation prefix "*#".
  if (DialCodeSelection(text, record)) return kSsValid;
  // The format check gets a copy, so the dialled text is unaffected by anything it does to its
  // argument.
  char copy[kSsUssdSize];
  std::snprintf(copy, sizeof copy, "%s", text);
  // The caller has already removed the '+', so "+12" arrives here as "12" and counts as a phone
  // number whatever the format check says.
  if (upv0_61CheckPhoneNumFormat(copy) == 0 || (leading_plus != 0 && std::strlen(text) == 2)) {
    std::memset(record, 0, kSsRecordSize);
    Put16(record, kSsRecordSize);
    record[kSsOperation] = kSsOpPhoneNumber;
    const char* digits = text;
    if (std::strncmp(text, "*31#", 4) == 0) record[kSsPrefix] = 161, digits += 4;
    else if (std::strncmp(text, "#31#", 4) == 0) record[kSsPrefix] = 162, digits += 4;
    // A '+' gets a place of its own, so it does not use up one of the 40 characters.
    const size_t limit = std::strchr(text, '+') != nullptr ? 41 : 40;
    const size_t n = strnlen(digits, limit);
    std::memcpy(record + kSsBasic, digits, n);
    SetStdTonNpi(record + kSsTonNpi, digits, n);
    return kSsPhoneNumber;
  }
  const ProcRow* row = nullptr;
  // Without its star this string misses "**03*" and would be taken as a registration under "**".
  // It is as long as the prefix, so nothing remains to parse and all parameters count as absent.
  if (std::strcmp(text, "**03#") == 0) row = &kProcedures[0];
  for (size_t i = 0; row == nullptr && i < sizeof kProcedures / sizeof kProcedures[0]; ++i)
    if (std::strncmp(text, kProcedures[i].prefix, std::strlen(kProcedures[i].prefix)) == 0) row = &kProcedures[i];
  if (row == nullptr) return sps3_3ReturnSsError(text, record, kSsNotControl);

  std::memset(record, 0, kSsRecordSize);
  Put16(record, kSsRecordSize);
  record[kSsOperation] = row->operation;
  Parse p{record, row};
  // Absent values first.
  p.code_row = &row->codes[0];
  // Parsing empty text writes each kind's absent value, such as 255 for the basic service. It must
  // run before the real parse, which it would otherwise overwrite.
  for (const Param& prm : row->codes[0].params)
    if (prm.kind != kNoKind) ParseElement(p, prm.kind, "");
  record[kSsCode] = kNone;
  p.code_row = nullptr;

  const size_t plen = std::strlen(row->prefix);
  const char* rest = std::strlen(text) > plen ? text + plen : "";
  uint8_t r = CheckParam(p, kSsKind, row->ss_presence, rest);
  // Stops at the first error, leaving that code as the result.
  for (size_t i = 0; r == kSsValid && p.code_row != nullptr && i < 3; ++i) {
    const Param& prm = p.code_row->params[i];
    if (prm.kind == kNoKind) break;
    r = CheckParam(p, prm.kind, prm.presence, rest);
  }
  // In "##21**11**5#" the code and its three places are used up and "5#" is left over, so the
  // string is refused.
  if (r == kSsValid && *rest != '\0') {
    Trace("\n\t\t######## This GSM string contains too much parameters : (%d characters)", text);
    r = kSsTooManyParams;
  }
  if (r != kSsValid) return sps3_3ReturnSsError(text, record, r);
  return kSsValid;
}

// Checks the string without its leading '+' and then puts the '+' back where it belongs. Both text
// and record can change, so callers that need the original must pass a copy.
uint8_t sps3_1CheckGsmString(char* text, uint8_t* record) {
  const bool plus = text[0] == '+';
  char* rest = plus ? text + 1 : text;
  uint8_t r = sps3_0CheckBasicCodeValidity(rest, record, plus ? 1 : 0);
  // A single star means activation, which allows no number for a forwarding code. "*21*0123456#"
  // is therefore tried again as "**21*0123456#". The second verdict replaces the first only if it
  // is valid, which is why it has its own record.
  if (r != kSsValid && r != kSsPhoneNumber && rest[0] == '*' && rest[1] != '*' && rest[1] != '#') {
    char again[kSsUssdSize];
    std::snprintf(again, sizeof again, "*%s", rest);
    uint8_t second[kSsRecordSize];
    if (sps3_0CheckBasicCodeValidity(again, second, plus ? 1 : 0) == kSsValid) {
      std::memcpy(record, second, kSsRecordSize);
      r = kSsValid;
    }
  }
  if (plus) {
    const uint8_t op = record[kSsOperation];
    if (op == kSsOpRegistration && r == kSsValid) {
      char* digits = reinterpret_cast<char*>(record + kSsNumber + 2);
      upv3_12AddInterCharacter(digits, kSsNumberSize - 2);
      // The digits may have changed, so TON/NPI is worked out again.
      SetStdTonNpi(record + kSsNumber, digits, std::strlen(digits));
      // The '+' moves to the front of the number in the string.
      const size_t len = std::strlen(text);
      // For "+**21*0123#" the star is found at index 5. Five characters move left over the '+',
      // which is then written at index 5, giving "**21*+0123#". Starting at 3 passes the stars of
      // the prefix.
      const char* second_star = std::strchr(text + 3, '*');
      if (second_star != nullptr) {
        const size_t at = static_cast<size_t>(second_star - text);  // index in text
        std::memmove(text, text + 1, at);  // shift the prefix left over the '+'
        text[at] = '+';
        (void)len;
      }
    } else if (op == kSsOpUssd) {
      // The parser saw the text without its '+', so the record is refilled from the full string.
      std::memset(record + kSsUssd, 0, kSsUssdSize);
      std::memcpy(record + kSsUssd, text, strnlen(text, kSsUssdSize - 1));
    } else if (op == kSsOpPhoneNumber) {
      char* digits = reinterpret_cast<char*>(record + kSsBasic);
      upv3_12AddInterCharacter(digits, kSsDigitsSize);
      SetStdTonNpi(record + kSsTonNpi, digits, std::strlen(digits));
      // The '+' belongs after the four-character prefix: "+*31#0123" becomes "*31#+0123".
      if (record[kSsPrefix] != 0) {
        std::memmove(text, text + 1, 4);
        text[4] = '+';
      }
    } else {
      // No other operation takes a '+', so "+##21#" ends as USSD text even though "##21#" is
      // valid.
      r = sps3_3ReturnSsError(text, record, kSsNotControl);
    }
  }
  if (record[kSsOperation] == kSsOpInterrogation) record[kSsParam15] = kNone;
  return r;
}

// Classifies the string that starts at byte 2 and writes its TON/NPI to byte 0. The check works on
// a copy because it may rearrange its input.
uint8_t sps3_2GsmStringType(uint8_t* buffer) {
  char* text = reinterpret_cast<char*>(buffer + 2);
  uint8_t record[kSsRecordSize];
  char copy[kSsUssdSize];
  std::snprintf(copy, sizeof copy, "%s", text);
  sps3_1CheckGsmString(copy, record);
  // A '+' that turned the string into USSD is dropped if the rest is valid alone: "+##21#" becomes
  // "##21#" in the buffer. The moved length equals the old string length, which takes the
  // terminator along.
  if (text[0] == '+' && record[kSsOperation] == kSsOpUssd) {
    std::snprintf(copy, sizeof copy, "%s", text + 1);
    uint8_t second[kSsRecordSize];
    if (sps3_1CheckGsmString(copy, second) == kSsValid) {
      std::memmove(text, text + 1, std::strlen(text));
      std::memcpy(record, second, kSsRecordSize);
    }
  }
  const uint8_t mine = GetTonNpi(record);
  // A type already in the buffer outranks the computed one, but only if the string holds a number;
  // otherwise byte 0 becomes 255.
  const uint8_t ton = (mine == kNone || buffer[0] == kNone) ? mine : buffer[0];
  buffer[0] = ton;
  return ton;
}

}  // extern "C"
