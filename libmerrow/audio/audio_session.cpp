/*
 * Moves a call's voice packets between the local voice endpoint and the network. Outgoing packets
 * enter a shared ring through mAAL_PutPacket, from the endpoint's callback or from a file, and a
 * semaphore wakes the session's sender thread, which enciphers and sends them. Incoming packets
 * are read by a receiver thread that checks, deciphers and counts them and then hands them to the
 * endpoint. Start opens the socket before it spawns the threads; Stop wakes them, waits for them
 * to finish and only then closes the socket. Active flags of '1' and '0' keep the loops running or
 * end them.
 */
#include "libmerrow/audio/audio_session.h"

#include <arpa/inet.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "libmerrow/audio/audio_formats.h"
#include "libmerrow/audio/audio_stream.h"
#include "libmerrow/audio/dsp_audio.h"
#include "libmerrow/rtcp/qos_config.h"
#include "libmerrow/audio/rtp_capture.h"
#include "libmerrow/foundation/audio_log.h"
#include "libmerrow/foundation/merrow_os.h"
#include "libmerrow/h323/config/hal_config.h"
#include "libmerrow/h323/config/hcm_cfg.h"
#include "libmerrow/h323/transport/hal_quality.h"
#include "libmerrow/kvdclient/kvd_client.h"
#include "libmerrow/security/encrypter_factory.h"

namespace {

constexpr int kSenderPriority = 88;
// One above the sender, so under FIFO scheduling a ready receiver runs ahead of a ready sender.
constexpr int kReceiverPriority = 89;
// The first packet's wait: 20 ms looks for 2 s of board time.
constexpr int kFirstFrameLookMs = 20;
constexpr int kFirstFrameLooks = 100;
// How long the receiver rests while the voice stream is inactive.
constexpr int kIdlePauseMs = 100;

// The library-wide packet slots, handed from the endpoint's callback (or
// the file sender) to the one sender in their order. A slot the sender
// enciphers and sends is never written over: with every slot taken a newer
// packet is dropped.
struct PacketSlots {
  // Guards head, count and the lengths. The sender reads the bytes of its slot without the lock,
  // which works because that slot stays counted until it is released.
  std::mutex mu;
  uint8_t kvdPacketBuffer[kPacketSlots][kPacketSlotBytes];
  int packetSendLength[kPacketSlots] = {};
  int head = 0;   // the sender's slot
  int count = 0;  // slots filled, from head on
};
PacketSlots g_slots;
// Posted once for a queued packet and once by Stop. A wake-up is therefore a hint and does not
// prove that a packet is there.
sem_t kvdPacketSemId;

// The file sender's state and its acknowledgement of each packet.
std::atomic<int> RTP_SendTask_state{0};
sem_t RTPSendTaskSemId;
// The file task and the acknowledgement both run this, so the semaphore is set up by whichever
// comes first.
pthread_once_t g_sendTaskOnce = PTHREAD_ONCE_INIT;
void InitSendTaskSem() { sem_init(&RTPSendTaskSemId, 0, 0); }
std::atomic<uint32_t> g_droppedWhileBusy{0};

// Empties the ring by its indexes alone; old bytes stay until they are overwritten.
void SlotsReset() {
  std::lock_guard<std::mutex> lk(g_slots.mu);
  g_slots.head = 0;
  g_slots.count = 0;
}
pthread_once_t g_semOnce = PTHREAD_ONCE_INIT;
void InitSem() { sem_init(&kvdPacketSemId, 0, 0); }

// Takes posts until none is left. Old packets and an earlier Stop can leave some behind, which
// would wake a new sender for nothing.
void SemReset() {
  pthread_once(&g_semOnce, InitSem);
  while (sem_trywait(&kvdPacketSemId) == 0) {
  }
}

void* AudioSender(void* arg) {
  pthread_setname_np(pthread_self(), "AudioSender");
  mAAL_Log(8, "AudioSender: Started audio sender thread");
  if (arg != nullptr) static_cast<CAudioSession*>(arg)->SendAudio();
  mAAL_Log(8, "AudioSender: Return from audio sender thread");
  return nullptr;
}

void* AudioReceiver(void* arg) {
  pthread_setname_np(pthread_self(), "AudioReceiver");
  mAAL_Log(8, "AudioReceiver: Started audio receiver thread");
  if (arg != nullptr) static_cast<CAudioSession*>(arg)->ReceiveAudio();
  mAAL_Log(8, "AudioReceiver: Return from audio receiver thread");
  return nullptr;
}

void* FileSender(void* arg) {
  pthread_setname_np(pthread_self(), "RTP_SendTask");
  RTP_SendTask(static_cast<CAudioSession*>(arg));
  return nullptr;
}

bool RtpTrace() { return __atomic_load_n(&vAUDIO_RTPDebug, __ATOMIC_RELAXED) != 0; }

}  // namespace

