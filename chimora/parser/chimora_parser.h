// The glue between the ringtone driver and the synthesizer engine: one
// file set up, one block of voice commands at a time appended to the DSP's
// area-4 ring. Also the engine's scratch arena and small helpers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "chimora/engine/mq_temp.h"

namespace chimora {

void Chimora_Parser_Init(const uint8_t* file, uint32_t size, uint16_t rate, uint16_t blockSamples);
// Command words of the block appended (its record written); 0 once
// nothing more comes, or without an engine.
uint16_t Chimora_Parser_Run(uint16_t writeIndex);
void Chimora_Parser_Close();
// Non-zero while an engine is set up.
int Chimora_Parser_Active();

// The ring of area 4: a record of n words (n = 0: the end of the stream),
// the write index stored last; its free space in words.
void Chimora_QueueRecord(const uint16_t* words, uint16_t n);
unsigned Chimora_QueueFree();
// Zeroes the write and read indices.
void Chimora_QueueReset();

inline constexpr uint32_t kWorkBytes = 2040;
inline constexpr unsigned kRenderFreeWords = 2040;
// Notes a block starts at once, and those moved on to the next block.
inline constexpr int32_t kNoteLimit = 6;
inline constexpr int32_t kNoteSpill = 4;

}  // namespace chimora
