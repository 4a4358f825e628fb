// Driver interface of the SIM card interface /dev/simi: ioctl numbers (the
// argument is a plain integer unless said) and the interrupt status bits.
#pragma once

#include <cstdint>

namespace plat::devices {

constexpr unsigned long kSimResetLine = 0x5384;      // 0 low, 1 high
constexpr unsigned long kSimSupply = 0x5385;         // 2 3.0 V, 1 1.8 V, 0 off
constexpr unsigned long kSimExpect = 0x5387;         // byte count to receive
constexpr unsigned long kSimTransmit = 0x5388;       // byte count written before
constexpr unsigned long kSimIrqStatus = 0x5389;      // returns the status, clears it
// The register's bit 31 does not fit an ioctl's result: the argument is a
// uint32_t* that takes it.
constexpr unsigned long kSimReadControl = 0x5390;
constexpr unsigned long kSimWriteControl = 0x5391;   // 32-bit value
constexpr unsigned long kSimClearAux = 0x5392;       // bit mask
constexpr unsigned long kSimSetAux = 0x5393;         // bit mask
constexpr unsigned long kSimResetInterface = 0x5394;
constexpr unsigned long kSimWaitingTime = 0x5395;    // in units of 100 us of board time

constexpr uint16_t kSimIrqParity = 0x0001;
constexpr uint16_t kSimIrqError = 0x0002;
constexpr uint16_t kSimIrqTxDone = 0x0004;
constexpr uint16_t kSimIrqRxDone = 0x0008;
constexpr uint16_t kSimIrqTimeout = 0x0010;  // the card sent nothing within the waiting time
constexpr uint16_t kSimIrqOverrun = 0x0100;
// The card was inserted or taken out (a card changed for another counts
// once); the control register's card-present bit tells which. An interface
// reset leaves it pending.
constexpr uint16_t kSimIrqPresence = 0x0200;
constexpr uint16_t kSimIrqErrors = kSimIrqParity | kSimIrqError | kSimIrqTimeout | kSimIrqOverrun;

constexpr uint32_t kSimAuxCardClock = 0x8;
constexpr uint32_t kSimControlCardPresent = 0x80000000u;
constexpr uint32_t kSimControlRateMask = 0x1800;

// Most bytes one write, transmit or receive takes.
constexpr int kSimMaxTransfer = 512;

}  // namespace plat::devices
