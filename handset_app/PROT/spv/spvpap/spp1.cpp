// SPP's status word, its battery, field, ciphering, accessory, services and
// switch-off handlers, its initialisation steps and its state tables.
#include <cstring>

#include "handset_app/rapgen/rapgen.h"
#include "handset_app/PROT/spv/access/sap_files.h"
#include "handset_app/PROT/spv/acc/acc.h"
#include "handset_app/PROT/spv/spvpap/spp_internal.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/hw/hw_start.h"
#include "handset_app/neighbours/neighbour_services.h"
#include "handset_app/neighbours/spv_neighbours.h"
#include "handset_app/syslog/syslog.h"
#include "handset_app/trace/trace.h"

std::atomic<uint32_t> v_spp_BatFieldStatus{0};

namespace spp {

Records g;

namespace {

// One atomic step: the bits of `mask` take those of `bits`. Returns the
// word as it was before.
uint32_t Update(uint32_t mask, uint32_t bits) {
  uint32_t old = v_spp_BatFieldStatus.load(std::memory_order_relaxed);
  while (!v_spp_BatFieldStatus.compare_exchange_weak(old, (old & ~mask) | (bits & mask),
                                                      std::memory_order_acq_rel)) {
  }
  return old;
}

uint8_t LinkQuality() { return static_cast<uint8_t>(wifi_GetLinkQuality()); }

// Stores the current link quality in the field level; the word before it.
uint32_t RefreshFieldLevel() {
  return Update(kSppFieldMask, static_cast<uint32_t>(LinkQuality()) << kSppFieldShift);
}

void ClearPowerKey() { Update(kSppPowerKeyBit, 0); }

// spp5_103SendBatFieldStatusInd: one snapshot, eight parameter bytes.
void SendBatFieldStatusInd() {
  const SppBatField f = spp_DecodeBatField(v_spp_BatFieldStatus.load(std::memory_order_acquire));
  RtkMessage* m = static_cast<RtkMessage*>(upv0_2BuildSpvMessage(
      8, f.battery_level, f.charge_state, f.low_battery, f.field_level, f.ciphering, f.spare,
      f.full_charge, f.power_key));
  if (m != nullptr) SendToApp(PID_MMI, 0, APPI_PAP_BAT_FIELD_STATUS_IND, m);
}

// spp1_15SendServices.
void* BuildServices() {
  return upv0_2BuildSpvMessage(6, spp1_114GetServices(0), spp1_114GetServices(1), spp1_114GetServices(2),
                               spp1_114GetServices(3), spp1_114GetServices(4), spp1_114GetServices(5));
}

}  // namespace

void SendToApp(uint8_t application, uint8_t instance, RtkMessageId id, void* block) {
  rap1_1SendAppiMessage(kSppPid, 0, application, instance, id, block);
}

void SendToOrigin(const UpvOrigin& origin, RtkMessageId id, void* block) {
  SendToApp(origin.sender_pid, static_cast<uint8_t>(origin.sender_instance >> 4), id, block);
}

RtkMessage* NewBlock(uint16_t size) {
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(size));
  if (m == nullptr) return nullptr;
  std::memset(RtkParams(m), 0, size - sizeof(RtkMessage));
  return m;
}

const uint8_t* Bytes(const RtkReceived* r, size_t* held) {
  *held = 0;
  size_t size = 0;
  if (r == nullptr || r->kind != kRtkReceivedMessage || !RtkIsLiveBlock(r->message, &size)) return nullptr;
  *held = r->message->length < size ? r->message->length : size;
  return reinterpret_cast<const uint8_t*>(r->message);
}

uint8_t ByteAt(const RtkReceived* r, size_t offset, uint8_t otherwise) {
  size_t held = 0;
  const uint8_t* p = Bytes(r, &held);
  return p != nullptr && offset < held ? p[offset] : otherwise;
}

void SendServicesInd() {
  void* m = BuildServices();
  if (m != nullptr) SendToApp(PID_MMI, 0, APPI_PAP_SERVICES_IND, m);
}

void spp1_20SendInitCnf(uint8_t step) {
  acc3_130EndOfSpvInit(kSppPid, &g.init_origin, (g.init_flags & kAnswerFlagBit) != 0 ? 1 : 0, step);
  SendServicesInd();
}

