#include "handset_app/MMI/ed/ed0.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "handset_app/MMI/look/srce/context/lk6cont.h"
#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/lk1disp.h"
#include "handset_app/MMI/look/srce/lk2_editor.h"
#include "handset_app/MMI/look/srce/lk8_mcc_module.h"
#include "handset_app/MMI/look/srce/lk8_mcc_services.h"
#include "handset_app/MMI/look/srce/lk_list.h"
#include "handset_app/MMI/look/srce/lk_report.h"
#include "handset_app/MMI/look/srce/lk_texts_service.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv_window.h"
#include "handset_app/PROT/spv/edp/p9_res.h"
#include "handset_app/PROT/spv/wifi/wifi_console.h"
#include "handset_app/TAT/tatman/mat.h"
#include "handset_app/appmodules/mmi_modules.h"
#include "handset_app/eep/dfd/dfd_flash.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/hw/bat/bat_adc.h"
#include "handset_app/hw/bat/hbat.h"
#include "handset_app/hw/devinfo.h"
#include "handset_app/hw/heci/heci.h"
#include "handset_app/hw/mel/mel.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/trace/trace.h"
#include "platform/fs/root_fs.h"

namespace {

constexpr uint8_t kTraceId = 27;
EdState g_ed;


constexpr uint16_t kTaskModeList = 55;
constexpr uint16_t kTaskLanguageList = 56;
constexpr uint16_t kTaskResetMode = 57;
constexpr uint16_t kTaskApply = 58;
constexpr uint16_t kTaskAddWordMode = 59;

// Editor sub-modes and the setter's kinds (the menu types of the editor).
constexpr uint8_t kSubModeNone = 0;
constexpr uint8_t kSubModeModeList = 1;
constexpr uint8_t kSubModeLanguageList = 2;
constexpr uint8_t kSubModeAddWord = 3;
constexpr uint8_t kSetterReset = 0;
constexpr uint8_t kSetterMode = 1;
constexpr uint8_t kSetterLanguage = 2;
constexpr uint8_t kSetterAddWord = 3;
constexpr uint16_t kItemAddWord = 4;
constexpr uint16_t kItemLanguages = 5;
constexpr uint8_t kMenuListType = 12;
// The entry-mode list's items: ABC mode, P9 mode, Symbolic, Number, Add word,
// Language select.
constexpr uint16_t kModeTexts[] = {3350, 3351, 558, 3352, 560, 3353};

void SetEntryMode(uint8_t kind, uint8_t value, uint8_t sub_mode) {
  lk1_SendP9EnterMenuRsp(kind, value);
  lk_SetEditorSubMode(sub_mode);
}

// The list shows the entry modes, so the choice applies to them.
void BuildModeList() {
  constexpr uint8_t kCount = sizeof kModeTexts / sizeof kModeTexts[0];
  CreateList(&DspList, kMenuListType, kCount, 0);
  for (uint8_t i = 0; i < kCount; ++i) {
    const char* text = gs_lk_TextServices.lk_get_text != nullptr ? gs_lk_TextServices.lk_get_text(kModeTexts[i]) : nullptr;
    AddList(&DspList, i, 2, text, 0);
  }
  lk_SetEditorSubMode(kSubModeModeList);
}

void BuildLanguageList() {
  const int count = p9_GetLanguageCount();
  CreateList(&DspList, kMenuListType, static_cast<uint8_t>(count), 0);
  char name[kP9LanguageNameUtf8];
  for (int i = 0; i < count; ++i) {
    if (p9_GetLanguageName(i, name) != nullptr) AddList(&DspList, static_cast<uint16_t>(i), 2, name, 0);
  }
}

void Apply() {
  const uint16_t item = DspList.current;
  if (lk_GetEditorSubMode() != kSubModeModeList) {
    SetEntryMode(kSetterLanguage, static_cast<uint8_t>(item), kSubModeNone);
  } else if (item < kItemAddWord) {
    SetEntryMode(kSetterMode, static_cast<uint8_t>(item), kSubModeNone);
  } else if (item == kItemAddWord) {
    SetEntryMode(kSetterMode, static_cast<uint8_t>(item), kSubModeAddWord);
  } else if (item == kItemLanguages) {
    lk_SetEditorSubMode(kSubModeLanguageList);
  }
}


// ---- Requests ------------------------------------------------------------

constexpr size_t kRecordActionAt = 12;  // EDP's indication: the row at 12
constexpr size_t kRecordParametersAt = 13;  // and the typed characters from 13
constexpr size_t kParameterChars = 32;

void SendToMat(bool clear_text) {
  if (clear_text) std::memset(g_ed.mat_text, 0, sizeof g_ed.mat_text);
  auto* m = static_cast<MatDoActionReq*>(RtkGetMemory(sizeof(MatDoActionReq)));
  if (m == nullptr) return;
  std::memset(reinterpret_cast<uint8_t*>(m) + sizeof(RtkMessage), 0, sizeof(MatDoActionReq) - sizeof(RtkMessage));
  m->action = g_ed.action_record[kRecordActionAt];
  const size_t room = kEdActionRecordSize - kRecordParametersAt;
  std::memcpy(m->parameters, g_ed.action_record + kRecordParametersAt, room < kParameterChars ? room : kParameterChars);
  m->parameters[kParameterChars - 1] = '\0';
  tat_Post(PID_MMI, PID_MAT, MAT_DO_ACTION_REQ, m);
}

void SendEmpty(uint8_t pid, RtkMessageId id, uint16_t size) {
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(size));
  if (m == nullptr) return;
  std::memset(RtkParams(m), 0, size - sizeof(RtkMessage));
  tat_Post(PID_MMI, pid, id, m);
}

uint8_t MapActivation(uint8_t code) {
  static constexpr uint8_t kMap[][2] = {{27, 30}, {32, 35}, {37, 40}, {42, 45}, {47, 50}, {52, 55},
                                        {57, 60}, {62, 65}, {67, 70}, {72, 75}, {76, 77}};
  for (const auto& m : kMap)
    if (m[0] == code) return m[1];
  return code;
}

