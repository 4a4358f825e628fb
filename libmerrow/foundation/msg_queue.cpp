/*
 * Carries messages between threads over datagram sockets, with one descriptor per queue number in
 * g_qid. The named send functions go through SendTo, which dumps the message when tracing is on
 * and then calls mMSG_QueSend; the named receive functions dump after the datagram has arrived.
 * mMSG_QueSend also raises a shutdown flag when it sees that message type for the HCM queue.
 * Queues must be made before use, and the table and both flags are atomics, so no lock is taken
 * here.
 */
#include "libmerrow/foundation/msg_queue.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "libmerrow/foundation/func_trace.h"
#include "libmerrow/foundation/unix_socket.h"
#include "platform/fs/root_sockets.h"

namespace {

// Set when an mtSHUTDOWN is posted to the HCM queue: blocking waits of
// h323Main end on it.
std::atomic<int> g_shutdownPosted{0};

// A slot holds -1 while its queue is not made. There are ten slots, though kBanners names fewer
// queues.
std::atomic<int> g_qid[eMSG_QueMax] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
std::atomic<int> g_trace{0};

bool ValidQid(int qid) { return qid >= 0 && qid < eMSG_QueMax; }

// Trace banners: the label text and the length of its run of "=".
struct Banner {
  const char* send;
  int send_run;
  const char* recv;
  int recv_run;
};
// Indexed by queue number, so the rows must stay in the order of the queue constants.
constexpr Banner kBanners[eMSG_QueCount] = {
    {"\r\n --> [MMI] ", 61, "\r\n[MMI] <-- ", 62},
    {"\r\n --> [DVRX] ", 60, "\r\n[DVRX] <-- ", 61},
    {"\r\n --> [RTK] ", 60, "\r\n[RTK] <-- ", 61},
    {"\r\n--> [HCM] ", 62, "\r\n[HCM] <-- ", 62},
    {"\r\n--> [AAL] ", 62, "\r\n[AAL] <-- ", 62},
    {"\r\n--> [QOS] ", 62, "\r\n[QOS] <-- ", 62},
};

// mtLOCALKEYS carries the extension and password, the media cipher
// messages of mtH245 the media keys: only their header is dumped.
bool CarriesKeys(const void* buf, int len) {
  // Too short to hold a header, so there is no type to test.
  if (len < static_cast<int>(sizeof(mMSG_MsgHdr))) return false;
  mMSG_MsgHdr hdr;
  // Copied out because the buffer need not be aligned for the header type.
  std::memcpy(&hdr, buf, sizeof hdr);
  return hdr.type == mtLOCALKEYS ||
         (hdr.type == mtH245 && (hdr.subType == stMEDIAENCRYPT || hdr.subType == stMEDIADECRYPT));
}

void Trace(const char* banner, int run, const void* buf, int len) {
  std::string line(banner);
  line.append(static_cast<size_t>(run), '=');
  fputs(line.c_str(), stdout);
  // A new message type that carries secrets has to be added to CarriesKeys, or its payload is
  // dumped here in full.
  if (CarriesKeys(buf, len)) {
    dump2(buf, static_cast<int>(sizeof(mMSG_MsgHdr)));
    printf("(%d payload bytes not shown)\n", len - static_cast<int>(sizeof(mMSG_MsgHdr)));
  } else {
    dump2(buf, len);
  }
  fputs((std::string(72, '-') + "\r\n").c_str(), stdout);
  fflush(stdout);
}

// The queue number indexes kBanners without a check, so only the named queues may be passed. The
// dump comes before the send, because the reader may take the message as soon as it is sent.
int SendTo(int qid, const void* buf, int len) {
  if (g_trace.load(std::memory_order_relaxed) != 0 && buf != nullptr && len > 0) {
    Trace(kBanners[qid].send, kBanners[qid].send_run, buf, len);
  }
  return mMSG_QueSend(qid, buf, len);
}

int Traced(int qid, const void* buf, int n) {
  // Failed and empty receives are not traced; the result is passed on unchanged in either case.
  if (n > 0 && g_trace.load(std::memory_order_relaxed) != 0) {
    Trace(kBanners[qid].recv, kBanners[qid].recv_run, buf, n);
  }
  return n;
}

}  // namespace

extern "C" {

int mMSG_TQueInit(int qid) {
  if (!ValidQid(qid)) return -1;
  char cwd[128];
  if (getcwd(cwd, sizeof cwd) == nullptr) return -1;
  char name[16];
  const int k = snprintf(name, sizeof name, plat::fs::kQueueNameFormat, qid);
  // snprintf returns the length it needed, so a result of at least the buffer size means the name
  // was cut. A cut name could collide with another queue's, so it is refused.
  if (k <= 0 || static_cast<size_t>(k) >= sizeof name) return -1;
  char path[128];
  const int n = snprintf(path, sizeof path, "%s/%s", cwd, name);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof path) return -1;
  // The same path is given twice, since the socket is both bound and connected to itself. In
  // directory /tmp, queue 3 becomes /tmp/que_03.
  const int fd = mUNX_Open(path, path);
  if (fd < 0) return -1;
  // The new descriptor is in place before the old one is closed, so a remade queue never shows as
  // -1 in between.
  const int old = g_qid[qid].exchange(fd);
  if (old >= 0) mUNX_Close(old);
  return fd;
}

int mMSG_MakeTQue(int qid) { return mMSG_TQueInit(qid); }

// A count of zero or less makes nothing and returns 0.
int mMSG_QueInit(int count) {
  if (count > eMSG_QueMax) return -1;
  for (int q = 0; q < count; ++q) {
    if (mMSG_TQueInit(q) < 0) return -1;
  }
  return 0;
}