void CSession::Show() {}
CSession::~CSession() = default;

// The three done flags begin set, so Stop returns at once for a thread that was never started.
CAudioSession::CAudioSession() {
  mType = 1;
  mReceiverDone.Set();
  mSenderDone.Set();
  mFileSenderDone.Set();
}

// The loops use this object and its ciphers, so they must have ended before anything is deleted.
CAudioSession::~CAudioSession() {
  if (mSendActive == '1' || mReceiveActive == '1') Stop();
  delete mEncrypter;
  delete mDecrypter;
}

void CAudioSession::Show() {}

int CAudioSession::detCodecs(int formatIndex) const { return mAAL_DetCodec(formatIndex); }

// The leading colons reach the free function; without them the method would call itself.
void CAudioSession::UpdateSequenceCycle(uint16_t current, uint16_t previous, uint32_t& cycle) const {
  ::UpdateSequenceCycle(current, previous, cycle);
}

// Chooses, keys and installs one cipher for each direction. While the session is active it changes
// nothing and returns true, because the running loops use the present ciphers without a lock.
bool CAudioSession::SetEncryption(const MediaEncryptParams& tx, const MediaEncryptParams& rx) {
  if (mSendActive == '1' || mReceiveActive == '1') {
    mAAL_Log(8, "SetEncryption called while session active");
    return true;
  }
  if (mEncrypter != nullptr) {
    delete mEncrypter;
    mEncrypter = nullptr;
    mAAL_Log(8, "CAudioSession::SetEncryption: mEncrypter not Null - Encrypter not cleaned up");
  }
  if (mDecrypter != nullptr) {
    delete mDecrypter;
    mDecrypter = nullptr;
    mAAL_Log(8, "CAudioSession::SetEncryption: mDecrypter not Null - Decrypter not cleaned up");
  }
  struct Choice {
    Encrypter* cipher;
    // Zero for the null cipher, which then needs no key and is not initialised.
    uint8_t on;
  };
  auto choose = [](const MediaEncryptParams& p, const char* way) -> Choice {
    switch (p.algorithm) {
      case MediaEncryptParams::kAes128Ctr:
        mAAL_Log(7, "CAudioSession::SetEncryption: AES128CTR %s algorithm", way);
        return {EncrypterFactory::CreateAES128CTR(), 1};
      case MediaEncryptParams::kZrc:
        mAAL_Log(7, "CAudioSession::SetEncryption: ZRC %s algorithm", way);
        return {EncrypterFactory::CreateZRCAlgorithm(), 1};
      case MediaEncryptParams::kNone:
        mAAL_Log(7, "CAudioSession::SetEncryption: Null %s algorithm", way);
        return {EncrypterFactory::CreateNullAlgorithm(), 0};
      default:
        mAAL_Log(4, "CAudioSession::SetEncryption: Unknown %s algorithm - using Null %s", way, way);
        return {EncrypterFactory::CreateNullAlgorithm(), 0};
    }
  };
  // A key longer than the record's key field is refused like one the
  // cipher refuses.
  auto init = [](Encrypter* c, const MediaEncryptParams& p) {
    if (p.keyLength > MediaEncryptParams::kKeyBytes) return false;
    return c->Initialize(p.key, p.keyLength) == kEncrypterOk;
  };
  const Choice t = choose(tx, "encryption");
  const Choice r = choose(rx, "decryption");
  const bool ok = (t.on == 0 || init(t.cipher, tx)) && (r.on == 0 || init(r.cipher, rx));
  mRxCipherAlgorithm = rx.algorithm;
  // The transmit record's payload type serves both directions: SendAudio marks enciphered packets
  // with it and DecryptPacket recognises them by it.
  mCipherPayloadType = tx.payloadType;
  if (!ok) {
    mAAL_Log(2, "CAudioSession::SetEncryption: a media key was refused");
    // One refused key discards both ciphers, including one that was accepted. The members are
    // already null from the clean-up above, so nothing points at freed memory.
    delete t.cipher;
    delete r.cipher;
    mTxCipherOn = mRxCipherOn = 0;
    return false;
  }
  mEncrypter = t.cipher;
  mTxCipherOn = t.on;
  mDecrypter = r.cipher;
  mRxCipherOn = r.on;
  return true;
}

