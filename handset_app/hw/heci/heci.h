// The driver interface layer: the PMU register functions and the GPIO line
// functions (any thread), the register-access process HECI (process 36)
// with its client functions, the interrupt dispatch tables and the GPIO
// interrupt thread GPIOInt_IST.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"
#include "platform/devices/board_abi.h"

// ---- PMU registers named by the handset -----------------------------------

constexpr uint8_t kPmuRegStatus = plat::devices::kPmuStatusRegister;  // 0..2, sources 0..23
constexpr uint8_t kPmuRegOnKey = 3;          // bit 1: on-key handling
constexpr uint8_t kPmuRegStatusBits = 4;     // bits 1 and 2
constexpr uint8_t kPmuRegRtc = 6;            // 6..12: real-time clock
constexpr uint8_t kPmuRegMask = plat::devices::kPmuMaskRegister;  // 15..17, 1 masks
constexpr uint8_t kPmuRegMelodyLight = 28;
constexpr uint8_t kPmuRegBacklight = 29;
constexpr uint8_t kPmuBacklightOn = 184;
constexpr uint8_t kPmuBacklightOff = 0;

constexpr uint8_t kPmuOnKeyAckBit = 0x02;    // register 3, bit 1

// ENV_ONKEY_HOLD_TIMER (message_ids.h) is started with the hold flag by the
// PMU's power-key hold handler; its expiry is the power key held long enough.

constexpr int kHeciPmuSources = plat::devices::kPmuSources;  // 24
constexpr int kHeciGpioLines = plat::devices::kGpioLines;   // lines 0..31
constexpr uint8_t kGpioLineReco2 = 30;       // accessory recognition line 2

// Event bits that the interrupt threads post to HECI's task.
constexpr uint8_t kHeciEventPmu = 0;
constexpr uint8_t kHeciEventGpio = 1;

// Sources the environment enables after the power-on start (0, 2, 4, 5,
// 6, 8 and 9).
constexpr uint16_t kHeciPowerOnSources = 0x375;

// A dispatch table entry: called in HECI's task with the PMU source or
// GPIO line it serves.
using HeciInterruptHandler = void (*)(uint8_t source);

// ---- Request messages to HECI ----------------------------------------------
// After the kernel header; the data pointer is widened to native width.

struct HeciRegisterReq {  // HECI_WRITE_REQ, HECI_READ_REQ
  RtkMessage header;
  uint8_t* data;          // the requester's bytes
  uint8_t first;          // first register
  uint8_t count;          // register count (a read: 1 to 32)
  uint8_t mutex;          // kernel mutex to give back
  uint8_t unused[5];
};
static_assert(offsetof(HeciRegisterReq, data) == 8);
static_assert(offsetof(HeciRegisterReq, first) == 16);
static_assert(offsetof(HeciRegisterReq, mutex) == 18);
static_assert(sizeof(HeciRegisterReq) == 24);

struct HeciSourceReq {  // HECI_ENABLE_REQ, HECI_DISABLE_REQ
  RtkMessage header;
  uint16_t mask;          // sources 0..15
  uint8_t mutex;
  uint8_t unused;
};
static_assert(offsetof(HeciSourceReq, mask) == 8);
static_assert(offsetof(HeciSourceReq, mutex) == 10);
static_assert(sizeof(HeciSourceReq) == 12);

struct HeciModifyBitReq {  // HECI_MODIFY_BIT_REQ
  RtkMessage header;
  uint16_t reg;           // low byte used
  uint16_t bits;          // low byte used
  uint8_t mutex;
  uint8_t operation;      // 1 sets the bits, any other value clears them
  uint8_t unused[2];
};
static_assert(offsetof(HeciModifyBitReq, reg) == 8);
static_assert(offsetof(HeciModifyBitReq, bits) == 10);
static_assert(offsetof(HeciModifyBitReq, mutex) == 12);
static_assert(offsetof(HeciModifyBitReq, operation) == 13);
static_assert(sizeof(HeciModifyBitReq) == 16);

constexpr uint8_t kHeciModifySet = 1;

