// What ENV's sources share: the PMU registers and light values, the display
// states and LCD operations, and the helpers of its timers, register writes
// and received parameters.
#pragma once

#include <cstdint>

#include "handset_app/hw/heci/heci.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/neighbours/neighbour_services.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/rtk/rtk_timer.h"

namespace hen_detail {

// ENV's register-access requests wait on kernel mutex 5.
inline constexpr uint8_t kEnvHeciMutex = 5;

// PMU registers and their values.
inline constexpr uint8_t kPmuControl = kPmuRegOnKey, kPmuMelodyLight = kPmuRegMelodyLight,
                         kPmuBacklight = kPmuRegBacklight;
inline constexpr uint8_t kPowerOffBit = 0x01, kPowerHoldBit = kPmuOnKeyAckBit;
inline constexpr uint8_t kBacklightFull = 184, kBacklightBright = 200;

// Display-state bytes (light state, LCD state, clock display flag).
inline constexpr int kKeep = -1;
inline constexpr int kLightOn = 1, kLightDimmed = 2, kLightOff = 4;
// lcd_Control operations.
inline constexpr int kLcdBacklight = 1, kLcdBacklightTest = 2, kLcdDisplay = 4;

inline const HsDisplayServices& Display() { return hs_Services<HsDisplayServices>(); }
inline const HsMelodyServices& Melody() { return hs_Services<HsMelodyServices>(); }
inline const HsMmiServices& Mmi() { return hs_Services<HsMmiServices>(); }
inline const HsWifiServices& Wifi() { return hs_Services<HsWifiServices>(); }

inline uint8_t Task() { return Rtk06_3DetermineTaskNumber(PID_ENV); }
inline void StartTimer(RtkTimerId id, uint32_t ticks) { RtkStartTimer(id, Task(), ticks, 0); }

inline void WritePmu(uint8_t reg, uint8_t value) { heci_WriteReq(kEnvHeciMutex, PID_ENV, reg, &value, 1); }

// Parameters of a received message; 0 past its end.
inline uint8_t ParamByte(const RtkReceived* r, unsigned at) {
  if (r->kind != kRtkReceivedMessage || r->message->length < at + 1) return 0;
  return reinterpret_cast<const uint8_t*>(r->message)[at];
}

}  // namespace hen_detail
