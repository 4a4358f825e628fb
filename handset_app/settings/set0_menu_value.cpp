// The menu values of the network and H.323 settings.
#include "handset_app/settings/set0_menu_value.h"

#include <string.h>

#include <cstdio>

#include "handset_app/callsettings/h323_items.h"
#include "handset_app/settings/set0_wifi.h"

namespace {

// Group 0x08, case 8: the Wi-Fi country's name.
constexpr uint16_t kCountryValue = 0x0808;
// Group 0x0C, cases 1 to 26: the H.323 parameter items 0 to 25 of the
// network profile in use, each in its shown form.
constexpr uint16_t kH323Group = 0x0C00;
enum class Form : uint8_t { kNone, kText, kSecret, kAddress, kFirstAddress, kNumber16, kNumber32 };
constexpr Form kH323Forms[kH323ItemCount] = {
    Form::kText,     Form::kFirstAddress, Form::kAddress,  Form::kNone,     Form::kAddress,  Form::kText,
    Form::kText,     Form::kSecret,       Form::kNumber16, Form::kNumber32, Form::kNumber16, Form::kNumber16,
    Form::kNumber16, Form::kNumber16,     Form::kNumber16, Form::kNumber16, Form::kNumber16, Form::kNumber16,
    Form::kNumber16, Form::kNumber16,     Form::kNumber16, Form::kNumber16, Form::kNumber16, Form::kNumber16,
    Form::kText,     Form::kNumber32,
};

void Address(const uint8_t* bytes, char* out, size_t size) {
  std::snprintf(out, size, "%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
}

void Country(char* out, size_t size) {
  char code[3];
  set0_GetWifiCountryCode(code);
  if (code[0] == '\0') return;
  for (const set0::WifiCountry& c : set0::kWifiCountries) {
    if (strcmp(c.code, code) == 0) {
      std::snprintf(out, size, "%s", c.name);
      return;
    }
  }
}

void H323Value(uint8_t item, char* out, size_t size) {
  const h323set::BlockAccess& blocks = h323set::RamImageBlocks();
  const int profile = h323set::CurrentProfileIndex();
  char text[256] = {};
  uint32_t words[kH323CallServerCount] = {};
  uint16_t value16 = 0;
  switch (kH323Forms[item]) {
    case Form::kNone:
      return;
    case Form::kText:
      h323set::ReadItem(blocks, profile, item, text, nullptr, nullptr);
      text[sizeof text - 1] = '\0';
      std::snprintf(out, size, "%s", text);
      return;
    case Form::kSecret: {
      h323set::ReadItem(blocks, profile, item, text, nullptr, nullptr);
      const size_t n = strnlen(text, size - 1);
      explicit_bzero(text, sizeof text);
      memset(out, '*', n);
      out[n] = '\0';
      return;
    }
    case Form::kAddress:
    case Form::kFirstAddress:
      // Stored in network order.
      h323set::ReadItem(blocks, profile, item, nullptr, words, nullptr);
      Address(reinterpret_cast<const uint8_t*>(&words[0]), out, size);
      return;
    case Form::kNumber16:
      h323set::ReadItem(blocks, profile, item, nullptr, nullptr, &value16);
      std::snprintf(out, size, "%u", static_cast<unsigned>(value16));
      return;
    case Form::kNumber32:
      h323set::ReadItem(blocks, profile, item, nullptr, words, nullptr);
      std::snprintf(out, size, "%u", static_cast<unsigned>(words[0]));
      return;
  }
}

}  // namespace

void set0_GetMenuItemValue(uint16_t id, char* out, size_t size) {
  out[0] = '\0';
  if (id == kCountryValue) {
    Country(out, size);
  } else if ((id & 0xFF00) == kH323Group && (id & 0xFF) >= 1 && (id & 0xFF) <= kH323ItemCount) {
    H323Value(static_cast<uint8_t>((id & 0xFF) - 1), out, size);
  }
}
