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
#include "handset_app/TAT/tatman/tat_profiles.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/eep/messages/fmm_messages.h"
#include "handset_app/hw/env/env.h"
#include "handset_app/hw/hau/hau.h"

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

}  // namespace

bool tat_HandsetAction(uint16_t action, const MatDoActionReq* request) {
  switch (action) {
    case 2:
      std::printf("FIXME: %s called\n", "tat71_32DisplayIMEI");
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
