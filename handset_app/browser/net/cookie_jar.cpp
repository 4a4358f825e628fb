#include "handset_app/browser/net/cookie_jar.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/core/navbase/store_keys.h"

namespace {

constexpr char kPrefix[] = "cookie:";
constexpr char kSequenceKey[] = "cookie:sequence";
constexpr char kSessionKey[] = "cookie:sessionID";
constexpr char kRecordSuffix[] = "cookie";
constexpr char kLastUsedSuffix[] = "last_used";

void Put32(std::string* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<char>((v >> shift) & 0xFF));
}
void Put16(std::string* out, uint32_t v) {
  out->push_back(static_cast<char>((v >> 8) & 0xFF));
  out->push_back(static_cast<char>(v & 0xFF));
}
uint32_t Get32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(s[at + i]);
  return v;
}
uint32_t Get16(const std::string& s, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[at]) << 8 | static_cast<uint8_t>(s[at + 1]));
}
std::string Be32(uint32_t v) {
  std::string s;
  Put32(&s, v);
  return s;
}
bool Read32(const CookieStore& store, const std::string& key, uint32_t* v) {
  std::string bytes;
  if (!store.Get(key, &bytes) || bytes.size() < 4) return false;
  *v = Get32(bytes, 0);
  return true;
}

std::string CookieKey(const std::string& domainKey, const std::string& sequence, const char* suffix) {
  return domainKey + ".." + sequence + "." + suffix;
}

// ---- The kit's key store ----

class KitStore : public CookieStore {
 public:
  bool Get(const std::string& key, std::string* value) const override {
    HZN32MID mid = StoreKeyGet(kNoMID, "%s", key.c_str());
    if (mid == kNoMID) return false;
    value->assign(static_cast<const char*>(HZN32GetMIDData(mid)), HZN32GetMIDSize(mid));
    HZN32FreeMID(mid);
    return true;
  }
  void Set(const std::string& key, const std::string& value) override {
    HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(value.size()), 1);
    if (mid == kNoMID) return;
    if (!value.empty()) std::memcpy(HZN32GetMIDData(mid), value.data(), value.size());
    StoreKeySet(kNoMID, mid, "%s", key.c_str());
    HZN32FreeMID(mid);
  }
  void Delete(const std::string& key) override { StoreKeyDelete(kNoMID, "%s", key.c_str()); }
  std::vector<std::string> Keys() const override { return StoreKeyNames("cookie"); }
  bool Commit() override { return StoreKeyCommit(kNoMID, "%s", kPrefix) == 0; }
};

}  // namespace

CookieStore& KitCookieStore() {
  static KitStore store;
  return store;
}

// ---- Keys and records ----

std::string CookieDomainKey(const std::string& domain) {
  static const char hex[] = "0123456789ABCDEF";
  std::string key = kPrefix;
  const size_t start = !domain.empty() && domain[0] == '.' ? 1 : 0;
  if (domain.size() <= start) return "";
  for (size_t i = start; i < domain.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(domain[i]);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      key += static_cast<char>(c);
    } else if (c == '.') {
      key += '_';
    } else {
      key += '-';
      key += hex[c >> 4];
      key += hex[c & 15];
    }
  }
  return key.size() + 1 <= kCookieKeyMaxBytes ? key : "";
}

std::string CookieDomainFromKey(const std::string& key, bool leadingDot) {
  std::string domain = leadingDot ? "." : "";
  size_t i = key.compare(0, std::strlen(kPrefix), kPrefix) == 0 ? std::strlen(kPrefix) : 0;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (; i < key.size() && key[i] != '.'; ++i) {
    if (key[i] == '_') {
      domain += '.';
    } else if (key[i] == '-' && i + 2 < key.size() + 0 && digit(key[i + 1]) >= 0 && digit(key[i + 2]) >= 0) {
      domain += static_cast<char>(digit(key[i + 1]) << 4 | digit(key[i + 2]));
      i += 2;
    } else {
      domain += key[i];
    }
  }
  return domain;
}

