// The settings accessors by index, the tokenizer, the UI language choice
// and the restart reason.
#include "handset_app/settings/set1eep.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/uitexts/lk_texts.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/hw/devinfo.h"
#include "handset_app/hw/hw_start.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/trace/trace.h"
#include "platform/board/clock.h"

namespace set1 {

std::atomic<uint8_t> gv_set_BackupPending{0};
std::atomic<uint8_t> gv_set_MelodySlot{0};
std::atomic<uint8_t> gv_set_MelodyKind{0};
std::atomic<uint8_t> gv_set_QuietAlertCopy{0};

namespace {

// One thread's results: a returned pointer stays valid until the same
// thread calls again.
struct Results {
  uint8_t cell;
  char serial[kSerialTextSize];
  char software[kVersionTextSize];
  char hardware[kVersionTextSize];
  char* token_at;  // tokenizer position
};
thread_local Results t_results{};

// Serialises the read-modify-write of the blocks between threads.
std::mutex g_blocks_mu;

bool Tracing() { return gv_spv_print_flag.load(std::memory_order_relaxed) != 0; }

void Trace(const char* text) {
  if (Tracing()) upv2_0SpvTraceAt(PID_MMI, __FILE__, __LINE__, "%s", text);
}

// A bit field of one byte: its block, byte, lowest bit and mask.
struct Field {
  BlockName block;
  uint16_t at;
  uint8_t shift;
  uint8_t mask;  // after the shift
};

enum class Kind : uint8_t {
  kNone,        // reads 0, writes refused
  kField,       // reads and writes the same field
  kWriteOnly,   // reads 0, writes the field
  kIgnored,     // reads 0, a write does nothing
};

struct Row {
  Kind kind;
  Field field;
  bool backup;  // a change sets the backup pending flag
};

// The indexes whose read and write use the same field (or one of them).
const Row kRows[kSettingsIndexCount] = {
    /* 0  */ {Kind::kField, {kCallSettings, 0, 0, 0xFF}, false},
    /* 1  */ {Kind::kField, {kSoundsetBits, 3, 0, 0x0F}, false},
    /* 2  */ {Kind::kField, {kCallSettings, 5, 0, 0xFF}, true},
    /* 3  */ {Kind::kNone, {}, false},
    /* 4  */ {Kind::kNone, {}, false},
    /* 5  */ {Kind::kNone, {}, false},
    /* 6  */ {Kind::kField, {kSoundSettings, 0, 0, 0xFF}, true},
    /* 7  */ {Kind::kField, {kCallSettings, 2, 0, 0xFF}, true},
    /* 8  */ {Kind::kNone, {}, false},
    /* 9  */ {Kind::kNone, {}, false},
    /* 10 */ {Kind::kField, {kSettingsBits, 0, 4, 0x01}, false},
    /* 11 */ {Kind::kField, {kGprsFeatures, 3, 2, 0x01}, false},
    /* 12 */ {Kind::kField, {kScreenSettings, 5, 0, 0xFF}, true},
    /* 13 */ {Kind::kField, {kScreenSettings, 4, 0, 0xFF}, true},
    /* 14 */ {Kind::kField, {kSettingsPhone, 70, 0, 0xFF}, false},
    /* 15 */ {Kind::kField, {kSettingsPhone, 71, 0, 0xFF}, false},
    /* 16 */ {Kind::kField, {kScreenSettings, 1, 0, 0xFF}, false},
    /* 17 */ {Kind::kWriteOnly, {kSettingsBits, 1, 0, 0x07}, false},
    /* 18 */ {Kind::kField, {kSettingsPhone, 76, 0, 0xFF}, false},
    /* 19 */ {Kind::kField, {kAccessoriesBits, 3, 0, 0x07}, false},
    /* 20 */ {Kind::kField, {kSettingsBits, 1, 4, 0x01}, false},
    /* 21 */ {Kind::kField, {kSettingsBits1, 2, 1, 0x01}, false},
    /* 22 */ {Kind::kField, {kSoundsetBits, 2, 5, 0x03}, false},
    /* 23 */ {Kind::kField, {kSoundsetBits, 2, 4, 0x01}, false},
    /* 24 */ {Kind::kField, {kSoundsetBits, 2, 0, 0x01}, false},
    /* 25 */ {Kind::kField, {kSoundsetBits, 3, 7, 0x01}, false},
    /* 26 */ {Kind::kIgnored, {}, false},
    /* 27 */ {Kind::kField, {kSettingsBits, 0, 6, 0x03}, false},
    /* 28 */ {Kind::kField, {kSettingsPhone, 73, 0, 0xFF}, false},
    /* 29 */ {Kind::kField, {kSettingsPhone, 74, 0, 0xFF}, false},
    /* 30 */ {Kind::kIgnored, {}, false},
    /* 31 */ {Kind::kWriteOnly, {kLcdBlock, 1, 0, 0xFF}, false},
    /* 32 */ {Kind::kWriteOnly, {kLcdBlock, 2, 0, 0xFF}, false},
    /* 33 */ {Kind::kField, {kSettingsPhone, 75, 0, 0xFF}, false},
    /* 34 */ {Kind::kField, {kQuickBits, 0, 2, 0x01}, false},
    /* 35 */ {Kind::kField, {kQuickBits, 0, 1, 0x01}, false},
    /* 36 */ {Kind::kField, {kQuickBits, 0, 0, 0x01}, false},
};

// Index 2's byte in block 0x2301 by the melody slot selector.
uint16_t MelodyByte() {
  switch (gv_set_MelodySlot.load()) {
    case 1: return 3;
    case 2: return 4;
    default: return 5;
  }
}

uint8_t ReadField(const Field& f) {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(f.block);
  if (b == nullptr) return 0;
  return static_cast<uint8_t>((b[f.at] >> f.shift) & f.mask);
}

// Stores `value` into the field, keeping the byte's other bits, and saves
// the block. The byte before the store goes to *old.
void WriteField(const Field& f, uint8_t value, uint8_t* old) {
  uint8_t* b = hfd2_30ReadBlockNameInRamImage(f.block);
  if (b == nullptr) return;
  *old = b[f.at];
  const uint8_t keep = static_cast<uint8_t>(~(f.mask << f.shift));
  b[f.at] = static_cast<uint8_t>((b[f.at] & keep) | ((value & f.mask) << f.shift));
  hfd2_31SaveBlockNameInRamImage(f.block, b);
}

const char* SerialText() {
  std::memset(t_results.serial, 0, sizeof t_results.serial);
  const uint8_t* s = hfd2_30ReadBlockNameInRamImage(kImeiSection);
  if (s == nullptr) return t_results.serial;
  std::snprintf(t_results.serial, sizeof t_results.serial, "%02x%02x%02x %02x %02x%02x%02x /%01x", s[8], s[9],
                s[10], s[11], s[12], s[13], s[14], s[15]);
  return t_results.serial;
}

const char* SoftwareText() {
  char version[DEVINFO_VALUE_SIZE];
  devinfo_GetVersionString(version, 2);
  std::snprintf(t_results.software, sizeof t_results.software, "SW_V%s", version);
  return t_results.software;
}

const char* HardwareText() {
  static const char* const kNames[] = {"HW_PCS00", "HW_PCS01", "HW_PCS02", "HW_PCS03", "HW_PCS04", "HW_PCS05"};
  int rev = gv_hw_BoardRevision.load();
  if (rev < 0 || rev > 5) rev = 0;
  std::snprintf(t_results.hardware, sizeof t_results.hardware, "H/W Version :%s", kNames[rev]);
  return t_results.hardware;
}

}  // namespace
}  // namespace set1

