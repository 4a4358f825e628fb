// The traceroute engine: UDP probes with rising TTL, three a hop, to ports
// from 33434 up; each hop reported through a callback. One run at a time,
// arbitrated by the start flag.
#pragma once

#include <cstdint>

// The hop callback: (final, hop, address in host order, three round trips
// in ms (65535: no answer), the printed hop line of at least 128 bytes).
using TracerouteHopFn = void (*)(int, int, unsigned long, unsigned short, unsigned short,
                                 unsigned short, char*);

inline constexpr int kTrMaxHops = 30;
inline constexpr int kTrProbesPerHop = 3;
inline constexpr int kTrFirstPort = 33434;
inline constexpr unsigned short kTrNoAnswer = 65535;

extern "C" {
// (address, source address or null, resolve names, maximum TTL (1 to 29,
// else 30), wait per probe in seconds (1 to 4, else 5), callback, debug)
// -1 when it cannot start, else 0 (also after a cancel).
int startTraceroute(const char* address, const char* source, int resolve, int maxTtl, int waitSec,
                    TracerouteHopFn callback, int debug);
void cancelTraceroute(void);
// 0 idle, 1 a server-requested run, 2 the QoS run.
void setTrStartFlag(int flag);
int getTrStartFlag(void);
// Sets the flag from 0 to `flag`: 1, or 0 when a run already holds it.
int claimTrStartFlag(int flag);
}
