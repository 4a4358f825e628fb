// libFuzzer target: the push inbox rebuilt from an arbitrary push file
// (any length, any record bytes), then sorted, listed and every listed
// record read and turned into its view text.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "handset_app/MMI/wap/module/push_inbox.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/temp_root.h"

namespace {
// The root folder of the run; the watchdog kicks find no watchdog here.
const handset_testing::TempRoot& Root() {
  static const handset_testing::TempRoot root("fuzz-push");
  static const handset_testing::DefenceRecorder defences;
  return root;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Root();
  return 0;
}

// A file of kept records (every other one read), for the input to change.
std::string Template(size_t length) {
  std::string file(length, '\xff');
  for (size_t slot = 0; (slot + 1) * kPushRecordBytes <= length; ++slot) {
    std::string r(kPushRecordBytes, '\0');
    r[8] = slot % 2 ? kPushRead : kPushUnread;
    r.replace(kPushUrlAt, 12, "http://a/" + std::to_string(slot % 100));
    r.replace(kPushTitleAt, 5, "title");
    r[kPushTimeAt] = static_cast<char>(0x72);
    r[kPushTimeAt + 4] = static_cast<char>(slot * 7 % 60);
    file.replace(slot * kPushRecordBytes, kPushRecordBytes, r);
  }
  return file;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte chooses: the bytes as the file, or laid over a file of
  // the older or the current size holding kept records.
  std::string file(reinterpret_cast<const char*>(data), size);
  if (size > 0 && data[0] % 3 != 0) {
    std::string base = Template(data[0] % 3 == 1 ? kPushLegacyFileBytes : kPushFileBytes);
    for (size_t i = 1; i < size; ++i) base[(i * 131) % base.size()] ^= static_cast<char>(data[i]);
    file = base;
  }
  {
    std::ofstream out(Root().path() + kPushFile, std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
  }
  wap_ResetPushInbox();
  if (wap_35MakeMenuTable() == 0) return 0;
  wap_20SortMenuTable();
  PushListItem items[kPushSlots];
  wap_07CreatePushMsgList(items, wap_15GetTotalNumPushMsgInbox());
  for (uint16_t i = 0; i < wap_15GetTotalNumPushMsgInbox(); ++i) {
    uint8_t record[kPushRecordBytes];
    if (wap_04ReadWapPushMsg(record, wap_13GetAbsPosbyMenuId(i)) == 0) continue;
    char view[kPushViewBytes], date[kPushDateTimeBytes], time[kPushDateTimeBytes];
    wap_MakePushViewText(record, view, sizeof view, date, time);
  }
  wap_FindOldestPushMsg(kPushRead);
  wap_FindOldestPushMsg(kPushUnread);
  return 0;
}
