// The security process SPE (process 16, task 9): the SIM card's codes.
// Reports their status, checks typed codes for form, has SAP verify,
// change, enable, disable and unblock them, keeps the last CHV1 the card
// took for its re-presentation after a SIM reset, and publishes which code
// operations the card allows. Runs the SIM-lock steps (automatic lock,
// EF DCK) and checks the personalisation codes 64 to 68 (spe_simlock.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/rtk/rtk.h"

extern const RtkTransition ar_spe_Idle[];
extern const RtkTransition ar_spe_WaitSimAnswer[];
extern const RtkTransition ar_spe_StatusUpdate[];
extern const RtkTransition ar_spe_ReadGid1SimFile[];
extern const RtkTransition ar_spe_ReadGid2SimFile[];
extern const RtkTransition ar_spe_ReadAccSimFile[];
extern const RtkTransition ar_spe_ReadScenSimFile[];
extern const RtkTransition ar_spe_ReadOnsSimFile[];
extern const RtkTransition ar_spe_ReadCnlSimFile[];
extern const RtkTransition ar_spe_ReadDckSimFile[];

extern "C" {
// Creates SPE's instance (called by the task-9 start).
void spe1_100InitInstance(void);
}

// Code identifiers.
enum : uint8_t {
  kSpeChv1 = 1,
  kSpeChv2 = 2,
  kSpePhoneLock = 3,
  kSpePuk1 = 17,
  kSpePuk2 = 18,
};
// Code status values.
enum : uint8_t {
  kSpeUnknown = 0,
  kSpeNotAllowed = 1,
  kSpeEnabled = 2,
  kSpeDisabled = 3,
  kSpeNotInitialised = 4,
  kSpeBlocked = 5,
};
// Result causes.
enum : uint8_t {
  kSpeCauseNotAllowed = 1,
  kSpeCauseAccepted = 2,
  kSpeCauseLength = 10,
  kSpeCauseNewCodes = 11,
  kSpeCauseWrongPersonalisation = 12,
  kSpeCauseNotDigit = 13,
  kSpeCauseNoCopy = 14,
  kSpeCauseChangeId = 15,
};
constexpr uint8_t kSpeNoSimError = 16;
// Bytes of a code field in the requests: up to 8 digits and a zero.
constexpr size_t kSpeCodeField = 9;

// Length limits of an identifier (blocking defence kSpeDefLengths for an
// unknown one, which gives 0, 0).
void spe1_105ReturnLengths(uint8_t identifier, uint8_t* minimum, uint8_t* maximum);
// The form check of a code: kSpeCauseAccepted, kSpeCauseLength or
// kSpeCauseNotDigit (the service state is the caller's).
uint8_t spe_CheckForm(uint8_t identifier, const char* code);
// True when the three re-presentation copies hold one CHV1 (tests).
bool spe_CopiesValid();

constexpr uint32_t kSpeDefVerifyId = 0x68010800;   // blocking
constexpr uint32_t kSpeDefLengths = 0x68016900;    // blocking
constexpr uint32_t kSpeDefOperation = 0x68017200;  // blocking
