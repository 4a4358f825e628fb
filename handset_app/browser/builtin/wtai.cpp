// WTAI address forms and the "tel:" and "mailto:" parsers.
#include "handset_app/browser/builtin/wtai.h"

#include <cstdio>
#include <cstring>

#include <strings.h>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/util/var_list.h"

namespace {

constexpr int32_t kModuleWtai = 1082;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool WtaiPlain(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return c != '\0' && std::strchr("!$&'()*+,-.:=@_~", c) != nullptr;
}

void ReleaseAll(HZN32MID* params, int count) {
  for (int i = 0; i < count; ++i) {
    if (params[i] != kNoMID) HZN32MemDecUseCount(params[i]);
    params[i] = kNoMID;
  }
}

// Parses the parameters and splits the last at its first '!': the result
// variable's name. -200 when the tail is invalid.
int16_t ParseWithResult(const char* tail, int count, HZN32MID* params, std::string* resultName, bool* named) {
  *named = false;
  if (tail == nullptr) {
    BrowserAssertFailed(kModuleWtai, __LINE__, "tail!=NULL");
    return kWtaiInvalid;
  }
  if (!WtaiParseParams(tail, count, params)) return kWtaiInvalid;
  char* last = static_cast<char*>(HZN32GetMIDData(params[count - 1]));
  char* bang = std::strchr(last, '!');
  if (bang != nullptr) {
    *resultName = bang + 1;
    *named = true;
    *bang = '\0';
  }
  return kWtaiOk;
}

const char* TextOf(HZN32MID mid) { return static_cast<const char*>(HZN32GetMIDData(mid)); }

void Finish(int16_t result, const std::string& resultName, bool named, HZN32MID vars) {
  if (named) WtaiSetResult(resultName.c_str(), result, vars);
}

// Percent-decodes [begin, end); '+' as a space when asked.
std::string Decode(const char* begin, const char* end, bool plusIsSpace, bool keepFirstPlus) {
  std::string out;
  for (const char* c = begin; c < end; ++c) {
    if (*c == '%' && end - c >= 3 && HexValue(c[1]) >= 0 && HexValue(c[2]) >= 0) {
      char byte = static_cast<char>(HexValue(c[1]) * 16 + HexValue(c[2]));
      if (byte != '\0') out += byte;
      c += 2;
    } else if (*c == '+' && plusIsSpace && !(keepFirstPlus && c == begin)) {
      out += ' ';
    } else {
      out += *c;
    }
  }
  return out;
}

bool Only(const std::string& text, const char* allowed) {
  for (char c : text) {
    if (c == '\0' || std::strchr(allowed, c) == nullptr) return false;
  }
  return true;
}

constexpr const char* kTelNumberChars = "+.)(-0123456789ABCDabcd*#pPwW";
constexpr const char* kTelPostDialChars = ".)(-0123456789ABCDabcd*#pPwW";
constexpr const char* kTelSubaddressChars = ".)(-0123456789";

}  // namespace

int WtaiParseParams(const char* tail, int maxParams, HZN32MID* params) {
  if (tail == nullptr || maxParams < 0 || params == nullptr) {
    BrowserAssertFailed(kModuleWtai, __LINE__, tail == nullptr ? "tail!=NULL" : params == nullptr ? "params!=NULL"
                                                                                                   : "maxparams>=0");
    return 0;
  }
  for (int i = 0; i < maxParams; ++i) params[i] = kNoMID;
  size_t tailLength = std::strlen(tail);
  const char* c = tail;
  for (int i = 0; i < maxParams; ++i) {
    if (*c != ';') {
      ReleaseAll(params, i);
      return 0;
    }
    ++c;
    HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(tailLength + 1), 1);
    if (mid == kNoMID) {
      ReleaseAll(params, i);
      return 0;
    }
    params[i] = mid;
    char* out = static_cast<char*>(HZN32GetMIDData(mid));
    uint32_t n = 0;
    for (; *c != '\0' && *c != ';'; ++c) {
      if (*c == '%') {
        int hi = HexValue(c[1]);
        int lo = hi < 0 ? -1 : HexValue(c[2]);
        if (lo < 0 || (hi == 0 && lo == 0)) {
          ReleaseAll(params, i + 1);
          return 0;
        }
        out[n++] = static_cast<char>(hi * 16 + lo);
        c += 2;
      } else if (WtaiPlain(*c)) {
        out[n++] = *c;
      } else {
        ReleaseAll(params, i + 1);
        return 0;
      }
    }
    out[n] = '\0';
    HZN32ResizeMID(mid, n + 1, 0);
  }
  if (*c != '\0') {
    ReleaseAll(params, maxParams);
    return 0;
  }
  return 1;
}

