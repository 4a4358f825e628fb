// The settings task's dispatcher, task 10 (write one setting), the list
// records, the dotted-address reader and task 121.
#include "handset_app/MMI/settings/set0_task.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/settings/set0_block.h"
#include "handset_app/MMI/settings/set0_reset.h"
#include "handset_app/MMI/settings/set0if.h"
#include "handset_app/MMI/settings/set_neighbours.h"
#include "handset_app/PROT/spv/spvss/ss_readers.h"
#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/charset/cnv_text.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/hw/mel/mel.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/layouts/ui_language.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/settings/set0_small.h"
#include "handset_app/settings/set1eep.h"
#include "handset_app/trace/trace.h"
#include "handset_app/uitexts/lk_texts.h"

namespace {

constexpr uint8_t kListOwners = kSetListOwnerCount;
// One array per list owner, or null. This table owns the memory; callers get plain pointers that
// hold until the owner's next list or set_FreeLists.
SetListItem* g_lists[kListOwners] = {};

constexpr BlockName kPhoneBlock = eep::block::HEE_SETTINGS_PHONE;
constexpr size_t kGreetingChars = 32;

// The greeting as up to 32 UCS-2 characters and a 16-bit 0 at byte 0 of
// block 0x0F09.
void SaveGreeting() {
  // One place more than the greeting may have, kept for the closing 0.
  uint16_t text[kGreetingChars + 1] = {};
  const int n = UTF8toUCS2byLen(reinterpret_cast<const uint8_t*>(gs_set.greeting),
                                static_cast<int>(strnlen(gs_set.greeting, sizeof gs_set.greeting - 1)), text,
                                static_cast<int>(kGreetingChars));
  // A failed conversion (negative result) stores an empty greeting, and a count above 32 is cut,
  // so the closing 0 always stays inside the array.
  const size_t chars = n < 0 ? 0 : (static_cast<size_t>(n) > kGreetingChars ? kGreetingChars : static_cast<size_t>(n));
  text[chars] = 0;
  set_ChangeBlock(kPhoneBlock, [&](uint8_t* b) {
    // The full 66 bytes are cleared before the shorter copy. "Hi" writes 6 bytes, and the rest of
    // an older, longer greeting is gone.
    std::memset(b, 0, (kGreetingChars + 1) * 2);
    std::memcpy(b, text, (chars + 1) * 2);
  });
}

void Write(uint8_t n, uint8_t value) { set1_1write_eeprom(n, &value); }

}  // namespace

// Looks the opcode up in kSetTaskTable and runs its handler. The range check comes before the
// table is touched. Silent rows do nothing and leave no trace line, even if they have a handler;
// unknown or empty rows only leave one.
void set0_5task(const MccRecord* r) {
  if (gv_spv_print_flag.load() != 0) {
    upv2_0SpvTrace("\t[Settings] TASK opcode %d, Param1 = %d, Param2 = %d", r->v_attrib2, r->v_attrib3, r->v_attrib4);
  }
  const SetTaskRow* row = r->v_attrib2 < kSetTaskCount ? &kSetTaskTable[r->v_attrib2] : nullptr;
  if (row == nullptr || row->kind == kSetTaskNone || row->handler == nullptr) {
    if (row != nullptr && row->kind == kSetTaskSilent) return;
    upv2_0SpvTrace("\tSET - Execute set0_5task");
    return;
  }
  if (row->kind == kSetTaskSilent) return;
  row->handler(r);
}

