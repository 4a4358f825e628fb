// The WLAN library's supplicant glue ("wlxsup"): the network being joined
// and its EAP method handed to the 802.1X supplicant, its start, state and
// stop.
#pragma once

#include <atomic>

#include "handset_app/wlconfigd/wlprofile.h"

// Console variables: the supplicant's log level and the intermediate-CA
// allowance copied into every profile at start.
extern std::atomic<int> xsuplog;
extern std::atomic<int> xsup_ica;

extern "C" {

int wlxsup_start(WlcdProfile* profile);
int wlxsup_stop(void);
int wlxsup_get_state(void);
void wlxsup_close_log(void);

}  // extern "C"
