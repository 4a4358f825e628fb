/*
 * Maps a registration error code to its status line in two steps: the code picks a line number,
 * and that number picks the text, so several codes can share one line.
 */
#include "libmerrow/h323/ras/ras_reg_error.h"

// The lookup checks the code alone, so each entry here must stay below kRegErrorLines.
const int RRJtoLineText[kRegErrorCodes] = {
    0,  5,  5,  9,  3,  4,  1,  3,  3,  11, 3,  3,  3,  2,  8,  6,  3,  8,  10, 17, 13, 14,
    12, 3,  16, 5,  24, 13, 9,  17, 15, 20, 21, 18, 19, 18, 18, 2,  22, 23, 18, 18, 18, 23,
};

namespace {

constexpr RegErrorLine kLines[kRegErrorLines] = {
    {0, ""},
    {3250, "Extension Error"},
    {3251, "System Busy"},
    {3252, "Undefined Error"},
    {3253, "Password Error"},
    {3254, "Extension in Use"},
    {3255, "Incompatible"},
    {3256, "Timeout Error"},
    {3257, "System Error"},
    {3258, "Wrong Set Type"},
    {3259, "Resource Error"},
    {3260, "Gatekeeper Error"},
    {3261, "Emergency Option"},
    {3262, "Limit Reached"},
    {3263, "License Error"},
    {3264, "Call Error"},
    {3265, "Request Error"},
    {3266, "Packet Error"},
    {3267, "Encoding Error"},
    {3268, "Decoding Error"},
    {3269, "RRQ exhausted"},
    {3270, "NSM exhausted"},
    {3271, "NAPT Error"},
    {3272, "IPv6 in effect"},
    {3273, "IP Address Error"},
};

}  // namespace

const RegErrorLine& mHAL_ras_RegErrorLineOf(int code) {
  if (code < 0 || code >= kRegErrorCodes) return kLines[0];
  return kLines[RRJtoLineText[code]];
}
