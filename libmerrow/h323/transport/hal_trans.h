// Sockets of the H.323 adaptation: the call-signalling socket (TCP, with
// its attempts), the RAS socket (UDP, no retry), sends and receives, and
// the signalling type of service. Addresses and ports are in network byte
// order. Runs on h323Main.
#pragma once

#include <cstdint>

// Keep-alive of the signalling socket (seconds, seconds, probes), set by
// the signalling channel; on only when tcp_keepcnt is above 0.
extern int tcp_keepidle;
extern int tcp_keepintvl;
extern int tcp_keepcnt;

inline constexpr int kTransConnectAttempts = 10;

// A bound TCP socket from at most ten attempts (a pause of 2 s before
// attempts 3, 6 and 9; descriptors 0 to 2 set aside), connected to the
// remote address: the socket, or -1 when the connect fails. Ten failed
// attempts, or three set-aside descriptors, restart the phone.
int TransSyncConnectTCP3(uint32_t localIp, uint16_t localPort, uint32_t remoteIp, uint16_t remotePort);
// A bound and connected UDP socket, or -1 (a port another socket holds
// cannot be bound: the port is not shared).
int TransSyncConnectUDP(uint32_t localIp, uint16_t localPort, uint32_t remoteIp, uint16_t remotePort);
// One send or receive call, no flags: its result.
int TransSend(int sock, const void* data, int len);
int TransRecv(int sock, void* buf, int size);
// Shuts both directions down, then closes: the close result.
int TransClose(int sock);

// Closes the endpoint record's RAS and signalling sockets when open and
// marks both -1.
extern "C" void mHAL_close_EndpTransport(void);
// The calling thread's last system error number.
int TransErrorCode();
// IP_TOS of the socket from the signalling DSCP (WMM-converted) << 2;
// nothing for a negative socket.
void mHAL_Trans_SetTOS(int sock);
