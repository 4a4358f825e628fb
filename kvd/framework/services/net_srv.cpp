// The network service, core of the voice stacks: the channel's mode in a
// state machine that programs the codec, tone engine, RTP service and line
// echo canceller on each change, the host-visible register blocks of those
// services, the relay of their events, statistics and a heartbeat.
#include <cstring>

#include "kvd/framework/pve/pve_codec.h"
#include "kvd/framework/services/services.h"
#include "kvd/xchg_common/bos/LinuxKernel/xchgAssert.h"
#include "platform/kernel/klock.h"

namespace {

// Takes the host's mode commands through a table-driven state machine and turns each change into a
// series of commands to the other services. A mode command runs from netio to net_procEvent, which
// starts a stack switch; the callback queues the service commands and sets the new mode. The
// host's response is held back until the switch is complete and a voice rate change under way has
// ended. Events from the services come in through netMsg, which caches codec statistics, finishes
// waiting responses and passes the rest on. Frame, called from both directions, keeps the time for
// heartbeat and statistics.
#define NET_CMD_SET_REGS 0x3002
#define NET_CMD_GET_REGS 0x3003
#define NET_CMD_GET_MODE 0x3006
#define NET_CMD_GET_STATUS 0x300D
#define NET_CMD_GET_STATS 0x300E
#define NET_CMD_SET_PVE 0x3011
#define NET_CMD_GET_PVE 0x3012
#define NET_CMD_SET_PTE 0x301E
#define NET_CMD_GET_PTE 0x3020
#define NET_CMD_SET_RTP 0x3023
#define NET_CMD_GET_RTP 0x3025
#define NET_CMD_RESET_REGS 0x3084
#define NET_CMD_MODE 0x3085
#define NET_CMD_VOICE_RATE 0x3088
#define NET_CMD_REG 0x3099
#define NET_CMD_PVE_REG 0x309B
#define NET_CMD_PTE_REG 0x309F
#define NET_CMD_RTP_REG 0x30A4
#define NET_EVT_HEARTBEAT 0x30C0
#define NET_EVT_MODE_DONE 0x30C2
#define NET_EVT_STATS 0x3047
#define NET_EVT_STATUS 0x304A
// Whichever direction runs first sets its bit and from then on counts the milliseconds alone; see
// the end of Frame.
#define NET_STATUS_INGRESS_CLOCK 0x1
#define NET_STATUS_EGRESS_CLOCK 0x2
#define NET_MODESWITCH_IN_PROGRESS 0x4
#define NET_VOICERATECHANGE_IN_PROGRESS 0x8

// Indexed by the kReg names below. Word 2, 0xFF, means no echo canceller, so Ecan sends nothing
// until the host sets a device. Word 3, 0x5B, has both kOptEcan and kOptVoiceRate set.
constexpr uint16_t kNetDefaults[12] = {0, 0, 0xFF, 0x5B, 4, 0x20, 0x30, 0x100, 0, 0xA0, 0xA0, 0};
constexpr uint16_t kPveDefaults[8] = {0x3301, 0x1000, 0, 0, 0, 0, 0, 0x00FF};
constexpr uint16_t kPteDefaults[8] = {0, 0, 0x1C, 0, 0x190, 0x190, 0x190, 0};
constexpr uint16_t kOptEcan = 0x10, kOptVoiceRate = 0x08;
// Word indices; the host addresses the same registers by byte offset, so kRegPteSetup (5) is
// offset 10 in NET_CMD_REG.
enum { kRegStats = 0, kRegHeartbeat = 1, kRegEcan = 2, kRegOptions = 3, kRegPteSetup = 5, kRegPteVoice = 6,
       kRegVoiceEnc = 7, kRegVbandEnc = 8, kRegVoicePtime = 9, kRegVbandPtime = 10 };
enum { kIdle = 0, kCallSetup = 1, kVoice = 2, kVband = 5, kFaxRelay = 6 };

struct NET_LOCAL;
typedef void (*NET_ACTION)(NET_LOCAL*);

struct NET_LOCAL {
  uint16_t hsxstatus;
  uint16_t heartbeatMs;
  uint16_t statsMs;
  // Changes as soon as an event is taken, while mode follows when the switch callback runs.
  // Between the two they differ, and checks on what is running use mode.
  uint16_t state;
  uint16_t mode;
  uint16_t regs[12];
  // The codec's last reports, copied from its events, so a host query can be answered without
  // waiting for the codec.
  uint16_t stats[24];
  uint16_t status[18];
  // A deferred response held until ModeDone sends it. While it is set, a further mode command is
  // refused.
  LDX_SOCKET_MSG* modeRsp;
  LDX_SOCKET_MSG* rateRsp;
  uint16_t pteRegs[8];
  uint16_t pveRegs[8];
  uint16_t rtpRegs[RTP_CONFIG_WORDS];
};

void Std(uint16_t header, uint16_t op1, uint16_t op2) {
  LDX_MSG_HEAD head{};
  head.std.header = header;
  head.std.op1 = op1;
  head.std.op2 = op2;
  LDX_QueueMsgInServices(&head, 1, 0, 0);
}

void Ext(uint16_t header, const void* data, uint16_t len) { srvQueueExt(header, data, len, 1, 0); }

// A command to the line echo canceller's device, when there is one to control.
void Ecan(NET_LOCAL* l, uint16_t cmd, uint16_t op1, uint16_t op2) {
  if (l->regs[kRegEcan] == 0xFF || (l->regs[kRegOptions] & kOptEcan) == 0) return;
  // The high byte of the command is the service number on the device: 0x44B0 goes to service 0x44.
  LDX_QueueStdObdMsg(l->regs[kRegEcan], cmd, op1, op2, SRV_ID_NETSRV, static_cast<uint16_t>(cmd >> 8), 0, 0);
}

// These three send the stored register block to its service; in the codec, 0x0232 ends in
// Reconfigure.
void SetPve(NET_LOCAL* l) { Ext(0x0232, l->pveRegs, sizeof l->pveRegs); }
void SetPte(NET_LOCAL* l) { Ext(0x0932, l->pteRegs, sizeof l->pteRegs); }
void SetRtp(NET_LOCAL* l) { Ext(0x0632, l->rtpRegs, sizeof l->rtpRegs); }
// Goes through this service's own command instead of straight to the codec, so that netio stores
// the values and tracks the change. netio accepts it only in voice or vband mode, so callers rely
// on it being handled after they have set mode.
void Rate(uint16_t enc, uint16_t ptime) { Std(NET_CMD_VOICE_RATE, enc, ptime); }

void goIdleOn(NET_LOCAL* l) {
  Std(0x02B0, 0, 0);
  Std(0x0680, 0, 0);
  Std(0x09B0, 0, 0);
  l->mode = kIdle;
}
// Audio coding and RTP are stopped but the tone engine stays on, with its call setup value.
void goCallSetupOn(NET_LOCAL* l) {
  Ecan(l, 0x44B0, 1, 0);
  Ecan(l, 0x44B4, 0, 0x8002);
  Std(0x0680, 0, 0);
  Std(0x0280, 0, 0);
  Std(0x02B0, 0, 0);
  SetPte(l);
  Std(0x09B0, 1, l->regs[kRegPteSetup]);
  l->mode = kCallSetup;
}
// Brings voice up from a state where the services may be off. Each service gets its registers
// before it is switched on. The rate, jitter mode and voice enable have to come after 0x02B0,
// because on a start the codec's Activate initialises its core afresh.
void goVoiceOn(NET_LOCAL* l) {
  SetPve(l);
  SetRtp(l);
  SetPte(l);
  Ecan(l, 0x44B0, 1, 0);
  Ecan(l, 0x44B4, 0, 0);
  Std(0x09B0, 1, l->regs[kRegPteVoice]);
  Std(0x02B0, 1, 0);
  Std(0x0680, 1, 0);
  Rate(l->regs[kRegVoiceEnc], l->regs[kRegVoicePtime]);
  Std(0x0282, 0, 0);
  Std(0x0280, 1, 0);
  // A new voice session starts from empty reports, not those of the last call.
  memset(l->stats, 0, sizeof l->stats);
  memset(l->status, 0, sizeof l->status);
  l->mode = kVoice;
}
// Like goVoiceOn, but with the tone engine off and a fixed jitter buffer: op1 of 0x0282 is 1 here,
// where voice sends 0 for adaptive.
void goVbandOn(NET_LOCAL* l) {
  SetRtp(l);
  Std(0x0680, 1, 0);
  Std(0x09B0, 0, 0);
  Ecan(l, 0x44B0, 1, 0);
  Ecan(l, 0x44B4, 0, 0x8001);
  SetPve(l);
  Std(0x02B0, 1, 0);
  Rate(l->regs[kRegVbandEnc], l->regs[kRegVbandPtime]);
  Std(0x0282, 1, 1);
  Std(0x0280, 1, 0);
  l->mode = kVband;
}
// Codec and RTP service are already running in vband mode, so neither is restarted and no
// registers are sent again.
void gofromVband_VoiceOn(NET_LOCAL* l) {
  Ecan(l, 0x44B0, 1, 0);
  Ecan(l, 0x44B4, 0, 0);
  Std(0x09B0, 1, l->regs[kRegPteVoice]);
  // When this is sent, the host's mode response also waits for the codec to finish the rate
  // change; without the option the switch alone completes it.
  if ((l->regs[kRegOptions] & kOptVoiceRate) != 0) Rate(l->regs[kRegVoiceEnc], l->regs[kRegVoicePtime]);
  Std(0x0282, 0, 0);
  Std(0x0280, 1, 0);
  l->mode = kVoice;
}
void gofromVoice_VbandOn(NET_LOCAL* l) {
  Ecan(l, 0x44B0, 1, 0);
  Ecan(l, 0x44B4, 0, 0x8001);
  Std(0x09B0, 0, 0);
  if ((l->regs[kRegOptions] & kOptVoiceRate) != 0) Rate(l->regs[kRegVbandEnc], l->regs[kRegVbandPtime]);
  Std(0x0282, 1, 1);
  Std(0x0280, 1, 0);
  l->mode = kVband;
}
void bypassEcan(NET_LOCAL* l) { Ecan(l, 0x44B0, 0, 0); }
void unbypassEcan(NET_LOCAL* l) { Ecan(l, 0x44B0, 1, 0); }
void nothing(NET_LOCAL*) {}

// The callback of a stack switch: the switch's action, then its actions.
template <NET_ACTION A>
void Done(void* instance, int /*status*/) {
  A(static_cast<NET_LOCAL*>(instance));
}

// A row with stackSwitch uses callback, one without uses action; the other pointer is null.
struct ROW {
  uint8_t event;
  uint8_t next;
  bool stackSwitch;
  LDX_SWITCH_CALLBACK callback;  // with the stack switch
  NET_ACTION action;             // without
};

// Rows per state; the first row of an event wins.
constexpr ROW kIdleRows[] = {{2, kCallSetup, true, Done<goCallSetupOn>, nullptr},
                             {3, kVoice, true, Done<goVoiceOn>, nullptr},
                             {4, kVband, true, Done<goVbandOn>, nullptr},
                             {5, kFaxRelay, true, Done<nothing>, nullptr}};
// From call setup, voice and vband need the full start, since goCallSetupOn has switched the codec
// off.
constexpr ROW kCallSetupRows[] = {{1, kIdle, true, Done<goIdleOn>, nullptr},
                                  {3, kVoice, true, Done<goVoiceOn>, nullptr},
                                  {4, kVband, true, Done<goVbandOn>, nullptr},
                                  {5, kFaxRelay, true, Done<nothing>, nullptr}};
// Vband is entered by the short path, as the codec runs already. Events 6 and 7 switch the echo
// canceller off and on without leaving voice.
constexpr ROW kVoiceRows[] = {
    {9, kVband, true, Done<gofromVoice_VbandOn>, nullptr},  {11, kVband, true, Done<gofromVoice_VbandOn>, nullptr},
    {13, kVband, true, Done<gofromVoice_VbandOn>, nullptr}, {17, kVband, true, Done<gofromVoice_VbandOn>, nullptr},
    {4, kVband, true, Done<gofromVoice_VbandOn>, nullptr},  {10, kFaxRelay, true, Done<nothing>, nullptr},
    {12, kFaxRelay, true, Done<nothing>, nullptr},          {16, kFaxRelay, true, Done<nothing>, nullptr},
    {18, kFaxRelay, true, Done<nothing>, nullptr},          {5, kFaxRelay, true, Done<nothing>, nullptr},
    {6, kVoice, false, nullptr, bypassEcan},                {7, kVoice, false, nullptr, unbypassEcan},
    {2, kCallSetup, true, Done<goCallSetupOn>, nullptr},    {1, kIdle, true, Done<goIdleOn>, nullptr}};
// Events paired with nothing and no stack switch are accepted and leave the state as it is.
constexpr ROW kVbandRows[] = {
    {6, kVband, false, nullptr, bypassEcan},              {7, kVband, false, nullptr, unbypassEcan},
    {14, kVband, false, nullptr, nothing},                {15, kVband, false, nullptr, nothing},
    {8, kVoice, true, Done<gofromVband_VoiceOn>, nullptr}, {19, kVoice, true, Done<gofromVband_VoiceOn>, nullptr},
    {3, kVoice, true, Done<gofromVband_VoiceOn>, nullptr}, {2, kCallSetup, true, Done<goCallSetupOn>, nullptr},
    {17, kVband, false, nullptr, nothing},                {4, kVband, false, nullptr, nothing},
    {16, kFaxRelay, true, Done<nothing>, nullptr},        {18, kFaxRelay, true, Done<nothing>, nullptr},
    {5, kFaxRelay, true, Done<nothing>, nullptr},         {1, kIdle, true, Done<goIdleOn>, nullptr}};
constexpr ROW kFaxRows[] = {{1, kIdle, true, Done<goIdleOn>, nullptr},
                            {2, kCallSetup, true, Done<goCallSetupOn>, nullptr},
                            {3, kVoice, true, Done<goVoiceOn>, nullptr},
                            {4, kVband, true, Done<goVbandOn>, nullptr}};

struct STATE_TABLE {
  const ROW* rows;
  int n;
  // The stack the state runs on: 2 for fax relay, 1 for the others.
  uint16_t stack;
};
const STATE_TABLE& Table(uint16_t state) {
  // The row counts are written by hand, so a new row needs its count raised too, or net_procEvent
  // will not reach it.
  static const STATE_TABLE kIdleT{kIdleRows, 4, 1}, kSetupT{kCallSetupRows, 4, 1}, kVoiceT{kVoiceRows, 14, 1},
      kVbandT{kVbandRows, 14, 1}, kFaxT{kFaxRows, 4, 2};
  switch (state) {
    case kCallSetup: return kSetupT;
    case kVoice: return kVoiceT;
    case kVband: return kVbandT;
    case kFaxRelay: return kFaxT;
    default: return kIdleT;
  }
}

// Looks the event up in the rows of the current state. An event without a row changes nothing.
void net_procEvent(NET_LOCAL* l, int event) {
  const STATE_TABLE& t = Table(l->state);
  for (int i = 0; i < t.n; ++i) {
    const ROW& r = t.rows[i];
    if (r.event != event) continue;
    l->state = r.next;
    if (!r.stackSwitch) {
      if (r.action != nullptr) r.action(l);
      return;
    }
    if ((l->hsxstatus & NET_MODESWITCH_IN_PROGRESS) != 0) return;
    // Set before the switch is asked for, because netevtmgr ignores a completion that arrives
    // while the flag is clear.
    l->hsxstatus |= NET_MODESWITCH_IN_PROGRESS;
    // The stack comes from the target state: voice to fax relay asks for 2, idle to voice for 1.
    // Changes within one stack go this way as well, and their commands are sent from the callback.
    hsfStackSwitch(Table(r.next).stack, r.callback);
    return;
  }
}

void Complete(LDX_SOCKET_MSG* rsp) {
  LDX_SOCKET* s = LDX_gSocketContext.curSocket;
  // Clears the status bits left in the held message, so the host reads status 0.
  rsp->msgFlags &= ~static_cast<uint32_t>(LDX_MsgFlagStatusMask);
  if (s != nullptr && s != LDX_RmSocketContext()) LDX_QueueResponse(s, rsp);
}

// The response pointer is dropped once queued, which lets the next mode command in. The event is
// sent even when no response was waiting.
void ModeDone(NET_LOCAL* l) {
  if (l->modeRsp != nullptr) Complete(l->modeRsp);
  l->modeRsp = nullptr;
  l->hsxstatus &= static_cast<uint16_t>(~NET_MODESWITCH_IN_PROGRESS);
  Std(NET_EVT_MODE_DONE, l->mode, 0);
}

void sendDelayVoiceRateRsp(NET_LOCAL* l) {
  if ((l->hsxstatus & NET_VOICERATECHANGE_IN_PROGRESS) == 0) return;
  if (l->rateRsp != nullptr) Complete(l->rateRsp);
  l->rateRsp = nullptr;
  // A mode change that started this rate change has been waiting for it and is finished here. A
  // switch completion arriving later finds the flag clear and does nothing.
  if ((l->hsxstatus & NET_MODESWITCH_IN_PROGRESS) != 0) ModeDone(l);
  l->hsxstatus &= static_cast<uint16_t>(~NET_VOICERATECHANGE_IN_PROGRESS);
}

// Called after the registers are written, with a copy taken before. Comparing the two keeps a
// rewrite of the same values from reaching the tone engine.
void regUpDate(NET_LOCAL* l, const uint16_t* old) {
  if (l->regs[kRegPteSetup] != old[kRegPteSetup] && l->mode == kCallSetup) Std(0x09B0, 1, l->regs[kRegPteSetup]);
  if (l->regs[kRegPteVoice] != old[kRegPteVoice] && l->mode != kCallSetup) Std(0x09B0, 1, l->regs[kRegPteVoice]);
}

// Restores all four register blocks, whereas the host's NET_CMD_RESET_REGS restores only the
// first.
void Reset(NET_LOCAL* l) {
  memcpy(l->regs, kNetDefaults, sizeof l->regs);
  memcpy(l->pveRegs, kPveDefaults, sizeof l->pveRegs);
  memcpy(l->pteRegs, kPteDefaults, sizeof l->pteRegs);
  memcpy(l->rtpRegs, rtpDefaultConfig(), sizeof l->rtpRegs);
}

int netinit(void* instance) {
  auto* l = static_cast<NET_LOCAL*>(instance);
  memset(l, 0, sizeof *l);
  Reset(l);
  l->state = kIdle;
  return 0;
}

// The response points at a block of the instance.
int Copy(LDX_SOCKET_MSG* msg, LDX_SOCKET_MSG* rsp, void* block, uint16_t len) {
  rsp->msg.ext.header = msg->msg.std.header;
  rsp->msg.ext.len = len;
  rsp->msg.ext.bufp = block;
  return 0;
}

// On missing or short data the target stays untouched, so a refused block leaves the old registers
// in force. Extra data is ignored.
bool TakeExt(const LDX_SOCKET_MSG* msg, void* dst, uint16_t len) {
  if ((msg->msgFlags & LDX_MsgFlagExtData) == 0 || msg->msg.ext.len < len || msg->msg.ext.bufp == nullptr) return false;
  memcpy(dst, msg->msg.ext.bufp, len);
  return true;
}

int netio(NET_LOCAL* l, LDX_SOCKET_MSG* msg, LDX_SOCKET_MSG* rsp) {
  const uint16_t op1 = msg->msg.std.op1, op2 = msg->msg.std.op2;
  switch (msg->msg.std.header) {
    case NET_CMD_SET_REGS: {
      uint16_t old[12];
      memcpy(old, l->regs, sizeof old);
      if (!TakeExt(msg, l->regs, sizeof l->regs)) return -1;
      regUpDate(l, old);
      return 0;
    }
    case NET_CMD_GET_REGS: return Copy(msg, rsp, l->regs, sizeof l->regs);
    case NET_CMD_GET_MODE: return Copy(msg, rsp, &l->mode, sizeof l->mode);
    case NET_CMD_GET_STATUS:
      // Asks the codec for fresh values, which come back as event 0x0245 and update the same block
      // the response points at.
      Std(0x02B6, 0, 0);
      return Copy(msg, rsp, l->status, sizeof l->status);
    case NET_CMD_GET_STATS:
      // With statistics reporting on, the codec clears its counters after each report, so the
      // values cover one interval; otherwise they add up.
      Std(0x02B5, l->regs[kRegStats] != 0 ? 1 : 0, 0);
      return Copy(msg, rsp, l->stats, sizeof l->stats);
    case NET_CMD_SET_PVE:
      if (!TakeExt(msg, l->pveRegs, sizeof l->pveRegs)) return -1;
      SetPve(l);
      return 0;
    case NET_CMD_GET_PVE: return Copy(msg, rsp, l->pveRegs, sizeof l->pveRegs);
    case NET_CMD_SET_PTE:
      if (!TakeExt(msg, l->pteRegs, sizeof l->pteRegs)) return -1;
      SetPte(l);
      return 0;
    case NET_CMD_GET_PTE: return Copy(msg, rsp, l->pteRegs, sizeof l->pteRegs);
    case NET_CMD_SET_RTP:
      if (!TakeExt(msg, l->rtpRegs, sizeof l->rtpRegs)) return -1;
      SetRtp(l);
      return 0;
    case NET_CMD_GET_RTP: return Copy(msg, rsp, l->rtpRegs, sizeof l->rtpRegs);
    case NET_CMD_RESET_REGS:
      // The defaults would otherwise change the device and options under a running call.
      if (l->mode != kIdle) return -1;
      memcpy(l->regs, kNetDefaults, sizeof l->regs);
      return 0;
    case NET_CMD_MODE: {
      // Only one mode change can wait for its response; one to the mode already set succeeds at
      // once.
      if (l->modeRsp != nullptr) return -1;
      if (op1 == l->mode) return 0;
      int event;
      switch (op1) {
        case kIdle: event = 1; break;
        case kCallSetup: event = 2; break;
        case kVoice: event = 3; break;
        case kVband: event = 4; break;
        // The host cannot ask for fax relay here; other mode values give 3 and leave the state
        // alone.
        default: return 3;
      }
      // Stored before the event is processed, so that ModeDone finds it whenever the switch
      // completes.
      l->modeRsp = rsp;
      net_procEvent(l, event);
      return LDX_SRV_DEFERRED;
    }
    case NET_CMD_VOICE_RATE:
      if ((l->hsxstatus & NET_VOICERATECHANGE_IN_PROGRESS) != 0 || (l->mode != kVoice && l->mode != kVband)) {
        return -1;
      }
      // Only a change made in voice mode is remembered. One in vband lasts for that mode, and the
      // return to voice can use the voice values as they were.
      if (l->mode == kVoice) {
        l->regs[kRegVoiceEnc] = op1;
        l->regs[kRegVoicePtime] = op2;
      }
      // The response stays open until the codec reports the outcome; netpveevtmgr recognises those
      // events.
      Std(0x0281, op1, op2);
      l->hsxstatus |= NET_VOICERATECHANGE_IN_PROGRESS;
      l->rateRsp = rsp;
      return LDX_SRV_DEFERRED;
    case NET_CMD_REG: {
      // op1 is a byte offset into 24 bytes: 10 changes word 5, while 11 and 24 are refused.
      if ((op1 & 1) != 0 || op1 >= sizeof l->regs) return -1;
      uint16_t old[12];
      memcpy(old, l->regs, sizeof old);
      l->regs[op1 / 2] = op2;
      regUpDate(l, old);
      return 0;
    }
    case NET_CMD_PVE_REG:
      // The local copy changes only for an even offset in range. The command is forwarded either
      // way, and the codec makes its own check of the offset.
      if ((op1 & 1) == 0 && op1 < sizeof l->pveRegs) l->pveRegs[op1 / 2] = op2;
      Std(0x02B4, op1, op2);
      return 0;
    case NET_CMD_PTE_REG:
      if ((op1 & 1) == 0 && op1 < sizeof l->pteRegs) l->pteRegs[op1 / 2] = op2;
      Std(0x09B4, op1, op2);
      return 0;
    case NET_CMD_RTP_REG:
      if ((op1 & 1) == 0 && op1 < sizeof l->rtpRegs) l->rtpRegs[op1 / 2] = op2;
      Std(0x06B4, op1, op2);
      return 0;
    default:
      return -1;
  }
}

// An event passed on unchanged; its data gets a reference of its own.
void PassOn(LDX_SOCKET_MSG* msg) {
  uint32_t flags = 0;
  if (HSF_IS_EXT(msg->msg.ext.header) && (msg->msgFlags & LDX_MsgFlagExtData) != 0) {
    unsigned long f;
    local_irq_save(f);
    // The received message and the queued one now share the data. Without a reference of its own,
    // the second would be left with a freed block once the first is released.
    LDX_AddExtDataRef_Unprotected(msg);
    local_irq_restore(f);
    // Only the flags describing the data are carried over; the rest belong to the old message.
    flags = msg->msgFlags & (LDX_MsgFlagExtData | LDX_MsgFlagExtDataWithSrcHeader);
  }
  LDX_QueueMsgInServices(&msg->msg, 1, 0, flags);
}

void netpveevtmgr(NET_LOCAL* l, LDX_SOCKET_MSG* msg) {
  const uint16_t evt = msg->msg.std.header;
  if (evt == 0x0243) {
    // A report that is too short leaves the previous values in place.
    TakeExt(msg, l->stats, sizeof l->stats);
    // The host gets the report under this service's own event number, and only with kRegStats set;
    // the codec's original event is not passed on.
    if (l->regs[kRegStats] != 0) Ext(NET_EVT_STATS, l->stats, sizeof l->stats);
    return;
  }
  if (evt == 0x0245) {
    TakeExt(msg, l->status, sizeof l->status);
    if (l->regs[kRegStats] != 0) Ext(NET_EVT_STATUS, l->status, sizeof l->status);
    return;
  }
  // The outcomes that end a voice rate change: a rate event with op2 0, or one of two exceptions.
  // They release the waiting response first and are then passed on like other events.
  if ((evt == HAPI_CODEC_RATE_CHANGE_EVT && msg->msg.std.op2 == 0) ||
      (evt == HAPI_CODEC_EXCEPTION_EVT && (msg->msg.std.op1 == 16 || msg->msg.std.op1 == 18))) {
    sendDelayVoiceRateRsp(l);
  }
  PassOn(msg);
}

void netevtmgr(NET_LOCAL* l, LDX_SOCKET_MSG* msg) {
  if (msg->msg.std.header == LDX_CMD_SWITCH_COMPLETE) {
    // While a rate change is still running the mode response has to wait; sendDelayVoiceRateRsp
    // then calls ModeDone in its place.
    if ((l->hsxstatus & NET_MODESWITCH_IN_PROGRESS) != 0 && (l->hsxstatus & NET_VOICERATECHANGE_IN_PROGRESS) == 0) {
      ModeDone(l);
    }
    return;
  }
  PassOn(msg);
}

int netMsg(void* instance, LDX_SOCKET_MSG* msg, LDX_SOCKET_MSG* rsp) {
  auto* l = static_cast<NET_LOCAL*>(instance);
  const uint16_t header = msg->msg.std.header;
  // Events are sorted by the sending service in the high byte; what remains is a command and goes
  // to netio. The switch completion is tested by name, so it is treated as an event whatever its
  // bits.
  if ((header & HSF_EVT_BIT) != 0 || header == LDX_CMD_SWITCH_COMPLETE) {
    const uint16_t from = static_cast<uint16_t>(header >> 8);
    if (from == SRV_ID_CODEC) {
      netpveevtmgr(l, msg);
    } else if (from == SRV_ID_PTE) {
      PassOn(msg);
    } else {
      netevtmgr(l, msg);
    }
    return 0;
  }
  return netio(l, msg, rsp);
}

void Frame(NET_LOCAL* l, bool ingress) {
  const LDX_SOCKET* s = LDX_gSocketContext.curSocket;
  const LDX_MEDQ* q = s == nullptr ? nullptr : ingress ? s->ingressMedq : s->egressMedq;
  // Eight samples to the millisecond: a frame of 80 counts as 10. Without a queue no time passes.
  const uint16_t ms = q != nullptr ? static_cast<uint16_t>(q->curFrameSize / 8) : 0;
  // Checked before this tick's time is added: with the register at 100 and 10 ms frames, ten ticks
  // fill the counter and the next call sends the heartbeat.
  if (l->regs[kRegHeartbeat] != 0 && l->heartbeatMs >= l->regs[kRegHeartbeat]) {
    l->heartbeatMs = 0;
    Std(NET_EVT_HEARTBEAT, 0, 0);
  }
  // With kRegStats at 0 the codec is still asked once a second, which keeps the cached reports
  // fresh though no event goes to the host.
  const uint16_t period = l->regs[kRegStats] != 0 ? l->regs[kRegStats] : 1000;
  if (l->statsMs >= period) {
    l->statsMs = 0;
    if (l->mode == kVoice || l->mode == kVband) {
      Std(0x02B5, l->regs[kRegStats] != 0 ? 1 : 0, 0);
      Std(0x02B6, 0, 0);
    }
  }
  const uint16_t mine = ingress ? NET_STATUS_INGRESS_CLOCK : NET_STATUS_EGRESS_CLOCK;
  const uint16_t theirs = ingress ? NET_STATUS_EGRESS_CLOCK : NET_STATUS_INGRESS_CLOCK;
  // Both directions call Frame in the same period, so only one may add to the counters, or time
  // would run twice as fast. The claim holds until netinit clears hsxstatus.
  if ((l->hsxstatus & theirs) == 0) {
    l->hsxstatus |= mine;
    l->heartbeatMs = static_cast<uint16_t>(l->heartbeatMs + ms);
    l->statsMs = static_cast<uint16_t>(l->statsMs + ms);
  }
}

void netIngress(void* instance, const LDX_SERVICE_ARCHIVE* /*arc*/) { Frame(static_cast<NET_LOCAL*>(instance), true); }

void netEgress(void* instance, const LDX_SERVICE_ARCHIVE* /*arc*/) {
  Frame(static_cast<NET_LOCAL*>(instance), false);
  LDX_MSG_HEAD head;
  // Takes RTP and RTCP blocks that are still queued at this point and drops them unread.
  while (hsfIbdPeekOrRecv(LDX_DATA_RTP | LDX_DATA_RTCP, &head, 0, HSF_RECV) != 0) {
  }
}

}  // namespace

const LDX_SERVICE_ARCHIVE netsrvarc = {SRV_ID_NETSRV, sizeof(NET_LOCAL), netMsg, netIngress, netEgress, netinit,
                                       nullptr};
