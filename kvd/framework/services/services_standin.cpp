// Services that keep no state and process no media: every command they
// receive is answered with success (operands 0), so the framework's
// synchronous commands complete.
#include <atomic>

#include "kvd/framework/services/services.h"

namespace {

constexpr int kNumIds = 256;
std::atomic<uint32_t> gAnswered[kNumIds];

template <uint16_t Id>
int Answer(void* /*instance*/, LDX_SOCKET_MSG* /*msg*/, LDX_SOCKET_MSG* /*rsp*/) {
  gAnswered[Id].fetch_add(1, std::memory_order_relaxed);
  return LDX_SRV_OK;
}

template <uint16_t Id>
constexpr LDX_SERVICE_ARCHIVE Arc() {
  return LDX_SERVICE_ARCHIVE{Id, 0, Answer<Id>, nullptr, nullptr, nullptr, nullptr};
}

}  // namespace

const LDX_SERVICE_ARCHIVE vidsrvarc = Arc<SRV_ID_VIDSRV>();

uint32_t srvNumAnswered(uint16_t serviceId) {
  return serviceId < kNumIds ? gAnswered[serviceId].load(std::memory_order_relaxed) : 0;
}
