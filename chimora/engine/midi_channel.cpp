/*
 * Keeps a MIDI channel's controller state and its two voice lists, notes and waves, and carries
 * changes to the sounding notes. CMidiChannel_SetController turns a controller number into a
 * stored 16-bit word and an update routine, which ForVoices then runs; volume and pitch bend are
 * worked out from the stored words on request. Voice calls can take a voice off its list, so the
 * loops that make them read the next link first. The two find functions bring the channel up to
 * the given time, then offer a voice to give up.
 */
#include "chimora/engine/midi_synth.h"

namespace chimora {

namespace {

constexpr uint16_t kNoRpn = 0x3FFF;

using VoiceOp = void (*)(CMidiVoice*, int32_t);

// Calls op on every note voice, reading each link first (a voice may leave).
void ForVoices(CMidiVoice* head, int32_t time, VoiceOp op) {
  for (CMidiVoice* v = head; v != nullptr;) {
    CMidiVoice* next = v->next;
    op(v, time);
    v = next;
  }
}

// Stores a 7-bit value as MSB or LSB of a 16-bit word; true when it changed.
bool Write(uint16_t* target, uint8_t value, bool lsb) {
  // An MSB write clears the low byte and an LSB write keeps the high one, so the MSB has to arrive
  // first: from 0x6400, LSB 5 gives 0x6405, and MSB 100 then gives 0x6400 again.
  const uint16_t v = lsb ? static_cast<uint16_t>((*target & 0xFF00) | (value & 0x7F))
                         : static_cast<uint16_t>((value & 0x7F) << 8);
  if (v == *target) return false;
  *target = v;
  return true;
}

bool Unlink(CMidiVoice** head, CMidiVoice* v) {
  for (CMidiVoice** p = head; *p != nullptr; p = &(*p)->next) {
    if (*p == v) {
      *p = v->next;
      v->next = nullptr;
      return true;
    }
  }
  return false;
}

}  // namespace

void CMidiChannel_Construct(CMidiChannel* c, CMidiPlayer* p) {
  *c = CMidiChannel{};
  c->player = p;
  c->flags = kChEnabled;
  CMidiChannel_GM1On(c);
}

void CMidiChannel_GM1On(CMidiChannel* c) {
  // Percussion is cleared too, so the player sets it again on its drum channel afterwards. The
  // voice lists are left alone; the player stops the voices before a reset.
  c->flags &= static_cast<uint8_t>(~(kChPercussion | kChMono | kChMipMute));
  c->fineTuneCents = 0;
  c->bank = 0;
  c->program = 0;
  c->nrpn = 0;
  c->bendRange = 0x0200;
  // No parameter is selected: data entry finds no target until controllers 100 and 101 choose one.
  c->rpn = kNoRpn;
  c->coarseTune = 0x4000;
  c->fineTune = 0x4000;
  CMidiChannel_ResetControllers(c, 1);
}

void CMidiChannel_GM2On(CMidiChannel* c) {
  CMidiChannel_GM1On(c);
  c->bank = kBankGm2Melodic;
}

void CMidiChannel_ResetControllers(CMidiChannel* c, int all) {
  if (all) {
    c->volume = 0x6400;
    c->pan = 0x4000;
  }
  c->flags &= static_cast<uint8_t>(~(kChSustain | kChHook));
  c->expression = 0x7F7F;
  c->pitchBend = 0x2000;
  c->modulation = 0;
}

void CMidiChannel_SetProgram(CMidiChannel* c, int32_t, uint8_t program) { c->program = program & 0x7F; }

void CMidiChannel_SetPitchBend(CMidiChannel* c, int32_t time, int16_t value) {
  if (value == c->pitchBend) return;
  c->pitchBend = value;
  ForVoices(c->voices, time, CMidiVoice_UpdatePitch);
}

void CMidiChannel_UpdateFineTune(CMidiChannel* c) {
  // Joins the two 7-bit halves into 0 to 16383, with 8192 as no detune: 0x6000 gives 96 * 128 =
  // 12288, and 4096 * 100 / 8192 is 50 cents.
  const int32_t f = ((c->fineTune >> 8) << 7) + (c->fineTune & 0x7F);
  c->fineTuneCents = static_cast<int16_t>((f - 8192) * 100 / 8192);
}

void CMidiChannel_SetController(CMidiChannel* c, int32_t time, uint8_t controller, uint8_t value) {
  if (controller >= 120) return;
  // Controllers 32 to 63 are the LSBs of 0 to 31: 39 becomes base 7 with lsb set.
  const bool lsb = controller >= 32 && controller < 64;
  const uint8_t base = lsb ? static_cast<uint8_t>(controller - 32) : controller;
  uint16_t* target = nullptr;
  VoiceOp update = nullptr;
  bool fine = false;
  switch (base) {
    case 0:
      target = &c->bank;
      break;
    case 1:
      target = &c->modulation;
      update = CMidiVoice_UpdateModWheel;
      break;
    case 6:
      if (c->rpn == 0) {
        target = &c->bendRange;
        update = CMidiVoice_UpdatePitch;
      } else if (c->rpn == 1) {
        target = &c->fineTune;
        update = CMidiVoice_UpdatePitch;
        fine = true;
      } else if (c->rpn == 2) {
        // No update: CMidiPlayer_PlayNote adds the coarse tuning to the key when a note starts, so
        // sounding notes keep their pitch.
        target = &c->coarseTune;
      }
      break;
    case 7:
      target = &c->volume;
      update = CMidiVoice_UpdateVolume;
      break;
    case 10:
      target = &c->pan;
      update = CMidiVoice_UpdatePan;
      break;
    case 11:
      target = &c->expression;
      update = CMidiVoice_UpdateVolume;
      break;
    case 64: {
      const bool down = value >= 64;
      if (down == ((c->flags & kChSustain) != 0)) return;
      if (down) {
        c->flags |= kChSustain;
        for (CMidiVoice* v = c->voices; v != nullptr;) {
          CMidiVoice* next = v->next;
          if (CMidiVoice_Advance(v, time)) CMidiVoice_CancelRelease(v, time);
          v = next;
        }
      } else {
        c->flags &= static_cast<uint8_t>(~kChSustain);
        for (CMidiVoice* v = c->voices; v != nullptr;) {
          CMidiVoice* next = v->next;
          if (v->flags & kVoHeld) {
            v->flags &= static_cast<uint8_t>(~kVoHeld);
            CMidiVoice_StartRelease(v, time);
          }
          v = next;
        }
      }
      return;
    }
    case 98:
      c->nrpn = static_cast<uint16_t>((c->nrpn & 0x3F80) | (value & 0x7F));
      return;
    case 99:
      c->nrpn = static_cast<uint16_t>((c->nrpn & 0x7F) | ((value & 0x7F) << 7));
      return;
    case 100:
      c->rpn = static_cast<uint16_t>((c->rpn & 0x3F80) | (value & 0x7F));
      return;
    case 101:
      c->rpn = static_cast<uint16_t>((c->rpn & 0x7F) | ((value & 0x7F) << 7));
      return;
    default:
      return;
  }
  if (target == nullptr || !Write(target, value, lsb)) return;
  // The cents are refreshed first, so that the pitch update finds the new tuning in the channel.
  if (fine) CMidiChannel_UpdateFineTune(c);
  if (update != nullptr) ForVoices(c->voices, time, update);
}

int32_t CMidiChannel_GetVolume(const CMidiChannel* c) {
  // The levels are logarithmic, so they are added where gains would be multiplied. The LSBs of
  // volume and expression have no effect here.
  return c->player->volume + ToMbConvex[(c->volume >> 8) & 0x7F] + ToMbConvex[(c->expression >> 8) & 0x7F];
}

int32_t CMidiChannel_GetPitchBend(const CMidiChannel* c) {
  if (c->pitchBend == 0x2000) return 0;
  // The range word holds semitones and cents: 0x0200 is 200 cents, so a bend of 12288 gives 4096 *
  // 200 / 8192 = 100 cents up.
  const int32_t range = (c->bendRange >> 8) * 100 + (c->bendRange & 0x7F);
  return (c->pitchBend - 8192) * range / 8192;
}

void CMidiChannel_Advance(CMidiChannel* c, int32_t time) {
  ForVoices(c->voices, time, [](CMidiVoice* v, int32_t t) { CMidiVoice_Advance(v, t); });
  ForVoices(c->waves, time, [](CMidiVoice* v, int32_t t) { CMidiVoice_Advance(v, t); });
}

void CMidiChannel_Stop(CMidiChannel* c, int32_t time) {
  // Brings the voices up to time before the notes are cut. Waves are advanced but not stopped
  // here; StopAllVoices stops them itself.
  CMidiChannel_Advance(c, time);
  ForVoices(c->voices, time, CMidiVoice_Stop);
}

void CMidiChannel_StartRelease(CMidiChannel* c, int32_t time) { ForVoices(c->voices, time, CMidiVoice_StartRelease); }

void CMidiChannel_StartRelease_Note(CMidiChannel* c, int32_t time, uint8_t note) {
  for (CMidiVoice* v = c->voices; v != nullptr;) {
    CMidiVoice* next = v->next;
    if (v->note == note) CMidiVoice_StartRelease(v, time);
    v = next;
  }
}

void CMidiChannel_Shutdown_Note(CMidiChannel* c, int32_t time, uint8_t note) {
  for (CMidiVoice* v = c->voices; v != nullptr;) {
    CMidiVoice* next = v->next;
    if (v->note == note) CMidiVoice_Shutdown(v, time);
    v = next;
  }
}

void CMidiChannel_Shutdown_KeyGroup(CMidiChannel* c, int32_t time, uint16_t group) {
  for (CMidiVoice* v = c->voices; v != nullptr;) {
    CMidiVoice* next = v->next;
    if (v->keyGroup == group) CMidiVoice_Shutdown(v, time);
    v = next;
  }
}

void CMidiChannel_AddVoice(CMidiChannel* c, CMidiVoice* v) {
  // New voices go in at the head, so the list runs from newest to oldest, which decides ties in
  // the find functions.
  v->next = c->voices;
  c->voices = v;
  if (++c->voiceCount > c->peakVoiceCount) c->peakVoiceCount = c->voiceCount;
}

void CMidiChannel_AddWave(CMidiChannel* c, CMidiVoice* v) {
  v->next = c->waves;
  c->waves = v;
  if (++c->voiceCount > c->peakVoiceCount) c->peakVoiceCount = c->voiceCount;
}

void CMidiChannel_RemoveVoice(CMidiChannel* c, CMidiVoice* v) {
  // A voice that is not on the list changes nothing, so a second removal does not lower voiceCount
  // again.
  if (c == nullptr || !Unlink(&c->voices, v)) return;
  v->channel = nullptr;
  --c->voiceCount;
}

void CMidiChannel_RemoveWave(CMidiChannel* c, CMidiVoice* v) {
  if (c == nullptr || !Unlink(&c->waves, v)) return;
  v->channel = nullptr;
  --c->voiceCount;
}

// The candidate carries over from channels searched before, and the result tells whether this
// channel replaced it. A candidate still in its attack yields to a voice past it, however loud,
// and to another attacking voice by noteGain; a candidate past its attack yields on lastVolume
// alone. Equal values go to the voice further down the list, the older one.
int CMidiChannel_FindVoice(CMidiChannel* c, int32_t time, CMidiVoice** candidate) {
  CMidiChannel_Advance(c, time);
  int changed = 0;
  for (CMidiVoice* v = c->voices; v != nullptr; v = v->next) {
    CMidiVoice* k = *candidate;
    bool take;
    if (k == nullptr)
      take = true;
    else if (k->volumeEnvelope.phase != kAttack)
      take = v->lastVolume <= k->lastVolume;
    else if (v->volumeEnvelope.phase != kAttack)
      take = true;
    else
      take = v->noteGain <= k->noteGain;
    if (take) {
      *candidate = v;
      changed = 1;
    }
  }
  return changed;
}

int CMidiChannel_FindStoppingVoice(CMidiChannel* c, int32_t time, CMidiVoice** candidate) {
  CMidiChannel_Advance(c, time);
  int changed = 0;
  for (CMidiVoice* v = c->voices; v != nullptr; v = v->next) {
    // Voices up to sustain are passed over; those in release or finished can be taken.
    if (v->volumeEnvelope.phase <= kSustain) continue;
    if (*candidate == nullptr || v->lastVolume <= (*candidate)->lastVolume) {
      *candidate = v;
      changed = 1;
    }
  }
  return changed;
}

}  // namespace chimora
