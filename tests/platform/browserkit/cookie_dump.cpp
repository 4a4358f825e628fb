// Runs the cookie cases of a case file through the cookie layer and a small
// jar of the test's own (one cookie a domain, path and name, kept in the
// order first set), printing the cookies kept and each Cookie header:
//   cookie CASE NAME VALUE DOMAIN PATH VERSION SECURE PORT EXPIRES
//   header CASE URL VALUE
// and a "date" line for each date that does not read as the file says.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "platform/browserkit/cookie_rules.h"

namespace {

CookieRequest RequestOf(const std::string& url) {
  CookieRequest r;
  const size_t scheme = url.find("://");
  r.secure = url.compare(0, scheme, "https") == 0;
  const size_t hostAt = scheme + 3;
  const size_t slash = url.find('/', hostAt);
  std::string hostPort = url.substr(hostAt, slash == std::string::npos ? std::string::npos : slash - hostAt);
  r.path = slash == std::string::npos ? "/" : url.substr(slash);
  const size_t q = r.path.find('?');
  if (q != std::string::npos) r.path.erase(q);
  const size_t colon = hostPort.rfind(':');
  r.port = static_cast<uint16_t>(colon == std::string::npos ? (r.secure ? 443 : 80) : std::stoi(hostPort.substr(colon + 1)));
  r.host = hostPort.substr(0, colon);
  return r;
}

struct Jar {
  std::vector<CookieRecord> cookies;
  std::vector<std::string> domains;  // in the order first seen

  void Remove(const CookieRecord& c) {
    for (size_t i = 0; i < cookies.size(); ++i) {
      if (cookies[i].domain == c.domain && cookies[i].path == c.path && cookies[i].name == c.name) {
        cookies.erase(cookies.begin() + static_cast<long>(i));
        return;
      }
    }
  }
  void Keep(const CookieRecord& c) {
    for (CookieRecord& k : cookies) {
      if (k.domain == c.domain && k.path == c.path && k.name == c.name) {
        k = c;
        return;
      }
    }
    bool known = false;
    for (const std::string& d : domains) known = known || d == c.domain;
    if (!known) domains.push_back(c.domain);
    cookies.push_back(c);
  }
  // Domains in the order first seen, then paths in the order first seen.
  std::vector<const CookieRecord*> For(const CookieRequest& r, int64_t now) const {
    std::vector<const CookieRecord*> out;
    for (const std::string& d : domains) {
      std::vector<std::string> paths;
      for (const CookieRecord& c : cookies) {
        if (c.domain != d) continue;
        bool seen = false;
        for (const std::string& p : paths) seen = seen || p == c.path;
        if (!seen) paths.push_back(c.path);
      }
      for (const std::string& p : paths) {
        for (const CookieRecord& c : cookies) {
          if (c.domain == d && c.path == p && CookieMatchesRequest(c, r, now)) out.push_back(&c);
        }
      }
    }
    return out;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: plat_cookie_dump CASES\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  std::string line, name, url;
  int64_t now = 0;
  Jar jar;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t sp = line.find(' ');
    const std::string word = line.substr(0, sp), rest = sp == std::string::npos ? "" : line.substr(sp + 1);
    if (word == "case") {
      name = rest;
      jar = Jar();
    } else if (word == "now") {
      now = std::stoll(rest);
    } else if (word == "url") {
      url = rest;
    } else if (word == "set-cookie" || word == "set-cookie2") {
      for (const CookieOutcome& o : CookieParseHeader(rest, word == "set-cookie2", RequestOf(url), now)) {
        if (o.verdict == CookieVerdict::kExpired) jar.Remove(o.cookie);
        if (o.verdict != CookieVerdict::kAccepted) continue;
        const CookieRecord& c = o.cookie;
        std::cout << "cookie " << name << ' ' << c.name << ' ' << (c.hasValue ? c.value : "-") << ' ' << c.domain << ' '
                  << c.path << ' ' << c.version << ' ' << c.secure << ' ' << (c.hasPort ? c.port : "-") << ' '
                  << (c.expires ? std::to_string(c.expires) : "-") << '\n';
        jar.Keep(c);
      }
    } else if (word == "date") {
      const size_t eq = rest.rfind(" = ");
      const int64_t got = CookieParseHttpDate(rest.substr(0, eq));
      if (got != std::stoll(rest.substr(eq + 3))) std::cout << "date " << rest.substr(0, eq) << " read as " << got << '\n';
    } else if (word == "then") {
      std::cout << "header " << name << ' ' << rest << ' ' << CookieHeaderValue(jar.For(RequestOf(rest), now)) << '\n';
    }
  }
  return 0;
}
