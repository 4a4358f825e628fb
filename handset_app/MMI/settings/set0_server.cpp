// The settings task's server, address and parameter entries: texts of the
// server, network and upgrade blocks into and from the edit buffer, the
// static address, the flags of the network and upgrade sections, the
// telnet accounts and the Wi-Fi parameter block. Keys and passwords are
// never put into the edit buffer nor listed.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/lk_list.h"
#include "handset_app/MMI/look/srce/lk_menu.h"
#include "handset_app/MMI/settings/set0_block.h"
#include "handset_app/MMI/settings/set0_task.h"
#include "handset_app/MMI/settings/set0if.h"
#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/settings/set1_server.h"

// Moves server, network, telnet and Wi-Fi settings between their stored blocks and the edit buffer
// or lists. The record's v_attrib2 selects the operation: texts that fill a block from byte 0 are
// looked up in two tables, and fields inside a block are handled by the switches. Reads use a
// pointer into the RAM image, which may be null; writes go through set_ChangeBlock with a function
// that edits the bytes. This flag is raised when the domain, proxy, static address or DHCP setting
// really changes, and nothing here lowers it.
uint8_t gv_set_NetworkChanged = 0;

namespace {

namespace blk = eep::block;

constexpr uint8_t kServerParamKey = 21;
constexpr size_t kKeyBytes = 64;
constexpr size_t kAddressText = 16;
// The text may have 5 characters in a field of 6, which leaves the last byte zero.
constexpr size_t kTelnetPortAt = 0, kTelnetPortSize = 6, kTelnetPortMax = 5;
// Four accounts of 32 bytes follow the port, each with two 16-byte fields. Account 2 starts at 6 +
// 2 * 32 = 70 and its second field at 86.
constexpr size_t kTelnetAccountsAt = 6, kTelnetAccountSize = 32, kTelnetFieldSize = 16;
constexpr uint8_t kTelnetAccounts = 4;
// The three texts lie end to end from byte 8 to 103; the option bytes 0 to 6 come before them.
constexpr size_t kWifiTextAt[3] = {8, 40, 72};
constexpr size_t kWifiTextSize = 32;

// Chosen by the default branch of set_TaskTelnet and used by later show and store records, so the
// choice has to come first.
uint8_t g_telnet_account = 0;
// The list rows point into this array after the task function has returned, so it cannot be local.
// The extra byte ends a name that fills all 16 stored bytes.
char g_telnet_names[kTelnetAccounts][kTelnetFieldSize + 1];

// An unknown block gives size 0, with which StoreField refuses any text that is not empty.
uint16_t BlockSize(BlockName block) {
  uint16_t offset = 0, size = 0;
  return eep::LocateBlock(block, &offset, &size) ? size : 0;
}

const char* FirstSlot() { return set_FirstSlot(); }
void Show(const char* text) { set_Show(text); }
void ShowNothing() { lk3_0InitEditBuffer(); }

// The field's text, terminated even when it fills the field.
void ShowField(BlockName block, size_t at, size_t size) {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(block);
  // Without the block the edit buffer keeps what it had.
  if (b == nullptr) return;
  char text[260] = {};
  // At most 259 bytes are copied, so the last byte of the buffer stays zero.
  if (size >= sizeof text) size = sizeof text - 1;
  std::memcpy(text, b + at, size);
  Show(text);
}

// Zeroes the field and copies the text without its terminator; false (and
// nothing saved) for a text longer than `max`.
bool StoreField(BlockName block, size_t at, size_t size, size_t max, const char* text) {
  const size_t n = std::strlen(text);
  // The limit max can be below the field size to keep room for a terminator, as for the telnet
  // port. The test against size protects the copy below whatever max the caller passes.
  if (n > max || n > size) return false;
  return set_ChangeBlock(block, [&](uint8_t* b) {
    // Clearing the whole field first keeps the tail of a longer old text from surviving behind a
    // shorter new one.
    std::memset(b + at, 0, size);
    std::memcpy(b + at, text, n);
  });
}

// Whether a stored text field differs from the new text, compared as
// whole fields.
bool FieldChanges(BlockName block, size_t at, size_t size, const char* text) {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(block);
  // A missing block counts as unchanged, so it does not raise gv_set_NetworkChanged.
  if (b == nullptr) return false;
  char now[260] = {};
  std::memcpy(now, b + at, size < sizeof now ? size : sizeof now - 1);
  return std::strncmp(now, text, size) != 0;
}

uint32_t Be32(BlockName block, size_t at) {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(block);
  if (b == nullptr) return 0;
  // The bytes are widened to unsigned before the shift, since shifting an int by 24 could overflow
  // into its sign. Bytes 00 00 0E 10 give 3600. A missing block reads as 0, the same as a stored
  // 0.
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}
void PutBe32(uint8_t* b, uint32_t v) {
  b[0] = static_cast<uint8_t>(v >> 24);
  b[1] = static_cast<uint8_t>(v >> 16);
  b[2] = static_cast<uint8_t>(v >> 8);
  b[3] = static_cast<uint8_t>(v);
}
uint16_t Be16(BlockName block) {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(block);
  return b != nullptr ? static_cast<uint16_t>(b[0] << 8 | b[1]) : 0;
}
void SaveBe16(BlockName block, uint16_t v) {
  set_ChangeBlock(block, [v](uint8_t* b) {
    b[0] = static_cast<uint8_t>(v >> 8);
    b[1] = static_cast<uint8_t>(v);
  });
}

// A decimal text of digits only, at most `max` of them.
bool Decimal(const char* text, size_t max, uint32_t* out) {
  // strtoul alone would accept leading spaces, a sign or trailing letters, so each character is
  // tested first. An empty text is refused too, and on refusal the output is left untouched.
  const size_t n = std::strlen(text);
  if (n == 0 || n > max) return false;
  for (size_t i = 0; i < n; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  *out = static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
  return true;
}

// Ties a v_attrib2 value to a block whose text starts at byte 0; the length comes from the
// catalogue through BlockSize.
struct WholeText {
  uint16_t task;
  BlockName block;
};
constexpr WholeText kShowWhole[] = {
    {127, blk::HEE_SETTINGS_SERVICE_DOMAIN}, {130, blk::HEE_SETTINGS_SIP_PROXY},
    {136, blk::HEE_SETTINGS_SIP_AUTH},       {135, blk::HEE_OWNNUMBER1},
    {138, blk::HEE_NETWORK_IPADDR},          {139, blk::HEE_NETWORK_GATEWAY},
    {140, blk::HEE_NETWORK_NETMASK},         {143, blk::HEE_UPGRADE_SERVER_IP},
    {194, blk::HEE_NETWORK_PROVISION_SERVER_IP}, {196, blk::HEE_UPGRADE_CONFIG_FILE},
    {197, blk::HEE_UPGRADE_LOGIN_ID},        {199, blk::HEE_UPGRADE_DIRECTORY_PATH},
    {204, blk::HEE_UPGRADE_LOCAL_FILE},
};
// The login password is in this table but not in kShowWhole, so it can be stored but not shown.
constexpr WholeText kStoreWhole[] = {
    {163, blk::HEE_UPGRADE_SERVER_IP},     {195, blk::HEE_NETWORK_PROVISION_SERVER_IP},
    {200, blk::HEE_UPGRADE_CONFIG_FILE},   {201, blk::HEE_UPGRADE_LOGIN_ID},
    {202, blk::HEE_UPGRADE_LOGIN_PASSWORD}, {203, blk::HEE_UPGRADE_DIRECTORY_PATH},
    {205, blk::HEE_UPGRADE_LOCAL_FILE},
};
// The own-number field of block 0x0929 (server parameter 13).
constexpr size_t kOwnNumberSize = 42;

// Reads pairs of hexadecimal digits; false for an odd count, another
// character or more bytes than `size`.
bool HexBytes(const char* text, uint8_t* out, size_t size, size_t* count) {
  // Two digits make one byte: 0A1F gives 0x0A and 0x1F with a count of 2. When a bad character is
  // met, earlier bytes have already been written to out, so the caller must drop the buffer on
  // false.
  const size_t n = std::strlen(text);
  if (n == 0 || n % 2 != 0 || n / 2 > size) return false;
  for (size_t i = 0; i < n; i += 2) {
    if (!std::isxdigit(static_cast<unsigned char>(text[i])) || !std::isxdigit(static_cast<unsigned char>(text[i + 1]))) {
      return false;
    }
    const char pair[3] = {text[i], text[i + 1], '\0'};
    out[i / 2] = static_cast<uint8_t>(std::strtoul(pair, nullptr, 16));
  }
  *count = n / 2;
  return true;
}

}  // namespace

void set_TaskServerShow(const MccRecord* r) {
  const uint16_t t = r->v_attrib2;
  // The table is searched first; only values not found there reach the switch.
  for (const WholeText& w : kShowWhole) {
    if (w.task == t) return ShowField(w.block, 0, BlockSize(w.block));
  }
  char text[32];
  switch (t) {
    // The port text may fill all five bytes without a terminator; ShowField's own buffer ends it.
    case 128: return ShowField(blk::HEE_SETTINGS_SERVICE_DOMAIN, 64, 5);
    case 131: return ShowField(blk::HEE_SETTINGS_SIP_PROXY, 64, 5);
    case 129:
      std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(Be32(blk::HEE_SETTINGS_SERVICE_DOMAIN, 72)));
      return Show(text);
    case 132: return ShowField(blk::HEE_SETTINGS_SIP_MY_PORT, 0, 5);
    case 133: return ShowField(blk::HEE_SETTINGS_SIP_MY_PORT, 8, 5);
    case 134: {
      const uint16_t a = r->v_attrib3;
      const uint8_t* b = hfd2_30ReadBlockNameInRamImage(blk::HEE_SETTINGS_SIP_MY_PORT);
      // Values 56 to 61 map to bytes 16 to 21 of the block. Anything else, or a missing block,
      // selects row 0.
      SetCurList(a >= 56 && a <= 61 && b != nullptr ? b[a - 40] : 0);
      return;
    }
    case 137: case 198: return ShowNothing();
    case 164:
      std::snprintf(text, sizeof text, "%u", Be16(blk::HEE_UPGRADE_PROTOCOL));
      return Show(text);
    case 214: case 215: {
      char number[64] = {};
      uint32_t v = 0;
      set1_ReadServerParam(13, number, &v);
      // Cuts the number to its stored field length, so the text ends even if the field is full.
      number[kOwnNumberSize] = '\0';
      return Show(number);
    }
    case 273:
      std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(Be32(blk::HEE_WIFI_RF_POWER, 0)));
      return Show(text);
    default: return;
  }
}

