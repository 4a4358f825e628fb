// The six call-manager queues: Unix datagram sockets "que_%02d" in the
// working directory, each bound and connected to itself, so that every
// writer and the one reader share the process's descriptor. One datagram is
// one message, copied in and out.
#pragma once

#include "libmerrow/foundation/msg_types.h"

extern "C" {

// Makes queues 0 to 5; 0, or -1 when one fails.
int mMSG_MakeQue(void);
// Makes queues 0 to count-1; -1 when count exceeds 10 (nothing made) or a
// queue fails (those made stay open); 0.
int mMSG_QueInit(int count);
// Makes one queue (0 to 9); its descriptor, or -1.
int mMSG_MakeTQue(int qid);
int mMSG_TQueInit(int qid);

// Closes queues 0 to 5, 0 to count-1, or one queue. The socket file stays
// until the next creation removes it.
int mMSG_DeleteQue(void);
int mMSG_QueClose(int count);
int mMSG_DeleteTQue(int qid);
int mMSG_TQueClose(int qid);
int mMSG_QueDelete(int qid);

// One datagram; the bytes sent, or -1.
int mMSG_QueSend(int qid, const void* buf, int len);
// 1 once an mtSHUTDOWN was posted to the HCM queue (until cleared): the
// blocking waits of h323Main end on it.
int mMSG_ShutdownPosted(void);
void mMSG_ClearShutdownPosted(void);
// Waits for one datagram, cut to `size`; its length, or -1.
int mMSG_QueRecv(int qid, void* buf, int size);
// One datagram if one is queued; its length, or -1.
int mMSG_QueRecvNoWait(int qid, void* buf, int size);
// The queue's descriptor (-1 when it is not made).
int mMSG_GetQID(int qid);

// Send (trace first) and receive (trace after) on one queue.
int mMSG_SendToMMI(const void* buf, int len);
int mMSG_SendToDVRX(const void* buf, int len);
int mMSG_SendToRTK(const void* buf, int len);
int mMSG_SendToHCM(const void* buf, int len);
int mMSG_SendToAAL(const void* buf, int len);
int mMSG_SendToQOS(const void* buf, int len);
int mMSG_RecvMMI(void* buf, int size);
int mMSG_RecvDVRX(void* buf, int size);
int mMSG_RecvRTK(void* buf, int size);
int mMSG_RecvHCM(void* buf, int size);
int mMSG_RecvAAL(void* buf, int size);
int mMSG_RecvQOS(void* buf, int size);
int mMSG_RecvHCMNoWiat(void* buf, int size);

// The queue trace: every send and successful receive dumped on standard
// output while on. Off at start.
int mMSG_TraceOn(void);
int mMSG_TraceOff(void);
int mMSG_TraceInit(void);
int mMSG_TraceIsOn(void);

// Fills the six header words; the sender is the calling thread.
int mMSG_LoadMsgHdr(mMSG_MsgHdr* hdr, unsigned type, unsigned sub_type, unsigned data,
                    unsigned value);

}  // extern "C"
