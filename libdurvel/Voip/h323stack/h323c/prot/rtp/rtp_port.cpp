// The porting layer: the user services' slots, the scheduler, byte order
// and the small string helpers.
#include <sys/time.h>

#include <cstdlib>
#include <cstring>

#include "libdurvel/Voip/h323stack/h323c/prot/rtp/rtp_internal.h"
#include "platform/os/os.h"

namespace {

EmRTPServices g_rtp_services{};

const EmUserServices& Usvcs() { return *emGlobalUserServicesPtr; }

}  // namespace

extern "C" {

uint32_t EmRTPSetUserServices(const EmRTPServices* table) {
  if (table == nullptr) return EM_RTP_E_NULL_SERVICES;
  g_rtp_services.FnScheduleTimedEvent = table->FnScheduleTimedEvent;
  return 0;
}

uint32_t EmRTPRandom32(uint32_t) {
  auto fn = Usvcs().FnGenerateRandom32 ? Usvcs().FnGenerateRandom32 : em_gen_random32;
  return fn();
}

// A fraction from 0 to 1 over the whole 32-bit range of the random slot.
double EmRTPDrand48() { return static_cast<double>(EmRTPRandom32(0)) / 4294967295.0; }

uint16_t EmRTPNtoHS(uint16_t v) { return __builtin_bswap16(v); }
uint16_t EmRTPHtoNS(uint16_t v) { return __builtin_bswap16(v); }
uint32_t EmRTPNtoHL(uint32_t v) { return __builtin_bswap32(v); }
uint32_t EmRTPHtoNL(uint32_t v) { return __builtin_bswap32(v); }

int EmRTPMemcmp(const void* a, const void* b, size_t length) {
  const auto* x = static_cast<const unsigned char*>(a);
  const auto* y = static_cast<const unsigned char*>(b);
  for (size_t i = 0; i < length; ++i) {
    if (x[i] != y[i]) return x[i] - y[i];
  }
  return 0;
}

int EmRTPStrncmp(const char* a, const char* b, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x != y) return x - y;
    if (x == 0) return 0;
  }
  return 0;
}

size_t EmRTPStrlen(const char* text) { return std::strlen(text); }

}  // extern "C"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the byte-order helpers swap");

// An empty memory slot falls back on the C library: the RTP library is the
// only user of these slots, and a caller that leaves them empty still gets
// a working session.
void* EmRTPMalloc(size_t size) { return Usvcs().FnMalloc ? Usvcs().FnMalloc(size) : std::malloc(size); }
void EmRTPFree(void* pointer) {
  if (pointer == nullptr) return;
  if (Usvcs().FnFree) {
    Usvcs().FnFree(pointer);
  } else {
    std::free(pointer);
  }
}
void* EmRTPCalloc(size_t count, size_t size) {
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  void* p = EmRTPMalloc(count * size);
  if (p) EmRTPMemset(p, 0, count * size);
  return p;
}
void EmRTPMemcpy(void* destination, const void* source, size_t count) {
  if (count == 0) return;
  if (Usvcs().FnMemcpy) {
    Usvcs().FnMemcpy(destination, source, count);
  } else {
    std::memcpy(destination, source, count);
  }
}
void EmRTPMemset(void* destination, int value, size_t count) {
  if (count == 0) return;
  if (Usvcs().FnMemset) {
    Usvcs().FnMemset(destination, value, count);
  } else {
    std::memset(destination, value, count);
  }
}

// The time-of-day slot gives milliseconds; while it is the stack's own
// default, which reads the system clock, the microseconds are read from
// that clock directly.
void EmRTPGetTimeOfDay(RtpTime* time, int) {
  auto fn = Usvcs().FnGetSystemTime;
  if (fn == nullptr || fn == em_get_systime) {
    struct timeval tv {};
    plat::os::GetTimeOfDay(&tv);
    time->seconds = static_cast<uint32_t>(tv.tv_sec);
    time->microseconds = static_cast<uint32_t>(tv.tv_usec);
    return;
  }
  EmSystemTime t{};
  fn(&t);
  time->seconds = t.seconds;
  time->microseconds = t.milliseconds * 1000;
}

uint32_t EmRTPScheduleTimedEvent(RtpSession* session, RtpTimerEvent* event, const RtpTime* time) {
  if (g_rtp_services.FnScheduleTimedEvent) {
    return g_rtp_services.FnScheduleTimedEvent(session, event, time, &g_rtp_services);
  }
  EmRTPFree(event->text);
  EmRTPFree(event);
  return 0;
}

char* RtpCopyText(const char* text, size_t length) {
  char* copy = static_cast<char*>(EmRTPMalloc(length + 1));
  if (copy == nullptr) return nullptr;
  EmRTPMemcpy(copy, text, length);
  copy[length] = 0;
  return copy;
}

// ---- Addresses ------------------------------------------------------------------

uint16_t RtpFamily(const RtpSockaddr& a) {
  uint16_t f;
  std::memcpy(&f, a.octets, 2);
  return f;
}
bool RtpHasAddress(const RtpSockaddr& a) { return RtpFamily(a) != EM_RTP_AF_NONE; }
void RtpSetNoAddress(RtpSockaddr* a) {
  std::memset(a->octets, 0, sizeof a->octets);
  uint16_t f = EM_RTP_AF_NONE;
  std::memcpy(a->octets, &f, 2);
}

// IPv4: one source when the addresses agree and the ports differ at most in
// their lowest bit (an RTP port and the RTCP port above it).
bool FromDifferentSource(const RtpSockaddr& a, const RtpSockaddr& b, uint32_t length) {
  if (RtpFamily(a) != RtpFamily(b)) return true;
  if (RtpFamily(a) == 2) {  // AF_INET: port at 2, address at 4
    if (std::memcmp(a.octets + 4, b.octets + 4, 4) != 0) return true;
    uint16_t pa = static_cast<uint16_t>(a.octets[2] << 8 | a.octets[3]);
    uint16_t pb = static_cast<uint16_t>(b.octets[2] << 8 | b.octets[3]);
    return (pa | 1) != (pb | 1);
  }
  if (length > sizeof a.octets) length = sizeof a.octets;
  return std::memcmp(a.octets, b.octets, length) != 0;
}