void spp1_SendInitErr(uint8_t step, const RtkReceived* sim_answer) {
  acc3_131IncorrectInitPhase(kSppPid, &g.init_origin, (g.init_flags & kAnswerFlagBit) != 0 ? 1 : 0, step,
                             sim_answer->message);
  SendServicesInd();
}

const RtkTransition* spp1_0SemEvtDefault(RtkReceived* r) {
  upv0_70UnexpectedEvent(kSppModule, kSppPid, kSppStates, r);
  return nullptr;
}

}  // namespace spp

using namespace spp;

SppBatField spp_DecodeBatField(uint32_t w) {
  return SppBatField{
      static_cast<uint8_t>((w & kSppBatteryMask) >> kSppBatteryShift),
      static_cast<uint8_t>((w & kSppChargeMask) >> kSppChargeShift),
      static_cast<uint8_t>((w & kSppLowBatteryBit) != 0 ? 1 : 0),
      static_cast<uint8_t>((w & kSppFieldMask) >> kSppFieldShift),
      static_cast<uint8_t>((w & kSppCipheringMask) >> kSppCipheringShift),
      static_cast<uint8_t>((w & kSppSpareMask) >> kSppSpareShift),
      static_cast<uint8_t>((w & kSppFullChargeBit) != 0 ? 1 : 0),
      static_cast<uint8_t>((w & kSppPowerKeyBit) != 0 ? 1 : 0),
  };
}

uint8_t spp1_114GetServices(uint8_t n) {
  static constexpr uint16_t kEfPuct = kSimEfPuct, kEfLp = kSimEfLp, kEfCsp = kSimEfCsp, kUpdate = 0x8000;
  switch (n) {
    case 0: return acc3_6TestAllAccessFiles(kEfPuct);
    case 1: return acc3_6TestAllAccessFiles(kEfPuct | kUpdate);
    case 2: return acc3_6TestAllAccessFiles(kEfLp);
    case 3: return acc3_6TestAllAccessFiles(kEfLp | kUpdate);
    case 4: return acc3_6TestAllAccessFiles(kEfCsp);
    case 5: return 1;
    default: return 255;
  }
}

uint32_t spp_PeripheralStatus() { return g.peripheral_status; }
uint8_t spp_OorToneOn() { return g.oor_tone_on; }

void spp_InitProcess() {
  g.init_flags = 0;
  g.peripheral_status = 0;
  g.oor_tone_on = 0;
  g.init_origin = g.status_origin = g.measure_origin = g.timing_origin = UpvOrigin{};
  g.language_mask = 0;
  g.ui_language = 0;
  g.save_count = 0;
  if (g.save_answer != nullptr) RtkReleaseMemory(g.save_answer);
  g.save_answer = nullptr;
  g.last_language_list.clear();
  g.price_flags = 0;
  g.alternate_line = 0;
  upv0_4CreateInstance(kSppPid);
  if (gv_hw_NormalStart.load() != 0) {
    Update(kSppLowBatteryBit | kSppChargeMask | kSppCipheringMask | kSppNotMeasured, kSppNotMeasured);
  }
}

int spp5_SendWifiFieldLevelInd(void) {
  RefreshFieldLevel();
  SendBatFieldStatusInd();
  return 0;
}

