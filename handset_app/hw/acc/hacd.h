// HACD, accessory and charger detection (process 4, task 3): debounces the
// external-power connection (PMU register 4) and the headset line (GPIO
// line 30), keeps the accessory status byte and tells ENV what was
// plugged in and out.
#pragma once

#include <cstdint>

#include "handset_app/hw/heci/heci.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/rtk/rtk.h"

constexpr uint32_t kHacdDebounceTicks = 64;       // 0.5 s
constexpr uint32_t kHacdEarjackCheckTicks = 16;

// Status byte bits.
constexpr uint8_t kHacdStatusCharger = 0x80;
constexpr uint8_t kHacdStatusHeadset = 0x40;
constexpr uint8_t kHacdStatusKind32 = 0x20;
constexpr uint8_t kHacdStatusKind4Or5 = 0x10;
constexpr uint8_t kHacdStatusCarkit = 0x08;

// Connector flags.
constexpr uint8_t kHacdFlagPower = 0x01;
constexpr uint8_t kHacdFlagKind32 = 0x08;
constexpr uint8_t kHacdFlagsCharger = kHacdFlagPower;
constexpr uint8_t kHacdFlagsKind32 = kHacdFlagPower | kHacdFlagKind32;

// Accessory kinds of HACD_PLUG_IN_IND and HACD_PLUG_OUT_IND.
constexpr uint32_t kHacdKindCharger = 1;
constexpr uint32_t kHacdKindHeadset = 2;
constexpr uint32_t kHacdKindCarkit = 16;
constexpr uint32_t kHacdKind32 = 32;

// Hardware: the PMU register and the lines read.
constexpr uint8_t kHacdPowerRegister = kPmuRegStatusBits;
constexpr uint8_t kHacdNoPowerBit = 0x02;
constexpr uint8_t kHacdKindLine = 6;
constexpr uint8_t kHacdHeadsetLine = kGpioLineReco2;

// Defence codes (severity 2).
constexpr uint32_t kHacdDefFlagsUnchanged = 0x4b001600;
constexpr uint32_t kHacdDefIdleFlags = 0x4b01370b;
constexpr uint32_t kHacdDefHeadsetFlags = 0x4b01380c;
constexpr uint32_t kHacdDefHeadsetChargerFlags = 0x4b01390d;
constexpr uint32_t kHacdDefChargerFlags = 0x4b014216;
constexpr uint32_t kHacdDefKind32Flags = 0x4b013f13;
constexpr uint32_t kHacdDefHeadsetKind32Flags = 0x4b014014;
constexpr uint32_t kHacdDefHeadsetCarkitFlags = 0x4b013c10;
constexpr uint32_t kHacdDefUnexpectedState = 0x4b013200;  // + state index
constexpr uint32_t kHacdDefUnexpectedWhat = 0x4b013300;   // + 243..246, 255 timer, 0 message

enum HacdState : uint8_t {
  kHacdIdle,
  kHacdHeadset,
  kHacdHeadsetCharger,
  kHacdCharger,
  kHacdKind32State,
  kHacdHeadsetKind32,
  kHacdHeadsetCarkit,
  kHacdCarkit,
  kHacdHeadsetData,
  kHacdData,
  kHacdHeadsetDataCharger,
  kHacdDataCharger,
};

// What HACD does to the world. The defaults are the PMU and GPIO line
// functions and the kernel.
struct HacdPort {
  int (*read_power_register)(uint8_t* value);  // 0, or -1 when the read failed
  int (*read_line)(uint8_t line);              // 0 or 1, or -1
  void (*start_timer)(uint32_t timer_id, uint8_t task, uint32_t ticks);
  void (*stop_timer)(uint32_t timer_id);
  void (*send)(uint8_t pid, RtkMessageId id, const void* params, uint16_t length);
};
void hacd_SetPort(const HacdPort* port);  // null: the defaults

void hacd_CreateProcess(void);
void hacd_Start(void);
// Handlers of the power sources and of the headset line (HECI's task).
void hacd_OnPowerInterrupt(uint8_t source);
void hacd_OnHeadsetInterrupt(uint8_t source);
uint8_t hacd_IsHeadsetPlugged(void);
uint8_t hacd_Status(void);

// One message or timer expiry by its id (a timer: its whole id).
HacdState hacd_Handle(RtkMessageId id, bool timer, uint32_t timer_id, const uint8_t* params, uint16_t length);
HacdState hacd_CurrentState();

extern const RtkTransition s_hacd_IdleState[];
