// The settings task's call-server, logging and Wi-Fi profile operations:
// the call-server parameters of section 0x23, the system log's levels, the
// three profiles and their IP records, the country list and the
// certificates. Keys and passwords are never put into the edit buffer.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/lk_menu.h"
#include "handset_app/MMI/settings/set0_block.h"
#include "handset_app/MMI/settings/set0_reset.h"
#include "handset_app/MMI/settings/set0_task.h"
#include "handset_app/MMI/settings/set0if.h"
#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/callsettings/h323_items.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/PROT/spv/wifi/wifi_services.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/settings/set0_small.h"
#include "handset_app/settings/set0_wifi.h"
#include "handset_app/settings/set1eep.h"
#include "handset_app/syslog/syslog.h"
#include "handset_app/wlconfigd/wlcd.h"
#include "platform/fs/root_fs.h"

namespace {

namespace blk = eep::block;

constexpr const char* kIdent = "MMI SETTINGS";
constexpr int kInfoLevel = 6;
// Stops the profile writes of operations 293 and 294. The operations that show profile fields do
// not test it.
constexpr uint8_t kAccessBlocked = 1;
// Size of one profile's part of HEE_ORVEX_OTHER_PROF_INFO, so profile 2 starts at byte 752. Within
// a record the fields adjoin: three addresses from 83, three name servers from 95, a 256-byte text
// from 107 and a flag byte at 363.
constexpr size_t kProfileRecord = 376;
constexpr size_t kRemoteLevelAt = 654, kLocalLevelAt = 676, kRemoteServerAt = 636;
constexpr size_t kCountryAt = 659, kCountrySize = 3;
constexpr size_t kDottedSize = 16;
constexpr size_t kNameServersAt = 95;
constexpr size_t kIpsecTextMax = 999;
// The numbered mark is a base to which the row is added, giving 61, 62 and 63 for the three
// profiles.
constexpr uint8_t kMarkCurrent = 44, kMarkOther = 45, kMarkNumbered = 61;
constexpr uint8_t kMarkNoCertificate = 245;
// The index occupies the last four bytes of the message, 48 to 51, so size and offset must change
// together.
constexpr uint16_t kSelectMessageSize = 52;
constexpr size_t kSelectIndexAt = 48;
constexpr uint8_t kProfileCount = 3;

uint8_t Low(uint16_t v) { return static_cast<uint8_t>(v & 0xFF); }
bool Blocked() { return gv_sec_ConfigAccess.load() == kAccessBlocked; }
// Not the opposite of Blocked(): an access level that is neither value may still write profiles
// but cannot store parameters 22 and 23 or the country.
bool Full() { return gv_sec_ConfigAccess.load() == kSetAccessFull; }

// Empty or non-numeric text gives 0, which callers store like a typed 0. The range is not checked
// here; PutBe cuts the value to the field's width.
uint32_t Typed() { return static_cast<uint32_t>(std::strtoul(set_FirstSlot(), nullptr, 10)); }

// Numbers lie in the blocks with the high byte first, whatever the processor's order: bytes 01 F4
// give 500.
uint32_t Be(const uint8_t* b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | b[at + static_cast<size_t>(i)];
  return v;
}
// Fills the field from its last byte backwards and drops what does not fit: 70000 written to two
// bytes is stored as 4464.
void PutBe(uint8_t* b, size_t at, int bytes, uint32_t v) {
  for (int i = bytes - 1; i >= 0; --i) {
    b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v);
    v >>= 8;
  }
}

