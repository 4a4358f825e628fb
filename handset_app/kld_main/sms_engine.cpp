#include "handset_app/kld_main/sms_engine.h"

#include <cstdint>

#include "handset_app/MMI/sms/sms_module.h"
#include "libtessan/Sms/tsnsmslib/entry/client.h"

namespace {

int StartEngine(uint32_t heap_size, void* heap, uint32_t buffer_size, void* buffer) {
  return ClientInitApplication(0, 0, buffer_size, reinterpret_cast<uintptr_t>(buffer), heap_size, heap) == kEngineOk
             ? 0
             : 1;
}

}  // namespace

void sms_BindEngine() {
  sms_InstallEngineStart(StartEngine);
  sms_InstallEngineEvents(ClientProcessMessage);
}