// The thread gets this object as its argument, so the session must outlive it. On false no thread
// exists to set its done flag, and the caller has to do so.
bool CAudioSession::StartThread(void* (*entry)(void*), int priority, const char* name) {
  mAAL_Log(8, "CAudioSession::Start: Spawning %s with priority=%d", name, priority);
  pthread_attr_t attr;
  mTSK_Init(&attr, priority, mTSK_FIFO, 0);
  const int rc = mTSK_Spawn(nullptr, &attr, entry, this);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    mAAL_Log(2, "CAudioSession::Start: pthread_create(%s) error", name);
    return false;
  }
  if (entry == AudioSender) {
    mAAL_Log(8, "CAudioSession::Start: done with spawning AudioSender thread");
  } else {
    mAAL_Log(8, "CAudioSession::Start: done with spawning %s", name);
  }
  return true;
}

// Opens and connects the socket, starts the threads the duplex mode calls for and, when sending,
// waits a while for the first packet. An error return comes before any active flag is set, so the
// session stays idle and can be started again.
unsigned long CAudioSession::Start() {
  mAAL_Log(8, "CAudioSession::Start");
  mAAL_Log(8, "CAudioSession::Start: Normal Call, no Push");
  if (mSendActive == '1' || mReceiveActive == '1') return kAM_SessionActive;
  if (mDuplexMode != kDuplexSend && mDuplexMode != kDuplexReceive && mDuplexMode != kDuplexFull) {
    return kAM_InvalidDuplex;
  }
  // Bound to the handset's own endpoint address: handsets side by side on
  // one host keep their media apart.
  H323_EPInfo_tag ep{};
  in_addr own{};
  const char* local = "";
  if (mHAL_cfg_getEndpInfo(&ep) == 0 && inet_pton(AF_INET, ep.ipAddr, &own) == 1) local = ep.ipAddr;
  const QosConfig* qos = QosConfig::Instance();
  // The override replaces the session's own local port, remote address and remote port together.
  if (qos != nullptr && qos->IsRTPOvrRideEnabled()) {
    const int port = qos->GetRTPOvrRideLocalPort();
    mAAL_Log(8, "CAudioSession::Start: [1-1] addr = %s, port = %d", "", port);
    if (mSocket.Create(local, static_cast<uint16_t>(port)) < 0) {
      mAAL_Log(2, "CAudioSession::Start: cannot create socket[1-1]");
      return kAM_SocketError;
    }
    // The address is held in network order and is turned into text because Connect takes text.
    in_addr remote{qos->GetRTPOvrRideRemoteAddr()};
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &remote, text, sizeof text);
    mAAL_Log(8, "CAudioSession::Start: [1-2] addr = %s, port = %d", text, qos->GetRTPOvrRideRemotePort());
    if (mSocket.Connect(text, static_cast<uint16_t>(qos->GetRTPOvrRideRemotePort())) < 0) {
      mAAL_Log(2, "CAudioSession::Start: cannot connect socket[1-2]");
      mSocket.Close();
      return kAM_SocketError;
    }
  } else {
    mAAL_Log(8, "CAudioSession::Start: [2-1] addr = %s, port = %d", local, mLocalPort);
    if (mSocket.Create(local, static_cast<uint16_t>(mLocalPort)) < 0) {
      mAAL_Log(2, "CAudioSession::Start: cannot create socket[2-1]");
      return kAM_SocketError;
    }
    mAAL_Log(8, "CAudioSession::Start: [2-2] addr = %s, port = %d", mRemoteAddr.GetBuffer(), mRemotePort);
    if (mSocket.Connect(mRemoteAddr.GetBuffer(), static_cast<uint16_t>(mRemotePort)) < 0) {
      mAAL_Log(2, "CAudioSession::Start: cannot connect socket[4]");
      mSocket.Close();
      return kAM_SocketError;
    }
  }
  // The receiver sleeps in its receive call and relies on the shutdown in Stop to wake it.
  if (mSocket.SetBlockingMode(1) < 0) {
    mAAL_Log(2, "CAudioSession::Start: cannot set blocking[5]");
    mSocket.Close();
    return kAM_SocketError;
  }
  const bool sends = mDuplexMode != kDuplexReceive;
  const bool receives = mDuplexMode != kDuplexSend;
  if (sends) {
    // Packets announced while no sender ran are discarded before any
    // thread of this session can announce one.
    SemReset();
    SlotsReset();
    // Set before the thread is spawned, or its loop could see the flag still off and end at once.
    mSendActive = '1';
    // Reset before the spawn too. A reset afterwards could wipe out the signal of a thread that
    // ended quickly, and Stop would wait for ever.
    mSenderDone.Reset();
    // The sender reads at its start whether it acknowledges a file sender.
    const bool fromFile = mHCM_cfg_get().txFlag == 1;
    if (fromFile) {
      mFileSenderDone.Reset();
      mFileSender = true;
    }
    // A thread that was not spawned cannot report its end, so the flag is set here to keep Stop
    // from hanging.
    if (!StartThread(AudioSender, kSenderPriority, "AudioSender")) mSenderDone.Set();
    if (fromFile && !StartThread(FileSender, kSenderPriority, "RTP_SendTask")) {
      mFileSender = false;
      mFileSenderDone.Set();
    }
  }
  if (receives) {
    mReceiveActive = '1';
    mReceiverDone.Reset();
    if (!StartThread(AudioReceiver, kReceiverPriority, "AudioReceiver")) mReceiverDone.Set();
  }
  // With nothing sent there is no packet to take a source id from, so one is drawn: the remainder
  // is 0 to 32766, which gives 1 to 32767 and never 0.
  if (mDuplexMode == kDuplexReceive) mLocalSSRC = static_cast<uint32_t>(rand() % 32767 + 1);
  if (sends) {
    // Bounded: under VAD a silent microphone sends nothing for a while.
    int looks = 0;
    // Looks up to 100 times at 20 ms, two seconds in all, and ends early once the sender has
    // counted a packet. Running out of looks is logged and is not an error.
    while (mNumFramesSent < 1 && looks < kFirstFrameLooks) {
      mLIB_Delay(kFirstFrameLookMs);
      ++looks;
    }
    if (mNumFramesSent < 1) {
      mAAL_Log(4, "CAudioSession::Start: no packet sent within %d ms; the session goes on",
               kFirstFrameLookMs * kFirstFrameLooks);
    }
  }
  return kAM_Success;
}

