// The screen scripts built into the program.
#pragma once

#include <cstddef>
#include <cstdint>

// The image assembled from data/scripts.
extern const uint8_t ga_lk_BuiltInScripts[];
extern const size_t ga_lk_BuiltInScripts_size;

// Loads the built-in scripts into the look engine unless they are loaded;
// false (with a blocking defence) when the image is refused.
bool lk_LoadBuiltInScripts();

// The MMI process start of task 10: the built-in scripts, then the look
// engine's start (lk0_1InitMmi).
void lk0_0StartMmi();
