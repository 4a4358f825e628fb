/*
 * Drives the phone's audio paths through two channels: ioctls on the halaudio driver for path
 * choice, analog gains and power, and kvd calls for the one voice stream and its device
 * parameters. The shared state is the endpoint record svEndpt, changed under the recursive DSP
 * mutex; path and volume calls store their values there and then push them to both channels.
 * Atomic copies of the stream handle and the voice flag serve readers that take no lock.
 * dsp_Initialize has to run first, since it opens the driver, starts the endpoint and creates the
 * stream; dsp_Terminate undoes this.
 */
#include "libmerrow/audio/dsp_audio.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "libmerrow/audio/dsp_audio_internal.h"
#include "libmerrow/foundation/func_trace.h"
#include "libmerrow/foundation/merrow_log.h"
#include "libmerrow/foundation/merrow_os.h"
#include "libmerrow/foundation/program_services.h"
#include "libmerrow/foundation/timers.h"
#include "libmerrow/h323/config/dsp_gain.h"
#include "libmerrow/h323/config/hal_config.h"
#include "libmerrow/kvdclient/kvd_client.h"
#include "platform/board/dev_io.h"

using kvd::KVDCNXMODE_INACTIVE;
using kvd::KVDCNXMODE_RXONLY;
using kvd::KVDCNXMODE_TXRX;

extern "C" {
int vDAL_FuncDebug = -1;
int g_defspkvolume = 3;
// Read by dsp_speakerphone_setVolume in place of the step table while g_svdsp_volsel is nonzero.
int spk_vol = 0;
int spk_gain = 0;
// From here to g_SideToneVal the values are only start values: TakeSettings replaces them with
// those of the configuration.
int g_svdsp_volsel = 0;
int g_svdsp_volspkgain = 5;
int g_svdsp_volspkdefvol = 120;
int g_svdsp_volmicgain = 9;
int g_svdsp_volmicvol = 120;
int g_dsp_gain_mode = 0;
int g_dsp_cng_mode = 0;
int g_dsp_silSup_Level = 2;
int g_SideToneVal = 0;
}

namespace dsp_detail {

// Recursive, so a thread that already holds it may call dsp_power_on or another entry that locks
// it again.
pthread_mutex_t g_dsp_mutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
// Guards the vote word below. It is not recursive, so code that holds it must not call
// dsp_power_state or another function that takes it.
pthread_mutex_t g_dsp_power_mutex = PTHREAD_MUTEX_INITIALIZER;
// One bit per kind of user, not a count: two users of the same bit share one vote, and the first
// dsp_power_off for that bit drops it for both.
uint32_t g_dsp_pwr_state = 0;
uint32_t g_dsp_tone_state = 0;

}  // namespace dsp_detail

using namespace dsp_detail;

