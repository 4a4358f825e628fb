// The tokenizer, the line state machine and the property tables of the
// vCard and vCalendar parser.
#include "handset_app/SMP/vcp/vcp.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <cstring>
#include <strings.h>

#include "handset_app/charset/cnv.h"
#include "handset_app/din/din3_defense.h"

namespace {

enum Token : uint8_t { kOrdinary = 0, kValueSep = 1, kParamSep = 2, kGroupSep = 3, kLineEnd = 4, kEnd = 5 };
enum State : uint8_t { kName = 0, kParameters = 1, kValue = 2 };
enum Property : uint8_t {
  kNone = 0, kBegin = 1, kVersion = 2, kN = 3, kFn = 4, kTel = 5, kEmail = 6, kNote = 7, kLuid = 8,
  kDue = 9, kDtStart = 10, kDtEnd = 11, kRrule = 12, kAAlarm = 13, kDAlarm = 14, kDescription = 15,
  kSummary = 16, kCategories = 17, kTz = 18, kEndProp = 19,
};

// A property is recognised only in sections whose bit is set: TZ has bit 2 alone, so it is ignored
// in sections 3 and 4.
struct PropertyRow {
  const char* name;
  Property id;
  uint8_t sections;  // bit per section 0 to 4
};
constexpr uint8_t S(int s) { return static_cast<uint8_t>(1u << s); }
const PropertyRow kProperties[] = {
    {"BEGIN", kBegin, S(0) | S(1) | S(2)},
    {"VERSION", kVersion, S(1) | S(2)},
    {"N", kN, S(1)},
    {"FN", kFn, S(1)},
    {"TEL", kTel, S(1)},
    {"EMAIL", kEmail, S(1)},
    {"NOTE", kNote, S(1)},
    {"X-IRMC-LUID", kLuid, S(1) | S(3) | S(4)},
    {"DUE", kDue, S(3)},
    {"DTSTART", kDtStart, S(4)},
    {"DTEND", kDtEnd, S(4)},
    {"RRULE", kRrule, S(3) | S(4)},
    {"AALARM", kAAlarm, S(3) | S(4)},
    {"DALARM", kDAlarm, S(3) | S(4)},
    {"DESCRIPTION", kDescription, S(3) | S(4)},
    {"SUMMARY", kSummary, S(3) | S(4)},
    {"CATEGORIES", kCategories, S(4)},
    {"TZ", kTz, S(2)},
    {"END", kEndProp, S(1) | S(2) | S(3) | S(4)},
};

// `set` picks one of the two words in Parser::params and `bit` the flag within it: word 0 holds
// character set and encoding, word 1 the telephone types. Bits 1 to 7 of word 1 index kTypeCodes,
// so the two tables must change together.
struct ParamRow {
  const char* name;
  const char* value;
  uint8_t set, bit;
  bool tel_only;
};
const ParamRow kParams[] = {
    {"CHARSET=", "ISO-8859-1", 0, 0, false}, {"CHARSET=", "UTF-8", 0, 1, false},
    {"ENCODING=", "QUOTED-PRINTABLE", 0, 2, false}, {"TYPE=", "PREF", 1, 0, true},
    {"TYPE=", "FAX", 1, 1, true},   {"TYPE=", "MODEM", 1, 2, true}, {"TYPE=", "PAGER", 1, 3, true},
    {"TYPE=", "WORK", 1, 4, true},  {"TYPE=", "HOME", 1, 5, true},  {"TYPE=", "CELL", 1, 6, true},
    {"TYPE=", "VOICE", 1, 7, true},
};
const uint8_t kTypeCodes[8] = {0, kVcpFax, kVcpModem, kVcpPager, kVcpWork, kVcpHome, kVcpCell, kVcpVoice};

constexpr size_t kCompareSize = 52;  // names and parameters are compared through it

struct Span {
  const uint8_t* p = nullptr;
  size_t n = 0;
};

// State of one Parse call. The spans point into the caller's data, which must stay in place until
// Parse returns. The header is a working copy whose section, zone and flags carry over from line
// to line, unlike the segments and parameters.
struct Parser {
  VcpHeader header;
  Span segments[2];
  uint8_t segment_count;
  const uint8_t* data;
  size_t length;
  size_t at;
  size_t line_start;
  size_t token_start;
  uint16_t params[2];
  State state;
  Property property;
  int kind;  // 0 card, 1 calendar
  void* record;
  bool done;
};

// The text of a span, spaces trimmed, into a zero-ended buffer; false when
// it does not fit the compare buffer.
bool Trimmed(Span s, char out[kCompareSize]) {
  while (s.n != 0 && (s.p[0] == ' ' || s.p[0] == '\t')) ++s.p, --s.n;
  while (s.n != 0 && (s.p[s.n - 1] == ' ' || s.p[s.n - 1] == '\t')) --s.n;
  // At most 51 characters fit beside the closing zero. A longer token counts as unreadable:
  // lookups ignore it and a LUID becomes kVcpNoId.
  if (s.n >= kCompareSize) return false;
  std::memcpy(out, s.p, s.n);
  out[s.n] = 0;
  return true;
}

void StartLine(Parser& p) {
  p.segments[0] = p.segments[1] = Span{};
  p.segment_count = 0;
  // The quoted-printable bit also decides in Next whether a line break ends the line, so a bit
  // left over from the previous line could join unrelated lines.
  p.params[0] = p.params[1] = 0;
  p.property = kNone;
  p.state = kName;
  p.line_start = p.at;
  p.token_start = p.at;
}

Span TokenSpan(const Parser& p, size_t end) { return Span{p.data + p.token_start, end - p.token_start}; }

void LookUpProperty(Parser& p, Span token) {
  char name[kCompareSize];
  p.property = kNone;
  if (!Trimmed(token, name)) return;
  for (const PropertyRow& r : kProperties)
    if (strcasecmp(name, r.name) == 0 && (r.sections & S(p.header.section)) != 0) p.property = r.id;
}

// Matches with or without the parameter name, so TEL;TYPE=WORK and TEL;WORK set the same bit.
// Parameters are read only for the text properties listed here, and the TYPE rows only for TEL.
// Unknown parameters set nothing.
void LookUpParam(Parser& p, Span token) {
  char text[kCompareSize];
  if (!Trimmed(token, text)) return;
  static const Property kTextProps[] = {kN, kFn, kTel, kEmail, kNote, kDescription, kSummary};
  if (std::find(std::begin(kTextProps), std::end(kTextProps), p.property) == std::end(kTextProps)) return;
  for (const ParamRow& r : kParams) {
    if (r.tel_only && p.property != kTel) continue;
    char whole[kCompareSize];
    const size_t a = std::strlen(r.name), b = std::strlen(r.value);
    std::memcpy(whole, r.name, a);
    std::memcpy(whole + a, r.value, b + 1);
    if (strcasecmp(text, whole) == 0 || strcasecmp(text, r.value) == 0)
      p.params[r.set] = static_cast<uint16_t>(p.params[r.set] | 1u << r.bit);
  }
}

// Only the first two segments of a value are kept: in N:a;b;c the family name is a, the given name
// b, and c is dropped.
void StoreSegment(Parser& p, Span s) {
  if (p.segment_count < 2) p.segments[p.segment_count++] = s;
}

// ---- Field conversions ---------------------------------------------------------

template <size_t n>
void ToUcs2(const Parser& p, Span s, VcpUcs2<n>* field) {
  if (s.n == 0) return;
  uint8_t source = (p.params[0] & 2) != 0 ? kCnvSetUtf8 : kCnvSetLatin1;
  uint8_t coding = (p.params[0] & 4) != 0 ? kCnvCodingQp : 0;
  // The result is read as a big-endian character count, then big-endian characters: 00 02 00 41 00
  // 42 gives count 2 with 0x0041 and 0x0042. The count is capped at n, and unused places get
  // 0xFFFF, as the Clear functions leave them.
  uint8_t out[2 + 2 * n];
  std::memset(out, 0, sizeof out);
  cnv_ConvertText(s.p, s.n, source, coding, sizeof out, out);
  const size_t count = std::min<size_t>(static_cast<size_t>(out[0] << 8 | out[1]), n);
  field->count = static_cast<uint16_t>(count);
  for (size_t i = 0; i < n; ++i)
    field->chars[i] = i < count ? static_cast<uint16_t>(out[2 + 2 * i] << 8 | out[3 + 2 * i]) : 0xFFFF;
}

uint16_t Luid(Span s) {
  char text[kCompareSize];
  if (!Trimmed(s, text)) return kVcpNoId;
  const size_t n = std::strlen(text);
  if (n == 0 || n > 5) return kVcpNoId;
  uint32_t v = 0;
  for (size_t i = 0; i < n; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return kVcpNoId;
    v = v * 10 + static_cast<uint32_t>(text[i] - '0');
  }
  // Five digits can reach 99999, more than 16 bits hold; 65534 is the highest value accepted.
  return v > 0xFFFE ? kVcpNoId : static_cast<uint16_t>(v);
}

// A result of zero tells the e-mail branch to leave the character out; 0xE9 is stored as 'e'.
char FoldLatin1(uint8_t c) {
  if (c < 0x80) return static_cast<char>(c);
  if (c >= 0xC0 && c <= 0xC5) return 'A';
  if (c >= 0xC8 && c <= 0xCB) return 'E';
  if (c >= 0xCC && c <= 0xCF) return 'I';
  if ((c >= 0xD2 && c <= 0xD6) || c == 0xD8) return 'O';
  if (c >= 0xD9 && c <= 0xDC) return 'U';
  if (c >= 0xE0 && c <= 0xE5) return 'a';
  if (c == 0xE7) return 'c';
  if (c >= 0xE8 && c <= 0xEB) return 'e';
  if (c >= 0xEC && c <= 0xEF) return 'i';
  if (c == 0xF1) return 'n';
  if ((c >= 0xF2 && c <= 0xF6) || c == 0xF8) return 'o';
  if (c >= 0xF9 && c <= 0xFC) return 'u';
  return 0;
}

void CardProperty(Parser& p, VCardRecord* r, Span value) {
  switch (p.property) {
    case kN:
      ToUcs2(p, p.segments[0], &r->family);
      ToUcs2(p, p.segments[1], &r->given);
      break;
    case kFn: ToUcs2(p, p.segments[0], &r->formatted); break;
    case kNote: ToUcs2(p, p.segments[0], &r->note); break;
    case kTel: {
      size_t e = 0;
      while (e < kVcpNumbers && r->numbers[e].text[0] != 0) ++e;
      if (e == kVcpNumbers) break;
      VcpNumber& num = r->numbers[e];
      size_t out = 0;
      // The bound on bytes read also bounds `out`, leaving room for the closing zero. Separators
      // are skipped, and a plus counts only as the first stored character: +12 (34) 5 becomes
      // +12345.
      for (size_t i = 0; i < std::min<size_t>(value.n, kVcpNumberSize - 1); ++i) {
        const char c = static_cast<char>(value.p[i]);
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '*' || c == '#' || c == '?' || c == 'P' || c == 'W' ||
            (c == '+' && out == 0))
          num.text[out++] = c;
      }
      num.text[out] = 0;
      // The slot's text is still empty and its types are untouched, so the next TEL line reuses
      // it.
      if (out == 0) break;
      // Bits are taken in table order, not in the order of the text. Voice goes to type2 and
      // replaces what stands there: WORK with VOICE gives type1 work and type2 voice.
      for (uint8_t bit = 1; bit <= 7; ++bit) {
        if ((p.params[1] & (1u << bit)) == 0) continue;
        const uint8_t code = kTypeCodes[bit];
        if (code == kVcpVoice) {
          num.type2 = code;
        } else if (num.type1 == 0) {
          num.type1 = code;
        } else if (num.type2 == 0) {
          num.type2 = code;
        }
      }
      // The first number is preferred until a later one carries PREF; among several PREF lines the
      // last wins.
      if (e == 0 || (p.params[1] & 1) != 0) r->preferred = static_cast<uint8_t>(e);
      break;
    }
    case kEmail: {
      size_t out = 0;
      for (size_t i = 0; i < value.n && out < kVcpEmailSize - 1; ++i) {
        const char c = FoldLatin1(value.p[i]);
        if (c != 0) r->email[out++] = c;
      }
      r->email[out] = 0;
      break;
    }
    case kLuid: r->record_id = Luid(value); break;
    default: break;
  }
}

