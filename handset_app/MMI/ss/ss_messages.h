// The requests the ss module sends to the supplementary-service supervisor
// SPS and the parts of its answers the module reads, as SPS lays them out
// (offsets from the start of the message, header included).
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/PROT/spv/spvss/sps.h"
#include "handset_app/rtk/rtk.h"

constexpr size_t kSsStringSize = kSsUssdSize;    // dialled and USSD strings, zero-ended
constexpr uint8_t kSsCheckFlagsMenu = 3;          // requests the MMI builds
constexpr uint8_t kSsCheckFlagsRebuilt = 4;       // requests rebuilt from an error answer
constexpr uint8_t kSsRejectClass = 163;
constexpr uint8_t kSsRejectCause = 72;
constexpr size_t kSsNumberDigits = kSsNumberSize - 2;

#pragma pack(push, 1)

// The kernel header and the supervisor part.
struct SsMsgHead {
  RtkMessage h;
  uint8_t spv[4];
};
static_assert(sizeof(SsMsgHead) == 12);

// {type of number and numbering plan, flag byte, digits}.
struct SsNumberRecord {
  uint8_t ton_npi;
  uint8_t flag;
  char digits[kSsNumberDigits];
};
static_assert(sizeof(SsNumberRecord) == kSsNumberSize);

struct SsCheckStringReq {
  SsMsgHead head;
  char text[kSsStringSize];
  uint8_t pad[2];
};
static_assert(sizeof(SsCheckStringReq) == 176 && offsetof(SsCheckStringReq, text) == kSpsCheckString);

struct SsRegistrationReq {
  SsMsgHead head;
  uint8_t check_flags;
  uint8_t ss_code;
  uint8_t basic_service;
  uint8_t no_reply_timer;
  SsNumberRecord number;
  uint8_t pad[20];
};
static_assert(sizeof(SsRegistrationReq) == 60 && offsetof(SsRegistrationReq, number) == 16);

struct SsErasureReq {
  SsMsgHead head;
  uint8_t check_flags;
  uint8_t ss_code;
  uint8_t basic_service;
  uint8_t pad;
};
static_assert(sizeof(SsErasureReq) == 16 && offsetof(SsErasureReq, basic_service) == 14);

// Activation and deactivation.
struct SsActivationReq {
  SsMsgHead head;
  uint8_t check_flags;
  uint8_t ss_code;
  uint8_t basic_service;
  char password[kSsPasswordSize];
};
static_assert(sizeof(SsActivationReq) == 20 && offsetof(SsActivationReq, password) == 15);

struct SsInterrogationReq {
  SsMsgHead head;
  uint8_t check_flags;
  uint8_t ss_code;
  uint8_t basic_service;
  uint8_t none;  // 255
};
static_assert(sizeof(SsInterrogationReq) == 16 && offsetof(SsInterrogationReq, none) == 15);

struct SsRegisterPasswordReq {
  SsMsgHead head;
  uint8_t check_flags;
  uint8_t ss_code;
  char old_password[kSsPasswordSize];
  char new_password[kSsPasswordSize];
  char new_again[kSsPasswordSize];
  uint8_t pad[3];
};
static_assert(sizeof(SsRegisterPasswordReq) == 32 && offsetof(SsRegisterPasswordReq, old_password) == 14 &&
              offsetof(SsRegisterPasswordReq, new_password) == kSsNewPassword &&
              offsetof(SsRegisterPasswordReq, new_again) == kSsNewAgain);

struct SsUnstructuredSendReq {
  SsMsgHead head;
  uint8_t check_flags;
  uint8_t coding;
  uint8_t pad1[2];
  uint8_t header;
  char text[kSsStringSize];
  uint8_t pad2;
};
static_assert(sizeof(SsUnstructuredSendReq) == 180 && offsetof(SsUnstructuredSendReq, header) == kSpsReqUssdHeader &&
              offsetof(SsUnstructuredSendReq, text) == 17);

// APPI_SS_CLEAR_REQ and APPI_SS_UNSTRUCTURED_NOTIFY_RSP.
struct SsEmptyReq {
  SsMsgHead head;
};
static_assert(sizeof(SsEmptyReq) == 12);

struct SsUnstructuredRsp {
  SsMsgHead head;
  uint8_t zero;
  char text[kSsStringSize];
  uint8_t pad[69];
};
static_assert(sizeof(SsUnstructuredRsp) == 244 && offsetof(SsUnstructuredRsp, text) == 13);

// APPI_SS_UNSTRUCTURED_RJT and APPI_SS_UNSTRUCTURED_NOTIFY_RJT.
struct SsRejectReq {
  SsMsgHead head;
  uint8_t reject_class;
  uint8_t cause;
  uint8_t pad[2];
};
static_assert(sizeof(SsRejectReq) == 16 && offsetof(SsRejectReq, cause) == 13);

#pragma pack(pop)

// The error answer (kSpsErrSize bytes): class, cause, detail kind, the
// returned SsStringRecord and the extra data.
constexpr size_t kSsErrClass = 12;
constexpr size_t kSsErrCause = 13;
constexpr size_t kSsErrExtraKind = kSpsErrExtra;        // 1: the extra data is a text
constexpr size_t kSsErrExtraText = kSpsErrExtra + 2;
constexpr size_t kSsErrTextMax = 42;
constexpr uint8_t kSsErrRetryClass = 0x47;
constexpr uint8_t kSsErrRetryCause = 0x0C;

// A confirmation: SS code at +12, the count of forwarding features at +13,
// the status at +17, the features from +16.
constexpr size_t kSsCnfSsCode = 12;
constexpr size_t kSsCnfFeatureCount = 13;
constexpr size_t kSsCnfStatus = 17;
constexpr size_t kSsCnfFeatures = 16;
constexpr size_t kSsFeatureSize = 28;
constexpr size_t kSsFeatureMax = 5;
constexpr size_t kSsFeatureActive = 1;
constexpr size_t kSsFeatureTimer = 2;
constexpr size_t kSsFeatureNumber = 6;
constexpr size_t kSsForwardNumberSize = 22;
// A USSD answer's text.
constexpr size_t kSsCnfUssdText = 13;
