// The battery and field status process SPP (process 18, task 9): the
// battery and field status word reported to the MMI, the accessory status,
// the SIM services it offers, the switch-off indication, its supervisor
// initialisation steps and its SIM-file services (customer service
// profile, language preference, price per unit, setup file).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"

constexpr uint8_t kSppPid = PID_SPP;
constexpr uint8_t kSppModule = 0x69;

// ---- The battery and field status word ----------------------------------

// Fields, from the most significant bit.
constexpr uint32_t kSppLowBatteryBit = 1u << 31;
constexpr unsigned kSppBatteryShift = 23;     // 8 bits
constexpr unsigned kSppChargeShift = 21;      // 2 bits
constexpr unsigned kSppFieldShift = 13;       // 8 bits
constexpr unsigned kSppCipheringShift = 11;   // 2 bits
constexpr unsigned kSppSpareShift = 3;        // 8 bits
constexpr uint32_t kSppFullChargeBit = 1u << 2;
constexpr uint32_t kSppPowerKeyBit = 1u << 1;
constexpr uint32_t kSppBatteryMask = 0xFFu << kSppBatteryShift;
constexpr uint32_t kSppChargeMask = 3u << kSppChargeShift;
constexpr uint32_t kSppFieldMask = 0xFFu << kSppFieldShift;
constexpr uint32_t kSppCipheringMask = 3u << kSppCipheringShift;
constexpr uint32_t kSppSpareMask = 0xFFu << kSppSpareShift;
// Or'ed in at a normal start: battery level, field level and spare byte 255
// (not measured yet).
constexpr uint32_t kSppNotMeasured = 0x7F9FE7F8;

// Written by task 9 and by the Wi-Fi link monitor thread: every update is
// one atomic read-modify-write, every message built from one load.
extern std::atomic<uint32_t> v_spp_BatFieldStatus;

// The fields of one snapshot of the word.
struct SppBatField {
  uint8_t battery_level, charge_state, low_battery, field_level;
  uint8_t ciphering, spare, full_charge, power_key;
};
SppBatField spp_DecodeBatField(uint32_t word);

// ---- Messages -------------------------------------------------------------

// The radio-measurement answers, ids without a name.
constexpr RtkMessageId kSppNetMeasureReq = RMI_NET_MEASURE_REQ;
constexpr RtkMessageId kSppNetMeasureCnf = RMI_NET_MEASURE_CNF;
constexpr RtkMessageId kSppTimingAdvanceReq = RMI_TIMING_ADVANCE_REQ;
constexpr RtkMessageId kSppTimingAdvanceCnf = RMI_TIMING_ADVANCE_CNF;
constexpr RtkMessageId kSppCipheringInd = RMI_CIPHERING_IND;
constexpr uint32_t kSppAccessoryCode16 = 16;
constexpr uint8_t kSppRadioMeasurementPid = 77;

// Block sizes of the answers and indications.
constexpr uint16_t kSppBatFieldIndSize = 20;
constexpr uint16_t kSppBatFieldCnfSize = 16;
constexpr uint16_t kSppConnectionCnfSize = 16;
constexpr uint16_t kSppConnectionIndSize = 20;
constexpr uint16_t kSppNetMeasureCnfSize = 76;
constexpr uint16_t kSppTimingAdvanceCnfSize = 16;

// Initialisation steps.
constexpr uint8_t kSppStepLanguage = 17;
constexpr uint8_t kSppStepPrice = 18;
constexpr uint8_t kSppStepCsp = 19;
constexpr uint8_t kSppStepFieldLevel = 21;

// The UI trace id of the switch-off line.
constexpr uint8_t kSppSwitchOffTraceId = 33;
// Settings block whose byte 0 enables the out-of-range warning.
constexpr uint16_t kSppOorWarningBlock = eep::block::HEE_WIFI_OOR_SOUND_FLAG;

// ---- States ---------------------------------------------------------------

extern const RtkTransition s_spp_Initial[];
extern const RtkTransition s_spp_LanguageInitRead[];
extern const RtkTransition s_spp_Idle[];
extern const RtkTransition s_spp_CspInitRead[];
extern const RtkTransition s_spp_CspRead[];
extern const RtkTransition s_spp_LanguageSave[];
extern const RtkTransition s_spp_LanguageRead[];
extern const RtkTransition s_spp_PriceRead[];
extern const RtkTransition s_spp_PriceSave[];
extern const RtkTransition s_spp_SetupRead[];
extern const RtkTransition s_spp_SetupUpdate[];
// In the order of the unexpected-event index, null-ended.
extern const RtkTransition* const kSppStates[];

// ---- Operations -----------------------------------------------------------

// Creates SPP's instance; at a normal start the status word takes its
// default. The other records start cleared.
void spp_InitProcess();

extern "C" {
// Called by the Wi-Fi link monitor thread on out of range and on link up
// from out of range: refreshes the field level and sends the indication to
// the MMI. Returns 0.
int spp5_SendWifiFieldLevelInd(void);
}

// Entry n (0..5) of the services list, 255 for any other n.
uint8_t spp1_114GetServices(uint8_t n);

// The peripheral status word and the out-of-range tone flag.
uint32_t spp_PeripheralStatus();
uint8_t spp_OorToneOn();
