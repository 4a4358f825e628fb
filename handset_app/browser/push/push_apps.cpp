/*
 * Answers the HTTP requests of a push gateway and routes pushed content to the handler of its
 * application. A request passes the session, method, version and authentication checks in turn,
 * and the first failure fixes the answer. OPTIONS then reports the terminal's capabilities, while
 * POST splits its body into headers and content and sends them through the application table. Both
 * compare a short tag over the capabilities, so the gateway learns when its copy is out of date.
 * The message, body and source handles change owner at dispatch, and the sender must not use them
 * afterwards.
 */
#include "handset_app/browser/push/push_apps.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/store/objects.h"
#include "handset_app/browser/core/util/header_list.h"
#include "handset_app/browser/push/push_content.h"
#include "handset_app/browser/push/push_memory.h"
#include "handset_app/browser/push/push_tables.h"
#include "platform/browserkit/http_auth.h"
#include "platform/crypto/base64.h"
#include "platform/crypto/digest.h"
#include "platform/msgcodecs/text_multipart.h"

namespace {

// The handler numbers in push_tables::kApps index this array, so its order must stay in step with
// that table.
constexpr PushAppHandler kHandlers[] = {PushAppDiscard, PushAppSia, PushAppUserAgent};

constexpr PushAppDefinition Row(int i) {
  return {push_tables::kApps[i].id, push_tables::kApps[i].code, kHandlers[push_tables::kApps[i].handler]};
}

// The casts matter because tolower is undefined for a negative char, which bytes above 0x7F can
// be.
bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

void Release(HZN32MID message, HZN32MID body, HZN32MID source) {
  HeaderListFree(message);
  HZN32MemDecUseCount(body);
  HZN32MemDecUseCount(source);
}

// Returns the first match as a pointer into the list, valid until the list changes.
const std::string* Find(const std::vector<std::pair<std::string, std::string>>& headers, const char* name) {
  for (const auto& h : headers)
    if (EqualNoCase(h.first, name)) return &h.second;
  return nullptr;
}

// Replaces a header of the same name in any letter case, so a name occurs once in the answer. A
// header with several values must be joined before it comes here.
void Set(PushHttpAnswer* a, const char* name, const std::string& value) {
  for (auto& h : a->headers) {
    if (EqualNoCase(h.first, name)) {
      h.second = value;
      return;
    }
  }
  a->headers.emplace_back(name, value);
}

std::string Setting(const char* key) {
  HZN32MID mid = kNoMID;
  if (ObjectReadMID(key, &mid) == 0 || mid == kNoMID) return {};
  const char* p = static_cast<const char*>(HZN32GetMIDData(mid));
  // The length is bounded by the stored size because the value may have no terminator. The text is
  // copied before the handle is given up.
  std::string text(p, strnlen(p, HZN32GetMIDSize(mid)));
  HZN32MemDecUseCount(mid);
  return text;
}

// The OTA versions: a token whose major number is 1 is accepted.
bool OtaAccepted(const std::string* value) {
  // A request without the version header is accepted; an empty header is not, as it holds no
  // token.
  if (value == nullptr) return true;
  size_t i = 0;
  const std::string& v = *value;
  while (i < v.size()) {
    while (i < v.size() && (v[i] == ',' || v[i] == ' ' || v[i] == '\t')) ++i;
    size_t j = i;
    while (j < v.size() && v[j] != ',' && v[j] != ' ' && v[j] != '\t') ++j;
    std::string token = v.substr(i, j - i);
    std::string major = token.substr(0, token.find('.'));
    // The limit of nine digits keeps strtoul in range. For "2.0, 1.1" the first token has major 2
    // and is passed over, the second has major 1 and is accepted.
    if (!major.empty() && major.size() <= 9 && major.find_first_not_of("0123456789") == std::string::npos &&
        std::strtoul(major.c_str(), nullptr, 10) == 1)
      return true;
    i = j;
  }
  return false;
}

void CopyCapabilities(PushHttpAnswer* a, const std::vector<std::pair<std::string, std::string>>& caps) {
  // Repeated capability headers are sent as one comma-separated list.
  std::vector<std::pair<std::string, std::string>> joined;
  // Set would keep just the last of several X-Wap-Push-Accept values, so equal names are joined
  // first, in order of first appearance.
  for (const auto& c : caps) {
    bool merged = false;
    for (auto& j : joined) {
      if (EqualNoCase(j.first, c.first)) {
        j.second += ", " + c.second;
        merged = true;
      }
    }
    if (!merged) joined.push_back(c);
  }
  for (const auto& j : joined) Set(a, j.first.c_str(), j.second);
}

void HandleOptions(PushHttpAnswer* a, const std::vector<std::pair<std::string, std::string>>& headers) {
  std::string terminal = PushTerminalId();
  if (!terminal.empty()) Set(a, "X-Wap-Terminal-Id", terminal);
  auto caps = PushCapabilities();
  std::string tag = PushCpiTag(caps);
  const std::string* given = Find(headers, "X-Wap-CPITag");
  // The first eight characters decide and anything after them is ignored. On a match the
  // capabilities are left out of the answer; otherwise they go out with the current tag.
  if (given != nullptr && given->size() >= kPushCpiTagChars && given->compare(0, kPushCpiTagChars, tag) == 0) {
    Set(a, "X-Wap-Push-Status", "500");
  } else {
    CopyCapabilities(a, caps);
    Set(a, "X-Wap-CPITag", tag);
    Set(a, "X-Wap-Push-Status", "501");
  }
  std::string profile = Setting(kPushProfileKey);
  // The profile address must be quoted in the header, and quotes are added unless the setting
  // already starts with one.
  if (!profile.empty()) Set(a, "x-wap-profile", profile[0] == '"' ? profile : "\"" + profile + "\"");
  a->status = a->body.empty() ? 204 : 200;
}

void HandlePost(PushHttpAnswer* a, const std::vector<std::pair<std::string, std::string>>& headers,
                const std::string& body) {
  const std::string* given = Find(headers, "X-Wap-CPITag");
  if (given != nullptr) {
    auto caps = PushCapabilities();
    std::string tag = PushCpiTag(caps);
    // An outdated tag stops the push before its body is looked at; the answer carries the new
    // capabilities and tag instead. A POST without the tag header skips this check.
    if (given->size() < kPushCpiTagChars || given->compare(0, kPushCpiTagChars, tag) != 0) {
      CopyCapabilities(a, caps);
      Set(a, "X-Wap-CPITag", tag);
      Set(a, "X-Wap-Push-Status", "256");
      a->status = 204;
      return;
    }
  }
  // The text up to the first line feed is skipped, the MIME headers start after it, and the
  // content follows them. A body with no line feed is answered with 400.
  size_t lf = body.find('\n');
  if (lf == std::string::npos) {
    Set(a, "X-Wap-Push-Status", "238");
    a->status = 400;
    return;
  }
  std::vector<std::pair<std::string, std::string>> mime;
  size_t at = textmp::ParseHeaders(body, lf + 1, &mime);
  // When no end of the headers is found, the content counts as empty.
  if (at == std::string::npos) at = body.size();
  HZN32MID message = HeaderListNew();
  // HeaderListSet returns the list handle to go on with, so each result must replace the old one.
  for (const auto& h : mime) message = HeaderListSet(message, h.first.c_str(), h.second.c_str());
  HZN32MID content = HZN32AllocMID(static_cast<uint32_t>(body.size() - at), 1);
  if (message == kNoMID || content == kNoMID) {
    Release(message, content, kNoMID);
    Set(a, "X-Wap-Push-Status", "235");
    a->status = 204;
    return;
  }
  if (body.size() > at) std::memcpy(HZN32GetMIDData(content), body.data() + at, body.size() - at);
  std::string app;
  bool hasApp = HeaderListGet(message, "X-Wap-Application-Id", &app);
  // The handler takes over message and content here, so neither may be touched or released below.
  int result = PushDispatchApp(PushAppIndex(hasApp ? app.c_str() : nullptr), message, content, kNoMID);
  a->status = 204;
  switch (result) {
    case 0: Set(a, "X-Wap-Push-Status", "400"); break;
    // Status 0 tells the caller that no answer is to be sent yet.
    case 1: a->status = 0; break;
    case 2: Set(a, "X-Wap-Push-Status", "236"); break;
    case 5: Set(a, "X-Wap-Push-Status", "238"); break;
    default: Set(a, "X-Wap-Push-Status", "235"); break;
  }
}

// The numbers are IANA character set numbers; one not listed is reported as utf-8.
const char* CharsetName(uint16_t mib) {
  switch (mib) {
    case 3: return "us-ascii";
    case 4: return "iso-8859-1";
    case 1000: return "iso-10646-ucs-2";
    default: return "utf-8";
  }
}

}  // namespace

