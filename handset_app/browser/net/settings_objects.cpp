/*
 * Answers reads and writes of named settings, for a management session and for the browser itself.
 * MMCElementAccess sends each element through SettingsTreeDispatch, which walks the mapping tables
 * to a leaf handler; a handler that returns 1 has dealt with the element, and 0 passes it on to
 * the device through PhoneElementRead or PhoneElementWrite. Writes made through
 * MMCManagedElementAccess also leave old store values in gWritten, which MMCObjectsCommit drops
 * and MMCObjectsRevert writes back. SettingsObjectsInstall connects these three functions to the
 * management layer.
 */
#include "handset_app/browser/net/settings_objects.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "handset_app/browser/core/api/browser_api.h"
#include "handset_app/browser/core/base/guards.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/store/objects.h"
#include "handset_app/browser/core/navbase/store_keys.h"
#include "handset_app/browser/core/ui/ui.h"
#include "handset_app/browser/core/util/kit_printf.h"
#include "handset_app/browser/net/iproxy.h"
#include "handset_app/browser/net/provisioning/prov_secrets.h"

namespace {

constexpr char kPhone[] = "phone:";
constexpr size_t kPhoneLength = 6;
constexpr char kBuildInfo[] = "handset browser net " __DATE__;

const SettingsNeighbours kLeast = {
    [](int) {},
    [] {},
    [] { return "1.0"; },
    [] { return kBuildInfo; },
};

bool StartsWith(const char* text, const char* prefix) {
  return text != nullptr && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

const char* Name(const MMCElement* e) { return e->object ? e->object->c_str() : nullptr; }
// The value as text (up to its first NUL); null when there is none.
const char* Text(const MMCElement* e) { return e->value ? e->value->c_str() : nullptr; }

void SetText(MMCElement* e, const std::string& text) {
  e->value = text;
  e->value->push_back('\0');
}

// Reads a decimal text whole; false for anything else.
bool Decimal(const char* text, long long* out) {
  if (text == nullptr || *text == '\0') return false;
  const char* p = text;
  if (*p == '-' || *p == '+') ++p;
  if (*p == '\0') return false;
  for (const char* q = p; *q != '\0'; ++q) {
    if (!std::isdigit(static_cast<unsigned char>(*q))) return false;
  }
  // At most 12 digits may follow the sign, so the conversion below cannot overflow a long long.
  // Leading zeros count towards the 12.
  if (std::strlen(p) > 12) return false;
  *out = std::strtoll(text, nullptr, 10);
  return true;
}

// Store keys a management session wrote and has not committed, each with
// the value it had before the first such write.
struct Written {
  std::string key;
  std::optional<std::string> old;
  bool flushed = false;  // its store was written to flash since
};
std::vector<Written> gWritten;
bool gRecording = false;

// The part up to and including the first colon: "browser:cookie.mode" gives "browser:". Commits
// are made per store, so this is what written keys are grouped by.
std::string StoreOf(const std::string& key) { return key.substr(0, key.find(':') + 1); }

// Keeps only the first value seen for a key. A later write in the same session must not replace
// it, or a revert would restore a value the session itself wrote. When old is not set the key did
// not exist, and a revert then deletes it.
void Remember(const char* key) {
  for (const Written& w : gWritten) {
    if (w.key == key) return;
  }
  Written w;
  w.key = key;
  HZN32MID value = StoreKeyGet(kNoMID, "%s", key);
  if (value != kNoMID) {
    w.old.emplace(static_cast<const char*>(HZN32GetMIDData(value)), HZN32GetMIDSize(value));
    HZN32MemDecUseCount(value);
  }
  gWritten.push_back(std::move(w));
}

// For settings that take effect at once. The key is dropped from gWritten because it is already
// committed, so a later revert leaves its new value in place. Other written keys of the same store
// are marked flushed, which tells MMCObjectsRevert to commit that store again after restoring
// them.
void StoreAndCommit(const char* key, const char* text) {
  ObjectWriteString(key, text);
  StoreKeyCommit(kNoMID, "%s", key);
  // The commit took the store's other written keys to flash with it.
  const std::string store = StoreOf(key);
  for (auto it = gWritten.begin(); it != gWritten.end();) {
    if (it->key == key) {
      it = gWritten.erase(it);
      continue;
    }
    if (StoreOf(it->key) == store) it->flushed = true;
    ++it;
  }
}

// Returns 1 because a refusal is a finished answer; 0 would send the element on to the device.
int Reject(MMCElement* e, int16_t status) {
  e->status = status;
  return 1;
}

int Device(MMCElement*, int) { return 0; }
int Default(MMCElement* e, int write) { return SettingDefaultHandler(e, write); }

// Only writes are checked. A text outside the limits is refused before the store is touched; an
// absent or empty one passes and deletes the key.
template <size_t Min, size_t Max>
int LengthThenDefault(MMCElement* e, int write) {
  if (write != 0 && SettingLengthCheck(e, Min, Max) == 0) return Reject(e, kStsMMCBadData);
  return SettingDefaultHandler(e, write);
}

template <size_t Min, size_t Max>
int LengthThenDevice(MMCElement* e, int write) {
  if (write != 0 && SettingLengthCheck(e, Min, Max) == 0) return Reject(e, kStsMMCBadData);
  return 0;
}

int WriteOnly(MMCElement* e, int write, int (*writer)(MMCElement*)) {
  return write == 0 ? Reject(e, kStsMMCWriteOnly) : writer(e);
}

// Reads another store key through the default handler, answering for the element.
int ReadKey(MMCElement* e, const char* key) {
  std::optional<std::string> name = e->object;
  e->object = key;
  SettingDefaultHandler(e, 0);
  e->object = name;
  return 1;
}

// ---- browser leaves ----

int ScrollPixels(MMCElement* e, int write) {
  if (write == 0) return 0;
  long long pixels = 0;
  const char* text = Text(e);
  // Absent or empty text counts as 0 pixels. A bad number or one above 32767 returns 0, and
  // MMCElementAccess then ends with kStsMMCUnknownObject, since the name lacks the phone prefix.
  bool given = text != nullptr && *text != '\0';
  if (given && !Decimal(text, &pixels)) return 0;
  if (pixels < 0 || pixels > INT16_MAX) return 0;
  UISetScrollPixels(static_cast<int16_t>(pixels));
  StoreAndCommit(Name(e), given ? text : "0");
  return 1;
}

int CookieMode(MMCElement* e, int write) {
  if (write == 0) return 0;
  const char* text = Text(e);
  if (text == nullptr || (std::strcmp(text, "on") != 0 && std::strcmp(text, "off") != 0 &&
                          std::strcmp(text, "session") != 0)) {
    return Reject(e, kStsMMCBadValue);
  }
  char current[16] = {};
  int32_t length = sizeof current - 1;
  if (ObjectReadData("browser:cookie.mode", current, &length) == 0) current[0] = '\0';
  if (std::strcmp(current, text) != 0) StoreAndCommit("browser:cookie.mode", text);
  e->status = 0;
  return 1;
}

int DisplayMessage(MMCElement* e, int write) {
  return WriteOnly(e, write, [](MMCElement* x) {
    x->status = MMCShowMessage(x, 0);
    return 1;
  });
}

int DisplayConfirm(MMCElement* e, int write) {
  return WriteOnly(e, write, [](MMCElement* x) {
    x->status = MMCShowMessage(x, 1);
    return 1;
  });
}

int PsaIdleTime(MMCElement* e, int write) {
  return WriteOnly(e, write, [](MMCElement* x) {
    long long seconds = -1;
    const char* text = Text(x);
    if (!Decimal(text, &seconds) || seconds < 0 || seconds > 900) return Reject(x, kStsMMCBadValue);
    StoreAndCommit("browser:idletime.psa", text);
    MMCTimerStart(static_cast<uint32_t>(seconds) * 1000u);
    x->status = 0;
    return 1;
  });
}

// Reads come from the store, but a write through the tree is refused. The home page is changed
// through HomePageSet instead, which does not pass through here.
int UserDeniedWrite(MMCElement* e, int write) {
  if (write != 0) return Reject(e, kStsMMCUserDenied);
  return SettingDefaultHandler(e, 0);
}

// The start page belongs to the current proxy, so the key carries its index: index 2 reads
// "browser:pxlogical..2.startpage". Without a proxy or its index function the index stays -1 and
// goes into the key as it is.
int StartPage(MMCElement* e, int write) {
  if (write != 0) return Reject(e, kStsMMCUserDenied);
  reqman::IProxy* proxy = reqman::IProxyGetCurrent();
  int index = -1;
  if (proxy != nullptr && proxy->ops != nullptr && proxy->ops->GetProxyIndex != nullptr) {
    index = proxy->ops->GetProxyIndex(proxy);
  }
  reqman::IProxyDecRefCnt(proxy);
  char key[64];
  std::snprintf(key, sizeof key, "browser:pxlogical..%d.startpage", index);
  return ReadKey(e, key);
}

int WtlsUserState(MMCElement* e, int write) {
  if (write != 0) return Reject(e, kStsMMCReadOnly);
  return ReadKey(e, "browser:wtlsconnectionprompt.operatorstate");
}

int WtlsOperatorState(MMCElement* e, int write) {
  if (write == 0) return ReadKey(e, "browser:wtlsconnectionprompt.operatorstate");
  const char* text = Text(e);
  if (text == nullptr) return SettingDefaultHandler(e, 1);
  if (std::strcmp(text, "on") != 0 && std::strcmp(text, "off") != 0) return Reject(e, kStsMMCBadValue);
  StoreAndCommit(Name(e), text);
  e->status = 0;
  return 1;
}

int WtlsOperatorPeriod(MMCElement* e, int write) {
  if (write == 0) return ReadKey(e, "browser:wtlsconnectionprompt.operatorperiod");
  long long period = -1;
  const char* text = Text(e);
  if (!Decimal(text, &period) || period < 0) return Reject(e, kStsMMCBadValue);
  StoreAndCommit(Name(e), text);
  e->status = 0;
  return 1;
}

int Version(MMCElement* e, int write) {
  if (write != 0) return Reject(e, kStsMMCUserDenied);
  SetText(e, gSettingsNeighbours.ClientVersion());
  e->status = 0;
  return 1;
}

int BuildInfo(MMCElement* e, int write) {
  if (write != 0) return Reject(e, kStsMMCUserDenied);
  SetText(e, gSettingsNeighbours.BuildInfo());
  e->status = 0;
  return 1;
}

// A written value must consist of digits and exactly three dots, with one trailing NUL allowed. A
// write without a value skips the check and deletes the key.
int PpgAddress(MMCElement* e, int write) {
  if (write != 0 && e->value) {
    std::string text = *e->value;
    if (!text.empty() && text.back() == '\0') text.pop_back();
    int dots = 0;
    for (char c : text) {
      if (c == '.') {
        ++dots;
      } else if (!std::isdigit(static_cast<unsigned char>(c))) {
        return Reject(e, kStsMMCBadValue);
      }
    }
    if (dots != 3) return Reject(e, kStsMMCBadValue);
  }
  return SettingDefaultHandler(e, write);
}

// ---- phone leaves ----

int AuthType(MMCElement* e, int write) {
  if (write != 0 && SettingCharCheck(e, "ncpa") == 0) return Reject(e, kStsMMCBadData);
  return 0;
}

int MaxRequestTime(MMCElement* e, int write) {
  if (write != 0) {
    const char* text = Text(e);
    if (text == nullptr) return 0;
    long long seconds = -1;
    // The range is that of an unsigned 16-bit number. Returning 0 afterwards hands the checked
    // text to the device.
    if (!Decimal(text, &seconds) || seconds < 0 || seconds > 65535) return Reject(e, kStsMMCBadValue);
    return 0;
  }
  char buffer[11] = {};
  int32_t length = sizeof buffer - 1;
  if (PhoneObjectRead(Name(e), buffer, &length) == 0 || length <= 0 || buffer[0] == '\0') {
    std::strcpy(buffer, "45");
  } else {
    buffer[length < 10 ? length : 10] = '\0';
  }
  SetText(e, buffer);
  e->status = 0;
  return 1;
}

int DateFormat(MMCElement* e, int write) {
  // The field is 16 bytes wide. A written text is cut to 15 characters and the rest filled with
  // NULs: "%m/%d/%y" takes 8 bytes and leaves 8 NULs. Returning 0 then lets the device write take
  // the padded field.
  constexpr size_t kField = 16;
  if (write != 0) {
    std::string field(kField, '\0');
    if (const char* text = Text(e)) std::memcpy(field.data(), text, std::min(std::strlen(text), kField - 1));
    e->value = field;
    e->size = kField;
    return 0;
  }
  char buffer[kField] = {};
  int32_t length = kField - 1;
  std::string text;
  if (PhoneObjectRead("phone:date.format", buffer, &length) == 0 || length <= 0 || buffer[0] == '\0') {
    // Nine characters take in the literal's terminator, so the default carries its NUL as SetText
    // values do.
    text.assign("%m/%d/%y", 9);
  } else {
    text.assign(buffer, static_cast<size_t>(length));
  }
  e->value = text;
  e->flags |= kMMCFlagSize;
  e->size = static_cast<uint32_t>(text.size());
  e->status = 0;
  return 1;
}

// ---- auth and ui leaves ----

int AuthEnabled(MMCElement* e, int write) {
  if (write == 0) return SettingDefaultHandler(e, 0);
  if (const char* text = Text(e)) {
    // A first character of 0 switches the wallet off. The write is passed to the neighbour and not
    // stored here.
    gSettingsNeighbours.AuthWalletEnable(text[0] != '0' ? 1 : 0);
    e->status = 0;
  }
  return 1;
}

int AuthEntry(MMCElement* e, int write) {
  if (write == 0) return Reject(e, kStsMMCWriteOnly);
  const char* text = Text(e);
  if (text == nullptr) return SettingDefaultHandler(e, 1);
  // "auth:entry..N.field" split at '.': auth:entry, "", N, field.
  std::vector<std::string> tokens;
  std::string name = Name(e);
  size_t start = 0;
  for (;;) {
    size_t dot = name.find('.', start);
    tokens.push_back(name.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  long long index = -1;
  // The index must be 0 to 9: "auth:entry..3.username" gives 3 and passes,
  // "auth:entry..10.username" is refused.
  if (tokens.size() < 4 || !Decimal(tokens[2].c_str(), &index) || index < 0 || index > 9) {
    return Reject(e, kStsMMCBadData);
  }
  const std::string& field = tokens.back();
  if ((strcasecmp(field.c_str(), "username") == 0 || strcasecmp(field.c_str(), "password") == 0) &&
      std::strlen(text) > 128) {
    return Reject(e, kStsMMCBadData);
  }
  return SettingDefaultHandler(e, 1);
}

int CycleTimeCurrent(MMCElement* e, int write) {
  if (write == 0) return SettingDefaultHandler(e, 0);
  long long ms = -1;
  const char* text = Text(e);
  if (!Decimal(text, &ms) || ms < 0 || ms > UINT16_MAX) return Reject(e, kStsMMCBadValue);
  StoreAndCommit("ui:entry.cycletime.current", text);
  UISetCycleTime(static_cast<uint16_t>(ms));
  e->status = 0;
  return 1;
}

// ---- the tree ----

#define LEAF(name, fn) {name, fn, nullptr, 0}
#define BRANCH(name, rows) {name, nullptr, rows, sizeof(rows) / sizeof(rows[0])}

const SettingsObjectMapping kScroll[] = {LEAF("pixels", ScrollPixels)};
const SettingsObjectMapping kCookie[] = {LEAF("mode", CookieMode)};
// The parentheses keep the comma between the template arguments from splitting the macro argument.
const SettingsObjectMapping kBoot[] = {LEAF("spl", (LengthThenDefault<1, 32>)), LEAF("url", (LengthThenDefault<1, 128>)),
                                       LEAF("restart", Default)};
const SettingsObjectMapping kDisplay[] = {LEAF("message", DisplayMessage), LEAF("confirm", DisplayConfirm)};
const SettingsObjectMapping kClient[] = {LEAF("id", (LengthThenDefault<1, 32>)), LEAF("idEnable", Default)};
const SettingsObjectMapping kDomain[] = {LEAF("trusted", (LengthThenDefault<1, 65>))};
const SettingsObjectMapping kPsa[] = {LEAF("idletime", PsaIdleTime)};
const SettingsObjectMapping kWtls[] = {LEAF("userstate", WtlsUserState), LEAF("operatorstate", WtlsOperatorState),
                                       LEAF("operatorperiod", WtlsOperatorPeriod)};
const SettingsObjectMapping kPpg[] = {LEAF("address", PpgAddress)};
const SettingsObjectMapping kBrowser[] = {
    BRANCH("scroll", kScroll),  BRANCH("cookie", kCookie),
    BRANCH("boot", kBoot),      BRANCH("display", kDisplay),
    BRANCH("client", kClient),  BRANCH("domain", kDomain),
    BRANCH("psa", kPsa),        LEAF("homepage", UserDeniedWrite),
    LEAF("startpage", StartPage), BRANCH("wtlsconnectionprompt", kWtls),
    LEAF("version", Version),   LEAF("buildinfo", BuildInfo),
    BRANCH("ppg", kPpg),
};
static_assert(sizeof(kBrowser) / sizeof(kBrowser[0]) == 13);

const SettingsObjectMapping kAccess[] = {
    LEAF("addrtype", Device),
    LEAF("address", (LengthThenDevice<2, 41>)),
    LEAF("authtype", AuthType),
    LEAF("username", (LengthThenDevice<1, 72>)),
    LEAF("password", (LengthThenDevice<1, 32>)),
    LEAF("script", (LengthThenDevice<1, 200>)),
};
const SettingsObjectMapping kProxyBearer[] = {BRANCH("access", kAccess), LEAF("name", (LengthThenDevice<1, 16>)),
                                              LEAF("id", Device), LEAF("maxrequesttime", MaxRequestTime)};
const SettingsObjectMapping kProxy[] = {BRANCH("bearer", kProxyBearer)};
const SettingsObjectMapping kCsd[] = {LEAF("linger", Device)};
const SettingsObjectMapping kPhoneBearer[] = {BRANCH("csd", kCsd)};
const SettingsObjectMapping kDate[] = {LEAF("format", DateFormat)};
const SettingsObjectMapping kPhoneRows[] = {BRANCH("proxy", kProxy), BRANCH("bearer", kPhoneBearer),
                                            BRANCH("date", kDate)};

const SettingsObjectMapping kAuthEntry[] = {LEAF("username", AuthEntry), LEAF("password", AuthEntry),
                                            LEAF("netloc", AuthEntry),   LEAF("realm", AuthEntry),
                                            LEAF("timestamp", AuthEntry)};
const SettingsObjectMapping kAuth[] = {LEAF("enabled", AuthEnabled), BRANCH("entry", kAuthEntry)};

const SettingsObjectMapping kCycleTime[] = {LEAF("fast", Default), LEAF("medium", Default), LEAF("slow", Default),
                                            LEAF("current", CycleTimeCurrent)};
const SettingsObjectMapping kUiEntry[] = {BRANCH("cycletime", kCycleTime)};
const SettingsObjectMapping kUi[] = {BRANCH("entry", kUiEntry)};

#undef LEAF
#undef BRANCH

// Tokens at every ':' and '.'; ".." gives an empty token.
std::vector<std::string> Tokens(const std::string& name) {
  // "auth:entry..3.username" gives auth, entry, an empty token, 3 and username. The loop runs one
  // step past the last character so that the final token is added too.
  std::vector<std::string> tokens;
  size_t start = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == ':' || name[i] == '.') {
      tokens.push_back(name.substr(start, i - start));
      start = i + 1;
    }
  }
  return tokens;
}

// For names that no table knows. Phone names return 0 and go to the device; the rest are treated
// as plain store keys.
int Fallback(MMCElement* e, int write) {
  if (strncasecmp(Name(e), "phone", 5) == 0) return 0;
  return SettingDefaultHandler(e, write);
}

}  // namespace

// The walk starts here with the text before the colon. extern gives the table external linkage,
// which a const at namespace scope would otherwise not have. Each literal count must equal the
// length of the table beside it.
extern const SettingsObjectMapping kPrimaryMappings[4] = {
    {"browser", nullptr, kBrowser, 13},
    {"phone", nullptr, kPhoneRows, 3},
    {"auth", nullptr, kAuth, 2},
    {"ui", nullptr, kUi, 1},
};

SettingsNeighbours gSettingsNeighbours = kLeast;
void SettingsNeighboursReset() { gSettingsNeighbours = kLeast; }

int SettingsTreeDispatch(MMCElement* element, int write) {
  if (Name(element) == nullptr) return SettingDefaultHandler(element, write);
  // A document's name holds its terminator: the tokens end at it.
  std::vector<std::string> tokens = Tokens(Name(element));
  size_t next = 0;
  // Skips an empty token together with the index after it, so one table row serves every index:
  // "auth:entry..3.username" yields auth, entry, username. Past the end it yields an empty string,
  // which matches no named row, so a name that stops at a branch goes to Fallback.
  auto take = [&]() -> std::string {
    while (next < tokens.size() && tokens[next].empty()) next += 2;
    return next < tokens.size() ? tokens[next++] : std::string();
  };
  const SettingsObjectMapping* table = kPrimaryMappings;
  uint32_t count = 4;
  for (;;) {
    std::string token = take();
    const SettingsObjectMapping* row = nullptr;
    for (uint32_t i = 0; i < count && row == nullptr; ++i) {
      const SettingsObjectMapping& r = table[i];
      if ((r.name != nullptr && token == r.name) || (r.name == nullptr && r.handler != nullptr)) row = &r;
    }
    if (row == nullptr) return Fallback(element, write);
    if (row->children != nullptr) {
      table = row->children;
      count = row->count;
      continue;
    }
    if (row->handler == nullptr) return Fallback(element, write);
    // The name may end in an index, which is skipped like the others. A token left over beyond the
    // leaf makes the name unknown to the tree, and 0 sends it to the device path.
    size_t rest = next;
    while (rest < tokens.size() && tokens[rest].empty()) rest += 2;
    if (rest < tokens.size()) return 0;
    return row->handler(element, write);
  }
}

// The plain store path. A read copies the key's bytes into the element, or answers
// kStsMMCKnownEmpty when there is no such key. A write with no text, or an empty one, deletes the
// key. Nothing is committed here: that is left to MMCObjectsCommit or to another commit of the
// same store.
int SettingDefaultHandler(MMCElement* element, int write) {
  const char* name = Name(element);
  if (name == nullptr) return Reject(element, kStsMMCBadValue);
  if (write == 0) {
    element->value.reset();
    HZN32MID value = StoreKeyGet(kNoMID, "%s", name);
    if (value != kNoMID) {
      element->value.emplace(static_cast<const char*>(HZN32GetMIDData(value)), HZN32GetMIDSize(value));
      element->size = HZN32GetMIDSize(value);
      element->status = 0;
      HZN32MemDecUseCount(value);
    } else {
      element->size = 0;
      element->status = kStsMMCKnownEmpty;
    }
    return 1;
  }
  const char* text = Text(element);
  std::string sealed;
  // A secret is written in sealed form. The string sealed must outlive the write because text
  // points into it, and a failed seal ends the write before anything is recorded or changed.
  if (text != nullptr && *text != '\0' && ProvSecretName(name)) {
    sealed = ProvSecretSeal(name, text);
    if (sealed.empty()) return Reject(element, kStsMMCUnknownError);
    text = sealed.c_str();
  }
  // Must come before the write or delete below, or the new value would be remembered as the old
  // one.
  if (gRecording) Remember(name);
  if (text != nullptr && *text != '\0') {
    ObjectWriteString(name, text);
  } else {
    StoreKeyDelete(kNoMID, "%s", name);
  }
  element->status = 0;
  return 1;
}

// Empty or absent text passes whatever min is, since it means delete. With limits 1 and 32, a text
// of 32 characters gives 1 and one of 33 gives 0.
int SettingLengthCheck(const MMCElement* element, size_t min, size_t max) {
  const char* text = Text(element);
  if (text == nullptr || *text == '\0') return 1;
  size_t n = std::strlen(text);
  return n >= min && n <= max ? 1 : 0;
}

int SettingCharCheck(const MMCElement* element, const char* set) {
  const char* text = Text(element);
  if (text == nullptr || *text == '\0') return 1;
  // Exactly one character, taken from set. Empty text is dealt with above because strchr would
  // find its NUL at the end of any set.
  return text[1] == '\0' && std::strchr(set, text[0]) != nullptr ? 1 : 0;
}

int16_t MMCElementAccess(MMCElement* element, int write) {
  if (SettingsTreeDispatch(element, write) != 0) return element->status;
  element->status = write != 0 ? PhoneElementWrite(element) : PhoneElementRead(element);
  return element->status;
}

int16_t PhoneElementWrite(MMCElement* element) {
  const char* name = Name(element);
  if (!StartsWith(name, kPhone)) return kStsMMCUnknownObject;
  const char* device = name + kPhoneLength;
  const BrowserDevOps& dev = browser_DevOps();
  // Headers are sent once per element, before its first bytes, and the flag keeps later pieces
  // from sending them again. Without a content type both headers are cleared.
  if (element->valueref && (element->flags & kMMCFlagDeviceHeaders) == 0) {
    uint32_t size = (element->flags & kMMCFlagSize) != 0 ? element->size
                                                         : static_cast<uint32_t>(element->value ? element->value->size() : 0);
    if (element->headers) {
      std::string length = std::to_string(size);
      dev.DevSetObjectHeader(device, "Content-Length", length.c_str(), static_cast<int32_t>(length.size() + 1));
      dev.DevSetObjectHeader(device, "Content-Type", element->headers->c_str(),
                             static_cast<int32_t>(std::strlen(element->headers->c_str()) + 1));
    } else {
      dev.DevSetObjectHeader(device, "Content-Length", nullptr, 0);
      dev.DevSetObjectHeader(device, "Content-Type", nullptr, 0);
    }
    element->flags |= kMMCFlagDeviceHeaders;
  }
  const void* bytes = element->value ? element->value->data() : nullptr;
  int32_t length = element->value ? static_cast<int32_t>(element->value->size()) : 0;
  std::string sealed;
  if (length > 0 && ProvSecretName(name)) {
    // A secret is sealed whole: never written in pieces.
    if (element->offset != 0) return kStsMMCBadValue;
    // The text ends at its first NUL, so a terminator that came with the value is not sealed with
    // it. The sealed text is written with its own terminator.
    const std::string text(element->value->c_str());
    if (!text.empty()) {
      sealed = ProvSecretSeal(name, text);
      if (sealed.empty()) return kStsMMCUnknownError;
      bytes = sealed.c_str();
      length = static_cast<int32_t>(sealed.size() + 1);
    }
  }
  return static_cast<int16_t>(dev.DevWriteObject(device, bytes, length, static_cast<int32_t>(element->offset)));
}

// Reads in two steps: a call without a buffer learns how much there is from the offset on, then a
// buffer of that size is filled. When nothing is available the answer is kStsMMCKnownEmpty.
int16_t PhoneElementRead(MMCElement* element) {
  const char* name = Name(element);
  if (!StartsWith(name, kPhone)) return kStsMMCUnknownObject;
  std::string device = name + kPhoneLength;
  const BrowserDevOps& dev = browser_DevOps();
  int32_t available = 0;
  int16_t status = static_cast<int16_t>(dev.DevReadObject(device.c_str(), nullptr, &available,
                                                          static_cast<int32_t>(element->offset)));
  if (status != 0) return status;
  if (available <= 0) return kStsMMCKnownEmpty;
  uint32_t size = static_cast<uint32_t>(available);
  // A size set by the caller is an upper limit: with 200 bytes available and a size of 64, 64 are
  // read.
  if ((element->flags & kMMCFlagSize) != 0 && element->size < size) size = element->size;
  element->value.reset();
  std::string buffer(size, '\0');
  int32_t got = static_cast<int32_t>(size);
  status = static_cast<int16_t>(dev.DevReadObject(device.c_str(), buffer.data(), &got,
                                                  static_cast<int32_t>(element->offset)));
  if (got >= 0 && static_cast<uint32_t>(got) < size) buffer.resize(static_cast<size_t>(got));
  element->value = buffer;
  element->size = static_cast<uint32_t>(buffer.size());
  if (status != 0) return status;
  // The object's content type, when it has one, sends the value as a body part.
  int32_t headerSize = 0;
  element->headers.reset();
  if (dev.DevGetObjectHeader(device.c_str(), "Content-Type", nullptr, &headerSize) == 0 && headerSize > 0) {
    std::string type(static_cast<size_t>(headerSize), '\0');
    int32_t n = headerSize;
    if (dev.DevGetObjectHeader(device.c_str(), "Content-Type", type.data(), &n) == 0) {
      type.resize(std::strlen(type.c_str()));
      element->headers = type;
      element->valueref = MMCNewContentId();
    }
  }
  return status;
}

// Recording is on only for the length of this call, so writes by direct callers of
// MMCElementAccess are not put on record for a revert.
int16_t MMCManagedElementAccess(MMCElement* element, int write) {
  gRecording = write != 0;
  int16_t status = MMCElementAccess(element, write);
  gRecording = false;
  return status;
}

// The device callbacks run first and their status is what is returned; the stores are committed
// whatever it was. Each store is committed once: written keys "browser:boot.url" and
// "browser:boot.spl" give one commit of "browser:".
int16_t MMCObjectsCommit() {
  int16_t status = static_cast<int16_t>(CallDevRunRegisteredCallbacks());
  std::vector<std::string> stores;
  for (const Written& w : gWritten) {
    std::string store = StoreOf(w.key);
    if (std::find(stores.begin(), stores.end(), store) == stores.end()) stores.push_back(store);
  }
  gWritten.clear();
  for (const std::string& store : stores) StoreKeyCommit(kNoMID, "%s", store.c_str());
  return status;
}

// Gives each recorded key its remembered value back, or deletes it if it had none. Only stores
// with a key marked flushed are committed again, as their new values had already gone to flash.
// The device's own revert comes last and gives the result.
int16_t MMCObjectsRevert() {
  std::vector<std::string> flushed;
  for (auto it = gWritten.rbegin(); it != gWritten.rend(); ++it) {
    if (it->old) {
      ObjectWriteData(it->key.c_str(), it->old->data(), static_cast<int32_t>(it->old->size()));
    } else {
      StoreKeyDelete(kNoMID, "%s", it->key.c_str());
    }
    std::string store = StoreOf(it->key);
    if (it->flushed && std::find(flushed.begin(), flushed.end(), store) == flushed.end()) flushed.push_back(store);
  }
  gWritten.clear();
  // A store already written with the new values gets the old ones back.
  for (const std::string& store : flushed) StoreKeyCommit(kNoMID, "%s", store.c_str());
  return static_cast<int16_t>(browser_DevOps().DevRevertObjects());
}

// With a null buffer only the size is returned, in *length. A store value may be longer than the
// buffer: 40 bytes read into 16 copies 16 and sets *length to 40, so callers must not take *length
// for the number of bytes copied.
int16_t MMCObjectRead(const char* name, void* buffer, int32_t* length, uint32_t offset) {
  if (name == nullptr || length == nullptr) return -1;
  if (buffer != nullptr && *length == 0) return -1;
  MMCElement e;
  e.object = name;
  e.offset = offset;
  if (buffer != nullptr) {
    e.flags |= kMMCFlagSize;
    e.size = static_cast<uint32_t>(*length);
  }
  int16_t status = MMCElementAccess(&e, 0);
  uint32_t size = e.value ? static_cast<uint32_t>(e.value->size()) : 0;
  if ((e.flags & kMMCFlagSize) != 0 && e.size < size) size = e.size;
  if (buffer != nullptr) {
    uint32_t n = size < static_cast<uint32_t>(*length) ? size : static_cast<uint32_t>(*length);
    if (n > 0) std::memcpy(buffer, e.value->data(), n);
  }
  *length = static_cast<int32_t>(size);
  return status;
}

int16_t MMCObjectWrite(const char* name, const void* bytes, int32_t length, uint32_t offset) {
  if (name == nullptr || length < 0) return -1;
  MMCElement e;
  e.object = name;
  e.offset = offset;
  // Without bytes the element has no value, which the default handler takes as a delete.
  if (bytes != nullptr && length > 0) {
    try {
      e.value.emplace(static_cast<const char*>(bytes), static_cast<size_t>(length));
    } catch (const std::bad_alloc&) {
      return -100;
    }
    e.size = static_cast<uint32_t>(length);
  }
  return MMCElementAccess(&e, 1);
}

// The first write carries no value, which deletes a plain store key; its status is ignored. If the
// second write then fails, the old value is already gone.
int16_t MMCObjectReplace(const char* name, const void* bytes, int32_t length) {
  MMCObjectWrite(name, nullptr, 0, 0);
  return MMCObjectWrite(name, bytes, length, 0);
}

int16_t MMCObjectReplaceMID(const char* name, HZN32MID value) {
  if (value == kNoMID) return -1;
  return MMCObjectReplace(name, HZN32GetMIDData(value), static_cast<int32_t>(HZN32GetMIDSize(value)));
}

// Asks for the size, allocates, then reads again into the locked block. The caller owns the
// returned use. A failed second read gives the block back, and kNoMID also stands for an empty
// value.
HZN32MID MmcObjectReadMID(const char* name) {
  int32_t length = 0;
  if (MMCObjectRead(name, nullptr, &length, 0) != 0 || length <= 0) return kNoMID;
  HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(length), 0);
  if (mid == kNoMID) return kNoMID;
  int32_t got = length;
  if (MMCObjectRead(name, HZN32LockMID(mid), &got, 0) != 0) {
    HZN32UnlockMID(mid);
    HZN32MemDecUseCount(mid);
    return kNoMID;
  }
  HZN32UnlockMID(mid);
  if (got < length) HZN32ResizeMID(mid, static_cast<uint32_t>(got), 0);
  return mid;
}

