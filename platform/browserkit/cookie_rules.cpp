/*
 * Turns Set-Cookie and Set-Cookie2 headers into cookie records, decides whether the setting
 * request may store them, and later picks and formats cookies for outgoing requests. A header is
 * first split into attribute pairs by one of two readers, then Build makes a record from each set
 * of pairs and AcceptedFor judges it against the request. Matching and header writing work from
 * the finished records, relying on flags such as domainInitialDot and portSpecified that Build
 * left in them. The functions share no mutable state; the current time is passed in as seconds
 * since the epoch.
 */
#include "platform/browserkit/cookie_rules.h"

#include <libpsl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

namespace {

std::string Lower(std::string s) {
  // The cast matters: tolower is undefined for a negative char, which a byte above 0x7F may be.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

bool EndsWith(const std::string& s, const std::string& tail) {
  // The size test comes first, as the subtraction would wrap for a tail longer than s.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
bool StartsWith(const std::string& s, const std::string& head) { return s.compare(0, head.size(), head) == 0; }

// A text ending in a dot and digits, as a dotted IPv4 address does.
bool EndsLikeIPv4(const std::string& s) {
  size_t i = s.size();
  while (i > 0 && std::isdigit(static_cast<unsigned char>(s[i - 1]))) --i;
  return i < s.size() && i > 0 && s[i - 1] == '.';
}

// A host domain name: not an address, not empty, no dot at either end.
bool IsHostDomainName(const std::string& s) {
  return !EndsLikeIPv4(s) && !s.empty() && s.front() != '.' && s.back() != '.';
}

// RFC 2965 section 1: A domain-matches B.
bool DomainMatch(const std::string& a, const std::string& b) {
  if (a == b) return true;
  // B has to start with a dot. "a.example.com" matches ".example.com", but "example.com" does not,
  // being shorter than B.
  if (!IsHostDomainName(a) || !StartsWith(b, ".") || !IsHostDomainName(b.substr(1))) return false;
  return a.size() > b.size() && EndsWith(a, b);
}

struct Hosts {
  std::string host;       // lower case
  std::string effective;  // with ".local" when it has no dot
};
Hosts HostsOf(const CookieRequest& r) {
  Hosts h{Lower(r.host), Lower(r.host)};
  // "printer" becomes "printer.local", so a single-label host can still be compared with dotted
  // domains.
  if (h.host.find('.') == std::string::npos && !EndsLikeIPv4(h.host)) h.effective += ".local";
  return h;
}

// The result always starts with a slash: "" gives "/" and "a/b" gives "/a/b".
std::string RequestPath(const CookieRequest& r) {
  if (r.path.empty()) return "/";
  return r.path.front() == '/' ? r.path : "/" + r.path;
}

bool PathMatches(const std::string& cookiePath, const std::string& requestPath) {
  if (requestPath == cookiePath) return true;
  // A prefix counts only at a segment border: "/acc" covers "/acc/x" but not "/account", while
  // "/acc/" covers "/acc/x" by its own slash.
  return StartsWith(requestPath, cookiePath) &&
         (EndsWith(cookiePath, "/") ||
          (requestPath.size() > cookiePath.size() && requestPath[cookiePath.size()] == '/'));
}

bool PortListed(const std::string& list, const std::string& port, bool numbersOnly) {
  size_t at = 0;
  // The bound includes size() so that an empty last entry is seen too, as in "80,".
  while (at <= list.size()) {
    size_t comma = list.find(',', at);
    const std::string p = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    if (numbersOnly) {
      // With numbersOnly, an entry that is not one to five digits refuses the list, unless an
      // earlier entry has already matched.
      if (p.empty() || p.size() > 5 || !std::all_of(p.begin(), p.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    }
    if (p == port) return true;
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return false;
}

using Pair = std::pair<std::string, std::optional<std::string>>;
using Attrs = std::vector<Pair>;

// The Netscape form: name=value; attr=value; ... (no quoting, one cookie).
std::vector<Attrs> ReadNetscape(const std::string& header, int64_t now) {
  static const char* const kKnown[] = {"expires", "domain", "path", "secure", "version", "port", "max-age"};
  Attrs pairs;
  bool versionSet = false;
  size_t at = 0;
  for (int i = 0; at <= header.size(); ++i) {
    size_t semi = header.find(';', at);
    const std::string param =
        Trim(header.substr(at, semi == std::string::npos ? std::string::npos : semi - at));
    // One past the end stops the loop after the last part, since at == size() still means an empty
    // part to read.
    at = semi == std::string::npos ? header.size() + 1 : semi + 1;
    size_t eq = param.find('=');
    std::string key = Trim(param.substr(0, eq));
    if (key.empty()) {
      // A header whose first part has no name, such as "=x; path=/", yields no cookie. Later empty
      // parts, as from a trailing ';', are skipped.
      if (i == 0) break;
      continue;
    }
    std::optional<std::string> value;
    if (eq != std::string::npos) value = Trim(param.substr(eq + 1));
    // The first pair is the cookie itself and stays as written, so a cookie named "Path" is not
    // mistaken for the attribute.
    if (i != 0) {
      const std::string lc = Lower(key);
      for (const char* k : kKnown) {
        if (lc == k) key = lc;
      }
      auto unquote = [](std::string v) {
        if (!v.empty() && v.front() == '"') v.erase(0, 1);
        if (!v.empty() && v.back() == '"') v.pop_back();
        return v;
      };
      if (key == "version") {
        if (value) value = unquote(*value);
        versionSet = true;
      } else if (key == "expires" && value) {
        // The date is replaced by its seconds as decimal text. An unreadable date becomes no
        // value, which Build passes over.
        const int64_t t = CookieParseHttpDate(unquote(*value));
        value = t < 0 ? std::nullopt : std::optional<std::string>(std::to_string(t));
      }
    }
    pairs.emplace_back(key, value);
  }
  (void)now;
  std::vector<Attrs> out;
  if (!pairs.empty()) {
    // Sets hasVersion in Build and selects the version 0 rules there and in the checks that
    // follow.
    if (!versionSet) pairs.emplace_back("version", "0");
    out.push_back(std::move(pairs));
  }
  return out;
}

// The RFC 2965 form: cookies separated by ',', values quoted or tokens.
std::vector<Attrs> ReadRfc2965(const std::string& text) {
  std::vector<Attrs> out;
  Attrs pairs;
  size_t i = 0;
  auto skipSpace = [&] {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  };
  while (i < text.size()) {
    size_t j = i;
    while (j < text.size() && std::isspace(static_cast<unsigned char>(text[j]))) ++j;
    size_t k = j;
    while (k < text.size() && text[k] != '=' && text[k] != ';' && text[k] != ',' &&
           !std::isspace(static_cast<unsigned char>(text[k])))
      ++k;
    if (k > j) {
      std::string name = text.substr(j, k - j);
      i = k;
      // Spaces are skipped to look for '='. If there is none, the position goes back to the end of
      // the name, which is kept without a value.
      size_t save = i;
      skipSpace();
      std::optional<std::string> value;
      if (i < text.size() && text[i] == '=') {
        ++i;
        skipSpace();
        if (i < text.size() && text[i] == '"') {
          std::string v;
          size_t q = i + 1;
          bool closed = false;
          while (q < text.size()) {
            // A backslash makes the next character literal, so a quote inside the string does not
            // end it.
            if (text[q] == '\\' && q + 1 < text.size()) {
              v.push_back(text[q + 1]);
              q += 2;
            } else if (text[q] == '"') {
              closed = true;
              break;
            } else {
              v.push_back(text[q++]);
            }
          }
          // Without a closing quote, i still stands on the opening one and the text is read as a
          // token below: "\"ab c" gives the value "\"ab", then a new name "c".
          if (closed) {
            value = v;
            i = q + 1;
          }
        }
        if (!value) {
          size_t q = i;
          while (q < text.size() && text[q] != ';' && text[q] != ',' &&
                 !std::isspace(static_cast<unsigned char>(text[q])))
            ++q;
          // May be empty: "a=;" has an empty value, which differs from "a" with none.
          value = text.substr(i, q - i);
          i = q;
        }
      } else {
        i = save;
      }
      pairs.emplace_back(name, value);
    } else if (j < text.size() && text[j] == ',') {
      i = j + 1;
      if (!pairs.empty()) out.push_back(std::move(pairs));
      // A moved-from vector has unspecified contents, so it is cleared before the next cookie.
      pairs.clear();
    } else {
      // Junk: '=', ';' and spaces.
      size_t q = i;
      while (q < text.size() && (text[q] == '=' || text[q] == ';' || std::isspace(static_cast<unsigned char>(text[q]))))
        ++q;
      // The i + 1 branch guarantees that the loop advances.
      i = q > i ? q : i + 1;
    }
  }
  if (!pairs.empty()) out.push_back(std::move(pairs));
  return out;
}

std::optional<int64_t> ReadInt(const std::string& s) {
  std::string t = Trim(s);
  // Up to 18 characters, sign included, fit in 64 bits, so strtoll cannot overflow and adding an
  // age to the current time has room.
  if (t.empty() || t.size() > 18) return std::nullopt;
  size_t at = (t[0] == '-' || t[0] == '+') ? 1 : 0;
  if (at == t.size()) return std::nullopt;
  for (size_t i = at; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
  }
  return std::strtoll(t.c_str(), nullptr, 10);
}

// One cookie from its attribute pairs, or none when it is malformed.
std::optional<CookieOutcome> Build(const Attrs& attrs, const CookieRequest& request, int64_t now) {
  static const char* const kValueAttrs[] = {"version", "expires", "max-age", "domain",
                                            "path",    "port",    "comment", "commenturl"};
  static const char* const kBooleanAttrs[] = {"discard", "secure"};
  auto isIn = [](const std::string& k, const char* const* list, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      if (k == list[i]) return true;
    }
    return false;
  };
  CookieRecord c;
  c.name = attrs[0].first;
  c.hasValue = attrs[0].second.has_value();
  c.value = attrs[0].second.value_or("");
  struct Standard {
    // The outer optional tells whether the attribute was seen, the inner one whether it had a
    // value. A bare "port" needs that difference.
    std::optional<std::optional<std::string>> version, expires, domain, path, port;
    bool secure = false, discard = false, seenSecure = false, seenDiscard = false, seenComment = false,
         seenCommentUrl = false;
  } st;
  bool maxAgeSet = false;
  for (size_t i = 1; i < attrs.size(); ++i) {
    std::string k = attrs[i].first;
    std::optional<std::string> v = attrs[i].second;
    const std::string lc = Lower(k);
    const bool isValue = isIn(lc, kValueAttrs, 8), isBool = isIn(lc, kBooleanAttrs, 2);
    if (isValue || isBool) k = lc;
    // A bare "secure" or "discard" gets a value here, or the missing-value test below would reject
    // the cookie.
    if (isBool && !v) v = "1";
    auto seen = [&]() -> bool {
      if (k == "version") return st.version.has_value();
      if (k == "expires") return st.expires.has_value();
      if (k == "domain") return st.domain.has_value();
      if (k == "path") return st.path.has_value();
      if (k == "port") return st.port.has_value();
      if (k == "secure") return st.seenSecure;
      if (k == "discard") return st.seenDiscard;
      if (k == "comment") return st.seenComment;
      if (k == "commenturl") return st.seenCommentUrl;
      return false;
    };
    // The first of repeated attributes wins: "path=/a; path=/b" keeps "/a".
    if (seen()) continue;
    if (k == "domain") {
      if (!v) return std::nullopt;
      v = Lower(*v);
    }
    if (k == "expires") {
      // An expiry that does not read as a date leaves a session cookie.
      if (maxAgeSet || !v) continue;
    }
    // max-age beats expires in either order: seen() never reports it, so it replaces an earlier
    // expires, and a later one is skipped. At time 1000, "max-age=60" stores "1060". An age that
    // is not a whole number drops the cookie.
    if (k == "max-age") {
      maxAgeSet = true;
      std::optional<int64_t> age = v ? ReadInt(*v) : std::nullopt;
      if (!age) return std::nullopt;
      k = "expires";
      v = std::to_string(now + *age);
    }
    if (!isValue && !isBool) continue;  // other attributes are kept by nobody
    // "a=1; path" is malformed as a whole; only port and the two comment attributes may come
    // without a value.
    if (!v && k != "port" && k != "comment" && k != "commenturl") return std::nullopt;
    if (k == "version") st.version = v;
    else if (k == "expires") st.expires = v;
    else if (k == "domain") st.domain = v;
    else if (k == "path") st.path = v;
    else if (k == "port") st.port = v;
    else if (k == "secure") st.seenSecure = st.secure = true;
    else if (k == "discard") st.seenDiscard = st.discard = true;
    else if (k == "comment") st.seenComment = true;
    else if (k == "commenturl") st.seenCommentUrl = true;
  }
  if (st.version && *st.version) {
    std::optional<int64_t> version = ReadInt(**st.version);
    if (!version) return std::nullopt;
    c.version = static_cast<int>(*version);
    c.hasVersion = true;
  }
  c.secure = st.secure;
  c.discard = st.discard;
  // An empty path counts as not given, so the default from the request is used.
  if (st.path && *st.path && !(*st.path)->empty()) {
    c.pathSpecified = true;
    c.path = **st.path;
  } else {
    c.path = RequestPath(request);
    const size_t slash = c.path.rfind('/');
    // For the request "/a/b", version 0 gives "/a" and other versions "/a/". For "/x", version 0
    // leaves nothing, which becomes "/" below.
    if (slash != std::string::npos) c.path = c.path.substr(0, c.version == 0 ? slash : slash + 1);
    if (c.path.empty()) c.path = "/";
  }
  const Hosts hosts = HostsOf(request);
  if (st.domain) {
    c.domainSpecified = true;
    c.domain = **st.domain;
    // Remembers whether the header had the dot, because "example.com" is stored as ".example.com"
    // and CookieHeaderValue must send it back as it came. The value exists here: a domain without
    // one was rejected above.
    c.domainInitialDot = StartsWith(c.domain, ".");
    if (!c.domainInitialDot) c.domain = "." + c.domain;
  } else {
    c.domain = hosts.effective;
  }
  if (st.port) {
    c.hasPort = true;
    // A bare "port" ties the cookie to the port of the setting request and leaves portSpecified
    // false, so AcceptedFor does not check it. A given list is stored without its spaces.
    if (!*st.port) {
      c.port = std::to_string(request.port);
    } else {
      c.portSpecified = true;
      for (char ch : **st.port) {
        if (!std::isspace(static_cast<unsigned char>(ch))) c.port.push_back(ch);
      }
    }
  }
  CookieVerdict verdict = CookieVerdict::kAccepted;
  if (!st.expires) {
    // With no expiry the cookie lasts for the session, and expires keeps its default.
    c.discard = true;
  } else {
    c.expires = std::strtoll((*st.expires)->c_str(), nullptr, 10);
    // The comparison includes equality so that "max-age=0" expires at once. The record is still
    // returned, with its own verdict.
    if (c.expires <= now) verdict = CookieVerdict::kExpired;
  }
  return CookieOutcome{std::move(c), verdict};
}

// The acceptance rules for the request that set the cookie.
bool AcceptedFor(const CookieRecord& c, bool setCookie2, const CookieRequest& request) {
  // A Set-Cookie2 cookie has to state its version; ReadRfc2965 does not supply one.
  if (setCookie2 && !c.hasVersion) return false;
  if (c.pathSpecified && c.version > 0 && !PathMatches(c.path, RequestPath(request))) return false;
  const Hosts hosts = HostsOf(request);
  if (c.domainSpecified) {
    const std::string& domain = c.domain;
    const std::string undotted = StartsWith(domain, ".") ? domain.substr(1) : domain;
    // A domain without an inner dot, such as ".com", is refused, except for hosts under ".local".
    if (undotted.find('.') == std::string::npos && !EndsWith(hosts.effective, ".local")) return false;
    if (c.version == 0) {
      // The dot put before the host in the last test lets "example.com" set a cookie for
      // ".example.com", which it does not end with by itself.
      if (!(EndsWith(hosts.effective, domain) || EndsWith(hosts.effective, undotted + ".local")) &&
          !StartsWith(hosts.effective, ".") && !EndsWith("." + hosts.effective, domain))
        return false;
    } else {
      if (!DomainMatch(hosts.effective, domain)) return false;
      const std::string prefix =
          hosts.host.size() >= domain.size() ? hosts.host.substr(0, hosts.host.size() - domain.size()) : std::string();
      // Above version 0 the host may have only one label before the domain: for ".example.com",
      // "a.example.com" passes and "a.b.example.com" does not.
      if (prefix.find('.') != std::string::npos && !EndsLikeIPv4(hosts.host)) return false;
    }
  }
  if (c.portSpecified && !PortListed(c.port, std::to_string(request.port), true)) return false;
  // Also covers a domain taken from the host when the header named none.
  if (CookieDomainIsPublicSuffix(c.domain)) return false;
  return true;
}

}  // namespace

std::vector<CookieOutcome> CookieParseHeader(const std::string& header, bool setCookie2, const CookieRequest& request,
                                             int64_t now) {
  std::vector<CookieOutcome> out;
  const std::vector<Attrs> sets = setCookie2 ? ReadRfc2965(header) : ReadNetscape(header, now);
  for (const Attrs& attrs : sets) {
    std::optional<CookieOutcome> one = Build(attrs, request, now);
    // A malformed cookie is left out without affecting the others in the header.
    if (!one) continue;
    // Refusal overrides an expired verdict, so an expired cookie is reported as such only if the
    // request was allowed to set it.
    if (!AcceptedFor(one->cookie, setCookie2, request)) one->verdict = CookieVerdict::kRefused;
    out.push_back(std::move(*one));
  }
  return out;
}

bool CookieMatchesRequest(const CookieRecord& c, const CookieRequest& request, int64_t now) {
  if (c.secure && !request.secure) return false;
  // Zero stands for no expiry.
  if (c.expires != 0 && c.expires <= now) return false;
  if (c.hasPort && !c.port.empty() && !PortListed(c.port, std::to_string(request.port), false)) return false;
  const Hosts hosts = HostsOf(request);
  // Leading dots on both sides make the comparison end at a label border: "badexample.com" does
  // not match "example.com".
  const std::string dotdomain = !c.domain.empty() && c.domain[0] != '.' ? "." + c.domain : c.domain;
  const std::string dotHost = StartsWith(hosts.host, ".") ? hosts.host : "." + hosts.host;
  const std::string dotEffective = StartsWith(hosts.effective, ".") ? hosts.effective : "." + hosts.effective;
  if (!EndsWith(dotHost, dotdomain) && !EndsWith(dotEffective, dotdomain)) return false;
  // Uses the stored domain without an added dot, so above version 0 a domain taken from the host
  // matches that same host only.
  if (c.version > 0 && !DomainMatch(hosts.effective, c.domain)) return false;
  if (c.version == 0 && !EndsWith("." + hosts.effective, dotdomain)) return false;
  if (!PathMatches(c.path, RequestPath(request))) return false;
  return true;
}

std::string CookieHeaderValue(const std::vector<const CookieRecord*>& cookies) {
  std::vector<const CookieRecord*> sorted = cookies;
  // Longer paths go first, and the stable sort keeps the caller's order among equal lengths.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const CookieRecord* a, const CookieRecord* b) { return a->path.size() > b->path.size(); });
  std::vector<std::string> parts;
  bool versionSet = false;
  for (const CookieRecord* c : sorted) {
    // "$Version" is decided by the first cookie after sorting and written at most once.
    if (!versionSet) {
      versionSet = true;
      if (c->version > 0) parts.push_back("$Version=" + std::to_string(c->version));
    }
    std::string value = c->value;
    // Anything but letters, digits and '_' calls for quotes, so "a.b" is quoted above version 0.
    // Version 0 values go out unchanged.
    const bool needsQuote = std::any_of(value.begin(), value.end(), [](char ch) {
      return !(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_');
    });
    if (c->hasValue && needsQuote && c->version > 0) {
      // RFC 2965: a value that is not a token goes as a quoted string.
      std::string q = "\"";
      for (char ch : value) {
        if (ch == '"' || ch == '\\') q.push_back('\\');
        q.push_back(ch);
      }
      value = q + "\"";
    }
    parts.push_back(c->hasValue ? c->name + "=" + value : c->name);
    if (c->version > 0) {
      if (c->pathSpecified) parts.push_back("$Path=\"" + c->path + "\"");
      // A domain taken from the host has no leading dot and is not sent.
      if (StartsWith(c->domain, ".")) {
        std::string domain = c->domain;
        // Removes the dot that Build added: ".example.com" goes out as "example.com".
        if (!c->domainInitialDot) domain.erase(0, 1);
        parts.push_back("$Domain=\"" + domain + "\"");
      }
      // Mirrors the header that set the cookie: a list is sent back quoted, a bare port as "$Port"
      // alone.
      if (c->hasPort) parts.push_back(c->portSpecified ? "$Port=\"" + c->port + "\"" : "$Port");
    }
  }
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += "; ";
    out += parts[i];
  }
  return out;
}

bool CookieDomainIsPublicSuffix(const std::string& domain) {
  const std::string d = Lower(StartsWith(domain, ".") ? domain.substr(1) : domain);
  // An empty name, also what remains of ".", counts as a suffix, so AcceptedFor refuses it.
  if (d.empty()) return true;
  const psl_ctx_t* psl = psl_builtin();
  // Without the star rule a name that matches no listed rule is not a suffix; with it, any single
  // label would be. If the library has no built-in list, the answer is false.
  return psl != nullptr && psl_is_public_suffix2(psl, d.c_str(), PSL_TYPE_ANY | PSL_TYPE_NO_STAR_RULE) != 0;
}

// Returns seconds since the epoch in UTC, or -1 if a word is unknown or a part is missing,
// repeated or out of range. "Sun, 06-Nov-94 08:49:37 GMT" splits into six words and gives
// 784111777.
int64_t CookieParseHttpDate(const std::string& text) {
  static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
  // Words: day, month name, year, time; in any of the four orders.
  std::vector<std::string> words;
  std::string w;
  for (char ch : text) {
    if (std::isspace(static_cast<unsigned char>(ch)) || ch == ',' || ch == '-') {
      if (!w.empty()) words.push_back(w);
      w.clear();
    } else {
      w.push_back(ch);
    }
  }
  if (!w.empty()) words.push_back(w);
  int day = -1, month = -1, hour = -1, minute = -1, second = -1;
  int64_t year = -1;
  bool zoneSeen = false;
  for (const std::string& word : words) {
    const std::string lc = Lower(word);
    if (word.find(':') != std::string::npos) {
      int h, m, s;
      char tail;
      // The extra %c catches trailing characters: exactly three conversions mean that the word
      // ended after the seconds. A second time in the text fails through the hour test.
      if (hour >= 0 || std::sscanf(word.c_str(), "%2d:%2d:%2d%c", &h, &m, &s, &tail) != 3) return -1;
      hour = h, minute = m, second = s;
    } else if (std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      // The first number of one or two digits is the day and the next number is the year, so the
      // day has to come before a two-digit year.
      if (word.size() <= 2 && day < 0) {
        day = std::atoi(word.c_str());
      } else if (year < 0 && word.size() <= 4) {
        year = std::atoi(word.c_str());
        // 69 becomes 2069 and 70 becomes 1970.
        if (word.size() <= 2) year += year < 70 ? 2000 : 1900;
      } else {
        return -1;
      }
    } else if (lc == "gmt" || lc == "utc" || lc == "z") {
      zoneSeen = true;
    } else {
      bool named = false;
      for (int i = 0; i < 12; ++i) {
        // A prefix test, so full names such as "November" are read too.
        if (StartsWith(lc, kMonths[i]) && lc.size() >= 3) {
          if (month >= 0) return -1;
          month = i;
          named = true;
        }
      }
      if (!named) {
        static const char* const kDays[] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
        bool weekday = false;
        for (const char* d : kDays) weekday = weekday || (StartsWith(lc, d) && lc.size() >= 3);
        // Weekdays are accepted but not checked against the date. Other words fail, including zone
        // names besides the three above.
        if (!weekday) return -1;
      }
    }
  }
  (void)zoneSeen;
  // Also catches parts never seen, which are still -1. A second of 60 is allowed for leap seconds.
  if (day < 1 || day > 31 || month < 0 || year < 1970 || year > 9999 || hour < 0 || hour > 23 || minute > 59 ||
      second > 60)
    return -1;
  std::tm tm{};
  tm.tm_year = static_cast<int>(year - 1900);
  tm.tm_mon = month;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // timegm reads the fields as UTC, where mktime would apply the host's time zone.
  return static_cast<int64_t>(timegm(&tm));
}
