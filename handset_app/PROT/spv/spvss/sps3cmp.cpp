// The comparison of two dialled strings.
#include <cstring>

#include "handset_app/PROT/spv/spvss/sps3fnct.h"
#include "handset_app/PROT/spv/upv/upv.h"

namespace {

// Decides whether two dialled strings mean the same, giving 1 or 0. Both are copied out of their
// buffers, each '?' is filled from the other string, and sps3_1CheckGsmString turns them into
// records that are compared field by field as their operation requires. Mode 255 compares only the
// text.
constexpr uint8_t kAnyMode = 255;

// The string of a buffer (from byte 2), at most its string area.
void Take(const uint8_t* buffer, char* out) {
  const char* s = reinterpret_cast<const char*>(buffer + 2);
  // Cutting at one less than the area leaves room for the terminator.
  const size_t n = strnlen(s, kSsUssdSize - 1);
  std::memcpy(out, s, n);
  out[n] = '\0';
}

// "12?4" against "1234" becomes "1234"; a '?' standing in both strings stays.
void FillWildcards(char* a, const char* b) {
  const size_t nb = std::strlen(b);
  for (size_t i = 0; a[i] != '\0'; ++i)
    if (a[i] == '?' && i < nb && b[i] != '?') a[i] = b[i];
}

bool SameNumber(const char* a, const char* b, uint8_t mode) {
  UpvPhoneNumber na{}, nb{};
  na.ton_npi = nb.ton_npi = kUpvTonNpiInvalid;
  std::strncpy(na.digits, a, sizeof na.digits - 1);
  std::strncpy(nb.digits, b, sizeof nb.digits - 1);
  uint8_t ba[32], bb[32];
  const size_t la = upv3_21PhoneNumToBcd(&na, ba, sizeof ba);
  const size_t lb = upv3_21PhoneNumToBcd(&nb, bb, sizeof bb);
  // Text that does not convert to BCD is compared as it stands.
  if (la == 0 || lb == 0) return std::strcmp(a, b) == 0;
  return upv3_30CmpPhoneNumber(ba, sizeof ba, bb, sizeof bb, mode) != 0;
}

// 100 counts as 10, and 10 also matches 89. 255 matches only itself. A multiple of ten covers its
// group: 20 matches 25, but 21 does not.
bool SameBasicService(uint8_t a, uint8_t b) {
  if (a == 100) a = 10;
  if (b == 100) b = 10;
  if (a == b) return true;
  if ((a == 10 && b == 89) || (a == 89 && b == 10)) return true;
  if (a == 255 || b == 255) return false;
  return (a % 10 == 0 || b % 10 == 0) && a / 10 == b / 10;
}

const char* Text(const uint8_t* record, size_t at) { return reinterpret_cast<const char*>(record + at); }

bool SamePassword(const uint8_t* a, const uint8_t* b, size_t at) {
  return std::strncmp(Text(a, at), Text(b, at), kSsPasswordSize) == 0;
}

}  // namespace

extern "C" uint8_t sps3_50CmpGsmString(const uint8_t* buffer1, const uint8_t* buffer2, uint8_t mode) {
  char s1[kSsUssdSize], s2[kSsUssdSize];
  Take(buffer1, s1);
  Take(buffer2, s2);
  FillWildcards(s1, s2);
  FillWildcards(s2, s1);
  uint8_t r1[kSsRecordSize], r2[kSsRecordSize];
  char c1[kSsUssdSize], c2[kSsUssdSize];
  // The check may rewrite its input, so it gets copies and the text comparison keeps the
  // originals.
  std::memcpy(c1, s1, sizeof c1);
  std::memcpy(c2, s2, sizeof c2);
  sps3_1CheckGsmString(c1, r1);
  sps3_1CheckGsmString(c2, r2);
  const uint8_t op = r1[kSsOperation];
  if (mode == kAnyMode) {
    const size_t n2 = std::strlen(s2);
    // The second string only has to be a prefix of the first: "12345" against "123" gives 1, the
    // reverse 0.
    if (std::strlen(s1) > n2) s1[n2] = '\0';
    return std::strcmp(s1, s2) == 0 ? 1 : 0;
  }
  if (op != r2[kSsOperation]) return 0;
  switch (op) {
    case kSsOpUssd:
      return std::strcmp(Text(r1, kSsUssd), Text(r2, kSsUssd)) == 0 ? 1 : 0;
    case kSsOpPhoneNumber:
      return SameNumber(Text(r1, kSsBasic), Text(r2, kSsBasic), mode) ? 1 : 0;
    case kSsOpDialCode:
      return std::memcmp(r1 + kSsBasic, r2 + kSsBasic, 2) == 0 ? 1 : 0;
    default:
      break;
  }
  if (r1[kSsCode] != r2[kSsCode]) return 0;
  if (op == kSsOpPasswordRegistration) {
    return SamePassword(r1, r2, kSsBasic) && SamePassword(r1, r2, kSsNewPassword) &&
                   SamePassword(r1, r2, kSsNewAgain)
               ? 1
               : 0;
  }
  if (!SameBasicService(r1[kSsBasic], r2[kSsBasic])) return 0;
  if (op == kSsOpRegistration) {
    if (r1[kSsParam15] != r2[kSsParam15]) return 0;
    // The two bytes skipped are TON/NPI and flag.
    return SameNumber(Text(r1, kSsNumber + 2), Text(r2, kSsNumber + 2), mode) ? 1 : 0;
  }
  if (op == kSsOpActivation || op == kSsOpDeactivation) return SamePassword(r1, r2, kSsParam15) ? 1 : 0;
  return 1;
}
