// Least forms of the settings module's absent neighbours.
#include "handset_app/MMI/settings/set_neighbours.h"

#include "handset_app/MMI/settings/set0_block.h"

#include <cstring>
#include <mutex>

#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "libtessan/mmsctr/srce/settings/mms4eep.h"

uint8_t cal_AudioAccessoryState = 0;
// Starts in the middle of the 1..5 range.
uint8_t gv_MmiVolumeLevel = 3;

uint8_t hacd_GetAccessoryFlag(uint8_t) { return 0; }
int prov_UsbCablePresent(void) { return -1; }
void mms3_91SaveAlertInfo(uint8_t n, uint8_t value) {
  // The setting number doubles as the MMS item number, so anything outside 1..3 is dropped before
  // it can reach another item. The write's result is discarded, so callers don't learn of a
  // failure.
  if (n >= 1 && n <= 3) (void)mms4_1write_eeprom(n, &value);
}

uint8_t gv_wctr_MmiParamsChanged = 0;


int mmscommon0_42TFSGetNumOfFiles(uint8_t) { return 0; }
int mmscommon0_35TFSGetAsciiFileName(uint8_t, uint16_t, char* out) {
  // The name is ended before the failure is returned, so a caller that ignores the -1 still reads
  // an empty string.
  if (out != nullptr) out[0] = '\0';
  return -1;
}
uint8_t dir_CurrentMelodyByte(void) { return 0; }
uint8_t dir_CurrentMelody(void) { return 0; }

void prov_SavePendingUpgrade(void) {}
int prov_PendingUpgradeEnable(void) { return 0; }
void remove_usb(void) {}
void prov_MakeBackupFileNames(void) {}
const char* prov_BackupDataFileName(void) { return ""; }
const char* prov_BackupCallLogFileName(void) { return ""; }
void wifi_ResetAdhocSetting(void) {}
