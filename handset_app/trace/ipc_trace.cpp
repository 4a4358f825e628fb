// The kernel message trace on standard error: the kernel's send and
// receive hooks, gated by the send and receive masks, with process and
// message names and, when the detail flag is set, the message's bytes.
#include <cstdio>

#include "handset_app/rtk/rtk.h"
#include "handset_app/trace/message_names.h"
#include "handset_app/trace/trace.h"

namespace {

constexpr size_t kDetailText = 512;
constexpr size_t kBytesPerRow = 32;

// The bytes from the start of the message up to its length, as "%02x "
// each, a newline after every 32; the text stops at 511 characters.
size_t Detail(const RtkMessage* m, char* out, size_t size) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(m);
  size_t used = 0;
  for (size_t i = 0; i < m->length; ++i) {
    const size_t need = (i + 1) % kBytesPerRow == 0 ? 4 : 3;
    if (used + need >= kDetailText || used + need >= size) break;
    used += static_cast<size_t>(snprintf(out + used, size - used, "%02x ", bytes[i]));
    if ((i + 1) % kBytesPerRow == 0) out[used++] = '\n';
  }
  out[used] = '\0';
  return used;
}

void Emit(const char* head, const RtkMessage* m) {
  char line[256 + kDetailText + 8];
  int n = snprintf(line, sizeof line, "%s", head);
  if (n < 0) return;
  size_t used = static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1;
  if (m != nullptr && gv_trace_msg_detail_flag.load(std::memory_order_relaxed) != 0) {
    char detail[kDetailText];
    Detail(m, detail, sizeof detail);
    n = snprintf(line + used, sizeof line - used, "%s\n\n", detail);
    if (n > 0) used += static_cast<size_t>(n);
    if (used >= sizeof line) used = sizeof line - 1;
  }
  fwrite(line, 1, used, stderr);
  fflush(stderr);
}

}  // namespace

void RtkIpcTraceSend(RtkMessage* message, RtkProcessAddress, RtkProcessAddress) {
  if (message == nullptr) return;
  const uint8_t tx = RtkPidOf(message->tx);
  if (RtkTraceFilter(tx, kTraceSend) == 0) return;
  char head[256];
  snprintf(head, sizeof head, "IPC> MSG\t : %-8s -> %-8s | %s \n", RtkProcessName(tx),
           RtkProcessName(RtkPidOf(message->rx)), RtkGetMessageName(message->op));
  Emit(head, message);
}

void RtkIpcTraceReceive(const RtkReceived* received) {
  if (received == nullptr) return;
  char head[256];
  if (received->kind == kRtkReceivedMessage) {
    const RtkMessage* m = received->message;
    if (m == nullptr) return;
    const uint8_t rx = RtkPidOf(m->rx);
    if (RtkTraceFilter(rx, kTraceReceive) == 0) return;
    snprintf(head, sizeof head, "IPC> MSG\t : %-8s <- %-8s | %s \n", RtkProcessName(rx),
             RtkProcessName(RtkPidOf(m->tx)), RtkGetMessageName(m->op));
    Emit(head, m);
  } else if (received->kind == kRtkReceivedTimer) {
    const RtkTimerId id = received->timer_id();
    const auto owner = static_cast<uint8_t>(id >> 16);
    if (RtkTraceFilter(owner, kTraceReceive) == 0) return;
    snprintf(head, sizeof head, "IPC> TIMER\t : %-8s             | %s \n", RtkProcessName(owner),
             RtkGetTimerName(id));
    Emit(head, nullptr);
  }
}