// A number field of a call-settings block: block, offset, width in bytes.
struct NumberField {
  uint16_t parameter;
  BlockName block;
  uint16_t at;
  uint8_t bytes;
};
// Fields whose value is typed in decimal. Showing and storing both scan this table, so an entry
// added here works in both directions.
constexpr NumberField kTypedNumbers[] = {
    {21, blk::HEE_ORVEX_ADV_SETTINGS, 648, 2},      {25, blk::HEE_ORVEX_H323_SETTINGS, 0, 2},
    {26, blk::HEE_ORVEX_H323_SETTINGS, 2, 4},       {27, blk::HEE_ORVEX_H323_SETTINGS, 6, 2},
    {28, blk::HEE_ORVEX_H323_SETTINGS, 8, 2},       {29, blk::HEE_ORVEX_OTHER_SCRIPT_PARAM, 274, 2},
    {30, blk::HEE_ORVEX_OTHER_SCRIPT_PARAM, 276, 2}, {31, blk::HEE_ORVEX_H323_SETTINGS, 10, 2},
    {32, blk::HEE_ORVEX_H323_SETTINGS, 12, 2},      {33, blk::HEE_ORVEX_H323_SETTINGS, 14, 2},
    {34, blk::HEE_ORVEX_H323_SETTINGS, 36, 2},
};
// Fields whose new value comes from the request's v_attrib4 rather than from typed text. Only the
// store path scans them, so the show request has no answer for these parameters.
struct ValueField {
  uint16_t parameter;
  BlockName block;
  uint16_t at;
  uint8_t bytes;
  bool backup;  // the backup pending flag follows the change
};
// The parameter numbers must stay distinct across the three tables and the switch in the store
// function, because the first match ends the search and would hide a later one.
constexpr ValueField kOperandValues[] = {
    {0, blk::HEE_ORVEX_CALL_SETTINGS, 6, 2, true},   {1, blk::HEE_ORVEX_CALL_SETTINGS, 8, 2, false},
    {2, blk::HEE_ORVEX_CALL_SETTINGS, 10, 2, false}, {3, blk::HEE_ORVEX_SCREEN_SETTINGS, 2, 1, false},
    {4, blk::HEE_ORVEX_SCREEN_SETTINGS, 3, 1, false}, {5, blk::HEE_ORVEX_SOUND_SETTINGS, 1, 2, true},
    {6, blk::HEE_ORVEX_SOUND_SETTINGS, 3, 2, true},  {7, blk::HEE_ORVEX_APP_SETTINGS, 0, 2, true},
    {8, blk::HEE_ORVEX_APP_SETTINGS, 2, 2, false},   {9, blk::HEE_ORVEX_APP_SETTINGS, 4, 2, true},
    {10, blk::HEE_ORVEX_APP_SETTINGS, 6, 2, true},   {11, blk::HEE_ORVEX_ADV_SETTINGS, 643, 1, false},
    {20, blk::HEE_ORVEX_ADV_SETTINGS, 642, 1, false}, {36, blk::HEE_ORVEX_BR_SETTINGS, 640, 1, false},
    {43, blk::HEE_ORVEX_CALL_SETTINGS, 13, 1, false},
};
// The size is the whole width of the field in the block. A text that fills it exactly is stored
// without a terminator, so readers must bound their copy by the size.
struct TextField {
  uint16_t parameter;
  BlockName block;
  uint16_t at;
  uint16_t size;
};
// The four HEE_ORVEX_BR_SETTINGS texts lie back to back at 0, 256, 512 and 576 and end at 640,
// where the one-byte parameter 36 begins. Widening one would overwrite its neighbour.
constexpr TextField kTexts[] = {
    {35, blk::HEE_ORVEX_H323_SETTINGS, 38, 128}, {37, blk::HEE_ORVEX_BR_SETTINGS, 0, 256},
    {38, blk::HEE_ORVEX_BR_SETTINGS, 256, 256},  {39, blk::HEE_ORVEX_BR_SETTINGS, 512, 64},
    {40, blk::HEE_ORVEX_BR_SETTINGS, 576, 64},
};
constexpr uint16_t kBackupPassword = 40;

// The zeroed 260-byte buffer exceeds the largest field shown through here, 256 bytes, so the text
// is terminated even when the field is full. A larger size would be cut to 259.
void ShowText(BlockName block, size_t at, size_t size) {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(block);
  if (b == nullptr) return;
  char text[260] = {};
  std::memcpy(text, b + at, size < sizeof text ? size : sizeof text - 1);
  set_Show(text);
}