void SendActivationExt(uint8_t code) {
  if (g_ed.mapping_pending == 2) {
    g_ed.mapping_pending = 0;
    code = MapActivation(code);
  }
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(16));
  if (m == nullptr) return;
  std::memset(RtkParams(m), 0, 8);
  RtkParams(m)[4] = code;
  tat_Post(PID_MMI, PID_EDP, APPI_EDP_ACTIVATION_EXT_IND, m);
}

// ---- Screens -------------------------------------------------------------

void ShowLines(const char* const* lines, int count) {
  lk3_0InitEditBuffer();
  for (int i = 0; i < count; ++i) {
    lk3_1SetEditBufferPosition(i == 0 ? 1 : 2);
    lk3_2WriteEditBuffer(lines[i]);
  }
}

// One fixed line each, down from the window the screen set (the writer
// moves the window).
void DrawLines(const char* const* lines, int count) {
  const int16_t x = fx_pos, top = fy_pos, width = f_width;
  for (int i = 0; i < count; ++i)
    lk4_10WriteWindow1(x, static_cast<int16_t>(top + i * kLkFixedLineHeight), width, kLkFixedLineHeight,
                       kLkFixedLineFont, lines[i], static_cast<uint16_t>(std::strlen(lines[i])), 0, 1, 0, 0);
}

void ShowMatText() {
  char lines[kTatPageLines][kTatLineCells + 1] = {};
  const char* rows[kTatPageLines];
  // The text is seven terminated lines one after the other.
  size_t at = 0;
  for (size_t i = 0; i < kTatPageLines; ++i) {
    size_t n = 0;
    while (at < sizeof g_ed.mat_text && g_ed.mat_text[at] != '\0' && n < kTatLineCells) lines[i][n++] = g_ed.mat_text[at++];
    while (at < sizeof g_ed.mat_text && g_ed.mat_text[at] != '\0') ++at;
    ++at;
    rows[i] = lines[i];
  }
  ShowLines(rows, static_cast<int>(kTatPageLines));
  DrawLines(rows, static_cast<int>(kTatPageLines));
}

constexpr BlockName kLcdBlock = eep::block::HEE_SETTINGS_LCD;
constexpr size_t kLcdLevelAt = 3;
constexpr uint8_t kPmuBacklightSupply = 29;
constexpr uint8_t kPmuBacklightOn = 184;
constexpr uint8_t kContrastBase = 56;

void ShowBrightness() {
  char level[24];
  std::snprintf(level, sizeof level, "Level = %d", g_ed.brightness);
  const char* rows[] = {"LCD BRIGHTNESS", level};
  ShowLines(rows, 2);
  DrawLines(rows, 2);
}

// Operand 0 shows the stored level; 1 raises, 2 lowers the level shown,
// applies it and shows it again.
void Brightness(uint16_t operand) {
  if (operand == 0) {
    const uint8_t* b = hfd2_30ReadBlockNameInRamImage(kLcdBlock);
    if (b != nullptr) g_ed.brightness = b[kLcdLevelAt];
    ShowBrightness();
    return;
  }
  uint8_t& v = g_ed.brightness;
  if (operand != 1 && operand != 2) return;
  // A stored level outside 1..15 stays as it is, and so does the display.
  if (v < 1 || v > 15) {
    ShowBrightness();
    return;
  }
  v = operand == 1 ? (v == 15 ? 1 : static_cast<uint8_t>(v + 1)) : (v == 1 ? 15 : static_cast<uint8_t>(v - 1));
  lcd_Control(kLcdControlLight, 1);
  pmu_WriteRegister(kPmuBacklightSupply, kPmuBacklightOn);
  lcd_SetContrast(static_cast<uint8_t>(kContrastBase + v));
  ShowBrightness();
}

void SaveBrightness() {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(kLcdBlock);
  if (b == nullptr) return;
  uint8_t copy[8];
  std::memcpy(copy, b, sizeof copy);
  copy[kLcdLevelAt] = g_ed.brightness;
  hfd2_31SaveBlockNameInRamImage(kLcdBlock, copy);
}

void ShowPersoResult() {
  const uint16_t id = gv_tat_PersoResult;
  g_ed.perso_flag = id >= 601 && id <= 606 ? 1 : 0;
  const char* text = gs_lk_TextServices.lk_get_text != nullptr ? gs_lk_TextServices.lk_get_text(id) : nullptr;
  const char* rows[] = {text != nullptr ? text : ""};
  ShowLines(rows, 1);
  // Drawn as MAT's lines are: the words wrapped at 14 characters.
  char lines[kTatPageLines][kTatLineCells] = {};
  const char* drawn[kTatPageLines];
  int count = 0;
  for (const char* p = rows[0]; *p != '\0' && count < static_cast<int>(kTatPageLines);) {
    while (*p == ' ') ++p;
    size_t n = strnlen(p, kTatLineCells - 1);
    if (p[n] != '\0' && p[n] != ' ') {
      size_t cut = n;
      while (cut > 0 && p[cut] != ' ') --cut;
      if (cut > 0) n = cut;
    }
    std::memcpy(lines[count], p, n);
    drawn[count] = lines[count];
    ++count;
    p += n;
  }
  DrawLines(drawn, count);
}

// ---- Watchdog error log ---------------------------------------------------

// The log at the start of the data flash: a 32-bit count (most significant
// byte first; all ones: none), then records of 648 bytes.
constexpr size_t kLogRecordBytes = 648;
constexpr uint32_t kLogMaxRecords = 99;
constexpr uint32_t kAllOnes = 0xFFFFFFFF;

