// Defence reports: the one place where every module of the program (and
// libtessan) reports an internal error it survived. Non-blocking defences
// are printed; blocking ones go to the system log, and the fourth blocking
// defence since start restarts the handset.
#pragma once

#include <cstdint>

// Severity of a report.
enum : uint8_t {
  DIN3_BLOCKING = 1,
  DIN3_NO_BLOCKING = 2,
};

// Reporting modules: the top byte of a defence code.
enum : uint8_t {
  MODULE_SAP = 0x05,
  MODULE_MEL = 0x11,
  MODULE_DSMC = 0x21,
  MODULE_RTK = 0x22,
  MODULE_HECI = 0x2e,
  MODULE_SR = 0x2f,
  MODULE_BAI = 0x36,
  MODULE_EEPROM = 0x38,
  MODULE_HSMC = 0x39,
  MODULE_DKBD = 0x3a,
  MODULE_PWS = 0x3b,
  MODULE_ENV = 0x3c,
  MODULE_INIT = 0x3d,
  MODULE_CLK = 0x3e,
  MODULE_HKBD = 0x43,
  MODULE_HSCR = 0x44,
  MODULE_DSCR = 0x45,
  MODULE_HAU = 0x4a,
  MODULE_HACD = 0x4b,
  MODULE_FMFVMI = 0x4e,
  MODULE_TATMAN = 0x57,
  MODULE_TATBAI = 0x5e,
  MODULE_SPD = 0x61,
  MODULE_SPM = 0x63,
  MODULE_SPC = 0x65,
  MODULE_UPV = 0x66,
  MODULE_SPE = 0x68,
  MODULE_SPS = 0x6b,
  MODULE_SMM = 0x6d,
  MODULE_GDA = 0x6e,
  MODULE_HBAT = 0x70,
  MODULE_DBAT = 0x71,
  MODULE_MMI_DIR = 0x84,
  MODULE_MMI_ED = 0x85,
  MODULE_MMI_LOOK = 0x86,
  MODULE_MMI_SET = 0x8a,
  MODULE_MMI_SMS = 0x8c,
  MODULE_MMI_WAP = 0x8e,
  MODULE_SMO = 0xb7,
  MODULE_SMPB = 0xb8,
  MODULE_WCTR = 0xc1,
  MODULE_WNET = 0xc2,
  MODULE_RAPGEN = 0xcf,
  MODULE_GCALL = 0xe4,
  MODULE_SPI = 0xfd,
};

// The flag of an unexpected-event defence: module << 24 | flag | the state
// or process << 16 | the message id.
constexpr uint32_t kDin3UnexpectedEventBit = 0x800000;

extern "C" {

// severity 1 (DIN3_BLOCKING) is blocking, any other value is not. Returns
// once the report is logged (from the fourth blocking report on, once the
// restart has been started). Safe from any thread.
void din3_0GeneralDefense(uint8_t severity, uint32_t code);

}  // extern "C"

// Blocking defences reported so far.
uint8_t din3_BlockingCount();

// Where reports go instead of the print, the log and the restart (tests
// record them): null puts the report back. Returns the sink it replaces.
using Din3Sink = void (*)(uint8_t severity, uint32_t code);
Din3Sink din3_SetSink(Din3Sink sink);

// The restart after repeated blocking defences: asks init to stop the
// system and, 10 s of board time later, forces a reset through the
// watchdog (scheduled on the board clock, so the reporter never waits).
void din3_RestartHandset();
// The board's last-resort reset through the watchdog; a refused one is a
// blocking defence.
void din3_ForceReset();
// The restart run in its place from the fourth blocking defence on (the
// environment process installs its own); null puts it back. Returns the
// one it replaces.
using Din3Restart = void (*)();
Din3Restart din3_SetRestart(Din3Restart restart);