// A parse result of 0 leaves field and flag as they were, 1 clears the flag, and 2 sets it because
// the date was adjusted. A UTC time is moved by the header's zone; if that zone was rounded, the
// flag is set even for a valid date.
void TimeField(Parser& p, Span value, PackedDateTime* field, uint16_t flag) {
  char text[kCompareSize];
  if (!Trimmed(value, text)) return;
  PackedDateTime v = 0;
  bool utc = false;
  const int result = vcp_ParseDateTime(text, std::strlen(text), &v, &utc);
  if (result == 0) return;
  if (result == 2) p.header.flags |= flag;
  else p.header.flags = static_cast<uint16_t>(p.header.flags & ~flag);
  if (utc) {
    v = clk_ApplyTimeZoneOffset(p.header.zone, v);
    if ((p.header.flags & kVcpZoneCut) != 0) p.header.flags |= flag;
  }
  *field = v;
}

void CalendarProperty(Parser& p, VCalendarRecord* r, Span value) {
  switch (p.property) {
    // The zone is applied while a time is being parsed, so a TZ line affects only the UTC times
    // after it. An unreadable zone keeps the earlier one.
    case kTz: {
      char text[kCompareSize];
      UtcOffset zone = 0;
      bool cut = false;
      if (Trimmed(value, text) && vcp_ParseZone(text, std::strlen(text), &zone, &cut)) {
        p.header.zone = zone;
        p.header.flags = static_cast<uint16_t>(cut ? p.header.flags | kVcpZoneCut : p.header.flags & ~kVcpZoneCut);
      }
      break;
    }
    case kDue:
    case kDtStart: TimeField(p, value, &r->start, kVcpStartAdjusted); break;
    case kDtEnd: TimeField(p, value, &r->end, kVcpEndAdjusted); break;
    case kAAlarm:
    case kDAlarm: TimeField(p, p.segments[0], &r->alarm, kVcpAlarmAdjusted); break;
    case kRrule: {
      char text[kCompareSize];
      if (!Trimmed(value, text)) break;
      // The character after the rule is checked so that D10, every ten days, is not taken for D1.
      // Seven days count as weekly. MD12 is tested before MD1, which is its prefix, and twelve
      // months count as yearly. Other rules leave recurrence unchanged.
      if (strncasecmp(text, "D1", 2) == 0 && (text[2] == 0 || text[2] == ' ' || text[2] == '#')) r->recurrence = 1;
      else if ((strncasecmp(text, "W1", 2) == 0 || strncasecmp(text, "D7", 2) == 0) &&
               (text[2] == 0 || text[2] == ' ' || text[2] == '#'))
        r->recurrence = 2;
      else if (strncasecmp(text, "MD12", 4) == 0) r->recurrence = 4;
      else if (strncasecmp(text, "MD1", 3) == 0) r->recurrence = 3;
      else if (text[0] == 'Y' || text[0] == 'y') r->recurrence = 4;
      break;
    }
    case kDescription: ToUcs2(p, p.segments[0], &r->description); break;
    case kSummary: ToUcs2(p, p.segments[0], &r->summary); break;
    case kCategories: {
      char text[kCompareSize];
      if (!Trimmed(p.segments[0], text)) break;
      if (strcasecmp(text, "MEETING") == 0) r->category = 1;
      else if (strcasecmp(text, "HOLIDAY") == 0) r->category = 2;
      break;
    }
    case kLuid: r->record_id = Luid(value); break;
    default: break;
  }
}