// The low byte of v_attrib3 names the setting. The value comes either from the low byte of
// v_attrib4 or from gs_set, where other tasks have left it; for the gs_set cases v_attrib4 is
// ignored.
void set_TaskWriteSetting(const MccRecord* r) {
  const uint8_t n = static_cast<uint8_t>(r->v_attrib3 & 0xFF);
  const uint8_t value = static_cast<uint8_t>(r->v_attrib4 & 0xFF);
  switch (n) {
    case 0: Write(0, gs_set.stored_volume); return;
    case 1: Write(1, gs_set.volume_kind3); return;
    case 2: Write(2, gs_set.stored_melody); return;
    case 6: case 7: case 16: case 17: case 22: case 23: case 24: case 25: Write(n, gs_set.copy[n]); return;
    case 18: Write(18, gs_set.reg_light_mode); return;
    case 10: case 11: case 14: case 15: case 19: case 20: case 21: case 27: case 28: case 29: case 34: case 35:
    case 36:
      Write(n, value);
      return;
    case 12: case 13:
      Write(n, value);
      gv_wctr_MmiParamsChanged = 1;
      tra1_3trace(PID_MMI, "set0_5task()--> lv_TextLanguage(%d)", value);
      return;
    // Changes only the variable; nothing is written to the store here.
    case 26: mmi_quiet_mode_onoff = static_cast<uint8_t>(r->v_attrib4 & 0xFF); return;
    case 30:
      // With 1 the typed text first replaces the greeting, cut to the size of its field. With any
      // other value the greeting already in gs_set is stored again.
      if (r->v_attrib4 == 1) {
        set0_CopyEditBufferText(set_FirstSlot());
        std::snprintf(gs_set.greeting, sizeof gs_set.greeting, "%s", set0::ga_set_EditText);
      }
      SaveGreeting();
      return;
    case kSetWriteFactoryReset: set_FactoryReset(); return;
    default: return;
  }
}

// The language of the checked language code: with the automatic choice,
// the country of the stored SIM identity; else the code's country. An
// unknown country or code chooses language 1. The texts follow at once.
void set_LanguageByCode() {
  if (ss_GetAutoLangFlag() == 1) {
    set1_AutoSelectLanguage();
  } else {
    // The code must be in place before the manual choice runs, and loading the texts has to stay
    // last, after either choice.
    gv_sub_IntDialCode = ss_GetIntDialCode();
    set1_ManualSelectLanguage();
  }
  lk_LoadTextLanguage(gv_LkTextLanguage);
}

void set_TaskLanguageByCode(const MccRecord*) { set_LanguageByCode(); }

// Gives the owner a fresh, zeroed array and releases its old one first. Returns null for an
// unknown owner, a list that is too large or a failed allocation; in the last two cases the old
// list is gone as well.
SetListItem* set_NewListItems(uint8_t owner, uint16_t count) {
  if (owner >= kListOwners) return nullptr;
  if (g_lists[owner] != nullptr) RtkReleaseMemory(g_lists[owner]);
  g_lists[owner] = nullptr;
  // An empty list still gets room for one item, so null always means failure. The allocator takes
  // a 16-bit size, hence the limit below: items of 8 bytes would allow 8191 of them.
  const size_t bytes = (count == 0 ? 1u : count) * sizeof(SetListItem);
  if (bytes > 0xFFFF) return nullptr;
  g_lists[owner] = static_cast<SetListItem*>(RtkGetMemory(static_cast<uint16_t>(bytes)));
  if (g_lists[owner] != nullptr) std::memset(g_lists[owner], 0, bytes);
  return g_lists[owner];
}

void set_FreeLists() {
  // By reference, so the table entry itself becomes null and a second call releases nothing twice.
  for (auto& l : g_lists) {
    if (l != nullptr) RtkReleaseMemory(l);
    l = nullptr;
  }
}

// Moves the edit buffer to position 1 as a side effect. It never returns null, so callers can
// parse the result directly.
const char* set_FirstSlot() {
  lk3_1SetEditBufferPosition(1);
  const char* t = lk3_3ReadEditBuffer();
  return t != nullptr ? t : "";
}

// The buffer is reset before the position is set and the text written, so the text lands in the
// slot set_FirstSlot reads.
void set_Show(const char* text) {
  lk3_0InitEditBuffer();
  lk3_1SetEditBufferPosition(1);
  lk3_2WriteEditBuffer(text);
}

// Fills all four bytes whatever the input and returns how many numbers were read, 0 for empty
// text. Missing parts are 0. "10.300.-1" gives 10, 255, 255, 0 and returns 3: the cast turns -1
// into a huge number, which is capped like 300. Address32 wraps modulo 256 instead.
int set_ReadDottedAddress(const char* text, uint8_t out[4]) {
  int v[4] = {0, 0, 0, 0};
  const int n = std::sscanf(text, "%d.%d.%d.%d", &v[0], &v[1], &v[2], &v[3]);
  for (int i = 0; i < 4; ++i) {
    const unsigned u = static_cast<unsigned>(v[i]);
    out[i] = static_cast<uint8_t>(u > 255 ? 255 : u);
  }
  return n < 0 ? 0 : n;
}