namespace {

// Atomic because the receiver may be installed or removed while packets arrive.
std::atomic<KvdPacketCb> g_ingressCall{nullptr};

// What the endpoint is given at start-up: the packets go to the call
// installed then or later, and nowhere while none is.
int IngressPacket(int stream, kvd::KVD_PKT_HDR* pkt, int length) {
  // Loaded once, so the pointer tested is the pointer called even if another thread stores null in
  // between.
  const KvdPacketCb call = g_ingressCall.load();
  return call != nullptr ? call(stream, pkt, length) : 0;
}

// /dev/halaudio's commands.
constexpr unsigned long kHalGetGain = 0xC00C4172;
constexpr unsigned long kHalSetGain = 0xC00C4173;
constexpr unsigned long kHalHandsetAudioId = 0xC0044176;
constexpr unsigned long kHalHeadsetAudioId = 0xC0044177;
constexpr unsigned long kHalSetPower = 0xC0044180;
constexpr unsigned long kHalHandsetVoiceId = 0xC0044186;
constexpr unsigned long kHalHeadsetVoiceId = 0xC0044187;
constexpr unsigned long kHalSuperuser = 0xC0044189;
// The analog gain given to path 4 when no side tone is wanted.
constexpr int kPathOff = -1001;

// Holds the ioctl command of the chosen path, not an index. RingerOn and chimora_mute compare it
// with the kHal ids; 0 means that no path has been chosen yet.
std::atomic<uint32_t> g_dsp_current_audio_id{0};
std::atomic<int> gHalAudioFd{-1};
// Copies of svEndpt.voiceActive and svEndpt.stream for readers without the mutex. Whoever changes
// the record's field must change the copy too.
std::atomic<int> g_voiceActive{0};
std::atomic<int> g_voiceStream{-1};
DspEndpoint svEndpt;

// The tables are indexed by the clamped volume step. A vol table gives the kParmRxGain value and
// the gain table beside it the analog gain, so step 3 of the tia pair means -4 and -21.
const int32_t def_vol_tbl_tia[5] = {-16, -12, -8, -4, 0};
const int32_t def_gain_tbl_tia[5] = {-21, -21, -21, -21, -21};
const int32_t def_vol_tbl_mos[5] = {-15, -11, -7, -3, 1};
const int32_t def_gain_tbl_mos[5] = {-12, -12, -12, -12, -12};
const int32_t def_spkvol_tbl[5] = {2, 6, 10, 14, 18};
const int32_t def_spkgain_tbl[5] = {0, 0, 0, 0, 0};

// Packs a register number into the upper 16 bits and its value into the lower 16: Reg(14, 48) is
// 0x000E0030. A value above 65535 would run into the register number.
constexpr uint32_t Reg(uint32_t reg, uint32_t value) { return reg << 16 | value; }
const uint32_t aec_reg1[] = {Reg(14, 48),  Reg(15, 192), Reg(16, 400), Reg(17, 640),
                             Reg(18, 480), Reg(19, 720), Reg(164, 0),  Reg(165, 96)};
const uint32_t ecan_reg1[] = {Reg(14, 240), Reg(15, 480), Reg(16, 192), Reg(17, 480), Reg(164, 480), Reg(165, 720)};
const uint32_t ecan_reg1_sidetone[] = {Reg(14, 528), Reg(15, 720), Reg(16, 96), Reg(17, 256), Reg(18, 64), Reg(19, 96)};

struct CodecPt {
  int32_t codec, payloadType;
};
// Pairs of codec number and RTP payload type for sending. Codec 7 must keep type 18 here as long
// as the ingress map in InitEndpoint pairs them the same way. InitEndpoint takes the count from
// this table's size, so a new row also needs room in egressMap.entry.
const CodecPt egressRtpCodecMap[] = {{0, 0},    {1, 8},    {4, 2},    {2, 96},   {3, 97},   {5, 98},
                                     {7, 18},   {14, 99},  {15, 100}, {16, 101}, {17, 103}, {18, 104},
                                     {19, 105}, {20, 106}, {21, 107}, {22, 108}};

// Keeps a step inside the five-entry tables: -1 becomes 0 and 7 becomes 4.
int Clamp(int step) { return step < 0 ? 0 : step > 4 ? 4 : step; }

// A halaudio set-gain; false (logged with `who`) on failure.
bool SetGain(const char* who, int path, int analog, int digital) {
  // The driver takes big-endian words, and a negative gain travels as two's complement: -21 is
  // 0xFFFFFFEB before the swap. As the callers use the paths, 2 and 0 are output and microphone of
  // handset and speaker, 3 and 1 those of the headset, and 4 is the side tone.
  HalGainRecord rec{htonl(static_cast<uint32_t>(path)), htonl(static_cast<uint32_t>(analog)),
                    htonl(static_cast<uint32_t>(digital))};
  if (plat_ioctl(gHalAudioFd, kHalSetGain, &rec) != 0) {
    mDAL_Log(2, "%s: Cannot set gain value, errno = %d", who, errno);
    return false;
  }
  return true;
}

// The command itself names the path; the argument is the plain value 1, not a pointer.
bool SetId(const char* who, unsigned long id) {
  if (plat_ioctl(gHalAudioFd, id, 1UL) != 0) {
    mDAL_Log(2, "%s: Cannot set audio id, errno = %d", who, errno);
    return false;
  }
  return true;
}

// A failure is only logged, so callers carry on with their remaining settings and svEndpt keeps
// the value that was asked for.
void SetDevice(const char* who, int parm, int32_t value, const char* text) {
  if (kvdSetDevice(svEndpt.line, parm, &value) != 0) {
    mDAL_Log(3, "%s: kvdSetDevice( %s ) error(%d)", who, text, errno);
  }
}

// Sends the words one by one in array order; the length comes from the array type, so a table can
// grow without a change here.
template <size_t N>
void WriteRegs(const char* who, int parm, const uint32_t (&words)[N], const char* text) {
  for (uint32_t w : words) SetDevice(who, parm, static_cast<int32_t>(w), text);
}

// The whole parameter block goes out with each change of mode, so the other fields of
// svEndpt.parms must hold what the stream should keep using. The caller holds the DSP mutex.
void ModifyStream(const char* who, int mode, const char* text) {
  svEndpt.parms.cnxMode = mode;
  if (kvdModifyStream(svEndpt.stream, &svEndpt.parms) != 0) {
    mDAL_Log(3, "%s: kvdModifyStream( %s ) error(%d)", who, text, errno);
  }
}

// Side tone level and echo canceller registers are chosen together, as each case has its own
// register set. A setting of 10 gives a level of -20 on path 4; a setting of 0 turns the path off.
void SideToneOrEcan(const char* who) {
  if (g_SideToneVal != 0) {
    svEndpt.sideToneLevel = g_SideToneVal - 30;
    WriteRegs(who, kParmEcanReg1, ecan_reg1_sidetone, "KVDPARM_ECAN_REG1,ecan_reg1_sidetone");
  } else {
    svEndpt.sideToneLevel = kPathOff;
    WriteRegs(who, kParmEcanReg1, ecan_reg1, "KVDPARM_ECAN_REG1,ecan_reg1");
  }
  SetGain(who, 4, svEndpt.sideToneLevel, 0);
}

// The DSP settings of the call manager's configuration.
void TakeSettings(const H323DspInfo& d) {
  g_svdsp_volsel = d.volSel;
  g_svdsp_volspkgain = d.volSpkGain;
  g_svdsp_volspkdefvol = d.volSpkDefVol;
  g_svdsp_volmicgain = d.volMicGain;
  g_svdsp_volmicvol = d.volMicVol;
  g_dsp_gain_mode = d.gainMode;
  g_dsp_cng_mode = d.cngMode;
  g_dsp_silSup_Level = d.silSupLevel;
  g_SideToneVal = static_cast<int>(d.sideTone);
}

// Expects the DSP mutex held and TakeSettings already done, because plcMode is read from
// g_dsp_cng_mode. It only fills the record; dsp_Initialize then sends the values out.
void InitEndpoint() {
  memset(&svEndpt, 0, sizeof svEndpt);
  g_defspkvolume = 3;
  svEndpt.line = 0;
  svEndpt.nHeadSetVolume = 0;
  svEndpt.nSpeakerVolume = g_defspkvolume;
  svEndpt.nSpeakerPhoneVolume = 12;
  svEndpt.nMicVolume = 0;
  svEndpt.nSpkMicVolume = 9;
  svEndpt.gainWord = -24;
  svEndpt.micGain = 30;
  svEndpt.headsetOutGain = -15;
  svEndpt.spkMicGain = 33;
  svEndpt.handsetOutGain = -21;
  svEndpt.spkOutGain = 6;
  svEndpt.nAecStatus = 0;
  svEndpt.nNoisesuprressor = 1;
  svEndpt.sideToneLevel = 0;
  svEndpt.voiceActive = 0;
  // Stays -1 until kvdCreateStream succeeds, and the copy is reset with it.
  svEndpt.stream = -1;
  g_voiceStream = -1;
  for (int32_t& w : svEndpt.spare) w = -1;
  kvd::KVD_STREAM_PARM& p = svEndpt.parms;
  p.codec = 7;
  p.pktPeriod = 20;
  p.vadMode = 0;
  p.cngMode = 3;  // the silence-suppression level
  p.plcMode = g_dsp_cng_mode;
  p.jitDefaults = 1;
  p.voiceSpare[0] = 7;
  p.voiceSpare[1] = 20;
  // The stream starts with no media in either direction; a later change of mode, such as
  // dsp_svCallResume, opens it.
  p.cnxMode = KVDCNXMODE_INACTIVE;
  p.rtcpInterval = 5000;
  // A single receive entry, matching p.codec above.
  p.ingressMap.count = 1;
  p.ingressMap.entry[0] = {7, 18};
  p.egressMap.count = sizeof egressRtpCodecMap / sizeof egressRtpCodecMap[0];
  for (int i = 0; i < p.egressMap.count; ++i) {
    p.egressMap.entry[i] = {egressRtpCodecMap[i].codec, egressRtpCodecMap[i].payloadType};
  }
  p.resetStats = 1;
}


// The configuration's entry once it has read its DSP settings again: they
// are taken and their gains applied.
void ConfigGains(const H323DspInfo& d) {
  {
    // Covers only the copying of the settings; dsp_SetGain takes the mutex for itself.
    Locked lk;
    TakeSettings(d);
  }
  dsp_SetGain();
}

}  // namespace

