// The QoS monitor's ping and traceroute as the adaptation reaches them.
// This form runs neither: a ping or traceroute cannot be created (-1,
// logged), and the display switches are only kept.
#pragma once

extern "C" {
// Pings the dotted address `count` times, one every `rate` units. The
// ping's status; -1 when it cannot be created.
int mHAL_rPing(const char* address, int count, int rate);
// Starts a traceroute to the dotted address. 0 when it started, -1 when
// it cannot be created.
int mHAL_startTraceroute(const char* address, int flag);
// Stops the running traceroute. 0, or -1 when none runs.
int mHAL_stopTraceroute(void);
// The display of the ping and traceroute engines: 1 on, 0 off.
void mHAL_pgdebug(int on);
void mHAL_Trdebug(int on);
int mHAL_pgdebugOn(void);
int mHAL_TrdebugOn(void);
}
