// The media flag and the receive loop's figures, shared by the audio task
// (which starts and stops the media path) and the media sessions' receive
// loop.
#pragma once

#include <atomic>

namespace audio_task_detail {

extern std::atomic<int> g_streamActive;  // 1 while a session runs
extern std::atomic<int> g_packetPeriod;  // ms
extern std::atomic<int> g_jitterPackets;

}  // namespace audio_task_detail

// The media flag (1 while a session runs) and what the receive loop
// keeps in the status: the packet period and the jitter in packets.
int mAAL_StreamActive();
void mAAL_SetPacketPeriod(int ms);
void mAAL_SetJitterPackets(int packets);
