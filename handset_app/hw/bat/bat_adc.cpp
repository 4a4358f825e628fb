/*
 * Reads the auxiliary ADC channels and converts between battery voltage, temperature and ADC
 * counts. adc_ReadChannel holds off sleep during a reading and passes the count to the registered
 * handler on the caller's thread. The conversions and table lookups keep no state, so they can be
 * called in any order; the handler and the per-channel failure marks are the only shared data, and
 * both are atomic. Bad input is generally answered with a default value, in many cases together
 * with a defence.
 */
#include "handset_app/hw/bat/bat_adc.h"

#include <fcntl.h>

#include <atomic>
#include <cstdio>

#include "handset_app/din/din3_defense.h"
#include "handset_app/hw/dpw_sleep.h"
#include "handset_app/hw/heci/heci.h"
#include "platform/board/dev_io.h"
#include "platform/devices/board_abi.h"

namespace {

std::atomic<AdcResultHandler> g_handler{nullptr};
// Channels whose last read failed: a run of failures is reported once.
std::atomic<bool> g_failing[plat::devices::kAdcChannels];

constexpr uint16_t kLevelThresholds[4] = {3465, 3608, 3710, 3791};
constexpr int8_t kTempOffsets[10][2] = {};
constexpr uint16_t kChargeThresholds[16] = {3600, 3900, 4030, 10, 3600, 3900, 4030, 10,
                                            3600, 3900, 4030, 10, 3600, 3900, 4030, 10};
constexpr int8_t kTempLimits[4] = {-5, 0, 43, 55};
constexpr uint16_t kParameters[4] = {4650, 3540, 2800, 0};
constexpr uint32_t kChargeControlLine = 29;
constexpr uint32_t kEndOfChargeLine = 28;

// Types 0 to 2 pass; a higher one is added to the base code and refused. The lookups test it
// before their index, so a bad type is reported even when the index is bad too.
bool TypeRefused(uint8_t type, uint32_t base) {
  if (type <= 2) return false;
  din3_0GeneralDefense(DIN3_NO_BLOCKING, base + type);
  return true;
}

// Intercept of the line through both calibration points, times 2000.
int32_t Intercept(uint16_t low, uint16_t high, int32_t slope, int32_t sum_mv) {
  // Taking half the sums anchors the line at the midpoint of the two calibration points. With low
  // 600, high 800, slope 200 and sum 7400 it gives (1400000 - 1480000) / 2 = -40000.
  return (1000 * (static_cast<int32_t>(low) + high) - sum_mv * slope) / 2;
}

uint16_t MvToCount(uint16_t mv, uint16_t low, uint16_t high, int32_t span, int32_t sum_mv) {
  // The slope is in thousandths of a count per millivolt. With the same points and a span of 1000
  // it is 200, and 3700 mV gives (740000 - 40000) / 1000 = 700.
  int32_t slope = (static_cast<int32_t>(high) - low) * 1000 / span;
  return static_cast<uint16_t>((static_cast<int32_t>(mv) * slope + Intercept(low, high, slope, sum_mv)) / 1000);
}

uint16_t CountToMv(uint16_t count, uint16_t low, uint16_t high, int32_t span, int32_t sum_mv,
                   uint32_t defence) {
  int32_t slope = (static_cast<int32_t>(high) - low) * 1000 / span;
  // Equal calibration points give slope 0, which must not reach the division below.
  if (slope == 0) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, defence);
    return 0;
  }
  return static_cast<uint16_t>((static_cast<int32_t>(count) * 1000 - Intercept(low, high, slope, sum_mv)) / slope);
}

}  // namespace

void adc_SetResultHandler(AdcResultHandler handler) { g_handler.store(handler); }

