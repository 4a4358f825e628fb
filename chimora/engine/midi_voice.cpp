/*
 * Turns one note or one streamed wave into timed events on a voice's own queue: format and data,
 * loop points, volume, pitch and pan, and in the end a stop. CMidiVoice_Setup ties a voice to its
 * synth; CMidiVoice_PrepareNote or CMidiVoice_PrepareWave then attaches it to a channel and posts
 * the starting state. CMidiVoice_Advance moves envelopes, LFO and stream position on from lastTime
 * and posts what changed. Release, shutdown and the Update calls run it first, so their own change
 * starts from a current state. A null channel marks a voice as idle.
 */
#include "chimora/engine/midi_synth.h"

#include <algorithm>

namespace chimora {

namespace {

constexpr int16_t kStreamReleaseTime = -11958;  // about 1 ms

bool Sounding(const CMidiVoice* v) { return v->channel != nullptr && v->volumeEnvelope.phase != kFinished; }

// Times outside 0 to 4095 are pulled to the nearer end. The result is null when no event can be
// allocated, so callers must test it before filling in values.
CSynthVoiceEvent* Post(CMidiVoice* v, int32_t time, uint16_t type) {
  CSynthVoiceEvent* e =
      CVoiceEventManager_Alloc(&v->synth->voiceEvents, static_cast<uint16_t>(std::clamp(time, 0, 0x0FFF)), type);
  if (e != nullptr) CSynthVoiceEventQueue_AppendEvent(&v->events, e);
  return e;
}

void PostVolumeMessage(CMidiVoice* v, int32_t time, int32_t mb, int32_t ramp) {
  if (v->channel != nullptr && !(v->channel->flags & kChEnabled)) mb = kMbSilence;
  mb = std::clamp(mb, kMbSilence, 0);
  // A ramp to the level already sent is dropped, but a ramp of 0 goes out regardless, since a new
  // note must set its start level whatever lastVolume still holds from before. lastVolume is
  // written only after a successful post, so a level that got no event is not mistaken for one
  // that was sent.
  if (ramp != 0 && mb == v->lastVolume) return;
  CSynthVoiceEvent* e = Post(v, time, kEvVolume);
  if (e == nullptr) return;
  e->value1 = static_cast<uint16_t>(MixScale_InitMB(mb));
  e->value2 = static_cast<uint16_t>(ramp);
  v->lastVolume = static_cast<int16_t>(mb);
}

void PostPanMessage(CMidiVoice* v, int32_t time, int32_t pan, int32_t ramp) {
  if (ramp != 0 && pan == v->lastPan) return;
  CSynthVoiceEvent* e = Post(v, time, kEvPan);
  if (e == nullptr) return;
  e->value1 = static_cast<uint16_t>(pan);
  e->value2 = static_cast<uint16_t>(ramp);
  v->lastPan = static_cast<int16_t>(pan);
}

void PostPitchMessage(CMidiVoice* v, int32_t time, uint32_t pitch, int32_t ramp) {
  if (ramp != 0 && pitch == v->lastPitch) return;
  CSynthVoiceEvent* e = Post(v, time, kEvPitch);
  if (e == nullptr) return;
  e->value1 = pitch;
  e->value2 = static_cast<uint16_t>(ramp);
  v->lastPitch = pitch;
}

void PostSetupMessage(CMidiVoice* v, int32_t time, const WaveFormat* f, int signedPcm, BytePtr data, int32_t frames) {
  CSynthVoiceEvent* e = Post(v, time, kEvSetup);
  if (e == nullptr) return;
  e->value1 = data;
  // The low 20 bits carry the frame count and the bits above them the format, so a count has to
  // stay below 0x100000 to arrive whole.
  e->value2 = (static_cast<uint32_t>(frames) & 0xFFFFF) | VoiceFormatBits(f, signedPcm);
}

int32_t ModMsb(const CMidiVoice* v) { return v->channel != nullptr ? v->channel->modulation >> 8 : 0; }

// The volume envelope's part in mB at an offset into its phase.
int32_t EnvelopeTerm(const CMidiVoice* v, int32_t offset) {
  const MixScale level = DlsEnvelope_GetScale(&v->volumeEnvelope, offset);
  // In the attack phase the level is a linear gain and needs a logarithm; in the other phases it
  // is already linear in mB. There 16384 gives 4800 - 9600 = -4800, and 0 gives -9600.
  if (v->volumeEnvelope.phase == kAttack) return MixScale_GetMB(level);
  return level * 9600 / 32768 - 9600;
}

// Picks the ramp length: at most tenMs, cut short at the next envelope part or LFO change so that
// a straight ramp does not run across a corner. The result is at least 1 because the Post
// functions treat a ramp of 0 as an unconditional jump.
int32_t Step(const CMidiVoice* v, bool pitch) {
  int32_t step = v->synth->tenMs;
  const DlsEnvelope& env = pitch ? v->pitchEnvelope : v->volumeEnvelope;
  if ((!pitch || v->pitchEnvelopeDepth != 0) && env.partCounter > 0) step = std::min(step, env.partCounter);
  const uint8_t lfoFlag = pitch ? kVoLfoPitch : kVoLfoVolume;
  if ((v->flags & lfoFlag) && v->lfo.nextChange > 0) step = std::min(step, v->lfo.nextChange);
  return std::max(step, 1);
}

// Posts the level at offset 0 without a ramp or LFO share. The flag is derived from the depths, so
// the connections must have been applied before this runs.
void PrepareVolume(CMidiVoice* v, int32_t time) {
  if (v->lfoVolumeDepth != 0 || v->modWheelVolumeDepth != 0)
    v->flags |= kVoLfoVolume;
  else
    v->flags &= static_cast<uint8_t>(~kVoLfoVolume);
  const int32_t mb = v->noteGain + (v->channel ? CMidiChannel_GetVolume(v->channel) : 0) + EnvelopeTerm(v, 0);
  PostVolumeMessage(v, time, std::min(mb, 0), 0);
}

// Aims at the level the voice will have one step ahead and sends that step as the ramp length, so
// the ramp arrives when the envelope does.
void SetupVolume(CMidiVoice* v, int32_t time) {
  const int32_t step = Step(v, false);
  int32_t mb = v->noteGain + (v->channel ? CMidiChannel_GetVolume(v->channel) : 0) + EnvelopeTerm(v, step);
  if (v->flags & kVoLfoVolume) {
    // The wheel scales its own depth, which adds to the fixed one. With a fixed depth of 0, a
    // wheel depth of 300 and a wheel at 64, depth is 150, and an LFO level of 16384 then adds 75
    // mB.
    const int32_t depth = v->lfoVolumeDepth + v->modWheelVolumeDepth * ModMsb(v) / 128;
    mb += LFOEnvelope_GetLevel(&v->lfo, step) * depth / 32768;
  }
  PostVolumeMessage(v, time, std::min(mb, 0), step);
}

int32_t PitchCents(CMidiVoice* v, int32_t offset, bool withLfo) {
  int32_t cents = 0;
  // Streams ignore the channel's pitch bend; the envelope and LFO terms below depend on depths
  // that CMidiVoice_InitPrepare sets to zero and that only connections raise.
  if (!(v->flags & kVoStream) && v->channel != nullptr) cents += CMidiChannel_GetPitchBend(v->channel);
  if (v->pitchEnvelopeDepth != 0)
    cents += DlsEnvelope_GetScale(&v->pitchEnvelope, offset) * v->pitchEnvelopeDepth / 32768;
  if (withLfo && (v->flags & kVoLfoPitch)) {
    const int32_t depth = v->lfoPitchDepth + v->modWheelPitchDepth * ModMsb(v) / 128;
    cents += LFOEnvelope_GetLevel(&v->lfo, offset) * depth / 32768;
  }
  return cents;
}

void PreparePitch(CMidiVoice* v, int32_t time) {
  if (v->lfoPitchDepth != 0 || v->modWheelPitchDepth != 0)
    v->flags |= kVoLfoPitch;
  else
    v->flags &= static_cast<uint8_t>(~kVoLfoPitch);
  if (v->flags & kVoStream) {
    PostPitchMessage(v, time, v->basePitch, 0);
    return;
  }
  PostPitchMessage(v, time, ScaleByCents(PitchCents(v, 0, false), v->basePitch), 0);
}

void SetupPitch(CMidiVoice* v, int32_t time) {
  const int32_t step = Step(v, true);
  PostPitchMessage(v, time, ScaleByCents(PitchCents(v, step, true), v->basePitch), step);
}

// Combines the two flags set by PrepareVolume and PreparePitch, so it has to follow both. Without
// kVoLfoRunning, CMidiVoice_Advance neither moves the LFO nor shortens its steps for it.
void SetLfoRunning(CMidiVoice* v) {
  if (v->flags & (kVoLfoPitch | kVoLfoVolume))
    v->flags |= kVoLfoRunning;
  else
    v->flags &= static_cast<uint8_t>(~kVoLfoRunning);
}

int16_t Clamp16(int64_t x) { return static_cast<int16_t>(std::clamp<int64_t>(x, -32768, 32767)); }

// Copies one articulation connection into the voice. Depths and pan are plain assignments, so a
// later connection to the same target replaces an earlier one. Combinations not listed are
// ignored.
void ApplyConnection(CMidiVoice* v, const DlsConnection& c, uint8_t velocity) {
  const uint32_t rate = v->synth->mixerRate;
  const bool none = c.source == 0 && c.control == 0;
  const bool lfo = c.source == 1;
  const int32_t whole = c.scale / 65536;
  switch (c.destination) {
    case 0x0001:
      if (lfo && c.control == 0) v->lfoVolumeDepth = Clamp16(RelGainToCents(c.scale));
      if (lfo && c.control == 0x81) v->modWheelVolumeDepth = Clamp16(RelGainToCents(c.scale));
      break;
    case 0x0003:
      if (lfo && c.control == 0) v->lfoPitchDepth = Clamp16(whole);
      if (lfo && c.control == 0x81) v->modWheelPitchDepth = Clamp16(whole);
      if (c.source == 5) v->pitchEnvelopeDepth = Clamp16(whole);
      break;
    case 0x0004:
      // The scale is in tenths of a percent and becomes pan steps: -500 gives -500 * 128 / 1000 =
      // -64, the full way from centre to the left end.
      if (c.source == 0) v->panOffset = Clamp16(int64_t{whole} * 128 / 1000);
      break;
    case 0x0104:
      // The cap keeps a very large unsigned period from turning negative in the cast.
      LFOEnvelope_SetPeriod(&v->lfo, static_cast<int32_t>(std::min<uint32_t>(ScaleToPeriod(c.scale, rate), 0x7FFFFFFF)));
      break;
    case 0x0105:
      LFOEnvelope_SetDelay(&v->lfo, static_cast<int32_t>(std::min<uint32_t>(DlsScaleTime(c.scale, rate), 0x7FFFFFFF)));
      break;
    case 0x0206:
      if (none) DlsEnvelope_SetPhaseTime(&v->volumeEnvelope, kAttack, c.scale);
      // Dividing by 128 before multiplying keeps the product inside 32 bits for velocities up to
      // 127. A velocity of 64 applies half of the scale.
      if (c.source == 2) DlsEnvelope_ScaleAttackTime(&v->volumeEnvelope, velocity * (c.scale / 128));
      break;
    case 0x0207:
      if (none) DlsEnvelope_SetPhaseTime(&v->volumeEnvelope, kDecay, c.scale);
      if (c.source == 3) DlsEnvelope_ScaleDecayTime(&v->volumeEnvelope, v->note * (c.scale / 128));
      break;
    case 0x0209:
      if (none) DlsEnvelope_SetPhaseTime(&v->volumeEnvelope, kRelease, c.scale);
      break;
    case 0x02FF:
      if (none) DlsEnvelope_SetPhaseTime(&v->volumeEnvelope, kSustain, c.scale);
      break;
    case 0x020A:
      if (none) DlsEnvelope_SetSustainLevel(&v->volumeEnvelope, whole);
      break;
    case 0x030A:
      if (none) DlsEnvelope_SetPhaseTime(&v->pitchEnvelope, kAttack, c.scale);
      if (c.source == 2) DlsEnvelope_ScaleAttackTime(&v->pitchEnvelope, velocity * (c.scale / 128));
      break;
    case 0x030B:
      if (none) DlsEnvelope_SetPhaseTime(&v->pitchEnvelope, kDecay, c.scale);
      if (c.source == 3) DlsEnvelope_ScaleDecayTime(&v->pitchEnvelope, v->note * (c.scale / 128));
      break;
    case 0x030D:
      if (none) DlsEnvelope_SetPhaseTime(&v->pitchEnvelope, kRelease, c.scale);
      break;
    case 0x030E:
      if (none) DlsEnvelope_SetSustainLevel(&v->pitchEnvelope, whole);
      break;
    default:
      break;
  }
}

// Unlinks the voice from its channel before giving it back to the synth, using the list that
// matches its kind. The channel must not be null here; CMidiVoice_Stop checks that.
void RemoveVoice(CMidiVoice* v) {
  CMidiChannel* c = v->channel;
  if (v->flags & kVoStream) {
    CMidiChannel_RemoveWave(c, v);
    CMidiSynth_FreeWave(v->synth, v);
  } else {
    CMidiChannel_RemoveVoice(c, v);
    CMidiSynth_FreeVoice(v->synth, v);
  }
  v->channel = nullptr;
}

}  // namespace

// Packs the sample format for the upper bits of the setup event, clear of the 20-bit frame count.
// 16-bit stereo PCM gives 2 << 20 | 1 << 23 = 0x00A00000. signedPcm matters only for 8-bit data,
// and an unsupported format sets all twelve upper bits.
uint32_t VoiceFormatBits(const WaveFormat* f, int signedPcm) {
  uint32_t code;
  if (f->tag == kWaveTagPcm && f->bits == 8)
    code = signedPcm ? 0 : 1;
  else if (f->tag == kWaveTagPcm && f->bits == 16)
    code = 2;
  else if (f->tag == kWaveTagYamahaAdpcm)
    code = 3;
  else
    return 0xFFF00000;
  return code << 20 | (f->channels == 2 ? 1U << 23 : 0U);
}

// Tells how many new input frames the next outputs need, in 16.16 steps. The last output's own
// step is left out, since nothing has to be read beyond it. With position 0x20000, rate 0x10000
// and 100 outputs the answer is 2 + 100 - 1 = 101. With a slope, the total is the mean of first
// and last rate times the count.
uint32_t RateConvertState_PredictInputs(const RateConvertState* s, int32_t outputs) {
  const auto n = static_cast<uint32_t>(outputs);
  if (s->slope == 0) return (s->position + s->rate * n - s->rate) >> 16;
  const uint32_t last = s->slope * (n - 1) + s->rate;
  return (s->position + (n * (s->rate + last)) / 2 - last) >> 16;
}

void CMidiVoice_Setup(CMidiVoice* v, CMidiSynth* s, int isWave) {
  *v = CMidiVoice{};
  v->synth = s;
  CSynthVoiceEventQueue_Construct(&v->events);
  v->flags = isWave ? kVoStream : 0;
}

// Clears what an earlier note left behind and gives the LFO its defaults, a period of a fifth of a
// second and a delay of 10 ms. It needs v->synth for the rate and must run before connections or
// wave settings are applied, as it would wipe them.
void CMidiVoice_InitPrepare(CMidiVoice* v) {
  v->flags &= static_cast<uint8_t>(~kVoHeld);
  DlsEnvelope_BeginSetup(&v->volumeEnvelope);
  DlsEnvelope_BeginSetup(&v->pitchEnvelope);
  LFOEnvelope_BeginSetup(&v->lfo);
  v->panOffset = 0;
  v->pitchEnvelopeDepth = 0;
  v->lfoVolumeDepth = v->modWheelVolumeDepth = v->lfoPitchDepth = v->modWheelPitchDepth = 0;
  const uint32_t rate = v->synth->mixerRate;
  LFOEnvelope_SetPeriod(&v->lfo, static_cast<int32_t>(rate / 5));
  LFOEnvelope_SetDelay(&v->lfo, static_cast<int32_t>(rate / 100));
}

void CMidiVoice_PrepareNote(CMidiVoice* v, const NotePlayParams* p, CMidiChannel* c) {
  const DlsSound& s = p->sound;
  v->channel = c;
  // Set before the connections are read, because key scaling of the decay times uses v->note.
  v->note = p->note;
  v->keyGroup = s.keyGroup;
  v->flags &= static_cast<uint8_t>(~kVoAbsolutePan);
  v->lastTime = p->time;
  // A countdown of 0 means no timed end; the note then lasts until it is released or stopped.
  v->releaseCountdown = p->duration != 0 ? CMidiSynth_msToSamples(v->synth, p->duration) : 0;
  CMidiVoice_InitPrepare(v);
  const WaveFormat f{s.formatTag, s.channels, s.samplesPerSec, s.avgBytesPerSec, s.blockAlign, s.bitsPerSample};
  PostSetupMessage(v, p->time, &f, 0, s.data, p->sampleCount);
  if (s.hasLoop) {
    CSynthVoiceEvent* e = Post(v, p->time, kEvLoop);
    if (e != nullptr) {
      e->value1 = s.loopStart;
      e->value2 = s.loopStart + s.loopLength;
    }
  }
  DlsConnection conn;
  for (uint32_t i = 0; DLS_GetConnection(&s, i, &conn); ++i) ApplyConnection(v, conn, p->velocity);
  // Closes the envelope setup once the connections have set their times, and before PrepareVolume
  // and PreparePitch read levels from it.
  DlsEnvelope_EndSetup(&v->volumeEnvelope, v->synth->mixerRate);
  DlsEnvelope_EndSetup(&v->pitchEnvelope, v->synth->mixerRate);
  v->noteGain = Clamp16(int64_t{RelGainToCents(s.attenuation)} + p->velocityGain);
  // A key of 72 on a sample with unity note 60 gives 1200 cents, one octave up, before the two
  // fine tunings are added.
  const int32_t cents = (int32_t{p->note} - int32_t{s.unityNote}) * 100 + s.fineTune + c->fineTuneCents;
  v->basePitch = ScaleByCents(cents, CMidiSynth_GetBaseRate(v->synth, s.samplesPerSec));
  PrepareVolume(v, p->time);
  PreparePitch(v, p->time);
  PostPanMessage(v, p->time, CMidiVoice_GetPan(v), 0);
  SetLfoRunning(v);
  SetupVolume(v, p->time);
  SetupPitch(v, p->time);
}

void CMidiVoice_PrepareWave(CMidiVoice* v, const WavePlayParams* p, CMidiChannel* c) {
  v->channel = c;
  v->flags |= kVoAbsolutePan;
  v->lastTime = p->time;
  v->releaseCountdown = p->duration != 0 ? CMidiSynth_msToSamples(v->synth, p->duration) : 0;
  CMidiVoice_InitPrepare(v);
  PostSetupMessage(v, p->time, &p->format, p->signedPcm, p->data, p->frames);
  v->volumeEnvelope.phaseTimes[kRelease] = kStreamReleaseTime;
  DlsEnvelope_EndSetup(&v->volumeEnvelope, v->synth->mixerRate);
  DlsEnvelope_EndSetup(&v->pitchEnvelope, v->synth->mixerRate);
  v->noteGain = Clamp16(p->gain);
  // CMidiVoice_GetPan adds 64 back when kVoAbsolutePan is set, so a pan of 100 is kept as 36 and
  // comes out as 100 whatever the channel's pan is.
  v->panOffset = static_cast<int16_t>(p->pan - 64);
  v->basePitch = ScaleByCents(p->pitch, CMidiSynth_GetBaseRate(v->synth, p->format.rate));
  PrepareVolume(v, p->time);
  PreparePitch(v, p->time);
  SetLfoRunning(v);
  PostPanMessage(v, p->time, CMidiVoice_GetPan(v), 0);
  v->rateState = {0x20000, v->basePitch, 0};
  // Counts 4-bit units per frame: ADPCM takes one per channel, while 16-bit stereo PCM with a
  // block of 4 bytes takes 8.
  v->nibblesPerFrame = static_cast<uint8_t>(p->format.tag == kWaveTagYamahaAdpcm ? p->format.channels
                                                                                  : 2 * p->format.blockAlign);
  v->wavePosition = 0;
  v->waveData = p->data;
  v->waveFrames = p->frames;
}

// Moves the voice to the given time in steps that end at the next corner: a timed release, an
// envelope part or an LFO change. With 500 samples to go, a part ending after 200 and a release
// due at 300, the first step is 200 and the second at most 100. It returns 0 for an idle voice or
// one that has just finished and been stopped; the channel is then null, so callers must not go on
// using it.
int CMidiVoice_Advance(CMidiVoice* v, int32_t time) {
  if (v->channel == nullptr) return 0;
  int32_t t = v->lastTime;
  const uint32_t rate = v->synth->mixerRate;
  while (t < time && v->volumeEnvelope.phase != kFinished) {
    int32_t step = time - t;
    if (v->releaseCountdown != 0) step = std::min(step, v->releaseCountdown);
    if (v->volumeEnvelope.partCounter > 0) step = std::min(step, v->volumeEnvelope.partCounter);
    if (v->pitchEnvelopeDepth != 0 && v->pitchEnvelope.partCounter > 0)
      step = std::min(step, v->pitchEnvelope.partCounter);
    if ((v->flags & kVoLfoRunning) && v->lfo.nextChange > 0) step = std::min(step, v->lfo.nextChange);
    if (step <= 0) break;
    if ((v->flags & kVoStream) && v->waveFrames - v->wavePosition > 0) {
      const uint32_t n = RateConvertState_PredictInputs(&v->rateState, step);
      if (n > 0) {
        const auto left = static_cast<uint32_t>(v->waveFrames - v->wavePosition);
        const uint32_t count = std::min(n, left);
        // Posted at t, the start of the step, so the frames are announced before the outputs that
        // use them. value2 is the index of the first frame in this piece.
        CSynthVoiceEvent* e = Post(v, t, kEvStreamData);
        if (e != nullptr) {
          e->value1 = static_cast<uint16_t>(count);
          e->value2 = static_cast<uint32_t>(v->wavePosition);
        }
        // Adds what the outputs consume and takes off the frames delivered. For 100 outputs at
        // rate 0x10000 from position 0x20000, 101 frames are delivered and the position falls to
        // 0x10000.
        v->rateState.position += static_cast<uint32_t>(step) * v->rateState.rate - (count << 16);
        v->wavePosition = std::min(v->waveFrames, v->wavePosition + static_cast<int32_t>(count));
      }
    }
    bool volumeChanged = DlsEnvelope_Advance(&v->volumeEnvelope, step, rate) != 0;
    t += step;
    bool pitchChanged = false;
    if ((v->flags & kVoLfoRunning) && LFOEnvelope_Advance(&v->lfo, step)) {
      volumeChanged = volumeChanged || (v->flags & kVoLfoVolume);
      pitchChanged = (v->flags & kVoLfoPitch) != 0;
    }
    if (v->pitchEnvelopeDepth != 0 && DlsEnvelope_Advance(&v->pitchEnvelope, step, rate)) pitchChanged = true;
    if (!volumeChanged) {
      const bool enabled = (v->channel->flags & kChEnabled) != 0;
      // Catches a channel switched on or off while the envelope stood still. An enabled channel
      // whose last level was silence gets a new level, and a disabled one that was still audible
      // is sent to silence. Repeats are dropped in PostVolumeMessage.
      volumeChanged = enabled ? v->lastVolume <= kMbSilence : v->lastVolume >= kMbSilence + 1;
    }
    if (v->releaseCountdown != 0) {
      v->releaseCountdown -= step;
      if (v->releaseCountdown <= 0) {
        v->releaseCountdown = 0;
        // A timed end releases the envelopes without looking at kChSustain, unlike
        // CMidiVoice_StartRelease.
        DlsEnvelope_StartRelease(&v->volumeEnvelope, rate);
        DlsEnvelope_StartRelease(&v->pitchEnvelope, rate);
        volumeChanged = pitchChanged = true;
      }
    }
    if (v->volumeEnvelope.phase == kFinished) break;
    if (volumeChanged) SetupVolume(v, t);
    if (pitchChanged) SetupPitch(v, t);
  }
  v->lastTime = std::max(v->lastTime, t);
  if (v->volumeEnvelope.phase == kFinished) {
    CMidiVoice_Stop(v, t);
    return 0;
  }
  return 1;
}

void CMidiVoice_StartRelease(CMidiVoice* v, int32_t time) {
  if (!CMidiVoice_Advance(v, time)) return;
  // With the sustain flag set the key-up is only noted in kVoHeld, and the envelopes carry on as
  // before.
  if (v->channel->flags & kChSustain) {
    v->flags |= kVoHeld;
    return;
  }
  const uint32_t rate = v->synth->mixerRate;
  DlsEnvelope_StartRelease(&v->volumeEnvelope, rate);
  // A release can end at once. The voice must then be stopped without further ramps, as it no
  // longer belongs to a channel.
  if (v->volumeEnvelope.phase == kFinished) {
    CMidiVoice_Stop(v, time);
    return;
  }
  DlsEnvelope_StartRelease(&v->pitchEnvelope, rate);
  SetupVolume(v, time);
  SetupPitch(v, time);
}

// Ends the note through the volume envelope's shutdown, ignoring the sustain flag and leaving the
// pitch as it is.
void CMidiVoice_Shutdown(CMidiVoice* v, int32_t time) {
  if (!CMidiVoice_Advance(v, time)) return;
  DlsEnvelope_Shutdown(&v->volumeEnvelope, v->synth->mixerRate);
  if (v->volumeEnvelope.phase == kFinished)
    CMidiVoice_Stop(v, time);
  else
    SetupVolume(v, time);
}

void CMidiVoice_CancelRelease(CMidiVoice* v, int32_t time) {
  const uint32_t rate = v->synth->mixerRate;
  // Nothing is posted when the volume envelope has no release to cancel. The voice is not advanced
  // here, so the new ramps start from the envelopes as they were last left.
  if (!DlsEnvelope_CancelRelease(&v->volumeEnvelope, rate)) return;
  DlsEnvelope_CancelRelease(&v->pitchEnvelope, rate);
  SetupVolume(v, time);
  SetupPitch(v, time);
}

void CMidiVoice_PostStopMessage(CMidiVoice* v, int32_t time) { Post(v, time, kEvStop); }

void CMidiVoice_Stop(CMidiVoice* v, int32_t time) {
  if (v->channel == nullptr) return;
  // The stop event goes out while the voice still belongs to its channel, because RemoveVoice
  // hands it back. A second stop finds a null channel and does nothing.
  CMidiVoice_PostStopMessage(v, time);
  RemoveVoice(v);
}

// Adds the voice's offset to the channel's pan, or to centre for streams. A channel pan of 100 and
// an offset of 40 make 140, which is held to 127.
int32_t CMidiVoice_GetPan(const CMidiVoice* v) {
  const int32_t base = (v->flags & kVoAbsolutePan) || v->channel == nullptr ? 64 : v->channel->pan >> 8;
  return std::clamp(v->panOffset + base, 0, 127);
}

void CMidiVoice_UpdateVolume(CMidiVoice* v, int32_t time) {
  if (CMidiVoice_Advance(v, time) && Sounding(v)) SetupVolume(v, time);
}

void CMidiVoice_UpdatePitch(CMidiVoice* v, int32_t time) {
  if (CMidiVoice_Advance(v, time) && Sounding(v)) SetupPitch(v, time);
}

void CMidiVoice_UpdatePan(CMidiVoice* v, int32_t time) {
  // No envelope or LFO drives the pan, so the ramp has a fixed length instead of one from Step.
  if (CMidiVoice_Advance(v, time) && Sounding(v)) PostPanMessage(v, time, CMidiVoice_GetPan(v), v->synth->tenMs);
}

void CMidiVoice_UpdateModWheel(CMidiVoice* v, int32_t time) {
  if (CMidiVoice_Advance(v, time) && Sounding(v)) {
    SetupVolume(v, time);
    SetupPitch(v, time);
  }
}

}  // namespace chimora