uint32_t FlashWord(size_t at) {
  uint16_t w[2] = {};
  if (!dfd0_ReadWords(reinterpret_cast<uintptr_t>(eep::FlashRegion() + at), w, 2)) return kAllOnes;
  return static_cast<uint32_t>(w[0]) << 16 | w[1];
}
uint8_t FlashByte(size_t at) { return at < eep::kFlashRegionBytes ? eep::FlashRegion()[at] : 0xFF; }
size_t RecordAt(uint32_t k) { return 4 + kLogRecordBytes * (k - 1); }

void ShowWatchdogLog() {
  // Formatted in a page of the module's own (MAT's page buffer belongs to
  // MAT's task).
  char* page = g_ed.log_text;
  std::memset(page, 0, kTatPageBytes);
  const auto line = [&](int n) { return page + n * kTatLineCells; };
  const uint32_t stored = FlashWord(0);
  g_ed.log_count = stored == kAllOnes ? 0 : stored;
  if (g_ed.log_page == 0) g_ed.log_remain = g_ed.log_count;
  char title[24];
  std::snprintf(title, sizeof title, "Error (%02lu/99)", static_cast<unsigned long>(g_ed.log_count));
  std::memcpy(line(0), title, strnlen(title, kTatLineCells - 1));
  lk3_0InitEditBuffer();
  const char* rows[kTatPageLines] = {line(0)};
  int count = 1;
  if (g_ed.log_remain > kLogMaxRecords) {
    rows[count++] = " Flash Busy!!!";
    rows[count++] = " Try again ...";
  } else {
    for (int r = 0; r < 3 && g_ed.log_remain > 0; ++r, --g_ed.log_remain) {
      const size_t at = RecordAt(g_ed.log_remain);
      const uint32_t code = FlashWord(at + 8);
      char a[32], b[32];
      if (code == kAllOnes) std::snprintf(a, sizeof a, "%02lu: watchdog ", static_cast<unsigned long>(g_ed.log_remain));
      else std::snprintf(a, sizeof a, "%02lu: 0x%08lX", static_cast<unsigned long>(g_ed.log_remain), static_cast<unsigned long>(code));
      std::snprintf(b, sizeof b, "%02d/%02d/%02d %02d:%02d", FlashByte(at + 4), FlashByte(at + 5), FlashByte(at + 6),
                    FlashByte(at + 7), FlashByte(at));
      std::memcpy(line(1 + 2 * r), a, strnlen(a, kTatLineCells - 1));
      std::memcpy(line(2 + 2 * r), b, strnlen(b, kTatLineCells - 1));
    }
    for (int n = 1; n < static_cast<int>(kTatPageLines); ++n)
      if (line(n)[0] != '\0') rows[count++] = line(n);
  }
  ShowLines(rows, count);
  DrawLines(rows, count);
}

void ClearWatchdogLog() {
  const uint16_t zero[2] = {0, 0};
  dfd0_1WriteDataFlash(reinterpret_cast<uintptr_t>(eep::FlashRegion()), zero, 2);
}

// ---- Stored values ---------------------------------------------------------

// Byte `at` of section `section` in whichever block holds it: null when
// none does.
uint8_t* SectionByte(uint8_t section, uint16_t at, BlockName* block, uint16_t* offset) {
  for (unsigned b = 1; b < 256; ++b) {
    const auto id = static_cast<BlockName>(section << 8 | b);
    uint16_t o = 0, size = 0;
    if (!eep::LocateBlock(id, &o, &size)) break;
    if (at < o || at >= o + size) continue;
    uint8_t* image = hfd2_30ReadBlockNameInRamImage(id);
    if (image == nullptr) return nullptr;
    *block = id;
    *offset = o;
    return image + (at - o);
  }
  return nullptr;
}

int ReadSectionByte(uint8_t section, uint16_t at) {
  BlockName id = 0;
  uint16_t o = 0;
  const uint8_t* p = SectionByte(section, at, &id, &o);
  return p != nullptr ? *p : -1;
}

void WriteSectionByte(uint8_t section, uint16_t at, uint8_t value) {
  std::lock_guard<std::recursive_mutex> lock(hfd_ImageLock());
  BlockName id = 0;
  uint16_t o = 0;
  if (SectionByte(section, at, &id, &o) == nullptr) return;
  uint16_t offset = 0, size = 0;
  if (!eep::LocateBlock(id, &offset, &size) || size > 2048) return;
  uint8_t copy[2048];
  std::memcpy(copy, hfd2_30ReadBlockNameInRamImage(id), size);
  copy[at - offset] = value;
  hfd2_31SaveBlockNameInRamImage(id, copy);
}

void ShowNumber(long value) {
  char t[16];
  std::snprintf(t, sizeof t, "%ld", value);
  const char* rows[] = {t};
  ShowLines(rows, 1);
}

constexpr uint8_t kAudioSection = 0x04;

// Tasks 23..42: the byte of section 0x04 each odd/even pair views and stores.
int AudioByte(uint16_t task) {
  static constexpr uint8_t kBytes[] = {9, 12, 15, 18, 27, 8, 11, 14, 17, 26};
  return kBytes[(task - 23) / 2];
}

// Tables 1..13 of tasks 45 and 46: the byte of entry `entry`.
int AudioTableByte(uint16_t table, uint16_t entry) {
  static constexpr uint8_t kStarts[] = {29, 44, 59, 74, 89, 34, 49, 64, 79};
  if (table >= 1 && table <= 9) return kStarts[table - 1] + entry;
  if (table >= 10 && table <= 13) return 105 + (table - 10);
  return -1;
}

constexpr uint8_t kAudioNibbleBytes[] = {10, 13, 16, 19, 28};
constexpr uint8_t kAudioModeBytes[] = {110, 111, 113, 112};

