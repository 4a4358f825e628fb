#include "kvd/kvddriver/kvddriver.h"

#include <atomic>
#include <chrono>

#include "kvd/dspcmds/dspcmds.h"
#include "kvd/kvdmsg/kvdmsg.h"
#include "kvd/uapi/kvd.h"
#include "kvd/kvdprop/kvd_device_ops.h"
#include "kvd/kvdprop/kvd_net_ops.h"
#include "kvd/kvdprop/kvd_stream_ops.h"
#include "kvd/kvdprop/kvd_tone_ops.h"
#include "kvd/kvdprop/kvd_vad_ops.h"

namespace kvd {
namespace {

constexpr const char* kIoctlName = "endpoint_ioctl";

// The voice-filter tables PlatformIo loads and reads back (DAC first).
int16_t gFilters[2 * kFilterTaps];
static_assert(sizeof dspDacFilterCoeffs + sizeof dspAdcFilterCoeffs == sizeof gFilters);
// The ring-cadence engine runs while any open exists; its start and stop
// are decided one at a time against the open count, so an open racing the
// last release never meets a half-stopped engine.
bool cadenceRunning;
DECLARE_MUTEX(cadenceLock);

void CadenceFollowOpens() {
  down(&cadenceLock);
  unsigned long flags;
  local_irq_save(flags);
  const bool wanted = kvdOpenCount > 0;
  local_irq_restore(flags);
  if (wanted && !cadenceRunning) {
    kvdToneOps.cadenceInit();
    cadenceRunning = true;
  } else if (!wanted && cadenceRunning) {
    kvdToneOps.cadenceShutdown();
    cadenceRunning = false;
  }
  up(&cadenceLock);
}

template <class T>
const T& Args(const KVD_DEV* devp) {
  static_assert(sizeof(T) <= sizeof(devp->parm_union));
  return *reinterpret_cast<const T*>(devp->parm_union.bytes);
}

bool StreamOk(int s) { return s >= 0 && s < kNumStreams; }

// Grows the open's packet buffer to n bytes; false when it cannot.
bool GrowBuffer(KVD_DEV* devp, int n) {
  if (devp->bufSize >= n) return true;
  kfree(devp->buf);
  devp->buf = static_cast<unsigned char*>(kmalloc(n, GFP_KERNEL));
  if (devp->buf == nullptr) {
    devp->bufSize = 0;
    return false;
  }
  devp->bufSize = n;
  return true;
}

// Copies a packet header and its data into the open's buffer, the header's
// data pointer then naming the buffer. 0, the bytes not copied, or -1.
long CopyPacket(KVD_DEV* devp, const char* name, UserAddr hdrAddr, int length, KVD_PKT_HDR* hdr) {
  if (unsigned long nc = kvdCopyFromUser(hdr, UserPtr(hdrAddr), sizeof *hdr)) return static_cast<long>(nc);
  if (length < 0 || length > kMaxPacketBytes) {
    printk("ERROR: %s - Packet discarded, size %d greater than max %d.\n", name, length, kMaxPacketBytes);
    return -1;
  }
  if (!GrowBuffer(devp, length > 0 ? length : 1)) {
    printk("ERROR: %s - Unable to allocate receive buffer.\n", name);
    return -1;
  }
  if (unsigned long nc = kvdCopyFromUser(devp->buf, UserPtr(hdr->data), length)) return static_cast<long>(nc);
  hdr->data = reinterpret_cast<uintptr_t>(devp->buf);
  return 0;
}

int DoStartup(KVD_DEV* devp, unsigned long) {
  const auto& a = Args<KvdStartupArgs>(devp);
  install_callback(&devp->userCb->eventCb, a.eventCb, &kvdProp.cbCount[kCntEvent]);
  install_callback(&devp->userCb->packetCb, a.packetCb, &kvdProp.cbCount[kCntPacket]);
  if (a.country < 0 || a.country >= kNumCountries) {
    kvdProp.country = 0;
    return -1;
  }
  kvdProp.country = a.country;
  return 0;
}

int DoSetDevice(KVD_DEV* devp, unsigned long) {
  const auto& a = Args<KvdDevParmArgs>(devp);
  return kvdDeviceOps.setDevice(a.id, a.parm, UserPtr(a.value));
}

int DoQueryDevice(KVD_DEV* devp, unsigned long) {
  const auto& a = Args<KvdDevParmArgs>(devp);
  int rc = kvdDeviceOps.queryDevice(a.id, a.parm, UserPtr(a.value));
  if (rc != 0) printk("<3>KVD: QueryDevice error in copying value to user pointer (%i)\n", rc);
  return rc;
}

int DoQueryStream(KVD_DEV* devp, unsigned long) {
  const auto& a = Args<KvdDevParmArgs>(devp);
  return kvdStreamOps.queryStream(a.id, a.parm, UserPtr(a.value));
}

int DoCreateStream(KVD_DEV* devp, unsigned long) {
  const auto a = Args<KvdCreateStreamArgs>(devp);
  unsigned char parm[kStreamParmBytes];
  if (unsigned long nc = kvdCopyFromUser(parm, UserPtr(a.parms), sizeof parm)) return static_cast<int>(nc);
  return kvdStreamOps.streamCreate(UserPtr(a.streamIdOut), parm, a.type);
}

int DoModifyStream(KVD_DEV* devp, unsigned long) {
  const auto a = Args<KvdModifyStreamArgs>(devp);
  unsigned char parm[kStreamParmBytes];
  if (unsigned long nc = kvdCopyFromUser(parm, UserPtr(a.parms), sizeof parm)) return static_cast<int>(nc);
  return kvdStreamOps.streamModify(a.streamId, parm);
}

int DoDeleteStream(KVD_DEV*, unsigned long arg) { return kvdStreamOps.streamDelete(static_cast<int>(arg)); }

int DoAttachDevice(KVD_DEV* devp, unsigned long) {
  const auto& a = Args<KvdDevStreamArgs>(devp);
  return kvdStreamOps.streamDevAttach(a.streamId, a.deviceId);
}

int DoDetachDevice(KVD_DEV* devp, unsigned long) {
  const auto& a = Args<KvdDevStreamArgs>(devp);
  return kvdStreamOps.streamDevDetach(a.streamId, a.deviceId);
}

int DoTopology(KVD_DEV* devp, unsigned long) {
  const auto& a = Args<KvdTopologyArgs>(devp);
  return kvdStreamOps.streamDevTopology(a.party1, a.party2, a.cnxType, a.mode);
}

int DoSignalStream(KVD_DEV* devp, unsigned long) {
  const auto a = Args<KvdSignalStreamArgs>(devp);
  unsigned char rec[kSignalRecBytes];
  if (unsigned long nc = kvdCopyFromUser(rec, UserPtr(a.sigRec), sizeof rec)) return static_cast<int>(nc);
  return kvdDeviceOps.handleSigCmd(a.streamId, a.signal, rec);
}

int DoSignalEvent(KVD_DEV* devp, unsigned long) {
  const auto& a = Args<KvdSignalEventArgs>(devp);
  devp->userCb->sigMask = 0;
  install_callback(&devp->userCb->signalCb, a.signalCb, &kvdProp.cbCount[kCntSignal]);
  devp->userCb->sigMask = a.mask;
  return 0;
}

int DoPacket(KVD_DEV* devp, unsigned long) {
  const auto a = Args<KvdPacketArgs>(devp);
  KVD_PKT_HDR hdr;
  long rc = CopyPacket(devp, "DoPacket", a.hdr, a.length, &hdr);
  if (rc != 0) return static_cast<int>(rc);
  return kvdNetOps.packet(a.streamId, &hdr, a.length);
}

int DoTestMode(KVD_DEV* devp, unsigned long) {
  int n = Args<KvdTestModeArgs>(devp).n;
  if (n < 0) n = 0;
  if (n > kTestModeMaxUnits) n = kTestModeMaxUnits;
  unsigned long flags;
  local_irq_save(flags);
  auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(n * kTestModeUnitUs);
  while (std::chrono::steady_clock::now() < end) {
  }
  local_irq_restore(flags);
  return 0;
}

int DoAttachDevDev(KVD_DEV* devp, unsigned long) {
  const auto& a = Args<KvdDevDevArgs>(devp);
  return kvdDeviceOps.attachDevs(a.dev1, a.dev2);
}

int DoDetachDevDev(KVD_DEV* devp, unsigned long) {
  const auto& a = Args<KvdDevDevArgs>(devp);
  return kvdDeviceOps.detachDevs(a.dev1, a.dev2);
}

int DoProgramRingProfile(KVD_DEV* devp, unsigned long) {
  const auto a = Args<KvdRingProfileArgs>(devp);
  unsigned char rec[kRingProfileBytes];
  if (unsigned long nc = kvdCopyFromUser(rec, UserPtr(a.rec), sizeof rec)) return static_cast<int>(nc);
  return kvdToneOps.addRing(a.ring, a.profile, rec);
}

int DoProgramToneProfile(KVD_DEV* devp, unsigned long) {
  const auto a = Args<KvdToneProfileArgs>(devp);
  unsigned char rec[kToneProfileBytes];
  if (unsigned long nc = kvdCopyFromUser(rec, UserPtr(a.rec), sizeof rec)) return static_cast<int>(nc);
  return kvdToneOps.addTone(a.tone, rec);
}

int DoRedirectIngress(KVD_DEV* devp, unsigned long) {
  const auto& a = Args<KvdStreamCbArgs>(devp);
  if (!StreamOk(a.streamId)) return -1;
  install_callback(&devp->userCb->redirectCb[a.streamId], a.cb, &kvdProp.cbCount[kCntRedirect0 + a.streamId]);
  return 0;
}

int DoIsConnected(KVD_DEV*, unsigned long) {
  for (const auto& s : kvdProp.streams) {
    if (s.state == kStreamCreated) return 1;
  }
  return 0;
}

int DoIoDebugSetup(KVD_DEV*, unsigned long) { return -1; }

int DoWaitmsg(KVD_DEV* devp, unsigned long arg) {
  return kvdMsgDeliver(devp->userCb, &devp->msgArea, reinterpret_cast<void __user*>(arg));
}

int DoPlatformIo(KVD_DEV* devp, unsigned long) {
  const auto a = Args<KvdPlatformIoArgs>(devp);
  if (a.op == 0) {
    int16_t rec[2 * kFilterTaps];
    if (unsigned long nc = kvdCopyFromUser(rec, UserPtr(a.rec), sizeof rec)) return static_cast<int>(nc);
    memcpy(gFilters, rec, sizeof gFilters);
    return kvdDspFilterOps.configVoiceFilters(gFilters, gFilters + kFilterTaps);
  }
  if (a.op == 1) return static_cast<int>(kvdCopyToUser(UserPtr(a.rec), gFilters, sizeof gFilters));
  return -1;
}

int PlayCommon(KVD_DEV* devp, const char* name, bool first) {
  const auto a = Args<KvdPlayRtpArgs>(devp);
  KVD_PKT_HDR hdr;
  long rc = CopyPacket(devp, name, a.hdr, a.length, &hdr);
  if (rc != 0) return static_cast<int>(rc);
  int r = first ? kvdNetOps.playRtpFirstPkt(a.streamId, &hdr, a.length, a.clockMode)
                : kvdNetOps.playRtp(a.streamId, &hdr, a.length, a.clockMode);
  if (r != 0) {
    printk(first ? "%s: call of kvdDrvPlayRtpFirstPkt failed\n" : "%s: call of kvdDrvPlayRtp failed\n", name);
    return -1;
  }
  return 0;
}

int DoPlayRtpFirstPkt(KVD_DEV* devp, unsigned long) { return PlayCommon(devp, "DoPlayRtpFirstPkt", true); }
int DoPlayRtp(KVD_DEV* devp, unsigned long) { return PlayCommon(devp, "DoPlayRtp", false); }

int DoListenRtp(KVD_DEV* devp, unsigned long) {
  const auto& a = Args<KvdStreamCbArgs>(devp);
  if (!StreamOk(a.streamId)) {
    printk("DoListenRtp: bad stream %d\n", a.streamId);
    return -1;
  }
  install_callback(&devp->userCb->listenCb[a.streamId], a.cb, &kvdProp.cbCount[kCntListen0 + a.streamId]);
  return 0;
}

int DoWriteStream(KVD_DEV* devp, unsigned long) {
  const auto a = Args<KvdWriteStreamArgs>(devp);
  if (a.length < 0 || a.length > kMaxPacketBytes) {
    printk("ERROR: DoPacket - Packet discarded, size %d greater than max %d.\n", a.length, kMaxPacketBytes);
    return -1;
  }
  if (!GrowBuffer(devp, a.length > 0 ? a.length : 1)) {
    printk("ERROR: DoPacket - Unable to allocate receive buffer.\n");
    return -1;
  }
  if (unsigned long nc = kvdCopyFromUser(devp->buf, UserPtr(a.data), a.length)) return static_cast<int>(nc);
  if (kvdNetOps.writeStream(a.codec, a.streamId, devp->buf, a.length) != 0) {
    printk("DoWriteStream: call of kvdDrvWriteStream failed\n");
    return -1;
  }
  return 0;
}

int DoSetGVAD(KVD_DEV* devp, unsigned long) {
  const auto a = Args<KvdGvadArgs>(devp);
  int16_t rec[kGvadRecBytes / 2];
  if (unsigned long nc = kvdCopyFromUser(rec, UserPtr(a.rec), sizeof rec)) return static_cast<int>(nc);
  for (int i = 0; i < kGvadScaledValues; ++i) rec[i] = static_cast<int16_t>(rec[i] * 256);
  kvdVadOps.gvadSet(rec);
  return 0;
}

int DoQueryGVAD(KVD_DEV* devp, unsigned long) {
  const auto a = Args<KvdGvadArgs>(devp);
  int16_t rec[kGvadRecBytes / 2];
  kvdVadOps.gvadGet(rec);
  for (int i = 0; i < kGvadScaledValues; ++i) rec[i] = static_cast<int16_t>(rec[i] / 256);
  return static_cast<int>(kvdCopyToUser(UserPtr(a.rec), rec, sizeof rec));
}

#define KVD_ROW(nr, fn, rec) {nr, fn, #fn, rec}

int endpoint_open(struct inode* inode, struct file* filp) {
  if (kvdDebugTrace) printk("kvd: %s: called minor:%d\n", "endpoint_open", iminor(inode));
  unsigned long flags;
  local_irq_save(flags);
  bool refused = kvdOpenCount >= kMaxOpens;
  if (!refused) ++kvdOpenCount;
  local_irq_restore(flags);
  if (refused) return -1;
  auto undo = [] {
    unsigned long f;
    local_irq_save(f);
    --kvdOpenCount;
    local_irq_restore(f);
  };
  auto* devp = static_cast<KVD_DEV*>(kmalloc(sizeof(KVD_DEV), GFP_KERNEL));
  if (devp == nullptr) {
    printk("endpoint_open: malloc of KVD_DEV failed\n");
    undo();
    return -ENOMEM;
  }
  devp->userCb = findFreeUserCb();
  if (devp->userCb == nullptr) {
    printk("endpoint_open: failed to find free user CB\n");
    kfree(devp);
    undo();
    return -ENOENT;
  }
  devp->bufSize = 0;
  devp->buf = nullptr;
  devp->active = 0;
  filp->private_data = devp;
  CadenceFollowOpens();
  return 0;
}

int endpoint_release(struct inode*, struct file* filp) {
  if (kvdDebugTrace) printk("kvd: %s: called\n", "endpoint_release");
  auto* devp = static_cast<KVD_DEV*>(filp->private_data);
  if (devp == nullptr) return 0;
  KVD_USER_CB* cb = devp->userCb;
  // Threads still waiting in this open are woken, and left, before its
  // records go.
  unsigned long flags;
  local_irq_save(flags);
  cb->closing = 1;
  int waiters = cb->waiters;
  local_irq_restore(flags);
  for (int i = 0; i < waiters; ++i) bosSemGive(&cb->sem);
  while (__atomic_load_n(&devp->active, __ATOMIC_ACQUIRE) != 0) sched_yield();
  bosMutexAcquire(&kvdCbMutex);
  local_irq_save(flags);
  release_callback(&cb->signalCb, &kvdProp.cbCount[kCntSignal]);
  release_callback(&cb->eventCb, &kvdProp.cbCount[kCntEvent]);
  release_callback(&cb->packetCb, &kvdProp.cbCount[kCntPacket]);
  for (int s = 0; s < kNumStreams; ++s) {
    release_callback(&cb->redirectCb[s], &kvdProp.cbCount[kCntRedirect0 + s]);
    release_callback(&cb->listenCb[s], &kvdProp.cbCount[kCntListen0 + s]);
  }
  kvdMsgFlushQueue(cb);
  cb->closing = 0;
  cb->waiters = 0;
  cb->sigMask = 0;
  cb->dropped = 0;
  cb->inUse = 0;
  bool last = --kvdOpenCount == 0;
  local_irq_restore(flags);
  bosMutexRelease(&kvdCbMutex);
  if (last) CadenceFollowOpens();
  kfree(devp->buf);
  kfree(devp);
  filp->private_data = nullptr;
  return 0;
}

// Counts a thread inside an open for the scope.
class ActiveScope {
 public:
  explicit ActiveScope(KVD_DEV* devp) : devp_(devp) { __atomic_add_fetch(&devp_->active, 1, __ATOMIC_ACQ_REL); }
  ~ActiveScope() { __atomic_sub_fetch(&devp_->active, 1, __ATOMIC_ACQ_REL); }
  ActiveScope(const ActiveScope&) = delete;
  ActiveScope& operator=(const ActiveScope&) = delete;