namespace {
// Appends to the key already in the buffer: "auth:entry" with 3 and "." becomes "auth:entry..3.".
// The index must be a single digit, and a tail that does not fit leaves the key as it was.
int Append(char* key, size_t size, int n, const char* tail) {
  if (n < 0 || n >= 10) BrowserAssertFailed(kModuleSettingsObjects, __LINE__, "n < 10");
  if (key == nullptr || n < 0 || n >= 10) return 0;
  size_t used = std::strlen(key);
  int w = std::snprintf(key + used, size - used, "..%d%s", n, tail);
  if (w < 0 || static_cast<size_t>(w) >= size - used) {
    key[used] = '\0';
    return 0;
  }
  return 1;
}
}  // namespace

int KeyAppendIndexDot(char* key, size_t size, int n) { return Append(key, size, n, "."); }
int KeyAppendIndex(char* key, size_t size, int n) { return Append(key, size, n, ""); }

// Reads the stored bytes straight from the store, past the tree and its handlers. On entry *length
// is the buffer size and on return the number of bytes copied; with a null buffer it becomes the
// full size.
int BrowserObjectRead(const char* name, void* buffer, int32_t* length) {
  if (!StartsWith(name, "browser:") && !StartsWith(name, "mark:")) return -101;
  if (length == nullptr) return -1;
  HZN32MID value = StoreKeyGet(kNoMID, "%s", name);
  if (value == kNoMID) {
    *length = 0;
    return -1;
  }
  int32_t size = static_cast<int32_t>(HZN32GetMIDSize(value));
  if (buffer != nullptr) {
    int32_t n = size < *length ? size : *length;
    if (n > 0) std::memcpy(buffer, HZN32GetMIDData(value), static_cast<size_t>(n));
    *length = n;
  } else {
    *length = size;
  }
  HZN32MemDecUseCount(value);
  return 0;
}

