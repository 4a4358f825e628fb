// libFuzzer target: the MMS message store's readers over a stored file, as
// the file layer holds it open in memory: the index's records loaded into
// the message list (its repair chosen); with FUZZ_BODY a body file read
// into a part list. Nothing read may stay on the engine heap once released.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "handset_app/din/din3_defense.h"
#include "libtessan/Mms/tsnmmslib/dal/dal_event.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"
#include "libtessan/Mms/mmscommon/srce/mms_files.h"
#include "libtessan/Mms/tsnmmslib/mm/mm.h"
#include "libtessan/Mms/tsnmmslib/mm/mm_utils.h"
#include "libtessan/Mms/tsnmmslib/mm/readwrite.h"
#include "tests/fuzz/seed_dir.h"

namespace {

std::vector<uint32_t> g_heap(kMmsClientHeapSize / 4);
uint32_t g_baseline = 0;

std::string Be(uint32_t v, int bytes) {
  std::string s;
  for (int k = bytes - 1; k >= 0; --k) s += static_cast<char>(v >> (8 * k));
  return s;
}

// An index of one MMS notification in the inbox and one SMS message.
[[maybe_unused]] std::string IndexSeed() {
  std::string mms = Be(0, 4) + Be(2, 4) + '\3' + '\1' + Be(0x4845601, 4) + std::string(12, '\0') + Be(0, 2) +
                    std::string(3, '\0') + Be(0, 2);
  mms += std::string(125 - mms.size(), '\0');
  std::string sms = Be(0, 4) + Be(3, 4) + '\0' + '\1' + Be(0, 4) + std::string(12, '\0') + Be(7, 2) +
                    std::string(3, '\0') + Be(0, 2) + std::string(4, '\0') + Be(4, 2) + std::string("\0" "1\0" "2", 4);
  sms += std::string(149 - sms.size(), '\0');
  return Be(2, 4) + Be(125, 2) + mms + Be(149, 2) + sms;
}

[[maybe_unused]] std::string BodySeed() { return Be(2, 2) + Be(5, 4) + Be(28, 4) + Be(0, 2) + Be(1, 4) + Be(3, 4) + "abc" +
                                Be(0, 2) + Be(2, 4) + Be(5, 4) + "defgh"; }

// The input as an open file of the file layer.
NfsFileInfo OpenFile(const uint8_t* data, size_t size) {
  NfsFileInfo f{};
  f.data = const_cast<uint8_t*>(data);
  f.position = f.data;
  f.size = static_cast<uint32_t>(size);
  f.capacity = f.size;
  f.mode = kNfsRead;
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // No board here: the file layer's watchdog kicks are refused, their defences dropped.
  din3_SetSink([](uint8_t, uint32_t) {});
#ifdef FUZZ_BODY
  WriteSeedsInto(*argc, *argv, {BodySeed(), std::string(10, '\0')});
#else
  WriteSeedsInto(*argc, *argv, {IndexSeed(), std::string(4, '\0')});
#endif
  if (DAL_ApplicationInitialise(g_heap.data(), kMmsClientHeapSize) != 0) std::abort();
  g_baseline = MMS_MemMgr_UsedList().blocks;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  NfsFileInfo f = OpenFile(data, size);
#ifdef FUZZ_BODY
  MessageBodyPartList* parts = CreateMessageBodyPartList();
  mm_ReadBodyParts(&f, parts);
  FreeMessageBodyPartList(parts);
#else
  int repair = kMmIndexWhole;
  mm_LoadIndexRecords(&f, &mm_message_list, &repair);
  ClearMessageList();
#endif
  if (MMS_MemMgr_UsedList().blocks != g_baseline) std::abort();
  return 0;
}
