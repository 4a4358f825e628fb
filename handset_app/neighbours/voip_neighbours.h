// Least forms of the call manager's neighbours that are not built yet:
// start-up progress lines (traced), the phone restart, the call manager's
// hook state and the Wi-Fi power save and WMM state. Declared for the library in
// libmerrow/foundation/program_services.h; defined in the files named for
// what they do.
#pragma once

#include "libmerrow/foundation/program_services.h"

// The longest progress text send_update_ind takes.
inline constexpr int kUpdateIndTextLimit = 150;