unsigned long CAudioSession::Stop() {
  // Shut down first, which wakes a receiver blocked in a receive; the
  // descriptor is closed once no loop uses it.
  const int fd = mSocket.GetDescriptor();
  if (fd >= 0) shutdown(fd, SHUT_RDWR);
  if (mDuplexMode == kDuplexSend || mDuplexMode == kDuplexFull) {
    // The file sender goes first, while the audio sender still runs, because it may be waiting for
    // that thread to acknowledge a packet. The exchange also makes a second Stop skip this step.
    if (mFileSender.exchange(false)) {
      RTP_SendTaskStop();
      mFileSenderDone.Wait();
    }
    // The flag is cleared before the post. The other way round, the sender could use up the
    // wake-up, find itself still active and go back to sleep.
    mSendActive = '0';
    pthread_once(&g_semOnce, InitSem);
    sem_post(&kvdPacketSemId);
    mSenderDone.Wait();
  }
  if (mDuplexMode == kDuplexReceive || mDuplexMode == kDuplexFull) {
    mReceiveActive = '0';
    mReceiverDone.Wait();
  }
  // Closed last, when neither loop can still use the descriptor.
  mSocket.Close();
  return kAM_Success;
}

unsigned long CAudioSession::ChangeDSCP(int dscp) {
  mSocket.ChangeDSCP(dscp);
  return kAM_Success;
}

