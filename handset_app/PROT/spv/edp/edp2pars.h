// The editor process's searches and requests: the dialled-sequence and
// password searches, the last-password store and the external activation.
#pragma once

#include <cstdint>

#include "handset_app/PROT/spv/edp/edp_internal.h"

// The dialled-sequence search of the telephone kinds (echoes).
void edp1_123SearchGSMIdentifier(EdpEditor* ed);
// The password search: mode 0 acts, 1 only sets the entry check, 2 from
// row 2 and acts; true on a match.
bool edp1_116SearchPassword(EdpEditor* ed, uint8_t mode);
// Copies the text into the last-password store.
void edp_StoreLastPassword(const char* text);
const RtkTransition* edp2_1StartActivationExterne(RtkReceived* r);
void edp_ReleasePool();
// EDP's verification request of a code of a type (APPI_SEC_PIN_VERIFY_REQ
// to SPE: 1 PIN 1, 0x40 to 0x44 the personalisation codes).
void edp2_201SendVerifyPasswordReq(uint8_t type, const char* text);
