#include "handset_app/PROT/spv/spvdir/spd_debug.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "handset_app/PROT/spv/spvdir/spd.h"
#include "handset_app/console/console.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "platform/board/clock.h"

namespace {

constexpr plat::board::Nanos kAnswerWait = 2 * plat::board::kSeconds;

// The command's question to SPD's task: its number, so that a late answer
// to a question given up is dropped.
struct DebugListsReq {
  RtkMessage head;
  uint32_t question;
};

// One question at a time; the answer is handed over under the mutex.
struct Exchange {
  std::mutex asking;  // held by the command for the whole question
  std::mutex mu;
  std::condition_variable cv;
  uint32_t asked = 0;     // the question waited for, 0 none
  uint32_t answered = 0;  // the question the text answers
  std::string text;
};
Exchange& X() {
  static auto* x = new Exchange();
  return *x;
}

}  // namespace

std::string spd_DescribeLists() {
  static const char* const kNames[] = {"ADN", "FDN", "MSISDN", "MBOXN", "SDN", "BDN"};
  std::string text;
  for (uint8_t k = kSpdAdn; k <= kSpdBdn; ++k) {
    const SpdDescriptor& d = g_spd.lists[k];
    console::Append(&text, "spd %s %c used=%u card=%u\n", kNames[k], d.status != 0 ? d.status : '-', d.used,
                    d.on_card);
  }
  return text;
}

bool spd_AskListLines(std::string* text) {
  Exchange& x = X();
  std::lock_guard<std::mutex> one(x.asking);
  uint32_t question = 0;
  {
    std::lock_guard<std::mutex> lock(x.mu);
    static uint32_t last = 0;
    question = ++last != 0 ? last : ++last;
    x.asked = question;
  }
  auto* q = static_cast<DebugListsReq*>(RtkGetMemory(sizeof(DebugListsReq)));
  bool sent = false;
  if (q != nullptr) {
    q->question = question;
    sent = Rtk05_2SendMsgToProcess(RtkAddress(0, PID_SPD), RtkAddress(0, PID_SPD), SPD_DEBUG_LISTS_REQ, q) == RtkOk;
    // No task hosts SPD: the block is still ours.
    if (!sent) RtkReleaseMemory(q);
  }
  std::unique_lock<std::mutex> lock(x.mu);
  const bool answered =
      sent && plat::board::Clock::WaitUntil(x.cv, lock, plat::board::Clock::Now() + kAnswerWait,
                                            [&] { return x.answered == question; });
  x.asked = 0;
  if (answered) text->swap(x.text);
  x.text.clear();
  return answered;
}

const RtkTransition* spd1_DebugListsReq(RtkReceived* r) {
  uint32_t question = 0;
  if (r->message->length >= sizeof(DebugListsReq))
    std::memcpy(&question, RtkParams(r->message), sizeof question);
  std::string lines = spd_DescribeLists();
  Exchange& x = X();
  {
    std::lock_guard<std::mutex> lock(x.mu);
    if (question == 0 || question != x.asked) return nullptr;  // given up
    x.text.swap(lines);
    x.answered = question;
  }
  x.cv.notify_all();
  return nullptr;
}

namespace {
void CmdLists(const std::vector<std::string>&) {
  std::string text;
  if (spd_AskListLines(&text)) console::Say(text);
  else console::Say("spdlists: the directory server does not answer\n");
}
}  // namespace

void spd_AddConsoleCommands() {
  static const ConsoleCommand kCommands[] = {CONSOLE_COMMAND("spdlists", CmdLists, 0)};
  console_AddCommands(kCommands, sizeof kCommands / sizeof kCommands[0]);
}
