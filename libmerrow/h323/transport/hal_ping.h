// The call server's ping and traceroute requests: each runs on its own
// thread, holding the Wi-Fi power save off while it runs, one ping and one
// traceroute at a time. The answers go upwards through the operations the
// stack binding installs, which encode them for the call server.
#pragma once

#include <cstdint>

// A ping's answer: the failure form, or the figures (times in tens of ms,
// 1 to 255).
struct mHAL_PingAnswer {
  bool failed = true;
  uint8_t address[4] = {};  // first octet first
  uint8_t sent = 0;
  uint8_t returned = 0;
  uint8_t low = 0;
  uint8_t high = 0;
  uint8_t average = 0;
};

// A traceroute's answer: the failure form, or one hop.
struct mHAL_HopAnswer {
  bool failed = true;
  int hop = 0;
  int status = 0;  // 1 the destination, 2 a router on the way
  uint8_t address[4] = {};
  uint16_t times[3] = {};  // ms, 1 and up; 65535 no answer
};

struct mHAL_ProbeOps {
  int (*pingAnswer)(const mHAL_PingAnswer& answer) = nullptr;
  int (*hopAnswer)(const mHAL_HopAnswer& answer) = nullptr;
};

extern "C" {
// Installs the answer operations (null entries drop the answers).
void mHAL_SetProbeOps(const mHAL_ProbeOps* ops);
// The operations in force.
void mHAL_GetProbeOps(mHAL_ProbeOps* ops);

// Pings the dotted address `count` times, `interval` seconds apart, on the
// ping thread, and answers the server. 0 when it started; -1, with the
// failure answer sent, for an empty address, while another runs, or when
// the thread cannot start.
int mHAL_rPing(const char* address, int count, int interval);
// A ping of the server runs (0 or 1).
int mHAL_PingRunning(void);
// Starts a traceroute to the dotted address on tTraceroute. 0 when it
// started or one already runs (no answer then), -1 when the thread cannot
// start.
int mHAL_startTraceroute(const char* address, int flag);
// Cancels the server's traceroute; a QoS run is left alone. 0.
int mHAL_stopTraceroute(void);
// The hop callback of the server's traceroutes.
void mHAL_hopResult(int final, int hop, unsigned long address, unsigned short t1,
                    unsigned short t2, unsigned short t3, char* text);
// The display of the ping and traceroute engines: 1 on, 0 off.
void mHAL_pgdebug(int on);
void mHAL_Trdebug(int on);
int mHAL_pgdebugOn(void);
int mHAL_TrdebugOn(void);
}
