/*
 * Reads values out of compiled decks: a reader opens a short-lived WmlDeck on the deck handle,
 * copies what it needs into strings and builds new heap handles from the copies. Elements are
 * given by position, and position 0, an unreadable deck or a missing attribute gives an empty or
 * default result. Handles handed back belong to the caller, who releases them. The event code uses
 * the task readers to get a task's type, attributes and variables before performing it.
 * WmlRunStoreElements acts instead of reading: it changes browser settings and commits them.
 */
#include "handset_app/browser/script/deck_readers.h"

#include <strings.h>

#include <cstring>
#include <set>
#include <vector>

#include "handset_app/browser/core/api/browser_api.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/deck/wml_deck.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/navbase/store_keys.h"
#include "handset_app/browser/core/util/var_list.h"
#include "handset_app/browser/core/wml/binding.h"
#include "handset_app/browser/core/wml/interaction.h"
#include "handset_app/browser/script/expr.h"
#include "platform/browserkit/url_resolve.h"

namespace {

constexpr int32_t kReadersFile = 1120;

// The length is bounded by the handle's size, so text without a terminator is not read past its
// end.
std::string Text(HZN32MID mid) {
  if (mid == kNoMID) return std::string();
  const char* data = static_cast<const char*>(HZN32GetMIDData(mid));
  return std::string(data, strnlen(data, HZN32GetMIDSize(mid)));
}

HZN32MID NewText(const std::string& text) { return MemNewStringMID(text.c_str()); }

bool Attr(HZN32MID deck, uint32_t element, const char* name, std::string* value) {
  WmlDeck d;
  return element != 0 && d.Open(deck) && d.Attribute(element, name, value);
}

// A present but empty attribute gives a handle to an empty string, while an absent one gives
// kNoMID.
HZN32MID AttrMID(HZN32MID deck, uint32_t element, const char* name) {
  std::string value;
  return Attr(deck, element, name, &value) ? NewText(value) : kNoMID;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Decoded output is not scanned again, so "a%2Bb+c" becomes "a+b c" and the decoded plus stays a
// plus. A percent sign without two hex digits after it is copied as it stands: "50%" stays "50%".
void FormUnescape(std::string* text) {
  std::string out;
  for (size_t i = 0; i < text->size(); ++i) {
    char c = (*text)[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < text->size() + 0 && HexValue((*text)[i + 1]) >= 0 && HexValue((*text)[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexValue((*text)[i + 1]) << 4 | HexValue((*text)[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  *text = out;
}

HZN32MID NavResolveUrl(HZN32MID base, HZN32MID relative) {
  if (base == kNoMID) BrowserAssertFailed(kReadersFile, __LINE__, "base_url != kNoMID");
  if (relative == kNoMID) BrowserAssertFailed(kReadersFile, __LINE__, "relative_url != kNoMID");
  std::string b = Text(base), r = Text(relative);
  // Room for both texts plus 64 bytes: a 20-byte base and a 10-byte reference get 94. A length
  // equal to the buffer size is refused below too, since it leaves no place for the terminator.
  std::vector<char> out(b.size() + r.size() + 64);
  long length = UrlResolve(b.c_str(), r.c_str(), out.data(), out.size());
  if (length < 0 || static_cast<size_t>(length) >= out.size()) return kNoMID;
  return MemNewStringMID(out.data());
}

HZN32MID DocGetObjectSourceUrl(HZN32MID deck, HZN32MID base, uint32_t element) {
  std::string tag, codebase, localsrc, src;
  bool hasCodebase = false, hasLocal = false, hasSrc = false;
  {
    WmlDeck d;
    if (element == 0 || !d.Open(deck)) return kNoMID;
    tag = d.Tag(element);
    hasCodebase = tag == "object" && d.Attribute(element, "codebase", &codebase);
    hasLocal = d.Attribute(element, "localsrc", &localsrc);
    hasSrc = d.Attribute(element, "src", &src);
    // The data attribute counts only when neither localsrc nor src is present.
    if (!hasLocal && !hasSrc) hasSrc = d.Attribute(element, "data", &src);
  }
  // Takes a use of the caller's base, so that the one release at the end is right for either
  // handle: the caller's own, or the one resolved from codebase that replaces it.
  HZN32MemIncUseCount(base);
  // A codebase of more than 1022 characters is ignored, and so is one that does not resolve; the
  // source then goes against the page's base.
  if (hasCodebase && codebase.size() + 1 <= 1023) {
    HZN32MID code = NewText(codebase);
    HZN32MID resolved = NavResolveUrl(base, code);
    HZN32MemDecUseCount(code);
    if (resolved != kNoMID) {
      HZN32MemDecUseCount(base);
      base = resolved;
    }
  }
  HZN32MID result = kNoMID;
  // A localsrc icon the device knows wins over any address, and the result is then kNoMID.
  bool iconShown = hasLocal && browser_DevOps().DevLocalSrcIndex(localsrc.c_str()) != 0;
  if (!iconShown && hasSrc && !src.empty()) {
    HZN32MID relative = NewText(src);
    result = NavResolveUrl(base, relative);
    HZN32MemDecUseCount(relative);
  }
  HZN32MemDecUseCount(base);
  return result;
}

// Each requested output is set to 0 first, and a rejected value leaves it so; a null output is
// skipped. "10%" on a display 240 wide gives an hspace of 24 (240 * 10 / 100). Text without a
// number counts as 0.
void DocGetSpacing(HZN32MID deck, uint32_t element, uint16_t displayWidth, uint16_t displayHeight, uint16_t* hspace,
                   uint16_t* vspace) {
  const char* const names[2] = {"hspace", "vspace"};
  uint16_t* outs[2] = {hspace, vspace};
  for (int k = 0; k < 2; ++k) {
    if (outs[k] == nullptr) continue;
    *outs[k] = 0;
    std::string value;
    if (!Attr(deck, element, names[k], &value)) continue;
    value = value.substr(0, 31);
    int32_t result = 0;
    size_t percent = value.find('%');
    if (percent != std::string::npos) {
      long p = strtol(value.substr(0, percent).c_str(), nullptr, 10);
      if (p > 100 || p < 0) continue;
      result = static_cast<int32_t>((k == 0 ? displayWidth : displayHeight) * p / 100);
    } else {
      long v = strtol(value.c_str(), nullptr, 10);
      // Tested before the narrowing to 16 bits, where 65546 would wrap round to 10 and pass as a
      // small spacing.
      if (v < INT16_MIN || v > INT16_MAX) continue;
      result = static_cast<int32_t>(v);
    }
    int16_t s16 = static_cast<int16_t>(result);
    if (s16 < 0 || s16 > displayWidth) continue;
    *outs[k] = static_cast<uint16_t>(s16);
  }
}

HZN32MID DocGetAltText(HZN32MID deck, uint32_t element) { return AttrMID(deck, element, "alt"); }
HZN32MID DocGetNameText(HZN32MID deck, uint32_t element) { return AttrMID(deck, element, "name"); }
HZN32MID WmlElementGetAttrText(HZN32MID deck, uint32_t element, const char* name) {
  return AttrMID(deck, element, name);
}

int ElementIsCopyrighted(HZN32MID deck, uint32_t element) {
  std::string value;
  return Attr(deck, element, "copyright", &value) && strcasecmp(value.c_str(), "yes") == 0 ? 1 : 0;
}

// The part before the first exclamation mark is the key. With key "abc", "abc!5" gives "5" and
// sets keyed, "xyz!5" does not apply, and a plain "5" applies whatever the key, unkeyed. "!5"
// applies to flagged lookups alone. On false, value is left as it was.
bool MetaContentMatch(const std::string& content, const char* key, int flagged, std::string* value, int* keyed) {
  size_t bang = content.find('!');
  *keyed = 0;
  if (bang == std::string::npos) {
    *value = content;
    return true;
  }
  if (bang == 0) {
    if (!flagged) return false;
  } else if (key == nullptr || content.compare(0, bang, key) != 0 || std::strlen(key) != bang) {
    return false;
  }
  *value = content.substr(bang + 1);
  *keyed = 1;
  return true;
}

namespace {
// Among unkeyed matches the last one wins, but a keyed match ends the walk at once: the contents
// "A", "k!B", "C" give "B" for key "k" and "C" without a key.
bool MetaLookup(HZN32MID deck, const char* name, const char* key, int flagged, std::string* result) {
  WmlDeck d;
  if (name == nullptr || !d.Open(deck)) return false;
  bool found = false;
  for (WbxmlPos m : d.Children(d.Child(d.Root(), "head"))) {
    std::string metaName, forua, content, value;
    if (!d.TagIs(m, "meta") || !d.Attribute(m, "name", &metaName) || metaName != name) continue;
    if ((d.Attribute(m, "p:forua", &forua) || d.Attribute(m, "forua", &forua)) && strcasecmp(forua.c_str(), "false") == 0)
      continue;
    // A meta without content still matches, as an empty unkeyed value.
    if (!d.Attribute(m, "content", &content)) content.clear();
    int keyed = 0;
    if (!MetaContentMatch(content, key, flagged, &value, &keyed)) continue;
    *result = value;
    found = true;
    if (keyed) break;
  }
  return found;
}
}  // namespace

HZN32MID WmlDeckGetMeta(HZN32MID deck, const char* name, const char* key, int flagged) {
  std::string value;
  return MetaLookup(deck, name, key, flagged, &value) ? NewText(value) : kNoMID;
}

// Just "true" and "false", in any letter case, decide; other text gives the default, as a missing
// meta does.
int WmlDeckMetaFlag(HZN32MID deck, const char* name, const char* key, int flagged, int defaultValue) {
  std::string value;
  if (!MetaLookup(deck, name, key, flagged, &value)) return defaultValue;
  if (strcasecmp(value.c_str(), "true") == 0) return 1;
  if (strcasecmp(value.c_str(), "false") == 0) return 0;
  return defaultValue;
}

// Several access elements are merged attribute by attribute, the last value of each winning. An
// output is written only when its attribute exists, so callers preset both; a return of 0 leaves
// them untouched.
int WmlDeckGetAccess(HZN32MID deck, HZN32MID* domainOut, HZN32MID* pathOut) {
  std::string domain, path;
  bool any = false, hasDomain = false, hasPath = false;
  {
    WmlDeck d;
    if (!d.Open(deck)) return 0;
    for (WbxmlPos a : d.Children(d.Child(d.Root(), "head"))) {
      if (!d.TagIs(a, "access")) continue;
      any = true;
      std::string v;
      if (d.Attribute(a, "domain", &v)) domain = v, hasDomain = true;
      if (d.Attribute(a, "path", &v)) path = v, hasPath = true;
    }
  }
  if (!any) return 0;
  if (hasDomain && domainOut != nullptr) *domainOut = NewText(domain);
  if (hasPath && pathOut != nullptr) *pathOut = NewText(path);
  // In a deck flagged vnd.up.hdml, an access element with neither domain nor path counts as no
  // declaration; in other decks it counts.
  if (WmlDeckMetaFlag(deck, "vnd.up.hdml", nullptr, 0, 0) == 1) return hasDomain || hasPath ? 1 : 0;
  return 1;
}

// The number is passed on as the action's type, and events.cpp has its own constants for go (6)
// and prev (1), so the two must agree. 0 means that the element is no task or could not be read.
int WmlTaskTypeOf(HZN32MID deck, uint32_t element) {
  static const struct {
    const char* tag;
    int type;
  } kTypes[] = {{"go", 6},     {"prev", 1},     {"refresh", 5}, {"spawn", 8},  {"exit", 9},
                {"throw", 10}, {"noop", 4},     {"form", 12},   {"replace", 11}, {"object", 4},
                {"home", 13},  {"end", 14},     {"execute", 15}};
  WmlDeck d;
  if (element == 0 || !d.Open(deck)) return 0;
  std::string tag = d.Tag(element);
  for (const auto& t : kTypes) {
    if (tag == t.tag) return t.type;
  }
  return 0;
}

// url and acceptCharset must hold kNoMID or a use that belongs to the struct, because a new value
// releases the old handle first. The caller releases what they hold afterwards.
void WmlTaskGetAttributes(HZN32MID deck, uint32_t element, WmlTaskAttributes* fields) {
  std::string url, method, referer, priority, enctype, charset;
  bool hasUrl, hasMethod, hasReferer, hasPriority, hasCache, hasEnctype, hasCharset;
  {
    WmlDeck d;
    if (fields == nullptr || element == 0 || !d.Open(deck)) return;
    hasUrl = d.Attribute(element, "href", &url) || d.Attribute(element, "action", &url);
    hasMethod = d.Attribute(element, "method", &method);
    hasReferer = d.Attribute(element, "sendreferer", &referer);
    hasPriority = d.Attribute(element, "priority", &priority);
    // Presence alone matters here, so the value is not fetched.
    hasCache = d.Attribute(element, "cache-control", nullptr);
    hasEnctype = d.Attribute(element, "enctype", &enctype);
    hasCharset = d.Attribute(element, "accept-charset", &charset);
  }
  if (hasUrl) {
    // Leading spaces are dropped; an address of spaces alone becomes an empty string, not a
    // missing address.
    size_t start = url.find_first_not_of(' ');
    HZN32MemDecUseCount(fields->url);
    fields->url = NewText(start == std::string::npos ? std::string() : url.substr(start));
  }
  if (hasMethod) fields->post = strcasecmp(method.c_str(), "post") == 0 ? 1 : 0;
  if (hasReferer) fields->sendReferer = referer == "true" ? 1 : 0;
  if (hasPriority) fields->priority = priority == "high" ? 1 : 0;
  if (hasCache) fields->cacheControl = 1;
  if (hasEnctype) fields->multipart = enctype == "multipart/form-data" ? 1 : 0;
  if (hasCharset) {
    HZN32MemDecUseCount(fields->acceptCharset);
    fields->acceptCharset = NewText(charset);
  }
  // Comes last because post must be settled: multipart holds for a post only, so a get with
  // multipart/form-data ends with 0.
  if (fields->post == 0) fields->multipart = 0;
}

HZN32MID WmlTaskGetName(HZN32MID deck, uint32_t element) { return AttrMID(deck, element, "name"); }

// Gives both texts or neither. A missing attribute returns 0 with the outputs untouched; a failed
// allocation releases whichever handle was made and sets both to kNoMID.
int WmlGetNameValue(HZN32MID deck, uint32_t element, HZN32MID* name, HZN32MID* value) {
  std::string n, v;
  bool hasName, hasValue;
  {
    WmlDeck d;
    if (element == 0 || !d.Open(deck)) return 0;
    hasName = d.Attribute(element, "name", &n);
    hasValue = d.Attribute(element, "value", &v);
  }
  if (!hasName || !hasValue) return 0;
  *name = NewText(n);
  *value = NewText(v);
  if (*name == kNoMID || *value == kNoMID) {
    HZN32MemDecUseCount(*name);
    HZN32MemDecUseCount(*value);
    *name = *value = kNoMID;
    return 0;
  }
  return 1;
}

// "_a1" passes, "1a" and "a-b" fail. Bytes from 0x80 up count as letters, so UTF-8 names pass
// without being decoded; that test needs the unsigned type, as plain char may be negative.
int WmlIsVarName(const char* text) {
  if (text == nullptr || *text == '\0') return 0;
  auto letter = [](unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80; };
  auto digit = [](unsigned char c) { return c >= '0' && c <= '9'; };
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  if (!letter(*p) && *p != '_') return 0;
  for (++p; *p != '\0'; ++p) {
    if (!letter(*p) && !digit(*p) && *p != '_') return 0;
  }
  return 1;
}

// A vars attribute, even an empty one, replaces the setvar children entirely. Without any variable
// the result is kNoMID, not an empty list.
HZN32MID WmlTaskGetSetVars(HZN32MID deck, uint32_t element) {
  std::string vars;
  std::vector<std::pair<std::string, std::string>> pairs;
  bool hasVars;
  {
    WmlDeck d;
    if (element == 0 || !d.Open(deck)) return kNoMID;
    hasVars = d.Attribute(element, "vars", &vars);
    if (!hasVars) {
      for (WbxmlPos c : d.Children(element)) {
        std::string n, v;
        if (!d.TagIs(c, "setvar") || !d.Attribute(c, "name", &n) || !d.Attribute(c, "value", &v)) continue;
        if (WmlIsVarName(n.c_str())) pairs.emplace_back(n, v);
      }
    }
  }
  if (hasVars) {
    size_t start = 0;
    while (start <= vars.size()) {
      // Splits at the ampersands before unescaping, so an escaped one stays in its value:
      // "a=1&b=x%26y" gives a as "1" and b as "x&y". Pieces without an equals sign or with nothing
      // before it are dropped.
      size_t amp = vars.find('&', start);
      std::string pair = vars.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
      size_t eq = pair.find('=');
      if (eq != std::string::npos && eq > 0) {
        std::string value = pair.substr(eq + 1);
        FormUnescape(&value);
        pairs.emplace_back(pair.substr(0, eq), value);
      }
      if (amp == std::string::npos) break;
      start = amp + 1;
    }
  }
  HZN32MID list = kNoMID;
  for (const auto& p : pairs) {
    if (list == kNoMID) list = VarListNew();
    if (list == kNoMID) return kNoMID;
    list = VarListSetValue(list, p.first.c_str(), p.second.c_str());
  }
  return list;
}

// Packs the values into one block, each ended by a zero byte: "a;b+c;" gives "a", "b c" and an
// empty third value. The attribute, plural name first, wins over child elements.
HZN32MID WmlTaskGetValueList(HZN32MID deck, uint32_t element, WmlValueKind kind) {
  bool send = kind == WmlValueKind::kSend;
  std::string bytes, list;
  {
    WmlDeck d;
    if (element == 0 || !d.Open(deck)) return kNoMID;
    if (d.Attribute(element, send ? "sends" : "receives", &list) || d.Attribute(element, send ? "send" : "receive", &list)) {
      size_t start = 0;
      // Runs at least once, so an empty attribute still gives one empty value.
      while (true) {
        size_t semi = list.find(';', start);
        std::string piece = list.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
        FormUnescape(&piece);
        bytes += piece;
        bytes.push_back('\0');
        if (semi == std::string::npos) break;
        start = semi + 1;
      }
    } else {
      for (WbxmlPos c : d.Children(element)) {
        if (!d.TagIs(c, send ? "send" : "receive")) continue;
        std::string v;
        // A child with neither attribute holds its place with an empty value, so the values after
        // it keep their positions.
        bool any = d.Attribute(c, "value", nullptr) || d.Attribute(c, "name", nullptr);
        if (!any) {
          bytes.push_back('\0');
        } else if (d.Attribute(c, send ? "value" : "name", &v)) {
          bytes += v;
          bytes.push_back('\0');
        }
      }
    }
  }
  if (bytes.empty()) return kNoMID;
  HZN32MID out = HZN32AllocMID(static_cast<uint32_t>(bytes.size()), 1);
  if (out != kNoMID) std::memcpy(HZN32GetMIDData(out), bytes.data(), bytes.size());
  return out;
}

// A catch with the thrown name is returned at once; failing that, the last catch without a name. A
// null thrownName can match unnamed ones only.
uint32_t WmlFindCatch(HZN32MID deck, uint32_t element, const char* thrownName) {
  WmlDeck d;
  if (element == 0 || !d.Open(deck)) return 0;
  uint32_t unnamed = 0;
  for (WbxmlPos c : d.Children(element)) {
    if (!d.TagIs(c, "catch")) continue;
    std::string name;
    if (!d.Attribute(c, "name", &name)) {
      unnamed = c;
    } else if (thrownName != nullptr && name == thrownName) {
      return c;
    }
  }
  return unnamed;
}

// The result is the onevent's first child, the task itself. On 0, EventOnExitThrow goes on to the
// attribute of the same name.
uint32_t WmlFindOnEventTask(HZN32MID deck, uint32_t element, const char* eventName) {
  WmlDeck d;
  if (element == 0 || !d.Open(deck)) return 0;
  WbxmlPos onevent = d.Child(element, "onevent");
  std::string type;
  if (onevent == 0 || !d.Attribute(onevent, "type", &type) || eventName == nullptr || type != eventName) return 0;
  std::vector<WbxmlPos> children = d.Children(onevent);
  return children.empty() ? 0u : children.front();
}

int WmlTaskHasReset(HZN32MID deck, uint32_t element) {
  WmlDeck d;
  return element != 0 && d.Open(deck) && d.Child(element, "reset") != 0 ? 1 : 0;
}

HZN32MID WmlElementText(HZN32MID deck, uint32_t node) {
  std::string text;
  {
    WmlDeck d;
    if (node == 0 || !d.Open(deck)) return kNoMID;
    text = d.Text(node, {});
  }
  return NewText(text);
}

// Compares prefixes without regard to case: "AUTH:x" is refused like "auth:x", and "browser:ppg"
// covers each key that begins that way.
bool StoreElementKeyAllowed(const std::string& key) {
  static const char* const kPrefixes[] = {"auth:", "browser:ppg", "browser:boot.url", "browser:primprov.trusted"};
  for (const char* p : kPrefixes) {
    if (strncasecmp(key.c_str(), p, std::strlen(p)) == 0) return false;
  }
  return true;
}

namespace {

struct StoreStep {
  std::string tag;
  std::string name;
  bool hasName = false;
  std::string value;
  bool hasValue = false;
  std::string text;
  std::string pattern;
  std::string scheme;
};

// Commits the whole store that a key lies in: "browser:a.b" commits "browser:". A key without a
// colon names no store. The "%s" keeps a percent sign in the name from being read as a format.
void CommitStoreOf(const std::string& key) {
  size_t colon = key.find(':');
  if (colon == std::string::npos) return;
  std::string store = key.substr(0, colon + 1);
  if (store != "tmp:") StoreKeyCommit(kNoMID, "%s", store.c_str());
}

}  // namespace

// Copies the children first, then runs them in document order; a step without its name or with a
// refused key is skipped and the later ones still run. The result speaks of effects only, so 0
// does not mean that nothing was stored.
int WmlRunStoreElements(HZN32MID iMID, HZN32MID deck, uint32_t element, bool browserMade) {
  if (iMID == kNoMID || element == 0) return 0;
  bool trusted = browserMade || (WI(iMID)->activation.flags2 & kActivationTrusted) != 0;
  std::vector<StoreStep> steps;
  {
    WmlDeck d;
    if (!d.Open(deck)) return 0;
    for (WbxmlPos c : d.Children(element)) {
      StoreStep s;
      s.tag = d.Tag(c);
      if (s.tag.compare(0, 4, "wax:") == 0) s.tag = s.tag.substr(4);
      if (s.tag == "b") s.tag = "effect";
      s.hasName = d.Attribute(c, "name", &s.name);
      s.hasValue = d.Attribute(c, "value", &s.value);
      d.Attribute(c, "pattern", &s.pattern);
      d.Attribute(c, "scheme", &s.scheme);
      s.text = d.Text(c, {});
      steps.push_back(s);
    }
  }
  // Up to here nothing has been evaluated, written or deleted, and an untrusted page gets no
  // further.
  if (!trusted) return 0;
  ExprContext context;
  context.deck = deck;
  int result = 0;
  bool changed = false;
  std::set<std::string> touched;
  for (const StoreStep& s : steps) {
    if (s.tag == "store") {
      if (!s.hasName || !s.hasValue || !StoreElementKeyAllowed(s.name)) continue;
      const std::string value = InteractionSubstituteVars(iMID, s.value);
      // The length counts the terminating zero, so "ab" is written as 3.
      SettingSetData(s.name.c_str(), value.c_str(), static_cast<uint16_t>(value.size() + 1), 0);
      touched.insert(s.name);
      changed = true;
    } else if (s.tag == "storeval") {
      if (!s.hasName || !StoreElementKeyAllowed(s.name)) continue;
      std::string value;
      if (expr::Evaluate(&context, s.text, &value)) {
        // The setting takes the handle's use.
        SettingSetMID(s.name.c_str(), NewText(value), 0);
      } else {
        StoreKeyDelete(kNoMID, "%s", s.name.c_str());
      }
    } else if (s.tag == "clear") {
      if (!s.hasName || !StoreElementKeyAllowed(s.name)) continue;
      StoreKeyDelete(kNoMID, "%s", s.name.c_str());
      touched.insert(s.name);
      changed = true;
    } else if (s.tag == "clearset") {
      // The keys are all named before any goes, as removing one renumbers
      // a wildcard's children.
      std::vector<std::string> keys;
      // Each entry is first turned into an expression and then evaluated to a key. Refused keys
      // are left out here, so the loop that deletes needs no test.
      int32_t count = expr::VectorCount(&context, s.pattern);
      for (int32_t i = 0; i < count && i < expr::kMaxVectorWalk; ++i) {
        std::string element, key;
        if (!expr::VectorElement(&context, s.pattern, i, &element) || !expr::Evaluate(&context, element, &key)) continue;
        if (StoreElementKeyAllowed(key)) keys.push_back(key);
      }
      for (const std::string& key : keys) {
        StoreKeyDelete(kNoMID, "%s", key.c_str());
        touched.insert(key);
      }
      changed = true;
    } else if (s.tag == "effect") {
      // Evaluated for what it does: the value is dropped, and the result is 1 even when evaluation
      // fails.
      std::string dropped;
      expr::Evaluate(&context, s.text, &dropped);
      result = 1;
    } else if (s.tag == "commit") {
      // The colon is optional: "abc" and "abc:" both commit "abc:".
      if (!s.scheme.empty()) CommitStoreOf(s.scheme.find(':') == std::string::npos ? s.scheme + ":" : s.scheme);
    }
  }
  // Waits until the last step has run. touched holds the keys of store, clear and clearset steps,
  // each once.
  if (changed) {
    for (const std::string& key : touched) CommitStoreOf(key);
  }
  return result;
}