// Melody levels: five 6-bit values packed in the first four bytes of block
// 0x0F02, most significant first.
constexpr BlockName kMelodyBlock = eep::block::HEE_MELLEVEL_BITFIELDS;
void LoadMelodyLevels() {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(kMelodyBlock);
  if (b == nullptr) return;
  const uint32_t w = static_cast<uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
  for (int level = 1; level <= 5; ++level) g_ed.melody_level[level] = static_cast<uint8_t>(w >> (32 - 6 * level) & 0x3F);
}
void SaveMelodyLevel(uint16_t level, int32_t value) {
  if (level < 1 || level > 5) return;
  uint16_t offset = 0, size = 0;
  if (!eep::LocateBlock(kMelodyBlock, &offset, &size) || size < 4 || size > 64) return;
  LoadMelodyLevels();
  g_ed.melody_level[level] = static_cast<uint8_t>(value & 0x3F);
  uint8_t copy[64];
  std::memcpy(copy, hfd2_30ReadBlockNameInRamImage(kMelodyBlock), size);
  ed_PackMelodyLevels(g_ed.melody_level, copy);
  hfd2_31SaveBlockNameInRamImage(kMelodyBlock, copy);
  if (gv_ui_print_flag.load(std::memory_order_relaxed) != 0)
    tra1_3trace(kTraceId, "           MEL_SAVE(%d, %d)", level, g_ed.melody_level[level]);
}

// Task 13 operand 7: the IMSI of the SIM identity block.
void ShowImsi() {
  const uint8_t* id = hfd2_30ReadBlockNameInRamImage(eep::block::HEE_SETTINGS_IMSI);
  uint8_t b[8] = {};
  if (id != nullptr) std::memcpy(b, id, sizeof b);
  char mcc[40], rest[40];
  std::snprintf(mcc, sizeof mcc, "MCC: %X %X %X   MNC: %X %X ", b[0] >> 4, b[1] & 0x0F, b[1] >> 4, b[2] & 0x0F, b[2] >> 4);
  std::snprintf(rest, sizeof rest, "%.02X %.02X %.02X %.02X %.02X ", b[3], b[4], b[5], b[6], b[7]);
  const char* rows[] = {mcc, rest, "IMSI"};
  ShowLines(rows, 3);
}

// A block's bytes changed by `change` and saved.
template <class F>
void ChangeBlock(BlockName id, F change) {
  uint16_t offset = 0, size = 0;
  if (!eep::LocateBlock(id, &offset, &size) || size == 0 || size > 2048) return;
  std::lock_guard<std::recursive_mutex> lock(hfd_ImageLock());
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(id);
  if (b == nullptr) return;
  uint8_t copy[2048];
  std::memcpy(copy, b, size);
  change(copy);
  hfd2_31SaveBlockNameInRamImage(id, copy);
}

constexpr BlockName kSipInfoBlock = eep::block::HEE_SIP_ETC_INFO;
constexpr BlockName kOutOfRangeSound = eep::block::HEE_WIFI_OOR_SOUND_FLAG;
constexpr BlockName kBitfield2 = eep::block::HEE_SETTINGS_BITFIELD2;
constexpr uint8_t kGprsSection = 0x15;
constexpr uint16_t kAutoAttachAt = 11;

void SetAutoAttach(uint16_t on) {
  const int v = ReadSectionByte(kGprsSection, kAutoAttachAt);
  if (v >= 0) WriteSectionByte(kGprsSection, kAutoAttachAt, static_cast<uint8_t>((v & ~1) | (on & 1)));
  const TatTextEntry& e = tat_TextTable[(on & 1) != 0 ? 29 : 30];
  const char* rows[kTatPageLines];
  int count = 0;
  for (uint16_t at = 0; at < e.size && count < static_cast<int>(kTatPageLines); at = static_cast<uint16_t>(at + std::strlen(e.text + at) + 1))
    rows[count++] = e.text + at;
  ShowLines(rows, count);
}

// Text of section 0x17 from `at`, at most 24 characters.
void SectionText(uint16_t at, char* out, size_t room) {
  size_t n = 0;
  for (; n + 1 < room && n < 24; ++n) {
    const int c = ReadSectionByte(0x17, static_cast<uint16_t>(at + n));
    if (c <= 0 || c == 0xFF) break;
    out[n] = static_cast<char>(c);
  }
  out[n] = '\0';
}

// Task 21: the battery's voltage from the newest reading and its
// calibration, the type and the charge state.
void ShowBattery() {
  const HbatReading r = hbat_CurrentReading();
  const unsigned mv = r.volt_count == 0 ? 0u : bat_CountToMvWide(r.volt_count, r.cal_low, r.cal_high);
  char volt[32], type[32];
  std::snprintf(volt, sizeof volt, " Volt   : %u.%u%u V", mv / 1000, mv / 100 % 10, mv / 10 % 10);
  std::snprintf(type, sizeof type, " Type  : %d mAh", 1000);
  static constexpr const char* kStates[] = {" Stat  : Discharge", " Stat  : Charge", " Stat  : Suspended",
                                            " Stat  : Full"};
  const uint8_t state = hbat_ChargingValue();
  const char* rows[] = {volt, type, state < std::size(kStates) ? kStates[state] : " Stat\t: Unknown"};
  ShowLines(rows, 3);
  DrawLines(rows, 3);
  g_ed.battery_screen = 1;
}

void ShowProduction() {
  char pn[32], sn[32], l1[40], l2[40];
  SectionText(62, pn, sizeof pn);
  SectionText(86, sn, sizeof sn);
  std::snprintf(l1, sizeof l1, " PN:%s", pn);
  std::snprintf(l2, sizeof l2, " SN:%s", sn);
  const char* rows[] = {" Orvex System", l1, l2};
  ShowLines(rows, 3);
}

uint32_t SipInfoValue() {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(kSipInfoBlock);
  return b == nullptr ? 0 : static_cast<uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
}

void ShowServingCell() {
  char text[kTatPageBytes + 1] = {};
  tat_BuildServingCellText(text);
  const char* rows[kTatPageLines];
  for (size_t i = 0; i < kTatPageLines; ++i) rows[i] = text + i * kTatLineCells;
  ShowLines(rows, static_cast<int>(kTatPageLines));
}

char g_text_store[256];