// A text longer than the field is refused, not shortened, and the block stays as it was. Clearing
// the whole field first removes the tail of a longer old text.
bool StoreText(BlockName block, size_t at, size_t size) {
  const char* text = set_FirstSlot();
  const size_t n = std::strlen(text);
  if (n > size) return false;
  return set_ChangeBlock(block, [&](uint8_t* b) {
    std::memset(b + at, 0, size);
    std::memcpy(b + at, text, n);
  });
}

void ShowAddress(const uint8_t* b) {
  char text[20];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
  set_Show(text);
}

// The profile blocks are consecutive, and the remainder keeps the choice among the three: p = 4
// selects the same block as p = 1.
BlockName ProfileBlock(uint8_t p) { return static_cast<BlockName>(blk::HEE_PROFILE_1 + p % kProfileCount); }

// The selected one of a profile's three name servers from slot 0, applied
// to the interface with the other two; nothing when it does not change.
void StoreProfileNameServer(size_t base) {
  const uint8_t index = gs_set.profile_dns;
  // Operation 295 stores the selected row without a limit, so the index has to be checked before
  // it addresses the array of three.
  if (index > 2) {
    orvex_syslog(kIdent, kInfoLevel, "DNS write index overflow[%d]\n", index);
    return;
  }
  const uint8_t* rec = hfd2_30ReadBlockNameInRamImage(blk::HEE_ORVEX_OTHER_PROF_INFO);
  if (rec == nullptr) return;
  uint8_t servers[3][4];
  // A local copy of all three servers is needed because the interface call takes the full list
  // even though one entry changes.
  std::memcpy(servers, rec + base + kNameServersAt, sizeof servers);
  uint8_t typed[4];
  set_ReadDottedAddress(set_FirstSlot(), typed);
  char now[kDottedSize + 4], next[kDottedSize + 4];
  const uint8_t* s = servers[index];
  std::snprintf(now, sizeof now, "%d.%d.%d.%d", s[0], s[1], s[2], s[3]);
  std::snprintf(next, sizeof next, "%d.%d.%d.%d", typed[0], typed[1], typed[2], typed[3]);
  // Both addresses were formatted by the same pattern, so equal text means equal bytes. Leaving
  // here avoids setting the interface and writing the block for an unchanged server.
  if (std::strncmp(now, next, kDottedSize) == 0) return;
  std::memcpy(servers[index], typed, 4);
  WlcdDnsList dns{3, {}};
  for (int i = 0; i < 3; ++i) std::memcpy(&dns.address[i], servers[i], 4);  // network order
  wlcd_set_ip_config(0, 0, 0, &dns, nullptr, 0);
  // The whole list of three is written back, 12 bytes from offset 95 of the profile's record; with
  // index 1 the new address lands at 99 to 102.
  set_ChangeBlock(blk::HEE_ORVEX_OTHER_PROF_INFO,
                  [&](uint8_t* b) { std::memcpy(b + base + kNameServersAt, servers, sizeof servers); });
}

char g_profile_names[kProfileCount][33];
// Each name is a separate RTK memory block owned by this array. It stays allocated while the list
// is in use and is released when the country list is next built.
char* g_country_names[set0::kWifiCountryCount] = {};

}  // namespace

// Restarts the log daemon from the levels stored in the block, so a caller must store a new level
// before calling. The argument affects only whether switching remote logging off is logged.
void set_ApplyLogging(bool remote_change) {
  const uint8_t* adv = hfd2_30ReadBlockNameInRamImage(blk::HEE_ORVEX_ADV_SETTINGS);
  if (adv == nullptr) return;
  const int remote = adv[kRemoteLevelAt];
  // Stored levels are one above the daemon's, with 0 kept apart as a separate setting. For the
  // local level, stored 0 and 1 both give 0, and stored 7 gives 6.
  const int local = adv[kLocalLevelAt] == 0 ? 0 : adv[kLocalLevelAt] - 1;
  // The lines are logged once the daemon runs with the new levels, so that
  // they reach the remote server too.
  if (remote == 0) {
    SyslogdRestart(local, 0, nullptr);
    if (remote_change) orvex_syslog(kIdent, kInfoLevel, "Remote logging (syslogd) is set to disable...");
    return;
  }
  char server[20];
  std::snprintf(server, sizeof server, "%d.%d.%d.%d", adv[kRemoteServerAt], adv[kRemoteServerAt + 1],
                adv[kRemoteServerAt + 2], adv[kRemoteServerAt + 3]);
  // The remote level is at least 1 here because 0 has already returned, so the subtraction cannot
  // go negative.
  SyslogdRestart(local, remote - 1, server);
  orvex_syslog(kIdent, kInfoLevel, "Remote logging (syslogd) is set to level [%d]...", remote - 1);
  orvex_syslog(kIdent, kInfoLevel, "Remote log server is %s...", server);
}