using namespace set1;

extern "C" {

const uint8_t* set1_0read_eeprom(uint8_t index) {
  Trace("\tMMI - Execute set1_0read_eeprom");
  switch (index) {
    case 3: return reinterpret_cast<const uint8_t*>(SerialText());
    case 4: return reinterpret_cast<const uint8_t*>(SoftwareText());
    case 5: return reinterpret_cast<const uint8_t*>(HardwareText());
    default: break;
  }
  std::lock_guard<std::mutex> lk(g_blocks_mu);
  uint8_t v = 0;
  if (index == 2) {
    v = ReadField({kCallSettings, MelodyByte(), 0, 0xFF});
  } else if (index == 26) {
    v = mmi_quiet_mode_onoff.load();
  } else if (index < kSettingsIndexCount && kRows[index].kind == Kind::kField) {
    v = ReadField(kRows[index].field);
  }
  t_results.cell = v;
  return &t_results.cell;
}

void set1_1write_eeprom(uint8_t index, const uint8_t* value) {
  Trace("\tMMI - Execute set1_1write_eeprom");
  if (index >= kSettingsIndexCount || kRows[index].kind == Kind::kNone) {
    din3_0GeneralDefense(2, kRefusedWriteDefence + index);
    return;
  }
  const Row& row = kRows[index];
  if (row.kind == Kind::kIgnored || value == nullptr) return;
  std::lock_guard<std::mutex> lk(g_blocks_mu);
  const uint8_t v = value[0];
  uint8_t old = 0;
  switch (index) {
    case 0:
      // The melody volume is read from block 0x2301 and written here.
      WriteField({kSoundsetBits, 1, 1, 0x07}, v, &old);
      return;
    case 2: {
      const uint8_t stored = static_cast<uint8_t>(v + 128 * gv_set_MelodyKind.load());
      WriteField({kCallSettings, MelodyByte(), 0, 0xFF}, stored, &old);
      gv_set_BackupPending = old != stored ? 1 : 0;
      return;
    }
    case 7: {
      // A 16-bit big-endian field at bytes 1 and 2.
      uint8_t* b = hfd2_30ReadBlockNameInRamImage(kCallSettings);
      if (b == nullptr) return;
      const uint16_t before = static_cast<uint16_t>(b[1] << 8 | b[2]);
      b[1] = 0;
      b[2] = v;
      gv_set_BackupPending = before != v ? 1 : 0;
      hfd2_31SaveBlockNameInRamImage(kCallSettings, b);
      return;
    }
    case 25:
      gv_set_QuietAlertCopy = v;
      break;
    case 33:
      if (Tracing()) {
        const uint8_t* b = hfd2_30ReadBlockNameInRamImage(kSettingsPhone);
        upv2_0SpvTraceAt(PID_MMI, __FILE__, __LINE__, "p_StgBitFiled->v_hee_dummy2_u8:%d", b ? b[75] : 0);
      }
      break;
    default:
      break;
  }
  WriteField(row.field, v, &old);
  if (row.backup) {
    const uint8_t now = static_cast<uint8_t>(((old & ~(row.field.mask << row.field.shift)) |
                                              ((v & row.field.mask) << row.field.shift)));
    gv_set_BackupPending = now != old ? 1 : 0;
  }
  if (index == 33 && Tracing()) {
    const uint8_t* b = hfd2_30ReadBlockNameInRamImage(kSettingsPhone);
    upv2_0SpvTraceAt(PID_MMI, __FILE__, __LINE__, "p_StgBitFiled->v_hee_dummy2_u8(2):%d", b ? b[75] : 0);
  }
}

char* set1_2strtok(char* s, const char* delimiters) {
  Trace("\tMMI - Execute set1_2strtok");
  static char empty[1] = {0};
  char* p = s != nullptr ? s : t_results.token_at;
  if (p == nullptr) p = empty;
  while (*p != '\0' && std::strchr(delimiters, *p) != nullptr) ++p;
  if (*p == '\0') {
    t_results.token_at = p;
    return nullptr;
  }
  char* start = p;
  while (*p != '\0' && std::strchr(delimiters, *p) == nullptr) ++p;
  if (*p != '\0') {
    *p = '\0';
    t_results.token_at = p + 1;
  } else {
    t_results.token_at = p;
  }
  return start;
}

int set1_SendSaveLanguage(uint8_t code) {
  if (Tracing()) upv2_0SpvTraceAt(PID_MMI, __FILE__, __LINE__, "Save LP v_Language : 0x%02x", code);
  bool known = false;
  for (uint8_t c : kLkLanguageCodes) known = known || c == code;
  auto* m = static_cast<uint8_t*>(RtkGetMemory(44));
  if (m == nullptr) return 0;
  std::memset(m + sizeof(RtkMessage), 0, 44 - sizeof(RtkMessage));
  m[12] = 1;
  m[16] = known ? code : 1;
  const int r = Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMI), RtkAddress(0, PID_SPP), APPI_PAP_SAVE_LANGUAGE_REQ, m);
  if (r != RtkOk) RtkReleaseMemory(m);  // not taken: the block stays ours
  return r;
}

