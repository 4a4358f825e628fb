// The kit's TCP sockets over the handset's IP stack: one reader thread per
// socket (at most ten) that tells the WAP network process when the socket
// can be read (notice type 4) or written (type 8). A reader stops at a
// flag whose eventfd wakes its wait, and is joined before its socket is
// closed.
#pragma once

#include <cstdint>

struct BrowserDevOps;

constexpr int kWctrReaderSlots = 10;
constexpr uint8_t kWctrNoticeReadable = 4;
constexpr uint8_t kWctrNoticeWritable = 8;
constexpr int kWctrNoticeRounds = 10;
constexpr uint8_t kWctrSocketTos = 0x20;
// Kit events for a socket.
constexpr uint16_t kWctrEventReadable = 21;
constexpr uint16_t kWctrEventWritable = 22;
constexpr uint16_t kWctrEventClosed = 23;

// `address` has its first octet in the high byte. The socket, or -1 (no
// socket, no connection under way, or all ten readers in use).
int32_t wctr_DevSocketTCPOpen(int bearer, int nap, uint32_t address, uint16_t local_port, uint16_t remote_port);
// Bytes read; 0 when none yet (a peer's close also posts the closed event
// to the kit); -1 for a socket that is not ours.
int32_t wctr_DevSocketRead(int32_t socket, void* buffer, int32_t size);
// Bytes sent (type of service 0x20); 0 when the socket takes none now.
int32_t wctr_DevSocketWrite(int32_t socket, const void* data, int32_t length);
// Stops and joins the socket's reader, then closes it; 0 or -1.
int wctr_DevSocketClose(int32_t socket, int abort);
void wctr_DevSocketServiceNotify(int32_t socket, int event);
// Readers running now.
int wctr_ReaderCount();

// The sockets whose readers run, into sockets[kWctrReaderSlots]; their count.
int wctr_ReaderSockets(int32_t* sockets);
// Set by each open; cleared when the network side aborts every socket.
bool wctr_SocketOpen();
void wctr_ClearSocketOpen();

void wctr_SocketsFill(BrowserDevOps* ops);
