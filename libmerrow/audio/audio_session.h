// The media session of a call's speech: RTP over UDP between the endpoint's
// voice stream and the far end. The endpoint builds and plays the RTP
// packets; the session adds the socket, the media cipher per direction and
// the payload-type rewrite of enciphered media, the checks and counters of
// received packets and the statistics of the RTCP reports.
#pragma once

#include <atomic>
#include <cstdint>

#include "kvd/uapi/kvd.h"
#include "libmerrow/audio/audio_formats.h"
#include "libmerrow/foundation/cstring.h"
#include "libmerrow/foundation/sync.h"
#include "libmerrow/foundation/udp_socket.h"
#include "libmerrow/security/encrypter.h"

// Duplex modes, sources and destinations, protocols.
enum : int {
  kDuplexSend = 200,
  kDuplexReceive = 201,
  kDuplexFull = 202,
  kAudioHset = 100,
  kAudioSpkrPhone = 101,
  kAudioHsetAndSpkrPhone = 102,
  kProtocolRaw = 500,
  kProtocolRtp = 501,
};

// Results of the sessions and the manager.
enum : unsigned long {
  kAM_Success = 0x01000000UL,
  kAM_NoManager = 0x41000000UL,
  kAM_Error = 0x44000000UL,
  kAM_InvalidSource = 0x44000001UL,
  kAM_InvalidDestination = 0x44000002UL,
  kAM_InvalidFormat = 0x44000003UL,
  kAM_InvalidProtocol = 0x44000004UL,
  kAM_InvalidDuplex = 0x44000005UL,
  kAM_InvalidAddress = 0x44000006UL,
  kAM_InvalidPort = 0x44000007UL,
  kAM_InvalidSession = 0x44000008UL,
  kAM_SessionActive = 0x44000009UL,
  kAM_SocketError = 0x4400000AUL,
};

// Statistics of one session, as the RTCP reports read them.
struct sAPISessionStats {
  uint32_t NumFramesSent;
  uint32_t NumFramesReceived;
  uint32_t NumFramesDropped;  // received packets dropped: bad payload type or bounds
  uint32_t NumFramesGenerated;
  uint32_t SpareCount1;
  uint32_t JitterBufferBytes;
  uint32_t JitterBufferMs;
  uint32_t RTPSSrc;
  uint32_t RTPTimestamp;
  uint32_t RTPFormat;
  uint32_t RTPPayloadSize;
  uint32_t RTPFrameRate;
  uint32_t RTPFramesReceived;
  uint32_t RTPOctetsReceived;
  uint32_t RTPRemoteSSrc;
  uint16_t RTPBaseSeq;
  uint16_t RTPHighSeqRec;
  uint32_t RTPPayloadType;
  uint8_t RTPSent;
  uint8_t RTCReceived;
  uint32_t SeqFallInstances;
  uint32_t SeqJumpInstances;
  uint32_t LargestSeqFall;
  uint32_t LargestSeqJump;
  uint32_t SpareCount2;
  uint8_t RxCipher;
};

class CSession {
 public:
  CSession() = default;
  virtual void Show();
  virtual ~CSession();
  CSession(const CSession&) = delete;
  CSession& operator=(const CSession&) = delete;
  int GetType() const { return mType; }

 protected:
  int mType = 0;
};

class CAudioSession : protected CSession {
 public:
  CAudioSession();
  ~CAudioSession() override;
  void Show() override;
  using CSession::GetType;

  unsigned long Start();
  unsigned long Stop();
  // Chooses both ciphers; false when a chosen cipher refused its key (the
  // session then has none and must not start).
  bool SetEncryption(const MediaEncryptParams& tx, const MediaEncryptParams& rx);
  unsigned long ChangeDSCP(int dscp);
  void FillStatistics(sAPISessionStats* stats);
  int AudioOut() { return 0; }
  int AudioIn() { return 0; }
  int calcJitterValue() { return 0; }
  int detCodecs(int formatIndex) const;
  void UpdateSequenceCycle(uint16_t current, uint16_t previous, uint32_t& cycle) const;