// Runs on the sender thread until Stop clears the active flag. It takes one packet at a time from
// the head of the ring, enciphers it in place, sends it and then frees the slot.
void CAudioSession::SendAudio() {
  mSentFlag = 0;
  mNumFramesSent = 0;
  uint16_t current = 0, previous = 0;
  uint32_t cycle = 0;
  uint32_t ssrc = 0;
  if (mProtocol == kProtocolRtp) {
    // Clear packets carry the codec's own payload type, enciphered ones the type that came with
    // the cipher settings.
    mTxPayloadType = mTxCipherOn == 0 ? static_cast<uint32_t>(CodecToRtpPayloadType(detCodecs(mFormatIndex)))
                                      : mCipherPayloadType;
  }
  // A copy taken at the start. Stop clears the member and then waits for the file sender, so
  // acknowledgements tied to the member would cease just when that thread needs its last one.
  const bool fromFile = mFileSender;
  while (mSendActive == '1') {
    // A signal can interrupt the wait without a post, so it is simply repeated.
    while (sem_wait(&kvdPacketSemId) != 0 && errno == EINTR) {
    }
    // Looked at again after waking, since the post from Stop brings no packet.
    if (mSendActive != '1') break;
    int slot, length;
    {
      std::lock_guard<std::mutex> lk(g_slots.mu);
      if (g_slots.count == 0) continue;
      slot = g_slots.head;
      length = g_slots.packetSendLength[slot];
    }
    // Frees the head slot. It runs after the last use of the slot's bytes, because mAAL_PutPacket
    // may then write there.
    auto release = [] {
      std::lock_guard<std::mutex> lk(g_slots.mu);
      g_slots.head = (g_slots.head + 1) % kPacketSlots;
      --g_slots.count;
    };
    // Too short to hold an RTP header. It is still released and acknowledged, or the ring would
    // stick on it and the file sender would wait for ever.
    if (length < kRtpHeaderBytes) {
      release();
      if (fromFile) RTP_SendTaskAck();
      continue;
    }
    uint8_t* packet = g_slots.kvdPacketBuffer[slot];
    uint16_t seq;
    uint32_t pssrc, ts;
    extractRTPheader(packet, &seq, &pssrc, &ts);
    // The first packet is its own predecessor, so no wrap of the sequence number is read into it.
    if (mNumFramesSent == 0) {
      current = previous = seq;
      ssrc = pssrc;
    } else {
      previous = current;
      current = seq;
      // A new source id starts an unrelated numbering. Making both numbers equal keeps that jump
      // from being taken for a wrap.
      if (pssrc != ssrc) {
        previous = current;
        ssrc = pssrc;
      }
    }
    mLocalSSRC = pssrc;
    mTxTimestamp = ts;
    UpdateSequenceCycle(current, previous, cycle);
    RTPPacketData view;
    view.ssrc = mLocalSSRC;
    view.sequenceNumber = current;
    view.rolloverCount = cycle;
    const bool rtp = mProtocol == kProtocolRtp;
    // With RTP the header stays readable and only the bytes after it are enciphered.
    view.payload = rtp ? packet + kRtpHeaderBytes : packet;
    view.payloadLength = static_cast<uint32_t>(rtp ? length - kRtpHeaderBytes : length);
    if (mEncrypter != nullptr) mEncrypter->Encrypt(view.payload, &view);
    if (rtp) SetSentPayloadType(packet, static_cast<int>(mTxPayloadType), mTxCipherOn != 0);
    RTP_MsgDump(1, packet, length);
    if (RtpTrace()) {
      printf("<RTP> DEBUG - %s(): RTP packet Info\n\t ssrc            = %lu\n\t sequence number = %d\n\t time stamp      = %lu\n",
             "SendAudio", static_cast<unsigned long>(mLocalSSRC.load()), current,
             static_cast<unsigned long>(ts));
    }
    if (mSocket.IsConnected()) mSocket.Send(packet, length);
    // After the send, which still reads the slot.
    release();
    mNumFramesSent++;
    mSentFlag = 1;
    if (fromFile) RTP_SendTaskAck();
  }
  // The last use of the session here: once this is set, Stop can return and the session may be
  // deleted.
  mSenderDone.Set();
}

// Decides whether a packet may be played, and deciphers it in place when its payload type is the
// cipher's. False makes the receiver drop it.
bool CAudioSession::DecryptPacket(uint8_t* packet, int length, uint16_t seq, uint32_t cycle) {
  // The top bit is the RTP marker and is masked off: 0xE0 gives payload type 96.
  const int p = packet[1] & 0x7F;
  if (p == mCipherPayloadType && mRxCipherOn == 1) {
    RTPPacketData view;
    view.ssrc = ExtractSSrc(packet);
    view.sequenceNumber = seq;
    view.rolloverCount = cycle;
    view.payload = packet + kRtpHeaderBytes;
    view.payloadLength = static_cast<uint32_t>(length - kRtpHeaderBytes);
    if (mDecrypter != nullptr) mDecrypter->Decrypt(view.payload, &view);
    return true;
  }
  if (p == kRtpPayloadComfortNoise) return true;  // the endpoint plays it as comfort noise
  // Types from 96 up are dynamic and have no fixed codec, so in clear they are accepted for
  // G.726-32 alone.
  if (p >= 96 && detCodecs(mFormatIndex) != kCodecG726_32) {
    // The packet is counted before this call, so bad types are logged from the third received
    // packet on.
    if (mNumFramesReceived > 2) mAAL_Log(3, "CAudioSession::DecryptPacket: BAD DYNAMIC PAYLOAD TYPE(%lu)", static_cast<unsigned long>(p));
    return false;
  }
  if (!isRtpPayloadGood(p, mFormatIndex)) {
    if (mNumFramesReceived > 2) mAAL_Log(3, "CAudioSession::DecryptPacket: BAD PAYLOAD TYPE(%lu)", static_cast<unsigned long>(p));
    return false;
  }
  return true;
}

