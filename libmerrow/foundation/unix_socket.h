// Unix-domain datagram sockets of the call-manager queues.
#pragma once

#include <cstddef>

extern "C" {

// A datagram socket bound to `path` and, with a peer, connected to it. An
// existing file of that name is removed first. The descriptor, or -1 (no
// path), -2 (the old file stays), -3 (no socket), -4 (bind), -5 (connect).
int mUNX_Open(const char* path, const char* peer);
int mUNX_Send(int fd, const void* buf, int len);
// Waits for one datagram (cut to `size`); its length, or -1. Interrupted
// waits go on.
int mUNX_Recv(int fd, void* buf, int size);
// One datagram if one is queued; its length, or -1.
int mUNX_RecvNoWait(int fd, void* buf, int size);
// Shuts both directions down, then closes.
int mUNX_Close(int fd);

}  // extern "C"
