// The endpoint device's client.
#include "libmerrow/kvdclient/kvd_client.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/ioctl.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/board/dev_io.h"

using namespace kvd;

namespace {

constexpr char kNode[] = "/dev/kvd0";

// The open descriptor, -1 until kvdStartup opens the device.
std::atomic<int> handle{-1};
pthread_t kvdMsgThreadId;

// The message thread's state, shared with the shut-down under cbMutex.
// Callbacks run under the lock, so none runs after kvdShutdown returns. The
// descriptor stays open while the thread may still issue a call on it: a
// shut-down that finds the thread inside its wait leaves the close to it,
// so no later open can get the same number under the thread's feet.
struct MsgThread {
  int fd;
  bool inCall = false;
  bool stop = false;
  bool closeOnExit = false;
};
std::mutex cbMutex;
std::shared_ptr<MsgThread> current;  // the thread of the start-up in force

UserAddr Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

template <class Rec>
int Issue(unsigned nr, Rec* rec) {
  int fd = handle.load();
  if (fd < 0) {
    errno = EBADF;
    return -1;
  }
  return plat_ioctl(fd, kvdRequest(nr, sizeof(Rec)), rec);
}

template <class Rec>
int Command(unsigned nr, Rec rec) {
  return Issue(nr, &rec) == 0 ? 0 : -1;
}

void Dispatch(KVD_MSG* m) {
  switch (m->kind) {
    case kMsgKindSignal:
      if (m->callback != 0) {
        reinterpret_cast<KvdSignalCb>(m->callback)(m->sig.eventBits, m->sig.streamId, m->sig.slotNum, m->sig.index);
      }
      break;
    case kMsgKindEvent:
      if (m->evt.extLen > 0) m->evt.extPtr = Addr(m->evt.extData);
      if (m->callback != 0) reinterpret_cast<KvdEventCb>(m->callback)(&m->evt);
      break;
    case kMsgKindPacket:
    case kMsgKindListen:
      // The device never sends more than a message holds.
      if (m->pkt.length < 0 || m->pkt.length > kMaxPacketBytes) break;
      m->pkt.dataPtr = Addr(m->pkt.data);
      if (m->callback != 0) {
        reinterpret_cast<KvdPacketCb>(m->callback)(m->pkt.streamId, reinterpret_cast<KVD_PKT_HDR*>(&m->pkt),
                                                   m->pkt.length);
      }
      break;
    default:
      break;
  }
}

void* kvdMsgThread(void* p) {
  std::shared_ptr<MsgThread> t(std::move(*static_cast<std::shared_ptr<MsgThread>*>(p)));
  delete static_cast<std::shared_ptr<MsgThread>*>(p);
  pthread_setname_np(pthread_self(), "kvdMsg");
  auto msg = std::make_unique<KVD_MSG>();
  std::unique_lock<std::mutex> lk(cbMutex);
  while (!t->stop) {
    t->inCall = true;
    lk.unlock();
    int rc = plat_ioctl(t->fd, kvdRequest(kCmdWaitmsg, sizeof(KVD_MSG)), msg.get());
    lk.lock();
    t->inCall = false;
    if (t->stop) break;  // shut down: no more callbacks
    if (rc < 0) {
      printf("kvdMsgThread ioctl fatal error rc = %d, quitting\n", rc);
      printf("kvdMsgThread EXITED!!!!!!!!!!!!!!!!!\n");
      fflush(stdout);
      return nullptr;
    }
    if (rc > 0) {
      printf("kvdMsgThread ioctl failed with rc = %d\n", rc);
      fflush(stdout);
      continue;
    }
    Dispatch(msg.get());
  }
  if (t->closeOnExit) plat_close(t->fd);
  return nullptr;
}

}  // namespace

unsigned long kvdRequest(unsigned nr, unsigned size) {
  return _IOC(_IOC_READ | _IOC_WRITE, kIoctlType, nr, size & _IOC_SIZEMASK);
}