void WtaiSetResult(const char* name, int16_t value, HZN32MID vars) {
  if (name == nullptr) return BrowserAssertFailed(kModuleWtai, __LINE__, "name!=NULL");
  if (value > 0 || value < -200) BrowserAssertFailed(kModuleWtai, __LINE__, "value<=0 && value>=-200");
  if (vars == kNoMID) return BrowserAssertFailed(kModuleWtai, __LINE__, "varsMID!=kNoMID");
  char text[8] = "";
  if (value != 0) std::snprintf(text, sizeof text, "%d", value);
  VarListSetValue(vars, name, text);
}

int16_t WTAIMakeCall(const char* tail, HZN32MID vars) {
  HZN32MID params[1];
  std::string name;
  bool named = false;
  if (ParseWithResult(tail, 1, params, &name, &named) != kWtaiOk) return kWtaiInvalid;
  int16_t result = WtaiCall(TextOf(params[0]));
  Finish(result, name, named, vars);
  ReleaseAll(params, 1);
  return result;
}

int16_t WTAISendDTMF(const char* tail, HZN32MID vars) {
  HZN32MID params[1];
  std::string name;
  bool named = false;
  if (ParseWithResult(tail, 1, params, &name, &named) != kWtaiOk) return kWtaiInvalid;
  int16_t result = WtaiSendDtmf(TextOf(params[0]));
  Finish(result, name, named, vars);
  ReleaseAll(params, 1);
  return result;
}

int16_t WTAIAddPBEntry(const char* tail, HZN32MID vars) {
  HZN32MID params[2];
  std::string name;
  bool named = false;
  if (ParseWithResult(tail, 2, params, &name, &named) != kWtaiOk) return kWtaiInvalid;
  int16_t result = WtaiAddPhonebook(TextOf(params[0]), TextOf(params[1]));
  Finish(result, name, named, vars);
  ReleaseAll(params, 2);
  return result;
}

int WtaiCallPermitted(const char*) { return 1; }
int WtaiDtmfPermitted(const char*) { return 1; }

int16_t WtaiCall(const char* number) {
  if (number == nullptr) {
    BrowserAssertFailed(kModuleWtai, __LINE__, "number!=NULL");
    return kWtaiInvalid;
  }
  if (!WtaiCallPermitted(number)) return kWtaiInvalid;
  // The porting layer asks the user before it dials.
  return browser_DevOps().DevCall(number, nullptr, nullptr, nullptr) != 0 ? kWtaiOk : kWtaiFailed;
}

int16_t WtaiSendDtmf(const char* tones) {
  if (tones == nullptr) {
    BrowserAssertFailed(kModuleWtai, __LINE__, "dtmf!=NULL");
    return kWtaiInvalid;
  }
  if (!WtaiDtmfPermitted(tones)) return kWtaiInvalid;
  return browser_DevOps().DevSendDTMF(tones);
}