void set_TaskServerStore(const MccRecord* r) {
  const uint16_t t = r->v_attrib2;
  const char* text = FirstSlot();
  // A text that does not fit is dropped without a message, because the result of StoreField is not
  // used here.
  for (const WholeText& w : kStoreWhole) {
    if (w.task == t) {
      const uint16_t size = BlockSize(w.block);
      StoreField(w.block, 0, size, size, text);
      return;
    }
  }
  uint32_t v = 0;
  switch (t) {
    case 144: case 147: {
      const BlockName block = t == 144 ? blk::HEE_SETTINGS_SERVICE_DOMAIN : blk::HEE_SETTINGS_SIP_PROXY;
      // The comparison must come before the store; afterwards the field and the text would be
      // equal. The flag is then raised only if the save worked as well.
      const bool changes = FieldChanges(block, 0, 64, text);
      if (StoreField(block, 0, 64, 64, text) && changes) gv_set_NetworkChanged = 1;
      return;
    }
    case 145: StoreField(blk::HEE_SETTINGS_SERVICE_DOMAIN, 64, 5, 5, text); return;
    case 148: StoreField(blk::HEE_SETTINGS_SIP_PROXY, 64, 5, 5, text); return;
    case 146:
      // Eight digits reach at most 99999999, which fits in 32 bits.
      if (!Decimal(text, 8, &v)) return;
      set_ChangeBlock(blk::HEE_SETTINGS_SERVICE_DOMAIN, [v](uint8_t* b) { PutBe32(b + 72, v); });
      return;
    case 149: StoreField(blk::HEE_SETTINGS_SIP_MY_PORT, 0, 5, 5, text); return;
    case 150: StoreField(blk::HEE_SETTINGS_SIP_MY_PORT, 8, 5, 5, text); return;
    case 151: {
      const uint16_t a = r->v_attrib3;
      // Outside 56 to 61 the index a - 40 would hit other bytes of the block, so the record is
      // ignored.
      if (a < 56 || a > 61) return;
      const uint8_t item = static_cast<uint8_t>(DspList.current);
      set_ChangeBlock(blk::HEE_SETTINGS_SIP_MY_PORT, [a, item](uint8_t* b) { b[a - 40] = item; });
      return;
    }
    // Records 152 and 218 write the same 42-byte field and clear all of it, but accept at most 32
    // and 42 characters.
    case 152: StoreField(blk::HEE_OWNNUMBER1, 0, kOwnNumberSize, 32, text); return;
    case 218: StoreField(blk::HEE_OWNNUMBER1, 0, kOwnNumberSize, kOwnNumberSize, text); return;
    case 153: StoreField(blk::HEE_SETTINGS_SIP_AUTH, 0, 64, 64, text); return;
    case 154: {
      // With v_attrib3 of 0 the key is stored as typed; any other value means the text is
      // hexadecimal and is turned into bytes first.
      if (r->v_attrib3 == 0) {
        StoreField(blk::HEE_SIP_STACK_SIP_KEY, 0, kKeyBytes, kKeyBytes, text);
        return;
      }
      // A key of odd length or with a character that is no hex digit is refused.
      uint8_t key[kKeyBytes + 1] = {};
      size_t n = 0;
      if (!HexBytes(text, key, kKeyBytes, &n)) return;
      set1_WriteServerParam(kServerParamKey, reinterpret_cast<const char*>(key), 0);
      return;
    }
    case 216:
      std::memset(gs_set.own_number, 0, sizeof gs_set.own_number);
      // Longer texts are cut so that the last byte stays zero. The number is held in gs_set for
      // record 217 to show; no block is written.
      std::memcpy(gs_set.own_number, text, strnlen(text, sizeof gs_set.own_number - 1));
      return;
    case 217: Show(gs_set.own_number); return;
    case 226:
      std::memset(gs_set.network_text, 0, sizeof gs_set.network_text);
      std::memcpy(gs_set.network_text, text, strnlen(text, sizeof gs_set.network_text - 1));
      return;
    case 227: std::memset(gs_set.network_text, 0, sizeof gs_set.network_text); return;
    case 275:
      if (!Decimal(text, 10, &v)) return;
      set_ChangeBlock(blk::HEE_WIFI_RF_POWER, [v](uint8_t* b) { PutBe32(b, v); });
      return;
    default: return;
  }
}

