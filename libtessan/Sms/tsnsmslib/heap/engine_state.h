// The engine state: 0 while no node is in front, else the state of the
// foreground node, which selects the procedure that serves the events.
#pragma once

#include <cstdint>

extern uint32_t gEngineState;

// The engine's flag words: the system flags kept in the engine settings,
// and the runtime flags of this run.
extern uint32_t g_dwSystemFlags;
extern uint32_t g_dwRuntimeFlags;
// Runtime bit: the subscriber fingerprint is unchanged.
inline constexpr uint32_t kRuntimeSubscriberUnchanged = 0x02;
