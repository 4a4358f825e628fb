// The handset's engineering screens and service actions: the SIM identity
// and defence record read through the flash manager, the audio path and
// accessories, the WEP key record, the defences and the fixed notices.
#include <cstdio>
#include <cstring>

#include "handset_app/PROT/spv/access/sap_files.h"
#include "handset_app/PROT/spv/acc/acc.h"
#include "handset_app/PROT/spv/spvmsg/spm_image.h"
#include "handset_app/PROT/spv/spvmsg/spm_messages.h"
#include "handset_app/eep/fmm/fmm.h"
#include "handset_app/hw/devinfo.h"
#include "handset_app/TAT/tatman/mat.h"
#include "handset_app/TAT/tatman/tat_notices.h"
#include "handset_app/TAT/tatman/tat_profiles.h"
#include "handset_app/hw/dpw_sleep.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/eep/messages/fmm_messages.h"
#include "handset_app/hw/env/env.h"
#include "handset_app/hw/hau/hau.h"
#include "handset_app/trace/trace.h"
#include "handset_app/eep/image/catalogue.h"

namespace {

constexpr BlockName kImsiBlock = eep::block::HEE_SETTINGS_IMSI;
constexpr BlockName kDebugSection = 0x0E00;
constexpr BlockName kWepBlock = eep::block::HEE_SETTINGS_VOICEMAILNB;
constexpr size_t kWepBlockSize = 24;
constexpr uint32_t kDefBlockingTest = 0x57476500;
constexpr uint32_t kDefNonBlockingTest = 0x57476600;
// The debug section as read whole: the error-log info after the 8-byte
// header (newest entry's index, entry count), then 15 entries of 8 bytes
// whose first word is the defence code.
constexpr size_t kLogNewestAt = 8;
constexpr size_t kLogCountAt = 9;
constexpr size_t kLogEntriesAt = 12;
constexpr size_t kLogEntryBytes = 8;
constexpr int kLogEntries = 15;
constexpr int kLinesPerPage = 6;

int g_log_page = 1;

void RequestBlock(BlockName id) {
  auto* m = static_cast<eep::FmmBlockReq*>(RtkGetMemory(sizeof(eep::FmmBlockReq)));
  if (m == nullptr) return;
  m->id = id;
  m->confirm = 0;
  m->zero = 0;
  tat_Post(PID_MAT, PID_FMM, MOBI_FMM_READ_BLOCKNAME_REQ, m);
}

void Screen(std::initializer_list<const char*> lines) {
  tat_FillPages(32);
  int line = 1;
  for (const char* l : lines) tat_PutLine(1, line++, l);
  tat_FillPages(1);
  tat_SendPage(1);
}

void ShowIdentity(const uint8_t* id) {
  char line[32];
  tat_FillPages(32);
  tat_PutLine(1, 1, "IMSI:");
  std::snprintf(line, sizeof line, "MCC: %X %X %X ", id[0] >> 4, id[1] & 0x0F, id[1] >> 4);
  tat_PutLine(1, 3, line);
  std::snprintf(line, sizeof line, "MNC: %X %X ", id[2] & 0x0F, id[2] >> 4);
  tat_PutLine(1, 4, line);
  for (int i = 0; i < 5; ++i) {
    std::snprintf(line, sizeof line, "%.02X", id[3 + i]);
    tat_PutLine(1, 5, line, 3 * i);
  }
  tat_FillPages(1);
  tat_SendPage(1);
}

void ShowDefenceLog(const uint8_t* section, size_t size) {
  const int count = size > kLogCountAt ? section[kLogCountAt] : 0;
  const char* title = tat_TextTable[35].text;
  tat_FillPages(32);
  if (count == 0 || count > kLogEntries || size < kLogEntriesAt + kLogEntries * kLogEntryBytes) {
    tat_PutLine(1, 1, title);
    tat_FillPages(1);
    tat_SendPage(1);
    return;
  }
  for (int page = 1; page <= 3; ++page) tat_PutLine(page, 1, title);
  int index = section[kLogNewestAt] % kLogEntries;
  for (int k = 0; k < count; ++k) {
    const int page = 1 + k / kLinesPerPage;
    const int line = 2 + k % kLinesPerPage;
    uint32_t code;
    std::memcpy(&code, section + kLogEntriesAt + index * kLogEntryBytes, sizeof code);
    char text[16];
    std::snprintf(text, sizeof text, "%d", index);
    tat_PutLine(page, line, text, 1);
    std::snprintf(text, sizeof text, "%08lX", static_cast<unsigned long>(code));
    tat_PutLine(page, line, text, 5);
    index = index == 0 ? kLogEntries - 1 : index - 1;
  }
  tat_FillPages(1);
  tat_SendPage(g_log_page);
}

const char* AudioPathName(uint8_t path) {
  static constexpr const char* kNames[] = {"Bluetooth", "Compact Carkit", "Mobile Normal", "Easy Carkit",
                                           "Fdck",      "Headset",        "Handsfree",     "Mp3",
                                           "Current Organ", "Default Organ", "Carkit Privacy"};
  return path < sizeof kNames / sizeof kNames[0] ? kNames[path] : "Unknown";
}

void ShowAccessories() {
  const uint32_t set = hen_AccessorySet();
  tat_FillPages(32);
  tat_PutLine(1, 1, "Accessory:");
  if ((set & (kEnvAccCharger | kEnvAccHeadset | kEnvAccVibrator)) == 0) {
    tat_PutLine(1, 3, "nothing");
  } else {
    if ((set & kEnvAccCharger) != 0) tat_PutLine(1, 3, "Charger");
    if ((set & kEnvAccHeadset) != 0) tat_PutLine(1, 4, "Headset");
    if ((set & kEnvAccVibrator) != 0) tat_PutLine(1, 5, "Vibrator");
  }
  tat_FillPages(1);
  tat_SendPage(1);
}

// The WEP key record: 16 digits as values 0..9, the enable byte at 17.
void WepAction(uint16_t action, const char* parameters) {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(kWepBlock);
  if (b == nullptr) return tat_ShowFailure(0);
  uint8_t record[kWepBlockSize];
  std::memcpy(record, b, sizeof record);
  char digits[kAccWepDigits + 1] = {};
  if (action == 202) {
    if (strnlen(parameters, 32) != kAccWepDigits) {
      tat_State().status = kTatStatusInvalid;
      return;
    }
    for (size_t i = 0; i < kAccWepDigits; ++i) {
      if (parameters[i] < '0' || parameters[i] > '9') {
        tat_State().status = kTatStatusInvalid;
        return;
      }
      record[i] = static_cast<uint8_t>(parameters[i] - '0');
    }
    hfd2_31SaveBlockNameInRamImage(kWepBlock, record);
  }
  for (size_t i = 0; i < kAccWepDigits; ++i) digits[i] = static_cast<char>('0' + record[i] % 10);
  char key[24];
  std::snprintf(key, sizeof key, "key : %s", digits);
  if (action == 201) return Screen({"Display WEP key", key});
  if (action == 202) return Screen({"Change WEP key...", key});
  const bool was_on = record[kAccWepEnableAt] == 1;
  record[kAccWepEnableAt] = was_on ? 0 : 1;
  hfd2_31SaveBlockNameInRamImage(kWepBlock, record);
  Screen({was_on ? "Disable WEP key..." : "Enable WEP key..."});
}

// Action 112: the WTLS key data of all ten profiles set to 0xFF.
void ResetWtlsKeys() {
  using namespace tat_profile;
  for (int slot = 0; slot < kSlots; ++slot) {
    const BlockName id = static_cast<BlockName>(kFirstBlock + slot);
    std::lock_guard<std::recursive_mutex> image(hfd_ImageLock());
    const uint8_t* b = hfd2_30ReadBlockNameInRamImage(id);
    if (b == nullptr) continue;
    uint8_t block[kBlockSize];
    std::memcpy(block, b, sizeof block);
    std::memset(block + kWtlsAt, 0xFF, kWtlsWidth);
    hfd2_31SaveBlockNameInRamImage(id, block);
  }
  Screen({"wtls key", "", "Reset"});
}

// Action 80: a delete request for every stored message number, the fifty
// the store of the time held or more when the SIM holds more records.
constexpr int kSmsNumbers = 50;
void DeleteAllSms() {
  const int records = spm_ImageCounters().size;
  const int last = records > kSmsNumbers ? records : kSmsNumbers;
  for (int n = 1; n <= last; ++n) {
    auto* m = static_cast<spm::AppiSmsRecordReq*>(RtkGetMemory(16));
    if (m == nullptr) break;
    std::memset(reinterpret_cast<uint8_t*>(m) + sizeof(RtkMessage), 0, 16 - sizeof(RtkMessage));
    m->record = static_cast<uint8_t>(n);
    tat_Post(PID_MAT, PID_SPM, APPI_SMS_DELETE_MSG_REQ, m);
  }
  Screen({"All SMS", "DELETED"});
}

// Actions 124 to 126: the build texts of the version table.
void ShowVersions(uint16_t action) {
  static uint8_t table[DEVINFO_TABLE_SIZE];
  const bool ok = devinfo_ReadVersionTable(table) == 1;
  const char* hw = ok ? reinterpret_cast<const char*>(table) : "";
  char line[24];
  if (action == 125) {
    std::snprintf(line, sizeof line, " %.13s", hw);
    return Screen({" H/W Version", line});
  }
  std::snprintf(line, sizeof line, " HW: %.11s", hw);
  Screen({line});
}

void SendEmptyTo(uint8_t pid, RtkMessageId id, uint8_t sender = PID_MAT, uint16_t size = sizeof(RtkMessage)) {
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(size));
  if (m == nullptr) return;
  std::memset(RtkParams(m), 0, size - sizeof(RtkMessage));
  tat_Post(sender, pid, id, m);
}