int kvdEvntCb(void*) { return 0; }

int kvdStartup(KvdEventCb eventCb, KvdPacketCb packetCb, const int* mode) {
  if (mode == nullptr) {
    errno = EFAULT;
    return -1;
  }
  int fd = plat_open(kNode, O_RDWR);
  if (fd < 0) return -1;
  handle.store(fd);
  auto t = std::make_shared<MsgThread>();
  t->fd = fd;
  {
    std::lock_guard<std::mutex> lk(cbMutex);
    current = t;
  }
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  auto* arg = new std::shared_ptr<MsgThread>(t);
  pthread_t tid;
  int rc = pthread_create(&tid, &attr, kvdMsgThread, arg);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete arg;
    std::lock_guard<std::mutex> lk(cbMutex);
    current.reset();
    return -1;
  }
  kvdMsgThreadId = tid;
  KvdStartupArgs a{Addr(reinterpret_cast<void*>(eventCb)), Addr(reinterpret_cast<void*>(packetCb)), *mode, 0};
  return Command(kCmdStartup, a);
}

int kvdShutdown(void) {
  int fd = handle.load();
  if (fd < 0) {
    errno = EBADF;
    return -1;
  }
  if (plat_ioctl(fd, kvdRequest(kCmdIsConnected, sizeof(int32_t)), nullptr) != 0) return -1;
  std::unique_lock<std::mutex> lk(cbMutex);  // waits for a callback in progress
  std::shared_ptr<MsgThread> t = std::move(current);
  handle.store(-1);
  if (t && t->fd == fd) {
    t->stop = true;
    // Inside its wait: the thread closes the device when the wait returns.
    if (t->inCall) {
      t->closeOnExit = true;
      return 0;
    }
  }
  lk.unlock();
  return plat_close(fd) == 0 ? 0 : -1;
}

int kvdSetDevice(int deviceId, int parmId, void* value) {
  return Command(kCmdSetDevice, KvdDevParmArgs{deviceId, parmId, Addr(value)});
}

int kvdQueryDevice(int deviceId, int parmId, void* value) {
  return Command(kCmdQueryDevice, KvdDevParmArgs{deviceId, parmId, Addr(value)});
}

int kvdQueryStream(int streamId, int parmId, void* value) {
  return Command(kCmdQueryStream, KvdDevParmArgs{streamId, parmId, Addr(value)});
}

int kvdCreateStream(const void* streamParms, int streamType, int* streamId) {
  return Command(kCmdCreateStream, KvdCreateStreamArgs{Addr(streamId), Addr(streamParms), streamType, 0});
}

int kvdModifyStream(int streamId, const void* streamParms) {
  return Command(kCmdModifyStream, KvdModifyStreamArgs{streamId, 0, Addr(streamParms)});
}

int kvdDeleteStream(int streamId) {
  int fd = handle.load();
  if (fd < 0) {
    errno = EBADF;
    return -1;
  }
  // The stream number itself is the argument.
  void* arg = reinterpret_cast<void*>(static_cast<intptr_t>(streamId));
  return plat_ioctl(fd, kvdRequest(kCmdDeleteStream, sizeof(int32_t)), arg) == 0 ? 0 : -1;
}

int kvdAttachDevice(int deviceId, int streamId) {
  return Command(kCmdAttachDevice, KvdDevStreamArgs{deviceId, streamId});
}

int kvdDetachDevice(int deviceId, int streamId) {
  return Command(kCmdDetachDevice, KvdDevStreamArgs{deviceId, streamId});
}

int kvdTopology(int a, int b, int c, int d) { return Command(kCmdTopology, KvdTopologyArgs{a, b, c, d}); }

int kvdSignalStream(int streamId, int signal, const void* sigRec) {
  return Command(kCmdSignalStream, KvdSignalStreamArgs{streamId, signal, Addr(sigRec)});
}

