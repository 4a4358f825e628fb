// The network module's services the call-manager library calls: the
// start-up progress events, the registration indications and the phone
// restart.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/mmiapps/mmi_apps.h"
#include "handset_app/callsettings/h323_items.h"
#include "handset_app/settings/set1eep.h"
#include "handset_app/console/console.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/neighbours/spv_neighbours.h"
#include "handset_app/neighbours/voip_neighbours.h"
#include "platform/board/clock.h"
#include "platform/os/os.h"

// Profile printing, console command registration, registration reporting and the restart. The
// console commands are thin adapters that drop their arguments and call the profile printer or the
// directory module's call-log routines. Registration runs through two shared atomics: the current
// state is copied into this one before it is overwritten, while a message carries the new state to
// the MMI.
std::atomic<uint32_t> v_spn_PrevRegState{0};

namespace {

// The size counts the message header, so it must be at least sizeof(RtkMessage): the subtraction
// is unsigned and would wrap to a huge length. The result is null when no memory is given, and
// callers have to test for that.
RtkMessage* Block(uint16_t size) {
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(size));
  if (m != nullptr) std::memset(RtkParams(m), 0, size - sizeof(RtkMessage));
  return m;
}

// The Wi-Fi profile record's fields (offsets in the 372-byte block).
constexpr size_t kProfileNameAt = 12, kProfileNameSize = 32;
// The fields adjoin: the name ends at 12 + 32 = 44 where the SSID starts, and the SSID ends at 44
// + 33 = 77 where the power-save value starts.
constexpr size_t kProfileSsidAt = 44, kProfileSsidSize = 33;
constexpr size_t kProfilePowerSaveAt = 77, kProfileEncryptionAt = 79, kProfileSecurityAt = 81, kProfileWmmAt = 83;
constexpr size_t kProfileEapTypeAt = 164;

// High byte first, whatever the processor's own order: bytes 0x01, 0x02 give 258.
unsigned Be16(const uint8_t* p) { return static_cast<unsigned>(p[0] << 8 | p[1]); }

void CmdShowProfile(const std::vector<std::string>&) { net_ShowWifiProfile(); }
void CmdBackupCallLog(const std::vector<std::string>&) { dir0_BackupCallLog(); }
void CmdRestoreCallLog(const std::vector<std::string>&) { dir0_RestoreCallLog(); }

}  // namespace

void net_ShowWifiProfile() {
  const int index = h323set::CurrentProfileIndex();
  // The index counts from 0 and selects the block by offset from the first profile's, whereas the
  // printed number counts from 1.
  const uint8_t* p = hfd2_30ReadBlockNameInRamImage(static_cast<BlockName>(h323set::kProfileBlock + index));
  std::printf("================= Current Profile Info. =================\n");
  if (p == nullptr) {
    std::printf("Profile %d: not readable\n", index + 1);
    std::fflush(stdout);
    return;
  }
  std::printf("Profile      : %d\n", index + 1);
  // The precision stops the print at the field's end, so a name filling all 32 bytes without a
  // zero does not run on into the SSID.
  std::printf("Name         : %.*s\n", static_cast<int>(strnlen(reinterpret_cast<const char*>(p + kProfileNameAt), kProfileNameSize)),
              reinterpret_cast<const char*>(p + kProfileNameAt));
  std::printf("SSID         : %.*s\n", static_cast<int>(strnlen(reinterpret_cast<const char*>(p + kProfileSsidAt), kProfileSsidSize)),
              reinterpret_cast<const char*>(p + kProfileSsidAt));
  std::printf("Power save   : %u\n", Be16(p + kProfilePowerSaveAt));
  std::printf("Encryption   : %u\n", Be16(p + kProfileEncryptionAt));
  std::printf("Security     : %u\n", Be16(p + kProfileSecurityAt));
  std::printf("WMM          : %u\n", Be16(p + kProfileWmmAt));
  std::printf("EAP type     : %u\n", Be16(p + kProfileEapTypeAt));
  std::printf("=========================================================\n");
  std::fflush(stdout);
}

void net_AddConsoleCommands() {
  static const ConsoleCommand kCommands[] = {CONSOLE_COMMAND("ShowProf", CmdShowProfile, -1),
                                             CONSOLE_COMMAND("Backup_CallLog", CmdBackupCallLog, -1),
                                             CONSOLE_COMMAND("Restore_CallLog", CmdRestoreCallLog, -1)};
  console_AddCommands(kCommands, sizeof kCommands / sizeof kCommands[0]);
}

extern "C" void Net0_Send_Regi_Ind(void) {
  // Must precede the store of the new state below, or both variables would read registered.
  v_spn_PrevRegState = v_spn_CurrRegState.load();
  RtkMessage* m = Block(kNetRegistrationIndSize);
  if (m != nullptr) {
    reinterpret_cast<uint8_t*>(m)[kNetRegistrationStateAt] = kNetRegistrationRegistered;
    // The MMI is sender and receiver alike. With no block the indication is skipped, yet the state
    // still changes.
    Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMI), RtkAddress(0, PID_MMI), APPI_NET_REGISTRATION_IND, m);
  }
  v_spn_CurrRegState = kNetRegistrationRegistered;
  std::printf("Net0_Send_Regi_Ind: registered\n");
  std::fflush(stdout);
}

extern "C" void Net0_Disp_Unnamed_Regi(void) {
  std::printf("Net0_Disp_Unnamed_Regi: unnamed registration\n");
  std::fflush(stdout);
}

extern "C" void Net0_Do_Restart_Phone(const char* cause) {
  // A null cause must not reach the %s formats below.
  if (cause == nullptr || cause[0] == '\0') cause = "no cause given";
  orvex_syslog("Voip", 0, "Net0_Do_Restart_Phone: restarting the phone: %s", cause);
  set1_SaveBootReason(set1::kBootReasonRestart);
  std::printf("Net0_Do_Restart_Phone: restarting the phone: %s\n", cause);
  std::fflush(stdout);
  plat::board::Clock::SleepFor(plat::board::kSeconds);
  plat::os::RequestSystemStop();
  // Never returns to the caller, so whatever must happen before the restart belongs above the stop
  // request.
  for (;;) plat::board::Clock::SleepFor(plat::board::kSeconds);  // init stops the program
}
