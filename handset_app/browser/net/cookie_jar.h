// The browser's cookie jar: cookies kept in the kit's "cookie:" store, one
// group of keys per cookie below a key made from its domain, with the
// sequence and session counters, walks over a domain or the whole jar, and
// the limits applied when a cookie is saved: 10 cookies and 4096 bytes a
// domain, 8192 bytes the jar, expired cookies first and then the least
// recently used evicted. Set-Cookie reading, the acceptance rules and the
// Cookie header are platform/browserkit's cookie rules; the request they
// are judged against is always the request's own URL.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/browserkit/cookie_rules.h"

// The keys and values of the "cookie:" store.
class CookieStore {
 public:
  virtual ~CookieStore() = default;
  virtual bool Get(const std::string& key, std::string* value) const = 0;
  virtual void Set(const std::string& key, const std::string& value) = 0;
  virtual void Delete(const std::string& key) = 0;
  // Every key of the store, in the order first stored.
  virtual std::vector<std::string> Keys() const = 0;
  virtual bool Commit() = 0;
};

// The kit's settings tree (its key store) as the cookie store.
CookieStore& KitCookieStore();

struct Cookie {
  std::string name;
  std::string value;
  std::string domain;  // 1 to 255 characters, may begin with '.'
  std::string path;
  uint32_t lastUsed = 0;
  uint32_t expires = 0;  // absolute seconds; 0 none
  uint32_t session = 0;  // non-zero only without expiry
  uint8_t kind = 1;      // 1 without a version attribute, 2 with
  uint8_t version = 0;
  bool secure = false;
  std::string sequence;  // decimal, empty until stored
};

inline constexpr int kCookieDomainMaxCookies = 10;
inline constexpr uint32_t kCookieDomainMaxBytes = 4096;
inline constexpr uint32_t kCookieJarMaxBytes = 8192;
inline constexpr size_t kCookieDomainMaxLength = 255;
inline constexpr size_t kCookieKeyMaxBytes = 276;

enum class CookieMode { kOn, kOff, kSession };

// "cookie:" and the encoded domain; empty when the domain is empty or the
// key (with its terminator) would be longer than 276 bytes.
std::string CookieDomainKey(const std::string& domain);
// The domain of a domain key, with its leading '.' when `leadingDot`.
std::string CookieDomainFromKey(const std::string& key, bool leadingDot);
// The stored record of a cookie, and back (false when it is not valid).
std::string CookieEncodeRecord(const Cookie& cookie);
bool CookieDecodeRecord(const std::string& record, Cookie* cookie, bool* leadingDot);
uint32_t CookieGetStoredSize(const Cookie& cookie);

enum class CookieWalk { kRetain = 0, kDelete = 1, kRetainStop = 2, kDeleteStop = 3 };

class CookieJar {
 public:
  // `now` gives the time in seconds.
  CookieJar(CookieStore& store, std::function<uint32_t()> now);

  // Browser start with the mode setting ("on", "off" or "session"; an
  // unknown text is "on"); takes the next session id.
  void Start(const std::string& mode);
  // Browser stop: the jar deleted in session mode, else committed.
  void Stop();
  CookieMode mode() const { return mode_; }
  uint32_t sessionId() const { return session_; }

  // Stores a cookie under the next sequence number; false for a domain or
  // key too long, or missing texts.
  bool Save(Cookie* cookie);
  void Delete(const Cookie& cookie);
  void Touch(const Cookie& cookie);
  // Walks one domain (or every domain when null); returns the cookies kept.
  int Iterate(const std::string* domain, const std::function<CookieWalk(const Cookie&)>& callback);
  uint32_t NextSessionId();
  void DeleteAll();
  bool Commit();

  // The save step for one accepted cookie: replaces a cookie of the same
  // name and path, drops an expired one, applies the limits. True when it
  // was stored.
  bool SaveWithLimits(Cookie cookie);
  // The cookies of a Set-Cookie (or Set-Cookie2) value of the response to
  // `request` (the request's URL); the number stored. A changed jar is
  // committed at once.
  int SetFromHeader(const std::string& header, bool setCookie2, const CookieRequest& request);
  // The Cookie header for a request; each cookie sent is touched.
  std::string HeaderFor(const CookieRequest& request);

 private:
  struct Usage {
    int count = 0;
    uint32_t bytes = 0;
  };
  Usage Evict(const std::string* domain);
  Usage Measure(const std::string* domain);
  bool Expired(const Cookie& cookie, uint32_t now) const;
  int WalkDomainKey(const std::string& key, const std::function<CookieWalk(const Cookie&)>& callback);

  CookieStore& store_;
  std::function<uint32_t()> now_;
  CookieMode mode_ = CookieMode::kOn;
  uint32_t session_ = 0;
};
