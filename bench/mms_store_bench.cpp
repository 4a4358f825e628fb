// The MMS message store at 150 messages (the inbox full of notifications
// with sender, subject and content location): a header update committed
// (one index rewrite), a new entry created and deleted again (two), the
// list newest first, and the engine's start loading and cleaning the store.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "libtessan/Mms/tsnmmslib/dal/dal_event.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"
#include "libtessan/Mms/tsnmmslib/mm/mm.h"
#include "libtessan/Mms/tsnmmslib/mm/mm_header.h"
#include "libtessan/Mms/tsnmmslib/mm/mm_utils.h"
#include "platform/fs/root_fs.h"
#include "tests/support/temp_root.h"

namespace {

constexpr int kMessages = 150;

// The request comes first so that Complete can cast the pointer it is given back to the whole
// Done. It usually sits on the stack, so Pump has to run before it goes out of scope.
struct Done {
  EngineRequest base;
  uint32_t event = 0;
  DalValue value = 0;
};

int Complete(uint32_t event, uint16_t, DalValue value, EngineRequest* r) {
  auto* d = reinterpret_cast<Done*>(r);
  d->event = event;
  d->value = value;
  return 0;
}

// Widens each byte to one 16-bit unit and leaves room for a terminator. The memory comes from the
// MMS heap, so the engine has to be initialised first.
uint16_t* Text(const std::string& s) {
  auto* t = static_cast<uint16_t*>(MMS_MemMgr_Callocate(static_cast<uint32_t>(s.size() + 1), 2));
  for (size_t k = 0; k < s.size(); ++k) t[k] = static_cast<uint8_t>(s[k]);
  return t;
}

// Handles queued engine messages until a call returns something other than 1; the asynchronous
// requests below reach their callback this way.
void Pump() {
  while (DAL_ProcessRTOSMessage(-1) == 1) {
  }
}

MessageHeader* Notification(int n) {
  auto* h = static_cast<MessageHeader*>(MMS_MemMgr_Callocate(1, sizeof(MessageHeader)));
  h->release = FreeDynamicMessageHeader;
  h->type = 3;
  h->folder = kMmFolderInbox;
  // The day stays within 1 to 28, valid in every month. Number 149 gets month 6 and day 10. Dates
  // do not rise with n: number 11 falls in December and number 12 in January again, so creation
  // order is not date order.
  h->date = EngineDateTime{2, 2026, static_cast<uint8_t>(1 + n % 12), static_cast<uint8_t>(1 + n % 28), 9, 0, 0, 0};
  h->part.mms.from = Text("+4930" + std::to_string(1000000 + n) + "/TYPE=PLMN");
  h->part.mms.subject = Text("Message number " + std::to_string(n));
  h->part.mms.contentLocation = Text("http://mms.example.net/m/" + std::to_string(n));
  h->part.mms.transactionId = Text("T" + std::to_string(n));
  return h;
}

class Store {
 public:
  // The layers are installed before the engine starts, and the engine is shut down in the
  // destructor body, while heap_ and root_ still exist.
  Store() : root_("mms-store-bench", true), heap_(kMmsClientHeapSize / 4) {
    MmsEngineLayers layers;
    mm_BindEngineLayer(&layers);
    mms_InstallEngineLayers(layers);
    DAL_ApplicationInitialise(heap_.data(), kMmsClientHeapSize);
    for (int n = 0; n < kMessages; ++n) {
      Done d{{Complete}};
      MM_CreateMessageEntryAsync(&d.base, Notification(n));
      Pump();
    }
  }
  ~Store() { DAL_ApplicationUnInitialise(); }
  bool ok() const { return root_.ok() && mm_message_list.count == kMessages; }

 private:
  handset_testing::TempRoot root_;
  std::vector<uint32_t> heap_;
};

void BM_CommitUpdate(benchmark::State& state) {
  Store store;
  if (!store.ok()) state.SkipWithError("no store");
  const int32_t id = mm_message_list.first->header.id;
  uint8_t read = 0;
  for (auto _ : state) {
    MM_BeginUpdateHeader(id);
    // Flips between 1 and 0, so each commit writes a header that differs from the one before.
    MM_UtilSetRead(id, read ^= 1);
    Done d{{Complete}};
    MM_CommitUpdateHeaderAsync(&d.base, id);
    Pump();
    if (d.event != ETSN_FileOpDone) state.SkipWithError("commit failed");
  }
}
BENCHMARK(BM_CommitUpdate);

void BM_CreateAndDelete(benchmark::State& state) {
  Store store;
  if (!store.ok()) state.SkipWithError("no store");
  for (auto _ : state) {
    Done d{{Complete}};
    MM_CreateMessageEntryAsync(&d.base, Notification(kMessages));
    Pump();
    // The create request left the new entry's id in d.value, which is why it has to be pumped to
    // its end before the delete reuses the same Done. With the entry gone, the next pass starts
    // from 150 messages again.
    MM_DeleteMessageAsync(&d.base, static_cast<int32_t>(d.value));
    Pump();
  }
}
BENCHMARK(BM_CreateAndDelete);

void BM_ListNewestFirst(benchmark::State& state) {
  Store store;
  if (!store.ok()) state.SkipWithError("no store");
  for (auto _ : state) {
    MessageHeaderList* list = nullptr;
    MM_ListMessagesByParam(&list, 0x1);
    benchmark::DoNotOptimize(list);
    // The list is given back through its own release function, within the timed loop.
    if (list != nullptr) list->release(list);
  }
}
BENCHMARK(BM_ListNewestFirst);

void BM_StartLoadsTheStore(benchmark::State& state) {
  Store store;
  if (!store.ok()) state.SkipWithError("no store");
  // Closing is timed together with the start. The count is checked on every pass, so a start that
  // brings back fewer than 150 messages is reported as an error and not as a fast result.
  for (auto _ : state) {
    MM_Close();
    MM_Initialise();
    if (mm_message_list.count != kMessages) state.SkipWithError("messages lost");
  }
}
BENCHMARK(BM_StartLoadsTheStore);

}  // namespace

BENCHMARK_MAIN();