const PushAppDefinition gPushAppDefinitions[kPushAppMax] = {Row(0), Row(1), Row(2), Row(3)};
// The rows above are written out one by one, so a row added to push_tables must fail the build
// rather than be left out.
static_assert(push_tables::kAppRows == kPushAppMax, "four push applications");

// Without an id the push goes to row 2, and an id that matches nothing gives row 0. A first
// character that is a hex digit makes the id a number, compared with the upper 16 bits of the
// code: "5" matches a code of 0x00050000. Other ids are compared as names.
int PushAppIndex(const char* id) {
  if (id == nullptr) return 2;
  if (std::isxdigit(static_cast<unsigned char>(id[0])) != 0) {
    char* end = nullptr;
    unsigned long v = std::strtoul(id, &end, 16);
    for (int i = 1; i < kPushAppMax; ++i)
      if (v == (gPushAppDefinitions[i].code >> 16)) return i;
    return 0;
  }
  for (int i = 1; i < kPushAppMax; ++i)
    if (gPushAppDefinitions[i].applicationId != nullptr && EqualNoCase(id, gPushAppDefinitions[i].applicationId))
      return i;
  return 0;
}

int PushDispatchApp(int index, HZN32MID message, HZN32MID body, HZN32MID source) {
  if (index < 0 || index >= kPushAppMax) {
    BrowserAssertFailed(kModulePushApps, __LINE__, "code < kPushAppMax");
    Release(message, body, source);
    return kPushUnknownApp;
  }
  // A filtered push is dropped but reported as processed, so the gateway gets the same status as
  // for a delivered one.
  if (browser_DevOps().DevPushFilter() != 0) {
    Release(message, body, source);
    return kPushProcessed;
  }
  return gPushAppDefinitions[index].process(message, body, source);
}

