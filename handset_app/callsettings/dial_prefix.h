// The international prefix that a dialled number loses before it is sent.
#pragma once

extern "C" {

// Removes "+39" from the start of a longer number (at most 99 characters).
void set0_StripInternationalPrefix(char* number);

}  // extern "C"