 private:
  KVD_DEV* devp_;
};

ssize_t endpoint_write(struct file* filp, const char __user* buf, size_t count, loff_t*) {
  ActiveScope scope(static_cast<KVD_DEV*>(filp->private_data));
  return kvdNetOps.write(0, buf, count);
}

int endpoint_ioctl(struct inode*, struct file* filp, unsigned int cmd, unsigned long arg) {
  if (cmd == kTermQuery) return -ENOTTY;
  unsigned nr = _IOC_NR(cmd);
  unsigned type = _IOC_TYPE(cmd);
  if (nr >= static_cast<unsigned>(kNumCommands) || type != kIoctlType) {
    printk("%s: BAD command=0x%x\n", kIoctlName, cmd);
    return -EINVAL;
  }
  const KVD_CMD_ROW* tblp = nullptr;
  for (int i = 0; i < kNumCommands; ++i) {
    if (lookupTable[i].nr == nr) {
      tblp = &lookupTable[i];
      break;
    }
  }
  if (tblp == nullptr) {
    printk("%s: NOT FOUND command=0x%x\n", kIoctlName, cmd);
    return -EINVAL;
  }
  auto* devp = static_cast<KVD_DEV*>(filp->private_data);
  ActiveScope scope(devp);
  if (kvdDebugTrace) printk("kvd: %s: %s (%d) called\n", kIoctlName, tblp->name, nr);
  if (tblp->copysize != 0) {
    if (tblp->copysize > sizeof(devp->parm_union)) {
      xchgAssertFailed("tblp->copysize <= sizeof(devp->parm_union)", "kvddriver", 489);
    }
    unsigned long nc = kvdCopyFromUser(devp->parm_union.bytes, reinterpret_cast<void __user*>(arg), tblp->copysize);
    if (nc != 0) {
      if (kvdDebugTrace) {
        printk("kvd: %s: %s (%d) FAILED copy_from_user status=%d\n", kIoctlName, tblp->name, nr,
               static_cast<int>(nc));
      }
      return static_cast<int>(nc);
    }
  }
  int rc = tblp->handler(devp, arg);
  if (kvdDebugTrace) printk("kvd: %s: %s (%d) returned %d\n", kIoctlName, tblp->name, nr, rc);
  return rc;
}

}  // namespace

extern "C" {

int kvdOpenCount;
BOS_MUTEX kvdCbMutex;

const KVD_CMD_ROW lookupTable[] = {
    KVD_ROW(kCmdStartup, DoStartup, sizeof(KvdStartupArgs)),
    KVD_ROW(kCmdSetDevice, DoSetDevice, sizeof(KvdDevParmArgs)),
    KVD_ROW(kCmdQueryDevice, DoQueryDevice, sizeof(KvdDevParmArgs)),
    KVD_ROW(kCmdQueryStream, DoQueryStream, sizeof(KvdDevParmArgs)),
    KVD_ROW(kCmdCreateStream, DoCreateStream, sizeof(KvdCreateStreamArgs)),
    KVD_ROW(kCmdModifyStream, DoModifyStream, sizeof(KvdModifyStreamArgs)),
    KVD_ROW(kCmdDeleteStream, DoDeleteStream, 0),
    KVD_ROW(kCmdAttachDevice, DoAttachDevice, sizeof(KvdDevStreamArgs)),
    KVD_ROW(kCmdDetachDevice, DoDetachDevice, sizeof(KvdDevStreamArgs)),
    KVD_ROW(kCmdTopology, DoTopology, sizeof(KvdTopologyArgs)),
    KVD_ROW(kCmdSignalStream, DoSignalStream, sizeof(KvdSignalStreamArgs)),
    KVD_ROW(kCmdSignalEvent, DoSignalEvent, sizeof(KvdSignalEventArgs)),
    KVD_ROW(kCmdPacket, DoPacket, sizeof(KvdPacketArgs)),
    KVD_ROW(kCmdTestMode, DoTestMode, sizeof(KvdTestModeArgs)),
    KVD_ROW(kCmdAttachDevDev, DoAttachDevDev, sizeof(KvdDevDevArgs)),
    KVD_ROW(kCmdDetachDevDev, DoDetachDevDev, sizeof(KvdDevDevArgs)),
    KVD_ROW(kCmdProgramRingProfile, DoProgramRingProfile, sizeof(KvdRingProfileArgs)),
    KVD_ROW(kCmdProgramToneProfile, DoProgramToneProfile, sizeof(KvdToneProfileArgs)),
    KVD_ROW(kCmdRedirectIngress, DoRedirectIngress, sizeof(KvdStreamCbArgs)),
    KVD_ROW(kCmdIsConnected, DoIsConnected, 0),
    KVD_ROW(kCmdIoDebugSetup, DoIoDebugSetup, sizeof(KvdIoDebugArgs)),
    KVD_ROW(kCmdWaitmsg, DoWaitmsg, 0),
    KVD_ROW(kCmdPlatformIo, DoPlatformIo, sizeof(KvdPlatformIoArgs)),
    KVD_ROW(kCmdPlayRtpFirstPkt, DoPlayRtpFirstPkt, sizeof(KvdPlayRtpArgs)),
    KVD_ROW(kCmdPlayRtp, DoPlayRtp, sizeof(KvdPlayRtpArgs)),
    KVD_ROW(kCmdListenRtp, DoListenRtp, sizeof(KvdStreamCbArgs)),
    KVD_ROW(kCmdWriteStream, DoWriteStream, sizeof(KvdWriteStreamArgs)),
    KVD_ROW(kCmdSetGVAD, DoSetGVAD, sizeof(KvdGvadArgs)),
    KVD_ROW(kCmdQueryGVAD, DoQueryGVAD, sizeof(KvdGvadArgs)),
};
static_assert(sizeof(lookupTable) / sizeof(lookupTable[0]) == kNumCommands);

const struct file_operations kvdFops = {
    .write = endpoint_write,
    .ioctl = endpoint_ioctl,
    .open = endpoint_open,
    .release = endpoint_release,
};

void install_callback(UserAddr* slot, UserAddr value, int32_t* counter) {
  bosMutexAcquire(&kvdCbMutex);
  unsigned long flags;
  local_irq_save(flags);
  if (value != 0 && *slot == 0) ++*counter;
  if (value == 0 && *slot != 0 && *counter > 0) --*counter;
  *slot = value;
  local_irq_restore(flags);
  bosMutexRelease(&kvdCbMutex);
}

void release_callback(UserAddr* slot, int32_t* counter) {
  if (*slot != 0 && *counter > 0) --*counter;
  *slot = 0;
}

void kvdResetVoiceFilters() {
  memcpy(gFilters, dspDacFilterCoeffs, sizeof dspDacFilterCoeffs);
  memcpy(gFilters + kFilterTaps, dspAdcFilterCoeffs, sizeof dspAdcFilterCoeffs);
}

KVD_USER_CB* findFreeUserCb() {
  bosMutexAcquire(&kvdCbMutex);
  KVD_USER_CB* found = nullptr;
  for (auto& cb : kvdProp.userCb) {
    if (cb.inUse == 0) {
      cb.inUse = 1;
      found = &cb;
      break;
    }
  }
  bosMutexRelease(&kvdCbMutex);
  return found;
}

}  // extern "C"

}  // namespace kvd