int PushAppDiscard(HZN32MID message, HZN32MID body, HZN32MID source) {
  Release(message, body, source);
  return kPushUnknownApp;
}

int PushAppUserAgent(HZN32MID message, HZN32MID body, HZN32MID source) {
  // The three handles pass on to PushDispatchContent, so they are not released here.
  return PushDispatchContent(message, body, source) == 0 ? kPushProcessed : kPushNotProcessed;
}

bool SiaParse(const uint8_t* data, uint32_t length, std::vector<SiaContact>* contacts, std::string* applicationIds) {
  contacts->clear();
  if (applicationIds != nullptr) applicationIds->clear();
  if (data == nullptr || length < 1 || data[0] == 0) return false;
  uint32_t p = 1;
  struct Field {
    const uint8_t* data = nullptr;
    uint32_t length = 0;
  };
  Field fields[6];
  int count = 0;
  for (; count < 6 && p < length; ++count) {
    uint32_t n = 0;
    uint32_t used = UintvarDecode(&n, data + p, length - p);
    // Subtracting from the remaining length, instead of adding n to p, keeps a huge n from
    // wrapping round and passing the test.
    if (used == 0 || n > length - p - used) return false;
    fields[count] = {data + p + used, n};
    p += used + n;
  }
  // The first three fields are required; later ones that are missing stay empty.
  if (count < 3) return false;
  if (applicationIds != nullptr) applicationIds->assign(reinterpret_cast<const char*>(fields[0].data), fields[0].length);
  // Fields: application ids, contact points, contact points to use,
  // selectors, a skipped field, 4-byte values.
  const Field& use = fields[2];
  const Field& selectors = fields[3];
  const Field& values = fields[5];
  uint32_t valueAt = 0;
  uint32_t q = 0;
  for (uint32_t index = 0; q < use.length; ++index) {
    uint8_t first = use.data[q++];
    SiaContact c{0, kSiaDefaultPort, {}};
    // The low six bits are the address length, 0x80 announces a bearer byte and 0x40 a two-byte
    // port. C4 00 0F C3 0A 00 00 01 gives bearer 0, port 0x0FC3 = 4035 and four address bytes.
    uint32_t addressLength = first & 0x3F;
    if (first & 0x80) {
      if (q >= use.length) break;
      c.bearer = use.data[q++];
    }
    if (first & 0x40) {
      if (q + 2 > use.length) break;
      c.port = static_cast<uint16_t>(use.data[q] << 8 | use.data[q + 1]);
      q += 2;
    }
    // A contact that is cut short or too long ends the list; those already read are kept and the
    // result is still true.
    if (addressLength > 25 || addressLength > use.length - q) break;
    c.address.assign(reinterpret_cast<const char*>(use.data + q), addressLength);
    q += addressLength;
    // `index` also counts skipped contacts, so selectors stay lined up with them. A missing
    // selector counts as 0, and one above 1 drops its contact.
    uint8_t selector = index < selectors.length ? selectors.data[index] : 0;
    if (selector > 1) continue;
    if (selector == 1 && valueAt + 4 <= values.length) valueAt += 4;
    contacts->push_back(c);
  }
  return true;
}

