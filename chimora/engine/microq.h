// The engine API: one record holding the DLS bank and the MIDI synthesizer,
// a ringtone opened as a source, and each block rendered into the words of
// a DSP command-stream record: per voice with events a section word
// (0xE000 + note voice, 0xE800 + stream voice), its packed commands, then
// 0xEFFF.
//
#pragma once

#include <cstddef>
#include <cstdint>

#include "chimora/engine/midi_synth.h"
#include "chimora/engine/smaf_synth.h"

namespace chimora {

inline constexpr uint16_t kSectionNote = 0xE000;
inline constexpr uint16_t kSectionStream = 0xE800;
inline constexpr uint16_t kStreamEnd = 0xEFFF;
inline constexpr uint32_t kNotImplemented = 0x80000001;

struct MicroQ;

struct CSynthSource {
  const void* vtbl;
  int32_t refs;
  MicroQ* engine;
  CMidiSynth* synth;
  CSmafSynth* smaf;  // set for a SMAF file
  uint8_t playing;
  int32_t loops;  // 0 no repeat, -1 endless, n more repeats
};

struct MicroQ {
  DlsBank dls;
  CMidiSynth midi;
  CSmafSynth smaf;
  CMidiSynth* current;
  CSynthSource source;
  uint16_t synthRate;
};

size_t MQ_GetSize();
int MQ_Init(MicroQ* q, size_t bytes, uint16_t synthRate);
int MQ_OpenDlsMemory(MicroQ* q, BytePtr p, uint32_t size);
int MQ_CreateMidiSynth(MicroQ* q);
int MQ_CreateSmafSynth(MicroQ* q);
void MQ_SetMidiVelocityMapping(MicroQ* q, int on);
void MQ_SetNoteLimiting(MicroQ* q, int32_t limit, int32_t spill);
void MQ_DisableNoteLimiting(MicroQ* q);
CSynthSource* MQ_OpenMidiMemory(MicroQ* q, BytePtr p, uint32_t size);
CSynthSource* MQ_OpenSmafMemory(MicroQ* q, BytePtr p, uint32_t size);
void MQ_Play(MicroQ* q, CSynthSource* s);
void MQ_Pause(MicroQ* q, CSynthSource* s);
void MQ_Stop(MicroQ* q, CSynthSource* s);
void MQ_SetPosition(MicroQ* q, CSynthSource* s, uint32_t ms);
void MQ_CloseSource(MicroQ* q, CSynthSource* s);
void MQ_Close(MicroQ* q);
int32_t MQ_GetNumVoices(MicroQ* q);
void MQ_UpdateVoices(MicroQ* q, const uint16_t finished[5]);
// Renders one block into out (bytes long); *produced gets the bytes
// written while the source plays, else 0.
void MQ_Parse(MicroQ* q, int32_t blockSamples, uint16_t* out, uint32_t bytes, uint32_t* produced);

// The source's operations.
uint32_t CSynthSource_QueryInterface(CSynthSource* s);
int32_t CSynthSource_AddRef(CSynthSource* s);
int32_t CSynthSource_Release(CSynthSource* s);
uint32_t CSynthSource_GetDuration(CSynthSource* s);
uint32_t CSynthSource_GetPosition(CSynthSource* s);
void CSynthSource_SetPosition(CSynthSource* s, uint32_t ms);
void CSynthSource_SetLooping(CSynthSource* s, int32_t loops);
void CSynthSource_Play(CSynthSource* s, int on);
int CSynthSource_IsPlaying(const CSynthSource* s);
int CSynthSource_IsDone(const CSynthSource* s);

}  // namespace chimora