std::string CookieEncodeRecord(const Cookie& c) {
  std::string r;
  const bool dot = !c.domain.empty() && c.domain[0] == '.';
  r.push_back(static_cast<char>((c.kind & 7) | (c.secure ? 8 : 0) | (dot ? 16 : 0)));
  r.push_back(static_cast<char>(c.version));
  Put16(&r, static_cast<uint32_t>(c.name.size() + 1));
  Put16(&r, static_cast<uint32_t>(c.value.size() + 1));
  Put16(&r, static_cast<uint32_t>(c.path.size() + 1));
  Put32(&r, c.expires);
  Put32(&r, c.session);
  for (const std::string* text : {&c.name, &c.value, &c.path}) {
    r += *text;
    r.push_back('\0');
  }
  r.append(3, '\0');
  return r;
}

bool CookieDecodeRecord(const std::string& r, Cookie* c, bool* leadingDot) {
  if (r.size() <= 18) return false;
  const uint32_t lengths[3] = {Get16(r, 2), Get16(r, 4), Get16(r, 6)};
  if (lengths[0] == 0 || lengths[1] == 0 || lengths[2] == 0) return false;
  if (static_cast<size_t>(lengths[0]) + lengths[1] + lengths[2] > r.size() - 16) return false;
  Cookie out;
  out.kind = static_cast<uint8_t>(r[0] & 7);
  out.secure = (r[0] & 8) != 0;
  *leadingDot = (r[0] & 16) != 0;
  out.version = static_cast<uint8_t>(r[1]);
  out.expires = Get32(r, 8);
  out.session = Get32(r, 12);
  size_t at = 16;
  std::string* texts[3] = {&out.name, &out.value, &out.path};
  for (int i = 0; i < 3; ++i) {
    // Each text ends at its terminator, within its length.
    const std::string field = r.substr(at, lengths[i]);
    texts[i]->assign(field.c_str());
    at += lengths[i];
  }
  *c = std::move(out);
  return true;
}

uint32_t CookieGetStoredSize(const Cookie& c) {
  uint32_t size = static_cast<uint32_t>(c.name.size() + 1 + c.value.size() + 1 + c.path.size() + 1 +
                                        2 * (c.domain.size() + 1) + 18);
  size += c.sequence.empty() ? 39 : static_cast<uint32_t>(2 * (c.sequence.size() + 1) + 37);
  return size;
}

// ---- The jar ----

CookieJar::CookieJar(CookieStore& store, std::function<uint32_t()> now) : store_(store), now_(std::move(now)) {}

void CookieJar::Start(const std::string& mode) {
  mode_ = mode == "off" ? CookieMode::kOff : mode == "session" ? CookieMode::kSession : CookieMode::kOn;
  session_ = NextSessionId();
}

void CookieJar::Stop() {
  if (mode_ == CookieMode::kSession) DeleteAll();
  Commit();
}

uint32_t CookieJar::NextSessionId() {
  uint32_t id = 0;
  Read32(store_, kSessionKey, &id);
  ++id;
  if (id == 0) id = 1;
  store_.Set(kSessionKey, Be32(id));
  store_.Commit();
  return id;
}

bool CookieJar::Save(Cookie* cookie) {
  if (cookie->name.empty() || cookie->path.empty() || cookie->domain.empty()) return false;
  if (cookie->domain.size() > kCookieDomainMaxLength) return false;
  const std::string key = CookieDomainKey(cookie->domain);
  if (key.empty()) return false;
  uint32_t sequence = 0;
  Read32(store_, kSequenceKey, &sequence);
  // The counter stays above 0: a wrapped one starts again at 1.
  if (sequence == 0 || sequence > 0x7FFFFFFF) sequence = 1;
  cookie->sequence = std::to_string(sequence);
  store_.Set(CookieKey(key, cookie->sequence, kRecordSuffix), CookieEncodeRecord(*cookie));
  store_.Set(CookieKey(key, cookie->sequence, kLastUsedSuffix), Be32(cookie->lastUsed));
  store_.Set(kSequenceKey, Be32(sequence + 1));
  return true;
}

void CookieJar::Delete(const Cookie& cookie) {
  const std::string key = CookieDomainKey(cookie.domain);
  if (key.empty() || cookie.sequence.empty()) return;
  store_.Delete(CookieKey(key, cookie.sequence, kRecordSuffix));
  store_.Delete(CookieKey(key, cookie.sequence, kLastUsedSuffix));
}