int PushAppSia(HZN32MID message, HZN32MID body, HZN32MID source) {
  std::string type;
  // The whole header value is compared, so a content type with parameters does not match.
  bool sia = message != kNoMID && HeaderListGet(message, "Content-Type", &type) &&
             EqualNoCase(type, "application/vnd.wap.sia");
  std::vector<SiaContact> contacts;
  std::string ids;
  bool read = sia && body != kNoMID &&
              SiaParse(static_cast<const uint8_t*>(HZN32GetMIDData(body)), HZN32GetMIDSize(body), &contacts, &ids);
  int started = 0;
  // A session request already held ignores the push; a session from an
  // SMS source is never started (the porting layer refuses every source).
  if (read && browser_Neighbours().PushSessionPending() == 0 &&
      (source == kNoMID || browser_DevOps().DevPushSourceAllowed() != 0)) {
    // Every contact is tried, even after one has started; a single success makes the push
    // processed.
    for (const auto& c : contacts)
      started += browser_Neighbours().PushSessionStartAt(reinterpret_cast<const uint8_t*>(c.address.data()),
                                                         static_cast<uint8_t>(c.address.size()), c.port, c.bearer,
                                                         reinterpret_cast<const uint8_t*>(ids.data()),
                                                         static_cast<uint32_t>(ids.size())) != 0
                     ? 1
                     : 0;
  }
  // Contacts and ids are copies, so the body is needed no longer, and this line is reached on
  // every path.
  Release(message, body, source);
  return started > 0 ? kPushProcessed : kPushNotProcessed;
}

std::string PushHttpAnswer::Header(const char* name) const {
  const std::string* v = Find(headers, name);
  return v != nullptr ? *v : std::string();
}

std::string PushTerminalId() {
  uint8_t id[36] = {};
  size_t n = 0;
  if (browser_DevOps().DevGetClientID(id, sizeof id, &n) != 0 || n == 0 || n > sizeof id) return {};
  std::string prefix;
  size_t start = 0;
  // The first byte is the kind of id, and the prefix digit tells the kinds apart in the text. Kind
  // 4 must be 15 bytes, giving "6" and 14 digits; the others skip four bytes, so 2, x, x, x, 1, 2,
  // 3 gives "4123".
  switch (id[0]) {
    case 2: prefix = "4"; start = 4; break;
    case 3:
    case 6: prefix = "2"; start = 4; break;
    case 5: prefix = "5"; start = 4; break;
    case 4:
      if (n != 15) return {};
      prefix = "6";
      start = 1;
      break;
    default: return {};
  }
  if (start > n) return {};
  std::string out = prefix;
  for (size_t i = start; i < n; ++i) {
    // Each byte holds one digit by value, and a byte above 9 voids the whole id.
    if (id[i] > 9) return {};
    out.push_back(static_cast<char>('0' + id[i]));
  }
  return out;
}

// The order of the entries counts, because PushCpiTag hashes them as listed: reordering them
// changes the tag and makes gateways fetch the capabilities again.
std::vector<std::pair<std::string, std::string>> PushCapabilities() {
  std::vector<std::pair<std::string, std::string>> caps;
  const char* model = browser_DevOps().DevGetModel();
  caps.emplace_back("User-Agent", model != nullptr ? model : "");
  for (int row = 1; row < 16; ++row) {
    const char* name = browser_Neighbours().PushContentTypeName(row);
    if (name != nullptr) caps.emplace_back("X-Wap-Push-Accept", name);
  }
  caps.emplace_back("X-Wap-Push-Accept-Charset", CharsetName(browser_DevOps().DevGetNativeCharset()));
  const char* const* languages = browser_DevOps().DevGetLanguages();
  for (size_t i = 0; languages != nullptr && languages[i] != nullptr && i < 32; ++i)
    caps.emplace_back("X-Wap-Push-Accept-Language", languages[i]);
  return caps;
}

