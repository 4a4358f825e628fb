// The flash writer FMM (process 14, task 8): the only code that touches
// the stored sections (the section files under /data/eep). It opens them
// at start, checks and loads the sections into the RAM image, keeps a
// flash mirror of each, writes dirty sections 250 ms after the last save,
// serves block reads and saves by message, runs the section resets and
// closes the files at switch-off. Every section file is replaced whole
// (temporary file, sync, rename), so a file is always the old or the new
// content. A section whose file is missing or blank (all 0xFF) starts from
// its defaults with one system-log line for the start; only a damaged file
// is reported as repaired. Its ids are in messages/fmm_ids.h, the services
// it takes from higher layers in fmm_services.h.
#pragma once

#include <cstdint>

#include "handset_app/rtk/rtk.h"

// FMM's states; its process record starts it in s_fmm_InitState.
extern const RtkTransition s_fmm_InitState[];
extern const RtkTransition s_fmm_IdleState[];
extern const RtkTransition s_fmm_ReadOnlyState[];
extern const RtkTransition s_fmm_TestIdleState[];
extern const RtkTransition s_fmm_CleanupState[];
extern const RtkTransition s_fmm_SwitchedOffState[];

extern "C" {

// Request functions of the engineering screens (they post to FMM).
void hfd_RequestSectionReset(void);
void hfd_RequestSettingsRestore(void);
// Modes 1 and 2 wait, 0.5 s at least, until the security lock word no
// longer reads exactly 0x4000; the other modes are posted at once.
void hfd_RequestE2pSectionReset(uint8_t mode);

// Start status of section s (0 good, 1 checksum, 2 version or length,
// 3 magic; 20 for a changed IMEI record).
uint8_t hfd_SectionStartStatus(uint8_t s);

}  // extern "C"