  // The loops, on their threads.
  void SendAudio();
  void ReceiveAudio();
  // The file sender has ended (its thread's last step).
  void FileSenderEnded() { mFileSenderDone.Set(); }

  // Configuration, set by the manager before Start.
  int mDuplexMode = 0;
  int mInputSource = 0;
  int mOutputDest = 0;
  int mFormatIndex = 0;
  int mJitterBuffer = 0;
  int mProtocol = 0;
  int mOutputScale = 0;
  CString mRemoteAddr;
  int mRemotePort = 0;
  int mLocalPort = 0;

  // Counters; each written by one loop and read whole by the statistics.
  std::atomic<uint32_t> mNumFramesSent{0};
  std::atomic<uint32_t> mNumFramesReceived{0};
  std::atomic<uint32_t> mNumFramesGenerated{0};
  std::atomic<uint32_t> mNumFramesDropped{0};
  std::atomic<uint32_t> mSpareCount1{0};
  std::atomic<uint32_t> mJitterBytes{0};
  std::atomic<uint32_t> mJitterMs{0};
  std::atomic<uint32_t> mRxPackets{0};
  std::atomic<uint32_t> mRxOctets{0};
  std::atomic<uint32_t> mLocalSSRC{0};
  std::atomic<uint32_t> mTxPayloadType{0};
  std::atomic<uint32_t> mTxTimestamp{0};
  std::atomic<uint32_t> mRemoteSSRC{0};
  std::atomic<uint32_t> mBaseSeq{0};
  std::atomic<uint32_t> mHighSeq{0};
  std::atomic<uint8_t> mSentFlag{0};
  std::atomic<uint8_t> mReceivedFlag{0};
  std::atomic<uint32_t> mSeqFalls{0};
  std::atomic<uint32_t> mSeqJumps{0};
  std::atomic<uint32_t> mLargestFall{0};
  std::atomic<uint32_t> mLargestJump{0};
  std::atomic<uint32_t> mSpareCount2{0};
  std::atomic<uint32_t> mSpareCount3{0};
  uint8_t mTxCipherOn = 0;
  uint8_t mRxCipherOn = 0;
  uint32_t mRxCipherAlgorithm = 0;
  uint8_t mCipherPayloadType = 0;
  std::atomic<char> mSendActive{'0'};
  std::atomic<char> mReceiveActive{'0'};

 private:
  bool DecryptPacket(uint8_t* packet, int length, uint16_t seq, uint32_t cycle);
  void UpdateCounters(uint32_t extended, uint32_t ssrc);
  bool StartThread(void* (*entry)(void*), int priority, const char* name);

  CUDPSocket mSocket;
  CSyncEvent mReceiverDone;
  CSyncEvent mSenderDone;
  CSyncEvent mFileSenderDone;
  Encrypter* mEncrypter = nullptr;
  Encrypter* mDecrypter = nullptr;
  std::atomic<bool> mFileSender{false};
};

// The endpoint's ingress-packet callback: the voice stream's RTP packets to
// the session that sends. 0.
int ingressPktCb(int stream, kvd::KVD_PKT_HDR* pkt, int length);

// Receive room beyond the format's packet: a CSRC list and an extension.
inline constexpr int kRtpRoomBytes = 64 + 4 * 15;

// Hands one packet to the sender through a free slot; false (dropped) when
// it does not fit or every slot is taken (the sender's among them).
bool mAAL_PutPacket(const uint8_t* data, int length);
// Packets dropped because every slot was taken.
uint32_t mAAL_PacketsDroppedWhileBusy();

// The file sender's thread body: packets read from the source file go
// through the packet slot to the session's sender, one at a time.
void RTP_SendTask(CAudioSession* session);
// Asks the file sender to end (it acknowledges by ending its thread).
void RTP_SendTaskStop();
// The sender's acknowledgement of a file packet.
void RTP_SendTaskAck();

extern "C" {
// The media sessions' RTP trace level (0: off).
extern int vAUDIO_RTPDebug;
}
