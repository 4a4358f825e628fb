/*
 * Reads an authentication challenge header into schemes, parameters and tokens, and builds the
 * credentials that answer one. Parsing walks a cursor along the header and gives up on the whole
 * value at the first thing it can't read, so a caller gets a full list or an empty one. The Digest
 * path takes one parsed challenge plus the request's details, checks what it will write into
 * quotes, then chains MD5 hashes into the response. Failure is reported as an empty string or list
 * throughout, and nothing is kept between calls.
 */
#include "platform/browserkit/http_auth.h"

#include <cctype>
#include <cstdio>

#include "platform/crypto/base64.h"
#include "platform/crypto/digest.h"
#include "platform/crypto/random.h"

namespace {

// The cast keeps bytes above 127 from reaching tolower as negative values, for which its behaviour
// is undefined.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool IsTokenChar(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  if (u <= 32 || u >= 127) return false;
  return std::string("()<>@,;:\\\"/[]?={}").find(c) == std::string::npos;
}

std::string Hex(const unsigned char* b, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out.push_back(kDigits[b[i] >> 4]);
    out.push_back(kDigits[b[i] & 15]);
  }
  return out;
}

// A real result is 32 characters long, so the empty string can stand for a failed digest.
std::string Md5Hex(const std::string& s) {
  unsigned char d[kDigestMD5Size];
  if (!DigestMD5(s.data(), s.size(), d)) return std::string();
  return Hex(d, sizeof d);
}

// A value safe inside a quoted string of a header.
bool Quotable(const std::string& s) {
  // Such characters are refused, not escaped, so the text that is hashed and the text written into
  // the header stay identical.
  for (char c : s) {
    if (c == '"' || c == '\\' || c == '\r' || c == '\n' || c == '\0') return false;
  }
  return true;
}

// A cursor over the header. It holds a reference, so the string must outlive it; the parser also
// moves `i` directly to skip commas or step back.
struct Reader {
  const std::string& s;
  size_t i = 0;
  void Space() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  }
  std::string Token() {
    size_t b = i;
    while (i < s.size() && IsTokenChar(s[i])) ++i;
    return s.substr(b, i - b);
  }
  // Moves `i` past the closing quote only on success. When the quote is never closed, `i` still
  // points at the opening one, which is how the parser tells a broken string from an unquoted
  // value.
  bool Quoted(std::string* out) {
    if (i >= s.size() || s[i] != '"') return false;
    std::string v;
    for (size_t k = i + 1; k < s.size(); ++k) {
      // A backslash gives the next character literally, so \" doesn't end the string.
      if (s[k] == '\\' && k + 1 < s.size()) {
        v.push_back(s[++k]);
      } else if (s[k] == '"') {
        i = k + 1;
        *out = v;
        return true;
      } else {
        v.push_back(s[k]);
      }
    }
    return false;
  }
};

}  // namespace

// The first of duplicate names wins. A missing parameter and an empty one look the same here; Has
// tells them apart. Names are stored in lower case, so ask in lower case.
std::string HttpChallenge::Param(const std::string& name) const {
  for (const auto& p : params) {
    if (p.first == name) return p.second;
  }
  return std::string();
}
bool HttpChallenge::Has(const std::string& name) const {
  for (const auto& p : params) {
    if (p.first == name) return true;
  }
  return false;
}

// Each turn reads one word and lets the next character decide: '=' makes it a parameter, anything
// else a new scheme. With `Digest realm="a, b", nonce="n"`, "Digest" opens a challenge, then realm
// and nonce join it; the comma inside the quotes is consumed by Quoted and separates nothing.
std::vector<HttpChallenge> HttpChallengesParse(const std::string& header) {
  std::vector<HttpChallenge> out;
  Reader r{header};
  HttpChallenge* current = nullptr;
  while (true) {
    r.Space();
    while (r.i < header.size() && header[r.i] == ',') {
      ++r.i;
      r.Space();
    }
    if (r.i >= header.size()) break;
    const size_t start = r.i;
    std::string word = r.Token();
    if (word.empty()) return {};
    r.Space();
    if (r.i < header.size() && header[r.i] == '=') {
      // A parameter of the current challenge, or a token68 ending in '='.
      size_t eq = r.i;
      while (eq < header.size() && header[eq] == '=') ++eq;
      size_t after = eq;
      while (after < header.size() && (header[after] == ' ' || header[after] == '\t')) ++after;
      // True for `abc==`, or for `abc=` before a comma or the end; `realm="x"` has a value after a
      // single '=' and is a parameter.
      const bool lone = eq - r.i > 1 || after >= header.size() || header[after] == ',';
      if (current == nullptr) return {};
      // Only a challenge that holds nothing yet can take a token. After a first parameter, `a=,`
      // is read as a parameter with an empty value.
      if (lone && current->params.empty() && current->token.empty()) {
        current->token = header.substr(start, eq - start);
        r.i = eq;
        continue;
      }
      r.i = after;
      std::string value;
      if (!r.Quoted(&value)) {
        value = r.Token();
        if (value.empty() && r.i < header.size() && header[r.i] == '"') return {};
      }
      current->params.emplace_back(Lower(word), value);
      r.Space();
      // Only a comma or the end may follow a value; two parameters parted by a space alone void
      // the whole header.
      if (r.i < header.size() && header[r.i] != ',') return {};
    } else {
      // A new challenge: its scheme, then perhaps a lone token.
      out.push_back(HttpChallenge{Lower(word), {}, {}});
      // Taken again after every push_back, since growing the vector may move the elements.
      current = &out.back();
      if (r.i < header.size() && header[r.i] != ',') {
        const size_t save = r.i;
        std::string next = r.Token();
        r.Space();
        if (!next.empty() && (r.i >= header.size() || header[r.i] == ',')) {
          current->token = next;
        } else {
          // The word was not a lone token, as "realm" in `Digest realm="x"`, so step back and let
          // the next turn read it as a parameter.
          r.i = save;
        }
      }
    }
  }
  return out;
}

