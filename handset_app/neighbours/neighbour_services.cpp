#include "handset_app/neighbours/neighbour_services.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>


namespace {

std::recursive_mutex& DspMutex() {
  static std::recursive_mutex* m = new std::recursive_mutex;  // outlives every thread
  return *m;
}

int NoInterface() { return -1; }
int Started() { return 0; }
void LockDsp() { DspMutex().lock(); }
void UnlockDsp() { DspMutex().unlock(); }
void NoPowerControl(int) {}
void Nothing() {}
void NothingWith(unsigned) {}
void NothingWithInt(int) {}
void NothingWith2(int, int) {}
void NothingWith3(int, int, int) {}
void NoFill(unsigned short) {}
int NoRead(unsigned char, unsigned char count, unsigned char* out) {
  for (unsigned i = 0; i < count; ++i) out[i] = 0;
  return 0;
}
int NoWrite(unsigned char, unsigned char) { return 0; }
int NotInCall() { return 0; }
void NoRefresh(const void*) {}
void NoContrast(unsigned char) {}
void NoRefreshArea(int, int, int, int, int, int) {}
void NoText(const char*, int, int, int, int, int) {}

constexpr HsNeighbourServices kDefaults = {
    NoInterface, Started, Started, Started, LockDsp, UnlockDsp, NoPowerControl,
    Nothing, NothingWith, NothingWith, NoRead, NoWrite, NothingWithInt, Nothing, Nothing, Nothing,
    Nothing, Nothing, Nothing, Nothing, NothingWith3, NothingWith3, Nothing, NothingWithInt,
    NothingWith2, NoFill, Nothing, NotInCall, Nothing, NothingWithInt,
    NoContrast, NotInCall, Nothing, NoRefresh,
    NoRefreshArea, NoText, NotInCall,
};

std::mutex g_install_mu;
std::atomic<const HsNeighbourServices*> g_current{&kDefaults};

// Every table installed stays valid for the program's life: a reader may
// still hold an earlier one.
std::vector<std::unique_ptr<HsNeighbourServices>>& Installed() {
  static auto* kept = new std::vector<std::unique_ptr<HsNeighbourServices>>;
  return *kept;
}

template <typename F>
void Take(F* into, F from) {
  if (from != nullptr) *into = from;
}

}  // namespace

std::atomic<unsigned char> gv_ContrastLevel{0};
std::atomic<unsigned char> gv_DisplayHold{0};

const HsNeighbourServices& hs_NeighbourServices() { return *g_current.load(std::memory_order_acquire); }

void hs_InstallNeighbourServices(const HsNeighbourServices& s) {
  std::lock_guard<std::mutex> lk(g_install_mu);
  // Each installation gets a table of its own: readers never see one change.
  auto* next = Installed().emplace_back(new HsNeighbourServices(*g_current.load())).get();
  Take(&next->wlcd_find_interface, s.wlcd_find_interface);
  Take(&next->CallMgr_Start, s.CallMgr_Start);
  Take(&next->IPTkvdInit, s.IPTkvdInit);
  Take(&next->dsp_Initialize, s.dsp_Initialize);
  Take(&next->dsp_mutex_lock, s.dsp_mutex_lock);
  Take(&next->dsp_mutex_unlock, s.dsp_mutex_unlock);
  Take(&next->dsp_power_level, s.dsp_power_level);
  Take(&next->heci_Start, s.heci_Start);
  Take(&next->heci_EnableReq, s.heci_EnableReq);
  Take(&next->heci_DisableReq, s.heci_DisableReq);
  Take(&next->heci_ReadReq, s.heci_ReadReq);
  Take(&next->heci_WriteReq, s.heci_WriteReq);
  Take(&next->gpio_DisableInterrupt, s.gpio_DisableInterrupt);
  Take(&next->dkb_InitKeypad, s.dkb_InitKeypad);
  Take(&next->dkb_DisableKeypad, s.dkb_DisableKeypad);
  Take(&next->hacd_Start, s.hacd_Start);
  Take(&next->hsmc_SendInitReq, s.hsmc_SendInitReq);
  Take(&next->ring_Init, s.ring_Init);
  Take(&next->dsmc0_PowerDownInterface, s.dsmc0_PowerDownInterface);
  Take(&next->clk_SaveDateTime, s.clk_SaveDateTime);
  Take(&next->cyc_SetDisplayState, s.cyc_SetDisplayState);
  Take(&next->hmel_StartMelody, s.hmel_StartMelody);
  Take(&next->hmel_StopMelody, s.hmel_StopMelody);
  Take(&next->hmel_SetVibrator, s.hmel_SetVibrator);
  Take(&next->lcd_Control, s.lcd_Control);
  Take(&next->lcd_FillScreenAndRefresh, s.lcd_FillScreenAndRefresh);
  Take(&next->lcd_DrawStartImage, s.lcd_DrawStartImage);
  Take(&next->lk_IsInCall, s.lk_IsInCall);
  Take(&next->wlc_down, s.wlc_down);
  Take(&next->eng_ShowText, s.eng_ShowText);
  Take(&next->lcd_SetContrast, s.lcd_SetContrast);
  Take(&next->lk_IsMmiStateWap, s.lk_IsMmiStateWap);
  Take(&next->lk4_13TimerInterrupt, s.lk4_13TimerInterrupt);
  Take(&next->spn_RefreshRegistrationDisplay, s.spn_RefreshRegistrationDisplay);
  Take(&next->lcd_RefreshArea, s.lcd_RefreshArea);
  Take(&next->lcd_WriteFormattedText, s.lcd_WriteFormattedText);
  Take(&next->lk_IsInAlertDisplayState, s.lk_IsInAlertDisplayState);
  g_current.store(next, std::memory_order_release);
}

void hs_ResetNeighbourServices() {
  std::lock_guard<std::mutex> lk(g_install_mu);
  g_current.store(&kDefaults, std::memory_order_release);
}

extern "C" {
int wlcd_find_interface(void) { return hs_NeighbourServices().wlcd_find_interface(); }
int CallMgr_Start(void) { return hs_NeighbourServices().CallMgr_Start(); }
int IPTkvdInit(void) { return hs_NeighbourServices().IPTkvdInit(); }
int dsp_Initialize(void) { return hs_NeighbourServices().dsp_Initialize(); }
void dsp_mutex_lock(void) { hs_NeighbourServices().dsp_mutex_lock(); }
void dsp_mutex_unlock(void) { hs_NeighbourServices().dsp_mutex_unlock(); }
void dsp_power_level(int level) { hs_NeighbourServices().dsp_power_level(level); }
}
