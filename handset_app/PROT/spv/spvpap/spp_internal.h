// SPP's records and the helpers its two source files share.
#pragma once

#include <cstdint>
#include <vector>

#include "handset_app/PROT/spv/spvpap/spp.h"
#include "handset_app/PROT/spv/upv/upv_msg.h"

namespace spp {

// Pending price save flags.
constexpr uint8_t kPriceNewCurrency = 0x80;
constexpr uint8_t kPriceNewPrice = 0x40;
constexpr uint32_t kAnswerFlagBit = 1u << 31;
constexpr size_t kLanguageCount = 28;

// The process's records, touched only by its handlers in task 9 (the
// status word is apart, in spp.h).
struct Records {
  uint32_t init_flags = 0;
  uint32_t peripheral_status = 0;
  uint8_t oor_tone_on = 0;
  UpvOrigin init_origin{};
  UpvOrigin status_origin{};
  UpvOrigin measure_origin{};
  UpvOrigin timing_origin{};
  // SIM-file services.
  uint32_t language_mask = 0;
  uint8_t ui_language = 0;
  uint8_t save_count = 0;
  uint8_t save_codes[kLanguageCount]{};
  RtkMessage* save_answer = nullptr;
  std::vector<uint8_t> last_language_list;
  uint8_t price_flags = 0;
  uint8_t price_pending[5]{};
  uint8_t alternate_line = 0;
};
extern Records g;

// Sends an SPV block from SPP to an application (instance 0 for the MMI).
void SendToApp(uint8_t application, uint8_t instance, RtkMessageId id, void* block);
// Sends to the sender held in an origin record.
void SendToOrigin(const UpvOrigin& origin, RtkMessageId id, void* block);
// A zeroed block of `size` bytes (header set by the kernel), or null.
RtkMessage* NewBlock(uint16_t size);

// The received message and the bytes of it that both its length and its
// block hold (0 for anything but a message).
const uint8_t* Bytes(const RtkReceived* r, size_t* held);
// Byte `offset` of the received message, or `otherwise` when it is not held.
uint8_t ByteAt(const RtkReceived* r, size_t offset, uint8_t otherwise = 0);

// The services indication (what SPV_NEW_STATUS_IND does).
void SendServicesInd();
// The common end of an initialisation step, and its error form.
void spp1_20SendInitCnf(uint8_t step);
void spp1_SendInitErr(uint8_t step, const RtkReceived* sim_answer);

// The default row of every state.
const RtkTransition* spp1_0SemEvtDefault(RtkReceived* r);

}  // namespace spp

// SIM-file services (spp_sim.cpp), the handlers the state tables name.
const RtkTransition* spp_LpStartInitReq(RtkReceived* r);
const RtkTransition* spp3_3CspStartInitReq(RtkReceived* r);
const RtkTransition* spp7_12PUCTStartInitReq(RtkReceived* r);
const RtkTransition* spp2_1ActivationReq(RtkReceived* r);
const RtkTransition* spp3_0ReadCspReq(RtkReceived* r);
const RtkTransition* spp_ReadLanguageReq(RtkReceived* r);
const RtkTransition* spp_SaveLanguageReq(RtkReceived* r);
const RtkTransition* spp7_0PuctSettingsReadReq(RtkReceived* r);
const RtkTransition* spp7_7PUCTSettingsSaveReq(RtkReceived* r);
const RtkTransition* spp_LpInitReadCnf(RtkReceived* r);
const RtkTransition* spp_LpInitReadErr(RtkReceived* r);
const RtkTransition* spp3_4CspInitSimBinaryReadCnf(RtkReceived* r);
const RtkTransition* spp3_5CspInitSimErrorInd(RtkReceived* r);
const RtkTransition* spp3_2CspSimBinaryReadCnf(RtkReceived* r);
const RtkTransition* spp3_1CspSimErrorInd(RtkReceived* r);
const RtkTransition* spp_ReadLanguageSimCnf(RtkReceived* r);
const RtkTransition* spp_SaveLanguageSimReadCnf(RtkReceived* r);
const RtkTransition* spp_SaveLanguageSimUpdateCnf(RtkReceived* r);
const RtkTransition* spp_SaveLanguageSimErr(RtkReceived* r);
const RtkTransition* spp7_1ReadPuctSimBinaryReadCnf(RtkReceived* r);
const RtkTransition* spp7_3ReadPUCTSimErrorInd(RtkReceived* r);
const RtkTransition* spp7_8SavePuctSimBinaryReadCnf(RtkReceived* r);
const RtkTransition* spp7_10PUCTSimBinaryUpdateCnf(RtkReceived* r);
const RtkTransition* spp7_11SavePUCTSimErrorInd(RtkReceived* r);
const RtkTransition* spp2_2SetupSimBinaryReadCnf(RtkReceived* r);
const RtkTransition* spp2_4ReadSetupSimErrorInd(RtkReceived* r);
const RtkTransition* spp2_3SetupSimBinaryUpdateCnf(RtkReceived* r);
const RtkTransition* spp2_5UpdateSetupSimErrorInd(RtkReceived* r);