// Task 16: the customer service profile list (operand 1) or the SIM
// service table list (operand 0), "[%c] name" each.
struct CspItem {
  const char* name;
  uint8_t group, bit;
};
constexpr CspItem kCspItems[] = {
    {"CFU", 1, 0x80}, {"CFB", 1, 0x40}, {"CFNRy", 1, 0x20}, {"CFNRc", 1, 0x10}, {"CT", 1, 0x08},
    {"BOAC", 2, 0x80}, {"BOIC", 2, 0x40}, {"BOIC exHC", 2, 0x20}, {"BAIC", 2, 0x10}, {"BIC Roam", 2, 0x08},
    {"MPTY", 3, 0x80}, {"CUG", 3, 0x40}, {"AoC", 3, 0x20}, {"Pref. GUG", 3, 0x10}, {"CUG OA", 3, 0x08},
    {"HOLD", 4, 0x80}, {"CW", 4, 0x40}, {"CCBS", 4, 0x20}, {"SM/MT", 5, 0x80}, {"SM/MO", 5, 0x40},
    {"SM/CB", 5, 0x20}, {"Reply Path", 5, 0x10}, {"Del. Conf", 5, 0x08}, {"Protocol ID", 5, 0x04},
    {"Validity Period", 5, 0x02}, {"ALS", 6, 0x80}, {"CLIP", 8, 0x80}, {"COLR", 8, 0x20}, {"COLP", 8, 0x10},
    {"MCI", 8, 0x08}, {"CLI send", 8, 0x02}, {"CLI block", 8, 0x01}, {"PLMN MODE", 0xC0, 0x80},
    {"VPS", 0xC0, 0x40}, {"SM/MO PAGING", 0xC0, 0x20}, {"SM/MO EMAIL", 0xC0, 0x10}, {"FAX", 0xC0, 0x08},
    {"DATA", 0xC0, 0x04}, {"Language", 0xC0, 0x01}, {"Info Number", 0xD5, 0x80}};
constexpr const char* kSstNames[] = {
    "CHV1",     "ADN",       "FDN",      "SMS",      "AoC",        "CCP",       "PLMNSEL", "RFU",    "MSISDN", "EXT1",
    "EXT2",     "SMSP",      "LND",      "CBMI",     "GID1",       "GID2",      "SPN",     "SDN",    "EXT3",   "RFU",
    "VGCS_GIDL", "VBS_GIDL", "eMLPP",    "AAEM",     "DDCB",       "DDPP",      "MENU",    "CC",     "PROACT", "CBMIR",
    "BDN",      "EXT4",      "DCK",      "CNL",      "SMSR",       "NIA",       "AT_MOSM_C", "GPRS", "IMG",    "SoLSA",
    "AT_USSD_CC", "AT_RUNAT", "PSLAT",   "OSLAT",    "HAT",        "CPBCCH",    "INVSCAN", "ECCP",   "MExE",   "RPLMN_LUAT"};
static_assert(sizeof kCspItems / sizeof kCspItems[0] == 40 && sizeof kSstNames / sizeof kSstNames[0] == 50);

char ServiceMark(int service) {
  if (std::strcmp(kSstNames[service - 1], "RFU") == 0) return '?';
  const int bit = 2 * ((service - 1) % 4);
  const size_t byte = static_cast<size_t>((service - 1) / 4);
  if (byte >= sizeof DirSharedText.service_table) return '_';
  return (DirSharedText.service_table[byte] >> bit & 3) != 0 ? '*' : '_';
}

void BuildServiceList(bool csp) {
  const uint8_t count = csp ? 40 : 50;
  CreateList(&DspList, kMenuListType, count, 0);
  char text[32];
  for (uint8_t i = 0; i < count; ++i) {
    if (csp) {
      const CspItem& c = kCspItems[i];
      std::snprintf(text, sizeof text, "[%c] %s", CphsServiceLookup(c.group, c.bit) != 0 ? '*' : '_', c.name);
    } else {
      std::snprintf(text, sizeof text, "[%c] %s", ServiceMark(i + 1), kSstNames[i]);
    }
    AddList(&DspList, i, 2, text, 0);
  }
}

// Test 21: the number typed is not an allowed value (1..5, below 0, above 30).
bool OutsideAllowed(int32_t n) { return (n >= 1 && n <= 5) || n < 0 || n > 30; }

int32_t EditNumber() {
  const char* t = lk3_3ReadEditBuffer();
  if (t == nullptr) return 0;
  long v = 0;
  bool negative = false;
  const char* p = t;
  if (*p == '-') negative = true, ++p;
  for (; *p >= '0' && *p <= '9' && v < 100000000; ++p) v = v * 10 + (*p - '0');
  return static_cast<int32_t>(negative ? -v : v);
}

// Task 9: the software version, the build date and the version table's
// entries in one text.
constexpr size_t kVersionTextChars = 500;

void ShowSoftwareVersion() {
  char text[kVersionTextChars + 1] = {};
  size_t at = 0;
  const auto add = [&](const char* format, auto... args) {
    if (at >= kVersionTextChars) return;
    const int n = std::snprintf(text + at, kVersionTextChars + 1 - at, format, args...);
    if (n > 0) at = std::min(kVersionTextChars, at + static_cast<size_t>(n));
  };
  char names[DEVINFO_MAX_ENTRIES][DEVINFO_NAME_SIZE] = {};
  char values[DEVINFO_MAX_ENTRIES][DEVINFO_VALUE_SIZE] = {};
  char* name_rows[DEVINFO_MAX_ENTRIES];
  char* value_rows[DEVINFO_MAX_ENTRIES];
  for (size_t i = 0; i < DEVINFO_MAX_ENTRIES; ++i) name_rows[i] = names[i], value_rows[i] = values[i];
  if (devinfo_GetVersionEntries(name_rows, value_rows, -1) == 0) {
    add("%cS/W Ver : %c%s\n", 0x1F, 0x1C, ga_devinfo_SoftwareVersion[0]);
    add("%cBuild Date : %c\n%s", 0x1D, 0x1C, devinfo_GetBuildDate());
    // The entries the table counts have names; the rest stay empty.
    for (size_t i = 0; i < DEVINFO_MAX_ENTRIES && names[i][0] != '\0'; ++i)
      add("\n%c%s :%c %s", 0x1D, names[i], 0x1C, values[i]);
  }
  const char* rows[] = {text};
  ShowLines(rows, 1);
}

