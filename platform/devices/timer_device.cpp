// The timer driver: one-shot timers counted in ticks of 1/128 s on the
// board clock. A timer falls due on a tick boundary: `ticks` boundaries
// after the start (at least one), so a start in the middle of a tick runs
// a little shorter than `ticks` whole ticks.
#include <cerrno>
#include <cstdlib>

#include "platform/devices/devices_internal.h"

namespace plat::devices {

using plat::board::Clock;
using plat::board::CopyFromUser;
using plat::board::CopyToUser;

namespace {

int64_t NowTick() { return Clock::Now() / kRelTickNanos; }

}  // namespace

void TimerService::SetPost(QueuePost post) {
  std::lock_guard<std::mutex> lk(mu_);
  post_ = std::move(post);
}

long TimerService::Start(const void* owner, uintptr_t arg) {
  if (arg == 0) return -EFAULT;
  auto* rec = reinterpret_cast<RelTimerRecord*>(arg);
  uint32_t id = rec->timer_id;
  int64_t ticks = rec->ticks > 0 ? rec->ticks : 1;
  uint64_t seq;
  int64_t due;
  {
    std::lock_guard<std::mutex> lk(mu_);
    Timer& t = timers_[id];
    if (t.running) return -EEXIST;
    t.running = rec;
    t.owner = owner;
    t.seq = seq = ++next_seq_;
    t.handle = 0;
    t.due_tick = due = NowTick() + ticks;
  }
  // Scheduled outside the lock: the expiry takes it.
  std::weak_ptr<TimerService> weak = weak_from_this();
  plat::board::TimerHandle h = plat::board::ScheduleAt(due * kRelTickNanos, [weak, id, seq] {
    if (auto self = weak.lock()) self->Fire(id, seq);
  });
  bool stale = false;
  {
    std::lock_guard<std::mutex> lk(mu_);
    auto it = timers_.find(id);
    if (it != timers_.end() && it->second.seq == seq && it->second.running) {
      it->second.handle = h;
    } else {
      stale = true;  // stopped or already fired meanwhile
    }
  }
  if (stale) plat::board::Cancel(h);
  return 0;
}

void TimerService::Fire(uint32_t id, uint64_t seq) {
  RelTimerRecord* rec;
  QueuePost post;
  {
    std::lock_guard<std::mutex> lk(mu_);
    auto it = timers_.find(id);
    if (it == timers_.end() || it->second.seq != seq || !it->second.running) return;
    Timer& t = it->second;
    rec = t.running;
    t.running = nullptr;
    t.handle = 0;
    // Listed before the post: the owner may receive and acknowledge it at
    // once.
    t.posted.push_back(rec);
    post = post_;
    ++posting_;
  }
  int r = post ? post(static_cast<int>(rec->queue), rec) : -ENXIO;
  std::lock_guard<std::mutex> lk(mu_);
  if (--posting_ == 0) posted_cv_.notify_all();
  if (r == 0) return;
  auto it = timers_.find(id);
  if (it == timers_.end()) {
    std::free(rec);  // released meanwhile: nobody holds it
    return;
  }
  auto& posted = it->second.posted;
  for (auto p = posted.begin(); p != posted.end(); ++p) {
    if (*p == rec) {
      posted.erase(p);
      it->second.unposted.push_back(rec);
      break;
    }
  }
}

long TimerService::Stop(uintptr_t arg) {
  RelStopRecord sr;
  if (int e = CopyFromUser(&sr, arg, sizeof sr)) return e;
  sr.returned[0] = sr.returned[1] = nullptr;
  plat::board::TimerHandle h = 0;
  {
    std::lock_guard<std::mutex> lk(mu_);
    auto it = timers_.find(sr.timer_id);
    if (it == timers_.end() || (!it->second.running && it->second.unposted.empty())) return -EINVAL;
    Timer& t = it->second;
    sr.returned[0] = t.running;
    t.running = nullptr;
    h = t.handle;
    t.handle = 0;
    if (!t.unposted.empty()) {
      sr.returned[1] = t.unposted.front();
      t.unposted.pop_front();
    }
    if (t.posted.empty() && t.unposted.empty()) timers_.erase(it);
  }
  if (h) plat::board::Cancel(h);
  return CopyToUser(arg, &sr, sizeof sr);
}

long TimerService::Ack(uintptr_t arg) {
  RelStopRecord sr;
  if (int e = CopyFromUser(&sr, arg, sizeof sr)) return e;
  sr.returned[0] = sr.returned[1] = nullptr;
  {
    std::lock_guard<std::mutex> lk(mu_);
    auto it = timers_.find(sr.timer_id);
    if (it == timers_.end() || it->second.posted.empty()) return -EAGAIN;
    Timer& t = it->second;
    sr.returned[1] = t.posted.front();
    t.posted.pop_front();
    if (!t.running && t.posted.empty() && t.unposted.empty()) timers_.erase(it);
  }
  return CopyToUser(arg, &sr, sizeof sr);
}

long TimerService::Remaining(uintptr_t arg) {
  RelRemainingRecord rr;
  if (int e = CopyFromUser(&rr, arg, sizeof rr)) return e;
  {
    std::lock_guard<std::mutex> lk(mu_);
    auto it = timers_.find(rr.timer_id);
    if (it == timers_.end() || !it->second.running) return -EINVAL;
    int64_t left = it->second.due_tick - NowTick();
    rr.ticks = static_cast<uint32_t>(left > 0 ? left : 0);
  }
  return CopyToUser(arg, &rr, sizeof rr);
}

long TimerService::Ticks(uintptr_t arg) {
  uint32_t t = static_cast<uint32_t>(NowTick());
  return CopyToUser(arg, &t, sizeof t);
}

void TimerService::Release(const void* owner) {
  std::vector<plat::board::TimerHandle> handles;
  std::vector<RelTimerRecord*> records;
  {
    std::unique_lock<std::mutex> lk(mu_);
    // An expiry in flight posts its record before the owner drains its
    // queues.
    posted_cv_.wait(lk, [this] { return posting_ == 0; });
    for (auto it = timers_.begin(); it != timers_.end();) {
      Timer& t = it->second;
      if (owner && t.owner != owner) {
        ++it;
        continue;
      }
      if (t.handle) handles.push_back(t.handle);
      if (t.running) records.push_back(t.running);
      records.insert(records.end(), t.unposted.begin(), t.unposted.end());
      // Posted records sit in a task queue: they are its owner's now.
      it = timers_.erase(it);
    }
  }
  for (auto h : handles) plat::board::Cancel(h);
  for (auto* r : records) std::free(r);
}

int TimerService::Running() {
  std::lock_guard<std::mutex> lk(mu_);
  int n = 0;
  for (const auto& [id, t] : timers_) n += t.running ? 1 : 0;
  return n;
}

int TimerDevice::Release(plat::board::OpenFile& f) {
  svc_->Release(&f);
  return 0;
}

long TimerDevice::Ioctl(plat::board::OpenFile& f, unsigned long request, uintptr_t arg) {
  switch (request) {
    case kRelStart: return svc_->Start(&f, arg);
    case kRelStop: return svc_->Stop(arg);
    case kRelAck: return svc_->Ack(arg);
    case kRelRemaining: return svc_->Remaining(arg);
    case kRelTicks: return svc_->Ticks(arg);
    default: return -ENOTTY;
  }
}

}  // namespace plat::devices
