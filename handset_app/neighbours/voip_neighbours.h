// The call manager's neighbours in the program, each in the least form
// its callers need. The WMM state is WIFI's; the button list and the hook
// state are the call-control front end's.
// Declared for the library in libmerrow/foundation/program_services.h;
// defined in the files named for what they do.
#pragma once

#include "libmerrow/foundation/program_services.h"

// The longest progress text send_update_ind takes.
inline constexpr int kUpdateIndTextLimit = 150;