struct SectionRow {
  uint8_t from;
  bool begin;
  const char* value;
  uint8_t to;
  bool complete;
  int entry_type;  // -1 none
};
// A BEGIN or END takes effect only from the section its row names, so END:VCARD outside a card
// does nothing. The two rows that return to kVcpOutside complete the parse.
const SectionRow kSections[] = {
    {kVcpOutside, true, "VCARD", kVcpCard, false, -1},     {kVcpOutside, true, "VCALENDAR", kVcpCalendar, false, -1},
    {kVcpCard, false, "VCARD", kVcpOutside, true, -1},     {kVcpCalendar, true, "VTODO", kVcpTodo, false, 1},
    {kVcpCalendar, true, "VEVENT", kVcpEvent, false, 0},   {kVcpCalendar, false, "VCALENDAR", kVcpOutside, true, -1},
    {kVcpTodo, false, "VTODO", kVcpCalendar, false, -1},   {kVcpEvent, false, "VEVENT", kVcpCalendar, false, -1},
};

void Act(Parser& p) {
  const Span value = p.segments[0];
  if (p.property == kBegin || p.property == kEndProp) {
    char text[kCompareSize];
    if (!Trimmed(value, text)) return;
    for (const SectionRow& s : kSections) {
      if (s.from != p.header.section || s.begin != (p.property == kBegin) || strcasecmp(text, s.value) != 0) continue;
      p.header.section = s.to;
      if (s.complete) p.header.status = kVcpComplete, p.done = true;
      // The record is a VCalendarRecord only for kind 1. A card parse that meets a calendar still
      // follows its sections but must not write through this cast.
      if (s.entry_type >= 0 && p.kind == 1)
        static_cast<VCalendarRecord*>(p.record)->entry_type = static_cast<uint8_t>(s.entry_type);
      return;
    }
    // An unknown block such as BEGIN:VALARM leaves the section unchanged, so its inner lines are
    // read as part of the enclosing one.
    return;
  }
  if (p.kind == 0 && p.header.section == kVcpCard) CardProperty(p, static_cast<VCardRecord*>(p.record), value);
  if (p.kind == 1) CalendarProperty(p, static_cast<VCalendarRecord*>(p.record), value);
}