// Keeps the sequence statistics. With 100 as the highest number 101 is expected: 104 is a jump of
// 3, 99 a fall of 2, and a repeated 100 a fall of 1.
void CAudioSession::UpdateCounters(uint32_t e, uint32_t ssrc) {
  // The first packet, or one from another source, starts the statistics afresh with itself as the
  // base.
  if (mNumFramesReceived < 2 || ssrc != mRemoteSSRC) {
    mBaseSeq = e;
    mHighSeq = e;
    mRxPackets = 1;
    mSeqFalls = 0;
    mSeqJumps = 0;
    mLargestFall = 0;
    mLargestJump = 0;
    return;
  }
  mRxPackets++;
  const uint32_t next = mHighSeq + 1;
  if (e > next) {
    mSeqJumps++;
    if (e - next > mLargestJump) mLargestJump = e - next;
  } else if (e < next) {
    mSeqFalls++;
    if (next - e > mLargestFall) mLargestFall = next - e;
  }
  // Only ever raised, so a late packet does not move the expected number back.
  if (e > mHighSeq) mHighSeq = e;
}

// Runs on the receiver thread until Stop clears the active flag. It zeroes its counters first, so
// a resumed session counts from the beginning again.
void CAudioSession::ReceiveAudio() {
  // An unknown format falls back to one frame of 10 ms and 80 bytes, so the sizes below are still
  // usable.
  const AudioFormat* row = mAAL_FormatAt(mFormatIndex);
  const int frames = row ? row->frames : 1;
  const int frameMs = row ? row->frameMs : 10;
  const int frameBytes = row ? row->frameBytes : 80;
  mNumFramesReceived = 0;
  mNumFramesGenerated = 0;
  mNumFramesDropped = 0;
  mSpareCount1 = mSpareCount2 = mSpareCount3 = 0;
  mJitterBytes = mJitterMs = 0;
  mRxPackets = mRxOctets = 0;
  mReceivedFlag = 0;
  mHighSeq = 0;
  mSeqFalls = mSeqJumps = mLargestFall = mLargestJump = 0;
  // Room for a CSRC list and an extension beyond the coded frames.
  const int size = frameBytes * frames + (mProtocol == kProtocolRtp ? kRtpHeaderBytes : 0) + kRtpRoomBytes;
  std::vector<uint8_t> buffer(static_cast<size_t>(size));
  const int codec = detCodecs(mFormatIndex);
  // The payload type written back into the header before the endpoint sees the packet; for
  // G.726-32 it is the codec number itself.
  const int restore = codec == kCodecG726_32 ? kCodecG726_32 : CodecToRtpPayloadType(codec);
  mHAL_api_setReceivedCoding(codec);
  mHAL_api_setPacketizationDelay(frames * 10 + mAAL_ExtraDelayMs(mFormatIndex));
  const int period = frames * frameMs;
  uint16_t current = 0, previous = 0;
  uint32_t cycle = 0;
  // Kept across packets, so after a failed query the last known jitter is used.
  int32_t jitter = 0;
  // Copied once, so a change of the capture flag takes effect at the next start.
  const HCM_Cfg cfg = mHCM_cfg_get();
  const bool capture = cfg.rxFlag == 1;
  int captureFd = -1;
  bool captureTried = false;
  uint32_t captured = 0;
  const int captureCodec = codec;
  while (mReceiveActive == '1') {
    const int n = mSocket.Receive(buffer.data(), size);
    if (n <= 0) {
      // Without the pause a receive that fails at once would spin while no stream is active.
      if (mAAL_StreamActive() == 0) mLIB_Delay(kIdlePauseMs);
      continue;
    }
    uint8_t* packet = buffer.data();
    if (!isRtpHeaderGood(packet, n)) continue;
    mNumFramesReceived++;
    const uint16_t seq = ExtractSeqnum(packet);
    if (mNumFramesReceived == 1) {
      previous = current = seq;
    } else {
      previous = current;
      current = seq;
    }
    // Done before deciphering, which needs the rollover count that belongs to this packet.
    UpdateSequenceCycle(current, previous, cycle);
    int payloadAt = 0;
    // The bounds are checked first, and a packet that fails them does not reach the cipher. A
    // dropped packet stays in the received count as well.
    if (RtpPayloadBounds(packet, n, &payloadAt) < 0 || !DecryptPacket(packet, n, current, cycle)) {
      mNumFramesDropped++;
      continue;
    }
    // Follows DecryptPacket, which needs the type as it arrived. Afterwards the header names the
    // real codec for the endpoint.
    if (mRxCipherOn == 1 || codec == kCodecG726_32) DecryptPayloadTypeInRTPHeader(packet, restore);
    const uint32_t e = static_cast<uint32_t>(ExtendedSequence(cycle, current));
    const uint32_t ssrc = ExtractSSrc(packet);
    UpdateCounters(e, ssrc);
    // Stored after UpdateCounters, which compares the packet with the previous source to notice a
    // change.
    mRemoteSSRC = ssrc;
    mReceivedFlag = 1;
    mRxOctets += static_cast<uint32_t>(n - kRtpHeaderBytes);
    if (RtpTrace()) {
      printf("<RTP> DEBUG - %s(): RTP packet Info\n\t ssrc            = %lu\n\t sequence number = %lu\n\t time stamp      = %lu\n",
             "ReceiveAudio", static_cast<unsigned long>(ssrc), static_cast<unsigned long>(e),
             static_cast<unsigned long>(ExtractTimestamp(packet)));
    }
    mAAL_SetPacketPeriod(period);
    dsp_mutex_lock();
    int32_t value = 0;
    if (kvdQueryStream(mDAL_VoiceStream(), kParmJitter, &value) != 0) {
      mAAL_Log(3, "%s: kvdQueryStream( KVDPARM_JITTER ) error(%d)", "ReceiveAudio", errno);
    } else {
      jitter = value;
    }
    dsp_mutex_unlock();
    // Rounds up to whole packets: 50 ms of jitter at 20 ms per packet is 69 / 20 = 3.
    const int packets = period > 0 ? (jitter + period - 1) / period : 0;
    mAAL_SetJitterPackets(packets);
    mJitterBytes = static_cast<uint32_t>(frameBytes * packets * frames);
    mJitterMs = static_cast<uint32_t>(frameMs * packets * frames);
    // With the stream inactive a packet has been counted but is neither played nor captured.
    if (mAAL_StreamActive() == 0) {
      mLIB_Delay(kIdlePauseMs);
      continue;
    }
    RTP_MsgDump(0, packet, n);
    kvd::KVD_PKT_HDR hdr{kvd::kPktKindRtp, 0, reinterpret_cast<uintptr_t>(packet)};
    dsp_mutex_lock();
    if (kvdPacket(mDAL_VoiceStream(), &hdr, n) != 0) mAAL_Log(3, "%s: kvdPacket error(%d)", "ReceiveAudio", errno);
    dsp_mutex_unlock();
    if (capture) {
      // The capture file is opened at the first packet played and tried once; a failure is not
      // repeated for each packet.
      if (!captureTried) {
        captureTried = true;
        captureFd = RTP_OpenWFile(captureCodec);
      }
      const int w = RTP_SaveToWav(captureFd, packet, n, captureCodec);
      if (w > 0) captured += static_cast<uint32_t>(w);
    }
  }
  if (captureFd >= 0) RTP_CloseWFile(captureFd, captureCodec, captured);
  // Stop waits for this, so the session must not be touched after it.
  mReceiverDone.Set();
}

