// Between the message and socket halves of this folder.
#pragma once

// Socket list and socket context emptied, interrupts off.
void LDX_InitSocketContext();
