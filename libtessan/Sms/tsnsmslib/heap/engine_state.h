// The engine state: 0 while no node is in front, else the state of the
// foreground node, which selects the procedure that serves the events.
#pragma once

#include <cstdint>

extern uint32_t gEngineState;