// HECI's one state.
extern const RtkTransition s_heci_State[];

extern "C" {

// ---- PMU register functions (any thread, through the PMU handle) ----------

// 0, or -1 after a failed driver call.
int pmu_WriteRegister(uint8_t reg, uint8_t value);
int pmu_ReadRegister(uint8_t reg, uint8_t* value);
// At most 32 registers; 0, or -1.
int pmu_ReadRegisterBlock(uint8_t first, uint8_t* dest, unsigned count);
// 1 on success, 0 on a failure or a null buffer. Register numbers wrap at
// 256.
int pmu_ReadRegisters(uint8_t first, uint8_t* dest, unsigned count);
int pmu_WriteRegisters(uint8_t first, const uint8_t* src, unsigned count);
// The control issued right before a restart.
void pmu_PrepareRestart(void);
// Returns its argument (called right before restarts).
uintptr_t LnkStubPassValue2(uintptr_t value);

// Register 4 through HECI (mutex 13, sender CYC): bit 1 or bit 2.
int pmu_IsStatusBit1Set(void);
int pmu_IsStatusBit2Set(void);

// ---- GPIO line functions (any thread, lines 0..31) -----------------------

// The line's level; 0 for a line out of range.
uint8_t gpio_ReadLine(uint32_t line);
void gpio_DriveLineA(uint32_t line);
void gpio_DriveLineB(uint32_t line);
void gpio_EnableInterrupt(uint32_t line);
void gpio_DisableInterrupt(uint32_t line);
// The pending-line word (bit n = line n); 0 after a failed read.
uint32_t gpio_ReadInterruptStatus(void);
// 1 when line 30 reads non-zero.
int gpio_IsLine30High(void);

// ---- Client functions of HECI (from a kernel process outside task 13) -----
// Each sends one request from `sender` to HECI and waits on `mutex` (one
// that starts taken) until HECI has done the work.

void heci_WriteReq(uint8_t mutex, uint8_t sender, uint8_t first, uint8_t* data, uint8_t count);
void heci_ReadReq(uint8_t mutex, uint8_t sender, uint8_t first, uint8_t* data, uint8_t count);
// heci_ReadReq that reports the outcome: 0 when the registers were read,
// -1 when the request or the read failed (`data` is then left as it was).
int heci_TryReadReq(uint8_t mutex, uint8_t sender, uint8_t first, uint8_t* data, uint8_t count);
void heci_EnableReq(uint8_t mutex, uint8_t sender, uint16_t mask);
void heci_DisableReq(uint8_t mutex, uint8_t sender, uint16_t mask);
void heci_ModifyBitReq(uint8_t mutex, uint8_t sender, uint16_t reg, uint16_t bits, uint8_t operation);

// ---- Start and hooks -------------------------------------------------------

// Masks every PMU source and starts the GPIO interrupt thread.
void heci_Start(uint8_t mutex, uint8_t sender);
// Opens /dev/gpioint and creates GPIOInt_IST; returns 0.
int gpio_StartInterruptThread(void);
// Hook slots of sources 8..13: installs a handler (the current one is
// saved) and puts the saved one back.
void pmu_HookInterrupt(uint8_t source, uint8_t mutex, uint8_t sender, HeciInterruptHandler handler);
void pmu_UnhookInterrupt(uint8_t source, uint8_t mutex, uint8_t sender);

}  // extern "C"

// The shipped dispatch entries that belong to other modules (the key
// buffer's on-key handlers, the accessory detection's handlers), installed
// by their owners at start. For sources 8..13 the entry is the hook slot's
// current handler. Null empties the entry; false for a number out of range.
bool heci_SetPmuHandler(uint8_t source, HeciInterruptHandler handler);
bool heci_SetGpioHandler(uint8_t line, HeciInterruptHandler handler);

// The /dev/gpioint handle opened by gpio_StartInterruptThread (-1 before).
int gpio_Handle();
// Asks GPIOInt_IST to end, wakes it and waits for it; closes the handle.
void gpio_StopInterruptThread();
