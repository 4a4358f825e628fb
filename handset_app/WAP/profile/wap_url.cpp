/*
 * Normalises and classifies URL and address texts with plain string tests. The three functions are
 * independent and share no state.
 */
#include "handset_app/WAP/profile/wap_url.h"

#include <cctype>
#include <cstring>

bool wap_ProtocolStrToSmall(std::string* url, size_t limit) {
  std::string head = url->substr(0, 8);
  for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (head.compare(0, 7, kWapHttp) == 0) {
    url->replace(0, 7, kWapHttp);
    return true;
  }
  if (head.compare(0, 8, kWapHttps) == 0) {
    url->replace(0, 8, kWapHttps);
    return true;
  }
  // The inserted scheme is 7 characters long, so with the default limit of 293 a bare URL may have
  // at most 286.
  if (url->size() + 7 > limit) return false;
  url->insert(0, kWapHttp);
  return true;
}

bool wap_IsDirectObject(const std::string& url) {
  // The comparison is case-sensitive and needs no dot: "xgif" matches, "x.GIF" does not.
  auto ends = [&](const char* tail) {
    const size_t n = std::strlen(tail);
    return url.size() >= n && url.compare(url.size() - n, n, tail) == 0;
  };
  for (const char* t : {"gif", "jpg", "png", "mmf", "mid", "amr", "jpeg", "midi"})
    if (ends(t)) return true;
  return false;
}

bool wap_IsDottedAddress(const char* text) {
  if (!text || !*text) return true;
  const char* p = text;
  for (int part = 0; part < 4; ++part) {
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    long v = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
      v = v * 10 + (*p++ - '0');
      if (v > 255) return false;
    }
    if (part < 3) {
      if (!*p) return false;
      ++p;
    } else if (*p) {
      return false;
    }
  }
  return true;
}
