#include "libdurvel/Voip/h323stack/h323c/usvcs/em_usvcs.h"

#include <sys/random.h>
#include <sys/time.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>

#include "platform/os/os.h"

namespace {

constexpr const char* kFile = "em_usvcs";

EmUserServices g_services{};

void ProvideDefault(const char* entry) {
  EM_TRACE(EM_FACILITY_USVCS, 0, EM_LOG_INFO, nullptr, kFile,
           "Providing default implementation for %s\n", entry);
}

}  // namespace

const EmUserServices* const emGlobalUserServicesPtr = &g_services;

uint32_t EmSetUserServices(const EmUserServices* services) {
  if (services == nullptr) return EM_USVCS_E_INVALID_PARAM;
  g_services = *services;
  if (g_services.FnGenerateRandom32 == nullptr) {
    g_services.FnGenerateRandom32 = em_gen_random32;
    ProvideDefault("emGlobalUserServicesPtr->FnGenerateRandom32");
  }
  if (g_services.FnGetSystemTime == nullptr) {
    g_services.FnGetSystemTime = em_get_systime;
    ProvideDefault("emGlobalUserServicesPtr->FnGetSystemTime");
  }
  if (g_services.FnLogCriticalMessage == nullptr) {
    g_services.FnLogCriticalMessage = em_critical_message;
    ProvideDefault("emGlobalUserServicesPtr->FnLogCriticalMessage");
  }
  return 0;
}

// The kernel's generator: RTP synchronisation sources and sequence numbers
// and the H.245 determination numbers must not follow from the time of day.
uint32_t em_gen_random32() {
  uint32_t v = 0;
  if (getrandom(&v, sizeof v, 0) == static_cast<ssize_t>(sizeof v)) return v;
  static std::random_device device;  // the same source, through the library
  static std::mutex mu;
  std::lock_guard<std::mutex> lock(mu);
  return static_cast<uint32_t>(device());
}

int em_get_systime(EmSystemTime* time) {
  if (time == nullptr) return -1;
  struct timeval tv {};
  plat::os::GetTimeOfDay(&tv);
  time->seconds = static_cast<uint32_t>(tv.tv_sec);
  time->milliseconds = static_cast<uint32_t>(tv.tv_usec / 1000);
  return 0;
}

void em_critical_message(uint32_t facility, uint32_t subFacility, const char* file, int line,
                         const char* format, ...) {
  std::fprintf(stderr, "Critical Error: Facility=%d, SubFacility=%d, File: %s, LineNumber: %d\n",
               static_cast<int>(facility), static_cast<int>(subFacility), file ? file : "", line);
}

// ---- version ----

const S_Version_number S_VersionList[1] = {
    {0x00010000, 0x00070000, "Tandrel C stack", "1.0.7.0"},
};

uint32_t EmGetVersionList(uint32_t* count, const S_Version_number** list) {
  if (count == nullptr || list == nullptr) return EM_USVCS_E_INVALID_PARAM;
  *count = 1;
  *list = S_VersionList;
  return 0;
}

const S_Version_number* EmGetCurrentVersion() { return &S_VersionList[0]; }

const char* EmGetCurrentProductLabel() { return S_VersionList[0].productLabel; }

const char* EmGetCurrentVersionLabel() { return S_VersionList[0].versionLabel; }
