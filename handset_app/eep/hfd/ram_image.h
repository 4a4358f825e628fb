// What the flash writer shares with the library calls: the RAM image, the
// profile notification flags and the writer's phase, which decides where
// a library save goes. Not for other modules.
#pragma once

#include <atomic>
#include <cstdint>

namespace eep {

// The RAM-image area of a section of the image set, else null. Areas live
// as long as the program.
uint8_t* RamImage(uint8_t s);

// Profile notification flags (profiles 1..3 at index 0..2): set by the
// saving task, cleared by the flash writer.
extern std::atomic<uint8_t> g_profile_notify[3];

// Where library saves go: before the writer's start only the RAM image
// takes them (with a defence), while it runs they are posted to it, after
// its switch-off the RAM image alone takes them.
enum class WriterPhase : uint8_t { kNotStarted, kTakesSaves, kSwitchedOff };
void SetWriterPhase(WriterPhase phase);
WriterPhase CurrentWriterPhase();

}  // namespace eep