namespace {

void ChooseLanguage(uint8_t index) {
  gv_LkTextLanguage = index;
  set1_1write_eeprom(kIndexUiLanguage, &index);
}

}  // namespace

void set1_ApplyLanguageMatch(uint8_t language, uint8_t preference) {
  uint8_t index = 1;
  uint8_t code = kLkLanguageCodes[1];
  bool found = false;
  if (preference != kNetNoPreference) {
    for (uint8_t i = 0; i < kLkLanguageCount && !found; ++i)
      if (kLkLanguageCodes[i] == preference) index = i, code = preference, found = true;
  }
  for (uint8_t i = 0; i < kLkLanguageCount && !found; ++i)
    if (kLkLanguageCodes[i] == language) index = i, code = language, found = true;
  ChooseLanguage(index);
  set1_SendSaveLanguage(code);
}

void set1_AutoSelectLanguage(void) {
  const uint8_t* imsi = hfd2_30ReadBlockNameInRamImage(kImsiBlock);
  const uint8_t b0 = imsi ? imsi[0] : 0, b1 = imsi ? imsi[1] : 0;
  if (Tracing()) upv2_0SpvTraceAt(PID_MMI, __FILE__, __LINE__, "vp_Imsi[0] : %d, vp_Imsi[1] : %d", b0, b1);
  const auto mcc = static_cast<uint16_t>((b1 * 16 + b0 / 16) * 256 + b1 / 16 + 0xF0);
  uint8_t pref = 0, lang = 0;
  const uint8_t result = net1_11AutoLangMatch(mcc, &pref, &lang);
  if (Tracing())
    upv2_0SpvTraceAt(PID_MMI, __FILE__, __LINE__, "Auto vl_MatchResult : %d, vl_SimMcc : 0x%04x, LP : %d, Lang : %d",
                     result, mcc, pref, lang);
  if (result == kNetLangNoCountry) {
    ChooseLanguage(1);
    set1_SendSaveLanguage(kLkLanguageCodes[1]);
  } else if (result == kNetLangMatch || result == kNetLangNoPreference) {
    set1_ApplyLanguageMatch(lang, pref);
  }
}

