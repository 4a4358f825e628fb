// The QoS task: the one reader of queue 5, which applies the call server's
// QoS settings and runs the RTCP state machine; the filter the media
// receive path calls per RTP packet; the QoS debug commands.
#pragma once

#include <cstdint>

extern "C" {

// The thread body: 0 after mtSHUTDOWN, -1 after a receive error.
void* tQos(void* arg);
// The result tQos last returned (tests).
int mQOS_TaskResult(void);

// (TOS, TTL, arrival in 1/8 ms, the RTP datagram and its length) 0.
int QosFilterHook(int tos, int ttl, uint32_t arrival, const unsigned char* data, int length);

int bcomReverseInt(int value);

int mQOS_FuncTraceOn(int level);
int mQOS_FuncTraceOff(void);
int mQOS_TracerouteDebug(int level);
int mQOS_CmdAdd(void);
}
