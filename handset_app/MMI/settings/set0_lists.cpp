// The settings task's list entries of the network side: the remembered
// Wi-Fi networks with their keys, the test call list and the H.323 tables.
// A stored key is never shown.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/lk_menu.h"
#include "handset_app/MMI/settings/set0_task.h"
#include "handset_app/MMI/settings/set0if.h"
#include "handset_app/MMI/settings/set_neighbours.h"
#include "handset_app/callsettings/h323_items.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/settings/set0_wifi.h"
#include "handset_app/settings/set1_server.h"
#include "handset_app/uitexts/lk_texts.h"

namespace {

namespace blk = eep::block;

// Sentinel for g_slot_mode, which otherwise holds a selected list index. With it set, operation
// 178 saves name, kind and key together; without it, only the key of the selected slot changes.
constexpr uint16_t kNewNetwork = 255;
constexpr size_t kShortKey = 13;
constexpr uint8_t kPrivacyShortKey = 1;
constexpr size_t kSsidText = 50;
constexpr uint8_t kTestRows = 20;
constexpr size_t kTestNumber = 16;
constexpr uint8_t kTableRows = 10;
constexpr size_t kRowText = 16;
constexpr uint8_t kServerParamOwnNumber = 13;
constexpr size_t kOwnNumberBytes = 16;
constexpr BlockName kTimerTable = blk::HEE_SETTING_SIP_TIMER_PARAM;
constexpr BlockName kJitterTable = blk::HEE_SETTING_SIP_JITTER_PARAM;

// g_slot_mode is set by operations 171 and 177 and read by 178 and 179. g_show_key is raised by
// 177 and dropped by 171 or 179, so the order of the requests matters.
uint16_t g_slot_mode = 0;
uint8_t g_show_key = 0;
// These buffers are static because the published items refer to their text after the handler has
// returned. Building the same list again overwrites them.
char g_ssids[set0::kSsidSlots][kSsidText];
char g_numbers[kTestRows][kTestNumber + 1];
char g_rows[kTableRows][kRowText + 1];

// Low byte of the row stored by operation 170. The test call and H.323 handlers use it as well, so
// despite its name ssid_slot is the selected row for those tables too.
uint8_t Row() { return static_cast<uint8_t>(gs_set.ssid_slot & 0xFF); }

// The slots are consecutive blocks from kSsidSlotBlock on. A number outside them gives null, which
// callers must check before reading.
const uint8_t* Slot(uint8_t n) {
  return n < set0::kSsidSlots ? hfd2_30ReadBlockNameInRamImage(static_cast<BlockName>(set0::kSsidSlotBlock + n))
                              : nullptr;
}

// The buffer is one byte longer than the copy and is zeroed first, so a name filling all kSsidMax
// bytes is still terminated. A missing slot gives an empty name.
void SlotSsid(uint8_t n, char out[set0::kSsidMax + 1]) {
  std::memset(out, 0, set0::kSsidMax + 1);
  const uint8_t* s = Slot(n);
  if (s != nullptr) std::memcpy(out, s + set0::kSlotSsid, set0::kSsidMax);
}

// There is one static record for the lists built through here, because its address is handed over.
// Publishing a second list replaces the contents of the first.
void Publish(SetListItem* items, uint16_t count) {
  static SetListRecord record{};
  record = SetListRecord{count, 0, items};
  lk3_9WritePointer(&record);
}

}  // namespace

void set_TaskLineNames(const MccRecord*) {
  // The handset keeps no named line records: each line shows its default name.
  constexpr uint16_t kLines = 2, kTextLine1 = 954;
  SetListItem* items = set_NewListItems(kSetListLines, kLines);
  if (items == nullptr) return;
  for (uint16_t i = 0; i < kLines; ++i) items[i].text = lk_get_text(static_cast<uint16_t>(kTextLine1 + i));
  Publish(items, kLines);
}

void set_TaskWifiSlots(const MccRecord* r) {
  const uint16_t a = r->v_attrib3;
  switch (r->v_attrib2) {
    case 168: {
      uint16_t count = 0;
      // Counting stops at the first slot without a name, so a list index equals its slot number.
      // Row() depends on that when a later request picks the slot.
      while (count < set0::kSsidSlots) {
        char ssid[set0::kSsidMax + 1];
        SlotSsid(static_cast<uint8_t>(count), ssid);
        if (ssid[0] == '\0') break;
        std::snprintf(g_ssids[count], kSsidText, "%s", ssid);
        ++count;
      }
      SetListItem* items = set_NewListItems(kSetListSlots, count);
      if (items == nullptr) return;
      for (uint16_t i = 0; i < count; ++i) items[i].text = g_ssids[i];
      Publish(items, count);
      return;
    }
    case 170: gs_set.ssid_slot = GetSelectedIndex(); return;
    case 171:
      g_slot_mode = GetSelectedIndex();
      g_show_key = 0;
      return;
    case 172: delete_ssid(Row()); return;
    case 173: wifi_ResetAdhocSetting(); return;
    case 174: {
      const char zero[kOwnNumberBytes] = {};
      set1_WriteServerParam(kServerParamOwnNumber, zero, 0);
      return;
    }
    // The key is cleared by network name, not by slot number, so a slot without a name is skipped.
    case 175: {
      char ssid[set0::kSsidMax + 1];
      SlotSsid(Row(), ssid);
      if (ssid[0] != '\0') set0_ClearSsidKey(ssid);
      return;
    }
    case 177:
      if (a == 1) g_slot_mode = kNewNetwork;
      else g_show_key = 1;
      return;
    case 178: {
      const char* key = set_FirstSlot();
      // Limiting the length to kKeySize - 1 leaves room for a zero byte when the key is copied
      // into the zeroed buffer further down.
      const size_t n = strnlen(key, set0::kKeySize - 1);
      const uint8_t* slot = Slot(Row());
      if (slot == nullptr) return;
      if (g_slot_mode == kNewNetwork) {
        char ssid[set0::kSsidMax + 1];
        SlotSsid(Row(), ssid);
        const uint8_t stored = slot[set0::kSlotKind];
        // A key of up to 13 characters is saved as kind 1. A longer one keeps the stored kind,
        // except that kStoredKindWpa becomes 2: 10 characters give 1, 20 characters on a WPA slot
        // give 2.
        const uint8_t kind = n <= kShortKey ? kPrivacyShortKey : (stored == set0::kStoredKindWpa ? 2 : stored);
        memorize_ssid(ssid, kind, reinterpret_cast<const uint8_t*>(key), static_cast<uint8_t>(n));
      } else if (slot[set0::kSlotKind] != 0) {
        // Reached only when the slot's kind is not 0; for kind 0 the typed key is dropped. Zeroing
        // first keeps the bytes behind a short key defined.
        uint8_t stored[set0::kKeySize] = {};
        std::memcpy(stored, key, n);
        set0_SetSsidKey(Row(), 1, stored);
      }
      return;
    }
    default:  // 179
      // A pending show request empties the edit buffer instead of filling it with the key, and is
      // then used up. In new-network mode both the buffer and the flag stay as they are.
      if (g_show_key != 0) {
        if (g_slot_mode != kNewNetwork) {
          lk3_0InitEditBuffer();
          g_show_key = 0;
        }
        return;
      }
      set_Show(gs_set.pending_name);
      return;
  }
}

