#include "handset_app/neighbours/neighbour_services.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

std::recursive_mutex& DspMutex() {
  static std::recursive_mutex* m = new std::recursive_mutex;  // outlives every thread
  return *m;
}

void Nothing() {}
void NothingWithInt(int) {}
int Zero() { return 0; }

template <class T>
struct Defaults;

template <>
struct Defaults<HsWifiServices> {
  static constexpr HsWifiServices kTable{
      .wlc_down = Nothing,
      .wifi_LogVerbose = Zero,
      .wifi_GetLinkQuality = nullptr,
      .wifi_DhcpReleaseIfBound = Nothing,
      .wifi_GetMenuItemValue =
          [](uint8_t, char* out, size_t size) {
            if (out != nullptr && size > 0) out[0] = '\0';
          },
  };
};

template <>
struct Defaults<HsCallControlServices> {
  static constexpr HsCallControlServices kTable{.CallMgr_Start = Zero,
                                                .CallMgr_IsActive = Zero,
                                                .CallMgr_ReceivedCoding = Zero,
                                                .CallMgr_PacketLoss = Zero,
                                                .CallMgr_PacketizationDelay = Zero,
                                                .CallMgr_NetworkDelay = Zero,
                                                .CallMgr_JitterDelay = Zero};
};

template <>
struct Defaults<HsAudioManagerServices> {
  static constexpr HsAudioManagerServices kTable{
      .IPTkvdInit = Zero, .waittone_start = Nothing, .StopTone = Nothing};
};

template <>
struct Defaults<HsDspServices> {
  static constexpr HsDspServices kTable{
      .dsp_Initialize = Zero,
      .dsp_mutex_lock = [] { DspMutex().lock(); },
      .dsp_mutex_unlock = [] { DspMutex().unlock(); },
      .dsp_power_level = NothingWithInt,
  };
};

template <>
struct Defaults<HsMelodyServices> {
  static constexpr HsMelodyServices kTable{
      .ring_Init = Nothing,
      .hmel_StartMelody = [](int, int, int) {},
      .hmel_StopMelody = Nothing,
      .hmel_SetVibrator = NothingWithInt,
  };
};

template <>
struct Defaults<HsDisplayServices> {
  static constexpr HsDisplayServices kTable{
      .lcd_Control = [](int, int) {},
      .lcd_FillScreenAndRefresh = [](unsigned short) {},
      .lcd_DrawStartImage = Nothing,
      .lcd_SetContrast = [](unsigned char) {},
      .lcd_RefreshArea = [](int, int, int, int, int, int) {},
      .lcd_WriteFormattedText = [](const char*, int, int, int, int, int) {},
  };
};

template <>
struct Defaults<HsMmiServices> {
  static constexpr HsMmiServices kTable{
      .lk_IsInCall = Zero,
      .lk_IsMmiStateWap = Zero,
      .lk_IsInAlertDisplayState = Zero,
      .lk4_13TimerInterrupt = Nothing,
      .eng_ShowText = NothingWithInt,
      .lk_HasInCallFlag = Zero,
      .mmi_TakeMelodyVolumePending = Zero,
  };
};

template <>
struct Defaults<HsNetworkSupervisorServices> {
  static constexpr HsNetworkSupervisorServices kTable{.spn_RefreshRegistrationDisplay = [](const void*) {}};
};

// One table's state. Every table installed stays valid for the program's
// life: a reader may still hold an earlier one.
template <class T>
struct Table {
  std::mutex install_mu;
  std::atomic<const T*> current{&Defaults<T>::kTable};
  std::vector<std::unique_ptr<T>> installed;
};

template <class T>
Table<T>& TableOf() {
  static auto* table = new Table<T>;
  return *table;
}

// A table holds function pointers only: its entries are copied slot by slot,
// the null ones left out.
using Entry = void (*)();
template <class T>
void TakeEntries(T* into, const T& from) {
  static_assert(sizeof(T) % sizeof(Entry) == 0, "a table of function pointers");
  auto* to = reinterpret_cast<unsigned char*>(into);
  const auto* src = reinterpret_cast<const unsigned char*>(&from);
  for (size_t at = 0; at < sizeof(T); at += sizeof(Entry)) {
    Entry e;
    std::memcpy(&e, src + at, sizeof e);
    if (e != nullptr) std::memcpy(to + at, &e, sizeof e);
  }
}

template <class T>
void Reset() {
  Table<T>& t = TableOf<T>();
  std::lock_guard<std::mutex> lk(t.install_mu);
  t.current.store(&Defaults<T>::kTable, std::memory_order_release);
}

}  // namespace

std::atomic<unsigned char> gv_ContrastLevel{0};
std::atomic<unsigned char> gv_DisplayHold{0};

template <class T>
const T& hs_Services() {
  return *TableOf<T>().current.load(std::memory_order_acquire);
}

template <class T>
void hs_InstallServices(const T& services) {
  Table<T>& t = TableOf<T>();
  std::lock_guard<std::mutex> lk(t.install_mu);
  // Each installation gets a table of its own: readers never see one change.
  T* next = t.installed.emplace_back(new T(*t.current.load())).get();
  TakeEntries(next, services);
  t.current.store(next, std::memory_order_release);
}

#define HS_SERVICE_TABLE(T)          \
  template const T& hs_Services<T>(); \
  template void hs_InstallServices<T>(const T&);
HS_SERVICE_TABLE(HsWifiServices)
HS_SERVICE_TABLE(HsCallControlServices)
HS_SERVICE_TABLE(HsAudioManagerServices)
HS_SERVICE_TABLE(HsDspServices)
HS_SERVICE_TABLE(HsMelodyServices)
HS_SERVICE_TABLE(HsDisplayServices)
HS_SERVICE_TABLE(HsMmiServices)
HS_SERVICE_TABLE(HsNetworkSupervisorServices)
#undef HS_SERVICE_TABLE

void hs_ResetNeighbourServices() {
  Reset<HsWifiServices>();
  Reset<HsCallControlServices>();
  Reset<HsAudioManagerServices>();
  Reset<HsDspServices>();
  Reset<HsMelodyServices>();
  Reset<HsDisplayServices>();
  Reset<HsMmiServices>();
  Reset<HsNetworkSupervisorServices>();
}

extern "C" {
int CallMgr_Start(void) { return hs_Services<HsCallControlServices>().CallMgr_Start(); }
}
uint8_t CallMgr_IsActive() {
  return hs_Services<HsCallControlServices>().CallMgr_IsActive() == 1 ? 1 : 0;
}
int wifi_LogVerbose() { return hs_Services<HsWifiServices>().wifi_LogVerbose(); }

uint8_t pap0_FieldLevelBars(uint8_t level) {
  static constexpr uint8_t kBarFloors[] = {3, 15, 24, 33, 42, 50, 150};
  uint8_t bars = 1;
  for (uint8_t floor : kBarFloors) {
    if (level >= floor) ++bars;
  }
  return bars;
}