void set_TaskStaticAddress(const MccRecord* r) {
  const BlockName block = r->v_attrib2 == 155   ? blk::HEE_NETWORK_IPADDR
                          : r->v_attrib2 == 156 ? blk::HEE_NETWORK_GATEWAY
                                                : blk::HEE_NETWORK_NETMASK;
  uint8_t a[4];
  set_ReadDottedAddress(FirstSlot(), a);
  char text[kAddressText + 1] = {};
  // Rebuilding the text from the four numbers gives one fixed form, so the comparison below sees a
  // changed address and not a different way of typing it. An unchanged address is neither saved
  // nor flagged.
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
  if (!FieldChanges(block, 0, kAddressText, text)) return;
  gv_set_NetworkChanged = 1;
  set_ChangeBlock(block, [&](uint8_t* b) {
    std::memset(b, 0, kAddressText);
    std::memcpy(b, text, std::strlen(text));
  });
}

void set_TaskNetworkFlags(const MccRecord* r) {
  const uint16_t a = r->v_attrib3;
  switch (r->v_attrib2) {
    case 160: {
      // Taken before SaveBe16 overwrites the stored flag. The live flag and the block are set even
      // when nothing changed; only gv_set_NetworkChanged depends on it.
      const bool changes = Be16(blk::HEE_NETWORK_DHCP) != a;
      gv_wifi_DhcpFlag = a;
      std::printf("MMI SETTINGS> TASK_SET_WRITE_DHCP_FLAG : %s\n", a != 0 ? "ON" : "OFF");
      if (changes) gv_set_NetworkChanged = 1;
      SaveBe16(blk::HEE_NETWORK_DHCP, a);
      return;
    }
    case 161: SaveBe16(blk::HEE_NETWORK_PROVISION, a); return;
    case 162:
      // The signature check of upgrades is changed only with full access.
      if (gv_sec_ConfigAccess.load() != kSetAccessFull) return;
      std::printf("SET> TASK_SET_WRITE_DSIGN_FLAG : %s\n", a != 0 ? "ON" : "OFF");
      SaveBe16(blk::HEE_UPGRADE_DIGITAL_SIGNATURE, a);
      return;
    default:
      // Only 0 and 1 are accepted for the upgrade protocol; a larger value leaves the block as it
      // is.
      if (a <= 1) SaveBe16(blk::HEE_UPGRADE_PROTOCOL, a);
      return;
  }
}

