// The directory module's search for the name of a number, sent for the
// look engine's name lookups.
#pragma once

#include <cstdint>

// Searches the contact whose number is `number`: mode 0 in the SIM
// directory (APPI_DIR_READ_REQ to SPD, the abbreviated dialling list), any
// other mode in the phonebook server (MAPI_SMPB_READ_REQ to SMPB, list 0
// from its first contact). The answer comes to the MMI as
// APPI_DIR_READ_CNF/_ERR or MAPI_SMPB_READ_CNF/_ERR; a text too long for
// the request's field is cut.
void dir1_SendSearchByNameReq(uint8_t mode, const char* number);
