/*
 * Turns the outcome of the ICV processor's pass over the encoded request into the small return
 * codes the RAS layer works with, logging only the conflict and the unexpected failures.
 */
#include "libmerrow/h323/ras_integrity.h"

#include "libmerrow/h323/hal_log.h"
#include "libmerrow/h323/ras_messages.h"
#include "libmerrow/security/icv_processor.h"

int mHAL_RAS_OutgoingMsg_Validate(_RASEndpointInfo* info, ICVProcessor* processor,
                                  const unsigned char* placeholder) {
  if (processor == nullptr || placeholder == nullptr || info->reqBuffer == nullptr) return 2;
  unsigned char out[kRasIcvLength] = {};
  const int rc = processor->GenerateICV(info->reqBuffer, static_cast<int>(info->reqLength),
                                        placeholder, kRasIcvLength, out);
  if (rc == ICVProcessor::ICV_OK) return 0;
  // A not-found result shares code 2 with the missing-argument case above, and neither is logged.
  if (rc == ICVProcessor::ICV_NOT_FOUND) return 2;
  if (rc == ICVProcessor::ICV_NOT_UNIQUE) {
    mHAL_Log(3, "mHAL_RAS_OutgoingMsg_Validate: Iconflicting ICV - need to try again");
    return 1;
  }
  mHAL_Log(3, "mHAL_RAS_OutgoingMsg_Validate: GenerateICV failed, error=%d", rc);
  return 3;
}

int mHAL_RAS_IncomingMsg_Validate(_RASEndpointInfo*, ICryptoSession*) { return 0; }
