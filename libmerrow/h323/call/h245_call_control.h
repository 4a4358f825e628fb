// Fast start, the only way media are opened: the offer of the handset's
// logical channels (every entry group of the transmit capability table, in
// AES, ZRC and plain variants) in SETUP and FACILITY, and the check of the
// call server's answer, whose codec, far address and media keys go to the
// audio task as mtH245 messages. Runs on h323Main.
#pragma once

#include <cstdint>

#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_asn1.h"
#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_types.h"

class ICryptoSession;

// Media keys and cipher for the audio task (28 octets as sent).
struct MediaEncryptParams {
  int32_t algorithm;    // 0 none, 1 the ZRC cipher, 2 AES-128 counter mode
  uint8_t payloadType;  // the key's synchronisation flag, or the G.726 payload type
  uint8_t pad[3];
  uint32_t keyLength;  // 8 to 16
  uint8_t key[16];
};
static_assert(sizeof(MediaEncryptParams) == 28, "28 octets");

// Encryption kinds.
inline constexpr int kMediaNoCipher = 0;
inline constexpr int kMediaZrc = 1;
inline constexpr int kMediaAes = 2;
// The audio task's message size.
inline constexpr int kH245MsgSize = 52;
// The G.726 channel's payload type when it names none.
inline constexpr uint8_t kG726DefaultPayloadType = 108;

class H245CallControl {
 public:
  // processFastStart's results.
  static constexpr int kOk = 0;
  static constexpr int kError = 1;
  static constexpr int kNoCodec = 2;
  static constexpr int kAudioOff = 4;

  static bool initialize();
  static void Terminate();
  static void setCryptoSession(ICryptoSession* session);
  // Both media addresses get the address and the RTP and RTCP ports; the
  // audio task is told the RTP port. False without a port.
  static bool openMediaInResources(uint32_t address);
  static void closeMediaInResources();
  static uint16_t pickRtpPort();
  // The offer: the null pair, or every table group for AES, ZRC and no
  // cipher. True when at least one channel was built.
  static bool prepareFastStart(EmSeqOfOctetString& sequence, bool nullOlc);
  static void fastStartCleanup(EmSeqOfOctetString& sequence);
  static bool buildOLC(EmSeqOfOctetString& sequence, int encryption);
  static bool buildOLC(EmSeqOfOctetString& sequence, const EmAudioCapability& forward,
                       const EmAudioCapability& reverse, bool silenceSuppression, int encryption);
  static bool buildNullOLC(EmSeqOfOctetString& sequence);
  static void buildChannelDataType(EmDataType& dataType, int encryption,
                                   const EmAudioCapability& capability);
  static bool getSilenceSuppressionOption(uint16_t type);

  // The answer: exactly two channels, else ignored (0).
  static int processFastStart(const EmSeqOfOctetString& fastStart);
  static int processFastStartOLC(const EmOpenLogicalChannel& channel);
  static int processEncryptionCapability(const EmEncryptionCapability& capability);
  static bool processEncryptionSync(const EmEncryptionSync& sync, MediaEncryptParams& params);
  static bool processSecureSharedSecretCapability(const EmH235Key& key, MediaEncryptParams& params);
  static bool processSharedSecretCapability(const EmH235Key& key, MediaEncryptParams& params);
  static int determineFramesPerPacket(const EmAudioCapability& capability);
  static bool processGenericAudioCapabilityOID(const EmAudioCapability& capability,
                                               const Em_ObjectID& identifier);
  static int processGenericAudioCapabilityCollasping(const EmAudioCapability& capability,
                                                     const Em_ObjectID& identifier);
  static const char* getCodecName(uint16_t type);
  // Stops the codec.
  static void endCallInProgress();

  static const EmH245TransportAddress& mediaChannel();
  static _EmASN1Context* olcContext();
};