void CookieJar::Touch(const Cookie& cookie) {
  const std::string key = CookieDomainKey(cookie.domain);
  if (key.empty() || cookie.sequence.empty()) return;
  store_.Set(CookieKey(key, cookie.sequence, kLastUsedSuffix), Be32(now_()));
}

int CookieJar::WalkDomainKey(const std::string& key, const std::function<CookieWalk(const Cookie&)>& callback) {
  // The sequence numbers under the key, in the order stored.
  const std::string prefix = key + "..";
  std::vector<std::pair<uint32_t, std::string>> sequences;
  for (const std::string& k : store_.Keys()) {
    if (k.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = k.substr(prefix.size());
    const size_t dot = rest.find('.');
    if (dot == std::string::npos || rest.substr(dot + 1) != kRecordSuffix) continue;
    const std::string sequence = rest.substr(0, dot);
    if (sequence.empty() || sequence.find_first_not_of("0123456789") != std::string::npos) continue;
    sequences.emplace_back(static_cast<uint32_t>(std::stoul(sequence)), sequence);
  }
  std::sort(sequences.begin(), sequences.end());
  int kept = 0;
  std::vector<Cookie> doomed;
  for (const auto& [number, sequence] : sequences) {
    std::string record;
    Cookie cookie;
    bool dot = false;
    if (!store_.Get(CookieKey(key, sequence, kRecordSuffix), &record) || !CookieDecodeRecord(record, &cookie, &dot)) {
      continue;
    }
    Read32(store_, CookieKey(key, sequence, kLastUsedSuffix), &cookie.lastUsed);
    cookie.domain = CookieDomainFromKey(key, dot);
    cookie.sequence = sequence;
    const CookieWalk answer = callback(cookie);
    const bool remove = answer == CookieWalk::kDelete || answer == CookieWalk::kDeleteStop;
    if (remove) doomed.push_back(cookie);
    else ++kept;
    if (answer == CookieWalk::kRetainStop || answer == CookieWalk::kDeleteStop) break;
  }
  for (const Cookie& cookie : doomed) Delete(cookie);
  return kept;
}

int CookieJar::Iterate(const std::string* domain, const std::function<CookieWalk(const Cookie&)>& callback) {
  if (domain != nullptr) {
    const std::string key = CookieDomainKey(*domain);
    return key.empty() ? 0 : WalkDomainKey(key, callback);
  }
  std::vector<std::string> domains;
  for (const std::string& k : store_.Keys()) {
    if (k == kSequenceKey || k == kSessionKey) continue;
    const size_t end = k.find("..");
    if (end == std::string::npos || end <= std::strlen(kPrefix)) continue;
    const std::string key = k.substr(0, end);
    if (std::find(domains.begin(), domains.end(), key) == domains.end()) domains.push_back(key);
  }
  int kept = 0;
  for (const std::string& key : domains) kept += WalkDomainKey(key, callback);
  return kept;
}

void CookieJar::DeleteAll() {
  for (const std::string& k : store_.Keys()) store_.Delete(k);
}

bool CookieJar::Commit() { return store_.Commit(); }

bool CookieJar::Expired(const Cookie& cookie, uint32_t now) const {
  return (cookie.expires != 0 && cookie.expires < now) || (cookie.session != 0 && cookie.session != session_);
}

CookieJar::Usage CookieJar::Measure(const std::string* domain) {
  Usage usage;
  Iterate(domain, [&](const Cookie& c) {
    ++usage.count;
    usage.bytes += CookieGetStoredSize(c);
    return CookieWalk::kRetain;
  });
  return usage;
}

CookieJar::Usage CookieJar::Evict(const std::string* domain) {
  const uint32_t now = now_();
  bool anyExpired = false;
  std::string oldest;
  uint32_t oldestUsed = 0;
  Iterate(domain, [&](const Cookie& c) {
    if (Expired(c, now)) {
      anyExpired = true;
      return CookieWalk::kDelete;
    }
    if (oldest.empty() || c.lastUsed < oldestUsed) {
      oldest = CookieDomainKey(c.domain) + ".." + c.sequence;
      oldestUsed = c.lastUsed;
    }
    return CookieWalk::kRetain;
  });
  if (!anyExpired && !oldest.empty()) {
    Iterate(domain, [&](const Cookie& c) {
      return CookieDomainKey(c.domain) + ".." + c.sequence == oldest ? CookieWalk::kDeleteStop : CookieWalk::kRetain;
    });
  }
  return Measure(domain);
}

bool CookieJar::SaveWithLimits(Cookie cookie) {
  const uint32_t now = now_();
  cookie.lastUsed = now;
  cookie.sequence.clear();
  if (cookie.name.empty() || cookie.path.empty() || cookie.domain.empty()) return false;
  // A kept cookie of the same name and path gives way to the new one.
  Iterate(&cookie.domain, [&](const Cookie& c) {
    return c.name == cookie.name && c.path == cookie.path ? CookieWalk::kDeleteStop : CookieWalk::kRetain;
  });
  if (cookie.session != session_ && cookie.expires != 0 && cookie.expires <= now) return false;
  const uint32_t size = CookieGetStoredSize(cookie);
  Usage domain = Measure(&cookie.domain);
  while (domain.count > kCookieDomainMaxCookies - 1 || size + domain.bytes > kCookieDomainMaxBytes) {
    if (domain.count == 0) break;
    domain = Evict(&cookie.domain);
  }
  if (domain.count > kCookieDomainMaxCookies - 1 || size + domain.bytes > kCookieDomainMaxBytes) return false;
  Usage jar = Measure(nullptr);
  while (jar.count > 0 && size + jar.bytes > kCookieJarMaxBytes) jar = Evict(nullptr);
  return Save(&cookie);
}

int CookieJar::SetFromHeader(const std::string& header, bool setCookie2, const CookieRequest& request) {
  if (mode_ == CookieMode::kOff) return 0;
  const uint32_t now = now_();
  int saved = 0;
  bool changed = false;
  for (const CookieOutcome& outcome : CookieParseHeader(header, setCookie2, request, now)) {
    if (outcome.verdict == CookieVerdict::kRefused) continue;
    changed = true;
    const CookieRecord& r = outcome.cookie;
    Cookie c;
    c.name = r.name;
    c.value = r.value;
    c.domain = r.domain;
    c.path = r.path;
    c.kind = r.hasVersion ? 2 : 1;
    c.version = static_cast<uint8_t>(r.version);
    c.secure = r.secure;
    if (outcome.verdict == CookieVerdict::kExpired) {
      // A request to delete: the kept cookie of that name and path goes.
      Iterate(&c.domain, [&](const Cookie& kept) {
        return kept.name == c.name && kept.path == c.path ? CookieWalk::kDeleteStop : CookieWalk::kRetain;
      });
      continue;
    }
    if (r.expires > 0 && !r.discard) {
      c.expires = static_cast<uint32_t>(std::min<int64_t>(r.expires, 0x7FFFFFFF));
    } else {
      c.session = session_;
    }
    if (SaveWithLimits(c)) ++saved;
  }
  // Written out when changed, so that a crash before the browser's stop
  // loses no cookie.
  if (changed) Commit();
  return saved;
}

std::string CookieJar::HeaderFor(const CookieRequest& request) {
  if (mode_ == CookieMode::kOff) return "";
  const uint32_t now = now_();
  std::vector<Cookie> sent;
  std::vector<CookieRecord> records;
  Iterate(nullptr, [&](const Cookie& c) {
    if (Expired(c, now)) return CookieWalk::kDelete;
    CookieRecord r;
    r.name = c.name;
    r.value = c.value;
    r.domain = c.domain;
    r.domainSpecified = !c.domain.empty() && c.domain[0] == '.';
    r.domainInitialDot = r.domainSpecified;
    r.path = c.path;
    r.version = c.kind == 2 ? c.version : 0;
    r.hasVersion = c.kind == 2;
    r.secure = c.secure;
    r.expires = c.expires;
    if (CookieMatchesRequest(r, request, now)) {
      sent.push_back(c);
      records.push_back(std::move(r));
    }
    return CookieWalk::kRetain;
  });
  std::vector<const CookieRecord*> pointers;
  for (const CookieRecord& r : records) pointers.push_back(&r);
  for (const Cookie& c : sent) Touch(c);
  return CookieHeaderValue(pointers);
}