// Task 10: certificate n + 1 of the certificate folder in its text form,
// at most 889 bytes of it.
constexpr size_t kCertTextBytes = 889;

void ShowCertificate() {
  char name[32];
  std::snprintf(name, sizeof name, "cacert%d.pem", DspList.current + 1);
  wifi_ViewCertificate(name);
  const std::string path = wifi_CertViewPath();
  if (gv_ui_print_flag.load(std::memory_order_relaxed) != 0) tra1_3trace(kTraceId, "file - %s opening... \n", path.c_str());
  const int fd = plat::fs::Open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (gv_ui_print_flag.load(std::memory_order_relaxed) != 0) tra1_3trace(kTraceId, "file - %s open error \n", path.c_str());
    return;
  }
  char text[kCertTextBytes + 1] = {};
  size_t got = 0;
  while (got < kCertTextBytes) {
    const ssize_t n = read(fd, text + got, kCertTextBytes - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  text[strnlen(text, got)] = '\0';
  const char* rows[] = {text};
  ShowLines(rows, 1);
}

// Tasks 17 and 18: the vibrator test, its timer and its two periods.
constexpr uint32_t kVibrationOnMs = 2000, kVibrationOffMs = 1000;

void VibrationTest(bool on) {
  if (on) {
    g_ed.vibration_ms[0] = kVibrationOnMs, g_ed.vibration_ms[1] = kVibrationOffMs;
    lk_StartMmiTimer(MMI_TEST_TIMER, kVibrationOffMs);
    hmel1_SetMultiPolyMelodyVibrator(1);
  } else {
    g_ed.vibration_ms[0] = g_ed.vibration_ms[1] = 0;
    lk_StopMmiTimer(MMI_TEST_TIMER);
    hmel1_SetMultiPolyMelodyVibrator(0);
  }
}

void TraceEntry(const char* name) {
  if (gv_spv_print_flag.load(std::memory_order_relaxed) != 0) tra1_3trace(kTraceId, "\tED - Execute %s", name);
}

}  // namespace

EdState& ed_State() { return g_ed; }

void ed_PackMelodyLevels(const uint8_t* levels, uint8_t* bytes) {
  uint32_t w = 0;
  for (int l = 1; l <= 5; ++l) w |= static_cast<uint32_t>(levels[l] & 0x3F) << (32 - 6 * l);
  bytes[0] = static_cast<uint8_t>(w >> 24), bytes[1] = static_cast<uint8_t>(w >> 16);
  bytes[2] = static_cast<uint8_t>(w >> 8), bytes[3] = static_cast<uint8_t>((bytes[3] & 0x03) | (w & 0xFC));
}

void ed0_0init() {
  TraceEntry("ed0_0init");
  g_ed = EdState{};
  v_ed_ScreenCounter = 0;
}

void ed0_1bs(const MccRecord* r) {
  TraceEntry("ed0_1bs");
  if (r == nullptr) return;
  switch (r->v_attrib2) {
    case 0: SendActivationExt(static_cast<uint8_t>(r->v_attrib3)); break;
    case 1: SendToMat(true); break;
    case 2: SendEmpty(PID_MAT, MAT_STOP_REPEAT_REQ, sizeof(RtkMessage)); break;
    case 3:
      v_ed_ScreenCounter = v_ed_ScreenCounter >= 2 ? 0 : static_cast<uint8_t>(v_ed_ScreenCounter + 1);
      if (gv_ui_print_flag.load(std::memory_order_relaxed) != 0)
        tra1_3trace(kTraceId, "[1]BSRP_MAT_CHANGE_ACTION[%d]", g_ed.action_record[kRecordActionAt]);
      SendToMat(true);
      break;
    case 4: SendToMat(false); break;
    case 5:
      g_ed.action_record[kRecordActionAt] = 122;
      SendToMat(true);
      break;
    case 6: SendEmpty(PID_SPP, APPI_PAP_READ_LANGUAGE_REQ, 12); break;
    default: break;
  }
}

void ed0_2rp(RtkMessage* m, uint8_t, const MccRecord* r) {
  TraceEntry("ed0_2rp");
  if (r == nullptr || m == nullptr) return;
  size_t size = 0;
  if (!RtkIsLiveBlock(m, &size)) return;
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  if (r->v_attrib2 == 1 && size > 10) {
    std::memset(g_ed.mat_text, 0, sizeof g_ed.mat_text);
    std::memcpy(g_ed.mat_text, p + 10, size - 10 < kEdMatTextSize ? size - 10 : kEdMatTextSize);
  } else if (r->v_attrib2 == 4 && size >= 10) {
    std::memcpy(&g_ed.list_count, p + 8, sizeof g_ed.list_count);
  }
}

