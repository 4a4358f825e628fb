// The layout of the start-up progress indication to the MMI, which
// send_update_ind (declared among the program's services) sends for the
// Wi-Fi and network supervisors and the call-manager library.
#pragma once

#include <cstdint>

// APPI_NET_ORVEX_STARTUP_UPDATE_IND: the event byte, then the text.
inline constexpr uint16_t kNetStartupEventAt = 8;
inline constexpr uint16_t kNetStartupTextAt = 9;
