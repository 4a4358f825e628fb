/*
 * Starts, stops and acknowledges timers by ioctl on one shared device descriptor, which has to be
 * opened first. Each start allocates a record that the driver keeps while the timer runs. Stop and
 * ack get records back from the driver and free them, so a record must not be freed elsewhere once
 * its start has succeeded.
 */
#include "handset_app/rtk/rtk_timer.h"

#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <limits>

#include "handset_app/rtk/rtk_internal.h"
#include "platform/board/dev_io.h"

namespace {

using plat::devices::RelRemainingRecord;
using plat::devices::RelStopRecord;

// Kernel error words (bit 0: blocking).
constexpr uint32_t kErrBadTask = 0xa007e5;
constexpr uint32_t kErrNoMemory = 0xa006a5;
constexpr uint32_t kErrStart = 0xa0070b;
constexpr uint32_t kErrAck = 0xa00d0e;
constexpr uint32_t kErrTicks = 0xa01d03;
constexpr uint32_t kErrOpen = 0xa0030b;

std::atomic<int> g_rel{-1};

int Ioctl(unsigned long request, void* arg) { return plat_ioctl(g_rel.load(), request, arg); }

}  // namespace

void RtkOpenTimerDevice() {
  if (g_rel.load() >= 0) return;
  int fd = plat_open("/dev/rel", O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    RtkReportError(kErrOpen);
    return;
  }
  int expected = -1;
  // Two threads may both get this far. The first to store its descriptor wins, and the other
  // closes its own, so just one stays open.
  if (!g_rel.compare_exchange_strong(expected, fd)) plat_close(fd);
}

void RtkCloseTimerDevice() {
  int fd = g_rel.exchange(-1);
  if (fd >= 0) plat_close(fd);
}

int RtkStartTimer(RtkTimerId id, uint8_t task, uint32_t ticks, uint8_t flag) {
  if (task >= kRtkTaskCount) {
    RtkReportError(kErrBadTask);
    return RtkOk;
  }
  // The extra tick covers the part of the current tick already gone: 128 becomes 129. The largest
  // value is left alone, as it would wrap to 0.
  if (flag == 0 && ticks < std::numeric_limits<uint32_t>::max()) ++ticks;
  auto* rec = static_cast<RtkTimerRecord*>(std::calloc(1, sizeof(RtkTimerRecord)));
  if (rec == nullptr) {
    RtkReportError(kErrNoMemory);
    return RtkOk;
  }
  rec->timer_id = id;
  rec->kind = 1;
  rec->queue = static_cast<uint32_t>(RtkTaskQueueId(task));
  rec->ticks = ticks;
  rec->exact = flag;
  if (Ioctl(plat::devices::kRelStart, rec) == 0) return RtkOk;  // the driver's now
  int err = errno;
  // The driver did not take the record, so it is still ours to free. errno was saved first because
  // free may change it.
  std::free(rec);
  // EEXIST: the id runs already and goes on unchanged.
  if (err != EEXIST) RtkReportError(kErrStart);
  return RtkOk;
}

int RtkStopTimer(RtkTimerId id) {
  RelStopRecord s{id, 0, {nullptr, nullptr}};
  if (Ioctl(plat::devices::kRelStop, &s) != 0) return kRtkTimerRefused;
  // An entry the driver left null is harmless to free.
  std::free(s.returned[0]);
  std::free(s.returned[1]);
  return RtkOk;
}

int RtkAckTimer(RtkTimerId id) {
  RelStopRecord s{id, 0, {nullptr, nullptr}};
  if (Ioctl(plat::devices::kRelAck, &s) != 0) {
    // EAGAIN counts as success, and nothing is freed for it.
    if (errno == EAGAIN) return RtkOk;
    RtkReportError(kErrAck);
    return kRtkTimerRefused;
  }
  std::free(s.returned[1]);
  return RtkOk;
}

uint32_t RtkTimerExtractValue(RtkTimerId id) {
  RelRemainingRecord r{id, 0};
  if (Ioctl(plat::devices::kRelRemaining, &r) != 0) return 0;
  return r.ticks;
}

uint32_t RtkGetTicks() {
  uint32_t t = 0;
  if (Ioctl(plat::devices::kRelTicks, &t) != 0) {
    RtkReportError(kErrTicks);
    return 0;
  }
  return t;
}
