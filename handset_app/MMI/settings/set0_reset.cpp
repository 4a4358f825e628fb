// The settings task's factory reset with its verification, the defaults
// of single blocks, the factory-reset mode, the restarts and the region
// byte.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "handset_app/MMI/look/srce/lk_menu.h"
#include "handset_app/MMI/settings/set0_block.h"
#include "handset_app/MMI/settings/set0_reset.h"
#include "handset_app/MMI/settings/set0_task.h"
#include "handset_app/TAT/tatman/tat_profiles.h"
#include "handset_app/MMI/settings/set0if.h"
#include "handset_app/MMI/settings/set_neighbours.h"
#include "handset_app/PROT/spv/upv/upv_msg.h"
#include "handset_app/PROT/spv/wifi/wifi_link.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/eep/image/section_image.h"
#include "handset_app/hw/devinfo.h"
#include "handset_app/hw/heci/heci.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/settings/set0_small.h"
#include "handset_app/settings/set0_wifi.h"
#include "handset_app/settings/set1eep.h"
#include "handset_app/syslog/syslog.h"
#include "handset_app/trace/trace.h"
#include "handset_app/wlconfigd/wifi6ioctl.h"
#include "handset_app/wlconfigd/wldhcp.h"
#include "platform/board/clock.h"
#include "platform/fs/root_fs.h"
#include "platform/os/os.h"

