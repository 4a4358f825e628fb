/*
 * Reports messages, timers and events that a process has no row for, and runs ENV's power-on
 * exchange with the flash writer. The power-on request makes ENV send FMM the start mode and then
 * a request for the settings section. The loading state takes the confirmations and asks for the
 * remaining sections only after the one for the settings section.
 */
#include "handset_app/kld_main/default_processes.h"

#include <cstdio>
#include <cstring>

#include "handset_app/din/din3_defense.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"

namespace {

// Module byte of the kernel, the unexpected-event flag, the receiving
// process and the message id.
void ReportUnexpected(const RtkReceived* r) {
  uint32_t what = 0;
  if (r->kind == kRtkReceivedMessage) {
    // Seven bits of process number stay below the flag at bit 23: process 15 with id 0x0102 gives
    // 0x0F0102 here and 0x8F0102 once flagged.
    what = static_cast<uint32_t>(RtkPidOf(r->message->rx) & 0x7F) << 16 | r->message->op;
  } else if (r->kind == kRtkReceivedTimer) {
    what = r->timer_id() & 0x7FFFFF;
  } else {
    what = kRtkIdEvent;
  }
  din3_0GeneralDefense(DIN3_NO_BLOCKING, static_cast<uint32_t>(MODULE_RTK) << 24 | 0x800000 | what);
}

const RtkTransition* UnexpectedRow(RtkReceived* r) {
  ReportUnexpected(r);
  return nullptr;
}

// Section masks of the flash writer's load request: the settings section,
// then the others.
constexpr uint32_t kSettingsSectionHi = 0, kSettingsSectionLo = 0x00008000;
// Bits 0 to 36 without bit 15, so the settings section is not loaded twice.
constexpr uint32_t kOtherSectionsHi = 0x0000001F, kOtherSectionsLo = 0xFFFF7FFF;

void SendToFmm(RtkMessageId id, uint16_t size, const void* params, size_t params_size) {
  void* m = RtkGetMemory(size);
  if (m == nullptr) return;
  // The size counts the message header, so params_size must not exceed size less that header.
  // Bytes past the copied parameters go out as zero, as with the single mode byte.
  std::memset(RtkParams(static_cast<RtkMessage*>(m)), 0, size - sizeof(RtkMessage));
  std::memcpy(RtkParams(static_cast<RtkMessage*>(m)), params, params_size);
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_ENV), RtkAddress(0, PID_FMM), id, m);
}

void RequestSections(uint32_t hi, uint32_t lo) {
  const uint32_t mask[2] = {hi, lo};
  SendToFmm(MOBI_FMM_INIT_PARAM_REQ, 16, mask, sizeof mask);
}

extern const RtkTransition s_env_LoadingState[];

const RtkTransition* EnvInitOn(RtkReceived*) {
  const uint8_t normal_mode = 0;
  SendToFmm(MOBI_FMM_INIT_START_MODE_IND, 12, &normal_mode, 1);
  RequestSections(kSettingsSectionHi, kSettingsSectionLo);
  return nullptr;
}

const RtkTransition* EnvSectionsLoaded(RtkReceived* r) {
  uint32_t mask[2] = {};
  if (r->message->length >= sizeof(RtkMessage) + sizeof mask) {
    std::memcpy(mask, RtkParams(r->message), sizeof mask);
  }
  // The confirmation of the second request carries a different mask, which ends the exchange. A
  // message too short for a mask leaves zeros, which match nothing.
  if (mask[0] == kSettingsSectionHi && mask[1] == kSettingsSectionLo) {
    RequestSections(kOtherSectionsHi, kOtherSectionsLo);
  }
  return nullptr;
}

const RtkTransition s_env_LoadingState[] = {
    RtkRow(MOBI_FMM_INIT_PARAM_CNF, EnvSectionsLoaded, nullptr),
    RtkDefaultRow(UnexpectedRow, nullptr),
};

}  // namespace

const RtkTransition s_kld_UnexpectedState[] = {RtkDefaultRow(UnexpectedRow, nullptr)};

const RtkTransition s_env_PowerOnState[] = {
    RtkRow(HARI_ENV_INIT_ON_REQ, EnvInitOn, s_env_LoadingState),
    RtkDefaultRow(UnexpectedRow, nullptr),
};

int kld_UnexpectedMessage(RtkReceived* received) {
  ReportUnexpected(received);
  return 0;
}

extern "C" void edp0_0Init(void) {
  uint8_t instance = 0;
  Rtk05_3CreateProcessInstance(PID_EDP, &instance);
  if (instance == 0) {
    printf("\nEDP - Execute edp0_0Init with instance = %d", instance);
  } else {
    printf("\nEDP - Execute edp0_0Init   ERROR Instance ID !!!!!!!!!");
  }
  fflush(stdout);
}
