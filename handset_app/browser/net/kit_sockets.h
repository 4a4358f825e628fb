// The kit's sockets: records over the porting layer's device sockets, in
// one list, each with an optional non-blocking TLS session whose bytes go
// through the device socket; socket events turned into notifications to
// the socket's owner (21 readable, 22 writable or handshake done, 23 closed
// or failed, 75 release); the table of NAP transactions; the kit status of
// a socket (`SockGetError`). Runs on the WAP control task's thread.
#pragma once

#include <cstdint>
#include <string>

#include "handset_app/browser/net/cert_store.h"

using SockHandle = uint32_t;
inline constexpr SockHandle kNoSock = 0;

inline constexpr uint16_t kSockReadable = 21;
inline constexpr uint16_t kSockWritable = 22;
inline constexpr uint16_t kSockClosed = 23;
inline constexpr uint16_t kSockRelease = 75;
inline constexpr uint16_t kSockBearerLost = 10;
inline constexpr int kNapTransactions = 5;

// The owner's callback: socket, notification class, the peer certificate
// list of a TLS socket (else null).
using SockNotify = void (*)(SockHandle socket, uint16_t notification, CertListHandle certs);
// Posts a kit event (EventPostEx by default).
using SockEventPoster = int (*)(uint16_t eventClass, uint32_t code, int deferred);
using NapListener = void (*)(uint32_t code, uint32_t status);

enum class SockTlsState : uint8_t { kNone = 0, kHandshaking = 1, kEstablished = 2, kStalled = 3 };

void SockInit(SockEventPoster poster = nullptr);
void SockShutdown();

// `bearer` is the bearer/NAP code: the bearer in the low byte, the NAP in
// the high one.
SockHandle SockTcpOpen(uint32_t address, uint16_t bearer, uint16_t localPort, uint16_t remotePort, SockNotify notify);
// Starts the TLS handshake for `host` (what the certificate must name);
// 1 when it started, 0 when no session could be made or the first step
// failed. A handshake done in that first step is told as notification 22
// through a posted writable event.
int SockTlsStart(SockHandle socket, const std::string& host);
int32_t SockRead(SockHandle socket, void* buffer, int32_t size);
int32_t SockWrite(SockHandle socket, const void* data, int32_t length);
void SockClose(SockHandle socket, int abort);
// The first status recorded, or for a TLS socket whose verification failed
// the kit status of that failure (5 to 11).
uint32_t SockGetError(SockHandle socket);
// The kit status (5 to 11) of a TLS socket whose certificate was refused;
// 0 for a plain socket or a passed verification.
uint32_t SockCertError(SockHandle socket);
SockTlsState SockGetTlsState(SockHandle socket);
// 1 consumed, 0 not a socket event, -1 an unknown or dead socket.
int SockHandleEvent(uint16_t eventClass, uint32_t code);
size_t SockCount();

int NapTxnStart(NapListener listener, uint16_t bearer);
void NapTxnEnd(NapListener listener, uint16_t bearer);
void NapNotify(uint32_t code, uint32_t status);