// Returns true only when a count was read, whether or not a handler is set. Channels start at 1.
bool adc_ReadChannel(uint8_t channel) {
  if (channel < 1 || channel > plat::devices::kAdcChannels) {
    din3_0GeneralDefense(DIN3_BLOCKING, kAdcDefChannel);
    return false;
  }
  dpw0_1SleepModeForbiden(kAdcSleepVoter);
  char node[] = "/dev/auxadcN";
  // The array size includes the closing null, so size minus 2 is the position of the N.
  node[sizeof node - 2] = static_cast<char>('0' + channel);
  int fd = plat_open(node, O_RDONLY | O_CLOEXEC);
  bool ok = fd >= 0;
  uint16_t count = 0;
  int reads = 0;
  // Low counts are read again up to the limit. If every one is low, the last still counts as a
  // result and goes to the handler.
  while (ok && reads < kAdcMaxReads) {
    uint8_t b[2];
    ++reads;
    if (plat_read(fd, b, sizeof b) != static_cast<ssize_t>(sizeof b)) {
      ok = false;  // a short or failed read leaves no count to hand on
      break;
    }
    // The device delivers the high byte first.
    count = static_cast<uint16_t>(b[0] << 8 | b[1]);
    if (count > kAdcLowCount) break;
  }
  if (fd >= 0) plat_close(fd);
  // Reached on success and failure alike, so the sleep vote is given back before the handler runs.
  dpw0_2SleepModeAllowed(kAdcSleepVoter);
  if (!ok) {
    // The exchange returns the old mark, so only the first failure of a run records a defence; a
    // good read clears the mark again.
    if (!g_failing[channel - 1].exchange(true)) din3_0GeneralDefense(DIN3_BLOCKING, kAdcDefRead);
    return false;
  }
  g_failing[channel - 1].store(false);
  if (reads > 1) std::printf("ADC Read COUNT : %d \n", reads);
  // Loading the pointer once means the null test and the call use the same handler, even if it is
  // replaced in between.
  if (AdcResultHandler h = g_handler.load()) h(channel, count);
  return true;
}

uint16_t bat_MvToCountWide(uint16_t mv, uint16_t low, uint16_t high) {
  // Span 1000 and sum 7400 place the calibration points at 3200 and 4200 mV.
  return MvToCount(mv, low, high, 1000, 7400);
}
uint16_t bat_CountToMvWide(uint16_t count, uint16_t low, uint16_t high) {
  return CountToMv(count, low, high, 1000, 7400, kBatDefWideSlope);
}
uint16_t bat_MvToCountNarrow(uint16_t mv, uint16_t low, uint16_t high) {
  // Span 800 and sum 7600 place the points at 3400 and 4200 mV.
  return MvToCount(mv, low, high, 800, 7600);
}
uint16_t bat_CountToMvNarrow(uint16_t count, uint16_t low, uint16_t high) {
  return CountToMv(count, low, high, 800, 7600, kBatDefNarrowSlope);
}

// Three straight pieces approximate the sensor curve, with counts falling as temperature rises.
// For -10 the cold piece gives 830 + 75 = 905.
uint16_t bat_TempToCount(int8_t celsius) {
  int32_t t = celsius;
  int32_t count;
  uint32_t defence;
  int32_t floor;
  if (t < -30 || t > 75) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kBatDefTempRange);
    // The clamped values equal what the formulas give at -30 and 75.
    return t < -30 ? 1055 : 55;
  }
  if (t <= -4) {
    count = 830 - 15 * t / 2;
    floor = 860;
    defence = kBatDefColdCount;
  } else if (t <= 45) {
    count = 816 - 101 * t / 9;
    floor = 310;
    defence = kBatDefMildCount;
  } else {
    count = 692 - 17 * t / 2;
    floor = 1;
    defence = kBatDefHotCount;
  }
  if (count < floor) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, defence);
    return 0;
  }
  return static_cast<uint16_t>(count);
}