void ed0_3ip(RtkMessage* m, const MccRecord* r) {
  TraceEntry("ed0_3ip");
  if (r == nullptr || m == nullptr) return;
  size_t size = 0;
  if (!RtkIsLiveBlock(m, &size)) return;
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  auto at = [&](size_t i) -> uint8_t { return i < size ? p[i] : 0; };
  switch (r->v_attrib2) {
    case 0: g_ed.key = at(12), g_ed.key_info = at(13); break;
    case 1:
      g_ed.activation = at(12);
      g_ed.log_page = 0;
      break;
    case 2: {
      std::memset(g_ed.string, 0, sizeof g_ed.string);
      g_ed.string_kind = at(18);
      // No more than the message holds, and always terminated.
      const size_t n = size > 28 ? size - 28 : 0;
      const size_t take = n < kEdStringSize - 1 ? n : kEdStringSize - 1;
      std::memcpy(g_ed.string, p + 28, take);
      g_ed.string[strnlen(g_ed.string, take)] = '\0';
      break;
    }
    case 3: g_ed.key = at(12), g_ed.key_info = at(14), g_ed.key_extra = at(13); break;
    case 4: {
      g_ed.key = g_ed.key_info = 0;
      const uint16_t v = static_cast<uint16_t>(at(12) | at(13) << 8);
      if (v == 0xFFF1) g_ed.key_held = 0;
      else if (v == 0xFFF0) g_ed.key_held = 1;
      else g_ed.key = at(12), g_ed.key_info = at(13);
      break;
    }
    case 5:
      std::memset(g_ed.action_record, 0, sizeof g_ed.action_record);
      std::memcpy(g_ed.action_record, p, size < kEdActionRecordSize ? size : kEdActionRecordSize);
      break;
    case 6:
      if (size >= 16) std::memcpy(&g_ed.debug_result, p + 12, 4);
      break;
    case 7: g_ed.event_flag = 1; break;
    case 8:
      std::memset(g_ed.mat_text, 0, sizeof g_ed.mat_text);
      if (size > 10) std::memcpy(g_ed.mat_text, p + 10, size - 10 < kEdMatTextSize ? size - 10 : kEdMatTextSize);
      break;
    default: break;
  }
}

uint8_t ed0_4if(RtkMessage*, const MccRecord* r) {
  TraceEntry("ed0_4if");
  if (r == nullptr) return 0;
  const uint16_t a3 = r->v_attrib3;
  switch (r->v_attrib2) {
    case 0: return g_ed.activation == a3;
    case 1: return g_ed.key == a3;
    case 2: return g_ed.key_info == a3;
    case 3: return g_ed.key != a3;
    case 4: return g_ed.key_extra == 1 && g_ed.key == a3;
    case 5: return g_ed.key_extra == 0 && g_ed.key == a3;
    case 6: return g_ed.debug_result == static_cast<int32_t>(a3);
    case 7: return g_ed.event_flag == a3;
    case 8: return lk_GetEditorSubMode() == kSubModeLanguageList ? 1 : 0;
    case 9: {
      const uint8_t result = lk_GetEditorSubMode() == kSubModeAddWord ? 1 : 0;
      if (gv_ui_print_flag.load(std::memory_order_relaxed) != 0) tra1_3trace(kTraceId, "IF_ED_ENTER_ADDWORD=%d", result);
      return result;
    }
    case 10: return g_ed.perso_flag == a3;
    case 11: return g_ed.script_flag[0] == a3;
    case 12: return g_ed.script_flag[1] == a3;
    case 13: {
      const char* t = lk3_3ReadEditBuffer();
      if (t == nullptr || t[0] == '\0' || t[1] != '\0') return 0;
      if (t[0] >= '2' && t[0] <= '9') {
        g_ed.digit = static_cast<uint8_t>(t[0] - '0');
        return a3 == 2;
      }
      return t[0] == '1' && a3 == 1;
    }
    case 14: return g_ed.action_start == 1;
    case 15: return lk_GetKeyHeldFlag() == 1;
    case 16: return lk_GetKeyReleaseTaken() == 1;
    case 18: return g_ed.task75_flag == 1;
    case 19: {
      const int v = ReadSectionByte(kGprsSection, kAutoAttachAt);
      return v >= 0 && (v & 1) == a3;
    }
    case 20: {
      const uint8_t* b = hfd2_30ReadBlockNameInRamImage(kBitfield2);
      return b != nullptr && (b[0] & 0x40) == 0;
    }
    case 22: {
      const uint8_t* b = hfd2_30ReadBlockNameInRamImage(kOutOfRangeSound);
      return b != nullptr && b[0] == a3;
    }
    case 21: return OutsideAllowed(EditNumber()) ? 1 : 0;
    default: return 0;
  }
}