namespace {

// ---- Battery, field and ciphering -----------------------------------------

const RtkTransition* spp5_5BatFieldRelatedMessages(RtkReceived* r) {
  const uint32_t bits = static_cast<uint32_t>(ByteAt(r, 10) == 1 ? kSppLowBatteryBit : 0) |
                        static_cast<uint32_t>(ByteAt(r, 8)) << kSppBatteryShift |
                        static_cast<uint32_t>(ByteAt(r, 9) & 3) << kSppChargeShift |
                        static_cast<uint32_t>(ByteAt(r, 11)) << kSppSpareShift |
                        ((ByteAt(r, 12) & 1) != 0 ? kSppFullChargeBit : 0) |
                        ((ByteAt(r, 13) & 1) != 0 ? kSppPowerKeyBit : 0);
  Update(kSppLowBatteryBit | kSppBatteryMask | kSppChargeMask | kSppSpareMask | kSppFullChargeBit |
             kSppPowerKeyBit,
         bits);
  RefreshFieldLevel();
  SendBatFieldStatusInd();
  ClearPowerKey();
  return nullptr;
}

const RtkTransition* spp5_6BatFieldRelatedMessages(RtkReceived*) {
  const uint8_t* block = hfd2_30ReadBlockNameInRamImage(kSppOorWarningBlock);
  const bool warning = block != nullptr && block[0] != 0;
  const uint8_t q = LinkQuality();
  const uint32_t before = Update(kSppFieldMask, static_cast<uint32_t>(q) << kSppFieldShift);
  const uint8_t new_class = pap0_FieldLevelBars(q);
  const uint8_t old_class = pap0_FieldLevelBars(spp_DecodeBatField(before).field_level);
  if (new_class != old_class) SendBatFieldStatusInd();
  ClearPowerKey();
  if (warning && CallMgr_IsActive() == 1 && old_class > 2 && new_class <= 2) {
    if (wifi_LogVerbose() != 0) {
      orvex_syslog("SPP", 5, "MEL_OOR_WARNING...[%d]->[%d]\n", old_class, new_class);
    }
    if (g.oor_tone_on == 0) {
      hs_Services<HsAudioManagerServices>().waittone_start();
      g.oor_tone_on = 1;
    }
  } else if (g.oor_tone_on != 0) {
    g.oor_tone_on = 0;
    hs_Services<HsAudioManagerServices>().StopTone();
  }
  return nullptr;
}

const RtkTransition* spp5_7BatFieldStatusReq(RtkReceived* r) {
  upv0_30StoreRcvMsg(r, &g.status_origin);
  RefreshFieldLevel();  // spp5_102SendBatFieldStatus
  const SppBatField f = spp_DecodeBatField(v_spp_BatFieldStatus.load(std::memory_order_acquire));
  void* m = upv0_2BuildSpvMessage(4, f.battery_level, f.charge_state, f.low_battery, f.field_level);
  if (m != nullptr) SendToOrigin(g.status_origin, APPI_PAP_BAT_FIELD_STATUS_CNF, m);
  ClearPowerKey();
  return nullptr;
}

const RtkTransition* spp5_11CipheringRelatedMessages(RtkReceived* r) {
  Update(kSppCipheringMask, static_cast<uint32_t>(ByteAt(r, 8) & 3) << kSppCipheringShift);
  RefreshFieldLevel();
  SendBatFieldStatusInd();
  Update(kSppCipheringMask | kSppPowerKeyBit, 0);
  return nullptr;
}

// ---- Accessories, services, switch-off -----------------------------------

uint32_t WordAt(const RtkReceived* r, size_t offset) {
  size_t held = 0;
  const uint8_t* p = Bytes(r, &held);
  uint32_t v = 0;
  if (p != nullptr && offset + sizeof v <= held) std::memcpy(&v, p + offset, sizeof v);
  return v;
}

// spp5_120SendPeripheralStatus.
void SendPeripheralStatus(uint8_t plugged) {
  RtkMessage* m = NewBlock(kSppConnectionIndSize);
  if (m == nullptr) return;
  RtkParams(m)[4] = plugged;
  std::memcpy(reinterpret_cast<uint8_t*>(m) + 16, &g.peripheral_status, sizeof g.peripheral_status);
  const bool hfk = g.peripheral_status == kSppAccessoryCode16;
  SendToApp(PID_MMI, 0, hfk ? APPI_PAP_HFK_CONNECTION_STATUS_IND : APPI_PAP_CONNECTION_STATUS_IND, m);
}

const RtkTransition* spp5_0ConnectionRelatedMessage(RtkReceived* r) {
  g.peripheral_status = WordAt(r, 8);
  SendPeripheralStatus(0);
  return nullptr;
}

const RtkTransition* spp5_1DeconnectionRelatedMessage(RtkReceived* r) {
  g.peripheral_status = WordAt(r, 8);
  SendPeripheralStatus(255);
  return nullptr;
}

const RtkTransition* spp5_2ConnectionStatusReq(RtkReceived* r) {
  upv0_30StoreRcvMsg(r, &g.status_origin);
  RtkMessage* m = NewBlock(kSppConnectionCnfSize);
  if (m == nullptr) return nullptr;
  std::memcpy(reinterpret_cast<uint8_t*>(m) + 12, &g.peripheral_status, sizeof g.peripheral_status);
  SendToOrigin(g.status_origin, APPI_PAP_CONNECTION_STATUS_CNF, m);
  return nullptr;
}

const RtkTransition* spp5_3ServicesReq(RtkReceived* r) {
  upv0_30StoreRcvMsg(r, &g.status_origin);
  void* m = BuildServices();
  if (m != nullptr) SendToOrigin(g.status_origin, APPI_PAP_SERVICES_CNF, m);
  return nullptr;
}

const RtkTransition* spp5_4NewStatusInd(RtkReceived*) {
  SendServicesInd();
  return nullptr;
}

const RtkTransition* spp5_8MobiEnvSwitchoffInd(RtkReceived* r) {
  tra1_3trace(kSppSwitchOffTraceId, " spp5_8 : APPI_PAP_SWITCH_OFF_IND --> MMI");
  void* m = upv0_2BuildSpvMessage(1, ByteAt(r, 8));
  if (m != nullptr) SendToApp(PID_MMI, 0, APPI_PAP_SWITCH_OFF_IND, m);
  return nullptr;
}

// ---- Radio measurements (no radio layer answers) --------------------------

void SendEmptyToRadio(RtkMessageId id) {
  void* m = RtkGetMemory(sizeof(RtkMessage));
  if (m != nullptr) {
    Rtk05_2SendMsgToProcess(RtkAddress(0, kSppPid), RtkAddress(0, kSppRadioMeasurementPid), id, m);
  }
}

const RtkTransition* spp5_9NetworkMeasurementInfosReq(RtkReceived* r) {
  upv0_30StoreRcvMsg(r, &g.measure_origin);
  SendEmptyToRadio(kSppNetMeasureReq);
  return nullptr;
}

// The radio-layer link stubs report no data: both texts are empty.
const RtkTransition* spp5_10NetworkMeasurementInfosCnf(RtkReceived*) {
  RtkMessage* m = NewBlock(kSppNetMeasureCnfSize);
  if (m != nullptr) SendToOrigin(g.measure_origin, APPI_PAP_NET_MEASURE_INF_CNF, m);
  return nullptr;
}

const RtkTransition* spp5_13TimingAdvanceReq(RtkReceived* r) {
  upv0_30StoreRcvMsg(r, &g.timing_origin);
  SendEmptyToRadio(kSppTimingAdvanceReq);
  return nullptr;
}

const RtkTransition* spp5_14TimingAdvanceCnf(RtkReceived*) {
  RtkMessage* m = NewBlock(kSppTimingAdvanceCnfSize);
  if (m != nullptr) SendToOrigin(g.timing_origin, APPI_PAP_TIMING_ADVANCE_CNF, m);
  return nullptr;
}

// ---- Initialisation -------------------------------------------------------

const RtkTransition* spp1_3FieldLevStartInitReq(RtkReceived* r) {
  upv0_30StoreRcvMsg(r, &g.init_origin);
  acc3_130EndOfSpvInit(kSppPid, &g.init_origin, ByteAt(r, 13) == 0xFF ? 1 : 0, kSppStepFieldLevel);
  return nullptr;
}

// ---- State tables -----------------------------------------------------------

const uint16_t kWaitSaves[] = {
    MOBI_ENV_BAT_STATUS_IND,       CAPI_RMI_FIELD_STRENGTH_IND, kSppCipheringInd,
    SPV_PAP_START_INIT_CSP_REQ,    SPV_PAP_START_INIT_LP_REQ,   SPV_PAP_START_INIT_PUCT_REQ,
    SPV_PAP_START_INIT_PARAM_REQ,  APPI_PAP_ACTIVATION_REQ,     APPI_PAP_READ_LANGUAGE_REQ,
    APPI_PAP_SAVE_LANGUAGE_REQ,    APPI_PAP_READ_PUCT_REQ,      APPI_PAP_SAVE_PUCT_REQ,
    APPI_PAP_READ_CSP_REQ,         APPI_PAP_NET_MEASURE_INF_REQ, kSppNetMeasureCnf,
    APPI_PAP_TIMING_ADVANCE_REQ,   kSppTimingAdvanceCnf,        0xFFFF};

const RtkTransition kCommonRows[] = {
    RtkRow(MOBI_ENV_PLUG_IN_IND, spp5_0ConnectionRelatedMessage, nullptr),
    RtkRow(MOBI_ENV_PLUG_OUT_IND, spp5_1DeconnectionRelatedMessage, nullptr),
    RtkRow(APPI_PAP_CONNECTION_STATUS_REQ, spp5_2ConnectionStatusReq, nullptr),
    RtkRow(APPI_PAP_SERVICES_REQ, spp5_3ServicesReq, nullptr),
    RtkRow(SPV_NEW_STATUS_IND, spp5_4NewStatusInd, nullptr),
    RtkRow(MOBI_ENV_BAT_STATUS_IND, spp5_5BatFieldRelatedMessages, nullptr),
    RtkRow(CAPI_RMI_FIELD_STRENGTH_IND, spp5_6BatFieldRelatedMessages, nullptr),
    RtkRow(APPI_PAP_BAT_FIELD_STATUS_REQ, spp5_7BatFieldStatusReq, nullptr),
    RtkRow(MOBI_ENV_SWITCHOFF_IND, spp5_8MobiEnvSwitchoffInd, nullptr),
    RtkRow(kSppCipheringInd, spp5_11CipheringRelatedMessages, nullptr),
    RtkDefaultRow(spp1_0SemEvtDefault, nullptr),
};

}  // namespace

