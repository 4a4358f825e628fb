// Device commands.
#include "kvd/kvdcmd/kvdcmd.h"

#include "kvd/dspcmds/dspcmds.h"
#include "kvd/hdsp/hdsp.h"
#include "kvd/kvdprop/kvd_device_ops.h"
#include "kvd/kvdprop/kvd_echo_ops.h"
#include "kvd/kvdprop/kvd_tone_ops.h"
#include "kvd/stream/stream.h"

namespace kvd {

int32_t kvdToneLevel[kNumStreams][kToneSlots];

namespace {

BOS_CRITSECT gLookup;

bool InRange(int dev) { return dev >= 0 && dev < kNumDevices; }
bool AecOn() { return kvdEchoOps.echoAecIsEnabled() != 0; }
int Op(bool aec, int op) { return aec ? op + kEchoAecOps : op; }

// One echo register, set or read through the active or a named canceller.
int SetReg(bool aec, int index, int value) {
  uint16_t word = static_cast<uint16_t>(value);
  return kvdEchoOps.echoCmd(Op(aec, kEchoSetReg), index, &word);
}

// Parameter 3's formats.
bool WriteFormatOk(int32_t f) { return f == kWriteUlaw || f == kWriteAlaw || f == kWriteLinear16 || f == kWriteHifi; }

// Which device types a parameter needs: 0 audio, 1 video, -1 any, -2 none.
int NeededType(int parm) {
  if (parm >= 1 && parm <= 34) return kDevTypeAudio;
  if (parm == KVDPARM_VIDEO) return kDevTypeVideo;
  if (parm == KVDPARM_ANY) return -1;
  return -2;
}

bool TypeFits(int dev, int parm) {
  int need = NeededType(parm);
  return need == -1 || (need >= 0 && Device(dev).type == need);
}

int ReadInt(const void __user* p, int32_t* v) { return kvdCopyFromUser(v, p, sizeof *v) == 0 ? 0 : -1; }

// A register {index, value} record of parameters 13 and 27.
struct RegRec {
  uint16_t index;
  uint16_t value;
};

int LoadRegs(bool aec, const void __user* p, const char* failText) {
  uint8_t regs[kEchoRegBlockBytes];
  if (kvdCopyFromUser(regs, p, sizeof regs) != 0) {
    printk("%s", failText);
    return -2;
  }
  return kvdEchoOps.echoCmd(Op(aec, kEchoSetRegs), sizeof regs, regs);
}

int LoadReg1(bool aec, const void __user* p, const char* failText) {
  RegRec r;
  if (kvdCopyFromUser(&r, p, sizeof r) != 0) {
    printk("%s", failText);
    return -2;
  }
  return SetReg(aec, r.index, r.value);
}

// Parameters 9 to 13: the acoustic canceller.
int kvdcmd_setAecDev(int dev, int parm, const void __user* p) {
  int32_t v;
  if (ReadInt(p, &v) != 0) {
    printk("kvdcmd: Failed to read parameter (int) for set device command\n");
    return -2;
  }
  KVD_DEVICE& d = Device(dev);
  switch (parm) {
    case KVDPARM_AEC_ENABLE:
      kvdEchoOps.echoModeSwitch(v != 0 ? 1 : 0);
      return 0;
    case KVDPARM_AEC_REG28: {
      int rc = SetReg(true, 28, v * 16);
      if (rc == 0) d.aecReg28 = static_cast<uint16_t>(v);
      return rc;
    }
    case KVDPARM_AEC_REGS:
      return LoadRegs(true, p, "kvdcmd: Failed to copy AEC_REGS parameters\n");
    case KVDPARM_AEC_REG1:
      return LoadReg1(true, p, "kvdcmd: Failed to copy AEC_REG1 parameters\n");
    default:
      printk("kvdcmd_setAecDev:  unknown AEC parameter %d\n", parm);
      return -1;
  }
}

// Parameters 19 to 27: the line canceller.
int kvdcmd_setEcanDev(int dev, int parm, const void __user* p) {
  int32_t v;
  if (ReadInt(p, &v) != 0) {
    printk("kvdcmd: Failed to read AEC parameter (int)\n");
    return -2;
  }
  KVD_DEVICE& d = Device(dev);
  switch (parm) {
    case KVDPARM_ECAN_ENABLE:
      kvdEchoOps.echoProcessEnable(v);
      d.echoProcess = v;
      return 0;
    case KVDPARM_ECAN_NLP:
      kvdEchoOps.echoNlpEnable(v);
      d.nlp = v;
      return 0;
    case KVDPARM_ECAN_REG14: {
      int rc = SetReg(false, 14, v * 16);
      if (rc == 0) d.ecanReg14 = static_cast<uint16_t>(v);
      return rc;
    }
    case KVDPARM_ECAN_REGS:
      return LoadRegs(false, p, "kvdcmd: Failed to copy ECAN_REGS parameters\n");
    case KVDPARM_ECAN_REG1:
      return LoadReg1(false, p, "kvdcmd: Failed to read ECAN REG1 parameters\n");
    default:
      printk("setDev: unknown ParmId %d\n", parm);
      return -1;
  }
}

// The equaliser records as the caller gives them.
struct EquEnableRec {
  int32_t index;
  int32_t enable;
  int32_t mode;
};
struct EquOrderRec {
  int32_t index;
  uint16_t order;
  uint16_t pad;
};
struct EquCoeffRec {
  int32_t index;
  uint16_t count;
  uint16_t spare;
  int16_t coeffs[kEquMaxOrder];
};
static_assert(sizeof(EquEnableRec) == 12 && sizeof(EquOrderRec) == 8 && sizeof(EquCoeffRec) == 168);

// One block of coefficients to the line VHD.
struct EquBlockRec {
  uint16_t index;
  uint16_t first;
  int16_t coeffs[kEquBlock];
};
static_assert(sizeof(EquBlockRec) == 84);

bool EquIndexOk(int32_t index) {
  if (index >= 0 && index < kNumEqu) return true;
  printk("kvdcmd_setEquDev: equaliser index %d is out of range\n", index);
  return false;
}

int kvdcmd_setEquDev(int dev, int parm, const void __user* p) {
  KVD_DEVICE& d = Device(dev);
  const uint16_t vhd = kvdProp.lineVhd[dev];
  switch (parm) {
    case KVDPARM_EQU_FILTER_ENABLE: {
      EquEnableRec r;
      if (kvdCopyFromUser(&r, p, sizeof r) != 0) {
        printk("kvdcmd: Failed to read parameters for KVDPARM_EQU_FILTER_ENABLE\n");
        return -1;
      }
      if (!EquIndexOk(r.index)) return -1;
      uint16_t value = static_cast<uint16_t>((r.mode == 0 ? 0x200 : 0x100) + (r.enable == 1 ? 1 : 0));
      if (hdspSendCmd(vhd, kCmdEquEnable, HAPI_FORMAT_STD, static_cast<uint16_t>(r.index), value) != HAPISUCCESS) {
        printk("KVDPARM_EQU_FILTER_ENABLE: hdspSendCmd did not return HAPISUCCESS\n");
        return -1;
      }
      d.equ[r.index].enabled = (r.enable != 0 || r.mode != 0) ? 1 : 0;
      d.equ[r.index].mode = static_cast<uint16_t>(r.mode);
      return 0;
    }
    case KVDPARM_EQU_FILTER_ORDER: {
      EquOrderRec r;
      if (kvdCopyFromUser(&r, p, sizeof r) != 0) {
        printk("kvdcmd: Failed to read parameters for KVDPARM_EQU_FILTER_ORDER\n");
        return -1;
      }
      if (!EquIndexOk(r.index)) return -1;
      if (r.order > kEquMaxOrder) {
        printk("kvdcmd_setEquDev: (KVDPARM_EQU_FILTER_ORDER) filter order %d is out of range (> %d)\n", r.order,
               kEquMaxOrder);
        return -1;
      }
      uint16_t order = static_cast<uint16_t>(r.order + (r.order & 1));
      if (hdspSendCmd(vhd, kCmdEquOrder, HAPI_FORMAT_STD, static_cast<uint16_t>(r.index), order) != HAPISUCCESS) {
        printk("KVDPARM_EQU_FILTER_ORDER: hdspSendCmd did not return HAPISUCCESS\n");
        return -1;
      }
      d.equ[r.index].order = static_cast<int16_t>(order);
      return 0;
    }
    case KVDPARM_EQU_FILTER_COEFFS: {
      EquCoeffRec r;
      if (kvdCopyFromUser(&r, p, sizeof r) != 0) {
        printk("kvdcmd: Failed to read parameters for KVDPARM_EQU_FILTER_COEFFS\n");
        return -1;
      }
      if (!EquIndexOk(r.index)) return -1;
      if (r.count > kEquMaxOrder) {
        printk("kvdcmd_setEquDev: (KVDPARM_EQU_FILTER_COEFFS) filter order %d is out of range (> %d)\n", r.count,
               kEquMaxOrder);
        return -1;
      }
      KVD_EQU& e = d.equ[r.index];
      EquBlockRec b{static_cast<uint16_t>(r.index), 0, {}};
      memcpy(b.coeffs, r.coeffs, sizeof b.coeffs);
      if (hdspSendCmdData(vhd, kCmdEquCoeffs, HAPI_FORMAT_EXT, sizeof b, &b) != HAPISUCCESS) {
        printk("KVDPARM_EQU_FILTER_COEFFS: first hdspSendCmd did not return HAPISUCCESS\n");
        return -1;
      }
      memcpy(e.coeffs, b.coeffs, sizeof b.coeffs);
      if (r.count <= kEquBlock) return 0;
      b.first = kEquBlock;
      memset(b.coeffs, 0, sizeof b.coeffs);
      memcpy(b.coeffs, r.coeffs + kEquBlock, (r.count - kEquBlock) * sizeof(int16_t));
      if (hdspSendCmdData(vhd, kCmdEquCoeffs, HAPI_FORMAT_EXT, sizeof b, &b) != HAPISUCCESS) {
        printk("KVDPARM_EQU_FILTER_COEFFS: second hdspSendCmd did not return HAPISUCCESS\n");
        return -1;
      }
      memcpy(e.coeffs + kEquBlock, b.coeffs, sizeof b.coeffs);
      return 0;
    }
    default:
      printk("kvdcmd_setEquDev: Unknown equalization parameter %d\n", parm);
      return -1;
  }
}

// A gain in dB as Q8 to register 2 (receive) or 3 (transmit) of the
// active canceller; stored when the canceller took it.
int SetGain(int dev, int parm, int32_t db) {
  int rc = SetReg(AecOn(), kEchoRegGain + (parm == KVDPARM_TXGAIN ? 1 : 0), db * 256);
  if (rc != 0) return rc;
  (parm == KVDPARM_TXGAIN ? Device(dev).txGain : Device(dev).rxGain) = db;
  return 0;
}

// The parameters that take only the value.
int SetValue(int dev, int parm, int32_t v) {
  KVD_DEVICE& d = Device(dev);
  switch (parm) {
    case KVDPARM_RXGAIN:
    case KVDPARM_TXGAIN:
      return SetGain(dev, parm, v);
    case KVDPARM_WRITE_FORMAT:
      if (!WriteFormatOk(v)) return -1;
      DevWrite(dev).format = v;
      return 0;
    case KVDPARM_DSP_MODE:
      if (gShared == nullptr) return -1;  // no DSP to tell
      if (v != 0) {
        sharedDspModeControlSet(kDspModeBit);
      } else {
        sharedDspModeControlClear(kDspModeBit);
      }
      d.dspMode = v;
      return 0;
    case KVDPARM_EGRESS_TONE_MODE:
      return kvdcmd_setEgrToneMode(dev, v);
    case KVDPARM_NOISESUP_ENABLE:
      kvdEchoOps.echoNoiseSupEnable(v);
      d.noiseSup = v;
      return 0;
    default:
      printk("setDev: unknown ParmId %d\n", parm);
      return -1;
  }
}

// Copies a block the echo path fills to the caller.
int QueryBlock(int op, int bytes, void __user* out) {
  uint8_t buf[kAecCoeffBytes];
  memset(buf, 0, sizeof buf);
  int rc = kvdEchoOps.echoCmd(op, bytes, buf);
  if (rc != 0) return rc;
  return kvdCopyToUser(out, buf, static_cast<unsigned long>(bytes)) == 0 ? 0 : -1;
}

int QueryReg1(bool aec, void __user* p, const char* failText) {
  RegRec r;
  if (kvdCopyFromUser(&r.index, p, sizeof r.index) != 0) {
    printk("%s", failText);
    return -1;
  }
  uint16_t word = 0;
  int rc = kvdEchoOps.echoCmd(Op(aec, kEchoGetReg), r.index, &word);
  if (rc != 0) return rc;
  r.value = word;
  return kvdCopyToUser(p, &r, sizeof r) == 0 ? 0 : -1;
}

template <class T>
int Answer(void __user* p, const T& v) {
  return kvdCopyToUser(p, &v, sizeof v) == 0 ? 0 : -1;
}

bool StreamHasDevice(int stream) {
  int dev;
  return kvdcmd_streamId2DevId(stream, &dev) == 0;
}

bool IsRing(int sig) { return sig >= KVDSIG_CUSTOM_RING1 && sig <= KVDSIG_RING_LAST; }
bool IsTone(int sig) {
  return (sig >= KVDSIG_DTMF0 && sig <= KVDSIG_TONE_LAST) || (sig >= KVDSIG_TONE2_FIRST && sig <= KVDSIG_TONE2_LAST);
}

}  // namespace

int kvdSetDevice(int dev, int parm, void __user* value) {
  if (!kvdcmd_devValid(dev)) {
    printk("setDev: Invalid device ID\n");
    return -1;
  }
  if (!TypeFits(dev, parm)) return -1;
  int32_t v;
  if (ReadInt(value, &v) != 0) {
    printk("kvdcmd: Failed to read parameter (int) for set device command\n");
    return -1;
  }
  if (kvdDebugTrace) {
    printk("kvd: %s: parmId=%d 0x%x=%d\n", "kvdSetDevice", parm,
           static_cast<unsigned>(reinterpret_cast<uintptr_t>(value)), v);
  }
  if (parm >= KVDPARM_AEC_ENABLE && parm <= KVDPARM_AEC_REG1) return kvdcmd_setAecDev(dev, parm, value);
  if (parm >= KVDPARM_ECAN_ENABLE && parm <= KVDPARM_ECAN_REG1) return kvdcmd_setEcanDev(dev, parm, value);
  if (parm >= KVDPARM_EQU_FILTER_ENABLE && parm <= KVDPARM_EQU_FILTER_COEFFS) return kvdcmd_setEquDev(dev, parm, value);
  return SetValue(dev, parm, v);
}

int kvdQueryDevice(int dev, int parm, void __user* p) {
  if (!kvdcmd_devValid(dev)) {
    printk("kvdQueryDevice invalid device id %d parmId %d \n", dev, parm);
    return -1;
  }
  if (!TypeFits(dev, parm)) {
    printk("kvdQueryDevice mismatched device id %d parmId %d \n", dev, parm);
    return -1;
  }
  const KVD_DEVICE& d = Device(dev);
  switch (parm) {
    case KVDPARM_RXGAIN:
      return Answer(p, d.rxGain);
    case KVDPARM_TXGAIN:
      return Answer(p, d.txGain);
    case KVDPARM_WRITE_FORMAT:
      return Answer(p, DevWrite(dev).format);
    case KVDPARM_DSP_MODE:
      return Answer(p, d.dspMode);
    case KVDPARM_AEC_ENABLE:
      return Answer(p, static_cast<int32_t>(AecOn() ? 1 : 0));
    case KVDPARM_AEC_REG28:
      return Answer(p, static_cast<int32_t>(d.aecReg28));
    case KVDPARM_ECAN_REG14:
      return Answer(p, static_cast<int32_t>(d.ecanReg14));
    case KVDPARM_AEC_REGS:
      return QueryBlock(Op(true, kEchoGetRegs), kEchoRegBlockBytes, p);
    case KVDPARM_ECAN_REGS:
      return QueryBlock(Op(false, kEchoGetRegs), kEchoRegBlockBytes, p);
    case KVDPARM_AEC_REG1:
      return QueryReg1(true, p, "kvdQueryDevice: Failed to read reg1->index for KVDPARM_AEC_REG1\n");
    case KVDPARM_ECAN_REG1:
      return QueryReg1(false, p, "kvdQueryDevice: Failed to read reg1->index for KVDPARM_ECAN_REG1\n");
    case KVDPARM_AEC_COEFFS:
      return QueryBlock(Op(true, kEchoGetCoeffs), kAecCoeffBytes, p);
    case KVDPARM_AEC_STATE:
      return QueryBlock(Op(true, kEchoGetState), kEchoStateBytes, p);
    case KVDPARM_ECAN_STATE:
      return QueryBlock(Op(false, kEchoGetState), kEchoStateBytes, p);
    case KVDPARM_ECAN_COEFFS:
      return QueryBlock(Op(false, kEchoGetCoeffs), kEcanStateBytes, p);
    case KVDPARM_ECAN_ENABLE:
      return Answer(p, d.echoProcess);
    case KVDPARM_FLAG20:
      return Answer(p, d.flag20);
    case KVDPARM_ECAN_NLP:
      return Answer(p, d.nlp);
    case KVDPARM_EQU_FILTER_ENABLE: {
      int32_t out[kNumEqu][3];
      for (int i = 0; i < kNumEqu; ++i) {
        out[i][0] = i;
        out[i][1] = d.equ[i].enabled;
        out[i][2] = d.equ[i].mode;
      }
      if (Answer(p, out) != 0) {
        printk("kvdQueryDevice: Failed KVDPARM_EQU_FILTER_ENABLE\n");
        return -1;
      }
      return 0;
    }
    case KVDPARM_EQU_FILTER_ORDER: {
      EquOrderRec out[kNumEqu];
      for (int i = 0; i < kNumEqu; ++i) out[i] = {i, static_cast<uint16_t>(d.equ[i].order), 0};
      return Answer(p, out);
    }
    case KVDPARM_EQU_FILTER_COEFFS: {
      EquCoeffRec out[kNumEqu];
      for (int i = 0; i < kNumEqu; ++i) {
        out[i] = {i, static_cast<uint16_t>(d.equ[i].order), 0, {}};
        memcpy(out[i].coeffs, d.equ[i].coeffs, sizeof out[i].coeffs);
      }
      static_assert(sizeof out == 336);
      return Answer(p, out);
    }
    case KVDPARM_EGRESS_TONE_MODE:
      return Answer(p, d.egrToneMode);
    case KVDPARM_NOISESUP_ENABLE:
      return Answer(p, d.noiseSup);
    default:
      return -1;
  }
}

int kvdcmd_attachDevs(int dev1, int dev2) {
  if (kvdDebugTrace) printk("kvd: %s: devId1=%d devId2=%d\n", "kvdcmd_attachDevs", dev1, dev2);
  if (!kvdcmd_devValid(dev1) || !kvdcmd_devValid(dev2) || Device(dev1).type != Device(dev2).type) {
    printk("ERROR: kvdcmd_attachDevs - deviceId's (%d, %d) not same type!\n", dev1, dev2);
    return -1;
  }
  if (kvdSBconnect(kvdDevParty(dev1), kPartyDevice, kvdDevParty(dev2), kPartyDevice, kSbBothWays) != 0) {
    printk("kvdcmd_attachDevs: ERROR attaching devices %d and %d\n", dev1, dev2);
    return -1;
  }
  modCnx(kCnxDevDev, 1, dev1, dev2);
  modCnx(kCnxDevDev, 1, dev2, dev1);
  return 0;
}

int kvdcmd_detachDevs(int dev1, int dev2) {
  if (kvdDebugTrace) printk("kvd: %s: devId1=%d devId2=%d\n", "kvdcmd_detachDevs", dev1, dev2);
  if (!kvdcmd_devValid(dev1) || !kvdcmd_devValid(dev2) || Device(dev1).type != Device(dev2).type) return -1;
  bool any = false;
  const int pairs[2][2] = {{dev1, dev2}, {dev2, dev1}};
  for (const auto& pr : pairs) {
    if (!queryCnx(kCnxDevDev, pr[0], pr[1])) continue;
    any = true;
    if (kvdSBdisconnect(kvdDevParty(pr[0]), kPartyDevice, kvdDevParty(pr[1]), kPartyDevice, kSbOneWay) != 0) {
      printk("kvdcmd_detachDevs: ERROR detaching devices: src %d and dst %d\n", pr[0], pr[1]);
      return -1;
    }
    modCnx(kCnxDevDev, 0, pr[0], pr[1]);
  }
  if (!any) {
    printk("kvdcmd_detachDevs: failed because dev %d and dev %d are not attached\n", dev1, dev2);
    return -1;
  }
  return 0;
}

int kvdcmd_handleSigCmd(int stream, int signal, const void* sigRec) {
  if (kvdDebugTrace) printk("kvd: %s: streamId=%d sig=%d\n", "kvdcmd_handleSigCmd", stream, signal);
  if (!streamIdValid(stream) || !kvdIsVoiceStream(stream)) {
    printk("kvdcmd_handleSigCmd: Invalid voice streadId (%d)\n", stream);
    return -1;
  }
  KVD_SIG_REC r;
  memcpy(&r, sigRec, sizeof r);
  if (signal >= KVDSIG_NTE_FIRST && signal <= KVDSIG_NTE_LAST) {
    unsigned event = static_cast<unsigned>(signal) & 0xFF;
    printk("kvdcmd_handleSigCmd: sending NTE event %u\n", event);
    hdspSendCmd(kvdProp.streams[stream].netVhd, kCmdNamedEvent, HAPI_FORMAT_STD, 0, static_cast<uint16_t>(event));
    return 0;
  }
  // A slot beyond the three (and not "all") is refused here: it indexes the
  // remembered levels.
  if (r.slot < 0 || r.slot > kAllSlots) {
    printk("kvdcmd_handleSigCmd: invalid slot number %d\n", r.slot);
    return -1;
  }
  if (r.op == kSigOpVolume) {
    int32_t level = r.level > 0 ? 0 : r.level;
    int rc = kvdToneOps.toneVol(stream, level, r.slot);
    if (r.slot == kAllSlots) {
      for (auto& l : kvdToneLevel[stream]) l = level;
    } else {
      kvdToneLevel[stream][r.slot] = level;
    }
    return rc;
  }
  if (r.op == kSigOpStop) {
    if (signal >= KVDSIG_CUSTOM_RING1 && signal <= kStopRingLast) {
      signal = KVDSIG_RINGSTOP;
    } else if (signal != KVDSIG_STOP_KEEP) {
      signal = KVDSIG_NOTONE;
    }
  } else if (r.op != kSigOpStart) {
    printk("kvdcmd_handleSigCmd: error, unknown sig %d\n", signal);
    return -1;
  }
  if (r.dir == kSigDirBoth && !StreamHasDevice(stream)) {
    printk("kvdcmd_handleSigCmd: stream %d not connected to device\n", stream);
    return -1;
  }
  if (kvdToneOps.ringCadenceActive(stream, r.slot) && signal != KVDSIG_RINGSTOP &&
      !(signal >= KVDSIG_CUSTOM_RING1 && signal <= kCadenceKeepLast)) {
    kvdToneOps.setLaudRing(stream, KVDSIG_RINGSTOP, 0, r.slot, 0, 1);
  }
  if (signal == KVDSIG_NOTONE) return kvdToneOps.stopTone(stream, r.slot, r.dir);
  if (signal == KVDSIG_RINGSTOP) return kvdToneOps.setLaudRing(stream, KVDSIG_RINGSTOP, r.a, r.slot, 0, 0);
  if (IsTone(signal)) return kvdToneOps.genTone(stream, signal, r.dir, r.a, r.b, r.level, r.slot, r.flag);
  if (IsRing(signal)) {
    switch (r.dir) {
      case kSigDirEgress:
        return kvdToneOps.setLaudRing(stream, signal, r.a, r.slot, r.level, 0);
      case kSigDirIngress:
        printk("KVDSIG_callprogress: KVDSIGDIR_INGRESS not supported\n");
        return 0;
      default:
        printk("KVDSIG_callprogress: KVDSIGDIR_BOTH not supported\n");
        return 0;
    }
  }
  printk("kvdcmd_handleSigCmd: error, unknown sig %d\n", signal);
  return -1;
}

int kvdcmd_setEgrToneMode(int dev, int mode) {
  if (kvdDebugTrace) printk("kvd: %s: devId=%d mode=%d\n", "kvdcmd_setEgrToneMode", dev, mode);
  KVD_DEVICE& d = Device(dev);
  if (mode != d.egrToneMode) {
    if (mode == kEgrToneOff) kvdcmd_setAecEcanCallsetup(dev, 0);
    if (mode == kEgrToneOn) kvdcmd_setAecEcanCallsetup(dev, 1);
  }
  d.egrToneMode = mode;
  return 0;
}

void kvdcmd_setStreamEgrToneMode(int stream, int on) {
  int list[kNumDevices];
  if (kvdcmd_streamId2DevIdLst(stream, list) != 0) return;
  for (int dev : list) {
    if (dev >= 0 && Device(dev).egrToneMode == kEgrToneAuto) kvdcmd_setAecEcanCallsetup(dev, on);
  }
}

int kvdcmd_setAecEcanCallsetup(int, int on) {
  const bool aec = AecOn();
  uint16_t word = 0;
  if (kvdEchoOps.echoCmd(Op(aec, kEchoGetReg), kEchoRegOptions, &word) != 0) {
    printk("kvd: Failed to get aec/ecan options\n");
    return 255;
  }
  word = static_cast<uint16_t>(on ? word | kEchoCallSetupBits : word & ~kEchoCallSetupBits);
  if (kvdEchoOps.echoCmd(Op(aec, kEchoSetReg), kEchoRegOptions, &word) != 0) {
    printk("kvd: Failed to set egress tone present mode\n");
    return 255;
  }
  return 0;
}

void kvdcmd_setDevEnable(int, int) {}

void kvdcmd_devInstall(int dev, int type, int handle, int connected) {
  if (!InRange(dev)) return;
  KVD_DEVICE& d = Device(dev);
  d.type = type;
  d.handle = handle;
  d.connected = connected;
}

bool kvdcmd_devValid(int dev) { return InRange(dev) && Device(dev).handle != kNoDevice; }

int kvdcmd_setDeviceDefault(int dev, int parm, int32_t value) {
  if (!kvdcmd_devValid(dev)) return -1;
  KVD_DEVICE& d = Device(dev);
  switch (parm) {
    case KVDPARM_ECAN_ENABLE:
      d.echoProcess = value;
      return 0;
    case KVDPARM_FLAG20:
      d.flag20 = value;
      return 0;
    case KVDPARM_ECAN_NLP:
      d.nlp = value;
      return 0;
    case KVDPARM_AEC_REG28:
      d.aecReg28 = static_cast<uint16_t>(value);
      return 0;
    case KVDPARM_ECAN_REG14:
      d.ecanReg14 = static_cast<uint16_t>(value);
      return 0;
    case KVDPARM_DSP_MODE:
      d.dspMode = value;
      return 0;
    case KVDPARM_NOISESUP_ENABLE:
      d.noiseSup = value;
      return 0;
    case KVDPARM_EGRESS_TONE_MODE:
      d.egrToneMode = value;
      return 0;
    default:
      return SetValue(dev, parm, value);
  }
}

int kvdcmd_setGains(int dev, int rxDb, int txDb) {
  if (!kvdcmd_devValid(dev)) return -1;
  int rc = SetGain(dev, KVDPARM_RXGAIN, rxDb);
  int rc2 = SetGain(dev, KVDPARM_TXGAIN, txDb);
  return rc != 0 ? rc : rc2;
}

int kvdcmd_vhdHdl2StreamId(uint16_t vhd, int* streamId) {
  bosCritSectEnter(&gLookup);
  int found = -1;
  for (int s = 0; s < kNumStreams && found < 0; ++s) {
    if (kvdProp.slots[s].present && kvdProp.streams[s].netVhd == vhd) found = s;
  }
  bosCritSectLeave(&gLookup);
  *streamId = found;
  return found < 0 ? -1 : 0;
}

int kvdcmd_streamId2DevId(int stream, int* dev) {
  *dev = -1;
  if (stream < 0 || stream >= kNumStreams) return -1;
  bosCritSectEnter(&gLookup);
  for (int d : kvdProp.attached[stream]) {
    if (d >= 0) {
      *dev = d;
      break;
    }
  }
  bosCritSectLeave(&gLookup);
  return *dev < 0 ? -1 : 0;
}

int kvdcmd_vhdHdl2DevId(uint16_t vhd, int* dev) {
  bosCritSectEnter(&gLookup);
  *dev = -1;
  for (int d = 0; d < kNumDevices && *dev < 0; ++d) {
    if (kvdcmd_devValid(d) && kvdDevParty(d) == vhd) *dev = d;
  }
  bosCritSectLeave(&gLookup);
  return *dev < 0 ? -1 : 0;
}

void initDevIdLst(int devIdLst[kNumDevices]) {
  for (int i = 0; i < kNumDevices; ++i) devIdLst[i] = -1;
}

int kvdcmd_streamId2DevIdLst(int stream, int devIdLst[kNumDevices]) {
  if (devIdLst == nullptr) xchgAssertFailed("NULL != devIdLst", "kvdcmd", __LINE__);
  initDevIdLst(devIdLst);
  if (stream < 0 || stream >= kNumStreams) return -1;
  bosCritSectEnter(&gLookup);
  int n = 0;
  for (int d : kvdProp.attached[stream]) {
    if (d >= 0) devIdLst[n++] = d;
  }
  bosCritSectLeave(&gLookup);
  return n == 0 ? -1 : 0;
}

int kvdcmd_nvhdpValid(int stream) {
  int dev;
  return streamIdValid(stream) && kvdcmd_streamId2DevId(stream, &dev) == 0 ? 1 : 0;
}

int kvdcmd_deviceIsAudio(int dev) { return kvdcmd_devValid(dev) && Device(dev).type == kDevTypeAudio ? 1 : 0; }

void kvdcmdInstallOps() {
  kvdDeviceOps = KVD_DEVICE_OPS{
      .setDevice = kvdSetDevice,
      .queryDevice = kvdQueryDevice,
      .handleSigCmd = kvdcmd_handleSigCmd,
      .attachDevs = kvdcmd_attachDevs,
      .detachDevs = kvdcmd_detachDevs,
      .devType = [](int dev) { return kvdcmd_devValid(dev) ? Device(dev).type : -1; },
      .devInstall = kvdcmd_devInstall,
      .devEnable = kvdcmd_setDevEnable,
      .devCallsetup = kvdcmd_setAecEcanCallsetup,
      .devEgrToneMode = [](int dev) { return InRange(dev) ? Device(dev).egrToneMode : 0; },
  };
}

}  // namespace kvd
