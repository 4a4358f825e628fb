// The menu values of the network and H.323 settings.
#include "handset_app/settings/set0_menu_value.h"

#include <string.h>

#include <cstdio>
#include <cstring>
#include <iterator>

#include "handset_app/callsettings/h323_items.h"
#include "handset_app/charset/cnv_text.h"
#include "handset_app/settings/set0_wifi.h"
#include "handset_app/settings/set1_server.h"
#include "handset_app/uitexts/lk_texts.h"

namespace {

// Group 0x08, case 8: the Wi-Fi country's name.
constexpr uint16_t kCountryValue = 0x0808;
// Group 0x0C, cases 1 to 26: the H.323 parameter items 0 to 25 of the
// network profile in use, each in its shown form.
constexpr uint16_t kH323Group = 0x0C00;
// The form decides which output of ReadItem is used and how it is printed. kAddress and
// kFirstAddress are shown alike, from the first word.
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

// A text cut to `size` between characters.
void ShowText(const char* text, char* out, size_t size) {
  // `size` counts the final zero and must be at least 1, since size - 1 would wrap for 0.
  const size_t n = cnv_Utf8FitLength(text, size - 1);
  std::memcpy(out, text, n);
  out[n] = '\0';
}

// A secret as one '*' a character.
void ShowSecret(const char* text, size_t bytes, char* out, size_t size) {
  // Characters are counted, not bytes: a text of three characters in four bytes shows three stars.
  // The count is then cut to leave room for the final zero.
  size_t n = static_cast<size_t>(GetNbUTF8Char(reinterpret_cast<const uint8_t*>(text), static_cast<int>(bytes)));
  if (n > size - 1) n = size - 1;
  memset(out, '*', n);
  out[n] = '\0';
}

// Group 0x07, cases 1 to 15: the server parameters of the service domain,
// proxy, own ports and authentication blocks by their server parameter
// index; the six port flags as option texts 2784 + value; the
// authentication text masked. Case 15 has no field left and shows nothing.
constexpr uint16_t kServerGroup = 0x0700;
enum class ServerForm : uint8_t { kNone, kText, kAddress, kOption, kSecret };
struct ServerCase {
  uint8_t index;
  ServerForm form;
};
// Entry n - 1 serves case n, so the order matters. Case 3 reads parameter 2 as an address, and
// case 14 jumps to parameter 19, the masked one.
constexpr ServerCase kServerCases[] = {
    {0, ServerForm::kText},   {1, ServerForm::kText},   {2, ServerForm::kAddress}, {3, ServerForm::kText},
    {4, ServerForm::kText},   {5, ServerForm::kText},   {6, ServerForm::kText},    {7, ServerForm::kOption},
    {8, ServerForm::kOption}, {9, ServerForm::kOption}, {10, ServerForm::kOption}, {11, ServerForm::kOption},
    {12, ServerForm::kOption}, {19, ServerForm::kSecret}, {0, ServerForm::kNone},
};
constexpr uint16_t kServerOptionText = 2784;
constexpr uint32_t kServerOptionLast = 1;
constexpr size_t kServerTextField = 64;

void ServerValue(uint8_t low, char* out, size_t size) {
  // The caller has checked that `low` lies between 1 and the table's length; 0 would read before
  // the table.
  const ServerCase& c = kServerCases[low - 1];
  if (c.form == ServerForm::kNone) return;
  // The spare byte stays zero, so a text that fills all 64 bytes of the field still ends.
  char text[kServerTextField + 1] = {};
  uint32_t value = 0;
  // On a failed read `out` keeps the empty text set by set0_GetMenuItemValue.
  if (set1_ReadServerParam(c.index, text, &value) != 1) return;
  switch (c.form) {
    case ServerForm::kNone:
      return;
    case ServerForm::kText:
      ShowText(text, out, size);
      return;
    case ServerForm::kAddress: {
      // The address is a number with its first part in the top byte: 0xC0A80001 becomes
      // 192.168.0.1. Shifting gives this on either byte order.
      const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                                static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
      Address(bytes, out, size);
      return;
    }
    case ServerForm::kOption:
      // Value 0 shows text 2784 and value 1 text 2785. A larger value shows nothing, so it cannot
      // pick an unrelated text.
      if (value <= kServerOptionLast) {
        const char* option = lk_get_text(static_cast<uint16_t>(kServerOptionText + value));
        std::snprintf(out, size, "%s", option != nullptr ? option : "");
      }
      return;
    case ServerForm::kSecret:
      ShowSecret(text, strnlen(text, kServerTextField), out, size);
      // Wipes the clear text from the stack. A plain memset before the return could be optimised
      // away.
      explicit_bzero(text, sizeof text);
      return;
  }
}

void Country(char* out, size_t size) {
  char code[3];
  set0_GetWifiCountryCode(code);
  // With no code set, or a code that is not in the table, the value stays empty.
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
  // Room for as many words as there are call servers, because an address item may fill several;
  // only the first is shown.
  uint32_t words[kH323CallServerCount] = {};
  uint16_t value16 = 0;
  switch (kH323Forms[item]) {
    case Form::kNone:
      return;
    case Form::kText:
      h323set::ReadItem(blocks, profile, item, text, nullptr, nullptr);
      // Ends the text even if the item filled the whole buffer.
      text[sizeof text - 1] = '\0';
      ShowText(text, out, size);
      return;
    case Form::kSecret:
      h323set::ReadItem(blocks, profile, item, text, nullptr, nullptr);
      text[sizeof text - 1] = '\0';
      ShowSecret(text, sizeof text, out, size);
      explicit_bzero(text, sizeof text);
      return;
    case Form::kAddress:
    case Form::kFirstAddress:
      // Stored in network order.
      h323set::ReadItem(blocks, profile, item, nullptr, words, nullptr);
      // The bytes are already in display order in memory, so they are read as they lie, without
      // the shifts ServerValue needs.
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
  // Cleared first, so an unknown id or a value that cannot be read shows as an empty text. `out`
  // must have room for at least one byte.
  out[0] = '\0';
  if (id == kCountryValue) {
    Country(out, size);
  } else if ((id & 0xFF00) == kServerGroup && (id & 0xFF) >= 1 &&
             static_cast<size_t>(id & 0xFF) <= std::size(kServerCases)) {
    ServerValue(static_cast<uint8_t>(id & 0xFF), out, size);
  } else if ((id & 0xFF00) == kH323Group && (id & 0xFF) >= 1 && (id & 0xFF) <= kH323ItemCount) {
    // Cases count from 1 and items from 0: id 0x0C02 shows item 1, an address.
    H323Value(static_cast<uint8_t>((id & 0xFF) - 1), out, size);
  }
}