// The pair a:b becomes "Basic YTpi".
std::string HttpBasicCredentials(const std::string& user, const std::string& password) {
  const std::string pair = user + ":" + password;
  return "Basic " + Base64Encode(pair.data(), pair.size());
}

std::string HttpDigestCredentials(const HttpChallenge& c, const std::string& user, const std::string& password,
                                  const HttpDigestRequest& request) {
  if (c.scheme != "digest") return std::string();
  const std::string realm = c.Param("realm"), nonce = c.Param("nonce"), opaque = c.Param("opaque");
  const std::string algorithm = c.Has("algorithm") ? c.Param("algorithm") : "MD5";
  const std::string lowAlgorithm = Lower(algorithm);
  if (!c.Has("realm") || nonce.empty() || (lowAlgorithm != "md5" && lowAlgorithm != "md5-sess")) return std::string();
  if (request.cnonce.empty() || !IsTokenChar(request.cnonce[0])) return std::string();
  // The password is not checked because it goes only into a hash, never into the header.
  for (const std::string* v : {&realm, &nonce, &opaque, &user, &request.uri, &request.cnonce}) {
    if (!Quotable(*v)) return std::string();
  }
  std::string qop;
  if (c.Has("qop")) {
    // Prefer "auth"; "auth-int" when it is the only one offered.
    const std::string list = Lower(c.Param("qop"));
    bool auth = false, authInt = false;
    size_t at = 0;
    // Compares whole list items, so "auth-int" is not mistaken for "auth". The `<=` admits an
    // empty last item, as after a trailing comma.
    while (at <= list.size()) {
      size_t comma = list.find(',', at);
      std::string one = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
      while (!one.empty() && std::isspace(static_cast<unsigned char>(one.front()))) one.erase(0, 1);
      while (!one.empty() && std::isspace(static_cast<unsigned char>(one.back()))) one.pop_back();
      auth = auth || one == "auth";
      authInt = authInt || one == "auth-int";
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
    if (auth) qop = "auth";
    else if (authInt) qop = "auth-int";
    else return std::string();
  }
  char nc[9];
  // Eight hex digits and the terminator fill the buffer: a count of 1 gives "00000001". The same
  // text must go into the hash and the header.
  std::snprintf(nc, sizeof nc, "%08x", request.nonceCount);
  std::string ha1 = Md5Hex(user + ":" + realm + ":" + password);
  if (lowAlgorithm == "md5-sess") ha1 = Md5Hex(ha1 + ":" + nonce + ":" + request.cnonce);
  std::string a2 = request.method + ":" + request.uri;
  if (qop == "auth-int") a2 += ":" + Md5Hex(request.body);
  const std::string ha2 = Md5Hex(a2);
  if (ha1.empty() || ha2.empty()) return std::string();
  // Without a qop the short form is hashed, and the count and cnonce are also left out of the
  // header below.
  const std::string response =
      qop.empty() ? Md5Hex(ha1 + ":" + nonce + ":" + ha2)
                  : Md5Hex(ha1 + ":" + nonce + ":" + nc + ":" + request.cnonce + ":" + qop + ":" + ha2);
  std::string out = "Digest username=\"" + user + "\", realm=\"" + realm + "\", nonce=\"" + nonce + "\", uri=\"" +
                    request.uri + "\", response=\"" + response + "\"";
  // Repeated in the server's own spelling, and only if the server sent it; the MD5 default is not
  // announced.
  if (c.Has("algorithm")) out += ", algorithm=" + algorithm;
  if (c.Has("opaque")) out += ", opaque=\"" + opaque + "\"";
  if (!qop.empty()) out += ", qop=" + qop + ", nc=" + nc + ", cnonce=\"" + request.cnonce + "\"";
  return out;
}

// If this fails, the empty result makes HttpDigestCredentials return empty too.
std::string HttpDigestNewCnonce() {
  unsigned char bytes[16];
  if (!RandomBytes(bytes, sizeof bytes)) return std::string();
  return Hex(bytes, sizeof bytes);
}