// Copies the counters out and restarts a few of them. An unknown format reports 0 for its id, size
// and rate.
void CAudioSession::FillStatistics(sAPISessionStats* s) {
  const AudioFormat* row = mAAL_FormatAt(mFormatIndex);
  *s = {};
  s->NumFramesSent = mNumFramesSent;
  s->NumFramesReceived = mNumFramesReceived;
  s->NumFramesDropped = mNumFramesDropped;
  s->NumFramesGenerated = mNumFramesGenerated;
  s->SpareCount1 = mSpareCount1;
  s->JitterBufferBytes = mJitterBytes;
  s->JitterBufferMs = mJitterMs;
  s->RTPSSrc = mLocalSSRC;
  s->RTPTimestamp = mTxTimestamp;
  s->RTPFormat = row ? static_cast<uint32_t>(row->id) : 0;
  s->RTPPayloadSize = row ? static_cast<uint32_t>(row->frameBytes * row->frames) : 0;
  s->RTPFrameRate = row ? static_cast<uint32_t>(row->frameMs * row->frames) : 0;
  s->RTPFramesReceived = mRxPackets;
  s->RTPOctetsReceived = mRxOctets;
  s->RTPRemoteSSrc = mRemoteSSRC;
  s->RTPBaseSeq = static_cast<uint16_t>(mBaseSeq);
  // Only the low 16 bits are reported: an internal 65541 shows as 5.
  s->RTPHighSeqRec = static_cast<uint16_t>(mHighSeq);
  s->RTPPayloadType = mTxPayloadType;
  s->RTPSent = mSentFlag;
  s->RTCReceived = mReceivedFlag;
  s->SeqFallInstances = mSeqFalls;
  s->SeqJumpInstances = mSeqJumps;
  s->LargestSeqFall = mLargestFall;
  s->LargestSeqJump = mLargestJump;
  s->SpareCount2 = mSpareCount3;
  s->RxCipher = static_cast<uint8_t>(mRxCipherAlgorithm);
  // The largest gaps and the two activity flags cover the time since the last read. The numbers of
  // falls and jumps keep adding up.
  mLargestJump = 0;
  mLargestFall = 0;
  mSentFlag = 0;
  mReceivedFlag = 0;
}