void ed0_5task(const MccRecord* r) {
  TraceEntry("ed0_5task");
  if (r == nullptr) return;
  switch (r->v_attrib2) {
    case 0: g_ed.key = static_cast<uint8_t>(r->v_attrib3); break;
    case 1: {
      const char* rows[] = {g_ed.string};
      ShowLines(rows, 1);
      break;
    }
    case 2: g_ed.event_flag = static_cast<uint8_t>(r->v_attrib3); break;
    case 3: ShowMatText(); break;
    case 4: break;
    case 5: SetAutoAttach(r->v_attrib3); break;
    case 14: ShowServingCell(); break;
    case 15: lk_ReleaseList(&DspList); break;
    case 16: BuildServiceList(r->v_attrib3 != 0); break;
    case 62:
      if (r->v_attrib3 == 0) {
        const char* t = lk3_3ReadEditBuffer();
        std::snprintf(g_text_store, sizeof g_text_store, "%s", t != nullptr ? t : "");
      } else {
        const char* rows[] = {g_text_store};
        ShowLines(rows, 1);
      }
      break;
    case 63:
      if (g_ed.string[0] != '\0') {
        if (gv_ui_print_flag.load(std::memory_order_relaxed) != 0)
          tra1_3trace(kTraceId, "TASK_DIR_SPEED_DIAL_EMPTY==%s==", g_ed.string);
        g_ed.string[1] = '#';
        g_ed.string[2] = '\0';
      }
      break;
    case 9: ShowSoftwareVersion(); break;
    case 10: ShowCertificate(); break;
    case 17: VibrationTest(true); break;
    case 18: VibrationTest(false); break;
    case 76: ShowProduction(); break;
    case 21: ShowBattery(); break;
    case 22: g_ed.battery_screen = 0; break;
    case 77: gv_KeyToneSuppress.store(0); break;
    case 82: lk6_StartRestorableTimer(MMI_USER_WAIT_TIMER, static_cast<uint32_t>(r->v_attrib3) * 1000u); break;
    case 79: ShowNumber(static_cast<long>(SipInfoValue())); break;
    case 80: {
      const auto v = static_cast<uint32_t>(EditNumber());
      ChangeBlock(kSipInfoBlock, [v](uint8_t* b) {
        b[0] = static_cast<uint8_t>(v >> 24), b[1] = static_cast<uint8_t>(v >> 16);
        b[2] = static_cast<uint8_t>(v >> 8), b[3] = static_cast<uint8_t>(v);
      });
      break;
    }
    case 81: {
      const auto v = static_cast<uint8_t>(r->v_attrib3);
      ChangeBlock(kOutOfRangeSound, [v](uint8_t* b) { b[0] = v; });
      break;
    }
    case 6: Brightness(r->v_attrib3); break;
    case 7: SaveBrightness(); break;
    case kTaskModeList: BuildModeList(); break;
    case kTaskLanguageList: BuildLanguageList(); break;
    case kTaskResetMode: SetEntryMode(kSetterReset, 0, kSubModeNone); break;
    case kTaskApply: Apply(); break;
    case kTaskAddWordMode: SetEntryMode(kSetterAddWord, 1, kSubModeNone); break;
    case 13:
      if (r->v_attrib3 == 7) ShowImsi();
      break;
    case 19: SaveMelodyLevel(r->v_attrib3, EditNumber()); break;
    case 20:
      if (r->v_attrib3 == 1) LoadMelodyLevels();
      if (r->v_attrib3 >= 1 && r->v_attrib3 <= 5) ShowNumber(g_ed.melody_level[r->v_attrib3]);
      break;
    case 43:
    case 44:
      if (r->v_attrib3 < sizeof g_ed.melody_level) ShowNumber(g_ed.melody_level[r->v_attrib3]);
      break;
    case 45:
    case 46: {
      const int at = AudioTableByte(r->v_attrib3, r->v_attrib4);
      if (at < 0) break;
      if (r->v_attrib2 == 45) ShowNumber(ReadSectionByte(kAudioSection, static_cast<uint16_t>(at)));
      else WriteSectionByte(kAudioSection, static_cast<uint16_t>(at), static_cast<uint8_t>(EditNumber()));
      break;
    }
    case 47:
    case 48:
      if (r->v_attrib3 > 3) break;
      if (r->v_attrib2 == 47) {
        ShowNumber(ReadSectionByte(kAudioSection, kAudioModeBytes[r->v_attrib3]));
      } else {
        const int32_t n = EditNumber();
        WriteSectionByte(kAudioSection, kAudioModeBytes[r->v_attrib3], static_cast<uint8_t>(n > 3 || n < 0 ? 3 : n));
      }
      break;
    case 49:
    case 51:
      if (r->v_attrib3 <= 4) {
        const int v = ReadSectionByte(kAudioSection, kAudioNibbleBytes[r->v_attrib3]);
        ShowNumber(v < 0 ? v : r->v_attrib2 == 49 ? (v & 0x0F) : (v >> 4 & 0x0F));
      }
      break;
    case 50:
    case 52:
      if (r->v_attrib3 <= 4) {
        int32_t n = EditNumber() & 0x0F;
        if (n > 3) n = 3;
        const int v = ReadSectionByte(kAudioSection, kAudioNibbleBytes[r->v_attrib3]);
        if (v < 0) break;
        const int updated = r->v_attrib2 == 50 ? (v & 0xF0) | n : (v & 0x0F) | n << 4;
        WriteSectionByte(kAudioSection, kAudioNibbleBytes[r->v_attrib3], static_cast<uint8_t>(updated));
      }
      break;
    case 53: ShowNumber(ReadSectionByte(kAudioSection, 104)); break;
    case 54: {
      const int32_t n = EditNumber();
      WriteSectionByte(kAudioSection, 104, static_cast<uint8_t>(n > 63 ? 63 : n));
      break;
    }
    case 61: ShowPersoResult(); break;
    case 70: ShowWatchdogLog(); break;
    case 71: ClearWatchdogLog(); break;
    case 72:
      if (g_ed.log_count > 3u * g_ed.log_page + 3u) ++g_ed.log_page;
      break;
    case 73:
      if (g_ed.log_page > 0) {
        --g_ed.log_page;
        g_ed.log_remain = g_ed.log_count - 3u * g_ed.log_page;
      }
      break;
    case 75: g_ed.task75_flag = static_cast<uint8_t>(r->v_attrib3); break;
    case 64: g_ed.action_start = static_cast<uint8_t>(r->v_attrib3); break;
    case 69: lk_SetKeyReleaseTaken(r->v_attrib3); break;
    case 78: g_ed.text_box_flag[0] = r->v_attrib3 == 1 ? 1 : 0; break;
    case 83: g_ed.text_box_flag[1] = static_cast<uint8_t>(r->v_attrib3); break;
    default:
      if (r->v_attrib2 >= 23 && r->v_attrib2 <= 42) {
        const auto at = static_cast<uint16_t>(AudioByte(r->v_attrib2 % 2 == 1 ? r->v_attrib2 : r->v_attrib2 - 1));
        if (r->v_attrib2 % 2 == 1) ShowNumber(ReadSectionByte(kAudioSection, at));
        else WriteSectionByte(kAudioSection, at, static_cast<uint8_t>(EditNumber()));
      }
      break;
  }
}

namespace {
void Bs(const MccRecord* r) { ed0_1bs(r); }
void Ip(RtkMessage* m, const MccRecord* r) { ed0_3ip(m, r); }
}  // namespace

void ed_BindModule() {
  MmiModuleEntry ed = lk_DefaultMmiModule(LK_MOD_ED);
  ed.bs = Bs;
  ed.rp = ed0_2rp;
  ed.ip = Ip;
  ed.cond = ed0_4if;
  ed.task = ed0_5task;
  lk_BindMmiModule(LK_MOD_ED, ed);
  lk_BindMmiModuleInit("ed0_0init", ed0_0init);
}