// The fixed notices: true when `action` is one.
bool ShowNotice(uint16_t action) {
  for (int i = 0; i < tat_NoticeCount; ++i) {
    const TatNotice& n = tat_Notices[i];
    if (n.action != action) continue;
    tat_FillPages(32);
    for (int l = 0; l < n.count; ++l) tat_PutLine(1, l + 1, n.lines[l]);
    tat_FillPages(1);
    if (n.once) tat_SendScreenOnce(tat_PageBuffer[0], kTatPageBytes);
    else tat_SendPage(1);
    return true;
  }
  return false;
}

constexpr uint32_t kMatSleepVote = 0x1000;
uint8_t g_test_flag = 0;

const char* MinutesText(char* out, size_t n, const char* label, uint32_t frames) {
  std::snprintf(out, n, label, static_cast<double>(frames) * 4615.0 / 1000.0 / 60000.0);
  return out;
}

void ShowCalibration(const char* title, const TatCalibration& c) {
  char l[4][24];
  std::snprintf(l[0], sizeof l[0], "Totl: %.08lX", static_cast<unsigned long>(c.total));
  std::snprintf(l[1], sizeof l[1], "L1  : %.08lX", static_cast<unsigned long>(c.l1));
  std::snprintf(l[2], sizeof l[2], "FOI : %.08lX", static_cast<unsigned long>(c.foi));
  std::snprintf(l[3], sizeof l[3], "Temp: %.08lX", static_cast<unsigned long>(c.temperature));
  Screen({title, "", l[0], l[1], l[2], l[3]});
}

