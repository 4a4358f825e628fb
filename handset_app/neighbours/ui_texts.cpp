// The English UI texts of the registration lines.
#include <cstddef>

#include "handset_app/neighbours/voip_neighbours.h"

namespace {

struct UiText {
  int id;
  const char* text;
};

// The ids run from 3248 to 3278 with a gap at 3249, so an id less 3248 is no index into the table:
// 3250 sits at index 1.
constexpr UiText kTexts[] = {
    {3248, "Login proceeding..."}, {3250, "Extension Error!"},  {3251, "System Busy"},
    {3252, "Undefined Error"},     {3253, "Password Error"},    {3254, "Extension in Use"},
    {3255, "Incompatible"},        {3256, "Timeout Error"},     {3257, "System Error"},
    {3258, "Wrong Set Type"},      {3259, "Resource Error"},    {3260, "Gatekeeper Error"},
    {3261, "Emergency Option"},    {3262, "Limit Reached"},     {3263, "License Error"},
    {3264, "Call Error"},          {3265, "Request Error"},     {3266, "Packet Error"},
    {3267, "Encoding Error"},      {3268, "Decoding Error"},    {3269, "RRQ exhausted"},
    {3270, "NSM exhausted"},       {3271, "NAPT Error"},        {3272, "IPv6 in effect"},
    {3273, "IP Address Error"},    {3274, "Registering..."},    {3275, "Resetting on URQ"},
    {3276, "Unregistering"},       {3277, "Unknown on URQ"},    {3278, "NAPT Error!"},
};

}  // namespace

// Compares ids from the front of the table. The result points to a string literal: it stays valid,
// and the caller must not free it.
extern "C" const char* lk_get_text(int text_id) {
  for (const UiText& t : kTexts)
    if (t.id == text_id) return t.text;
  // An id without a row, such as 3249, does not give null.
  return "";
}
