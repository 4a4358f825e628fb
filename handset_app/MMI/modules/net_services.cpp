// The network module's services the call-manager library calls: the
// start-up progress events, the registration indications and the phone
// restart.
#include <cstdio>
#include <cstring>

#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/MMI/modules/mmi_apps.h"
#include "handset_app/MMI/settings/set1eep.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/neighbours/spv_neighbours.h"
#include "handset_app/neighbours/voip_neighbours.h"
#include "platform/board/clock.h"
#include "platform/os/os.h"

// Turns plain C calls into messages for the MMI process and into restart steps. The two senders
// take a zeroed block from Block(), write single bytes and text at fixed offsets and hand the
// block over; when no memory is left the message is dropped without a word to the caller. A
// registration also moves the current state into this previous state. The printouts are flushed at
// once.
std::atomic<uint32_t> v_spn_PrevRegState{0};

namespace {

// Only the part after the message header is zeroed. The size must be at least that of RtkMessage,
// or the memset length wraps; callers check for null.
RtkMessage* Block(uint16_t size) {
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(size));
  if (m != nullptr) std::memset(RtkParams(m), 0, size - sizeof(RtkMessage));
  return m;
}

}  // namespace

extern "C" void send_update_ind(const char* text, int event) {
  if (text == nullptr) text = "";
  // Looking one byte past the limit is enough to tell a text that is too long, however long it is.
  const size_t n = strnlen(text, kUpdateIndTextLimit + 1);
  if (n > static_cast<size_t>(kUpdateIndTextLimit)) {
    std::printf("send_update_ind: Message too big\n");
    std::fflush(stdout);
    return;
  }
  std::printf("send_update_ind: event %d: %s\n", event, text);
  std::fflush(stdout);
  if (event < 0 || event > 255) return;
  // The extra byte stays zero from Block() and ends the text.
  RtkMessage* m = Block(static_cast<uint16_t>(kNetStartupTextAt + n + 1));
  if (m == nullptr) return;
  auto* p = reinterpret_cast<uint8_t*>(m);
  p[kNetStartupEventAt] = static_cast<uint8_t>(event);
  std::memcpy(p + kNetStartupTextAt, text, n);
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_PROV), RtkAddress(0, PID_MMI), APPI_NET_ORVEX_STARTUP_UPDATE_IND, m);
}

extern "C" void Net0_Send_Regi_Ind(void) {
  // Must come before the current state is overwritten below, or the state being left would be
  // lost.
  v_spn_PrevRegState = v_spn_CurrRegState.load();
  RtkMessage* m = Block(kNetRegistrationIndSize);
  if (m != nullptr) {
    reinterpret_cast<uint8_t*>(m)[kNetRegistrationStateAt] = kNetRegistrationRegistered;
    Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMI), RtkAddress(0, PID_MMI), APPI_NET_REGISTRATION_IND, m);
  }
  v_spn_CurrRegState = kNetRegistrationRegistered;
  std::printf("Net0_Send_Regi_Ind: registered\n");
  std::fflush(stdout);
}

extern "C" void Net0_Disp_Unnamed_Regi(void) {
  std::printf("Net0_Disp_Unnamed_Regi: unnamed registration\n");
  std::fflush(stdout);
}

extern "C" void Net0_Do_Restart_Phone(void) {
  set1_SaveBootReason(set1::kBootReasonRestart);
  std::printf("Net0_Do_Restart_Phone: restarting the phone\n");
  std::fflush(stdout);
  plat::board::Clock::SleepFor(plat::board::kSeconds);
  plat::os::RequestSystemStop();
  for (;;) plat::board::Clock::SleepFor(plat::board::kSeconds);  // init stops the program
}
