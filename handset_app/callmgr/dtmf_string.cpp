// The call supervisor's DTMF string (the toolkit's SEND DTMF), which SIPRX
// receives: handed to the dial-string task in pieces it dials in turn, each
// digit a key event and so a key frame to the switch, pauses kept.
#include <cstdio>
#include <cstring>

#include "handset_app/callmgr/callmgr.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"

namespace {

constexpr size_t kDtmfTextAt = 12;

}  // namespace

int CallMgr_DtmfStringPieces(const char* text, size_t n, int (*post)(const char*, int)) {
  int pieces = 0;
  for (size_t at = 0; at < n;) {
    const size_t take = n - at < static_cast<size_t>(kCallMgrMaxDialChars) ? n - at : kCallMgrMaxDialChars;
    if (post(text + at, static_cast<int>(take)) != 0) return -1;
    ++pieces;
    at += take;
  }
  return pieces;
}

bool CallMgr_DtmfSendRequest(const uint8_t* msg, size_t length) {
  if (msg == nullptr || length < sizeof(RtkMessage)) return false;
  RtkMessage h;
  std::memcpy(&h, msg, sizeof h);
  if (h.op != APPI_CALL_DTMF_SEND_REQ || h.rx != RtkAddress(0, PID_SIPRX)) return false;
  const size_t end = h.length < length ? h.length : length;
  const char* text = reinterpret_cast<const char*>(msg + kDtmfTextAt);
  const size_t n = end > kDtmfTextAt ? strnlen(text, end - kDtmfTextAt) : 0;
  // Its end is answered once its key frames went out; a string not
  // queued whole at once.
  if (CallMgr_DtmfStringPieces(text, n, CallMgr_QueueDialString) < 0 ||
      CallMgr_QueueDialEnd(kCallMgrDialEndDtmf) != 0) {
    std::printf("SIPR> DTMF string of %zu digits not queued in full\n", n);
    CallMgr_SendDtmfFinish(1);
  }
  return true;
}
