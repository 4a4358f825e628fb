// Least form of the kernel's live-block query: without a register of the
// kernel's blocks no address can be vouched for, so the console's memory
// commands refuse every address.
#include "handset_app/trace/trace_dump.h"

bool RtkIsLiveBlock(const void*, size_t* user_size) {
  if (user_size != nullptr) *user_size = 0;
  return false;
}
