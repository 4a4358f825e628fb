// kvd: the endpoint driver. Module entry and exit, the start-up order, the
// property block's initial values and the /proc/sys/kvd tree.
#include "kvd/dspcmds/dspcmds.h"
#include "kvd/framework/halshim/halshim.h"
#include "kvd/framework/vr02/lhapi_vr02.h"
#include "kvd/hal/audio/halAudio.h"
#include "kvd/halaudio/halaudio_board.h"
#include "kvd/kvd_ops_default.h"
#include "kvd/kvdcmd/kvdcmd.h"
#include "kvd/kvddriver/kvddriver.h"
#include "kvd/kvdmsg/kvdmsg.h"
#include "kvd/uapi/kvd.h"
#include "kvd/kvdprop/kvd_net_ops.h"
#include "kvd/kvdprop/kvd_srtp_ops.h"
#include "kvd/stream/stream.h"
#include "kvd/tone/tone.h"
#include "kvd/xchg_common/bos/generic/bosApp.h"

using namespace kvd;

namespace {

// Set at load time and only readable afterwards (mode 0444). kvd_init accepts just 0 and 1.
short isVideoSupported = 0;
module_param(isVideoSupported, short, 0444);
MODULE_PARM_DESC(isVideoSupported, "Video Supported Configuration Option");

constexpr int kSysctlDir = 102;

// Null until kvddrvStartup has registered the tree, which is how kvddrvCleanup knows whether there
// is one to remove.
ctl_table_header* gSysctl;

// Device parameter defaults of an audio device (number, value).
constexpr int32_t kAudioDefaults[][2] = {{8, 1}, {19, 1}, {20, 1}, {21, 1}, {22, 22}, {10, 6}, {34, 1}, {33, 0}};

bool StreamActive(int s) { return kvdProp.streams[s].vhdMode == kVhdModeActive; }

// The answer arrives as an event that hdspEvntCb stores in kvdProp. The return code is dropped, so
// after a failed request the entry shows the numbers from before.
void RtpStatsRefresh(int s, int reset) { hdspGetRtpStats(kvdProp.streams[s].netVhd, reset); }

int ClearOnWrite(ctl_table* ctl, int write, struct file* filp, void __user* buffer, size_t* lenp, loff_t* ppos) {
  int rc = proc_dointvec(ctl, write, filp, buffer, lenp, ppos);
  // The written numbers are parsed and stored first, then wiped: any accepted write, whatever its
  // value, zeroes the entire entry. A refused write does not reach the wipe.
  if (write && rc == 0) memset(ctl->data, 0, ctl->maxlen);
  return rc;
}

int RtpStats(ctl_table* ctl, int write, struct file* filp, void __user* buffer, size_t* lenp, loff_t* ppos) {
  // A long read comes in several calls with a growing offset. Only the first asks the DSP, so one
  // listing is not refreshed halfway through. On a write the flag is passed along as the reset
  // request.
  if (write || *ppos == 0) {
    for (int s = 0; s < kNumStreams; ++s) {
      if (StreamActive(s)) RtpStatsRefresh(s, write);
    }
  }
  return proc_dointvec(ctl, write, filp, buffer, lenp, ppos);
}

int VidRtpStats(ctl_table* ctl, int write, struct file* filp, void __user* buffer, size_t* lenp, loff_t* ppos) {
  if ((write || *ppos == 0) && StreamActive(kVideoStream)) RtpStatsRefresh(kVideoStream, write);
  return proc_dointvec(ctl, write, filp, buffer, lenp, ppos);
}

int PerfSummary(ctl_table* ctl, int write, struct file* filp, void __user* buffer, size_t* lenp, loff_t* ppos) {
  if (*ppos == 0) {
    for (int s = 0; s < kNumStreams; ++s) {
      // Always 0 for reset: looking at the summary must not clear the counters that the rtpstats
      // entries show.
      if (StreamActive(s)) RtpStatsRefresh(s, 0);
    }
    if (StreamActive(kVideoStream)) RtpStatsRefresh(kVideoStream, 0);
    // The RTP words are filled by the events requested above, but the echo words have to be
    // fetched by this call before the entry is printed.
    hdspUpdateEcanStats();
  }
  return proc_dointvec(ctl, write, filp, buffer, lenp, ppos);
}

int DspUsage(ctl_table* ctl, int write, struct file* filp, void __user* buffer, size_t* lenp, loff_t* ppos) {
  // All five vr02 entries share this handler, so reading any one of them asks for a new load
  // report, and writing any one asks for a reset.
  if (write || *ppos == 0) hdspUpdateDspIcpState(write);
  return proc_dointvec(ctl, write, filp, buffer, lenp, ppos);
}

// The length comes from sizeof(var), so the argument decides how much an entry shows:
// kvdProp.rtpStats lists every row, kvdProp.rtpStats[kVideoStream] one. The data must consist of
// ints, since proc_dointvec handles it as such.
#define KVD_INT(nr, name, var, perm, handler) \
  {.ctl_name = nr, .procname = name, .data = &(var), .maxlen = sizeof(var), .mode = perm, .proc_handler = handler}

ctl_table gIngressBufs[] = {
    KVD_INT(1, "buf_size", kvdMsgBufStats.bufSize, 0644, proc_dointvec),
    KVD_INT(2, "num_bufs", kvdMsgBufStats.numBufs, 0644, proc_dointvec),
    KVD_INT(3, "num_free", kvdMsgBufStats.numFree, 0644, proc_dointvec),
    KVD_INT(4, "low_water", kvdMsgBufStats.lowWater, 0644, proc_dointvec),
    KVD_INT(5, "num_failed_allocs", kvdMsgBufStats.numFailedAllocs, 0644, proc_dointvec),
    KVD_INT(6, "buf_size_hdr", kvdMsgHdrStats.bufSize, 0644, proc_dointvec),
    KVD_INT(7, "num_bufs_hdr", kvdMsgHdrStats.numBufs, 0644, proc_dointvec),
    KVD_INT(8, "num_free_hdr", kvdMsgHdrStats.numFree, 0644, proc_dointvec),
    KVD_INT(9, "low_water_hdr", kvdMsgHdrStats.lowWater, 0644, proc_dointvec),
    KVD_INT(10, "num_failed_allocs_hdr", kvdMsgHdrStats.numFailedAllocs, 0644, proc_dointvec),
    {},
};

// The single entries and "summary" look at the same words, in the order IcpLoad stores them:
// minimum, maximum, average, current.
ctl_table gVr02[] = {
    KVD_INT(1, "minCount", kvdProp.dspUsage[0], 0644, DspUsage),
    KVD_INT(2, "maxCount", kvdProp.dspUsage[1], 0644, DspUsage),
    KVD_INT(3, "avgCount", kvdProp.dspUsage[2], 0644, DspUsage),
    KVD_INT(4, "currCount", kvdProp.dspUsage[3], 0644, DspUsage),
    KVD_INT(5, "summary", kvdProp.dspUsage, 0644, DspUsage),
    {},
};

// An entry with a child is a directory, which gives paths such as dspUsage/vr02/minCount. The
// empty entry ends each table and must stay last.
ctl_table gDspUsage[] = {
    {.ctl_name = 1, .procname = "vr02", .mode = 0555, .child = gVr02},
    {},
};

// The handler decides what an access does: proc_dointvec shows or stores the memory as it is,
// ClearOnWrite zeroes it on a write, and the others ask the DSP first. The tables are static
// because the kernel goes on using them until they are unregistered.
ctl_table gKvdTable[] = {
    KVD_INT(1, "pvestate", kvdProp.pveState, 0644, proc_dointvec),
    KVD_INT(2, "pvestats", kvdProp.pveStats, 0644, ClearOnWrite),
    KVD_INT(3, "rtpstats", kvdProp.rtpStats, 0644, RtpStats),
    KVD_INT(4, "vidstats", kvdProp.vidStats, 0644, ClearOnWrite),
    KVD_INT(5, "vidstate", kvdProp.vidState, 0644, proc_dointvec),
    KVD_INT(6, "audsyncinfo", kvdProp.audSync, 0644, proc_dointvec),
    KVD_INT(7, "vidsyncinfo", kvdProp.vidSync, 0644, proc_dointvec),
    KVD_INT(8, "vidrtpstats", kvdProp.rtpStats[kVideoStream], 0644, VidRtpStats),
    KVD_INT(9, "perfsummary", kvdProp.perfSummary, 0644, PerfSummary),
    {.ctl_name = 10, .procname = "ingress-bufs", .mode = 0555, .child = gIngressBufs},
    {.ctl_name = 11, .procname = "dspUsage", .mode = 0555, .child = gDspUsage},
    KVD_INT(12, "callbacks", kvdProp.cbCount, 0444, proc_dointvec),
    KVD_INT(13, "netstats", kvdProp.netStats, 0644, proc_dointvec),
    KVD_INT(100, "debug-trace", kvdDebugTrace, 0644, proc_dointvec),
    {},
};

ctl_table gKvdRoot[] = {
    {.ctl_name = kSysctlDir, .procname = "kvd", .mode = 0555, .child = gKvdTable},
    {},
};

// How far the start got: a failed start and the exit undo just that much.
enum class Started { kNothing, kBos, kHdsp, kMsgQueues, kNet, kHal };
// Raised one step after each success. kvddrvCleanup compares with >=, so the enumerators must stay
// in start order, and a new stage belongs at its place in that order.
Started gStarted = Started::kNothing;

int kvddrvInitBeforeInterrupts() {
  // Wipes the whole property block, so anything kept in it has to be set after this call, as
  // kvd_init does with videoFlag.
  memset(&kvdProp, 0, sizeof kvdProp);
  int rc = static_cast<int>(bosInit());
  if (rc != 0) {
    printk("KVD: Failed to initialize BOS return error %i\n", rc);
    return rc;
  }
  gStarted = Started::kBos;
  if ((rc = hdspInit()) != 0) {
    printk("KVD: Failed to initialize Tonware with return code %i\n", rc);
    return rc;
  }
  gStarted = Started::kHdsp;
  if ((rc = kvdMsgQueueInit()) != 0) {
    printk("KVD: Failed to initialize message queues with return code %i\n", rc);
    return rc;
  }
  gStarted = Started::kMsgQueues;
  if ((rc = kvdNetOps.netInit()) != 0) {
    printk("KVD: Failed to initialize network layer with return code %i\n", rc);
    return rc;
  }
  gStarted = Started::kNet;
  kvdNetOps.writeInit();
  kvdProp.halHandle[0] = 0;
  kvdProp.halHandle[1] = 1;
  return 0;
}

void initKvdProp() {
  for (int s = 0; s < kNumStreams; ++s) {
    // The earlier memset left 0 here, which is a valid device number; -1 marks the slot as free,
    // and DigitRelay relies on that.
    kvdProp.attached[s][0] = -1;
    kvdProp.attached[s][1] = -1;
    initStreamParm(s, kvdProp.streamParm[s]);
    memset(kvdProp.rtpStats[s], 0, sizeof kvdProp.rtpStats[s]);
  }
  kvdSrtpOps.srtpReset();
  for (int d = 0; d < kNumDevices; ++d) {
    if (!kvdcmd_deviceIsAudio(d)) continue;
    for (const auto& p : kAudioDefaults) kvdcmd_setDeviceDefault(d, p[0], p[1]);
    kvdcmd_setGains(d, 0, 0);
  }
}

int kvddrvStartup() {
  int rc = hdspStartup();
  if (rc != 0) {
    printk("KVD: hdspStartup failed with return error %i\n", rc);
    return rc;
  }
  initKvdProp();
  topologyReset();
  // Registered last, so that the handlers find the streams already set up. A null result does not
  // fail the start: the driver then runs without its /proc tree.
  gSysctl = register_sysctl_table(gKvdRoot, 0);
  return 0;
}

int kvddrvCleanup() {
  // The co-processor thread the framework's start began.
  lhapiVR02MsgThrdTerm();
  // Only hdspShutdown's code is returned. Other failures are logged and the teardown goes on, so
  // that one bad step does not keep the rest running.
  int result = 0;
  if (gStarted >= Started::kMsgQueues) {
    int rc = kvdMsgQueueCleanup();
    if (rc != 0) printk("KVD: Failed to cleanup message queues with return code %i\n", rc);
  }
  if (gStarted >= Started::kNet) {
    int rc = kvdNetOps.netCleanup();
    if (rc != 0) printk("KVD: Failed to cleanup network layer with return code %i\n", rc);
  }
  if (gStarted >= Started::kHdsp) {
    result = hdspShutdown();
    // The module may stay mapped after unload: the framework is let go, so
    // that the next load starts it afresh.
    hapiTerm();
    if (result != 0) printk("KVD: Failed to cleanup HDSP layer with return code %i\n", result);
  }
  if (gStarted >= Started::kHal) halExit();
  if (gStarted >= Started::kBos) {
    bosTerm();
    bosCritSectTerm();
  }
  // The streams' SRTP sessions.
  if (kvdSrtpOps.srtpShutdown != nullptr) kvdSrtpOps.srtpShutdown();
  if (gSysctl != nullptr) unregister_sysctl_table(gSysctl);
  // Cleared together with the stage below, so that a repeated cleanup does not unregister the tree
  // or stop the layers twice.
  gSysctl = nullptr;
  gStarted = Started::kNothing;
  return result;
}

int __init kvd_init() {
  // These calls fill the hook tables and must come before the start-up below, which already calls
  // through kvdNetOps and kvdSrtpOps.
  kvdInstallDefaultOps();
  kvdcmdInstallOps();
  streamInstallOps();
  toneInstallOps();
  lhapiVR02Install();
  halSetVideoFrameFns(halVideoProcessIngress, halVideoProcessEgress);
  xchgAssertSetHandler(kvdAssertFailed);
  kvdResetVoiceFilters();
  printk(KERN_INFO "@(#)IMAGE_ID:Verivadu Dudoro ZOR 2.1 (built on May 30 2006 16:54:46)\n");
  int rc = register_chrdev(kKvdMajor, kKvdDevName, &kvdFops);
  // Returns directly and not through fail: nothing has been started yet, and the device number was
  // not obtained, so it must not be released.
  if (rc < 0) {
    printk("knl: Device major number registration (%i) failed with return code = %i\n", kKvdMajor, rc);
    return rc;
  }
  // A failed start stops what it started: nothing of the module may run on
  // once the loader lets it go.
  auto fail = [](int code) {
    kvddrvCleanup();
    unregister_chrdev(kKvdMajor, kKvdDevName);
    return code;
  };
  // The cast lets one comparison refuse negative values too: -1 becomes 65535.
  if (static_cast<unsigned short>(isVideoSupported) > 1) {
    printk(KERN_ERR "kvd: Failed to initialize Endpoint internals isVideoSupported not set\n");
    return fail(-EINVAL);
  }
  uint32_t sysCfg = isVideoSupported ? kSysCfgVoice | kSysCfgVideo : kSysCfgVoice;
  // The framework starts below, before halInit gives the DSP the word: its
  // resource manager starts the co-processor's thread by the video bit.
  systemConfig = sysCfg;
  if ((rc = kvddrvInitBeforeInterrupts()) != 0) {
    printk(KERN_ERR "kvd: Failed to initialize Endpoint internals, return code = %i\n", rc);
    return fail(rc);
  }
  kvdProp.videoFlag = static_cast<uint8_t>(isVideoSupported);
  printk(KERN_ERR "kvd: isVideoSupported = %u\n", static_cast<unsigned>(isVideoSupported));
  halShimConfigVideo(isVideoSupported);
  HalAudioExternalParams params{};
  // The external codec bit is added only when the board's parameters could not be read; the system
  // bits below are added in either case.
  if (halAudioExternalGetParams(&params) != 0) params.config |= kHalParamExtCodec;
  params.config |= sysCfg;
  if ((rc = halInit(&params)) != 0) {
    printk(KERN_ERR "kvd: halInit, rc = %i\n", rc);
    return fail(rc);
  }
  // From here on a failure must also undo halInit, which kvddrvCleanup does only at this stage.
  gStarted = Started::kHal;
  kvdOpenCount = 0;
  if ((rc = kvddrvStartup()) != 0) {
    printk(KERN_ERR "kvd: Failed to start Endpoint, return code = %i\n", rc);
    return fail(rc);
  }
  // The last step that can fail; by now every stage is up, so fail takes the whole driver down
  // again.
  if ((rc = static_cast<int>(bosMutexCreate("kvdcb", &kvdCbMutex))) != 0) {
    printk(KERN_ERR "kvd: Failed to create mutex for callback management\n");
    return fail(rc);
  }
  return 0;
}

void __exit kvd_exit() {
  // The callback mutex goes before the OS layer ends.
  bosMutexDestroy(&kvdCbMutex);
  // After a complete start the stage is kHal, so this undoes every layer. Its result is ignored
  // because a module exit cannot report failure.
  kvddrvCleanup();
  unregister_chrdev(kKvdMajor, kKvdDevName);
}

}  // namespace

module_init(kvd_init);
module_exit(kvd_exit);
// A licence string that is not GPL-compatible marks the kernel as tainted and keeps the module
// from using symbols exported for GPL modules only.
MODULE_LICENSE("Proprietary");
MODULE_DESCRIPTION("endpoint driver");
