// The sound recorder's handlers.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "handset_app/hw/vbq/sr_history.h"
#include "handset_app/BB/sr/sr.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/hw/vbq/vbq.h"

namespace {

constexpr RtkProcessAddress kFmm = RtkAddress(0, PID_FMM);
constexpr RtkProcessAddress kMea = RtkAddress(0, PID_MEA);
constexpr RtkProcessAddress kSpn = RtkAddress(0, PID_SPN);
constexpr RtkProcessAddress kHau = RtkAddress(0, PID_HAU);

const char* const kStateNames[kSrStateCount] = {
    "s_sr_INIT",
    "s_sr_FMM_Init",
    "s_sr_Wait_MEA_Init",
    "s_sr_Process_Init",
    "s_sr_Wait_Detach_Cnf",
    "s_sr_Speech_Forbidden",
    "s_sr_Wait_AMRRamPreJob1",
    "s_sr_Wait_AMRRamPreJob2",
    "s_sr_Wait_AMRRamPreJobRecord",
    "",
    "s_sr_Wait_AMRRamEndRecord",
    "s_sr_Wait_AMRRamPlayback",
    "s_sr_Wait_AMRRamPostJob1",
    "s_sr_Wait_AMRRamPostJob2",
    "s_sr_Wait_AbortAMRRamProcess",
};

template <class T>
T As(const uint8_t* message, size_t size) {
  T m{};
  if (message != nullptr) std::memcpy(&m, message, std::min(size, sizeof(T)));
  return m;
}

bool IsStop(RtkMessageId id) { return id == MOBI_AMR_RAM_STOP_RECORD_REQ || id == MOBI_AMR_RAM_STOP_PLAYBACK_REQ; }
bool IsRequest(RtkMessageId id) { return id == MOBI_AMR_RAM_RECORD_REQ || id == MOBI_AMR_RAM_PLAYBACK_REQ; }

}  // namespace

const char* sr_StateName(SrState s) {
  const size_t i = static_cast<size_t>(s);
  return i < kSrStateCount ? kStateNames[i] : "";
}

// ---- Outputs ---------------------------------------------------------------------

void SoundRecorder::Send(RtkProcessAddress to, RtkMessageId id, const void* params, size_t size) {
  if (port_.send) port_.send(to, id, params, size);
}

void SoundRecorder::Net(RtkMessageId id, uint8_t a, uint8_t b) {
  SrNetReq m{};
  m.a = a;
  m.b = b;
  SendParams(kSpn, id, m);
}

void SoundRecorder::SendHauByte(RtkMessageId id, uint8_t value) {
  SrHauByteReq m{};
  m.value = value;
  SendParams(kHau, id, m);
}

void SoundRecorder::Release() {
  if (c_.radio != 0 && c_.radio != 3) return;
  Net(APPI_NET_GPRS_SWITCH_CLASS_REQ, 0, 3);
  c_.radio = 1;
  sr_LogStateHistory(kSrHistRelease);
}

void SoundRecorder::Restore() {
  Net(APPI_NET_GPRS_SWITCH_CLASS_REQ, 2, 0);
  c_.radio = 3;
  sr_LogStateHistory(kSrHistRestore);
}

void SoundRecorder::RadioOn() {
  c_.active = 0;
  Net(APPI_NET_SET_RADIO_MODE_REQ, 0, 0);
  c_.radio = 3;
  sr_LogStateHistory(kSrHistRadioOn);
}

void SoundRecorder::Confirm() {
  if (IsPlayback()) {
    Send(c_.requester, MOBI_AMR_RAM_PLAYBACK_CNF);
  } else {
    SrRecordCnf m{};
    m.size = c_.position;
    SendParams(c_.requester, MOBI_AMR_RAM_RECORD_CNF, m);
    char text[64];
    std::snprintf(text, sizeof text, "pl_MsgInfo->v_sr_BufferRamSize : %u", static_cast<unsigned>(c_.position));
    if (port_.trace) port_.trace(text);
  }
  c_.active = 0;
}

void SoundRecorder::StartStep(uint32_t ticks) {
  if (port_.start_timer) port_.start_timer(SR_AMR_STEP_TIMER, ticks);
}

void SoundRecorder::Forbid(SrState resume) {
  c_.resume = resume;
  if (port_.stop_timer) port_.stop_timer(SR_FORBIDDEN_TIMER);
  if (port_.start_timer) port_.start_timer(SR_FORBIDDEN_TIMER, kSrForbiddenTicks);
  state_ = SrState::kSpeechForbidden;
}

