// The engine's error state (engine state 12) and the new-message
// indication it reports to the device.
#pragma once

#include <cstdint>

#include "libtessan/Sms/tsnsmslib/heap/engine_result.h"

// Bits of g_dwRuntimeFlags: the error state is on; a new message waits to
// be indicated; the only bit a reset keeps.
inline constexpr uint32_t kRuntimeInError = 0x01;
inline constexpr uint32_t kRuntimeKeptOnReset = 0x02;
inline constexpr uint32_t kRuntimeNewMessageMark = 0x40;

// The indication (1 a new message, else 0) handed to
// DeviceSetNewMessageIndication; CheckNewMessageArrived is the same.
void DetermineNewMessageIndicator();
void CheckNewMessageArrived();
// The store's cached file information cleared, the indication given, and
// every runtime bit but kRuntimeKeptOnReset cleared.
void ResetStatics();