void set_TaskTelnet(const MccRecord* r) {
  const uint16_t a = r->v_attrib3;
  const BlockName block = blk::HEE_SIP_TELNET_INFO;
  // The remainder keeps any chosen row within the four accounts: row 5 counts as account 1, at
  // offset 6 + 32 = 38.
  const size_t account = kTelnetAccountsAt + static_cast<size_t>(g_telnet_account % kTelnetAccounts) * kTelnetAccountSize;
  switch (r->v_attrib2) {
    case 254:
      if (a == 0) ShowField(block, kTelnetPortAt, kTelnetPortMax);
      else if (a == 1) ShowField(block, account, kTelnetFieldSize);
      else ShowNothing();
      return;
    case 255: {
      const char* text = FirstSlot();
      if (a == 0) StoreField(block, kTelnetPortAt, kTelnetPortSize, kTelnetPortMax, text);
      else if (a == 1) StoreField(block, account, kTelnetFieldSize, kTelnetFieldSize, text);
      else if (a == 2) StoreField(block, account + kTelnetFieldSize, kTelnetFieldSize, kTelnetFieldSize, text);
      return;
    }
    case 256: {
      SetListItem* items = set_NewListItems(kSetListTelnet, kTelnetAccounts);
      const uint8_t* b = hfd2_30ReadBlockNameInRamImage(block);
      if (items == nullptr || b == nullptr) return;
      // The list code is given the address of this record, so it has to outlive the call.
      static SetListRecord record{};
      record = SetListRecord{kTelnetAccounts, 0, items};
      for (uint8_t i = 0; i < kTelnetAccounts; ++i) {
        std::memset(g_telnet_names[i], 0, sizeof g_telnet_names[i]);
        std::memcpy(g_telnet_names[i], b + kTelnetAccountsAt + i * kTelnetAccountSize, kTelnetFieldSize);
        items[i].text = g_telnet_names[i];
      }
      lk3_9WritePointer(&record);
      return;
    }
    default: g_telnet_account = static_cast<uint8_t>(GetSelectedIndex()); return;
  }
}