const RtkTransition s_spp_Initial[] = {
    RtkRow(SPV_PAP_START_INIT_FIELDLEV_REQ, spp1_3FieldLevStartInitReq, s_spp_Idle),
    RtkRow(APPI_PAP_BAT_FIELD_STATUS_REQ, spp5_7BatFieldStatusReq, nullptr),
    RtkRow(MOBI_ENV_SWITCHOFF_IND, spp5_8MobiEnvSwitchoffInd, nullptr),
    RtkSaveRow(nullptr),
    RtkDefaultRow(spp1_0SemEvtDefault, nullptr),
};

const RtkTransition s_spp_Idle[] = {
    RtkRow(APPI_PAP_TIMING_ADVANCE_REQ, spp5_13TimingAdvanceReq, nullptr),
    RtkRow(kSppTimingAdvanceCnf, spp5_14TimingAdvanceCnf, nullptr),
    RtkRow(APPI_PAP_NET_MEASURE_INF_REQ, spp5_9NetworkMeasurementInfosReq, nullptr),
    RtkRow(kSppNetMeasureCnf, spp5_10NetworkMeasurementInfosCnf, nullptr),
    RtkRow(SPV_PAP_START_INIT_FIELDLEV_REQ, spp1_3FieldLevStartInitReq, nullptr),
    RtkRow(SPV_PAP_START_INIT_LP_REQ, spp_LpStartInitReq, kRtkFromHandler),
    RtkRow(SPV_PAP_START_INIT_CSP_REQ, spp3_3CspStartInitReq, kRtkFromHandler),
    RtkRow(SPV_PAP_START_INIT_PUCT_REQ, spp7_12PUCTStartInitReq, nullptr),
    RtkRow(APPI_PAP_ACTIVATION_REQ, spp2_1ActivationReq, kRtkFromHandler),
    RtkRow(APPI_PAP_READ_CSP_REQ, spp3_0ReadCspReq, kRtkFromHandler),
    RtkRow(APPI_PAP_READ_LANGUAGE_REQ, spp_ReadLanguageReq, kRtkFromHandler),
    RtkRow(APPI_PAP_SAVE_LANGUAGE_REQ, spp_SaveLanguageReq, kRtkFromHandler),
    RtkRow(APPI_PAP_READ_PUCT_REQ, spp7_0PuctSettingsReadReq, kRtkFromHandler),
    RtkRow(APPI_PAP_SAVE_PUCT_REQ, spp7_7PUCTSettingsSaveReq, kRtkFromHandler),
    RtkContinueRow(kCommonRows),
};

