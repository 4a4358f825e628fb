// The dialling rules of settings block 0x2307: a number from the directory,
// the call log or a link made dialable with the outside-line code, the
// long-distance prefix or the international access code in front.
#include <cstdio>
#include <cstring>
#include <string>

#include "handset_app/callmgr/callmgr.h"
#include "handset_app/callmgr/list_nav.h"
#include "handset_app/eep/image/catalogue_blocks.h"

namespace {

// Makes a stored number dialable. The rules are read from the settings block on first use, cached
// in g_rules under its mutex and read again only after CallMgr_ResetDialRules.
// CallMgr_FixUpDialStr reduces the number to dialable characters, chooses a prefix from the
// country code and the length, and writes the result through Put. CallMgr_IsDialing uses none of
// this and looks only at the call records.
constexpr uint16_t kDialRulesBlock = eep::block::HEE_ORVEX_ENH_DIAL_SETTINGS;
constexpr size_t kNationalMax = 31;
// With the rules enabled, a buffer smaller than this gets an empty string. With them off, the text
// is cut to fit instead.
constexpr int kOutputMin = 31;

struct DialRules {
  int enable = -1;  // -1: not loaded
  std::string country, international, longDistance, outside;
  // A national number of at most this many characters is dialled with no prefix.
  int extensionLength = 0;
  int nationalLength = 0;
};

std::mutex g_rules_mu;
DialRules g_rules;

int Byte(int offset) { return CallMgr_Outlet().settingWord(kDialRulesBlock, offset) >> 8; }

// The digits of a field of `bytes` bytes, at most `most`, ending at the
// first other byte.
std::string Digits(int offset, int bytes, int most) {
  std::string s;
  for (int i = 0; i < bytes && static_cast<int>(s.size()) < most; ++i) {
    const int c = Byte(offset + i);
    if (c < '0' || c > '9') break;
    s += static_cast<char>(c);
  }
  return s;
}

const DialRules& Rules() {
  std::lock_guard<std::mutex> lk(g_rules_mu);
  // A negative enable marks the cache as not loaded, so the block is read at the first call and
  // after a reset.
  if (g_rules.enable < 0) {
    const CallMgrOutlet& o = CallMgr_Outlet();
    g_rules.enable = o.settingWord(kDialRulesBlock, 0);
    g_rules.country = Digits(2, 4, 3);
    g_rules.extensionLength = o.settingWord(kDialRulesBlock, 6);
    g_rules.international = Digits(8, 5, 5);
    g_rules.longDistance = Digits(13, 2, 2);
    g_rules.nationalLength = o.settingWord(kDialRulesBlock, 15);
    g_rules.outside = Digits(17, 3, 3);
  }
  return g_rules;
}

bool Dialable(char c) { return (c >= '0' && c <= '9') || c == '*' || c == '#' || c == ','; }

std::string DialableOf(const char* p, const char* end) {
  std::string s;
  for (; p < end; ++p)
    if (Dialable(*p)) s += *p;
  return s;
}

int Put(char* out, int size, const std::string& s) {
  // One byte is kept for the terminator, so size must be at least 1. The result is the length
  // after cutting.
  const size_t n = s.size() < static_cast<size_t>(size - 1) ? s.size() : static_cast<size_t>(size - 1);
  std::memcpy(out, s.data(), n);
  out[n] = 0;
  return static_cast<int>(n);
}

}  // namespace

void CallMgr_ResetDialRules() {
  std::lock_guard<std::mutex> lk(g_rules_mu);
  g_rules = DialRules{};
}

// With outside code 9, long distance 1, country 1, extension length 4 and national length 10, "+1
// (303) 555-0100" loses its country code, has 10 digits left and becomes 913035550100. "4321"
// stays as it is.
int CallMgr_FixUpDialStr(char* out, int size, const char* in, int length) {
  if (out == nullptr || size <= 0) return 0;
  out[0] = 0;
  if (in == nullptr) return 0;
  if (length <= 0) length = static_cast<int>(strnlen(in, 4096));
  const DialRules& r = Rules();
  if (r.enable != 1) return Put(out, size, std::string(in, static_cast<size_t>(length)));
  std::printf("CallMgr_FixUpDialStr - src =%.*s\n", length, in);
  if (size < kOutputMin || length == 0) return 0;
  const char* p = in;
  const char* end = in + length;
  while (p < end && *p != '+' && !Dialable(*p)) ++p;
  if (p == end) return 0;
  std::string prefix, number;
  bool national = true;
  if (*p == '+') {
    number = DialableOf(p + 1, end);
    if (number.empty()) return 0;
    // An empty country code would match every number, so without one each "+" number is dialled as
    // international.
    if (!r.country.empty() && number.compare(0, r.country.size(), r.country) == 0) {
      number.erase(0, r.country.size());
    } else {
      prefix = r.outside + r.international;
      national = false;
    }
  } else {
    number = DialableOf(p, end);
  }
  if (national) {
    if (number.size() > kNationalMax) number.resize(kNationalMax);
    const int count = static_cast<int>(number.size());
    if (count > r.extensionLength) {
      prefix = r.outside;
      if (count == r.nationalLength) prefix += r.longDistance;
    }
  }
  const int n = Put(out, size, prefix + number);
  std::printf("CallMgr_FixUpDialStr - dst =%s\n", out);
  return n;
}

int CallMgr_IsDialing() {
  std::lock_guard<std::recursive_mutex> g(CallMgr_Lock());
  // While the unnamed record is in use it alone decides, whatever its substate; a call appearance
  // must also be in subDial.
  if (gv_CallMgr.unnamed) return pCaFb[kCaFbUnnamed].state == caActive ? 1 : 0;
  for (int i = 0; i < kCaFbCallAppearances; ++i)
    if (gv_CallMgr.callAppearance[i] && pCaFb[i].state == caActive && pCaFb[i].subState == subDial) return 1;
  return 0;
}
