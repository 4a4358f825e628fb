// Driver interface of the board devices in platform/devices, as the board's
// driver header gives it to the handset's code: ioctl numbers and the
// records they take. Records are in the processor's byte order; pointers
// that the board keeps in 32-bit words are widened to native width.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat::devices {

// ---- /dev/rel and /dev/reltime: timer driver ------------------------------

constexpr unsigned long kRelStart = 0x5380;      // RelTimerRecord*
constexpr unsigned long kRelStop = 0x5381;       // RelStopRecord*
constexpr unsigned long kRelAck = 0x5382;        // RelStopRecord*
constexpr unsigned long kRelRemaining = 0x5383;  // RelRemainingRecord*
constexpr unsigned long kRelTicks = 0x5384;      // uint32_t*

constexpr int64_t kRelTicksPerSecond = 128;
constexpr int64_t kRelTickNanos = 1000000000 / kRelTicksPerSecond;  // exact
static_assert(kRelTickNanos * kRelTicksPerSecond == 1000000000);

// Queue message type of a posted expiry.
constexpr long kRelPostType = 0xFEE1;

// A timer's start record. It is memory from malloc that the caller hands
// to the driver with a successful kRelStart and gets back from kRelStop or
// kRelAck. At expiry the driver posts the record's address to `queue`.
struct RelTimerRecord {
  uint32_t timer_id;
  uint32_t kind;   // always 1: where a message block keeps its kind word
  uint32_t queue;  // queue id of the owner's task
  uint32_t ticks;  // ticks to run
  uint8_t exact;   // the caller's flag (non-zero: exact tick count)
  uint8_t unused[3];
};
static_assert(sizeof(RelTimerRecord) == 20);
static_assert(offsetof(RelTimerRecord, kind) == 4);
static_assert(offsetof(RelTimerRecord, ticks) == 12);
static_assert(offsetof(RelTimerRecord, exact) == 16);

// Stop and acknowledgement: the driver hands records back in `returned`
// (null: none). kRelStop gives the running record in [0] and a record whose
// expiry could not be posted in [1]; kRelAck gives the acknowledged record
// in [1].
struct RelStopRecord {
  uint32_t timer_id;
  uint32_t unused;
  RelTimerRecord* returned[2];
};
static_assert(sizeof(RelStopRecord) == 8 + 2 * sizeof(void*));
static_assert(offsetof(RelStopRecord, returned) == 8);

struct RelRemainingRecord {
  uint32_t timer_id;
  uint32_t ticks;  // result
};
static_assert(sizeof(RelRemainingRecord) == 8);

// ---- /dev/pmu: power-management unit --------------------------------------

constexpr unsigned long kPmuReadRegisters = 0x5083;  // PmuReadRecord*
constexpr unsigned long kPmuWriteRegister = 0x5084;  // PmuWriteRecord*
constexpr unsigned long kPmuArmNotify = 0x508a;      // no argument
constexpr unsigned long kPmuEnableInterrupts = 0x5080;  // no argument; arms as 0x508a
constexpr unsigned long kPmuDisableInterrupts = 0x5081; // no argument; disarms
constexpr unsigned long kPmuPrepareRestart = 0x508c; // uint32_t* holding 181 or 164

constexpr int kPmuRegisters = 64;
constexpr int kPmuMaxRead = 32;
constexpr int kPmuSources = 24;         // status registers 0..2, masks 15..17
constexpr int kPmuStatusRegister = 0;
constexpr int kPmuMaskRegister = 15;
constexpr uint32_t kPmuRestartValue = 181;
// The hand-over of the charging-mode program to the normal start.
constexpr uint32_t kPmuNormalStartValue = 164;
// The power (on) key's sources: released, pressed, and held (raised with
// the press; the handset times the hold itself).
constexpr int kPmuOnKeyReleaseSource = 4;
constexpr int kPmuOnKeyPressSource = 5;
constexpr int kPmuOnKeyHoldSource = 6;

// Reads data[0] registers (1..32) from `reg` on; the values come back in
// data. A count of 0 is the one-register form {reg, value}: one register
// into data[0]. Reading a status register clears it.
struct PmuReadRecord {
  uint32_t reg;
  uint8_t data[kPmuMaxRead];
};
static_assert(sizeof(PmuReadRecord) == 36);

struct PmuWriteRecord {
  uint32_t reg;
  uint8_t value;
  uint8_t unused[3];
};
static_assert(sizeof(PmuWriteRecord) == 8);

// ---- /dev/gpioint: GPIO lines ---------------------------------------------

// The argument is the line number 0..31, by value.
constexpr unsigned long kGpioReadLevel = 0x4780;        // result: the level, 0 or 1
constexpr unsigned long kGpioDriveLow = 0x4781;
constexpr unsigned long kGpioDriveHigh = 0x4782;
constexpr unsigned long kGpioEnableInterrupt = 0x4783;
constexpr unsigned long kGpioDisableInterrupt = 0x4784;
constexpr int kGpioLines = 32;
// A read of 4 bytes takes the pending lines: a 32-bit big-endian word,
// bit n = line n; the device is readable while lines are pending.
constexpr size_t kGpioPendingSize = 4;

// ---- /proc/sys/gpio/N: GPIO lines as text --------------------------------

// A read gives the line's level as "0\n" or "1\n"; a write of "0" or "1"
// drives it. Nodes for the charger's lines only.
constexpr int kChargeFullLine = 7;     // driven 0 once the battery counts as full
constexpr int kChargerStateLine = 28;  // 1 while charging, 0 when the charge is complete
constexpr int kChargeStopLine = 29;    // 0 charges, 1 stops the charge
constexpr int kGpioTextLines[] = {kChargeFullLine, kChargerStateLine, kChargeStopLine};

// ---- /dev/auxadc1 .. /dev/auxadc5: converter channels ---------------------

// A read of 2 bytes gives one sample, a 16-bit big-endian count.
constexpr int kAdcChannels = 5;

// ---- /dev/comctl: vibrator and sleep control ------------------------------

constexpr unsigned long kComctlVibratorOn = 0x5880;   // argument by value
constexpr unsigned long kComctlVibratorOff = 0x5881;  // argument by value
constexpr unsigned long kComctlSleep = 0x5883;        // 0 forbidden, 1 allowed

// ---- /dev/mtdb-ctrl: version table ----------------------------------------

// Read and written whole; integers big-endian.
constexpr size_t kVersionTableSize = 2576;
constexpr size_t kVersionCountOffset = 12;
constexpr size_t kVersionEntryOffset = 176;
constexpr size_t kVersionEntrySize = 80;
constexpr size_t kVersionNameSize = 16;
constexpr size_t kVersionValueSize = 64;
constexpr size_t kVersionMaxEntries =
    (kVersionTableSize - kVersionEntryOffset) / kVersionEntrySize;  // 30
static_assert(kVersionNameSize + kVersionValueSize == kVersionEntrySize);
static_assert(kVersionMaxEntries == 30);

}  // namespace plat::devices
