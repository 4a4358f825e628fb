// The board devices of the hardware handlers: the timer driver (/dev/rel,
// /dev/reltime), the power-management unit (/dev/pmu), the converter
// channels (/dev/auxadc1..5), the version table (/dev/mtdb-ctrl) and the
// vibrator and sleep control (/dev/comctl). Their ioctl records are in
// board_abi.h. What tools and tests do to them goes through the board
// control socket ("pmu ...", "adc ...") or the functions below.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/board/clock.h"

namespace plat::devices {

// Registers every device node and the control commands; called once at
// program start, after the root folder is set. A second call does nothing.
// False (with *err) when a node is taken by another device.
bool RegisterBoardDevices(std::string* err = nullptr);
// Drops the nodes again (open files stay valid); pending timers are
// stopped. The next RegisterBoardDevices starts from a fresh board.
void UnregisterBoardDevices();

// ---- Timer driver ---------------------------------------------------------

// Posts an expired timer record to a task queue; 0, or -errno when the
// queue refuses it. By default the record's address goes to the board's
// message queue (plat_msgsnd, type kRelPostType, without waiting); tests
// may take the posts themselves (an empty function restores the default).
using QueuePost = std::function<int(int queue_id, void* record)>;
void SetTimerQueuePost(QueuePost post);

// The driver's tick counter: board time in ticks of 1/128 s.
uint32_t TimerTicks();
// Number of timers that run (started, not yet expired or stopped).
int RunningTimers();

// ---- Power-management unit ------------------------------------------------

// Raises interrupt source 0..23: sets its status bit and, unless the
// source is masked, makes the device readable to every open that armed
// notification. False for a source out of range.
bool PmuRaiseInterrupt(int source);
// Register file access from the board side (no read-to-clear).
uint8_t PmuRegister(int reg);
bool PmuSetRegister(int reg, uint8_t value);
// How many pre-restart controls (0x508c) the handset issued.
int PmuRestartControls();

// ---- GPIO lines -----------------------------------------------------------

// Board-side level of line 0..31; a change on a line whose interrupt is
// enabled makes it pending. False for a line out of range.
bool GpioSetLevel(int line, bool high);
bool GpioLevel(int line);
// Makes an enabled line pending without a level change.
bool GpioRaiseInterrupt(int line);
uint32_t GpioPending();
uint32_t GpioInterruptsEnabled();

// ---- Converter channels ---------------------------------------------------

// Channel 1..5; false when out of range.
bool SetAdcValue(int channel, uint16_t value);
uint16_t AdcValue(int channel);

// ---- Version table --------------------------------------------------------

// The whole table as the device holds it (kVersionTableSize bytes).
std::vector<uint8_t> VersionTable();
// The board's own table: a few entries with this system's versions.
std::vector<uint8_t> DefaultVersionTable();
// Replaces the table (padded with zeros or cut to the table size) and
// keeps it on the board's flash under the root folder.
void SetVersionTable(const std::vector<uint8_t>& table);

// ---- Vibrator and sleep control -------------------------------------------

struct ComctlRequest {
  unsigned long request;
  uintptr_t arg;
  long result;
  plat::board::Nanos when;
};
std::vector<ComctlRequest> ComctlRequests();
void ClearComctlRequests();
bool ComctlSleepAllowed();
bool ComctlVibratorOn();

}  // namespace plat::devices
