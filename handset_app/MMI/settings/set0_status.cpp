// The settings task's status and network operations: the scan list and
// its details, the list area's fixed text, the backup and restore state
// box, the help texts, the static address defaults, the name-server entry
// and the current profile's stores, and the about screen's lines.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/lk7_popup.h"
#include "handset_app/MMI/look/srce/lk_menu.h"
#include "handset_app/MMI/look/srce/lk_report.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv_window.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "handset_app/MMI/settings/set0_block.h"
#include "handset_app/MMI/settings/set0_task.h"
#include "handset_app/MMI/settings/set0if.h"
#include "handset_app/MMI/settings/set_neighbours.h"
#include "handset_app/PROT/spv/wifi/wifi.h"
#include "handset_app/PROT/spv/wifi/wifi_link.h"
#include "handset_app/PROT/spv/wifi/wifi_services.h"
#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/callsettings/h323_items.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/neighbours/neighbour_services.h"
#include "handset_app/settings/set0_small.h"
#include "handset_app/syslog/syslog.h"
#include "handset_app/uitexts/lk_texts.h"
#include "handset_app/wlconfigd/wifi6ioctl.h"
#include "handset_app/wlconfigd/wlcd.h"

namespace {

namespace blk = eep::block;

constexpr const char* kIdent = "MMI SETTINGS";
constexpr int kErrorLevel = 3;
constexpr uint8_t kAccessBlocked = 1;
// One profile's share of HEE_ORVEX_OTHER_PROF_INFO. The records lie end to end, so index 2 starts
// at byte 752.
constexpr size_t kProfileRecord = 376;
constexpr uint8_t kProfileCount = 3;

// ---- Scan list --------------------------------------------------------------

constexpr int kScanMax = 32;
// Byte offsets inside one scan record. The name starts at 5 and is read for at most 33 bytes, up
// to byte 37, so it ends before the address at 40.
constexpr size_t kChannelAt = 1, kSignalAt = 2, kSnrAt = 3, kSsidAt = 5, kBssidAt = 40;
constexpr size_t kScanSsidMax = 33;
constexpr size_t kScanItemSize = 100;
constexpr size_t kProfileSsidAt = 44, kProfileSsidSize = 33;

// Shared by the scan tasks: ScanList fills and sorts these records, and ScanDetails later picks
// one by its list index. Record order and list order must therefore stay the same.
uint8_t g_scan[kScanMax][kWifiEntrySize];
int g_scan_count = 0;
// List items point into these texts, so the storage has to outlive the call that fills it.
char g_scan_items[kScanMax][kScanItemSize];

// Needs no closing zero in the record: strnlen stops after 33 bytes, so a name that fills its
// field is cut there.
std::string ScanSsid(const uint8_t* rec) {
  return std::string(reinterpret_cast<const char*>(rec + kSsidAt), strnlen(reinterpret_cast<const char*>(rec + kSsidAt), kScanSsidMax));
}

// Takes the name from the selected profile's block. The block number is HEE_PROFILE_1 plus the
// index modulo 3, so the profile blocks must be numbered consecutively. Returns an empty string
// when the block can't be read.
std::string CurrentSsid() {
  const int p = h323set::CurrentProfileIndex();
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(static_cast<BlockName>(blk::HEE_PROFILE_1 + p % kProfileCount));
  if (b == nullptr) return "";
  const char* s = reinterpret_cast<const char*>(b + kProfileSsidAt);
  return std::string(s, strnlen(s, kProfileSsidSize));
}

// Rebuilds the whole scan list: fetch, sort, format one text per record, then hand the menu a
// record that points at the items. Running it again renumbers the entries, so an index chosen
// earlier may then mean another network.
void ScanList() {
  // A copy of WIFI's list, sorted by channel: WIFI's own stays as it was.
  g_scan_count = wifi_CopyLastScanResults(&g_scan[0][0], kScanMax);
  for (int i = 0; i < g_scan_count; ++i) {
    // An exchange sort that swaps whole records, so a name, its address and its readings move
    // together. Channels 11, 6, 1 become 6, 11, 1, then 1, 11, 6, and the second pass gives 1, 6,
    // 11.
    for (int j = i + 1; j < g_scan_count; ++j) {
      if (g_scan[i][kChannelAt] > g_scan[j][kChannelAt]) {
        uint8_t t[kWifiEntrySize];
        std::memcpy(t, g_scan[i], kWifiEntrySize);
        std::memcpy(g_scan[i], g_scan[j], kWifiEntrySize);
        std::memcpy(g_scan[j], t, kWifiEntrySize);
      }
    }
  }
  // This releases the array of the previous scan list, so pointers to its items are no longer
  // valid after this line.
  SetListItem* items = set_NewListItems(kSetListScan, static_cast<uint16_t>(g_scan_count));
  // With a count of zero the code goes on even without an array: the loop below does nothing and
  // the menu gets an empty list.
  if (items == nullptr && g_scan_count > 0) return;
  for (int i = 0; i < g_scan_count; ++i) {
    std::snprintf(g_scan_items[i], kScanItemSize, "%s [%d]", ScanSsid(g_scan[i]).c_str(), g_scan[i][kChannelAt]);
    items[i] = SetListItem{0, g_scan_items[i]};
  }
  // Static because the menu is given its address, which must still be good after this function
  // returns.
  static SetListRecord record{};
  record = SetListRecord{static_cast<uint16_t>(g_scan_count), 0, items};
  lk3_9WritePointer(&record);
}

// Shows the record chosen by task 281. It reads g_scan as ScanList left it, so the list task has
// to run first.
void ScanDetails() {
  const int i = gs_set.task280;
  // The stored index can be older than the list: if 7 was chosen and a new scan found 5 networks,
  // there is no such record and an empty text is shown.
  if (i >= g_scan_count) {
    set_Show("");
    return;
  }
  const uint8_t* r = g_scan[i];
  const std::string ssid = ScanSsid(r);
  // Cleared first, so the rate line is simply blank if the lookup writes nothing.
  char rate[128] = {};
  wifi_FindScanResultByBssid(r + kBssidAt, rate, sizeof rate);
  char text[512];
  // The signal byte is the low byte of a negative number, hence the 256 taken off: 200 is shown as
  // -56. The connected mark goes by network name, not by BSSID.
  std::snprintf(text, sizeof text,
                "%cCH : %c%d (%s)\n%cSSID : %c%s\n%cRSSI :%c %d\n%cSNR :%c %d(dB)\n%cRate :%c %s\n%cMAC : %c "
                "%02X:%02X:%02X:%02X:%02X:%02X",
                31, 28, r[kChannelAt], ssid == CurrentSsid() ? "Connected" : "Active", 31, 28, ssid.c_str(), 31, 28,
                r[kSignalAt] - 256, 31, 28, r[kSnrAt], 31, 28, rate, 31, 28, r[kBssidAt], r[kBssidAt + 1],
                r[kBssidAt + 2], r[kBssidAt + 3], r[kBssidAt + 4], r[kBssidAt + 5]);
  set_Show(text);
}

// ---- Addresses --------------------------------------------------------------

constexpr size_t kDotted = 16;
constexpr BlockName kServerBlocks[3] = {blk::HEE_NETWORK_PRIMARY_DNS, blk::HEE_NETWORK_SECONDARY_DNS,
                                        blk::HEE_NETWORK_TERTIARY_DNS};
// Block 0 of the NETWORK section: the whole section.
constexpr BlockName kNetworkSection = static_cast<BlockName>(0x2100);
// Offsets of the three server texts within the whole section. They are 64 bytes apart, exactly
// kServerText, so clearing one field to its full width stops where the next begins.
constexpr size_t kServerAt[3] = {220, 284, 348};
constexpr size_t kServerText = 64;

void Dotted(const uint8_t a[4], char out[kDotted + 4]) { std::snprintf(out, kDotted + 4, "%d.%d.%d.%d", a[0], a[1], a[2], a[3]); }

// Four numbers, each taken modulo 256, the first in the first byte: the
// address in network order.
uint32_t Address32(const char* text) {
  // Numbers missing from the text stay 0, so an empty server text gives the address 0.0.0.0.
  int n[4] = {0, 0, 0, 0};
  std::sscanf(text, "%d.%d.%d.%d", &n[0], &n[1], &n[2], &n[3]);
  uint8_t b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(n[i] & 0xFF);
  uint32_t v = 0;
  std::memcpy(&v, b, 4);
  return v;
}

// Copies the bytes instead of shifting them, so the value has the same layout in memory as the one
// made from text, whatever the processor's byte order.
uint32_t Address32(const uint8_t b[4]) {
  uint32_t v = 0;
  std::memcpy(&v, b, 4);
  return v;
}

// Replaces only the first 16 bytes of the block. The longest dotted address has 15 characters, so
// a zero always follows it, and clearing first removes the tail of a longer old address.
void SaveText(BlockName block, const char* text) {
  set_ChangeBlock(block, [&](uint8_t* b) {
    std::memset(b, 0, kDotted);
    std::memcpy(b, text, strnlen(text, kDotted));
  });
}

// Changes one of the three name servers. The other two are read from the store and sent along,
// because the network side receives the list as a whole. Nothing is sent or stored when the
// address is unchanged.
void NameServerEntry() {
  const uint8_t index = gs_set.name_server;
  if (index > 2) {
    orvex_syslog(kIdent, kErrorLevel, "DNS write index overflow[%d]", index);
    return;
  }
  uint8_t a[4];
  set_ReadDottedAddress(set_FirstSlot(), a);
  char typed[kDotted + 4];
  Dotted(a, typed);
  const uint8_t* section = hfd2_30ReadBlockNameInRamImage(kNetworkSection);
  if (section == nullptr) return;
  // Each text has one byte more than its field, and the array is cleared, so a text that fills all
  // 64 bytes still ends in a zero.
  char texts[3][kServerText + 1];
  for (int i = 0; i < 3; ++i) {
    std::memset(texts[i], 0, sizeof texts[i]);
    set0_CopyPrintableText(texts[i], section + kServerAt[i], static_cast<int>(kServerText));
  }
  if (std::strncmp(texts[index], typed, kDotted) == 0) return;
  std::memset(texts[index], 0, sizeof texts[index]);
  std::memcpy(texts[index], typed, std::strlen(typed));
  // Zero is passed for address, mask and gateway, as StoreCurrent does for the values it isn't
  // changing.
  WlcdDnsList dns{3, {Address32(texts[0]), Address32(texts[1]), Address32(texts[2])}};
  wlcd_set_ip_config(0, 0, 0, &dns, nullptr, 0);
  // All three fields are written back, so the stored texts match the list just sent. The two
  // untouched servers are stored in their printable form.
  set_ChangeBlock(kNetworkSection, [&](uint8_t* b) {
    for (int i = 0; i < 3; ++i) {
      std::memset(b + kServerAt[i], 0, kServerText);
      std::memcpy(b + kServerAt[i], texts[i], strnlen(texts[i], kServerText));
    }
  });
}

// Sets the fixed address set in two places: as text in the store and as binary values in the
// running network. The same numbers stand in both halves, so a change to one must be made in the
// other.
void StaticDefaults() {
  wlcd_clear_ip_address();
  SaveText(blk::HEE_NETWORK_IPADDR, "10.0.0.21");
  SaveText(blk::HEE_NETWORK_GATEWAY, "10.0.0.1");
  SaveText(blk::HEE_NETWORK_NETMASK, "255.255.255.0");
  for (BlockName b : kServerBlocks) SaveText(b, "0.0.0.0");
  const uint8_t address[4] = {10, 0, 0, 21}, mask[4] = {255, 255, 255, 0}, gateway[4] = {10, 0, 0, 1};
  WlcdDnsList dns{3, {0, 0, 0}};
  wlcd_set_ip_config(Address32(address), Address32(mask), Address32(gateway), &dns, nullptr, 0);
}

// ---- The current profile's stores ------------------------------------------

void StoreCurrent(uint16_t a) {
  if (gv_sec_ConfigAccess.load() == kAccessBlocked) return;
  const size_t base = static_cast<size_t>(h323set::CurrentProfileIndex() % kProfileCount) * kProfileRecord;
  uint8_t addr[4];
  switch (a) {
    case 12: case 13: case 14: {
      set_ReadDottedAddress(set_FirstSlot(), addr);
      // Three 4-byte addresses follow each other from byte 83 of the record. For profile index 1
      // and a = 13 this gives 376 + 83 + 4 = 463.
      const size_t at = base + 83 + 4u * (a - 12u);
      set_ChangeBlock(blk::HEE_ORVEX_OTHER_PROF_INFO, [&](uint8_t* b) { std::memcpy(b + at, addr, 4); });
      const uint32_t v = Address32(addr);
      // Only the address just edited is passed on; the other two arguments are 0 and both list
      // pointers are null.
      wlcd_set_ip_config(a == 12 ? v : 0, a == 13 ? v : 0, a == 14 ? v : 0, nullptr, nullptr, 0);
      return;
    }
    case 15: case 16: {
      const char* text = set_FirstSlot();
      // Two adjacent 256-byte fields, 120 to 375 and 376 to 631. This 376 is an offset in another
      // block and has nothing to do with kProfileRecord.
      const size_t at = a == 15 ? 120 : 376;
      set_ChangeBlock(blk::HEE_ORVEX_ADV_SETTINGS, [&](uint8_t* b) {
        std::memset(b + at, 0, 256);
        // A text of 256 characters fills the field without a closing zero, so readers must limit
        // the length themselves.
        std::memcpy(b + at, text, strnlen(text, 256));
      });
      return;
    }
    case 17: case 18:
      set_ReadDottedAddress(set_FirstSlot(), addr);
      set_ChangeBlock(blk::HEE_ORVEX_ADV_SETTINGS, [&](uint8_t* b) {
        if (a == 17) {
          std::memcpy(b + 632, addr, 4);
          // The address for 17 is kept twice, at byte 632 and at the start of the block, and both
          // copies must change together.
          std::memcpy(b, addr, 4);
        } else {
          std::memcpy(b + 636, addr, 4);
        }
      });
      return;
    case 19: {
      const unsigned long v = std::strtoul(set_FirstSlot(), nullptr, 10);
      set_ChangeBlock(blk::HEE_ORVEX_ADV_SETTINGS, [&](uint8_t* b) {
        // Stored high byte first: 5060 becomes 19 and 196. Text that is no number stores 0, and
        // only the low 16 bits of a larger number are kept.
        b[640] = static_cast<uint8_t>(v >> 8);
        b[641] = static_cast<uint8_t>(v);
      });
      return;
    }
    default: return;
  }
}

// ---- Boxes and texts --------------------------------------------------------

constexpr uint16_t kTextLastBackup = 3154, kTextLastRestore = 3155, kTextNoRequest = 3156;
constexpr uint16_t kTextOnPc = 3205, kTextCertificates = 3088, kTextToUsb = 3211, kTextFromUsb = 3218;
constexpr int kSoftkeyBack = 15;
constexpr uint8_t kConfirmType = 1;
constexpr size_t kLastBackupAt = 641, kLastRestoreAt = 642;

// 0 shows the last backup, 1 the last restore; any higher number draws a box with no texts, only
// the back softkey.
void StateBox(uint16_t a) {
  if (a > 1) {
    Reg_Draw_Confirm(kConfirmType, nullptr, nullptr, 0, lk_get_sofk(kSoftkeyBack), 0, nullptr, 1);
    return;
  }
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(blk::HEE_ORVEX_BR_SETTINGS);
  // An unreadable block counts as state 0, which shows the no-request text.
  const uint8_t state = b != nullptr ? b[a == 0 ? kLastBackupAt : kLastRestoreAt] : 0;
  // The state texts are numbered in a row: states 0, 1 and 2 give 3156 to 3158, and every higher
  // value gives 3159.
  Reg_Draw_Confirm(kConfirmType, lk_get_text(a == 0 ? kTextLastBackup : kTextLastRestore), nullptr, 0,
                   lk_get_sofk(kSoftkeyBack), 0, lk_get_text(kTextNoRequest + (state < 3 ? state : 3)), 1);
}

// Joins translated fragments around fixed file names, so the word order is the same in every
// language. An unknown number returns before set_Show and leaves the edit buffer as it was.
void HelpText(uint16_t a) {
  const char* on_pc = lk_get_text(kTextOnPc);
  const char* to_usb = lk_get_text(kTextToUsb);
  const char* from_usb = lk_get_text(kTextFromUsb);
  char text[256];
  switch (a) {
    case 0:
      std::snprintf(text, sizeof text, "%s %s, %s %s", on_pc, "58xxsettings.txt", lk_get_text(kTextCertificates), to_usb);
      break;
    case 1:
      std::snprintf(text, sizeof text, "%s %s and %s %s", on_pc, prov_BackupDataFileName(), prov_BackupCallLogFileName(),
                    from_usb);
      break;
    case 2:
      std::snprintf(text, sizeof text, "%s %s, %s %s", on_pc, prov_BackupDataFileName(), prov_BackupCallLogFileName(),
                    to_usb);
      break;
    case 3: std::snprintf(text, sizeof text, "%s logfile_1.txt, logfile_2.txt %s", on_pc, from_usb); break;
    default: return;
  }
  set_Show(text);
}

// ---- About screen -----------------------------------------------------------

constexpr char kModel[] = "7Q42D01A";
constexpr BlockName kProductionSection = static_cast<BlockName>(0x1700);
constexpr size_t kSerialAt = 86, kSerialMax = 32;
constexpr size_t kGroupAt = 648;
constexpr uint16_t kTextModel = 3091, kTextSerial = 3092, kTextMac = 3005, kTextGroup = 359;

// Fills label and value for one line. For a number it doesn't know it writes neither, so the
// caller must set both beforehand, as AboutLine does.
void AboutValue(uint16_t a, uint16_t* label, char* value, size_t size) {
  switch (a) {
    case 0:
      *label = kTextModel;
      std::snprintf(value, size, "%s", kModel);
      return;
    case 1: {
      *label = kTextSerial;
      const uint8_t* p = hfd2_30ReadBlockNameInRamImage(kProductionSection);
      // One byte longer than the field and cleared, so a serial number of 32 characters still ends
      // in a zero and a missing block gives an empty text.
      char serial[kSerialMax + 1] = {};
      if (p != nullptr) set0_CopyPrintableText(serial, p + kSerialAt, static_cast<int>(kSerialMax));
      std::snprintf(value, size, "%s", serial);
      return;
    }
    case 3:
      *label = kTextMac;
      std::snprintf(value, size, "%02X:%02X:%02X:%02X:%02X:%02X", wlcd.mac[0], wlcd.mac[1], wlcd.mac[2], wlcd.mac[3],
                    wlcd.mac[4], wlcd.mac[5]);
      return;
    case 4: {
      *label = kTextGroup;
      const uint8_t* adv = hfd2_30ReadBlockNameInRamImage(blk::HEE_ORVEX_ADV_SETTINGS);
      // Two bytes, high byte first: 1 and 44 make 300. Without the block the group is shown as 0.
      const unsigned group = adv != nullptr ? static_cast<unsigned>(adv[kGroupAt] << 8 | adv[kGroupAt + 1]) : 0;
      std::snprintf(value, size, "%u", group);
      return;
    }
    default: return;
  }
}

void AboutLine(uint16_t a) {
  uint16_t label = 0;
  char value[64] = {};
  AboutValue(a, &label, value, sizeof value);
  // The order of drawing matters: this box covers rows 20 to 109, and the highlighted strip at
  // rows 43 to 60 lies inside it. Filling it later would wipe out the strip and both texts.
  FillBoxColorInvalid(0, 20, 128, 90, ListNormalColor);
  const char* text = label != 0 ? lk_get_text(label) : "";
  lk4_10WriteWindow1(2, 25, 124, 16, 4, text, static_cast<uint16_t>(std::strlen(text)), 0, 0, 0, 0);
  FillBoxColorInvalid(0, 43, 128, 18, ListActiveColor);
  lk4_10WriteWindow1(2, 45, 124, 16, 4, value, static_cast<uint16_t>(std::strlen(value)), 0, 0, 0, 0);
  lk4_InvalidateRect(0, 0, 128, 128, 0);
}

// ---- Status screens ------------------------------------------------------------

constexpr size_t kProfileEncryptionAt = 79;
constexpr uint16_t kTextEncryptionNone = 3116;
constexpr uint16_t kEncryptionKinds = 5;

// The format must hold exactly one conversion for an int. Results longer than 47 characters are
// cut.
std::string Format(const char* format, int value) {
  char text[48];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string EncryptionText() {
  const int p = h323set::CurrentProfileIndex();
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(static_cast<BlockName>(blk::HEE_PROFILE_1 + p % kProfileCount));
  if (b == nullptr) return "";
  const uint16_t kind = static_cast<uint16_t>(b[kProfileEncryptionAt] << 8 | b[kProfileEncryptionAt + 1]);
  // Kinds 0 to 4 map to the consecutive texts 3116 to 3120; any other stored value gives an empty
  // line instead of an unrelated text.
  return kind < kEncryptionKinds ? lk_get_text(static_cast<uint16_t>(kTextEncryptionNone + kind)) : "";
}

// Builds the lines without drawing, so set_StatusLines can return the same content that
// StatusScreen shows. Each line carries its own vertical position; an unknown screen gives an
// empty list.
std::vector<SetStatusLine> StatusLines(uint16_t a) {
  const HsCallControlServices& call = hs_Services<HsCallControlServices>();
  const int signal = gv_wifi_Rssi.load(), noise = gv_wifi_Noise.load();
  switch (a) {
    case 1: {
      // Only 0 and 2 are told apart here; every other coding is shown as G723.
      const int coding = call.CallMgr_ReceivedCoding();
      return {{26, coding == 0 ? "Received Codec : MULAW" : coding == 2 ? "Received Codec : G726" : "Received Codec : G723"},
              {42, Format("Packet Loss: %d", call.CallMgr_PacketLoss())},
              {58, Format("Packet. Delay: %d", call.CallMgr_PacketizationDelay())},
              {74, Format("1-Way Net. Delay: %d", call.CallMgr_NetworkDelay())},
              {90, Format("Net. Jit. Delay: %d", call.CallMgr_JitterDelay())}};
    }
    case 2:
      return {{26, "- SSID:"},
              {36, " " + CurrentSsid()},
              {56, Format("- Comms quality: %d", signal - noise)},
              {76, Format("- Signal level: %d", signal)},
              {96, Format("- Noise level: %d", noise)}};
    case 3: {
      // Starts as zeros, so the address line reads 00:00:00:00:00:00 if the call fills nothing in.
      uint8_t bssid[6] = {};
      wlc_get_bssid(bssid);
      char mac[24];
      std::snprintf(mac, sizeof mac, "%02X:%02X:%02X:%02X:%02X:%02X", bssid[0], bssid[1], bssid[2], bssid[3], bssid[4],
                    bssid[5]);
      return {{26, "- SSID:"},
              {36, CurrentSsid()},
              {48, "- Encryption mode:"},
              {58, EncryptionText()},
              {70, Format("- Comms quality: %d", signal - noise)},
              {82, "- MAC address:"},
              {92, mac}};
    }
    default: return {};
  }
}

// Screens 1 to 3 on the cleared list area; the whole screen refreshed.
void StatusScreen(uint16_t a) {
  const std::vector<SetStatusLine> lines = StatusLines(a);
  // An unknown screen keeps what is already drawn: the area is cleared only when there are lines
  // to replace it.
  if (!lines.empty()) {
    FillBoxColorInvalid(0, 20, 128, 90, ListNormalColor);
    for (const SetStatusLine& l : lines) {
      lk4_10WriteWindow1(2, static_cast<uint16_t>(l.y), 126, 18, 4, l.text.c_str(),
                         static_cast<uint16_t>(l.text.size()), 0, 0, 0, 0);
    }
  }
  lk4_InvalidateRect(0, 0, 128, 128, 0);
}

void DbmText() {
  FillBoxColorInvalid(0, 20, 128, 90, ListNormalColor);
  lk4_10WriteWindow1(64, 23, 60, 42, 4, "dBm", 3, 0, 0, 0, 0);
}

}  // namespace

// The opcode decides. The normal order is 279 to build the list, 281 to remember the selected
// entry and 280 to show its details. Any other opcode routed here stores the selection in
// scan_second.
void set_TaskScan(const MccRecord* r) {
  switch (r->v_attrib2) {
    case 279: ScanList(); return;
    case 280: ScanDetails(); return;
    case 281: gs_set.task280 = static_cast<uint8_t>(GetSelectedIndex()); return;
    default: gs_set.scan_second = static_cast<uint8_t>(GetSelectedIndex()); return;
  }
}

// Entry points for the dispatcher's table. Where a task has variants, v_attrib3 of the record
// selects one.
void set_TaskNameServerEntry(const MccRecord*) { NameServerEntry(); }
void set_TaskStaticDefaults(const MccRecord*) { StaticDefaults(); }
void set_TaskCurrentProfileStore(const MccRecord* r) { StoreCurrent(r->v_attrib3); }
void set_TaskBackupStateBox(const MccRecord* r) { StateBox(r->v_attrib3); }
void set_TaskHelpText(const MccRecord* r) { HelpText(r->v_attrib3); }
void set_TaskDbmText(const MccRecord*) { DbmText(); }
void set_TaskAboutLine(const MccRecord* r) { AboutLine(r->v_attrib3); }
void set_TaskStatusScreen(const MccRecord* r) { StatusScreen(r->v_attrib3); }

void set_AboutValue(uint16_t line, uint16_t* label, char* value, size_t size) { AboutValue(line, label, value, size); }
std::vector<SetStatusLine> set_StatusLines(uint16_t screen) { return StatusLines(screen); }