#define SPP_WAIT_TAIL RtkSaveRow(kWaitSaves), RtkContinueRow(kCommonRows)
// A wait for one SIM read: its answer or its error, then back to idle.
#define SPP_READ_WAIT(on_cnf, on_err)                   \
  RtkRow(MOBI_SAP_BINARY_READ_CNF, on_cnf, s_spp_Idle), \
      RtkRow(MOBI_SAP_BINARY_READ_ERR, on_err, s_spp_Idle), SPP_WAIT_TAIL

const RtkTransition s_spp_LanguageInitRead[] = {SPP_READ_WAIT(spp_LpInitReadCnf, spp_LpInitReadErr)};
const RtkTransition s_spp_CspInitRead[] = {SPP_READ_WAIT(spp3_4CspInitSimBinaryReadCnf, spp3_5CspInitSimErrorInd)};
const RtkTransition s_spp_CspRead[] = {SPP_READ_WAIT(spp3_2CspSimBinaryReadCnf, spp3_1CspSimErrorInd)};
const RtkTransition s_spp_LanguageSave[] = {
    RtkRow(MOBI_SAP_BINARY_READ_CNF, spp_SaveLanguageSimReadCnf, nullptr),
    RtkRow(MOBI_SMM_BINARY_READ_CNF, spp_SaveLanguageSimReadCnf, nullptr),
    RtkRow(MOBI_SAP_BINARY_UPDATE_CNF, spp_SaveLanguageSimUpdateCnf, s_spp_Idle),
    RtkRow(MOBI_SMM_BINARY_UPDATE_CNF, spp_SaveLanguageSimUpdateCnf, s_spp_Idle),
    RtkRow(MOBI_SAP_BINARY_READ_ERR, spp_SaveLanguageSimErr, s_spp_Idle),
    RtkRow(MOBI_SAP_BINARY_UPDATE_ERR, spp_SaveLanguageSimErr, s_spp_Idle),
    SPP_WAIT_TAIL,
};
const RtkTransition s_spp_LanguageRead[] = {
    RtkRow(MOBI_SAP_BINARY_READ_CNF, spp_ReadLanguageSimCnf, s_spp_Idle),
    RtkRow(MOBI_SMM_BINARY_READ_CNF, spp_ReadLanguageSimCnf, s_spp_Idle),
    SPP_WAIT_TAIL,
};
const RtkTransition s_spp_PriceRead[] = {SPP_READ_WAIT(spp7_1ReadPuctSimBinaryReadCnf, spp7_3ReadPUCTSimErrorInd)};
const RtkTransition s_spp_PriceSave[] = {
    RtkRow(MOBI_SAP_BINARY_READ_CNF, spp7_8SavePuctSimBinaryReadCnf, nullptr),
    RtkRow(MOBI_SAP_BINARY_UPDATE_CNF, spp7_10PUCTSimBinaryUpdateCnf, s_spp_Idle),
    RtkRow(MOBI_SAP_BINARY_READ_ERR, spp7_11SavePUCTSimErrorInd, s_spp_Idle),
    RtkRow(MOBI_SAP_BINARY_UPDATE_ERR, spp7_11SavePUCTSimErrorInd, s_spp_Idle),
    SPP_WAIT_TAIL,
};
const RtkTransition s_spp_SetupRead[] = {SPP_READ_WAIT(spp2_2SetupSimBinaryReadCnf, spp2_4ReadSetupSimErrorInd)};
const RtkTransition s_spp_SetupUpdate[] = {
    RtkRow(MOBI_SAP_BINARY_UPDATE_CNF, spp2_3SetupSimBinaryUpdateCnf, s_spp_Idle),
    RtkRow(MOBI_SAP_BINARY_UPDATE_ERR, spp2_5UpdateSetupSimErrorInd, s_spp_Idle),
    SPP_WAIT_TAIL,
};
#undef SPP_READ_WAIT
#undef SPP_WAIT_TAIL

const RtkTransition* const kSppStates[] = {
    s_spp_Initial, s_spp_LanguageInitRead, s_spp_Idle,        s_spp_CspInitRead,
    s_spp_CspRead, s_spp_LanguageSave,     s_spp_LanguageRead, s_spp_PriceRead,
    s_spp_PriceSave, s_spp_SetupRead,      s_spp_SetupUpdate,  nullptr,
};