// The confirmation, the restore, then idle or the forbidden period.
void SoundRecorder::EndAfterStep() {
  if (c_.flags & kSrFlagRadioMode) {
    RadioOn();
    state_ = SrState::kPostJob2;
    return;
  }
  Confirm();
  Restore();
  if (c_.flags & kSrFlagAborted) {
    Forbid(SrState::kProcessInit);
  } else {
    state_ = SrState::kProcessInit;
  }
}

void SoundRecorder::Unexpected() {
  if (!port_.trace) return;
  port_.trace("SR7_7UnexpectedMsg");
  port_.trace(sr_StateName(state_));
}

// ---- Requests ----------------------------------------------------------------------

void SoundRecorder::StartRun(RtkMessageId id, RtkProcessAddress tx, const uint8_t* message, size_t size) {
  c_.active = 1;
  c_.requester = tx;
  c_.request = id;
  c_.position = 0;
  c_.flags = 0;
  if (port_.dsp_set_stop_pending) port_.dsp_set_stop_pending();
  char text[64];
  if (id == MOBI_AMR_RAM_RECORD_REQ) {
    const auto m = As<SrRecordReq>(message, size);
    c_.buffer = m.buffer;
    c_.buffer_size = m.max_bytes;
    c_.mode = m.mode;
    if (port_.trace) port_.trace("SR30_0StartRecordAMRRam");
    std::snprintf(text, sizeof text, "p_sr_BufferRam:0x%08lx",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(c_.buffer)));
    if (port_.trace) port_.trace(text);
    Release();
  } else {
    const auto m = As<SrPlaybackReq>(message, size);
    c_.buffer = const_cast<uint8_t*>(m.buffer);
    c_.play_length = std::min(m.length, kSrMaxPlayback);
    Release();
    // The run plays a packed copy; the requester's clip stays as it is.
    if (c_.buffer != nullptr) {
      c_.play.assign(m.buffer, m.buffer + c_.play_length);
    } else {
      c_.play.clear();
      c_.play_length = 0;
    }
    if (sr_CheckAmrFrames(c_.play.data(), c_.play.size())) {
      c_.play_length = static_cast<uint32_t>(sr_PackAmrFrames(c_.play.data(), c_.play.size(), &c_.sid));
      std::snprintf(text, sizeof text, "v_sr_SizeOfCurrentAmrFile:%u", static_cast<unsigned>(c_.play_length));
      if (port_.trace) port_.trace(text);
    } else if (port_.defence) {
      port_.defence(DIN3_NO_BLOCKING, kSrDefCheck);
    }
  }
  if (port_.start_timer) port_.start_timer(SR_AMR_GUARD_TIMER, kSrGuardTicks);
  c_.step_wait_done = 0;
  StartStep(kSrFirstStepTicks);
  state_ = SrState::kPreJob1;
}

void SoundRecorder::Refuse(RtkMessageId id, RtkProcessAddress tx) {
  if (id == MOBI_AMR_RAM_RECORD_REQ && port_.trace) port_.trace("SR30_26StartRecordAMRRamForbidden");
  c_.requester = tx;
  c_.request = id;
  c_.flags |= kSrFlagAborted;
  c_.position = 0;
  Confirm();
}

// ---- Starts and ends -----------------------------------------------------------------

void SoundRecorder::OpenPath(bool playback) {
  HauOpenReq m{};
  hau_InitRequestParam(kHauUserPlayback, &m.p);
  m.p.completion = playback ? PlaybackPathOpen : RecordPathOpen;
  m.p.data = &c_.dsp;
  // Bytes 1 and 2 of the first word: record 0 and 1, playback 1 and 0.
  m.p.word_a = (m.p.word_a & 0xFF0000FFu) | (playback ? 1u << 16 : 1u << 8);
  SendParams(kHau, MOBI_HAU_OPEN_REQ, m);
}