void set_TaskCallServerShow(const MccRecord* r) {
  const uint16_t a = r->v_attrib3;
  if (a == 17) {
    const uint8_t* b = hfd2_30ReadBlockNameInRamImage(blk::HEE_ORVEX_ADV_SETTINGS);
    if (b != nullptr) ShowAddress(b);
    return;
  }
  // This test must come before the table search: parameter 40 is also in kTexts, and the search
  // would put the password into the edit buffer.
  if (a == kBackupPassword) {
    lk3_0InitEditBuffer();
    return;
  }
  for (const NumberField& f : kTypedNumbers) {
    if (f.parameter != a) continue;
    const uint8_t* b = hfd2_30ReadBlockNameInRamImage(f.block);
    if (b == nullptr) return;
    // Sixteen bytes are enough for the widest field, four bytes, whose largest value 4294967295
    // has ten digits.
    char text[16];
    std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(Be(b, f.at, f.bytes)));
    set_Show(text);
    return;
  }
  for (const TextField& f : kTexts) {
    if (f.parameter == a) return ShowText(f.block, f.at, f.size);
  }
}

// Looks the parameter up in the operand table, then the typed numbers, then the texts; the switch
// handles the remaining ones that need an access check, a selected row or a follow-up action. An
// unknown parameter changes nothing.
void set_TaskCallServerStore(const MccRecord* r) {
  const uint16_t a = r->v_attrib3;
  const uint32_t att4 = r->v_attrib4;
  for (const ValueField& f : kOperandValues) {
    if (f.parameter != a) continue;
    bool changed = false;
    set_ChangeBlock(f.block, [&](uint8_t* b) {
      // The old value has to be compared before PutBe overwrites it. The result leaves the
      // callback through the captured variable, which stays false if the callback does not run.
      changed = Be(b, f.at, f.bytes) != att4;
      PutBe(b, f.at, f.bytes, att4);
    });
    if (f.backup) set1::gv_set_BackupPending = changed ? 1 : 0;
    return;
  }
  for (const NumberField& f : kTypedNumbers) {
    if (f.parameter != a) continue;
    const uint32_t v = Typed();
    set_ChangeBlock(f.block, [&](uint8_t* b) { PutBe(b, f.at, f.bytes, v); });
    return;
  }
  for (const TextField& f : kTexts) {
    if (f.parameter == a) {
      StoreText(f.block, f.at, f.size);
      return;
    }
  }
  switch (a) {
    // Parameters 22 and 23 are two-byte values at 650 and 652, taken from the operand. In this
    // function they alone require full access.
    case 22: case 23:
      if (!Full()) return;
      set_ChangeBlock(blk::HEE_ORVEX_ADV_SETTINGS, [&](uint8_t* b) { PutBe(b, a == 22 ? 650 : 652, 2, att4); });
      return;
    case 24: case 41: {
      const uint8_t level = static_cast<uint8_t>(GetSelectedIndex());
      // The level goes into the block first because set_ApplyLogging reads both levels from there.
      // Parameter 24 is the remote level and 41 the local one.
      set_ChangeBlock(blk::HEE_ORVEX_ADV_SETTINGS,
                      [&](uint8_t* b) { b[a == 24 ? kRemoteLevelAt : kLocalLevelAt] = level; });
      set_ApplyLogging(a == 24);
      return;
    }
    // Kept in the shared task state only; no block is changed.
    case 42: gs_set.net_byte = Low(r->v_attrib4); return;
    default: return;
  }
}