std::string PushCpiTag(const std::vector<std::pair<std::string, std::string>>& capabilities) {
  std::string text;
  for (const auto& c : capabilities) text += c.first + ": " + c.second + "\r\n";
  unsigned char digest[kDigestSHA1Size] = {};
  // A failed digest still yields eight characters, the length the tag comparisons work with.
  if (DigestSHA1(text.data(), text.size(), digest) == 0) return std::string(kPushCpiTagChars, 'A');
  // Four digest bytes make eight Base64 characters, padding included.
  return Base64Encode(digest, 4);
}

PushHttpAnswer PushListenerHandle(PushListenerSession* session, const std::string& method, const std::string& path,
                                  const std::vector<std::pair<std::string, std::string>>& headers,
                                  const std::string& body) {
  PushHttpAnswer a;
  // Set before any check, so refusals carry the version too.
  Set(&a, "X-Wap-Push-OTA-Version", "1.0");
  if (session == nullptr || session->state == 0) {
    BrowserAssertFailed(kModulePushListener, __LINE__, "state->state != 0");
    a.status = 500;
    return a;
  }
  if (session->state == 2) {
    Set(&a, "X-Wap-Push-Status", "235");
    a.status = 204;
    return a;
  }
  if (const std::string* info = Find(headers, "X-Wap-Push-Info")) {
    // The timer is set before the method and login checks, so a refused request also restarts it:
    // 10 seconds after a "last" token, 60 otherwise.
    if (session->setTimer != nullptr)
      session->setTimer(session, PushListHasToken(*info, "last") ? kPushLastCloseMs : kPushIdleMs);
  }
  bool post = method == "POST", options = method == "OPTIONS";
  // The path matters for POST alone; OPTIONS is answered on any path.
  if (post && path != "/wappush") {
    a.status = 403;
    return a;
  }
  if (!post && !options) {
    a.status = 405;
    return a;
  }
  if (!OtaAccepted(Find(headers, "X-Wap-Push-OTA-Version"))) {
    Set(&a, "X-Wap-Push-Status", "600");
    a.status = 204;
    return a;
  }
  std::string terminal = PushTerminalId();
  if (session->authorizationRequired != 0) {
    const std::string* given = Find(headers, "Authorization");
    // An empty configured user matches nothing, so such a session keeps answering 401.
    bool ok = given != nullptr && !session->user.empty() &&
              *given == HttpBasicCredentials(session->user, session->password);
    if (!ok) {
      Set(&a, "WWW-Authenticate", "Basic realm=\"" + terminal + "\"");
      Set(&a, "X-Wap-Terminal-Id", terminal);
      a.status = 401;
      return a;
    }
    // One correct login covers the rest of the session, and the second flag records it for the
    // challenge below.
    session->authorizationRequired = 0;
    session->gatewayAuthenticated = 1;
  }
  if (const std::string* challenge = Find(headers, "X-Wap-Authenticate")) {
    // Just the first challenge in the header is considered, and a header that yields none ends the
    // request with 412.
    std::vector<HttpChallenge> parsed = HttpChallengesParse(*challenge);
    if (parsed.empty()) {
      a.status = 412;
      return a;
    }
    // The password goes only to a gateway that proved itself in this session.
    if (parsed[0].scheme != "basic" || session->gatewayAuthenticated == 0) {
      Set(&a, "X-Wap-Authorization", parsed[0].scheme != "basic" ? "Digest failed_noretry" : "Basic failed_noretry");
      a.status = 412;
      return a;
    }
    Set(&a, "X-Wap-Authorization", HttpBasicCredentials(terminal, Setting(kPushPasswordKey)));
  }
  // The flag is raised around the handlers and cleared after them, so it does not carry over to a
  // later push. A return added between the two calls would leave it set.
  PushSetGatewayAuthenticated(session->gatewayAuthenticated);
  if (options) {
    HandleOptions(&a, headers);
  } else {
    HandlePost(&a, headers, body);
  }
  PushSetGatewayAuthenticated(0);
  return a;
}