void set_TaskTestCalls(const MccRecord* r) {
  char text[64] = {};
  switch (r->v_attrib2) {
    case 180: {
      SetListItem* items = set_NewListItems(kSetListTestCalls, kTestRows);
      if (items == nullptr) return;
      for (uint8_t i = 0; i < kTestRows; ++i) {
        char number[64] = {};
        set_read_testphone_num(i, number);
        // The precision cuts the number to 16 characters, which with the terminator exactly fills
        // the 17-byte row.
        std::snprintf(g_numbers[i], sizeof g_numbers[i], "%.16s", number);
        items[i].text = g_numbers[i];
      }
      Publish(items, kTestRows);
      return;
    }
    case 181: set_read_testphone_num(Row(), text); set_Show(text); return;
    case 183: set_read_testphone_ip(Row(), text); set_Show(text); return;
    case 182: set_write_testphone_num(Row(), set_FirstSlot()); return;
    case 184: set_write_testphone_ip(Row(), set_FirstSlot()); return;
    default: return;
  }
}

void set_TaskH323Tables(const MccRecord* r) {
  const uint16_t a = r->v_attrib3;
  char text[64] = {};
  switch (r->v_attrib2) {
    case 187: {
      // Block 0 stands for no table. Selector 2 takes one of four consecutive parameter blocks, so
      // v_attrib4 = 3 gives HEE_SETTING_SIP_PARAM1 + 3, while 4 ends without a list.
      BlockName block = 0;
      if (a == 0) block = kTimerTable;
      else if (a == 1) block = kJitterTable;
      else if (a == 2 && r->v_attrib4 <= 3) block = static_cast<BlockName>(blk::HEE_SETTING_SIP_PARAM1 + r->v_attrib4);
      if (block == 0) return;
      SetListItem* items = set_NewListItems(kSetListTables, kTableRows);
      const uint8_t* b = hfd2_30ReadBlockNameInRamImage(block);
      if (items == nullptr || b == nullptr) return;
      for (uint8_t i = 0; i < kTableRows; ++i) {
        std::memset(g_rows[i], 0, sizeof g_rows[i]);
        // Rows are fixed 16-byte records that need no terminator in the block; row 3 starts at
        // byte 48. The seventeenth byte of g_rows supplies the zero.
        std::memcpy(g_rows[i], b + i * kRowText, kRowText);
        items[i].text = g_rows[i];
      }
      Publish(items, kTableRows);
      return;
    }
    case 188: case 190: {
      const uint8_t kind = r->v_attrib2 == 188 ? 0 : 1;
      int32_t v = 0;
      set1_ReadSipStackValue(kind, Row(), &v);
      std::printf(kind == 0 ? "TASK_SET_INSERT_TIMER : %d\n" : "TASK_SET_INSERT_JITTER : %d\n", static_cast<int>(v));
      std::snprintf(text, sizeof text, "%d", static_cast<int>(v));
      set_Show(text);
      return;
    }
    case 189: case 191: {
      const uint8_t kind = r->v_attrib2 == 189 ? 0 : 1;
      const char* typed = set_FirstSlot();
      // Text over 16 characters is refused before conversion. Text without leading digits converts
      // to 0, and that 0 is written.
      if (std::strlen(typed) > kRowText) return;
      const int v = std::atoi(typed);
      std::printf(kind == 0 ? "TASK_SET_WRITE_TIMER : %s %d\n" : "TASK_SET_WRITE_JITTER : %s %d\n", typed, v);
      set1_WriteSipStackTimerJitter(kind, Row(), v);
      return;
    }
    case 192:
      if (a > 3) return;
      h323set::ReadParamStr(h323set::RamImageBlocks(), static_cast<uint8_t>(a), Row(), text);
      text[kRowText] = '\0';
      set_Show(text);
      return;
    default:  // 193
      if (a <= 3) set1_WriteSipStackParam(static_cast<uint8_t>(a), Row(), set_FirstSlot());
      return;
  }
}
