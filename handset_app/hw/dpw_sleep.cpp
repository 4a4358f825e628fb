#include "handset_app/hw/dpw_sleep.h"

#include <fcntl.h>

#include <atomic>

#include "handset_app/din/din3_defense.h"
#include "handset_app/hw/hw_defence.h"
#include "handset_app/neighbours/neighbour_services.h"
#include "handset_app/rtk/rtk.h"
#include "platform/board/dev_io.h"
#include "platform/devices/board_abi.h"

namespace {

using plat::devices::kComctlSleep;
constexpr unsigned long kSleepForbidden = 0;
constexpr unsigned long kSleepAllowed = 1;
constexpr uint8_t kVoteMutex = 2;

std::atomic<int> g_comctl{-1};
// Changed under kernel mutex 2; atomic so that the close may clear it
// without the mutex, which a stopped kernel may have left taken.
std::atomic<uint32_t> g_mask{0};

bool NoVoter(uint32_t mask) { return (mask & ~DPW_NON_VOTER_BITS) == 0; }

void SleepControl(unsigned long allowed, uint32_t defence) {
  if (plat_ioctl(g_comctl.load(), kComctlSleep, allowed) != 0) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, defence);
  }
}

}  // namespace

extern "C" {

void dpw_OpenPowerControl(void) {
  if (g_comctl.load() >= 0) return;
  int fd = plat_open("/dev/comctl", O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    din3_0GeneralDefense(DIN3_BLOCKING, kDpwDefOpen);
    return;
  }
  int expected = -1;
  if (!g_comctl.compare_exchange_strong(expected, fd)) plat_close(fd);
}

void dpw0_1SleepModeForbiden(uint32_t bits) {
  RtkSemConsume(kVoteMutex);
  if (bits != 0) {
    if (NoVoter(g_mask.load())) SleepControl(kSleepForbidden, kDpwDefForbid);
    g_mask.fetch_or(bits);
  }
  RtkSemProduce(kVoteMutex);
}

void dpw0_2SleepModeAllowed(uint32_t bits) {
  // The DSP mutex comes first: the power level below is an audio-device
  // command, and the DSP mutex is never taken under the vote mutex.
  const HsDspServices& dsp = hs_Services<HsDspServices>();
  dsp.dsp_mutex_lock();
  RtkSemConsume(kVoteMutex);
  g_mask.fetch_and(~bits);
  if (NoVoter(g_mask.load())) {
    dsp.dsp_power_level(0);
    SleepControl(kSleepAllowed, kDpwDefAllow);
  }
  RtkSemProduce(kVoteMutex);
  dsp.dsp_mutex_unlock();
}

}  // extern "C"

extern "C" uint32_t dpw_SleepVoteMask(void) { return g_mask.load(); }

void dpw_ClosePowerControl() {
  int fd = g_comctl.exchange(-1);
  if (fd >= 0) plat_close(fd);
  // The votes end with the power control: the next program's first voter
  // forbids sleep again.
  g_mask.store(0);
}