// The home page is handled apart because the tree refuses a write to that leaf. Keys under "net:"
// can be written here though BrowserObjectRead does not take them. For keys that go through the
// tree, a change is noted only after a write that succeeded.
int16_t BrowserObjectWrite(const char* name, const void* bytes, int32_t length) {
  if (!StartsWith(name, "mark:") && !StartsWith(name, "browser:") && !StartsWith(name, "net:")) return -101;
  if (StartsWith(name, "browser:cacertificate")) return -101;
  if (std::strcmp(name, "browser:homepage") == 0) {
    HomePageSet(static_cast<const char*>(bytes), length);
    return 0;
  }
  int16_t status = MMCObjectWrite(name, bytes, length, 0);
  if (status == 0) SettingNoteChange(name);
  return status;
}

// The length may count the terminator or not: the text is copied and then cut at its first NUL.
// The change is committed at once and not entered in gWritten.
void HomePageSet(const char* text, int32_t length) {
  if (text == nullptr || length <= 0 || text[0] == '\0') {
    StoreKeyDelete(kNoMID, "%s", "browser:homepage");
  } else {
    std::string value(text, static_cast<size_t>(length));
    ObjectWriteString("browser:homepage", value.c_str());
  }
  StoreKeyCommit(kNoMID, "%s", "browser:homepage");
}