void SoundRecorder::RecordStart() {
  sr_BusyFlag = 0;
  c_.destination = c_.buffer;
  c_.dsp_counter = 0;
  char text[64];
  if (c_.mode > kAmrSidType) {
    if (port_.defence) port_.defence(DIN3_BLOCKING, kSrDefRecordMode);
    c_.max_frames = 0;  // no frame fits: the DSP side ends at once
  } else {
    const uint32_t fs = kAmrFrameSize[c_.mode];
    c_.max_frames = static_cast<uint16_t>((c_.buffer_size - c_.buffer_size % fs) / fs);
  }
  std::snprintf(text, sizeof text, "p_dsp_CopyMmsDestination: 0x%08lx",
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(c_.destination)));
  if (port_.trace) port_.trace(text);
  std::snprintf(text, sizeof text, "v_sr_MaxNbOfFrames: %u", static_cast<unsigned>(c_.max_frames));
  if (port_.trace) port_.trace(text);
  if (port_.sleep_vote) port_.sleep_vote(true);
  c_.dsp = SrDspArguments{c_.blocks.data(), c_.mode, c_.max_frames};
  p_dsp_CopyMmsDestination = c_.blocks.data();  // the DSP side fills the halves
  OpenPath(false);
  Send(c_.requester, MOBI_AMR_RAM_BEGIN_IND);
  state_ = SrState::kEndRecord;
}

void SoundRecorder::PlaybackStart() {
  if (port_.trace) port_.trace("SR30_0StartRecordAMRRam");
  c_.dsp_counter = c_.position = c_.block_length = c_.play_length;
  sr_BusyFlag = 0;
  c_.destination = c_.play.data();
  if (port_.sleep_vote) port_.sleep_vote(true);
  const uint8_t type = c_.play.empty() ? 0xFF : AmrFrameType(c_.play[0]);
  if (type > kAmrSidType) {
    if (port_.defence) port_.defence(DIN3_NO_BLOCKING, kSrDefFirstFrame);
    c_.frame_size = 16;
  } else {
    c_.frame_size = kAmrFrameSize[type];
  }
  char text[48];
  std::snprintf(text, sizeof text, "v_sr_AmrSpeechFrameSize: %u", static_cast<unsigned>(c_.frame_size));
  if (port_.trace) port_.trace(text);
  c_.dsp = SrDspArguments{c_.play.data(), c_.play_length, 0};
  p_dsp_CopyMmsDestination = c_.play.data();
  OpenPath(true);
  SendHauByte(MOBI_HAU_CHANGE_ORGAN_REQ, kHauOrganLoudspeaker);
  Send(c_.requester, MOBI_AMR_RAM_BEGIN_IND);
  state_ = SrState::kPlayback;
}

void SoundRecorder::TakeBlock(const uint8_t* message, size_t size) {
  const auto m = As<SrAudioBlockInd>(message, size);
  const bool last = state_ == SrState::kPostJob1;
  if (state_ == SrState::kEndRecord || last) {
    if (m.half > 1 || c_.buffer == nullptr) return;
    // Never past the requester's maximum.
    const uint32_t room = c_.buffer_size > c_.position ? c_.buffer_size - c_.position : 0;
    const uint32_t n = std::min({m.length, static_cast<uint32_t>(kSrBlockHalf), room});
    std::memcpy(c_.buffer + c_.position, c_.blocks.data() + m.half * kSrBlockHalf, n);
    c_.position += n;
    c_.block_length = n;
    c_.dsp_counter = m.counted;
    if (last) c_.position = std::min<uint32_t>(c_.dsp_counter & 0xFFFF, c_.position);
    return;
  }
  if (c_.position < c_.play_length) {
    const uint32_t n = std::min(c_.play_length - c_.position, static_cast<uint32_t>(kSrBlockHalf));
    c_.position += n;
    c_.dsp_counter += n;
    c_.block_length = n;
  }
}

void SoundRecorder::EndRecording() {
  sr_BusyFlag = 1;
  if (port_.dsp_stop_record) port_.dsp_stop_record();
  SendHauByte(MOBI_HAU_CLOSE_REQ, kHauUserPlayback);
  if (port_.sleep_vote) port_.sleep_vote(false);
  // The bytes the DSP side counted, never more than were written.
  c_.position = std::min<uint32_t>(c_.dsp_counter & 0xFFFF, c_.position);
  StartStep(kSrShortStepTicks);
  state_ = SrState::kPostJob1;
}

void SoundRecorder::EndPlayback() {
  sr_BusyFlag = 1;
  if (port_.dsp_stop_playback) port_.dsp_stop_playback();
  SendHauByte(MOBI_HAU_CHANGE_ORGAN_REQ, kHauOrganHandset);
  StartStep(kSrShortStepTicks);
  state_ = SrState::kPostJob1;
}

void SoundRecorder::Finish() {
  if (IsPlayback()) {
    SendHauByte(MOBI_HAU_CLOSE_REQ, kHauUserPlayback);
    if (port_.sleep_vote) port_.sleep_vote(false);
  }
  EndAfterStep();
}