// The next token; p.at moves past it. *end is where the token's text ends.
Token Next(Parser& p, size_t* end) {
  while (true) {
    if (p.at >= p.length) {
      *end = p.at;
      return kEnd;
    }
    // An overlong line is cut without consuming a byte: the text so far is handled as a line and
    // the remainder starts a new one in the name state. Folded lines count together, since
    // line_start does not move at a fold.
    if (p.at - p.line_start >= kVcpMaxLine) {
      *end = p.at;
      return kLineEnd;
    }
    const uint8_t c = p.data[p.at];
    const uint8_t previous = p.at > p.line_start ? p.data[p.at - 1] : 0;
    // Drops a group prefix: in A.TEL the token restarts after the dot, so the lookup sees TEL.
    if (c == '.' && p.state == kName) {
      *end = p.at++;
      return kGroupSep;
    }
    if (c == ':' && p.state != kValue) {
      *end = p.at++;
      return kValueSep;
    }
    if (c == ';' && previous != '\\') {
      *end = p.at++;
      return kParamSep;
    }
    if (c == '\r' || c == '\n') {
      size_t after = p.at + 1;
      if (after < p.length && (p.data[after] == '\r' || p.data[after] == '\n') && p.data[after] != c) ++after;
      const bool qp = (p.params[0] & 4) != 0;
      const bool next_blank = after < p.length && (p.data[after] == ' ' || p.data[after] == '\t');
      // With quoted-printable a value continues after '='; otherwise it continues when the next
      // line starts with a blank or this one ends in a backslash. The token runs on across the
      // break, so its span still holds the break's bytes.
      if (p.state == kValue && ((qp && previous == '=') || (!qp && (next_blank || previous == '\\')))) {
        p.at = after;
        continue;
      }
      *end = p.at;
      p.at = after;
      return kLineEnd;
    }
    ++p.at;
  }
}

