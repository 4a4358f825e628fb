// The ping engine: echo requests to a dotted IPv4 address, one ping at a
// time in the process.
#pragma once

extern "C" {
// (address, replies wanted, data length (0: 56), debug) 0 when that many
// echo replies arrived, -1 on a failure or a try without reply within
// 3.01 s. ICMP packets that are not our reply are ignored.
int SendPing(const char* address, int count, int datalen, int debug);
}
