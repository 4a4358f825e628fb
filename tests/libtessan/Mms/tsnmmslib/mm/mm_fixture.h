// The message store's fixture: a private root folder with the handset's
// layout, the engine started on a heap of its own with the message manager
// as its one layer, and helpers that create and store messages and pump
// the event queue.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "libtessan/Mms/tsnmmslib/dal/dal_event.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"
#include "libtessan/Mms/tsnmmslib/mm/mm.h"
#include "libtessan/Mms/tsnmmslib/mm/mm_utils.h"
#include "libtessan/Mms/tsnmmslib/mm/readwrite.h"
#include "platform/fs/root_fs.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/temp_root.h"

namespace mm_testing {

using Bytes = std::vector<uint8_t>;

// base must stay first, because Record casts the request pointer back to Completions.
struct Completions {
  EngineRequest base;
  std::vector<std::pair<uint32_t, DalValue>> seen;
};

inline int Record(uint32_t event, uint16_t, DalValue value, EngineRequest* r) {
  reinterpret_cast<Completions*>(r)->seen.emplace_back(event, value);
  return 0;
}

// Builds a 16-bit string on the engine heap, so the engine must be running. The extra element is
// the terminator. Going through uint8_t avoids sign extension: 0xE9 becomes 0x00E9, not 0xFFE9.
inline uint16_t* Text(const char* s) {
  const size_t n = std::strlen(s);
  auto* t = static_cast<uint16_t*>(MMS_MemMgr_Callocate(static_cast<uint32_t>(n + 1), 2));
  for (size_t k = 0; k < n; ++k) t[k] = static_cast<uint8_t>(s[k]);
  return t;
}

inline MessageHeader* NewHeader(uint32_t type, uint32_t folder, uint16_t year = 2026) {
  auto* h = static_cast<MessageHeader*>(MMS_MemMgr_Callocate(1, sizeof(MessageHeader)));
  // The header carries its own release routine, matching the way it was allocated here.
  h->release = FreeDynamicMessageHeader;
  h->type = type;
  h->folder = folder;
  h->date = EngineDateTime{2, year, 5, 1, 12, 0, 0, 0};
  return h;
}

class MessageStore : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok()) << root_.error();
    Boot();
  }
  void TearDown() override { DAL_ApplicationUnInitialise(); }

  // The layer must be bound and installed before initialisation, which runs its start hook.
  void Boot() {
    MmsEngineLayers layers;
    mm_BindEngineLayer(&layers);
    mms_InstallEngineLayers(layers);
    ASSERT_EQ(DAL_ApplicationInitialise(heap_.data(), kMmsClientHeapSize), 0);
  }
  // Files under the root survive, but the heap is set up afresh on the same memory, so no engine
  // pointer from before may be used afterwards.
  void Reboot() {
    DAL_ApplicationUnInitialise();
    Boot();
  }
  void Pump() {
    // Runs until the queue is empty, including events posted by the handlers on the way.
    while (DAL_ProcessRTOSMessage(-1) == 1) {
    }
  }
  std::string Host(const std::string& p) const { return plat::fs::Map(p); }
  // A missing file reads as empty, just like an empty one; Exists tells them apart.
  Bytes File(const std::string& p) const {
    std::ifstream f(Host(p), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
  }
  void Write(const std::string& p, const Bytes& b) const {
    std::ofstream(Host(p), std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                   static_cast<std::streamsize>(b.size()));
  }
  bool Exists(const std::string& p) const { return std::filesystem::exists(Host(p)); }
  static uint32_t Be32(const Bytes& b, size_t at) {
    // The top byte is widened before the shift, as a value of 0x80 or more would not fit an int.
    // Bytes 00 00 01 02 give 258. The caller must ensure that at + 3 is inside the vector.
    return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 | b[at + 2] << 8 | b[at + 3];
  }
  static uint16_t Be16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] << 8 | b[at + 1]); }

  int32_t Create(MessageHeader* h) {
    // The record lives on the stack, so its completion has to arrive during Pump, before this
    // function returns.
    Completions c{{Record}, {}};
    MM_CreateMessageEntryAsync(&c.base, h);
    Pump();
    EXPECT_EQ(c.seen.size(), 1u);
    // -1 covers both no completion and one other than ETSN_FileOpDone; otherwise the completion's
    // value is returned.
    if (c.seen.empty() || c.seen[0].first != ETSN_FileOpDone) return -1;
    return static_cast<int32_t>(c.seen[0].second);
  }

  // Builds a complete message on the engine heap around the given header, one body part per
  // string, and stores it; the result follows the same rule as in Create.
  int32_t Store(MessageHeader* h, const std::vector<std::string>& parts) {
    RetrievedMessage* m = Create_MM_S_MESSAGE();
    m->header = h;
    m->body = static_cast<MessageBodyArray*>(MMS_MemMgr_Callocate(1, sizeof(MessageBodyArray)));
    m->body->count = static_cast<uint32_t>(parts.size());
    m->body->parts = static_cast<MessagePartData**>(MMS_MemMgr_Callocate(m->body->count, sizeof(void*)));
    for (size_t k = 0; k < parts.size(); ++k) {
      MessagePartData* p = CreateMessagePartData();
      p->length = static_cast<uint32_t>(parts[k].size());
      // Numbers the parts 0x100, 0x101 and so on, so that a test can tell them apart.
      p->word = 0x100 + static_cast<uint32_t>(k);
      p->data = static_cast<uint8_t*>(MMS_MemMgr_Allocate(p->length));
      std::memcpy(p->data, parts[k].data(), p->length);
      m->body->parts[k] = p;
    }
    Completions c{{Record}, {}};
    MM_StoreMessageCompleteAsync(&c.base, m);
    Pump();
    EXPECT_EQ(c.seen.size(), 1u);
    return c.seen.empty() || c.seen[0].first != ETSN_FileOpDone ? -1 : static_cast<int32_t>(c.seen[0].second);
  }

  // Declared first, so the folder is made before the other members and removed after them.
  handset_testing::TempRoot root_{"mms-store-test", true};
  handset_testing::DefenceRecorder defences_;
  std::vector<uint32_t> heap_ = std::vector<uint32_t>(kMmsClientHeapSize / 4);
};

}  // namespace mm_testing
