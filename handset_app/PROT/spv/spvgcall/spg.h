// The packet-data context supervisor SPG (process 25, task 9): NSAPIs 5 to
// 15 for the activation and deactivation requests of a data application,
// the QoS check, the restriction check through ACC and the session
// management of the GSM stack. On this handset the application (89), the
// session management (86) and the link layer (97) are names only: the
// kernel refuses what is sent to them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"

constexpr uint8_t kSpgPid = PID_SPG;
constexpr uint8_t kSpgSmPid = 86;
constexpr uint8_t kSpgAppPid = 89;
constexpr uint8_t kSpgLinkPid = 97;
constexpr uint8_t kSpgInitCode = 0x27;

constexpr uint8_t kSpgFirstNsapi = 5;
constexpr uint8_t kSpgNsapiCount = 11;  // 5 to 15
constexpr uint8_t kSpgMaxAllocated = 2;
enum : uint8_t { kSpgFree = 1, kSpgAllocated = 2, kSpgActivated = 3 };
constexpr uint8_t kSpgNone = 0xFF;

// Causes (class 0x49).
constexpr uint8_t kSpgCauseClass = 0x49;
enum : uint8_t {
  kSpgCauseNoNsapi = 0x1A,
  kSpgCauseDeactivated = 0x24,
  kSpgCauseQos = 0x25,
  kSpgCauseAborted = 0x26,
  kSpgCauseBusy = 0x27,
  kSpgCauseRefused = 0x28,
};

// Defences.
constexpr uint32_t kSpgDefActCnfUnused = 0xE4011400;
constexpr uint32_t kSpgDefDeactCnfUnused = 0xE4012F24;

// Settings block whose byte 1 asks for the restriction check.
constexpr uint16_t kSpgRestrictionBlock = eep::block::HEE_SETTINGS_GPRS_FDN_CHK;

// Message sizes.
constexpr uint16_t kSpgActivateReqSize = 412;
constexpr uint16_t kSpgActivateCnfSize = 296;
constexpr uint16_t kSpgSmActReqSize = 400;
constexpr uint16_t kSpgShortSize = 12;
constexpr uint16_t kSpgModCompleteSize = 20;
constexpr uint16_t kSpgSnRegisterSize = 32;
constexpr uint16_t kSpgRestrictionReqSize = 216;
constexpr size_t kSpgQosSize = 8;

// One NSAPI entry.
struct SpgNsapi {
  uint8_t pid;       // requester, 0xFF none
  uint8_t instance;  // 0xFF none
  uint8_t state;     // kSpgFree, kSpgAllocated, kSpgActivated
  uint8_t unused;
};

extern const RtkTransition s_spg_Init[];
extern const RtkTransition s_spg_Idle[];
extern const RtkTransition s_spg_WaitRestriction[];
extern const RtkTransition s_spg_WaitActCnf[];
extern const RtkTransition s_spg_WaitDeactComplete[];
extern const RtkTransition s_spg_WaitDeactCnf[];
extern const RtkTransition s_spg_WaitModComplete[];

// Creates SPG's instance.
void spg0_01InitInstance();

// The table's entry of an NSAPI (5..15), or null.
const SpgNsapi* spg_Nsapi(uint8_t nsapi);
uint8_t spg_AllocatedCount();
// The QoS check of `qos` against the stored minimum, the fields compared
// where the stored requested and minimum fields are both non-zero.
bool spg_QosAcceptable(const uint8_t* requested, const uint8_t* minimum, const uint8_t* qos);