int kvdSignalEvent(uint32_t selector, KvdSignalCb cb) {
  return Command(kCmdSignalEvent, KvdSignalEventArgs{selector, 0, Addr(reinterpret_cast<void*>(cb))});
}

int kvdPacket(int streamId, const KVD_PKT_HDR* pkt, int length) {
  return Command(kCmdPacket, KvdPacketArgs{streamId, 0, Addr(pkt), length, 0});
}

int kvdTestMode(int a, int b, int c, int d) { return Command(kCmdTestMode, KvdTestModeArgs{a, b, c, d}); }

int kvdAttachDeviceDevice(int deviceId1, int deviceId2) {
  return Command(kCmdAttachDevDev, KvdDevDevArgs{deviceId1, deviceId2});
}

int kvdDetachDeviceDevice(int deviceId1, int deviceId2) {
  return Command(kCmdDetachDevDev, KvdDevDevArgs{deviceId1, deviceId2});
}

int kvdProgramRingProfile(int a, int b, const void* profile) {
  return Command(kCmdProgramRingProfile, KvdRingProfileArgs{a, static_cast<int16_t>(b), 0, Addr(profile)});
}

int kvdProgramToneProfile(int tone, const void* profile) {
  return Command(kCmdProgramToneProfile, KvdToneProfileArgs{tone, 0, Addr(profile)});
}

int kvdRedirectIngress(int streamId, KvdPacketCb cb) {
  return Command(kCmdRedirectIngress, KvdStreamCbArgs{streamId, 0, Addr(reinterpret_cast<void*>(cb))});
}

int kvdIoDebugSetup(int a, int b, int c, int d, int e) {
  struct {
    uint8_t bytes[4];  // a, b, c and a spare
    int32_t d;
    int32_t e;
  } rec{};
  static_assert(sizeof rec == sizeof(KvdIoDebugArgs));
  rec.bytes[0] = static_cast<uint8_t>(a);
  rec.bytes[1] = static_cast<uint8_t>(b);
  rec.bytes[2] = static_cast<uint8_t>(c);
  rec.d = d;
  rec.e = e;
  return Command(kCmdIoDebugSetup, rec);
}

int kvdPlatformIo(int op, void* coeffs) { return Command(kCmdPlatformIo, KvdPlatformIoArgs{op, 0, Addr(coeffs)}); }

int kvdPlayRtpFirstPkt(int streamId, const KVD_PKT_HDR* pkt, int length, int clockMode) {
  return Command(kCmdPlayRtpFirstPkt, KvdPlayRtpArgs{streamId, 0, Addr(pkt), length, clockMode});
}

int kvdPlayRtp(int streamId, const KVD_PKT_HDR* pkt, int length, int clockMode) {
  return Command(kCmdPlayRtp, KvdPlayRtpArgs{streamId, 0, Addr(pkt), length, clockMode});
}

int kvdListenRtp(int streamId, KvdPacketCb cb) {
  return Command(kCmdListenRtp, KvdStreamCbArgs{streamId, 0, Addr(reinterpret_cast<void*>(cb))});
}

int kvdWriteStream(int a, int b, const void* c, int d) {
  return Command(kCmdWriteStream, KvdWriteStreamArgs{b, a, Addr(c), d, 0});
}

int kvdSetGVAD(void* parms) { return Command(kCmdSetGVAD, KvdGvadArgs{Addr(parms)}); }

int kvdQueryGVAD(void* parms) {
  KvdGvadArgs a{Addr(parms)};
  return Issue(kCmdQueryGVAD, &a);
}

int kvdWrite(int, const void* data, int length) {
  int fd = handle.load();
  if (fd < 0 || length < 0) {
    errno = fd < 0 ? EBADF : EINVAL;
    return -1;
  }
  return plat_write(fd, data, static_cast<size_t>(length)) == length ? 0 : -1;
}

