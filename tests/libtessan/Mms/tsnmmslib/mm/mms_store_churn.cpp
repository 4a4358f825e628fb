// Changes a message store without end, for the store's kill tests: boots
// the engine with the message manager on the root folder given, then
// creates entries (each an index rewrite; "index") or stores messages with
// a 60000-byte body ("body"), printing "done ID" once each is on flash.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/din/din3_defense.h"
#include "libtessan/Mms/tsnmmslib/dal/dal_event.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"
#include "libtessan/Mms/tsnmmslib/mm/mm.h"
#include "libtessan/Mms/tsnmmslib/mm/mm_utils.h"
#include "platform/fs/root_fs.h"

namespace {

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

uint16_t* Name(size_t units) {
  auto* t = static_cast<uint16_t*>(MMS_MemMgr_Callocate(static_cast<uint32_t>(units + 1), 2));
  for (size_t k = 0; t != nullptr && k < units; ++k) t[k] = static_cast<uint16_t>('a' + k % 26);
  return t;
}

MessageHeader* Header(uint32_t folder) {
  auto* h = static_cast<MessageHeader*>(MMS_MemMgr_Callocate(1, sizeof(MessageHeader)));
  h->release = FreeDynamicMessageHeader;
  h->type = 3;
  h->folder = folder;
  h->date = EngineDateTime{2, 2027, 1, 4, 9, 30, 0, 0};
  h->displayName = Name(200);
  return h;
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  if (argc != 3 || !plat::fs::SetRoot(argv[1], &error) || !plat::fs::MakeLayout(&error)) {
    std::fprintf(stderr, "usage: mms_store_churn ROOT index|body %s\n", error.c_str());
    return 2;
  }
  const bool body = std::strcmp(argv[2], "body") == 0;
  // No board here: the file layer's watchdog kicks are refused, their defences dropped.
  din3_SetSink([](uint8_t, uint32_t) {});
  static std::vector<uint32_t> heap(kMmsClientHeapSize / 4);
  MmsEngineLayers layers;
  mm_BindEngineLayer(&layers);
  mms_InstallEngineLayers(layers);
  if (DAL_ApplicationInitialise(heap.data(), kMmsClientHeapSize) != 0) return 1;
  std::printf("started\n");
  std::fflush(stdout);
  for (int n = 0; n < 100000; ++n) {
    Done d{{Complete}};
    if (body) {
      RetrievedMessage* m = Create_MM_S_MESSAGE();
      m->header = Header(kMmFolderDraft);
      m->body = static_cast<MessageBodyArray*>(MMS_MemMgr_Callocate(1, sizeof(MessageBodyArray)));
      m->body->count = 1;
      m->body->parts = static_cast<MessagePartData**>(MMS_MemMgr_Callocate(1, sizeof(void*)));
      MessagePartData* p = CreateMessagePartData();
      p->length = 60000;
      p->data = static_cast<uint8_t*>(MMS_MemMgr_Allocate(p->length));
      for (uint32_t k = 0; k < p->length; ++k) p->data[k] = static_cast<uint8_t>(k * 7);
      m->body->parts[0] = p;
      MM_StoreMessageCompleteAsync(&d.base, m);
    } else {
      MM_CreateMessageEntryAsync(&d.base, Header(kMmFolderInbox));
    }
    while (DAL_ProcessRTOSMessage(-1) == 1) {
    }
    if (d.event != ETSN_FileOpDone) return 1;
    std::printf("done %lu\n", static_cast<unsigned long>(d.value));
    std::fflush(stdout);
  }
  return 0;
}