int8_t bat_CountToTemp(uint16_t count) {
  int32_t c = count;
  if (c > 1055) return -30;
  // The cuts 860 and 310 match the floors in bat_TempToCount. Division drops the fraction, so a
  // round trip can lose a degree: 75 becomes 55, and 55 gives 1274 / 17 = 74.
  if (c >= 860) return static_cast<int8_t>((c - 830) * 2 / -15);
  if (c >= 310) return static_cast<int8_t>((c - 816) * 9 / -101);
  if (c >= 55) return static_cast<int8_t>((c - 692) * 2 / -17);
  return 75;
}

uint16_t bat_ChargeCodeValue(uint8_t code) {
  switch (code) {
    case 2: return 1058;
    case 254: return 2000;
    case 0:
    case 1: return 300;
    default: return 0;
  }
}

// Each window reaches 200 to either side of a value from bat_ChargeCodeValue: 300 for code 0 and
// 1058 for code 2.
uint8_t bat_ClassifyCount(uint16_t count) {
  if (count >= 100 && count <= 500) return 0;
  if (count >= 858 && count <= 1258) return 2;
  return kBatTypeUndetermined;
}

uint8_t bat_IsSpecialCode(uint8_t code) { return code == kBatSpecialCode ? 1 : 0; }

// Uses the same cuts as bat_CountToTemp, so the middle band covers roughly -3 to 45 degrees.
uint8_t bat_TempBand(uint16_t count) {
  if (count >= 860) return 22;
  if (count >= 310) return 33;
  return 25;
}

uint16_t bat_LevelThreshold(uint8_t type, uint8_t level) {
  if (TypeRefused(type, kBatDefLevelType) || level > 3) return 0;
  return kLevelThresholds[level];
}

int8_t bat_TempOffset(uint8_t type, uint8_t row, uint8_t column) {
  if (TypeRefused(type, kBatDefOffsetType) || row >= 10 || column >= 2) return 0;
  return kTempOffsets[row][column];
}

uint16_t bat_ChargeThreshold(uint8_t type, uint8_t row, uint8_t column) {
  // Only the combined index is bounded. Row 1 with column 4 gives 8, the same entry as row 2 with
  // column 0.
  unsigned at = row * 4u + column;
  if (TypeRefused(type, kBatDefChargeType) || at >= 16) return 0;
  return kChargeThresholds[at];
}

int8_t bat_TempLimit(uint8_t type, uint8_t index) {
  // A refused call returns 0, which is also the entry at index 1, so the result alone does not
  // show a refusal.
  if (TypeRefused(type, kBatDefLimitType) || index > 3) return 0;
  return kTempLimits[index];
}

uint16_t bat_Parameter(uint8_t type, uint8_t index) {
  if (TypeRefused(type, kBatDefParameterType) || index > 3) return 0;
  return kParameters[index];
}

int bat_ReportDefence5(uint8_t type) {
  // The type fills the low byte of the code: type 2 reports 0x71020502.
  din3_0GeneralDefense(DIN3_NO_BLOCKING, 0x71020500u + type);
  return 0;
}
int bat_ReportDefence6(uint8_t type) {
  din3_0GeneralDefense(DIN3_NO_BLOCKING, 0x71020600u + type);
  return 0;
}
int bat_ReportDefence7(uint8_t type) {
  din3_0GeneralDefense(DIN3_NO_BLOCKING, 0x71020700u + type);
  return 0;
}
int bat_ReportDefence8(uint8_t type) {
  din3_0GeneralDefense(DIN3_NO_BLOCKING, 0x71020800u + type);
  return 0;
}
void bat_ChargeLineA() { gpio_DriveLineA(kChargeControlLine); }
void bat_ChargeLineB() { gpio_DriveLineB(kChargeControlLine); }
uint8_t bat_IsLine28Low() { return gpio_ReadLine(kEndOfChargeLine) == 0 ? 1 : 0; }
int bat_Zero1() { return 0; }
int bat_Zero2() { return 0; }
int bat_Zero3() { return 0; }