// The flash data store keeps no per-section state record: every row
// reads 0.
long SectionState(int) { return 0; }

void ShowSectionStates(int page) {
  static constexpr const char* kRows[] = {
      "Addr  ", "IMEI  ", "Radio ", "Batt  ", "Audio ", "OandM ", "Sav   ", "Setup ", "SIM   ", "HotKy ", "Mldy  ",
      "Spech ", "ClLst ", "Trace ", "Setng ", "Kybd  ", "Wap   ", "WapEn ", "Gstak ", "Gappl ", "Patrn ", "Dbug  ",
      "Data  ", "RR    ", "Prod  ", "Alarm", "Schedule", "Todolist", "Call", "Anniversary", "Calendar"};
  constexpr int kCount = sizeof kRows / sizeof kRows[0];
  char l[5][32];
  tat_FillPages(32);
  tat_PutLine(1, 1, "EEProm Status:");
  for (int i = 0; i < 5; ++i) {
    const int row = (page - 1) * 5 + i;
    if (row >= kCount) break;
    std::snprintf(l[i], sizeof l[i], "%s %ld", kRows[row], SectionState(row));
    tat_PutLine(1, 2 + i, l[i]);
  }
  tat_FillPages(1);
  tat_SendPage(1);
}

}  // namespace

bool tat_HandsetAction(uint16_t action, const MatDoActionReq* request) {
  if (ShowNotice(action)) return true;
  char l[4][32];
  switch (action) {
    case 0:
      g_test_flag = static_cast<uint8_t>(tat_GetActionParam(request->parameters, action, 1));
      tat_ShowCommandExecuted();
      return true;
    case 2:
      std::printf("FIXME: %s called\n", "tat71_32DisplayIMEI");
      return true;
    case 84: std::printf("FIXME: %s:%d\n", "tat71_140MAT_PoolMaxSize", __LINE__); return true;
    case 86: std::printf("FIXME: %s:%d\n", "tat71_142MAT_PoolMinSize", __LINE__); return true;
    case 87: std::printf("FIXME: %s:%d\n", "tat71_143MAT_PoolSize", __LINE__); return true;
    case 105: std::printf("FIXME: %s:%d\n", "tat71_183MaxMessagesInMailbox", __LINE__); return true;
    case 120: std::printf("FIXME: %s:%d\n", "tat71_198DispRTKfreeTaskStack", __LINE__); return true;
    case 46:
      ShowSectionStates(tat_GetActionParam(request->parameters, action, 1));
      return true;
    case 54:
      if ((dpw_SleepVoteMask() & kMatSleepVote) != 0) {
        dpw0_2SleepModeAllowed(kMatSleepVote);
        tat_ShowTextLine(44);
      } else {
        dpw0_1SleepModeForbiden(kMatSleepVote);
        tat_ShowTextLine(45);
      }
      return true;
    case 56: ShowCalibration("Calibr.-Info", tat_Sleep.last_switch_off); return true;
    case 113: ShowCalibration("Current CAL:", tat_Sleep.current); return true;
    case 65: {
      const TatSleepTimes& t = tat_Sleep.since_switch_off;
      Screen({"Sleeptime", "since SwitchOf", "", MinutesText(l[0], 32, "sleep %.2f", t.sleep),
              MinutesText(l[1], 32, "SMReq %.2f", t.request), MinutesText(l[2], 32, "awake %.2f", t.awake)});
      return true;
    }
    case 75: {
      const TatSleepTimes& t = tat_Sleep.previous;
      Screen({"Old time", "", MinutesText(l[0], 32, "sleep %.2f", t.sleep), MinutesText(l[1], 32, "SMReq %.2f", t.request),
              MinutesText(l[2], 32, "awake %.2f", t.awake)});
      return true;
    }
    case 107:
      std::snprintf(l[0], 32, "%0lX", static_cast<unsigned long>(dpw_SleepVoteMask()));
      Screen({"Sleep variable", "", l[0]});
      return true;
    case 91: {
      // Section 7 saved as it stands.
      for (unsigned b = 1; b < 256; ++b) {
        const auto id = static_cast<BlockName>(0x0700 | b);
        uint16_t offset = 0, size = 0;
        if (!eep::LocateBlock(id, &offset, &size)) break;
        std::lock_guard<std::recursive_mutex> image(hfd_ImageLock());
        const uint8_t* stored = hfd2_30ReadBlockNameInRamImage(id);
        uint8_t copy[2048];
        if (stored == nullptr || size > sizeof copy) continue;
        std::memcpy(copy, stored, size);
        hfd2_31SaveBlockNameInRamImage(id, copy);
      }
      Screen({"Permanent", "Registration", "Beep:", "", "NOT YET", "IMPLEMENTED"});
      return true;
    }
    case 192:
      tat_ShowTextLine(110);
      upv2_1SpvTrace(PID_MAT, "tat71_306MmsDumpMmFile ");
      SendEmptyTo(PID_MMS, MMSDAL_DUMP_MM_FILE_REQ, PID_MIS, 12);
      return true;
    case 3:
    case 98:
      RequestBlock(kImsiBlock);
      return true;
    case 24:
      tat_ShowTextLine(19);
      return true;
    case 29:
      din3_0GeneralDefense(1, kDefBlockingTest);
      return true;
    case 30:
      din3_0GeneralDefense(2, kDefNonBlockingTest);
      tat_ShowTextLine(22);
      return true;
    case 31:
      hen_ResetDebugErrorLog();
      tat_ShowTextLine(23);
      return true;
    case 32: case 33: case 34: case 35: case 53: case 59: case 121: case 122: case 123:
      return true;
    case 45:
      g_log_page = tat_GetActionParam(request->parameters, action, 1);
      RequestBlock(kDebugSection);
      return true;
    case 42:
      SendEmptyTo(PID_FMM, MOBI_FMM_RESET_SECTION_IN_FLASH_IND);
      tat_ShowTextLine(31);
      return true;
    case 72: {
      char line[8];
      std::snprintf(line, sizeof line, "%d", g_sap_SimPhase.load());
      Screen({"SIM phase", "", line});
      return true;
    }
    case 80:
      DeleteAllSms();
      return true;
    case 97:
      SendEmptyTo(PID_MEA, MAPI_MEA_FORMAT_ALL_VOLUME_REQ);
      Screen({"Flash volume", "formated"});
      return true;
    case 119:
      SendEmptyTo(PID_FMM, MOBI_FMM_RESET_SAV_SECTION_IN_FLASH_IND);
      Screen({"", "RSAV  done."});
      return true;
    case 124: case 125: case 126:
      ShowVersions(action);
      return true;
    case 150: case 151: case 152:
      tat_ShowTextLine(static_cast<uint16_t>(80 + action - 150));
      hfd_RequestE2pSectionReset(static_cast<uint8_t>(action - 149));
      return true;
    case 191:
      tat_ShowTextLine(109);
      upv2_1SpvTrace(PID_MAT, "tat71_321MmsMsgboxDelete ");
      upv2_1SpvTrace(PID_MAT, "Delete All MMS Msgboxes!! ");
      SendEmptyTo(PID_MMS, MMSDAL_DELETE_ALL_MSGBOX_REQ, PID_MIS, 12);
      return true;
    case 93: {
      char line[16];
      std::snprintf(line, sizeof line, "%s", AudioPathName(hau_CurrentOrgan()));
      Screen({"Audio Path", "", line});
      return true;
    }
    case 104:
      ShowAccessories();
      return true;
    case 112:
      ResetWtlsKeys();
      return true;
    case 201: case 202: case 203:
      WepAction(action, request->parameters);
      return true;
    case 200: case 204:
      tat_ShowTextLine(111);
      tat_Post(PID_MIS, PID_ENV, ENV_LINE_TEST_START_IND, RtkGetMemory(sizeof(RtkMessage)));
      return true;
    default:
      return false;
  }
}

const RtkTransition* tat_OnBlockRead(RtkReceived* r) {
  size_t size = 0;
  if (!RtkIsLiveBlock(r->message, &size) || size < 12) return s_mat_Idle;
  const auto* cnf = reinterpret_cast<const eep::FmmBlockCnf*>(r->message);
  const size_t data = size - 12 < sizeof cnf->bytes ? size - 12 : sizeof cnf->bytes;
  if (cnf->id == kImsiBlock && data >= 8) ShowIdentity(cnf->bytes);
  else if (cnf->id == kDebugSection) ShowDefenceLog(cnf->bytes, data);
  return s_mat_Idle;
}
