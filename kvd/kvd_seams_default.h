#pragma once

#include "kvd/kvdprop/kvd_seams.h"

namespace kvd {
// The seam table as the module installs it at load.
KVD_SEAMS DefaultSeams();
}  // namespace kvd