// Records 238 to 240 show the three texts, 241 to 247 set option bytes 0 to 6, 248 to 250 store
// the texts, and any other record restores the defaults.
void set_TaskWifiParam(const MccRecord* r) {
  const uint16_t t = r->v_attrib2;
  const BlockName block = blk::HEE_SETTINGS_WIFI_PARAM;
  if (t >= 238 && t <= 240) return ShowField(block, kWifiTextAt[t - 238], kWifiTextSize);
  if (t >= 241 && t <= 247) {
    const uint8_t v = static_cast<uint8_t>(r->v_attrib3 & 0xFF);
    set_ChangeBlock(block, [t, v](uint8_t* b) { b[t - 241] = v; });
    return;
  }
  if (t >= 248 && t <= 250) {
    StoreField(block, kWifiTextAt[t - 248], kWifiTextSize, kWifiTextSize, FirstSlot());
    return;
  }
  set_ChangeBlock(block, [](uint8_t* b) {
    // The defaults set option bytes 1 and 5 and clear the others. Byte 7 lies between the options
    // and the first text and is not touched.
    const uint8_t options[7] = {0, 1, 0, 0, 0, 1, 0};
    std::memcpy(b, options, sizeof options);
    for (size_t at : kWifiTextAt) std::memset(b + at, 0, kWifiTextSize);
  });
}