// Runs one object through Next and the line state: the name selects the property, parameters set
// bits, value parts are stored, and the line's end triggers Act. It stops when the outermost block
// closes or the input ends, and returns the place just past what was consumed, where a caller can
// go on with the next object. Section, zone and flags start from the caller's header, so an
// earlier call's state carries on unless the record was cleared.
const uint8_t* Parse(const uint8_t* data, uint16_t length, VcpHeader* header, void* record, int kind) {
  Parser p{};
  p.header = *header;
  p.data = data;
  p.length = length;
  p.kind = kind;
  p.record = record;
  StartLine(p);
  while (!p.done) {
    size_t end = 0;
    const Token t = Next(p, &end);
    if (t == kEnd) {
      // The last line may lack a line break: END:VCARD at the very end of the data still completes
      // the card.
      if (p.state == kValue) {
        StoreSegment(p, TokenSpan(p, end));
        Act(p);
      }
      break;
    }
    switch (t) {
      case kValueSep:
        if (p.state == kName) LookUpProperty(p, TokenSpan(p, end));
        else LookUpParam(p, TokenSpan(p, end));
        p.state = kValue;
        p.token_start = p.at;
        break;
      case kParamSep:
        if (p.state == kName) {
          LookUpProperty(p, TokenSpan(p, end));
          p.state = kParameters;
        } else if (p.state == kParameters) {
          LookUpParam(p, TokenSpan(p, end));
        } else {
          StoreSegment(p, TokenSpan(p, end));
        }
        p.token_start = p.at;
        break;
      case kGroupSep:
        p.token_start = p.at;
        break;
      case kLineEnd:
        if (p.state == kValue) {
          StoreSegment(p, TokenSpan(p, end));
          if (p.property != kNone) Act(p);
        }
        StartLine(p);
        break;
      default: break;
    }
  }
  *header = p.header;
  return data + p.at;
}