void set_TaskProfile(const MccRecord* r) {
  const uint16_t a = r->v_attrib3;
  // The remainder limits the shared selection to 0 to 2 before it is used for a block or a record
  // offset.
  const uint8_t p = gs_set.profile % kProfileCount;
  switch (r->v_attrib2) {
    case 287: {
      SetListItem* items = set_NewListItems(kSetListProfiles, kProfileCount);
      if (items == nullptr) return;
      static SetListRecord record{};
      record = SetListRecord{kProfileCount, 0, items};
      const int current = h323set::CurrentProfileIndex();
      for (uint8_t i = 0; i < kProfileCount; ++i) {
        const uint8_t* b = hfd2_30ReadBlockNameInRamImage(ProfileBlock(i));
        std::memset(g_profile_names[i], 0, sizeof g_profile_names[i]);
        // The name takes 32 bytes at offset 12 and may fill them, so the zeroed thirty-third byte
        // ends it. A missing block leaves the name empty and leads to the substitute text.
        if (b != nullptr) std::memcpy(g_profile_names[i], b + 12, 32);
        if (g_profile_names[i][0] == '\0') std::snprintf(g_profile_names[i], sizeof g_profile_names[i], "No name");
        items[i].text = g_profile_names[i];
        // The current profile has mark 44. The others get 45 when v_attrib3 is 0, otherwise a mark
        // by position: with profile 1 current the rows carry 61, 44 and 63.
        items[i].mark = i == current ? kMarkCurrent : a != 0 ? static_cast<uint8_t>(kMarkNumbered + i) : kMarkOther;
      }
      lk3_9WritePointer(&record);
      return;
    }
    case 288: gs_set.profile = static_cast<uint8_t>(GetSelectedIndex() % kProfileCount); return;
    case 291:
      switch (a) {
        case 0: return ShowText(ProfileBlock(p), 12, 32);
        case 1: return ShowText(ProfileBlock(p), 44, 33);
        case 9: return ShowText(ProfileBlock(p), 180, 81);
        default: lk3_0InitEditBuffer(); return;  // the key (6) and the secret at 290 (10) are not shown
      }
    case 293: {
      if (Blocked()) return;
      const BlockName block = ProfileBlock(p);
      // The field widths follow the block's layout: the name ends at 44 where the next text
      // starts, and that one ends at 77 where the two-byte values begin. A wider size would run
      // into the following field.
      switch (a) {
        case 0: StoreText(block, 12, 32); return;
        case 1: StoreText(block, 44, 33); return;
        case 6: StoreText(block, 85, 64); return;
        case 9: StoreText(block, 180, 81); return;
        case 10: StoreText(block, 290, 81); return;
        default: break;
      }
      const uint16_t selected = GetSelectedIndex();
      struct Set {
        uint16_t sub;
        uint16_t at;
        uint8_t bytes;
        uint32_t value;
      };
      // The table is built per request because its values come from the request. Subs 2 and 3
      // store the operand, the others the selected row: sub 4 with row 2 writes 00 02 at 81.
      const Set kSets[] = {{2, 83, 2, r->v_attrib4}, {3, 77, 2, r->v_attrib4}, {4, 81, 2, selected},
                           {5, 79, 2, selected},     {7, 164, 2, selected},    {19, 261, 1, selected}};
      for (const Set& s : kSets) {
        if (s.sub == a) {
          set_ChangeBlock(block, [&](uint8_t* b) { PutBe(b, s.at, s.bytes, s.value); });
          return;
        }
      }
      return;
    }
    case 294: {
      if (Blocked()) return;
      const size_t base = static_cast<size_t>(p) * kProfileRecord;
      switch (a) {
        case 8: StoreText(blk::HEE_ORVEX_OTHER_PROF_INFO, base, 81); return;
        case 16: StoreText(blk::HEE_ORVEX_OTHER_PROF_INFO, base + 107, 256); return;
        case 11:
          set_ChangeBlock(blk::HEE_ORVEX_OTHER_PROF_INFO, [&](uint8_t* b) { PutBe(b, base + 81, 2, r->v_attrib4); });
          return;
        case 12: case 13: case 14: {
          uint8_t addr[4];
          set_ReadDottedAddress(set_FirstSlot(), addr);
          // Subs 12, 13 and 14 map to three consecutive four-byte addresses at 83, 87 and 91. For
          // profile 1, sub 13 gives 376 + 83 + 4 = 463.
          const size_t at = base + 83 + 4u * (a - 12u);
          set_ChangeBlock(blk::HEE_ORVEX_OTHER_PROF_INFO, [&](uint8_t* b) { std::memcpy(b + at, addr, 4); });
          return;
        }
        case 15: StoreProfileNameServer(base); return;
        case 18:
          set_ChangeBlock(blk::HEE_ORVEX_OTHER_PROF_INFO, [&](uint8_t* b) { b[base + 363] = Low(r->v_attrib4); });
          orvex_syslog(kIdent, kInfoLevel,
                       r->v_attrib4 != 0 ? "Encryption key is saved as HEX format" : "Encryption key is saved as ASCII format");
          return;
        default: return;
      }
    }
    case 296:
      std::memset(gs_set.profile_text, 0, sizeof gs_set.profile_text);
      // The copy stops one byte short of the buffer, which was just zeroed, so a longer text is
      // cut and still terminated.
      std::memcpy(gs_set.profile_text, set_FirstSlot(), strnlen(set_FirstSlot(), sizeof gs_set.profile_text - 1));
      return;
    case 297:
      // The text must be shown before it is wiped. It can therefore be fetched once; a second
      // request finds it empty.
      set_Show(gs_set.profile_text);
      std::memset(gs_set.profile_text, 0, sizeof gs_set.profile_text);
      return;
    default: {  // 298
      // The user types the number from 1 on, while the message carries it from 0. Typed 3 sends 2;
      // empty text, 0 or 12 fall outside 0 to 8 and send 0.
      const long n = std::strtol(set_FirstSlot(), nullptr, 10) - 1;
      auto* m = static_cast<uint8_t*>(RtkGetMemory(kSelectMessageSize));
      if (m == nullptr) return;
      // Only the part behind the header is cleared; the header itself is not filled in here.
      std::memset(m + sizeof(RtkMessage), 0, kSelectMessageSize - sizeof(RtkMessage));
      const uint32_t index = (n >= 0 && n <= 8) ? static_cast<uint32_t>(n) : 0;
      std::memcpy(m + kSelectIndexAt, &index, sizeof index);
      if (Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMI), RtkAddress(0, PID_WIFI), APPI_NET_WIFI_PROFILE_SELECT_REQ, m) !=
          RtkOk) {
        // After a successful send the message is no longer this function's to release. It is freed
        // here only when sending failed.
        RtkReleaseMemory(m);
      }
      return;
    }
  }
}

