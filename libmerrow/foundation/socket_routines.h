// Thin procedural layers over IPv4 UDP and TCP sockets, opened by a
// one-letter mode: "S" server, "C" client, and for TCP "D" forking server.
#pragma once

#include <netinet/in.h>

extern "C" {

// Fills an IPv4 address: no name is the wildcard address, dotted text is
// used as it is, any other name is looked up. 0, or -1.
int sock_setaddr(sockaddr_in* addr, const char* name, int port);
// Above 0 the routines print connection and datagram notes.
void set_sock_debug_level(int level);
int sock_debug_level(void);

// The socket; -1 on failure; 0 for an unknown mode. A server retries its
// bind every 5 seconds until it succeeds.
int mUDP_Open(const char* local_name, int local_port, const char* peer_name, int peer_port,
              const char* mode);
int mUDP_OpenSrv(int port);
int mUDP_OpenCli(const char* peer_name, int peer_port);
// 0, or -1 after closing the descriptor.
int mUDP_Connect(int fd, const char* name, int port);
int mUDP_Send(int fd, const void* bytes, int length);
// Waits for a datagram of at least one byte; its length, or -1 when the
// socket fails.
int mUDP_Recv(int fd, void* buffer, int size);
int mUDP_SendTo(int fd, const char* name, int port, const void* bytes, int length);
int mUDP_RecvFrom(int fd, void* buffer, int size, sockaddr_in* from);
int mUDP_Close(int fd);

int mTCP_Init(void);
// The socket or connection, or -1 on failure or an unknown mode. The
// servers retry bind and listen every 5 seconds; the forking server
// returns in each child with its connection.
int mTCP_Open(const char* local_name, int local_port, const char* peer_name, int peer_port,
              const char* mode);
int mTCP_OpenCli(const char* peer_name, int peer_port);
int mTCP_OpenSrv(int port);
int mTCP_OpenDaemon(int port, int* connections);
// Sends everything; the total, or -1.
int mTCP_Send(int fd, const void* bytes, int length);
// Waits for data; the bytes received, 0 at the end of the stream, -1.
int mTCP_Recv(int fd, void* buffer, int size);
// File pieces of at most 1024 bytes; the bytes sent, or -1.
int mTCP_SendFile(int file, int sock, int count);
// The count, or -1 when the stream ends early or a write is short.
int mTCP_RecvFile(int file, int sock, int count);
int mTCP_Close(int fd);
// The forking server's child-exit handler.
void mTCP_SigHandler(int signo);

}  // extern "C"