// New queues hold no shutdown.
int mMSG_MakeQue(void) {
  g_shutdownPosted.store(0);
  return mMSG_QueInit(eMSG_QueCount);
}

int mMSG_QueDelete(int qid) {
  if (!ValidQid(qid)) return -1;
  // The exchange hands the descriptor to a single caller, so two concurrent deletes cannot close
  // it twice.
  const int fd = g_qid[qid].exchange(-1);
  return fd < 0 ? -1 : mUNX_Close(fd);
}
int mMSG_DeleteTQue(int qid) { return mMSG_QueDelete(qid); }
int mMSG_TQueClose(int qid) { return mMSG_QueDelete(qid); }

int mMSG_QueClose(int count) {
  // A count that is too large is cut here, while mMSG_QueInit refuses it.
  if (count > eMSG_QueMax) count = eMSG_QueMax;
  // Results are ignored, so a queue that was never made does not stop the rest from being closed.
  for (int q = 0; q < count; ++q) mMSG_QueDelete(q);
  return 0;
}
int mMSG_DeleteQue(void) { return mMSG_QueClose(eMSG_QueCount); }

int mMSG_QueSend(int qid, const void* buf, int len) {
  if (!ValidQid(qid)) return -1;
  // The first four bytes are enough, because the type is the leading word of a message.
  if (qid == eMSG_QueHCM && buf != nullptr && len >= static_cast<int>(sizeof(uint32_t))) {
    uint32_t type = 0;
    std::memcpy(&type, buf, sizeof type);
    // Raised before the datagram goes out, so a reader woken by that message already finds the
    // flag set. It stays set even if the send then fails, until it is cleared or mMSG_MakeQue
    // runs.
    if (type == mtSHUTDOWN) g_shutdownPosted.store(1);
  }
  return mUNX_Send(g_qid[qid].load(), buf, len);
}

int mMSG_ShutdownPosted(void) { return g_shutdownPosted.load(); }
void mMSG_ClearShutdownPosted(void) { g_shutdownPosted.store(0); }

int mMSG_QueRecv(int qid, void* buf, int size) {
  if (!ValidQid(qid)) return -1;
  // A queue that is not made passes -1 as the descriptor.
  return mUNX_Recv(g_qid[qid].load(), buf, size);
}

int mMSG_QueRecvNoWait(int qid, void* buf, int size) {
  if (!ValidQid(qid)) return -1;
  return mUNX_RecvNoWait(g_qid[qid].load(), buf, size);
}

int mMSG_GetQID(int qid) { return ValidQid(qid) ? g_qid[qid].load() : -1; }

int mMSG_SendToMMI(const void* buf, int len) { return SendTo(eMSG_QueMMI, buf, len); }
int mMSG_SendToDVRX(const void* buf, int len) { return SendTo(eMSG_QueDVRX, buf, len); }
int mMSG_SendToRTK(const void* buf, int len) { return SendTo(eMSG_QueRTK, buf, len); }
int mMSG_SendToHCM(const void* buf, int len) { return SendTo(eMSG_QueHCM, buf, len); }
int mMSG_SendToAAL(const void* buf, int len) { return SendTo(eMSG_QueAAL, buf, len); }
int mMSG_SendToQOS(const void* buf, int len) { return SendTo(eMSG_QueQOS, buf, len); }

int mMSG_RecvMMI(void* buf, int size) {
  // The receive is an argument of Traced, so it has finished and filled the buffer before the dump
  // reads it.
  return Traced(eMSG_QueMMI, buf, mMSG_QueRecv(eMSG_QueMMI, buf, size));
}
int mMSG_RecvDVRX(void* buf, int size) {
  return Traced(eMSG_QueDVRX, buf, mMSG_QueRecv(eMSG_QueDVRX, buf, size));
}
int mMSG_RecvRTK(void* buf, int size) {
  return Traced(eMSG_QueRTK, buf, mMSG_QueRecv(eMSG_QueRTK, buf, size));
}
int mMSG_RecvHCM(void* buf, int size) {
  return Traced(eMSG_QueHCM, buf, mMSG_QueRecv(eMSG_QueHCM, buf, size));
}
int mMSG_RecvAAL(void* buf, int size) {
  return Traced(eMSG_QueAAL, buf, mMSG_QueRecv(eMSG_QueAAL, buf, size));
}
int mMSG_RecvQOS(void* buf, int size) {
  return Traced(eMSG_QueQOS, buf, mMSG_QueRecv(eMSG_QueQOS, buf, size));
}
int mMSG_RecvHCMNoWiat(void* buf, int size) {
  // With nothing queued the result is not positive, so polling leaves no trace output.
  return Traced(eMSG_QueHCM, buf, mMSG_QueRecvNoWait(eMSG_QueHCM, buf, size));
}

int mMSG_TraceOn(void) {
  // Takes effect from the next send or receive; a call already past its check is not affected.
  g_trace.store(1);
  return 0;
}
int mMSG_TraceOff(void) {
  g_trace.store(0);
  return 0;
}
int mMSG_TraceInit(void) { return mMSG_TraceOff(); }
int mMSG_TraceIsOn(void) { return g_trace.load(); }

int mMSG_LoadMsgHdr(mMSG_MsgHdr* hdr, unsigned type, unsigned sub_type, unsigned data,
                    unsigned value) {
  if (hdr == nullptr) return -1;
  hdr->type = type;
  hdr->subType = sub_type;
  // The kernel's thread number, not the pthread_t, so it fits the 32-bit header word.
  hdr->sender = static_cast<uint32_t>(syscall(SYS_gettid));
  hdr->reserved = 0;
  hdr->data = data;
  hdr->value = value;
  return 0;
}

}  // extern "C"