// Copies a packet into the ring and wakes the sender, so the caller may reuse its buffer at once.
// False means the length does not fit a slot or the ring is full.
bool mAAL_PutPacket(const uint8_t* data, int length) {
  if (length < 0 || length > kPacketSlotBytes) return false;
  {
    std::lock_guard<std::mutex> lk(g_slots.mu);
    if (g_slots.count == kPacketSlots) {
      g_droppedWhileBusy++;
      return false;
    }
    // The first free slot after the filled ones, wrapping round: with 4 slots, head 3 and count 2
    // it would be (3 + 2) % 4 = 1.
    const int slot = (g_slots.head + g_slots.count) % kPacketSlots;
    memcpy(g_slots.kvdPacketBuffer[slot], data, static_cast<size_t>(length));
    g_slots.packetSendLength[slot] = length;
    ++g_slots.count;
  }
  pthread_once(&g_semOnce, InitSem);
  // Posted after the count has gone up, so the woken sender finds the packet.
  sem_post(&kvdPacketSemId);
  return true;
}

int ingressPktCb(int stream, kvd::KVD_PKT_HDR* pkt, int length) {
  if (pkt == nullptr || pkt->data == 0) return 0;
  // When packets are sent from a file the endpoint's own are discarded here, which leaves the ring
  // to the file sender.
  if (mHCM_cfg_get().txFlag == 1) return 0;
  if (stream != mDAL_VoiceStream() || !mDAL_VoiceActive() || pkt->kind != kvd::kPktKindRtp) return 0;
  mAAL_PutPacket(reinterpret_cast<const uint8_t*>(pkt->data), length);
  return 0;
}

uint32_t mAAL_PacketsDroppedWhileBusy() { return g_droppedWhileBusy; }

// Builds RTP packets from a file and queues them one at a time, waiting until the sender has dealt
// with each before making the next.
void RTP_SendTask(CAudioSession* session) {
  if (session == nullptr) return;
  pthread_once(&g_sendTaskOnce, InitSendTaskSem);
  const AudioFormat* row = mAAL_FormatAt(session->mFormatIndex);
  const int codec = session->detCodecs(session->mFormatIndex);
  const int frames = row ? row->frames : 1;
  // The first byte is RTP version 2. The second carries the marker bit, set for the first packet
  // only and cleared in the loop.
  uint8_t header[kRtpHeaderBytes] = {0x80, static_cast<uint8_t>(0x80 | (codec & 0x7F))};
  const uint32_t now = static_cast<uint32_t>(time(nullptr));
  uint16_t seq = 0;
  uint32_t ts = now;
  // Writes the start time into bytes 8 to 11 as the source id, highest byte first. The timestamp
  // starts from the same value.
  for (int i = 0; i < 4; ++i) header[8 + i] = static_cast<uint8_t>(now >> (24 - 8 * i));
  const int fd = RTP_OpenRFile(codec);
  // Acknowledgements left from an earlier run would let the first wait pass before its packet was
  // handled.
  while (sem_trywait(&RTPSendTaskSemId) == 0) {
  }
  RTP_SendTask_state = 1;
  uint8_t packet[kPacketSlotBytes];
  while (RTP_SendTask_state == 1) {
    const int n = RTP_ReadFromWav(fd, packet + kRtpHeaderBytes, codec, frames);
    // When nothing could be read the packet is a bare header, which is still long enough for the
    // sender to accept.
    const int length = (n > 0 ? n : 0) + kRtpHeaderBytes;
    header[2] = static_cast<uint8_t>(seq >> 8);
    header[3] = static_cast<uint8_t>(seq);
    for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<uint8_t>(ts >> (24 - 8 * i));
    memcpy(packet, header, sizeof header);
    header[1] &= 0x7F;
    // Wraps from 65535 to 0 by its 16-bit type, as RTP numbering does.
    ++seq;
    // The timestamp moves by 80 a frame, so packets of 2 frames are 160 apart.
    ts += static_cast<uint32_t>(80 * frames);
    RTP_MsgDump(1, packet, length);
    // Waits only for a packet that was queued; a refused one gets no acknowledgement.
    if (mAAL_PutPacket(packet, length)) {
      while (sem_wait(&RTPSendTaskSemId) != 0 && errno == EINTR) {
      }
    }
    mLIB_Delay(frames * 10);
  }
  RTP_CloseRFile(fd);
  // The last use of the session, since Stop is waiting for this task to end before it goes on.
  session->FileSenderEnded();
}

// Takes effect when the loop next tests the state, so Stop still has to wait for the task
// afterwards.
void RTP_SendTaskStop() { RTP_SendTask_state = 0; }

void RTP_SendTaskAck() {
  pthread_once(&g_sendTaskOnce, InitSendTaskSem);
  sem_post(&RTPSendTaskSemId);
}