void SoundRecorder::RecordPathOpen(int code, const void* data) {
  if (code != 0 || data == nullptr) return;
  const auto* a = static_cast<const SrDspArguments*>(data);
  const VbqRequest r{static_cast<uint16_t>(a->value), 0, a->max_frames};
  VBQ_DSP12_12StartMmsRecord(&r);
}

void SoundRecorder::PlaybackPathOpen(int code, const void* data) {
  if (code != 0 || data == nullptr) return;
  const auto* a = static_cast<const SrDspArguments*>(data);
  // The length to play (at most 65535) in the request's 16-bit word.
  const VbqRequest r{0, static_cast<uint16_t>(a->value), 0};
  VBQ_DSP12_14StartMmsPlayback(&r);
}

// ---- Dispatch ------------------------------------------------------------------------

void SoundRecorder::Handle(RtkMessageId id, RtkProcessAddress tx, const uint8_t* message, size_t size) {
  const bool abort = id == MOBI_SR_ABORT_SPEECH_IND;
  const bool forbid = abort && As<SrAbortSpeechInd>(message, size).value == 1;
  switch (state_) {
    case SrState::kInit:
      if (id == MOBI_ENV_INIT_SR_IND) {
        Send(kFmm, MOBI_FMM_INIT_SPEECH_REQ);
        state_ = SrState::kFmmInit;
        return;
      }
      break;
    case SrState::kFmmInit:
      if (id == MOBI_FMM_INIT_SPEECH_CNF) {
        const size_t at[5] = {8, 12, 16, 36, 56};
        for (size_t i = 0; i < 5; ++i) {
          if (message != nullptr && at[i] + 4 <= size) std::memcpy(&c_.speech_areas[i], message + at[i], 4);
        }
        const uint16_t app = kSrSpeechApplications[0];
        Send(kMea, MAPI_MEA_GET_APPLICATION_PATH_REQ, &app, sizeof app);
        state_ = SrState::kWaitMeaInit;
        return;
      }
      break;
    case SrState::kWaitMeaInit:
      if (id == MAPI_MEA_GET_APPLICATION_PATH_CNF) {
        const char* path = nullptr;
        if (message != nullptr && size >= sizeof(RtkMessage) + sizeof path)
          std::memcpy(&path, message + sizeof(RtkMessage), sizeof path);
        if (c_.paths_got < 2) c_.paths[c_.paths_got] = path != nullptr ? path : "";
        if (++c_.paths_got < 2) {
          const uint16_t app = kSrSpeechApplications[1];
          Send(kMea, MAPI_MEA_GET_APPLICATION_PATH_REQ, &app, sizeof app);
        } else {
          state_ = SrState::kProcessInit;
        }
        return;
      }
      if (id == MAPI_MEA_GET_APPLICATION_PATH_ERR) {
        if (port_.defence) port_.defence(DIN3_NO_BLOCKING, kSrDefMeaPath);
        state_ = SrState::kProcessInit;
        return;
      }
      break;
    case SrState::kProcessInit:
    case SrState::kWaitDetachCnf:
      if (IsRequest(id)) return StartRun(id, tx, message, size);
      if (id == APPI_NET_GPRS_SWITCH_CLASS_CNF) {
        if (state_ == SrState::kProcessInit) {
          c_.radio = 0;
          sr_LogStateHistory(kSrHistLateRelease);
        } else {
          c_.radio = 2;
          sr_LogStateHistory(kSrHistReleased);
          Restore();
          state_ = SrState::kProcessInit;
        }
        return;
      }
      if (abort) {
        if (forbid) Forbid(state_);
        return;
      }
      break;
    case SrState::kSpeechForbidden:
      if (IsRequest(id)) return Refuse(id, tx);
      if (id == APPI_NET_GPRS_SWITCH_CLASS_CNF) {
        if (c_.resume == SrState::kWaitDetachCnf) {
          c_.radio = 2;
          sr_LogStateHistory(kSrHistReleased);
          Restore();
          c_.resume = SrState::kProcessInit;
        } else {
          c_.radio = 0;
          sr_LogStateHistory(kSrHistLateRelease);
        }
        return;
      }
      if (id == SR_FORBIDDEN_TIMER) {
        state_ = c_.resume == SrState::kWaitDetachCnf ? SrState::kWaitDetachCnf : SrState::kProcessInit;
        return;
      }
      if (abort) {
        if (forbid) Forbid(c_.resume);
        return;
      }
      break;
    case SrState::kPreJob1:
      if (id == SR_AMR_STEP_TIMER) {
        c_.step_wait_done = 1;
        return;
      }
      if (id == APPI_NET_GPRS_SWITCH_CLASS_CNF) {
        if (As<SrNetReq>(message, size).a != 0) return;
        c_.radio = 2;
        sr_LogStateHistory(kSrHistReleased);
        if (port_.stop_timer) port_.stop_timer(SR_AMR_GUARD_TIMER);
        StartStep(c_.step_wait_done ? kSrShortStepTicks : kSrLongStepTicks);
        state_ = IsPlayback() ? SrState::kPreJobPlayback : SrState::kPreJobRecord;
        return;
      }
      if (id == SR_AMR_GUARD_TIMER) {
        Net(APPI_NET_SET_RADIO_MODE_REQ, 1, 0);
        sr_LogStateHistory(kSrHistRadioOff);
        state_ = SrState::kPreJob2;
        return;
      }
      if (abort) {
        if (!forbid) return;
        c_.flags |= kSrFlagAborted;
        Confirm();
        Forbid(SrState::kWaitDetachCnf);
        return;
      }
      if (IsStop(id)) {
        Confirm();
        state_ = SrState::kWaitDetachCnf;
        return;
      }
      break;
    case SrState::kPreJob2:
      if (id == APPI_NET_SET_RADIO_MODE_CNF) {
        c_.flags |= kSrFlagRadioMode;
        StartStep(kSrRadioModeStepTicks);
        state_ = IsPlayback() ? SrState::kPreJobPlayback : SrState::kPreJobRecord;
        return;
      }
      [[fallthrough]];
    case SrState::kPreJobRecord:
    case SrState::kPreJobPlayback:
      if (id == SR_AMR_STEP_TIMER && state_ == SrState::kPreJobRecord) return RecordStart();
      if (id == SR_AMR_STEP_TIMER && state_ == SrState::kPreJobPlayback) return PlaybackStart();
      if (abort || IsStop(id)) {
        if (abort && !forbid) return;
        if (abort) c_.flags |= kSrFlagAborted;
        c_.resume = state_;
        state_ = SrState::kAbort;
        return;
      }
      break;
    case SrState::kEndRecord:
    case SrState::kPlayback: {
      const bool recording = state_ == SrState::kEndRecord;
      if (id == MOBI_SR_AUDIO_BLOCK_IND) return TakeBlock(message, size);
      // The DSP side's progress, when the router has no other requester.
      if (id == MOBI_AMR_RAM_PROGRESS_IND && !recording) return;
      const bool ends = recording ? (id == MOBI_AMR_RAM_STOP_RECORD_REQ || id == MOBI_SR_AUDIO_RECORD_END_IND)
                                  : (id == MOBI_AMR_RAM_STOP_PLAYBACK_REQ || id == MOBI_SR_AUDIO_PLAYBACK_END_IND);
      if (ends || forbid) {
        if (forbid) c_.flags |= kSrFlagAborted;
        return recording ? EndRecording() : EndPlayback();
      }
      if (abort) return;
      break;
    }
    case SrState::kPostJob1:
      if (id == SR_AMR_STEP_TIMER) return Finish();
      // The DSP side's last part of a stopped recording, and its end.
      if (!IsPlayback() && id == MOBI_SR_AUDIO_BLOCK_IND) return TakeBlock(message, size);
      if (!IsPlayback() && id == MOBI_SR_AUDIO_RECORD_END_IND) return;
      if (abort) {
        if (forbid) c_.flags |= kSrFlagAborted;
        return;
      }
      break;
    case SrState::kPostJob2:
      if (id == APPI_NET_SET_RADIO_MODE_CNF) {
        Confirm();
        if (c_.flags & kSrFlagAborted) {
          Forbid(SrState::kProcessInit);
        } else {
          state_ = SrState::kProcessInit;
        }
        return;
      }
      if (abort) {
        if (forbid) c_.flags |= kSrFlagAborted;
        return;
      }
      break;
    case SrState::kAbort:
      if (id == APPI_NET_SET_RADIO_MODE_CNF) {
        c_.flags |= kSrFlagRadioMode;
        RadioOn();
        state_ = SrState::kPostJob2;
        return;
      }
      if (id == SR_AMR_STEP_TIMER) return EndAfterStep();
      if (abort) {
        if (forbid) c_.flags |= kSrFlagAborted;
        return;
      }
      break;
  }
  Unexpected();
}