// Works on the voice stream. A failure is logged and not reported to the caller.
void dsp_detail::Signal(const char* who, int signal, const kvd::KVD_SIG_REC& rec, const char* name) {
  if (kvdSignalStream(svEndpt.stream, signal, &rec) != 0) {
    mDAL_Log(3, "%s: kvdSignalStream( %s ) error(%d)", who, name, errno);
  }
}

// Levels up to 3 are tagged as errors and higher ones as debug, so 2 prints under ERROR and 8
// under DEBUG.
void mDAL_Log(int level, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  mLOG_ModuleLine(&vDAL_FuncDebug, level <= 3 ? "<AUDIO> ERROR" : "<DAL> DEBUG", level, fmt, ap);
  va_end(ap);
}

DspEndpoint& mDAL_Endpoint() { return svEndpt; }
int mDAL_VoiceStream() { return g_voiceStream; }
bool mDAL_VoiceActive() { return g_voiceActive.load() == 1; }
// Sets the record's field and its atomic copy under one lock, so that mDAL_VoiceActive can be read
// without it.
void mDAL_SetVoiceActive(bool on) {
  Locked lk;
  svEndpt.voiceActive = on ? 1 : 0;
  g_voiceActive = svEndpt.voiceActive;
}

extern "C" {

// Nothing to do, since the mutex is initialised statically; it may therefore be locked before
// dsp_Initialize runs.
void dsp_mutex_init(void) {}
void dsp_mutex_lock(void) { pthread_mutex_lock(&g_dsp_mutex); }
void dsp_mutex_unlock(void) { pthread_mutex_unlock(&g_dsp_mutex); }

// Clears the bookkeeping without touching the driver. dsp_Initialize calls it before its first
// vote, which then finds zero and really raises the power level.
void dsp_power_init(void) {
  pthread_mutex_lock(&g_dsp_power_mutex);
  g_dsp_pwr_state = 0;
  g_dsp_tone_state = 0;
  pthread_mutex_unlock(&g_dsp_power_mutex);
}

void dsp_power_level(int level) {
  if (plat_ioctl(gHalAudioFd, kHalSetPower, static_cast<unsigned long>(level)) != 0) {
    printf("halaudio SET_POWER failed, errno = %d\n", errno);
  }
}

// The DSP mutex comes before the power mutex: the sleep vote takes it.
void dsp_power_on(uint32_t bits) {
  Locked lk;
  pthread_mutex_lock(&g_dsp_power_mutex);
  // Only the step from no votes to some raises the power and forbids sleep; further bits are just
  // recorded. With 16 set, adding 64 gives 80 and makes no driver call.
  if (g_dsp_pwr_state == 0) {
    dsp_power_level(2);
    dpw0_1SleepModeForbiden(kSleepVoter);
  }
  g_dsp_pwr_state |= bits;
  pthread_mutex_unlock(&g_dsp_power_mutex);
}

void dsp_power_off(uint32_t bits) {
  Locked lk;
  pthread_mutex_lock(&g_dsp_power_mutex);
  // With no votes left there is nothing to lower, so a surplus call neither sets the level nor
  // allows sleep a second time. Dropping 64 from 80 leaves 16, and the DSP stays powered.
  if (g_dsp_pwr_state != 0) {
    g_dsp_pwr_state &= ~bits;
    if (g_dsp_pwr_state == 0) {
      dsp_power_level(0);
      dpw0_2SleepModeAllowed(kSleepVoter);
    }
  }
  pthread_mutex_unlock(&g_dsp_power_mutex);
}

// Drops votes without lowering the power level or allowing sleep, even when the last bit goes. It
// takes only the power mutex, so it does not wait for an operation that holds the DSP mutex alone.
void dsp_power_off_answer(uint32_t bits) {
  pthread_mutex_lock(&g_dsp_power_mutex);
  g_dsp_pwr_state &= ~bits;
  pthread_mutex_unlock(&g_dsp_power_mutex);
}

uint32_t dsp_power_state(void) {
  pthread_mutex_lock(&g_dsp_power_mutex);
  const uint32_t s = g_dsp_pwr_state;
  pthread_mutex_unlock(&g_dsp_power_mutex);
  return s;
}

void dsp_OpenHalAudio(void) {
  const int fd = plat_open("/dev/halaudio", O_RDWR);
  if (fd < 0) {
    printf("\n***  Cannot open the halaudio driver, errno = %d  ***\n", errno);
    return;
  }
  // The new descriptor is published before the old one is closed, so a reopen leaves no moment
  // with a closed descriptor in gHalAudioFd. A failed open returns earlier and keeps the old one.
  const int old = gHalAudioFd.exchange(fd);
  if (old >= 0) plat_close(old);
  if (plat_ioctl(fd, kHalSuperuser, 1UL) != 0) printf("Failed setting SUPERUSER status, errno = %d\n", errno);
}

void dsp_CloseHalAudio(void) {
  // Swapping in -1 first means that a second call finds nothing to close.
  const int fd = gHalAudioFd.exchange(-1);
  if (fd >= 0) plat_close(fd);
}

// Null stops delivery for later packets; a packet whose callback was already loaded may still
// reach the old receiver.
void dsp_SetIngressPacketCall(KvdPacketCb call) { g_ingressCall.store(call); }

// Returns -1 only when kvdStartup fails. Later errors are logged and the set-up goes on to return
// 0.
int dsp_Initialize(void) {
  FuncTrace t("dsp_Initialize");
  mTMR_Init();
  mTMR_Open(kToneTimer, ToneEvent);
  dsp_mutex_init();
  dsp_power_init();
  // Must come before InitEndpoint, which reads one of these settings, and before the
  // g_svdsp_volsel test further down.
  TakeSettings(mHAL_cfg_getDspValues());
  dsp_OpenHalAudio();
  // A later reading of the configuration applies its gains here.
  mHAL_cfg_setDspGainCall(ConfigGains);
  const int mode = 0;
  if (kvdStartup(kvdEvntCb, IngressPacket, &mode) != 0) {
    mDAL_Log(1, "dsp_Initialize: kvdStartup error");
    return -1;
  }
  // This vote spans the whole set-up. The gain vote inside dsp_SetGain uses another bit, so its
  // end does not power the DSP down halfway; the last call below does that.
  dsp_power_on(kDspPwrPath);
  {
    Locked lk;
    InitEndpoint();
    int stream = -1;
    if (kvdCreateStream(&svEndpt.parms, 0, &stream) != 0) {
      mDAL_Log(1, "dsp_Initialize: kvdCreateStream error");
    } else {
      svEndpt.stream = stream;
      g_voiceStream = stream;
    }
    if (kvdAttachDevice(svEndpt.line, svEndpt.stream) != 0) mDAL_Log(1, "dsp_Initialize: kvdAttachDevice error");
    SetGain("dsp_Initialize", 2, svEndpt.handsetOutGain, 0);
    SetDevice("dsp_Initialize", kParmRxGain, svEndpt.nSpeakerVolume, "KVDPARM_RXGAIN,svEndpt.nSpeakerVolume");
    g_dsp_current_audio_id = static_cast<uint32_t>(kHalHandsetAudioId);
    SetGain("dsp_Initialize", 0, svEndpt.micGain, 0);
    SetDevice("dsp_Initialize", kParmTxGain, svEndpt.nMicVolume, "KVDPARM_TXGAIN,svEndpt.nMicVolume");
    SetDevice("dsp_Initialize", kParmNoiseSupEnable, svEndpt.nNoisesuprressor,
              "KVDPARM_NOISESUP_ENABLE,svEndpt.nNoisesuprressor");
  }
  // With the selector at 0 the gains from InitEndpoint stay in force here; a later reading of the
  // configuration applies its gains through ConfigGains whatever the selector says.
  if (g_svdsp_volsel != 0) dsp_SetGain();
  g_tone_start = 0;
  g_tone_state = 0;
  dsp_power_off(kDspPwrPath);
  return 0;
}

void dsp_Terminate(void) {
  // Removed first, so that a new reading of the configuration does not start setting gains on a
  // stream and driver that are being closed.
  mHAL_cfg_setDspGainCall(nullptr);
  Locked lk;
  if (kvdDetachDevice(svEndpt.line, svEndpt.stream) != 0) mDAL_Log(2, "dsp_Terminate: kvdDetachDevice error");
  if (kvdDeleteStream(svEndpt.stream) != 0) mDAL_Log(2, "dsp_Terminate: kvdDeleteStream error");
  svEndpt.stream = -1;
  g_voiceStream = -1;
  dsp_CloseHalAudio();
}

void dsp_handset_on(void) {
  FuncTrace t("dsp_handset_on");
  Locked lk;
  dsp_tone_off(kDspToneRingback);
  Vote v(kDspPwrPath);
  mDAL_Log(8, "dsp_handset_on: set handset");
  // Recorded so that RingerOn can skip a path already in force and chimora_mute can pick the
  // matching output.
  g_dsp_current_audio_id = static_cast<uint32_t>(kHalHandsetAudioId);
  SetId("dsp_handset_on", kHalHandsetAudioId);
  SetId("dsp_handset_on", kHalHandsetVoiceId);
  // The acoustic echo canceller runs only for the loudspeaker, so changing to the handset has to
  // switch it off.
  svEndpt.nAecStatus = 0;
  SetDevice("dsp_handset_on", kParmAecEnable, svEndpt.nAecStatus, "KVDPARM_AEC_ENABLE,svEndpt.nAecStatus");
  SideToneOrEcan("dsp_handset_on");
}

void dsp_headset_on(void) {
  FuncTrace t("dsp_headset_on");
  Locked lk;
  dsp_tone_off(kDspToneRingback);
  Vote v(kDspPwrPath);
  mDAL_Log(8, "dsp_headset_on: set headset");
  g_dsp_current_audio_id = static_cast<uint32_t>(kHalHeadsetAudioId);
  SetId("dsp_headset_on", kHalHeadsetAudioId);
  SetId("dsp_headset_on", kHalHeadsetVoiceId);
  // The headset gets no side tone, whatever g_SideToneVal says. The record's sideToneLevel is left
  // alone; dsp_handset_on works it out again.
  SetGain("dsp_headset_on", 4, kPathOff, 0);
  svEndpt.nAecStatus = 0;
  SetDevice("dsp_headset_on", kParmAecEnable, svEndpt.nAecStatus, "KVDPARM_AEC_ENABLE,svEndpt.nAecStatus");
}

void dsp_spkset_on(void) {
  FuncTrace t("dsp_spkset_on");
  Locked lk;
  dsp_tone_off(kDspToneRingback);
  Vote v(kDspPwrPath);
  mDAL_Log(8, "dsp_spkset_on: set speaker");
  // The loudspeaker shares the handset's audio and voice ids, so the recorded id cannot tell the
  // two apart.
  g_dsp_current_audio_id = static_cast<uint32_t>(kHalHandsetAudioId);
  SetId("dsp_spkset_on", kHalHandsetAudioId);
  SetId("dsp_spkset_on", kHalHandsetVoiceId);
  SetGain("dsp_spkset_on", 4, kPathOff, 0);
  svEndpt.nAecStatus = 1;
  SetDevice("dsp_spkset_on", kParmAecEnable, svEndpt.nAecStatus, "KVDPARM_AEC_ENABLE,svEndpt.nAecStatus");
  WriteRegs("dsp_spkset_on", kParmAecReg1, aec_reg1, "KVDPARM_AEC_REG1,aec_reg1");
}

void dsp_setAudioSourceHandset(void) { dsp_handset_on(); }
void dsp_setAudioSourceHeadset(void) { dsp_headset_on(); }
void dsp_setAudioSourceSpkset(void) { dsp_spkset_on(); }

// Sets both directions: the step picks the output gains, while the microphone gains depend only on
// whether side tone is on. A step of 9 is clamped to 4 and, with g_dsp_gain_mode 0, gives a
// receive gain of 0 and an analog gain of -21; with a nonzero mode it gives 1 and -12.
void dsp_handset_setVolume(int step) {
  FuncTrace t("dsp_handset_setVolume");
  Locked lk;
  Vote v(kDspPwrGain);
  mDAL_Log(8, "dsp_handset_setVolume: set Volume level = %d", step);
  step = Clamp(step);
  if (g_SideToneVal != 0) {
    mDAL_Log(8, "dsp_handset_setVolume: enable SideTone, g_SideToneVal = %d", g_SideToneVal);
    svEndpt.sideToneLevel = g_SideToneVal - 30;
    SetGain("dsp_handset_setVolume", 4, svEndpt.sideToneLevel, 0);
    svEndpt.micGain = 21;
    svEndpt.nMicVolume = 12;
  } else {
    mDAL_Log(8, "dsp_handset_setVolume: disable SideTone");
    svEndpt.micGain = 27;
    svEndpt.nMicVolume = 10;
  }
  const bool mos = g_dsp_gain_mode != 0;
  svEndpt.nSpeakerVolume = (mos ? def_vol_tbl_mos : def_vol_tbl_tia)[step];
  svEndpt.handsetOutGain = (mos ? def_gain_tbl_mos : def_gain_tbl_tia)[step];
  SetGain("dsp_handset_setVolume", 2, svEndpt.handsetOutGain, 0);
  SetDevice("dsp_handset_setVolume", kParmRxGain, svEndpt.nSpeakerVolume, "KVDPARM_RXGAIN,svEndpt.nSpeakerVolume");
  SetGain("dsp_handset_setVolume", 0, svEndpt.micGain, 0);
  SetDevice("dsp_handset_setVolume", kParmTxGain, svEndpt.nMicVolume, "KVDPARM_TXGAIN,svEndpt.nMicVolume");
}

void dsp_headset_setVolume(int step) {
  FuncTrace t("dsp_headset_setVolume");
  Locked lk;
  Vote v(kDspPwrGain);
  step = Clamp(step);
  svEndpt.micGain = 33;
  svEndpt.nMicVolume = 0;
  const bool tia = g_dsp_gain_mode != 0;
  svEndpt.nHeadSetVolume = (tia ? def_vol_tbl_tia : def_vol_tbl_mos)[step];
  // The headset's analog gain lies 6 above the table: -21 becomes -15, which is also its start
  // value in InitEndpoint, and -12 becomes -6.
  svEndpt.headsetOutGain = (tia ? def_gain_tbl_tia : def_gain_tbl_mos)[step] + 6;
  SetGain("dsp_headset_setVolume", 3, svEndpt.headsetOutGain, 0);
  SetDevice("dsp_headset_setVolume", kParmRxGain, svEndpt.nHeadSetVolume, "KVDPARM_RXGAIN,svEndpt.nHeadSetVolume");
  SetGain("dsp_headset_setVolume", 1, 33, 0);
  SetDevice("dsp_headset_setVolume", kParmTxGain, svEndpt.nMicVolume, "KVDPARM_TXGAIN,svEndpt.nMicVolume");
}

void dsp_speakerphone_setVolume(int step) {
  FuncTrace t("dsp_speakerphone_setVolume");
  Locked lk;
  Vote v(kDspPwrGain);
  step = Clamp(step);
  svEndpt.spkMicGain = 30;
  svEndpt.nSpkMicVolume = 12;
  // With the selector set, the step has no effect and the two globals decide. Otherwise step 2
  // gives a receive gain of 10 and an analog gain of 0.
  if (g_svdsp_volsel != 0) {
    svEndpt.nSpeakerPhoneVolume = spk_vol;
    svEndpt.spkOutGain = spk_gain;
  } else {
    svEndpt.nSpeakerPhoneVolume = def_spkvol_tbl[step];
    svEndpt.spkOutGain = def_spkgain_tbl[step];
  }
  // Paths 2 and 0 and both device gains are shared with the handset, so the last volume call wins;
  // after a change of device its own volume has to be set again.
  SetGain("dsp_speakerphone_setVolume", 2, svEndpt.spkOutGain, 0);
  SetDevice("dsp_speakerphone_setVolume", kParmRxGain, svEndpt.nSpeakerPhoneVolume,
            "KVDPARM_RXGAIN,svEndpt.nSpeakerPhoneVolume");
  SetGain("dsp_speakerphone_setVolume", 0, 30, 0);
  SetDevice("dsp_speakerphone_setVolume", kParmTxGain, svEndpt.nSpkMicVolume, "KVDPARM_TXGAIN,svEndpt.nSpkMicVolume");
}

void dsp_SetGain(void) {
  {
    Locked lk;
    // Turns configuration steps into gains, 3 per step, while the volume settings are offsets from
    // 120. With the start values 5, 120, 9 and 120 the handset output becomes -9, the headset
    // output -3, the microphone 30 and both volumes 0.
    svEndpt.handsetOutGain = 3 * g_svdsp_volspkgain - 24;
    svEndpt.headsetOutGain = 3 * g_svdsp_volspkgain - 18;
    g_defspkvolume = g_svdsp_volspkdefvol - 120;
    svEndpt.nSpeakerVolume = g_defspkvolume;
    svEndpt.micGain = 3 * g_svdsp_volmicgain + 3;
    svEndpt.nMicVolume = g_svdsp_volmicvol - 120;
  }
  dsp_gainCtrl();
}

// Sends the handset gains as they stand in the record and computes nothing, so the record must be
// filled beforehand.
void dsp_gainCtrl(void) {
  Locked lk;
  Vote v(kDspPwrGain);
  SetGain("dsp_gainCtrl", 2, svEndpt.handsetOutGain, 0);
  SetDevice("dsp_gainCtrl", kParmRxGain, svEndpt.nSpeakerVolume, "KVDPARM_RXGAIN,svEndpt.nSpeakerVolume");
  SetGain("dsp_gainCtrl", 0, svEndpt.micGain, 0);
  SetDevice("dsp_gainCtrl", kParmTxGain, svEndpt.nMicVolume, "KVDPARM_TXGAIN,svEndpt.nMicVolume");
}

// Reaches the driver only. The record keeps its old gain, so the next dsp_gainCtrl or handset
// volume call replaces this one.
void chimora_handset_setGain(int gain) {
  Locked lk;
  Vote v(kDspPwrGain);
  mDAL_Log(8, "chimora_handset_setGain: set Gain = %d", gain);
  SetGain("chimora_handset_setGain", 2, gain, 0);
}

void chimora_headset_setGain(int gain) {
  Locked lk;
  Vote v(kDspPwrGain);
  mDAL_Log(8, "chimora_headset_setGain: set Gain = %d", gain);
  SetGain("chimora_headset_setGain", 3, gain, 0);
}

// The record goes both ways: the path is filled in here, and the driver's answer stays in
// big-endian order for the caller, as only the log line converts it. A null record returns before
// any lock or vote.
static void GetGain(const char* who, uint32_t path, HalGainRecord* rec) {
  if (rec == nullptr) return;
  Locked lk;
  Vote v(kDspPwrGain);
  rec->path = htonl(path);
  if (plat_ioctl(gHalAudioFd, kHalGetGain, rec) != 0) {
    mDAL_Log(2, "%s: Cannot get gain value, errno = %d", who, errno);
    return;
  }
  mDAL_Log(8, "%s: analogGain = %d, digitalGain = %d", who, static_cast<int>(ntohl(rec->analog)),
           static_cast<int>(ntohl(rec->digital)));
}

void chimora_handset_getGain(HalGainRecord* rec) { GetGain("chimora_handset_getGain", 2, rec); }
void chimora_headset_getGain(HalGainRecord* rec) { GetGain("chimora_headset_getGain", 3, rec); }

// Lighter than dsp_handset_on and dsp_headset_on: it switches the audio id alone and leaves the
// voice id, echo canceller and side tone as they are. If the path is already recorded it returns
// without a vote or a driver call.
static void RingerOn(const char* who, unsigned long id) {
  Locked lk;
  if (g_dsp_current_audio_id == id) return;
  Vote v(kDspPwrPath);
  g_dsp_current_audio_id = static_cast<uint32_t>(id);
  if (plat_ioctl(gHalAudioFd, id, 1UL) != 0) mDAL_Log(2, "%s: Cannot set gain value, errno = %d", who, errno);
}

void chimora_handset_on(void) { RingerOn("chimora_handset_on", kHalHandsetAudioId); }
void chimora_headset_on(void) { RingerOn("chimora_headset_on", kHalHeadsetAudioId); }
uint32_t chimora_current_audio_id(void) { return g_dsp_current_audio_id; }

// Writes fixed analog gains to the output in use and leaves the record unchanged, so a later
// volume call for that device restores the usual gain. Any id other than the handset's, including
// the initial 0, takes the headset branch.
void chimora_mute(void) {
  Locked lk;
  Vote v(kDspPwrPath);
  if (g_dsp_current_audio_id == kHalHandsetAudioId) {
    SetGain("chimora_mute", 2, -21, svEndpt.nSpeakerVolume);
  } else {
    SetGain("chimora_mute", 3, -15, svEndpt.nHeadSetVolume);
  }
}

// Muting keeps reception and stops sending, while hold stops both. No earlier mode is remembered:
// dsp_muteOff and dsp_svCallResume both end in TXRX, even if the call was on hold before the mute.
static void Mode(const char* who, int mode, const char* text) {
  Locked lk;
  Vote v(kDspPwrPath);
  ModifyStream(who, mode, text);
}

void dsp_svCallHold(void) { Mode("dsp_svCallHold", KVDCNXMODE_INACTIVE, "KVDCNXMODE_INACTIVE"); }
void dsp_svCallResume(void) { Mode("dsp_svCallResume", KVDCNXMODE_TXRX, "KVDCNXMODE_TXRX"); }
void dsp_muteOn(void) { Mode("dsp_muteOn", KVDCNXMODE_RXONLY, "KVDCNXMODE_RXONLY"); }
void dsp_muteOff(void) { Mode("dsp_muteOff", KVDCNXMODE_TXRX, "KVDCNXMODE_TXRX"); }

// The first argument is ignored and the write goes to 0 each time; the result of kvdWrite is
// passed on, with 0 for success.
int rsbs_safe_write(int, const void* data, int length) {
  const int r = kvdWrite(0, data, length);
  if (r != 0) printf(" kvdWrite fail !!\n");
  return r;
}

void dsp_mute1(void) { printf("FIXME: %s()\n", "dsp_mute1"); }
void dsp_mute0(void) { printf("FIXME: %s()\n", "dsp_mute0"); }

// Defines an entry point that traces its own name and hands its argument back, touching neither
// the driver nor the stream.
#define DSP_NOTHING(name) \
  int name(int v) {       \
    FuncTrace t(#name);   \
    return v;             \
  }
DSP_NOTHING(dsp_power_save_on)
DSP_NOTHING(dsp_power_save_off)
DSP_NOTHING(dspDec_putBuf)
DSP_NOTHING(dspEnc_getBuf)
DSP_NOTHING(dsp_reset)
DSP_NOTHING(dsp_soft_reset)
DSP_NOTHING(dsp_coderId)
DSP_NOTHING(dsp_Open)
DSP_NOTHING(dsp_Open2)
DSP_NOTHING(dsp_Close)
DSP_NOTHING(muteOn)
DSP_NOTHING(muteOff)
DSP_NOTHING(PlayTone2)
DSP_NOTHING(PlayMelodyTone)
#undef DSP_NOTHING

}  // extern "C"
