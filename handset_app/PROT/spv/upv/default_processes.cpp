#include "handset_app/PROT/spv/upv/default_processes.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "handset_app/din/din3_defense.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/trace/message_names.h"
#include "handset_app/trace/trace.h"

namespace {

// Module byte of the kernel, the unexpected-event flag, the receiving
// process and the message id.
void ReportUnexpected(const RtkReceived* r) {
  uint32_t what = 0;
  if (r->kind == kRtkReceivedMessage) {
    what = static_cast<uint32_t>(RtkPidOf(r->message->rx) & 0x7F) << 16 | r->message->op;
  } else if (r->kind == kRtkReceivedTimer) {
    what = r->timer_id() & 0x7FFFFF;
  } else {
    what = kRtkIdEvent;
  }
  din3_0GeneralDefense(DIN3_NO_BLOCKING,
                       static_cast<uint32_t>(MODULE_RTK) << 24 | kDin3UnexpectedEventBit | what);
}

const RtkTransition* UnexpectedRow(RtkReceived* r) {
  ReportUnexpected(r);
  return nullptr;
}

}  // namespace

const RtkTransition s_upv_UnexpectedState[] = {RtkDefaultRow(UnexpectedRow, nullptr)};

const RtkTransition* upv_QuietRow(RtkReceived* r) {
  if (r->kind == kRtkReceivedMessage) {
    const uint8_t pid = RtkPidOf(r->message->rx);
    tra1_3trace(pid, "%s taken at the process's default", RtkGetMessageName(r->message->op));
  }
  return nullptr;
}

const RtkTransition* upv_UnexpectedRow(RtkReceived* r) { return UnexpectedRow(r); }

int upv_UnexpectedMessage(RtkReceived* received) {
  ReportUnexpected(received);
  return 0;
}