void set_TaskCountry(const MccRecord* r) {
  switch (r->v_attrib2) {
    case 277: {
      // Operation 305 stores the selected row unchecked, so the index is tested here before it is
      // used on the country table.
      if (!Full() || gs_set.country >= set0::kWifiCountryCount) return;
      // The third byte stays zero, so copying all three bytes writes the two-letter code together
      // with its terminator.
      char code[kCountrySize] = {};
      std::memcpy(code, set0::kWifiCountries[gs_set.country].code, 2);
      set_ChangeBlock(blk::HEE_ORVEX_ADV_SETTINGS, [&](uint8_t* b) { std::memcpy(b + kCountryAt, code, kCountrySize); });
      return;
    }
    case 305: gs_set.country = static_cast<uint8_t>(GetSelectedIndex()); return;
    default: {
      // The names of the previous list are released before new ones are allocated. Clearing the
      // pointers matters because the function may return early below, and the next call would
      // otherwise release them twice.
      for (auto& n : g_country_names) {
        if (n != nullptr) RtkReleaseMemory(n);
        n = nullptr;
      }
      SetListItem* items = set_NewListItems(kSetListCountries, set0::kWifiCountryCount);
      if (items == nullptr) return;
      char code[kCountrySize + 1] = {};
      std::memcpy(code, hfd2_30ReadBlockNameInRamImage(blk::HEE_ORVEX_ADV_SETTINGS) + kCountryAt, kCountrySize);
      int configured = set0_FindWifiCountryIndex(code);
      // A stored code that matches no country selects the first row, so the index is valid for the
      // record and the mark.
      if (configured < 0 || configured >= set0::kWifiCountryCount) configured = 0;
      static SetListRecord record{};
      record = SetListRecord{static_cast<uint16_t>(set0::kWifiCountryCount), static_cast<uint16_t>(configured), items};
      for (int i = 0; i < set0::kWifiCountryCount; ++i) {
        const char* name = set0::kWifiCountries[i].name;
        const size_t n = strnlen(name, 32);
        // Names are limited to 32 characters, and the extra byte holds the terminator written
        // below.
        g_country_names[i] = static_cast<char*>(RtkGetMemory(static_cast<uint16_t>(n + 1)));
        if (g_country_names[i] != nullptr) {
          std::memcpy(g_country_names[i], name, n);
          g_country_names[i][n] = '\0';
        }
        // If memory ran out for one name, its row shows an empty text instead of a null pointer
        // and the rest of the list is still built.
        items[i].text = g_country_names[i] != nullptr ? g_country_names[i] : "";
        items[i].mark = i == configured ? 1 : 0;
      }
      lk3_9WritePointer(&record);
      return;
    }
  }
}

