#include "handset_app/PROT/prov/prov.h"

#include <atomic>
#include <cstdio>

#include "handset_app/ids/message_ids.h"
#include "handset_app/PROT/spv/upv/upv_msg.h"
#include "handset_app/ids/process_ids.h"

char gs_DhcpSsonText[kProvSsonTextMax + 1] = {};

namespace {

std::atomic<uint32_t> g_server{0};

const RtkTransition* TakeDownload(RtkReceived*) {
  std::printf("PROV> download request taken\n");
  std::fflush(stdout);
  return nullptr;
}

const RtkTransition* Unexpected(RtkReceived* r) {
  static const RtkTransition* const kStates[] = {s_prov_Idle, nullptr};
  upv0_70UnexpectedEvent(kProvModule, PID_PROV, kStates, r);
  return nullptr;
}

}  // namespace

int DownloadProvisionInfo(const char*, int* code) {
  if (code != nullptr) *code = 2;
  return 0;
}

void prov_DhcpServerAddress(uint32_t address) {
  if (address != 0) g_server.store(address);
}

uint32_t prov_ServerAddress() { return g_server.load(); }

const RtkTransition s_prov_Idle[] = {
    RtkRow(CAPI_PROV_DOWNLOAD_CONFIG_REQ, TakeDownload, nullptr),
    RtkDefaultRow(Unexpected, nullptr),
};