void set1_ManualSelectLanguage(void) {
  const uint16_t dial = gv_sub_IntDialCode.load();
  uint8_t pref = 0, lang = 0;
  const uint8_t result = net1_12ManualIntDialCodeMatch(dial, &pref, &lang);
  if (Tracing())
    upv2_0SpvTraceAt(PID_MMI, __FILE__, __LINE__,
                     "Manual vl_MatchResult : %d, vl_IntDialCode : 0x%04x, LP : %d, Lang : %d", result, dial, pref,
                     lang);
  if (result == kNetLangMatch || result == kNetLangNoPreference) {
    set1_ApplyLanguageMatch(lang, pref);
  } else if (result == kNetLangNoDialCode) {
    ChooseLanguage(1);
    set1_SendSaveLanguage(kLkLanguageCodes[1]);
  } else if (Tracing()) {
    upv2_0SpvTraceAt(PID_MMI, __FILE__, __LINE__, "DevFail : %s(%d : %d)", __FILE__, __LINE__, result);
  }
}

void set1_SaveBootReason(uint8_t reason) {
  {
    std::lock_guard<std::mutex> lk(g_blocks_mu);
    uint8_t* b = hfd2_30ReadBlockNameInRamImage(kSmspRecord1);
    if (b != nullptr) {
      b[0] = reason;
      hfd2_31SaveBlockNameInRamImage(kSmspRecord1, b);
    }
  }
  plat::board::Clock::SleepFor(plat::board::kSeconds);
}

uint8_t set1_ReadBootReason(void) {
  std::lock_guard<std::mutex> lk(g_blocks_mu);
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(kSmspRecord1);
  return b ? b[0] : 0;
}

}  // extern "C"
