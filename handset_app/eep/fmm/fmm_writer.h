// The flash writer's records and steps: the flash mirror and dirty flag of
// every section, the start check and load, section resets, saves into the
// mirror and the save pass, over the section backend. Used by FMM's
// states and the test-tool requests, and driven directly by tests and
// benchmarks; not for other modules.
#pragma once

#include <cstdint>

#include "handset_app/eep/fmm/section_backend.h"
#include "handset_app/rtk/rtk.h"

namespace eep {

class SaveCompletion;

// Start check results.
enum : uint8_t { kCheckGood = 0, kCheckSum = 1, kCheckVersion = 2, kCheckMagic = 3, kCheckImei = 20 };

// The save pass runs this long after the last save.
constexpr uint32_t kFmmSaveTicks = 32;  // 250 ms

// The medium the writer keeps the sections on (the section files unless
// a test chose another); changed only while the writer is stopped.
void FmmUseBackend(const SectionBackend& backend);
const SectionBackend& FmmBackend();

// The flash mirror of a section (null before the start), for the flash
// writer's own task or with the writer stopped; its bytes change under the
// writer's lock.
uint8_t* Mirror(uint8_t s);
// Copies `count` bytes of the mirror of s from `offset` under the writer's
// lock, for other tasks; false (nothing copied) before the start or past
// the section's end.
bool CopyMirror(uint8_t s, uint16_t offset, uint16_t count, uint8_t* out);
// The stored image of a section (null when not open).
const uint8_t* FileMapping(uint8_t s);

// Loads the defaults into the RAM image (section of the image set); a
// section without defaults is a blocking defence.
void LoadDefaults(uint8_t s);

// The flash writer's steps.
void FmmOpenFiles();                 // start: the medium, the mirrors
void FmmInitParams(uint64_t mask);   // check and load, then refresh the mirrors
uint8_t FmmCheckAndLoad(uint8_t s);  // start check; repairs on failure
void FmmResetSection(uint8_t s);
// Writes `image` (the section's size) with its checksum byte as the stored
// image of s; a failure is reported. True when written.
bool FmmWriteSection(uint8_t s, const uint8_t* image);
void FmmApplySave(uint16_t id, const uint8_t* bytes, uint32_t code_base);
void FmmSavePass();
void FmmCloseFiles();
// Resets the flash writer's state (tests: a new program).
void FmmForget();
// The number of times save passes wrote the section since the start.
uint32_t FmmWriteCount(uint8_t s);

// The settings restore on the mirrors: hot keys, melodies and settings
// back to their defaults (the settings keep a few choices), the call list
// reset; the next save pass writes them and reports it.
void FmmRestoreSettings();
// Whether a section waits for the save pass.
bool FmmAnyDirty();

// The state that save passes return to: idle, or test idle in test mode.
void FmmSetHome(const RtkTransition* home);
const RtkTransition* FmmHome();

// Synchronous saves waiting for the next save pass.
void FmmAddWaiter(SaveCompletion* completion);
// Answers every waiting save as not written.
void FmmReleaseWaiters();

// The engineering reset that the reset-request timer posts (1 or 2).
void FmmSetResetMode(uint8_t mode);
uint8_t FmmResetMode();
// Start status of section s (0 good, 1 checksum, 2 version or length,
// 3 magic; 20 for a changed IMEI record).
uint8_t FmmStartStatus(uint8_t s);

// Kernel timers through the writer's services.
void FmmStartTimer(RtkTimerId id, uint32_t ticks);
void FmmStopTimer(RtkTimerId id);
uint32_t FmmTimerLeft(RtkTimerId id);
// Makes the save pass due a quiet time (32 ticks) from now, as stopping
// and starting the save timer again would.
void FmmRestartSaveTimer();
// At the save timer's expiry: true when the pass is not due yet (a save
// came since the timer started), the timer then started for the rest.
bool FmmSavePassWaits();

}  // namespace eep
