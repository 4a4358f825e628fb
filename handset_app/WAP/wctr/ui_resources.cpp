#include "handset_app/WAP/wctr/ui_resources.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "handset_app/WAP/wctr/ui_tables.h"
#include "handset_app/browser/core/api/up_entries.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/trace/trace.h"
#include "handset_app/uitexts/lk_texts.h"

namespace {

constexpr uint16_t kUiLanguageSpanish = 4;
constexpr uint16_t kUiLanguageFrench = 3;
constexpr uint16_t kDefaultLanguageRow = 1;

char ui_text[kResourceTextBytes];

std::mutex msisdn_lock;
std::string msisdn;

// Copies at most the buffer less its terminator, never cutting a UTF-8
// character.
size_t CopyText(char* out, size_t size, const char* text) {
  size_t n = std::strlen(text);
  if (n > size - 1) {
    n = size - 1;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(out, text, n);
  out[n] = '\0';
  return n;
}

struct LanguageText {
  uint16_t id;
  uint16_t language;
  const char* text;
};
constexpr LanguageText kLanguageTexts[] = {
    {kResAdvanced, kUiLanguageSpanish, "Avanzadas"},
    {kResReload, kUiLanguageSpanish, "Recargar"},
    {kResDismiss, kUiLanguageFrench, "Retour"},
};

}  // namespace

const void* DevGetResource(int id, int32_t* length) {
  const uint16_t res = static_cast<uint16_t>(id);
  const char* text = nullptr;
  int32_t n = 0;
  if (res == kResNetworkDown || res == kResClearCache) {
    std::memset(ui_text, 0, sizeof ui_text);
    n = static_cast<int32_t>(
            CopyText(ui_text, sizeof ui_text, lk_get_text(res == kResNetworkDown ? kUiTextNetworkDown : kUiTextClearCache))) +
        1;
    text = ui_text;
  } else {
    const uint16_t language = lk_GetTextLangIndex();
    for (const LanguageText& t : kLanguageTexts) {
      if (t.id == res && t.language == language) {
        text = t.text;
        n = static_cast<int32_t>(std::strlen(t.text)) + 1;
      }
    }
  }
  if (text == nullptr) {
    if (res == kResGenericNetwork) std::printf("kNetErrGenericNetwork gv_NetworkErrorCount() \n");
    uint32_t kit_length = 0;
    text = UPGetResource(res, &kit_length);
    n = static_cast<int32_t>(kit_length);
    if (res == kResProxyNotFound) {
      upv2_1SpvTrace(kWuiTraceId, "*** DevGetResource() kNetErrProxyNotFound -> resID:0x%x, len:%d, string:%s", res, n,
                     text != nullptr ? text : "");
    }
  }
  if (length != nullptr) {
    *length = n;
  } else {
    upv2_1SpvTrace(kWuiTraceId, "len == NULL !!!!\n");
  }
  return text;
}

uint16_t WapGetLangIndex() { return wui_LanguageRowOf(lk_GetTextLangIndex()); }

uint16_t wui_LanguageRowOf(uint16_t code) {
  for (int row = kWuiLanguageRows - 1; row >= 0; --row) {
    if (kWuiLanguages[row].code == code) return kWuiLanguages[row].row;
  }
  return kDefaultLanguageRow;
}

const char* const* DevGetLanguages() {
  static const char* list[2] = {nullptr, nullptr};
  list[0] = kWuiLanguages[WapGetLangIndex()].tag;
  return list;
}

int wui_SetMsisdn(const char* digits) {
  const std::string text = digits != nullptr ? digits : "";
  if (text.size() > kMsisdnMaxDigits || text.find_first_not_of("0123456789") != std::string::npos) return -1;
  std::lock_guard<std::mutex> lock(msisdn_lock);
  msisdn = text;
  return 0;
}

const char* wui_Msisdn() {
  static thread_local std::string copy;
  std::lock_guard<std::mutex> lock(msisdn_lock);
  copy = msisdn;
  return copy.c_str();
}

int32_t DevGetExtraHeaders(char* buffer, int32_t size) {
  std::string header;
  {
    std::lock_guard<std::mutex> lock(msisdn_lock);
    if (!msisdn.empty()) header = kMsisdnHeaderName + msisdn + "\r\n";
  }
  const int32_t needed = header.empty() ? 0 : static_cast<int32_t>(header.size()) + 1;
  if (buffer != nullptr && size > 0) {
    if (needed > 0 && needed <= size) {
      std::memcpy(buffer, header.c_str(), static_cast<size_t>(needed));
    } else {
      buffer[0] = '\0';
    }
  }
  return needed;
}

void wctr_ResourcesFill(BrowserDevOps* ops) {
  ops->DevGetResource = DevGetResource;
  ops->DevGetLanguages = DevGetLanguages;
  ops->DevGetExtraHeaders = DevGetExtraHeaders;
}