void set_TaskCertificates(const MccRecord* r) {
  if (r->v_attrib2 == 316) {
    // Certificate numbers run from 1 to 3 while profiles run from 0 to 2, so profile 0 deletes set
    // 1.
    set_DeleteCertificates(static_cast<uint8_t>(gs_set.profile % kProfileCount + 1));
    return;
  }
  static char names[kProfileCount][24];
  SetListItem* items = set_NewListItems(kSetListCertificates, kProfileCount);
  if (items == nullptr) return;
  static SetListRecord record{};
  record = SetListRecord{kProfileCount, 0, items};
  uint8_t found = 0;
  for (uint8_t i = 0; i < kProfileCount; ++i) {
    char path[48];
    std::snprintf(path, sizeof path, "/data/certs/cacert%d.pem", i + 1);
    struct stat st {};
    // Only the presence of the file is tested, not its contents. Row 0 stands for cacert1.pem.
    if (plat::fs::Stat(path, &st) == 0) {
      std::snprintf(names[i], sizeof names[i], "cacert%d.pem", i + 1);
      items[i].mark = 0;
      ++found;
    } else {
      std::snprintf(names[i], sizeof names[i], "No certification");
      items[i].mark = kMarkNoCertificate;
    }
    items[i].text = names[i];
  }
  // Despite its name, the field receives the number of files found, not a position: with files 1
  // and 3 present it becomes 2.
  gs_set.cert_slot = found;
  lk3_9WritePointer(&record);
}