bool Digits(const char* t, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
  return true;
}
uint32_t Number(const char* t, size_t n) {
  uint32_t v = 0;
  for (size_t i = 0; i < n; ++i) v = v * 10 + static_cast<uint32_t>(t[i] - '0');
  return v;
}

bool HasName(const VcpUcs2<kVcpNameChars>& f) { return f.count != 0; }

}  // namespace

// Converts to quarter hours: +05:30 gives 5 * 4 + 30 / 15 = 22. Minutes that are no multiple of 15
// are rounded down and set `cut`, so +05:50 gives 23. On false neither output is written.
bool vcp_ParseZone(const char* text, size_t length, UtcOffset* zone, bool* cut) {
  if (length < 3 || (text[0] != '+' && text[0] != '-')) return false;
  const char* t = text + 1;
  size_t n = length - 1;
  if (!Digits(t, 2)) return false;
  const uint32_t hours = Number(t, 2);
  uint32_t minutes = 0;
  t += 2, n -= 2;
  if (n != 0 && t[0] == ':') ++t, --n;
  if (n == 2 && Digits(t, 2)) minutes = Number(t, 2);
  else if (n != 0) return false;
  if (hours > 14 || minutes > 59) return false;
  *cut = minutes % 15 != 0;
  const uint32_t quarters = hours * 4 + minutes / 15;
  *zone = clk_MakeOffset(text[0] == '-', quarters);
  return true;
}

