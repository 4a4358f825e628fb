// Battery helpers: converter reads, conversions between millivolts,
// degrees Celsius and converter counts with the handset's calibration
// points, the charger lines and the fixed battery tables.
#pragma once

#include <cstdint>

// Defence codes of the converter read and of the conversions.
constexpr uint32_t kAdcDefChannel = 0x36020000;     // a channel outside 1..5 (blocking)
constexpr uint32_t kAdcDefRead = 0x36020001;        // a failed read (blocking)
constexpr uint32_t kBatDefWideSlope = 0x71010107;   // equal calibration counts, wide points
constexpr uint32_t kBatDefNarrowSlope = 0x71010208; // equal calibration counts, narrow points
constexpr uint32_t kBatDefColdCount = 0x71010402;
constexpr uint32_t kBatDefMildCount = 0x71010403;
constexpr uint32_t kBatDefHotCount = 0x71010404;
constexpr uint32_t kBatDefTempRange = 0x71010405;
constexpr uint32_t kBatDefLevelType = 0x71020000;   // plus the type
constexpr uint32_t kBatDefOffsetType = 0x71020100;
constexpr uint32_t kBatDefChargeType = 0x71020200;
constexpr uint32_t kBatDefLimitType = 0x71020300;
constexpr uint32_t kBatDefParameterType = 0x71020400;

constexpr uint8_t kBatVoltageChannel = 3;
constexpr uint8_t kBatSpecialCode = 253;
constexpr uint8_t kBatTypeUndetermined = 255;
constexpr uint8_t kAdcMaxReads = 5;
constexpr uint16_t kAdcLowCount = 149;  // a count this low is read again

// Indexes of bat_Parameter.
enum BatParameter : uint8_t { kBatMaxVoltage = 0, kBatLowChargeLevel = 1, kBatTxDropLimit = 2 };
// Sleep voter bit of a converter read.
constexpr uint32_t kAdcSleepVoter = 0x10;

// The battery monitor's handler of a count read from a channel.
using AdcResultHandler = void (*)(uint8_t channel, uint16_t count);
void adc_SetResultHandler(AdcResultHandler handler);

// Reads one count from /dev/auxadc<channel> (again while it is 149 or
// less, 5 reads at most) and hands the last one to the result handler.
// False, with nothing handed on, when the channel is out of range or the
// device cannot be opened or read; of reads that keep failing, only the
// first after a good one is reported.
bool adc_ReadChannel(uint8_t channel);

// Calibration points 3200 mV (low) and 4200 mV (high).
uint16_t bat_MvToCountWide(uint16_t mv, uint16_t low, uint16_t high);
uint16_t bat_CountToMvWide(uint16_t count, uint16_t low, uint16_t high);
// Calibration points 3400 mV and 4200 mV.
uint16_t bat_MvToCountNarrow(uint16_t mv, uint16_t low, uint16_t high);
uint16_t bat_CountToMvNarrow(uint16_t count, uint16_t low, uint16_t high);

uint16_t bat_TempToCount(int8_t celsius);
int8_t bat_CountToTemp(uint16_t count);

uint16_t bat_ChargeCodeValue(uint8_t code);
uint8_t bat_ClassifyCount(uint16_t count);
uint8_t bat_IsSpecialCode(uint8_t code);
uint8_t bat_TempBand(uint16_t count);

uint16_t bat_LevelThreshold(uint8_t type, uint8_t level);
int8_t bat_TempOffset(uint8_t type, uint8_t row, uint8_t column);
uint16_t bat_ChargeThreshold(uint8_t type, uint8_t row, uint8_t column);
int8_t bat_TempLimit(uint8_t type, uint8_t index);
uint16_t bat_Parameter(uint8_t type, uint8_t index);
int bat_ReportDefence5(uint8_t type);
int bat_ReportDefence6(uint8_t type);
int bat_ReportDefence7(uint8_t type);
int bat_ReportDefence8(uint8_t type);
// GPIO line 29 with the line driver's first or second command.
void bat_ChargeLineA();
void bat_ChargeLineB();
// 1 when GPIO line 28 (end of charge) reads 0.
uint8_t bat_IsLine28Low();
int bat_Zero1();
int bat_Zero2();
int bat_Zero3();
