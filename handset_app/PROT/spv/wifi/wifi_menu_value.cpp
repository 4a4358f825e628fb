#include "handset_app/PROT/spv/wifi/wifi_menu_value.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "handset_app/PROT/spv/wifi/wifi_procedure.h"
#include "handset_app/PROT/spv/wifi/wifi_profile.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/section_image.h"
#include "handset_app/uitexts/lk_texts.h"

namespace {

enum class Source : uint8_t { kNone, kProfile, kNetRecord };
enum class Form : uint8_t {
  kNone,
  kText,     // a text field
  kSecret,   // a text field shown as one '*' a character
  kChoice,   // 16-bit value v shown as text base + v, v at most `last`
  kFlag,     // 16-bit value shown as text base + (v != 0)
  kNumber,   // 16-bit value in decimal
  kAddress,  // four bytes, dotted
};
struct ValueCase {
  Source source;
  size_t at;
  size_t size;
  Form form;
  uint16_t base = 0;
  uint16_t last = 0;
};

constexpr uint16_t kOffOnText = 2925;
constexpr uint16_t kEncryptionText = 3116;
constexpr uint16_t kEncryptionLast = 4;
constexpr uint16_t kSecurityText = 3125;
constexpr uint16_t kSecurityLast = 5;
constexpr uint16_t kDhcpText = 1110;

// Cases 1 to 15; case 10 (the 802.1X password) is never shown.
constexpr ValueCase kCases[kWifiMenuValueCases] = {
    {Source::kProfile, kProfSsidAt, kProfSsidSize, Form::kText},
    {Source::kProfile, kProfWmmAt, 2, Form::kChoice, kOffOnText, 1},
    {Source::kProfile, kProfPowerSaveAt, 2, Form::kChoice, kOffOnText, 1},
    {Source::kProfile, kProfSecurityAt, 2, Form::kChoice, kSecurityText, kSecurityLast},
    {Source::kProfile, kProfEncryptionAt, 2, Form::kChoice, kEncryptionText, kEncryptionLast},
    {Source::kProfile, kProfKeyAt, kProfKeySize, Form::kSecret},
    {Source::kProfile, kProfEapTypeAt, 2, Form::kNumber},
    {Source::kNetRecord, kNetIdentityAt, kProfTextSize, Form::kText},
    {Source::kProfile, kProfUserAt, kProfTextSize, Form::kText},
    {Source::kNone, 0, 0, Form::kNone},
    {Source::kNetRecord, kNetDhcpAt, 2, Form::kFlag, kDhcpText},
    {Source::kNetRecord, kNetAddressAt, 4, Form::kAddress},
    {Source::kNetRecord, kNetMaskAt, 4, Form::kAddress},
    {Source::kNetRecord, kNetGatewayAt, 4, Form::kAddress},
    {Source::kNetRecord, kNetDnsAt, 4, Form::kAddress},
};

bool Continuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// At most size - 1 bytes of the field, cut before a character that would
// not fit whole.
void ShowText(const uint8_t* field, size_t field_size, char* out, size_t size) {
  size_t n = strnlen(reinterpret_cast<const char*>(field), field_size);
  if (n > size - 1) {
    n = size - 1;
    while (n > 0 && Continuation(field[n])) --n;
  }
  std::memcpy(out, field, n);
  out[n] = '\0';
}

void ShowSecret(const uint8_t* field, size_t field_size, char* out, size_t size) {
  const size_t n = strnlen(reinterpret_cast<const char*>(field), field_size);
  size_t shown = 0;
  for (size_t i = 0; i < n && shown < size - 1; ++i) {
    if (!Continuation(field[i])) out[shown++] = '*';
  }
  out[shown] = '\0';
}

void ShowUiText(uint16_t id, char* out, size_t size) {
  const char* text = lk_get_text(id);
  std::snprintf(out, size, "%s", text != nullptr ? text : "");
}

void Show(const ValueCase& c, const uint8_t* field, char* out, size_t size) {
  const unsigned value = static_cast<unsigned>(field[0] << 8 | (c.size > 1 ? field[1] : 0));
  switch (c.form) {
    case Form::kNone:
      return;
    case Form::kText:
      ShowText(field, c.size, out, size);
      return;
    case Form::kSecret:
      ShowSecret(field, c.size, out, size);
      return;
    case Form::kChoice:
      if (value <= c.last) ShowUiText(static_cast<uint16_t>(c.base + value), out, size);
      return;
    case Form::kFlag:
      ShowUiText(static_cast<uint16_t>(c.base + (value != 0 ? 1 : 0)), out, size);
      return;
    case Form::kNumber:
      std::snprintf(out, size, "%u", value);
      return;
    case Form::kAddress:
      std::snprintf(out, size, "%d.%d.%d.%d", field[0], field[1], field[2], field[3]);
      return;
  }
}

}  // namespace

void wifi_GetMenuItemValue(uint8_t item, char* out, size_t size) {
  if (out == nullptr || size == 0) return;
  out[0] = '\0';
  if (item < 1 || item > kWifiMenuValueCases) return;
  const ValueCase& c = kCases[item - 1];
  const uint32_t profile = gv_wifi_ProfileIndex.load();
  if (c.source == Source::kNone || profile >= static_cast<uint32_t>(kWifiProfileCount)) return;
  std::lock_guard<std::recursive_mutex> lock(hfd_ImageLock());
  const uint8_t* block =
      c.source == Source::kProfile
          ? hfd2_30ReadBlockNameInRamImage(static_cast<BlockName>(eep::kFirstProfileBlock + profile))
          : hfd2_30ReadBlockNameInRamImage(kNetRecordBlock);
  if (block == nullptr) return;
  const size_t record = c.source == Source::kProfile ? 0 : profile * kNetRecordSize;
  Show(c, block + record + c.at, out, size);
}