int16_t WtaiAddPhonebook(const char* number, const char* name) {
  if (number == nullptr || name == nullptr) {
    BrowserAssertFailed(kModuleWtai, __LINE__, number == nullptr ? "number!=NULL" : "name!=NULL");
    return kWtaiInvalid;
  }
  if (!WtaiCallPermitted(number)) return kWtaiInvalid;
  const BrowserDevOps& dev = browser_DevOps();
  int status = dev.DevAddrbookOpen();
  if (status != 0) {
    if (status != -1) BrowserAssertFailed(kModuleWtai, __LINE__, "ret==kStsError");
    return static_cast<int16_t>(status);
  }
  int written = dev.DevAddrbookWrite(number, name);
  dev.DevAddrbookClose();
  return static_cast<int16_t>(written);
}

TelAddress TelParse(const char* tail) {
  TelAddress out;
  if (tail == nullptr) return out;
  const char* end = std::strchr(tail, ';');
  if (end == nullptr) end = tail + std::strlen(tail);
  for (char c : Decode(tail, end, false, false)) {
    if (std::strchr(kTelNumberChars, c) != nullptr && c != '\0') out.number += c;
  }
  bool haveSub = false, havePost = false, haveContext = false;
  while (*end == ';') {
    const char* param = end + 1;
    end = std::strchr(param, ';');
    if (end == nullptr) end = param + std::strlen(param);
    auto take = [&](const char* name, bool* seen, std::string* field) {
      size_t n = std::strlen(name);
      if (*seen || static_cast<size_t>(end - param) < n || strncasecmp(param, name, n) != 0) return false;
      *seen = true;
      *field = Decode(param + n, end, true, false);
      return true;
    };
    if (!take("isub=", &haveSub, &out.subaddress) && !take("postd=", &havePost, &out.postDial)) {
      take("phone-context=", &haveContext, &out.context);
    }
  }
  if (!Only(out.subaddress, kTelSubaddressChars)) out.subaddress.clear();
  if (!Only(out.postDial, kTelPostDialChars)) out.postDial.clear();
  return out;
}

MailtoAddress MailtoParse(const char* tail) {
  MailtoAddress out;
  if (tail == nullptr) return out;
  const char* query = std::strchr(tail, '?');
  if (query != nullptr && std::strchr(query + 1, '?') != nullptr) return out;
  const char* addressEnd = query != nullptr ? query : tail + std::strlen(tail);
  if (addressEnd != tail) out.fields[kMailTo] = Decode(tail, addressEnd, true, true);
  if (query != nullptr) {
    static const char* const kNames[] = {"to", "cc", "bcc", "subject", "body", "attachment"};
    const char* c = query + 1;
    while (*c != '\0') {
      if (c != query + 1 || *c == '&') {
        // After an '&': an "amp;" is skipped with the blanks before it.
        const char* p = c;
        while (*p != '\0' && static_cast<unsigned char>(*p) < '!') ++p;
        if (std::strncmp(p, "amp;", 4) == 0) c = p + 4;
      }
      const char* pairEnd = std::strchr(c, '&');
      if (pairEnd == nullptr) pairEnd = c + std::strlen(c);
      const char* equals = static_cast<const char*>(std::memchr(c, '=', static_cast<size_t>(pairEnd - c)));
      const char* nameEnd = equals != nullptr ? equals : pairEnd;
      int field = 6;
      for (int i = 0; i < 6; ++i) {
        size_t n = std::strlen(kNames[i]);
        if (static_cast<size_t>(nameEnd - c) == n && strncasecmp(c, kNames[i], n) == 0) field = i;
      }
      if (nameEnd != c) {
        if (field == 6) {
          if (!out.other.empty()) out.other += '&';
          out.other.append(c, pairEnd);
        } else if (equals != nullptr) {
          std::string value = Decode(equals + 1, pairEnd, true, true);
          if (!out.fields[field].empty()) out.fields[field] += ", ";
          out.fields[field] += value;
        }
      }
      c = *pairEnd == '&' ? pairEnd + 1 : pairEnd;
    }
  }
  out.valid = true;
  return out;
}
