// The vCard reader: every scan stays inside the given length, every field
// is cut to its buffer; a property whose line has no value is skipped.
#include "libtessan/Sms/tsnsmslib/entry/vcard_data.h"

#include <cstring>

namespace {

struct Span {
  const uint8_t* p;
  uint32_t n;
};

// Offset of the first `key` at or after `from`, or n when none.
uint32_t Find(Span text, uint32_t from, const char* key) {
  const uint32_t k = static_cast<uint32_t>(std::strlen(key));
  if (k > text.n) return text.n;
  for (uint32_t i = from; i + k <= text.n; ++i) {
    if (std::memcmp(text.p + i, key, k) == 0) return i;
  }
  return text.n;
}

bool EndOfLine(uint8_t c) { return c == '\r' || c == '\n' || c == 0; }

// Copies the bytes from `at` up to a stop byte (or the end of the line)
// into out, at most kVCardNamePartBytes; gives the offset of the stop.
uint32_t TakeNamePart(Span text, uint32_t at, char* out, uint32_t* length) {
  uint32_t taken = 0;
  while (at < text.n && text.p[at] != ';' && !EndOfLine(text.p[at])) {
    if (taken < kVCardNamePartBytes) out[taken++] = static_cast<char>(text.p[at]);
    ++at;
  }
  out[taken] = 0;
  *length = taken;
  return at;
}

void ReadName(Span text, VCardData* record) {
  const uint32_t at = Find(text, 0, "\r\nN:");
  if (at == text.n) return;
  char family[kVCardNamePartBytes + 1];
  char given[kVCardNamePartBytes + 1];
  uint32_t familyLength = 0;
  uint32_t givenLength = 0;
  uint32_t next = TakeNamePart(text, at + 4, family, &familyLength);
  given[0] = 0;
  if (next < text.n && text.p[next] == ';') TakeNamePart(text, next + 1, given, &givenLength);
  char* out = record->name;
  std::memcpy(out, given, givenLength);
  out += givenLength;
  if (givenLength != 0 && familyLength != 0) *out++ = ' ';
  std::memcpy(out, family, familyLength);
  out[familyLength] = 0;
}

// One TEL property from `at` (just after "\r\nTEL;"): false when its line
// has no ':'. Sets *preferred when its parameters name PREF.
bool ReadTel(Span text, uint32_t at, char* number, bool* preferred) {
  uint32_t colon = at;
  while (colon < text.n && text.p[colon] != ':' && !EndOfLine(text.p[colon])) ++colon;
  if (colon >= text.n || text.p[colon] != ':') return false;
  const Span parameters{text.p + at, colon - at};
  *preferred = Find(parameters, 0, "PREF") != parameters.n;
  uint32_t taken = 0;
  for (uint32_t i = colon + 1; i < text.n && !EndOfLine(text.p[i]) && taken < kVCardNumberChars; ++i) {
    const uint8_t c = text.p[i];
    if ((c >= '0' && c <= '9') || (c == '+' && taken == 0)) number[taken++] = static_cast<char>(c);
  }
  number[taken] = 0;
  return true;
}

void ReadNumber(Span text, VCardData* record) {
  bool haveFirst = false;
  for (uint32_t at = Find(text, 0, "\r\nTEL;"); at < text.n; at = Find(text, at + 1, "\r\nTEL;")) {
    char number[kVCardNumberBytes];
    bool preferred = false;
    if (!ReadTel(text, at + 6, number, &preferred)) continue;
    if (preferred || !haveFirst) std::memcpy(record->number, number, sizeof number);
    haveFirst = true;
    if (preferred) return;
  }
}

}  // namespace

EngineResult GetVCardData(VCardData* record) {
  if (record == nullptr) return kEngineNoRecord;
  record->name[0] = 0;
  record->number[0] = 0;
  if (record->length == 0) return kEngineOk;
  if (record->data == nullptr) return kEngineBadContent;
  const Span text{record->data, record->length};
  ReadName(text, record);
  ReadNumber(text, record);
  return kEngineOk;
}
