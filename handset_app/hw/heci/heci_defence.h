// Defence codes of the driver interface layer: the register functions, the
// GPIO functions and their thread, and the register-access process.
#pragma once

#include <cstdint>

// ---- PMU register functions (non-blocking) ----------------------------------
constexpr uint32_t kHeciDefWriteRegister = 0x2e020204;  // the write refused
constexpr uint32_t kHeciDefReadNull = 0x2e020305;       // no destination
constexpr uint32_t kHeciDefReadRegister = 0x2e020306;   // the read refused
constexpr uint32_t kHeciDefBlockArgs = 0x2e020407;      // count above 32 or no destination
constexpr uint32_t kHeciDefBlockRead = 0x2e020409;      // the block read refused
constexpr uint32_t kHeciDefPrepareRestart = 0x2e020700;

// ---- GPIO (the open and the thread blocking, the rest non-blocking) ---------
constexpr uint32_t kGpioDefThread = 0x2e030001;   // GPIOInt_IST not created
constexpr uint32_t kGpioDefOpen = 0x2e030002;     // /dev/gpioint not opened
constexpr uint32_t kGpioDefPoll = 0x2e030103;     // a failed wait on /dev/gpioint
constexpr uint32_t kGpioDefReadLine = 0x2e030200; // a line out of range
constexpr uint32_t kGpioDefStatusRead = 0x2e030301;  // not 4 bytes read
// Drive A, drive B, enable, disable: a line out of range, then a refusal.
constexpr uint32_t kGpioDefControlLine[4] = {0x2e030400, 0x2e030500, 0x2e030600, 0x2e030700};
constexpr uint32_t kGpioDefControlFailed[4] = {0x2e030401, 0x2e030501, 0x2e030601, 0x2e030701};

// ---- HECI (non-blocking) ----------------------------------------------------
constexpr uint32_t kHeciDefWriteReq = 0x2e010000;
constexpr uint32_t kHeciDefReadReq = 0x2e010100;
constexpr uint32_t kHeciDefEventStatus = 0x2e010400;   // PMU status not read
constexpr uint32_t kHeciDefEventNoLines = 0x2e010401;  // GPIO word of 0
constexpr uint32_t kHeciDefEventNoBits = 0x2e010402;
constexpr uint32_t kHeciDefEnableStatus = 0x2e010700;
constexpr uint32_t kHeciDefEnableMask = 0x2e010701;
constexpr uint32_t kHeciDefDisableMask = 0x2e010800;
constexpr uint32_t kHeciDefModifyRead = 0x2e010900;
constexpr uint32_t kHeciDefModifyWrite = 0x2e010901;
constexpr uint32_t kHeciDefUnexpected = 0x2e016300;
constexpr uint32_t kHeciDefLowVoltage = 0x2e001c00;    // source 7

// ---- Hook slots of sources 8..13 (blocking) ---------------------------------
constexpr uint32_t kHeciDefHook = 0x2e001000;    // + (source - 8) << 8
constexpr uint32_t kHeciDefUnhook = 0x2e001600;  // + (source - 8) << 8