namespace {

namespace blk = eep::block;
using plat::board::Clock;
using plat::board::kSeconds;

// Puts settings sections back to their default images, checks the result on disk, and takes the
// handset down for a restart. The reset writes each section, deletes messages and certificates,
// and then compares the section files; a mismatch only raises gv_FactoryResetStatus, which
// set_TaskResetMode clears before and after a run. The task entries take their choice from
// v_attrib2 or v_attrib3 of the record. Both restarts deregister while the network is still up,
// then give back the DHCP lease and ask init to stop the program.
constexpr const char* kIdent = "MMI SETTINGS";
constexpr int kCheckLevel = 7;
constexpr int kUpgradeLevel = 6;
constexpr uint32_t kDefenceMessages = 0x8A000500;
constexpr uint32_t kDefenceMessagesBackup = 0x8A000501;
constexpr uint8_t kDefenceSeverity = 2;
constexpr uint8_t kResetModeOn = 255;
constexpr uint8_t kTraceKind = 3;
constexpr uint16_t kTraceModule = 138;
constexpr uint8_t kProfileCount = 3;
constexpr size_t kRegionByte = 11;

// The sections the reset restores, in its order.
constexpr uint8_t kRestored[] = {0x0F, 0x07, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x13, 0x14,
                                 0x16, 0x09, 0x15, 0x23, 0x24, 0x21, 0x20, 0x22};
// The section number indexes eep::kSections; the test name appears only in the log lines.
struct Check {
  uint8_t section;
  const char* test;
};
// The section files checked afterwards, in their order, with their test names.
constexpr Check kChecks[] = {
    {0x0F, "SETTINGS"},           {0x07, "SETUP"},           {0x17, "PRODUCTION"},
    {0x19, "ORGANIZER_ALARM"},    {0x1A, "ORGANIZER_SCHEDULE"}, {0x1B, "ORGANIZER_TODOLIST"},
    {0x1C, "ORGANIZER_CALLPARAM"}, {0x1D, "ORGANIZER_ANNIVERSARY"}, {0x13, "WAPDATAPARAM"},
    {0x14, "WAPENCRYPTED"},       {0x16, "SIPSTACK"},        {0x09, "HOKEY_SECTION"},
    {0x21, "NETWORK_SECTION"},    {0x20, "UPGRADE_SECTION"}, {0x22, "WIFI_SECTION"},
};
// The position matters: DeleteMessages reports a failure on entry 0 with kDefenceMessages and on
// later entries with kDefenceMessagesBackup.
constexpr const char* const kMessageFiles[] = {"/data/messages", "/data/messages.0"};
constexpr const char* const kCertPem[] = {"cacert", "user_cert", "private_key"};
constexpr const char* kCertText = "private_key_passwd";

// Set after the first run of prov_MakeBackupFileNames and not cleared here, so the names are made
// once per program run.
uint8_t g_backup_names_made = 0;

// The section number becomes the high byte of the block name, with block 0 below it: section 0x0F
// gives 0x0F00.
BlockName SectionBlock(uint8_t s) { return static_cast<BlockName>(s << 8); }

// Saves the section from its default image and waits for the flash writer.
void RestoreSection(uint8_t s) {
  // The range check must come before kSections is indexed in the next test.
  if (s >= eep::kSectionCount) return;
  // Static to keep 8 KB off the stack, so every call shares it. The function must not run twice at
  // once, and the save has to be finished before the next section is filled in.
  static uint8_t image[8192];
  // FillDefaults is given no buffer length, so the size is tested first. A section that is too
  // large or has no defaults is left as it is, without a message.
  if (eep::kSections[s].size > sizeof image || !eep::FillDefaults(s, image)) return;
  hfd_SaveBlockAndWait(SectionBlock(s), image);
}

// Compares the section file with the section's default image (byte 0
// excluded); the log names the test. A missing, short or different file
// fails the reset.
void CheckSectionFile(const Check& c) {
  const uint8_t* image = eep::DefaultImage(c.section);
  const char* file = eep::kSections[c.section].file;
  // A section without a default image or file name is passed over and does not count as a failure.
  if (image == nullptr || file == nullptr) return;
  char path[96];
  std::snprintf(path, sizeof path, "%s/%s", eep::kSectionFolder, file);
  const int fd = plat::fs::Open(path, O_RDONLY);
  if (fd < 0) {
    orvex_syslog(kIdent, kCheckLevel, "[ %s ] File does not exist. (in %s test)", path, c.test);
    gv_FactoryResetStatus = 1;
    return;
  }
  // The length comes from the image, high byte first: 0x01 0x20 gives 288. Bytes that the file
  // holds beyond this length are not read.
  const uint16_t size = static_cast<uint16_t>(image[eep::kLengthAt] << 8 | image[eep::kLengthAt + 1]);
  std::string bytes(size, '\0');
  size_t got = 0;
  // One read may deliver fewer bytes than asked for, so it is repeated. End of file and an error
  // both leave the loop early and show up as got < size.
  while (got < size) {
    const ssize_t n = ::read(fd, bytes.data() + got, size - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (got < size) {
    orvex_syslog(kIdent, kCheckLevel, "Memory copy failed. (in %s test)", c.test);
    gv_FactoryResetStatus = 1;
    return;
  }
  // The test for size > 1 also protects the subtraction: with size 0, size - 1u would wrap to a
  // huge count. A size of 288 compares 287 bytes from offset 1.
  if (size > 1 && std::memcmp(bytes.data() + 1, image + 1, size - 1u) != 0) {
    orvex_syslog(kIdent, kCheckLevel, "Setting parameter initialization failed. (in %s test)", c.test);
    gv_FactoryResetStatus = 1;
  }
}

// A failed delete is reported but leaves gv_FactoryResetStatus alone, so it does not by itself
// turn the reset into a failure.
void DeleteMessages() {
  for (size_t i = 0; i < std::size(kMessageFiles); ++i) {
    if (plat::fs::Unlink(kMessageFiles[i]) != 0) {
      din3_0GeneralDefense(kDefenceSeverity, i == 0 ? kDefenceMessages : kDefenceMessagesBackup);
    }
  }
}

// The stat comes first because a profile need not have every file; a missing one is passed over
// without an error.
void DeleteIfThere(const char* path) {
  std::printf("%s deleting ....\n", path);
  struct stat st {};
  if (plat::fs::Stat(path, &st) == 0 && plat::fs::Unlink(path) == 0) std::printf("%s deleted\n", path);
}

void SaveBe16(BlockName block, uint16_t v) {
  uint8_t b[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  hfd_SaveBlockAndWait(block, b);
}

// Once the send succeeds the message belongs to the receiver; after a failed send it is still ours
// and must be released here. If no message can be built, the restart goes on without
// deregistering.
void SendDeregistration() {
  RtkMessage* m = upv0_2BuildSpvMessage(0);
  if (m == nullptr) return;
  if (Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMI), RtkAddress(0, PID_SIPRX), SPN_SIP_RADIO_DEREGISTRATION_REQ, m) != RtkOk) {
    RtkReleaseMemory(m);
  }
}

void ReleaseLease() {
  if (gv_wifi_DhcpEnabled.load() != 0) wldhcp_release();
}

// Keeps the task from going back to its loop and handling more records while init takes the
// program down.
[[noreturn]] void WaitForStop() {
  for (;;) Clock::SleepFor(kSeconds);  // init stops the program
}

void Region(uint8_t value) {
  uint8_t table[DEVINFO_TABLE_SIZE] = {};
  // Without a successful read the table would still be all zero, and writing it back would wipe
  // every other byte. Only kRegionByte may change.
  if (devinfo_ReadVersionTable(table) != 1) return;
  table[kRegionByte] = value;
  std::printf("Domain Set to %d\n", value);
  devinfo_WriteVersionTable(table);
}

}  // namespace

// The failure flags are not cleared here, so a failure left from an earlier run still gives FAIL
// unless set_TaskResetMode has run in between. The files are checked before VendorSpecificSetting,
// since a vendor value in a checked section would differ from the default image.
void set_FactoryReset() {
  for (uint8_t s : kRestored) RestoreSection(s);
  tat_SetOperatorMmsProfile();
  DeleteMessages();
  for (uint8_t p = 1; p <= kProfileCount; ++p) set_DeleteCertificates(p);
  for (const Check& c : kChecks) CheckSectionFile(c);
  if (gv_FactoryResetStatus == 0 && gv_FactoryResetFileStatus == 0) std::printf("TAT>FACTORY_RESET DONE.\n");
  else std::printf("FACTORY_RESET_FAIL.\n");
  std::printf("TAT>FACTORY_RESET Verified.\n");
  VendorSpecificSetting();
  std::fflush(stdout);
}

// The profile number goes between name and extension: profile 2 gives /data/certs/cacert2.pem and,
// for the password text, /data/certs/private_key_passwd2.txt.
void set_DeleteCertificates(uint8_t profile) {
  char path[64];
  for (const char* name : kCertPem) {
    std::snprintf(path, sizeof path, "/data/certs/%s%d.pem", name, profile);
    DeleteIfThere(path);
  }
  std::snprintf(path, sizeof path, "/data/certs/%s%d.txt", kCertText, profile);
  DeleteIfThere(path);
}

// The restart reason is saved first, while the flash writer is sure to be running. The lease goes
// back only after the deregistration has had its time, because that message still needs the
// address.
void set_RestartHandset() {
  set1_SaveBootReason(set1::kBootReasonRestart);
  SendDeregistration();
  // The request is only queued to the SIP process, so this pause is what gives it time to go out.
  Clock::SleepFor(2 * kSeconds);
  ReleaseLease();
  Clock::SleepFor(kSeconds);
  plat::os::RequestSystemStop();
}

bool set_UpgradeRestart(uint16_t kind) {
  wlc_set_PM(0);
  set0_WatchdogCommand();
  if (kind == 0) {
    orvex_syslog(kIdent, kUpgradeLevel, "UPGRADE(PKG) from MMI START");
  } else if (kind == 1) {
    orvex_syslog(kIdent, kUpgradeLevel, "UPGRADE(PKG) from SMS START");
    prov_SavePendingUpgrade();
    // Any nonzero flag is stored as 1, so the block holds 00 01 or 00 00.
    SaveBe16(blk::HEE_NETWORK_DHCP, gv_wifi_DhcpEnabled.load() != 0 ? 1 : 0);
    SaveBe16(blk::HEE_UPGRADE_PROTOCOL, prov_PendingUpgradeEnable() == 1 ? 1 : 0);
  } else {
    // Nothing has been deregistered or stopped at this point, so the caller can carry on.
    return false;
  }
  SendDeregistration();
  Clock::SleepFor(2 * kSeconds);
  ReleaseLease();
  pmu_PrepareRestart();
  plat::os::RequestSystemStop();
  return true;
}

// Value 0 begins a reset and 2 ends it; other values change nothing. Both clear the two failure
// flags, so one run's result cannot leak into the next.
void set_TaskResetMode(const MccRecord* r) {
  if (r->v_attrib3 == 0) {
    gv_FactoryResetMode = kResetModeOn;
    gv_FactoryResetFileStatus = 0;
    gv_FactoryResetStatus = 0;
    if (gv_upv_print_flag.load() != 0) upv2_1SpvTrace(kTraceKind, "\n========== FACTORY RESET INITIAL ==========\n");
  } else if (r->v_attrib3 == 2) {
    gv_FactoryResetMode = 0;
    gv_FactoryResetFileStatus = 0;
    gv_FactoryResetStatus = 0;
    if (gv_upv_print_flag.load() != 0) upv2_1SpvTrace(kTraceKind, "\n========== FACTORY RESET END ==========\n");
  }
  (void)kTraceModule;
}

void set_TaskRestart(const MccRecord*) {
  set_RestartHandset();
  WaitForStop();
}

void set_TaskUpgradeRestart(const MccRecord* r) {
  // For a refused kind the task returns to its loop; otherwise it stays here until the program is
  // stopped.
  if (set_UpgradeRestart(r->v_attrib3)) WaitForStop();
}

void set_TaskUpgradeDeprecated(const MccRecord*) { std::printf("File upgrade feature is deprecated!!\n"); }

void set_TaskServerDefaults(const MccRecord*) {
  set_ChangeBlock(blk::HEE_SETTINGS_SERVICE_DOMAIN, [](uint8_t* b) {
    // The domain takes bytes 0 to 63, the port text follows at 64 with its terminator, and bytes
    // 72 to 75 hold a number, high byte first: 00 00 0E 10 is 3600.
    std::memset(b, 0, 64);
    std::memcpy(b + 64, "5060", 5);
    b[72] = 0;
    b[73] = 0;
    b[74] = 0x0E;
    b[75] = 0x10;
  });
  set_ChangeBlock(blk::HEE_SETTINGS_SIP_PROXY, [](uint8_t* b) {
    std::memset(b, 0, 64);
    std::memcpy(b + 64, "5060", 5);
  });
  set_ChangeBlock(blk::HEE_SETTINGS_SIP_MY_PORT, [](uint8_t* b) {
    std::memcpy(b, "5060", 5);
    // Five digits fill bytes 8 to 12 with no terminator, so a reader must limit the length to 5.
    std::memcpy(b + 8, "49648", 5);
    const uint8_t prefs[6] = {5, 2, 1, 3, 4, 0};
    std::memcpy(b + 16, prefs, 6);
  });
  set_ChangeBlock(blk::HEE_SETTINGS_SIP_AUTH, [](uint8_t* b) { std::memset(b, 0, 64); });
  set_ChangeBlock(blk::HEE_SIP_STACK_SIP_KEY, [](uint8_t* b) { std::memset(b, 0, 64); });
}

void set_TaskBlockDefaults(const MccRecord* r) {
  if (r->v_attrib2 == 265) {
    set_ChangeBlock(blk::HEE_ORGANIZER_TIME_SYNC, [](uint8_t* b) {
      std::memset(b, 0, 78);
      b[78] = 60;
    });
    return;
  }
  set_ChangeBlock(blk::HEE_STREAMMING_SERVICE, [](uint8_t* b) {
    // Five entries of 148 bytes end at 740, where the next field starts. Only 147 bytes of each
    // are cleared; the last byte of an entry keeps its value.
    for (int e = 0; e < 5; ++e) std::memset(b + 148 * e, 0, 147);
    std::memset(b + 740, 0, 83);
    b[823] = 3;
    std::memset(b + 824, 1, 4);
    b[828] = 1;
  });
}

void set_TaskRestoreCallSections(const MccRecord*) {
  RestoreSection(0x23);
  RestoreSection(0x24);
}

void set_TaskRestoreProfiles(const MccRecord*) {
  const uint8_t* image = eep::DefaultImage(eep::HEE_PROFILE_SECTION);
  if (image == nullptr) return;
  for (BlockName b = eep::kFirstProfileBlock; b <= eep::kLastProfileBlock; ++b) {
    uint16_t offset = 0, size = 0;
    if (!eep::LocateBlock(b, &offset, &size)) continue;
    // The offset counts from the start of the section image. A block that the catalogue cannot
    // locate is skipped and the rest are still restored.
    static uint8_t copy[eep::kProfileBlockSize];
    std::memcpy(copy, image + offset, eep::kProfileBlockSize);
    hfd2_31SaveBlockNameInRamImage(b, copy);
  }
}

void set_TaskUsbMode(const MccRecord* r) {
  if (r->v_attrib3 == 0) {
    remove_usb();
    gs_set.usb_mode = 0;
  } else if (r->v_attrib3 == 1) {
    gs_set.usb_mode = 1;
  }
}

// Record 313 stores the chosen medium; any other record makes the file names, but only the first
// time.
void set_TaskBackupNames(const MccRecord* r) {
  if (r->v_attrib2 == 313) {
    gs_set.backup_medium = static_cast<uint8_t>(GetSelectedIndex());
    return;
  }
  if (g_backup_names_made != 0) return;
  prov_MakeBackupFileNames();
  g_backup_names_made = 1;
}

void set_TaskRegion(const MccRecord* r) {
  // Record 261 takes the row chosen in the menu; others carry the value in the low byte of
  // v_attrib3, so 0x0103 gives 3.
  Region(r->v_attrib2 == 261 ? static_cast<uint8_t>(GetSelectedIndex()) : static_cast<uint8_t>(r->v_attrib3 & 0xFF));
}
