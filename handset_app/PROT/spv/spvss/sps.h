// The supplementary-service supervisor SPS (process 20, task 9): the
// control-string check for the MMI, the service status, the CFU flags read
// from the SIM at start, the restriction check of every request with its
// error answer, and the string services it installs for the number
// utilities, the directory and the phonebook.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/PROT/spv/spvss/sps3fnct.h"
#include "handset_app/PROT/spv/upv/upv_msg.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"

constexpr uint8_t kSpsPid = PID_SPS;
constexpr uint8_t kSpsModule = 107;

// The network side's results (no process of this system sends them).
constexpr RtkMessageId kSpsFacilityCnf = GMM_SS_FACILITY_CNF;
constexpr RtkMessageId kSpsFacilityInd = GMM_SS_FACILITY_IND;

// Settings block of the first CFU flag byte (big-endian 16-bit).
constexpr uint16_t kSpsCfuBlock = eep::block::HEE_SETTINGS_CFU;
constexpr uint16_t kSpsCfuNotForwarded = 0x0055;
constexpr uint8_t kSpsCfuForwarded = 0x0A;
// The CFU flag file and the supervisor step of its initialisation.
constexpr uint8_t kSpsCfuFile = 0x2D;
constexpr uint16_t kSpsCfuFileUpdate = 0x802D;
constexpr uint8_t kSpsInitStep = 29;

// Request layouts (offsets in the block, header included).
constexpr size_t kSpsReqCheckFlags = 12;
constexpr size_t kSpsReqUssdCoding = 13;
constexpr size_t kSpsReqUssdHeader = 16;
constexpr size_t kSpsReqUssdBytes = 164;  // header byte and the string
constexpr size_t kSpsCheckString = 12;

// Answers.
constexpr uint16_t kSpsServicesSize = 36;
constexpr uint8_t kSpsServicesTag = 9;
constexpr uint16_t kSpsRestrictionSize = 216;
constexpr uint8_t kSpsRestrictionSs = 1;
constexpr uint8_t kSpsRestrictionUssd = 2;
constexpr uint16_t kSpsErrSize = 304;
constexpr size_t kSpsErrRecord = 16;
constexpr size_t kSpsErrExtra = 256;
constexpr size_t kSpsErrExtraSize = 48;
constexpr uint8_t kSpsErrClassString = 16;
// The cause of a request that passed every check but needs the network
// side, which this handset does not have: TS 24.080 facilityNotSupported.
constexpr uint8_t kSpsCauseFacilityNotSupported = 21;

// Init flags.
constexpr uint32_t kSpsInitAnswerWanted = 1u << 31;
constexpr uint32_t kSpsInitReadFailed = 1u << 30;

// The process data.
struct SpsGlobalData {
  UpvOrigin origin;
  uint8_t ss_code = 255;
  uint8_t basic_service = 255;
  uint8_t password[2] = {0xFF, 0xFF};
  uint8_t new_password[2] = {0xFF, 0xFF};
  uint8_t new_again[2] = {0xFF, 0xFF};
  uint8_t operation = 0;
  uint8_t cfu_line1 = 0, cfu_line2 = 0, cfu_fax = 0, cfu_data = 0;
  uint8_t cfu_length = 0;
  uint8_t ussd_dialogue = 0;
  void* pending_ussd = nullptr;
  uint32_t init_flags = 0;
  uint8_t request[kSsRecordSize] = {};
};
// Read by the tests and by task 9 only.
const SpsGlobalData& sps_Data();

// ---- States, in the order of the unexpected-event report -------------------

extern const RtkTransition s_sps_Idle[];
extern const RtkTransition s_sps_WaitCfuRead[];
extern const RtkTransition s_sps_WaitCfuUpdate[];
extern const RtkTransition s_sps_WaitUssdResult[];
extern const RtkTransition s_sps_WaitSsResult[];
extern const RtkTransition s_sps_WaitRestriction[];
extern const RtkTransition s_sps_Common[];
extern const RtkTransition* const kSpsStates[];

extern "C" {
// Task 9's start: creates the instance and installs the string services.
void sps1_0InitProcess(void);
}

// The CFU flag of a basic service (11 line 1, 89 line 2, 13 fax, 12 data);
// 255 for any other code.
uint8_t sps1_112GetCfuInfoOnSimCard(uint8_t basic_service);
// The service status: 1 once the CFU read failed, else the access status
// of the file (of its update access when the read access is 2).
uint8_t sps1_114GetServiceInfo();

// The USSD string in the form the network side takes: coding 0 packed
// {1, 0x0F, octets, the septets}, codings 1 and 255 plain {0, length, the
// characters}; the bytes written. Codings 2 to 254 are a blocking defence
// and give 255.
size_t sps2_104FormatUssd(uint8_t coding, const char* text, uint8_t* out, size_t size);
