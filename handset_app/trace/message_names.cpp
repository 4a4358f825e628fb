#include "handset_app/trace/message_names.h"

#include <strings.h>

#include "handset_app/ids/message_names_table.h"

namespace {

constexpr const char kInvalidOpType[] = "INVALID OP TYPE";

}  // namespace

const char* RtkGetMessageName(uint32_t id) {
  size_t low = 0;
  size_t high = kRtkMessageNameCount;
  while (low < high) {
    const size_t mid = low + (high - low) / 2;
    const uint32_t value = kRtkMessageNames[mid].id;
    if (value == id) return kRtkMessageNames[mid].name;
    if (value < id) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return kInvalidOpType;
}

const char* RtkGetTimerName(uint32_t id) {
  const char* name = RtkGetMessageName(id);
  return name != kInvalidOpType ? name : RtkGetMessageName(id & 0xFFFF);
}

int RtkFindMessageId(const char* name, uint32_t* id) {
  if (name == nullptr || id == nullptr) return 0;
  size_t low = 0;
  size_t high = kRtkMessageNameCount;
  while (low < high) {
    const size_t mid = low + (high - low) / 2;
    const RtkMessageNameRow& row = kRtkMessageNames[kRtkMessageNamesByName[mid]];
    const int order = strcasecmp(row.name, name);
    if (order == 0) {
      *id = row.id;
      return 1;
    }
    if (order < 0) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return 0;
}
