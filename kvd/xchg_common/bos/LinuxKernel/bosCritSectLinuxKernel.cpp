// Critical sections: no state and no effect (the framework's one lock is
// the interrupt lock).
#include "kvd/xchg_common/bos/LinuxKernel/bos.h"
#include "kvd/xchg_common/bos/LinuxKernel/bosPrivate.h"

#include "platform/kernel/kapi.h"

namespace {

const char* const kCritSectNames[] = {"bosCritSectInit",    "bosCritSectTerm",  "bosCritSectCreate",
                                      "bosCritSectDestroy", "bosCritSectEnter", "bosCritSectLeave"};
std::atomic<bool> gBosCritSectInitialized{false};

}  // namespace

BOS_STATUS bosCritSectInit() {
  XCHG_ASSERT(!gBosCritSectInitialized);
  bosErrorAddFunctionStrings(BOS_CRITSECT_MODULE, kCritSectNames, static_cast<int>(ARRAY_SIZE(kCritSectNames)));
  gBosCritSectInitialized = true;
  return BOS_STATUS_OK;
}

BOS_STATUS bosCritSectTerm() {
  XCHG_ASSERT(gBosCritSectInitialized);
  gBosCritSectInitialized = false;
  return BOS_STATUS_OK;
}

BOS_STATUS bosCritSectCreate(BOS_CRITSECT* cs) {
  (void)cs;
  return BOS_STATUS_OK;
}

BOS_STATUS bosCritSectDestroy(BOS_CRITSECT* cs) {
  (void)cs;
  return BOS_STATUS_OK;
}

BOS_STATUS bosCritSectEnter(BOS_CRITSECT* cs) {
  (void)cs;
  return BOS_STATUS_OK;
}

BOS_STATUS bosCritSectLeave(BOS_CRITSECT* cs) {
  (void)cs;
  return BOS_STATUS_OK;
}
