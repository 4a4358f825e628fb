// Shared by the layer's own files.
#pragma once

#include <atomic>

#include "kvd/xchg_common/bos/LinuxKernel/bos.h"

// Reports an unsupported call through the error path.
inline BOS_STATUS bosUnsupported(BOS_FUNCTION_ID id) { return bosErrorCheckStatusLinuxKernel(BOS_STATUS_ERR, id); }
