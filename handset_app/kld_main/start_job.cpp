#include "handset_app/kld_main/start_job.h"

#include "handset_app/rapgen/rapgen.h"
#include "handset_app/din/watchdog.h"
#include "handset_app/hw/dpw_sleep.h"
#include "handset_app/hw/hw_start.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/neighbours/neighbour_services.h"
#include "handset_app/rtk/rtk.h"

namespace {
constexpr uint32_t kSleepVoteStart = 0x800000;
}  // namespace

void KldStartJob() {
  dpw_OpenPowerControl();
  dsp_Initialize();
  rap0_SortBroadcastedMessages();
  void* start = RtkGetMemory(8);
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_ENV), RtkAddress(0, PID_ENV),
                          gv_hw_StartRequestId.load(), start);
  din2_29StartWDTTimer();
  dpw0_1SleepModeForbiden(kSleepVoteStart);
}