void set_TaskProfileIp(const MccRecord* r) {
  const uint16_t a = r->v_attrib3;
  const uint8_t* rec = hfd2_30ReadBlockNameInRamImage(blk::HEE_ORVEX_OTHER_PROF_INFO);
  // The block is needed for most of the operations below, but a missing one ends all of them,
  // including the selection in 295.
  if (rec == nullptr) return;
  const size_t base = static_cast<size_t>(gs_set.profile % kProfileCount) * kProfileRecord;
  switch (r->v_attrib2) {
    case 289: {
      static char servers[3][kDottedSize];
      SetListItem* items = set_NewListItems(kSetListProfileServers, 3);
      if (items == nullptr) return;
      for (size_t i = 0; i < 3; ++i) {
        const uint8_t* b = rec + base + 95 + 4 * i;
        std::snprintf(servers[i], sizeof servers[i], "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
        items[i].text = servers[i];
      }
      static SetListRecord record{};
      record = SetListRecord{3, 0, items};
      lk3_9WritePointer(&record);
      return;
    }
    case 290: {
      const uint8_t* b = hfd2_30ReadBlockNameInRamImage(ProfileBlock(gs_set.profile));
      char name[33] = {};
      if (b != nullptr) std::memcpy(name, b + 12, 32);
      CopyMenuTextTitle(name[0] != '\0' ? name : "No name", 4);
      return;
    }
    case 292:
      switch (a) {
        case 8: return ShowText(blk::HEE_ORVEX_OTHER_PROF_INFO, base, 81);
        case 12: case 13: case 14: return ShowAddress(rec + base + 83 + 4u * (a - 12u));
        case 15:
          // The selection from 295 can be any row value, so anything above 2 shows nothing rather
          // than reading past the three servers.
          if (gs_set.profile_dns < 3) ShowAddress(rec + base + 95 + 4u * gs_set.profile_dns);
          return;
        case 16: return ShowText(blk::HEE_ORVEX_OTHER_PROF_INFO, base + 107, 256);
        default: return;
      }
    case 295: gs_set.profile_dns = static_cast<uint8_t>(GetSelectedIndex()); return;
    default: {  // 299: the current profile
      // Uses the profile in force, not the one selected in gs_set.profile. Subs 12 to 14 read its
      // record, while 15 and 17 to 19 read settings in HEE_ORVEX_ADV_SETTINGS that do not depend
      // on the profile.
      const size_t current = static_cast<size_t>(h323set::CurrentProfileIndex() % kProfileCount) * kProfileRecord;
      const uint8_t* adv = hfd2_30ReadBlockNameInRamImage(blk::HEE_ORVEX_ADV_SETTINGS);
      if (adv == nullptr) return;
      char text[16];
      switch (a) {
        case 12: case 13: case 14: return ShowAddress(rec + current + 83 + 4u * (a - 12u));
        case 15: return ShowText(blk::HEE_ORVEX_ADV_SETTINGS, 120, 256);
        case 17: return ShowAddress(adv + 632);
        case 18: return ShowAddress(adv + kRemoteServerAt);
        case 19:
          std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(Be(adv, 640, 2)));
          return set_Show(text);
        default: return;
      }
    }
  }
}

void set_TaskNameServers(const MccRecord* r) {
  static const BlockName kServers[3] = {blk::HEE_NETWORK_PRIMARY_DNS, blk::HEE_NETWORK_SECONDARY_DNS,
                                        blk::HEE_NETWORK_TERTIARY_DNS};
  // These blocks hold the servers as text of up to 64 bytes, unlike the four-byte addresses in the
  // profile records; the sixty-fifth byte keeps a full text terminated.
  static char texts[3][65];
  switch (r->v_attrib2) {
    case 270: {
      SetListItem* items = set_NewListItems(kSetListNameServers, 3);
      if (items == nullptr) return;
      for (int i = 0; i < 3; ++i) {
        std::memset(texts[i], 0, sizeof texts[i]);
        const uint8_t* b = hfd2_30ReadBlockNameInRamImage(kServers[i]);
        if (b != nullptr) std::memcpy(texts[i], b, 64);
        items[i].text = texts[i];
      }
      static SetListRecord record{};
      record = SetListRecord{3, 0, items};
      lk3_9WritePointer(&record);
      return;
    }
    case 271: gs_set.name_server = static_cast<uint8_t>(GetSelectedIndex()); return;
    default:
      // Guards the array of three, since the row stored by 271 is not limited there.
      if (gs_set.name_server < 3) ShowText(kServers[gs_set.name_server], 0, 64);
      return;
  }
}

void set_TaskIpsec(const MccRecord* r) {
  if (r->v_attrib2 == 252) {
    // Holds 999 characters and a terminator; the full buffer size is passed as the limit for
    // reading.
    char text[kIpsecTextMax + 1] = {};
    wifi_ReadIpsecConf(text, sizeof text);
    set_Show(text);
    return;
  }
  // For operations other than 252, v_attrib3 selects the action: 0 flushes the policies, 1 writes
  // the typed text as the configuration, and other values do nothing.
  if (r->v_attrib3 == 0) wifi_FlushIpsecPolicies();
  else if (r->v_attrib3 == 1) wifi_WriteIpsecConf(set_FirstSlot());
}

void set_TaskAdhocRestart(const MccRecord*) {
  wifi_StartAdhoc(nullptr);
  RefreshSIPReg();
}