// Returns 0 for unusable text, 1 for a valid time and 2 for one that had to be normalised. `value`
// is written only for 1 and 2, `utc` in each case.
int vcp_ParseDateTime(const char* text, size_t length, PackedDateTime* value, bool* utc) {
  *utc = false;
  if (length != 0 && (text[length - 1] == 'Z' || text[length - 1] == 'z')) *utc = true, --length;
  // Eight date digits, T and four time digits make 13; 15 adds seconds, which must be digits but
  // are not stored.
  if (length != 13 && length != 15) return 0;
  if (!Digits(text, 8) || (text[8] != 'T' && text[8] != 't') || !Digits(text + 9, length - 9)) return 0;
  const uint32_t year = Number(text, 4), month = Number(text + 4, 2), day = Number(text + 6, 2);
  const uint32_t hour = Number(text + 9, 2), minute = Number(text + 11, 2);
  PackedDateTime v = clk_Make(year, month, day, hour, minute);
  // The limits are the largest values of 4, 5, 5 and 6 bits. Text beyond them is refused, not
  // normalised.
  if (month > 15 || day > 31 || hour > 31 || minute > 63) return 0;
  if (clk_IsValidPackedDateTime(&v)) {
    *value = v;
    return 1;
  }
  if (month == 0 || day == 0) return 0;
  clk_NormalisePackedDateTime(&v);
  *value = v;
  return 2;
}

// Parse fills only what it meets and adds numbers after the occupied slots, so without this call a
// new card would keep old fields and old numbers.
void vcp_ClearVCardRecord(VCardRecord* r) {
  if (r == nullptr) {
    din3_0GeneralDefense(2, kVcpDefClearCard);
    return;
  }
  r->header = VcpHeader{};
  for (VcpNumber& n : r->numbers) {
    std::memset(n.text, 0, sizeof n.text);
    n.type1 = n.type2 = 0;
  }
  r->record_id = kVcpNoId;
  for (auto* f : {&r->family, &r->given, &r->formatted}) {
    f->count = 0;
    std::fill(std::begin(f->chars), std::end(f->chars), 0xFFFF);
  }
  r->note.count = 0;
  std::fill(std::begin(r->note.chars), std::end(r->note.chars), 0xFFFF);
  std::memset(r->email, 0, sizeof r->email);
  r->preferred = kVcpNoPreferred;
}

void vcp_ClearVCalendarRecord(VCalendarRecord* r) {
  if (r == nullptr) {
    din3_0GeneralDefense(2, kVcpDefClearCalendar);
    return;
  }
  r->header = VcpHeader{};
  r->start = r->end = r->alarm = 0;
  r->record_id = kVcpNoId;
  for (auto* f : {&r->description, &r->summary}) {
    f->count = 0;
    std::fill(std::begin(f->chars), std::end(f->chars), 0xFFFF);
  }
  r->entry_type = r->category = r->recurrence = 0;
}

const uint8_t* vcp_ParseVCard(const uint8_t* data, uint16_t length, VCardRecord* r) {
  if (data == nullptr || length == 0 || r == nullptr) {
    din3_0GeneralDefense(2, kVcpDefParseCard);
    return nullptr;
  }
  const uint8_t* end = Parse(data, length, &r->header, r, 0);
  if (r->header.status == kVcpComplete) {
    const bool named = HasName(r->family) || HasName(r->given) || HasName(r->formatted);
    bool usable = false;
    // A card with a note or an e-mail address needs one of the three names; a card with neither
    // needs a first number. So a name alone is not enough, and neither is a note with a number but
    // no name.
    if (r->note.count != 0 || r->email[0] != 0) usable = named;
    else usable = r->numbers[0].text[0] != 0;
    if (!usable) r->header.status = kVcpUnusable;
  }
  return end;
}

const uint8_t* vcp_ParseVCalendar(const uint8_t* data, uint16_t length, VCalendarRecord* r) {
  if (data == nullptr || length == 0 || r == nullptr) {
    din3_0GeneralDefense(2, kVcpDefParseCalendar);
    return nullptr;
  }
  const uint8_t* end = Parse(data, length, &r->header, r, 1);
  if (r->header.status == kVcpComplete) {
    // Without a start the entry is unusable whatever else it holds, so this test comes before the
    // adjusted flags.
    if (r->start == 0) r->header.status = kVcpUnusable;
    else if ((r->header.flags & (kVcpStartAdjusted | kVcpEndAdjusted | kVcpAlarmAdjusted)) != 0)
      r->header.status = kVcpAdjusted;
  }
  return end;
}