void HomePageSetAndRefresh(const char* text) {
  HomePageSet(text, text == nullptr ? 0 : static_cast<int32_t>(std::strlen(text) + 1));
  gSettingsNeighbours.RefreshHomeUrl();
}

// The first octet holds flags and length: 0x80 says a bearer octet follows, 0x40 a two-octet port,
// and the low six bits give the address length. "C40123F00A000001" gives length 4, bearer 1, port
// octets 23 F0 and address octets 0A 00 00 01.
int AddressFromHex(AddressRecord* record, const char* text) {
  if (record == nullptr || text == nullptr) return 0;
  std::memset(record, 0, sizeof *record);
  size_t chars = std::strlen(text);
  if (chars > 64 || chars % 2 != 0) return 0;
  uint8_t bytes[32] = {};
  size_t count = 0;
  if (HexDecode(bytes, sizeof bytes, text, &count) != 1 || count * 2 != chars) return 0;
  if (count == 0) return 0;
  size_t at = 1;
  record->length = bytes[0] & 0x3F;
  if (record->length > 25) record->length = 25;
  if ((bytes[0] & 0x80) != 0) record->bearer = bytes[at++];
  if ((bytes[0] & 0x40) != 0) {
    // Octets missing from a short text read as zero from the cleared array.
    record->port[0] = bytes[at];
    record->port[1] = bytes[at + 1];
    at += 2;
  }
  size_t n = at < count ? count - at : 0;
  if (n > 25) n = 25;
  std::memcpy(record->address, bytes + at, n);
  record->end = 0;
  return 1;
}

// Takes the first four numbers between the dots and ignores what follows; at least three dots are
// needed.
int AddressFromDotted(AddressRecord* record, const char* text) {
  if (record == nullptr || text == nullptr) return 0;
  int dots = 0;
  for (const char* p = text; *p != '\0'; ++p) dots += *p == '.' ? 1 : 0;
  if (dots < 3) return 0;
  std::memset(record, 0, sizeof *record);
  const char* p = text;
  for (int i = 0; i < 4; ++i) {
    char* end = nullptr;
    record->address[i] = static_cast<uint8_t>(std::strtoul(p, &end, 10));
    p = (end != nullptr && *end == '.') ? end + 1 : end;
    if (p == nullptr) break;
  }
  record->length = 4;
  return 1;
}

// Starts with no writes on record. Element access is the managed form, so that store keys a
// session writes can be reverted.
void SettingsObjectsInstall() {
  gWritten.clear();
  gMmcNeighbours.ElementAccess = MMCManagedElementAccess;
  gMmcNeighbours.ObjectsCommit = MMCObjectsCommit;
  gMmcNeighbours.ObjectsRevert = MMCObjectsRevert;
}
