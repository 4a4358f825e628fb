// The MIDI synthesizer: the block scheduler (CMidiSynth), its 16-channel
// player, the channels and the voices. Voices post time-stamped voice
// events for the DSP; the engine API packs them into its command stream.
//
// Conditions the file data can reach are handled, never asserted: a
// channel message with more than two data bytes is dropped; GM System On
// while voices sound stops them first; a MIP message naming a channel
// above 15 has that pair ignored, pairs beyond 16 are ignored; a voice
// step of 0 ends the advance.
#pragma once

#include <cstdint>

#include "chimora/engine/dls_bank.h"
#include "chimora/engine/envelope.h"
#include "chimora/engine/midi_reader.h"
#include "chimora/engine/pools.h"
#include "chimora/engine/smaf_file.h"

namespace chimora {

inline constexpr unsigned kChannels = 16;
// CMidiSynth_CheckStop reads these as four 16-bit words with the stream voices in the fifth, so
// raising the count means changing that mask too.
inline constexpr unsigned kNoteVoices = 64;
// One 16-bit word of the finished mask has to hold a bit for each.
inline constexpr unsigned kStreamVoices = 4;
// Bounds the events waiting in the queue; CMidiSynth_WriteEvent returns 0 when it gets no record.
inline constexpr unsigned kRealTimeEvents = 32;
inline constexpr int32_t kVolumeTrim = -300;
// The high byte is the Bank Select MSB that General MIDI 2 uses for melodic banks, 0x79; 0x78
// below is the one for rhythm banks.
inline constexpr uint16_t kBankGm2Melodic = 0x7900;
inline constexpr uint16_t kBankGm2Rhythm = 0x7800;

// Voice event types.
enum VoiceEventType : uint16_t {
  // The values are spelled out and have gaps, so a new type must not renumber the others.
  kEvSetup = 0,
  kEvLoop = 1,
  kEvVolume = 2,
  kEvPan = 3,
  kEvPitch = 4,
  kEvStreamData = 7,
  kEvStop = 15,
};

// Channel flags.
inline constexpr uint8_t kChEnabled = 1 << 2;
inline constexpr uint8_t kChHook = 1 << 3;
inline constexpr uint8_t kChSustain = 1 << 4;
inline constexpr uint8_t kChMipMute = 1 << 5;
inline constexpr uint8_t kChMono = 1 << 6;
// The top bit of the 8-bit flags field. Bits 0 and 1 have no name in this group.
inline constexpr uint8_t kChPercussion = 1 << 7;

// Voice flags.
inline constexpr uint8_t kVoLfoRunning = 1 << 2;
inline constexpr uint8_t kVoLfoPitch = 1 << 3;
inline constexpr uint8_t kVoLfoVolume = 1 << 4;
inline constexpr uint8_t kVoAbsolutePan = 1 << 5;
inline constexpr uint8_t kVoHeld = 1 << 6;
inline constexpr uint8_t kVoStream = 1 << 7;

// Synthesizer flags.
inline constexpr uint8_t kSyClockValid = 1 << 1;
// While clear, noteLimit and noteSpill keep their values but are not meant to apply.
inline constexpr uint8_t kSyLimiting = 1 << 2;
inline constexpr uint8_t kSyVelocityMap = 1 << 3;
// The real-time queue may hold events. Set on each queued write and cleared once a poll finds
// nothing.
inline constexpr uint8_t kSyRealTime = 1 << 4;
// nextEventTime belongs to the reader's pending event. Clear it whenever the reader is moved, or
// the scheduler would use an old time.
inline constexpr uint8_t kSyNextValid = 1 << 5;
// The reader is not polled. This is the state after construction, after closing and after a failed
// open.
inline constexpr uint8_t kSyNoMore = 1 << 6;
// Set only for the length of CMidiSynth_SetPosition; CMidiSynth_ParseEvents returns at once while
// it is on.
inline constexpr uint8_t kSySeeking = 1 << 7;

// Voice, channel, player and synthesizer refer to one another by pointer, so the names are needed
// before the definitions.
struct CMidiSynth;
struct CMidiPlayer;
struct CMidiChannel;

struct RateConvertState {
  uint32_t position;
  uint32_t rate;
  uint32_t slope;
};

// A pooled record for both note and stream voices. It lives in one of the two arrays of
// CMidiSynth, is handed out by the matching voice manager and must go back to that same one.
struct CMidiVoice {
  CMidiVoice* next;
  // Set once by CMidiVoice_Setup for the life of the synthesizer.
  CMidiSynth* synth;
  CMidiChannel* channel;
  CSynthVoiceEventQueue events;
  // A combination of the kVo bits.
  uint8_t flags;
  uint8_t note;
  uint16_t keyGroup;
  DlsEnvelope volumeEnvelope;
  DlsEnvelope pitchEnvelope;
  int16_t pitchEnvelopeDepth;
  LFOEnvelope lfo;
  int16_t lfoVolumeDepth;
  int16_t modWheelVolumeDepth;
  int16_t lfoPitchDepth;
  int16_t modWheelPitchDepth;
  int16_t noteGain;
  int16_t panOffset;
  uint32_t basePitch;
  int32_t lastTime;
  int16_t lastVolume;
  int16_t lastPan;
  uint32_t lastPitch;
  int32_t releaseCountdown;
  BytePtr waveData;
  int32_t waveFrames;
  int32_t wavePosition;
  RateConvertState rateState;
  uint8_t nibblesPerFrame;
};

// Carries what is needed to start one note into CMidiVoice_PrepareNote, which does not change it.
struct NotePlayParams {
  int32_t time;
  uint8_t note;
  uint8_t velocity;
  DlsSound sound;
  int32_t duration;
  int32_t sampleCount;
  int32_t velocityGain;
};

// The counterpart of NotePlayParams for stream voices, with raw wave data in place of a bank
// sound.
struct WavePlayParams {
  int32_t time;
  WaveFormat format;
  uint8_t signedPcm;
  BytePtr data;
  int32_t dataBytes;
  int32_t gain;
  int32_t pan;
  int32_t pitch;
  int32_t duration;
  int32_t frames;
};

// State of one MIDI channel. Notes and streams hang on separate lists, voices and waves, each with
// its own add and remove functions.
struct CMidiChannel {
  CMidiPlayer* player;
  // A combination of the kCh bits.
  uint8_t flags;
  uint16_t bank;
  uint8_t program;
  uint16_t modulation;
  uint16_t volume;
  uint16_t pan;
  uint16_t expression;
  int16_t pitchBend;
  uint16_t bendRange;
  uint16_t rpn;
  uint16_t nrpn;
  uint16_t coarseTune;
  uint16_t fineTune;
  int16_t fineTuneCents;
  CMidiVoice* voices;
  int32_t voiceCount;
  // CMidiSynth_GetVoiceCounts restarts it from voiceCount rather than 0, so a note held across two
  // calls counts in both.
  int32_t peakVoiceCount;
  CMidiVoice* waves;
};

// One queued channel message, taken from the synthesizer's fixed pool and returned there after it
// has been applied.
struct CMidiRealTimeEvent {
  CMidiRealTimeEvent* next;
  // An absolute sample on the same clock as samplesMixed, not an offset into a block.
  int32_t time;
  uint8_t status;
  // CMidiSynth_WriteEvent passes on at most two bytes, whatever length it was given.
  uint8_t data[2];
  uint8_t deferred;
};

struct CMidiPlayer {
  CMidiSynth* synth;
  CMidiChannel channels[kChannels];
  // Links records of realTimePool, so it has to be emptied whenever that pool is set up again.
  CMidiRealTimeEvent* realTimeQueue;
  // One entry per channel, like mipLimits, which is why a MIP message is cut off at 16 pairs.
  uint8_t priorities[kChannels];
  int32_t mipLimits[kChannels];
  int32_t priorityCount;
  uint8_t mipActive;
  int32_t volumeChanged;
  int16_t masterVolume;
  int16_t volume;
};

// What the scheduler asks of an attached SMAF player.
struct SmafPlayerOps {
  // Asked on each pass of the scheduler; nonzero means the other two are not called.
  int (*isDone)(void* smaf);
  // Writes the sample offset of the next event from the start of the block. limit comes in as
  // 32767 and the return value is not looked at, so with nothing due it must stay at or beyond the
  // block length.
  int (*findNextEvent)(void* smaf, int32_t* limit);
  // Must also move past the event it applies; otherwise the scheduler would find the same one
  // again and never finish the block.
  void (*applyNextEvent)(void* smaf, int32_t time);
};

// The whole synthesizer in one block of storage, pools included. Its voices and player point back
// into it and its event can point into itself, so it must stay at one address once constructed.
struct CMidiSynth {
  const void* vtbl;
  uint32_t reserved[2];
  // Both banks are kept as pointers, so they must stay alive as long as they are set here.
  const DlsBank* mainDls;
  const DlsBank* xmfDls;
  // Reads the file in place, so the memory given to CMidiSynth_OpenMemory must outlive playback.
  MidiReader reader;
  // A combination of the kSy bits.
  uint8_t flags;
  int16_t masterVolume;
  int16_t volumeTrim;
  int32_t playerCount;
  CMidiPlayer player;
  void* smaf;
  const SmafPlayerOps* smafOps;
  CMidiVoice voices[kNoteVoices];
  CMidiVoice waves[kStreamVoices];
  CMidiVoiceManager voiceManager;
  CMidiVoiceManager waveManager;
  CRecordPool realTimeManager;
  CMidiRealTimeEvent realTimePool[kRealTimeEvents];
  CVoiceEventManager voiceEvents;
  uint32_t mixerRate;
  // Samples per 0.1 ms in 16.16; the next field is its inverse and turns samples back into time.
  Fix16 rateOver10000;
  Fix16 tenThousandOverRate;
  uint32_t rateCacheRates[4];
  Fix16 rateCacheRatios[4];
  // How many entries of the two arrays above are filled, 0 to 4.
  uint32_t rateCacheCount;
  // The current place in the piece, in samples. Seeking sets it to the requested position, even if
  // no event lies there.
  int32_t samplesMixed;
  int32_t blockEnd;
  // Where the last written event was placed. It has meaning only while kSyClockValid is set;
  // otherwise the next write starts it at samplesMixed.
  int32_t writeClock;
  int32_t tenMs;
  // An absolute sample, with meaning only while kSyNextValid is set.
  int32_t nextEventTime;
  // Starts again from 0 in each CMidiSynth_ParseEvents.
  int32_t notesInBlock;
  int32_t noteLimit;
  int32_t noteSpill;
  // Shared by playing and seeking and overwritten by each read, so its data must be used before
  // the next one.
  MidiEvent event;
};

// ---- the synthesizer core ----------------------------------------------------
void CMidiSynth_Construct(CMidiSynth* s);
void CMidiSynth_SetDLS(CMidiSynth* s, const DlsBank* bank);
void CMidiSynth_SetXmfDls(CMidiSynth* s, const DlsBank* bank);
uint32_t CMidiSynth_GetSampleRate(const CMidiSynth* s);
int16_t CMidiSynth_GetVolume(const CMidiSynth* s);
int CMidiSynth_GetVelocityMapping(const CMidiSynth* s);
// Player i (only player 0 exists), or null.
CMidiPlayer* CMidiSynth_GetPlayer(CMidiSynth* s, int i);
// For each of the player's 16 channels: its peak voice count since the
// last call, the peak then restarting from the current count. An invalid
// player leaves counts untouched.
void CMidiSynth_GetVoiceCounts(CMidiSynth* s, int player, int32_t counts[16]);
// Needed before the first block or time conversion; a rate of 0 changes nothing.
void CMidiSynth_SetMixerRate(CMidiSynth* s, uint32_t rate);
int32_t CMidiSynth_msToSamples(const CMidiSynth* s, int32_t ms);
void CMidiSynth_SetVolume(CMidiSynth* s, int16_t mb);
void CMidiSynth_SetupVolume(CMidiSynth* s);
void CMidiSynth_SetVelocityMapping(CMidiSynth* s, int on);
void CMidiSynth_SetNoteLimiting(CMidiSynth* s, int32_t limit, int32_t spill);
void CMidiSynth_DisableNoteLimiting(CMidiSynth* s);
void CMidiSynth_EnableChannel(CMidiSynth* s, int player, int channel, int on);
int32_t CMidiSynth_GetMaxVoices(CMidiSynth* s);
int32_t CMidiSynth_GetMaxWaves(CMidiSynth* s);
CMidiVoice* CMidiSynth_AllocVoice(CMidiSynth* s, int32_t time, CMidiChannel* channel);
void CMidiSynth_FreeVoice(CMidiSynth* s, CMidiVoice* v);
CMidiVoice* CMidiSynth_AllocWave(CMidiSynth* s);
void CMidiSynth_FreeWave(CMidiSynth* s, CMidiVoice* v);
void CMidiSynth_CheckStop(CMidiSynth* s, const uint16_t finished[5]);
Fix16 CMidiSynth_GetBaseRate(CMidiSynth* s, uint32_t sourceRate);
void CMidiSynth_SetSmafPlayer(CMidiSynth* s, void* smaf, const SmafPlayerOps* ops);
// delta is in units of 0.1 ms from the previously written channel message. Returns 0 for a player
// other than 0 or when no record is available.
int CMidiSynth_WriteEvent(CMidiSynth* s, int player, int32_t delta, uint8_t status, const uint8_t* data, uint32_t n);
int CMidiSynth_OpenMemory(CMidiSynth* s, BytePtr p, uint32_t size);
void CMidiSynth_Close(CMidiSynth* s);
uint32_t CMidiSynth_GetDuration(CMidiSynth* s);
uint32_t CMidiSynth_GetPosition(const CMidiSynth* s);
// position is in units of 0.1 ms. Sounding voices are stopped first, whichever way the seek goes.
int CMidiSynth_SetPosition(CMidiSynth* s, uint32_t position);
// Offsets inside the block are limited by the scheduler's mark for no event, so blockSamples must
// not exceed 32767.
void CMidiSynth_ParseEvents(CMidiSynth* s, int32_t blockSamples);
int CMidiSynth_IsDone(const CMidiSynth* s);
void CMidiSynth_Flush(CMidiSynth* s);
void CMidiSynth_ResetAll(CMidiSynth* s);

// ---- the player ----------------------------------------------------------------
void CMidiPlayer_Construct(CMidiPlayer* p);
void CMidiPlayer_Init(CMidiPlayer* p, CMidiSynth* s);
void CMidiPlayer_ResetPriorities(CMidiPlayer* p);
void CMidiPlayer_GM1On(CMidiPlayer* p, int32_t time);
void CMidiPlayer_GM2On(CMidiPlayer* p, int32_t time);
void CMidiPlayer_ResetControllers(CMidiPlayer* p, int all);
void CMidiPlayer_SetMono(CMidiPlayer* p, int mono);
void CMidiPlayer_Advance(CMidiPlayer* p, int32_t time);
void CMidiPlayer_Stop(CMidiPlayer* p, int32_t time);
void CMidiPlayer_SetupVolume(CMidiPlayer* p);
CMidiRealTimeEvent* CMidiPlayer_SetupRealTimeEvent(CMidiPlayer* p, int32_t time, uint8_t status, const uint8_t* data,
                                                   uint32_t n);
void CMidiPlayer_PushRealTimeEvent(CMidiPlayer* p, CMidiRealTimeEvent* e);
void CMidiPlayer_InsertRealTimeEvent(CMidiPlayer* p, CMidiRealTimeEvent* e);
int CMidiPlayer_GetNextRealTimeEventTime(CMidiPlayer* p, int32_t* limit);
// The caller takes over the record and has to free it to realTimeManager. Null makes the scheduler
// stop polling the queue.
CMidiRealTimeEvent* CMidiPlayer_GetNextEvent(CMidiPlayer* p);
void CMidiPlayer_StartParsing(CMidiPlayer* p);
// time is a sample offset into the current block, and data must hold two bytes even for messages
// that use one.
void CMidiPlayer_ApplyEvent(CMidiPlayer* p, int32_t time, uint8_t status, const uint8_t* data);
// Also receives the file's meta events: status is then 0xFF and data starts with the meta type.
void CMidiPlayer_ApplySystemMessage(CMidiPlayer* p, int32_t time, uint8_t status, const uint8_t* data, uint32_t n);
int CMidiPlayer_PlayNote(CMidiPlayer* p, int32_t time, CMidiChannel* c, uint8_t note, uint8_t velocity);
// May return null, in which case CMidiSynth_AllocVoice posts no stop message.
CMidiVoice* CMidiPlayer_FindVoice(CMidiPlayer* p, int32_t time, CMidiChannel* c);
int32_t BytesToSamples(const WaveFormat* f, uint32_t bytes);
void NotePlayParams_Construct(NotePlayParams* n, int32_t time, uint8_t note, uint8_t velocity, int halve);

// ---- the channel ---------------------------------------------------------------
void CMidiChannel_Construct(CMidiChannel* c, CMidiPlayer* p);
void CMidiChannel_GM1On(CMidiChannel* c);
void CMidiChannel_GM2On(CMidiChannel* c);
void CMidiChannel_ResetControllers(CMidiChannel* c, int all);
void CMidiChannel_SetProgram(CMidiChannel* c, int32_t time, uint8_t program);
void CMidiChannel_SetPitchBend(CMidiChannel* c, int32_t time, int16_t value);
void CMidiChannel_SetController(CMidiChannel* c, int32_t time, uint8_t controller, uint8_t value);
void CMidiChannel_UpdateFineTune(CMidiChannel* c);
int32_t CMidiChannel_GetVolume(const CMidiChannel* c);
int32_t CMidiChannel_GetPitchBend(const CMidiChannel* c);
void CMidiChannel_Advance(CMidiChannel* c, int32_t time);
void CMidiChannel_Stop(CMidiChannel* c, int32_t time);
void CMidiChannel_StartRelease(CMidiChannel* c, int32_t time);
void CMidiChannel_StartRelease_Note(CMidiChannel* c, int32_t time, uint8_t note);
void CMidiChannel_Shutdown_Note(CMidiChannel* c, int32_t time, uint8_t note);
void CMidiChannel_Shutdown_KeyGroup(CMidiChannel* c, int32_t time, uint16_t group);
void CMidiChannel_AddVoice(CMidiChannel* c, CMidiVoice* v);
void CMidiChannel_AddWave(CMidiChannel* c, CMidiVoice* v);
void CMidiChannel_RemoveVoice(CMidiChannel* c, CMidiVoice* v);
void CMidiChannel_RemoveWave(CMidiChannel* c, CMidiVoice* v);
int CMidiChannel_FindVoice(CMidiChannel* c, int32_t time, CMidiVoice** candidate);
int CMidiChannel_FindStoppingVoice(CMidiChannel* c, int32_t time, CMidiVoice** candidate);

// ---- the voice -----------------------------------------------------------------
void CMidiVoice_Setup(CMidiVoice* v, CMidiSynth* s, int isWave);
void CMidiVoice_InitPrepare(CMidiVoice* v);
void CMidiVoice_PrepareNote(CMidiVoice* v, const NotePlayParams* p, CMidiChannel* c);
void CMidiVoice_PrepareWave(CMidiVoice* v, const WavePlayParams* p, CMidiChannel* c);
int CMidiVoice_Advance(CMidiVoice* v, int32_t time);
void CMidiVoice_StartRelease(CMidiVoice* v, int32_t time);
void CMidiVoice_Shutdown(CMidiVoice* v, int32_t time);
void CMidiVoice_CancelRelease(CMidiVoice* v, int32_t time);
void CMidiVoice_Stop(CMidiVoice* v, int32_t time);
void CMidiVoice_PostStopMessage(CMidiVoice* v, int32_t time);
int32_t CMidiVoice_GetPan(const CMidiVoice* v);
void CMidiVoice_UpdateVolume(CMidiVoice* v, int32_t time);
void CMidiVoice_UpdatePitch(CMidiVoice* v, int32_t time);
void CMidiVoice_UpdatePan(CMidiVoice* v, int32_t time);
void CMidiVoice_UpdateModWheel(CMidiVoice* v, int32_t time);
uint32_t RateConvertState_PredictInputs(const RateConvertState* s, int32_t outputs);
// Voice event format code of a wave format.
uint32_t VoiceFormatBits(const WaveFormat* f, int signedPcm);

}  // namespace chimora
