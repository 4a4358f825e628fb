// The voice SoC's DSP as the board shows it: a register file (doorbell,
// interrupt clear, reset control, shared-block windows) and a firmware
// that serves the command and status rings of the shared block. Once the
// reset is released, a doorbell write returns with every command the ring
// held taken (the read index advanced) and their answers posted; the audio
// frame's interrupt is taken on the board's timer thread.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/dsp/shared_block.h"

namespace plat::dsp {

// ---- host-side registers -----------------------------------------------------
inline constexpr uint32_t kRegDoorbell = 0xF8810027;  // byte: 9 rings
inline constexpr uint8_t kDoorbellRing = 9;
inline constexpr uint32_t kRegIrqClear = 0xF8810008;  // 2 clears the DSP line
inline constexpr uint32_t kIrqClearDsp = 2;
inline constexpr uint32_t kRegReset = 0xF8880017;  // byte
inline constexpr uint8_t kResetHold = 0x80;
inline constexpr uint8_t kResetRun = 0x40;
inline constexpr uint32_t kRegWindow0 = 0xF8130000;
inline constexpr uint32_t kRegWindowDls = 0xF8130004;
inline constexpr uint32_t kRegWindow1 = 0xF8130008;
inline constexpr uint32_t kRegWindowFixed = 0xF813000C;

void RegWrite8(uint32_t addr, uint8_t v);
void RegWrite32(uint32_t addr, uint32_t v);
uint32_t RegRead32(uint32_t addr);

// ---- the I2S audio port (the external codec's), 16-bit registers ----------
inline constexpr uint32_t kRegI2sCtlA = 0xF88C0002;
inline constexpr uint32_t kRegI2sCtlB = 0xF88C0006;
inline constexpr uint32_t kRegI2sFifo = 0xF88C000A;    // read: next input, write: next output
inline constexpr uint32_t kRegI2sEnable = 0xF88C000E;  // bits 4-5: DAI2S on
inline constexpr uint32_t kRegI2s12 = 0xF88C0012;
inline constexpr uint32_t kRegI2s16 = 0xF88C0016;
inline constexpr uint32_t kRegI2sStatus = 0xF88C001A;  // bits 8-15: inputs waiting
inline constexpr uint16_t kI2sEnableBits = 0x0030;
inline constexpr uint32_t kIrqClearI2s = 0x40000;
// Stereo sample pairs a second, and per interrupt (every 2 ms).
inline constexpr unsigned kI2sPairRate = 16000;
inline constexpr unsigned kI2sPairsPerIrq = 32;
inline constexpr unsigned kI2sFifoWords = 255;

void RegWrite16(uint32_t addr, uint16_t v);
uint16_t RegRead16(uint32_t addr);

// The patch images that come with firmware version 2 (placeholders).
inline constexpr size_t kPatchTrapWords = 16;
inline constexpr size_t kPatchMainWords = 1700;
inline constexpr size_t kPatchAudioIsrWords = 66;
extern const std::array<uint16_t, kPatchTrapWords> patch_trap_array;
extern const std::array<uint16_t, kPatchMainWords> patch_main_array_A1;
extern const std::array<uint16_t, kPatchAudioIsrWords> patch_audioisr_A1;

// ---- the simulation's controls (tests and the board) -----------------------
// Back to a fresh firmware: version 2, taking commands, answering acks.
void SimReset();
void SimSetVersion(uint16_t v);
// false: the firmware leaves the command ring alone (it fills up).
void SimSetTakeCommands(bool on);
// false: acknowledge requests go unanswered.
void SimSetAnswerAcks(bool on);
// Posts a status entry and raises the DSP line.
void SimPostStatus(uint16_t code, uint16_t a, uint16_t b, uint16_t c);
bool SimRunning();
uint16_t SimDataWord(uint16_t addr);
uint16_t SimProgramWord(uint16_t addr);
// The mode word taken at the last mode-control command.
uint16_t SimModeControl();
unsigned long SimCommandsTaken();
// false: the DSP stops asking for hi-fi data (status 4).
void SimSetHifiRequests(bool on);
// Audio frames the DSP has run since it was connected.
unsigned long SimFrames();
// Hi-fi samples the DSP holds, not yet played.
unsigned SimHifiPending();

}  // namespace plat::dsp
