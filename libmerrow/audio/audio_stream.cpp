#include "libmerrow/audio/audio_stream.h"

namespace audio_task_detail {

std::atomic<int> g_streamActive{0};
std::atomic<int> g_packetPeriod{20};
std::atomic<int> g_jitterPackets{0};

}  // namespace audio_task_detail

using namespace audio_task_detail;

int mAAL_StreamActive() { return g_streamActive; }
void mAAL_SetPacketPeriod(int ms) { g_packetPeriod = ms; }
void mAAL_SetJitterPackets(int packets) { g_jitterPackets = packets; }
