// What the settings module reads and calls of modules this program does
// not hold (the MMS settings, accessory detection, provisioning's USB, the
// MMS alert settings, the call module's audio state), each in the
// least form its callers need, in one place.
#pragma once

#include <cstdint>

// The call module's audio accessory state (5: an audio accessory holds the
// sound); this form keeps 0.
extern uint8_t cal_AudioAccessoryState;
// The volume level shared with the SMS, look and organiser modules (1..5).
extern uint8_t gv_MmiVolumeLevel;

// Whether accessory kind `kind` is fitted; this form gives 0.
uint8_t hacd_GetAccessoryFlag(uint8_t kind);
// Whether a USB cable is present; this form gives -1 (not known).
int prov_UsbCablePresent(void);
// Stores MMS alert setting n (1..3) through the MMS settings items.
void mms3_91SaveAlertInfo(uint8_t n, uint8_t value);
// The WAP control process's flag that the MMI's parameters changed.
extern uint8_t gv_wctr_MmiParamsChanged;
// The MMS sound folder (folder 19): its number of files and the ASCII name
// (44 bytes) of entry n; this form holds an empty folder.
int mmscommon0_42TFSGetNumOfFiles(uint8_t folder);
int mmscommon0_35TFSGetAsciiFileName(uint8_t folder, uint16_t n, char* out);
// The directory module's current entry's melody byte (its two-byte melody
// table) and its current melody; this form gives 0 (none).
uint8_t dir_CurrentMelodyByte(void);
uint8_t dir_CurrentMelody(void);
// Provisioning: saves the pending upgrade values into blocks 0x2001,
// 0x2002, 0x2009 and 0x2008, and the pending upgrade-enable value; this
// form holds none (nothing saved, 0).
void prov_SavePendingUpgrade(void);
int prov_PendingUpgradeEnable(void);
// Unloads the USB mass-storage driver; this form does nothing.
void remove_usb(void);
// Builds the backup file names; this form does nothing.
void prov_MakeBackupFileNames(void);
// The backup data file's and the call-log backup file's names that
// prov_MakeBackupFileNames built; this form holds none ("").
const char* prov_BackupDataFileName(void);
const char* prov_BackupCallLogFileName(void);
// The Wi-Fi side's ad hoc setting cleared; this form does nothing.
void wifi_ResetAdhocSetting(void);
