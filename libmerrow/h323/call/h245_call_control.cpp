/*
 * Negotiates a call's audio by H.245 fast start: it encodes the list of logical channels to offer,
 * and turns the two channels of an answer into messages for the audio task. initialize must run
 * first, since it sets up the identifiers and both ASN.1 contexts. openMediaInResources then fixes
 * the local ports, which the reverse channels built by prepareFastStart carry, and
 * fastStartCleanup releases that list. An answer goes through processFastStart, which decodes both
 * channels before processFastStartOLC checks each one and sends its settings. The addresses,
 * contexts and crypto session are file-wide variables, so there is one media set-up at a time.
 */
#include "libmerrow/h323/call/h245_call_control.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_h225.h"
#include "libmerrow/foundation/msg_queue.h"
#include "libmerrow/foundation/msg_types.h"
#include "libmerrow/h323/config/audio_caps.h"
#include "libmerrow/h323/config/hal_config.h"
#include "libmerrow/h323/config/hal_log.h"
#include "libmerrow/h323/config/hal_settings.h"
#include "libmerrow/h323/config/stack_log.h"
#include "libmerrow/h323/records/h323_records.h"
#include "libmerrow/security/aes_encrypter.h"
#include "libmerrow/security/crypto_agent.h"
#include "libmerrow/security/crypto_session.h"
#include "platform/asn1/oss.h"
#include "platform/os/os.h"

namespace {

// An even port inside the possible RTP range, so pickRtpPort draws again when it lands here.
constexpr uint16_t kRasPort = 49300;
constexpr uint8_t kSessionId = 1;
constexpr int kH235DecodingFlags = 128;
constexpr int kH235EncodingFlags = 2688;
// Both key paths check these limits before a key is written to MediaEncryptParams. Where the
// length comes in bits, they mean 64 to 128.
constexpr int kMinKeyOctets = 8;
constexpr int kMaxKeyOctets = 16;
// Indices into the table behind mHAL_ras_OidTableEntry. Either entry is accepted as the algorithm
// of a secure shared secret.
constexpr unsigned kOidSecretA = 2;
constexpr unsigned kOidSecretB = 3;

// Zero until SetArcs fills them, as one arc comes from the configuration. The identifiers below
// point at these arrays, so refilling the arrays changes the identifiers in place.
uint32_t g_aesArcs[8];
uint32_t g_zrcArcs[8];
uint32_t g_desCorrectArcs[7];
// Fixed, unlike the arrays above. An answer with this identifier is decrypted as TYPE_OLD, one
// with g_desCorrectOID as TYPE_NEW.
uint32_t g_desIncorrectArcs[] = {1, 3, 14, 3, 2, 6};
Em_ObjectID g_aesOID = {8, g_aesArcs};
Em_ObjectID g_zrcOID = {8, g_zrcArcs};
Em_ObjectID g_desCorrectOID = {7, g_desCorrectArcs};
const Em_ObjectID g_desIncorrectOID = {6, g_desIncorrectArcs};

// Borrowed: nothing here deletes it. While it is null, IsEke is false and a secure shared secret
// cannot be decrypted.
ICryptoSession* m_pSession = nullptr;
// Every encoded channel and every decoded answer is released through this context, so it must stay
// initialised as long as one of them exists.
_EmASN1Context g_olc{};
bool g_olcReady = false;
// Decodes the key material inside an answer. It is set up once and outlives Terminate.
Asn1World g_h235{};
bool g_h235Ready = false;
// The local receiving addresses, copied into the reverse channel of each offered pair. Their ports
// are 0 until openMediaInResources has picked one.
EmH245TransportAddress g_mediaChannel{};
EmH245TransportAddress g_mediaControlChannel{};
// buildChannelDataType makes the data type point here instead of owning a copy. A data type must
// therefore be encoded before the next one is built.
EmMediaEncryptionAlgorithm g_algorithm{};

// The media ciphers arc B.1.5.1 (AES) and B.1.2.2 (ZRC), the
// shared-secret DES arc B.1.3.
void SetArcs() {
  const uint32_t b = mHAL_cfg_getVendorArcB();
  const uint32_t aes[] = {2, 16, 840, 1, b, 1, 5, 1};
  const uint32_t zrc[] = {2, 16, 840, 1, b, 1, 2, 2};
  const uint32_t des[] = {2, 16, 840, 1, b, 1, 3};
  memcpy(g_aesArcs, aes, sizeof aes);
  memcpy(g_zrcArcs, zrc, sizeof zrc);
  memcpy(g_desCorrectArcs, des, sizeof des);
}

// False without a session too, in which case a plain shared secret is still accepted.
bool IsEke() {
  return m_pSession != nullptr && m_pSession->SessionType() == ICryptoSession::kEkeSession;
}

// Fills only the front of the message. Callers put their values at octet 24 and beyond, and a
// 32-bit port at octet 40.
void Header(uint8_t* msg, uint32_t sub) {
  mMSG_MsgHdr hdr{};
  hdr.type = mtH245;
  hdr.subType = sub;
  memcpy(msg, &hdr, sizeof hdr);
}

// Sends kH245MsgSize octets whatever the message type, so callers pass a full, zeroed buffer.
// False means the message was not queued.
bool SendToAudio(const uint8_t* msg) { return mMSG_SendToAAL(msg, kH245MsgSize) >= 0; }

// Octet 24 is the switch: 1 turns the codec on, 0 off. A failed send is logged with the caller's
// text and not reported back.
void SendCodecEnable(bool on, const char* failure) {
  uint8_t msg[kH245MsgSize] = {};
  Header(msg, stCODECEN);
  msg[24] = on ? 1 : 0;
  if (!SendToAudio(msg)) mHAL_Log(3, "%s", failure);
}

// The four address octets are copied as they lie in memory, so `address` has to be in network byte
// order. The port stays in host order.
void SetUnicast(EmH245TransportAddress& a, uint32_t address, uint16_t port) {
  a = {};
  a.choice = EmunicastAddress_chosen;
  a.u.unicastAddress.choice = EmUnicastAddress_iPAddress_chosen;
  a.u.unicastAddress.u.iPAddress.network.length = 4;
  memcpy(a.u.unicastAddress.u.iPAddress.network.value, &address, 4);
  a.u.unicastAddress.u.iPAddress.tsapIdentifier = port;
}

// A port from low to high, uniform, from the kernel's generator: handsets
// started together draw apart. Without the generator, low.
uint16_t Draw(uint16_t low, uint16_t high) {
  // Computed in 32 bits, so that even the range 0 to 65535, with a span of 65536, does not
  // overflow.
  const uint32_t span = static_cast<uint32_t>(high - low) + 1;
  uint32_t r = 0;
  // Below the largest multiple of the span, so that no port is favoured.
  const uint32_t limit = UINT32_MAX - UINT32_MAX % span;
  do {
    if (!plat::os::RandomBytes(&r, sizeof r)) return low;
  } while (r >= limit);
  // With low 20000 and high 20005 the span is 6 and the limit 4294967292. A draw of 20 leaves
  // remainder 2 and gives 20002.
  return static_cast<uint16_t>(low + r % span);
}

// Appends one encoded channel: true on success.
bool Append(EmSeqOfOctetString& seq, const EmOpenLogicalChannel& olc) {
  // The encoder allocates the buffer and the list takes it over, until DropLast or
  // fastStartCleanup frees it. There is no room check here: the caller must know that slot
  // seq.count exists.
  uint8_t* out = nullptr;
  long length = 0;
  const uint32_t rc = EmASN1EncodePDU(&g_olc, &olc, &out, &length);
  if (rc != 0) return false;
  seq.value[seq.count].length = static_cast<uint32_t>(length);
  seq.value[seq.count].value = out;
  ++seq.count;
  return true;
}

// Undoes the latest Append. Used when the second channel of a pair fails, so that the list holds
// whole pairs only.
void DropLast(EmSeqOfOctetString& seq) {
  if (seq.count == 0) return;
  --seq.count;
  EmASN1FreeBuf(&g_olc, seq.value[seq.count].value);
  seq.value[seq.count] = {};
}

// Room for six channels a group (two per encryption kind), and the pair.
uint32_t OfferRoom() {
  // With 5 table rows this gives 32. Three cipher passes over at most 5 groups, two channels each,
  // fill no more than 30. An empty table still leaves 2, enough for the null pair.
  const int n = iptTxCapTblSize();
  return static_cast<uint32_t>(6 * n > 4 * n ? 6 * n : 4 * n) + 2;
}

// Reads the packet size through the g711Ulaw64k member whichever codec is chosen, relying on the
// union's members sharing storage. Generic capabilities do not come here; they are compared by
// their collapsing value.
bool SameCapability(const EmAudioCapability& a, const EmAudioCapability& b) {
  return a.choice == b.choice && a.u.g711Ulaw64k == b.u.g711Ulaw64k;
}

}  // namespace

// Can be called again: the channel context is torn down and rebuilt, while the key context is kept
// from the first success. A false return means one of the two contexts could not be set up.
bool H245CallControl::initialize() {
  SetArcs();
  initG726AudioCapability();
  // Released before the structure is cleared, since clearing it would lose whatever the context
  // still holds.
  if (g_olcReady) EmASN1UnInitContext(&g_olc);
  g_olc = {};
  g_olcReady = false;
  EmASN1InitLibrary();
  if (EmASN1InitContext(&g_olc, EM_ASN1_PDUTYPE_H245_OLC) != 0) {
    mHAL_Log(2, "H245CallControl::initialize: EmASN1InitContext failed for OLC");
    return false;
  }
  g_olcReady = true;
  // The flag is set only after ossinit and the settings have gone through, so a failed attempt is
  // repeated on the next call.
  if (!g_h235Ready) {
    if (ossinit(&g_h235, &em_h225) != 0) {
      mHAL_Log(2, "H245CallControl::initialize: ossinit failed for H235 context");
      return false;
    }
    ossSetDecodingFlags(&g_h235, kH235DecodingFlags);
    ossSetEncodingFlags(&g_h235, kH235EncodingFlags);
    g_h235.print = asn1_print;
    g_h235Ready = true;
  }
  // Gives both addresses their final shape, IPv4 unicast, so that openMediaInResources need only
  // write the ports into it.
  SetUnicast(g_mediaChannel, 0, 0);
  SetUnicast(g_mediaControlChannel, 0, 0);
  return true;
}

// Lists from prepareFastStart must be cleaned up before this, because their buffers are freed
// through the context closed here. A second call does nothing.
void H245CallControl::Terminate() {
  if (g_olcReady) EmASN1UnInitContext(&g_olc);
  g_olcReady = false;
}

// Keeps the bare pointer, so the session must live until another one, or null, is set.
void H245CallControl::setCryptoSession(ICryptoSession* session) { m_pSession = session; }

// A reference to the shared address, not a snapshot: the next openMediaInResources changes what it
// shows.
const EmH245TransportAddress& H245CallControl::mediaChannel() { return g_mediaChannel; }
_EmASN1Context* H245CallControl::olcContext() { return &g_olc; }

// Must come before prepareFastStart, which copies the addresses set here into the offer. If the
// audio task cannot be told the port, that is logged and the result is still true.
bool H245CallControl::openMediaInResources(uint32_t address) {
  SetUnicast(g_mediaChannel, address, 0);
  SetUnicast(g_mediaControlChannel, address, 0);
  const uint16_t rtp = pickRtpPort();
  if (rtp == 0) {
    mHAL_Log(3, "H245CallControl::openMediaInResources: Failed to get local RTP port");
    return false;
  }
  // RTCP takes the port above RTP. pickRtpPort draws even numbers, so 20000 is paired with 20001.
  const uint16_t rtcp = static_cast<uint16_t>(rtp + 1);
  mHAL_Log(8, "H245CallControl::openMediaInResources: RTP port: %u", rtp);
  mHAL_Log(8, "H245CallControl::openMediaInResources: RTCP port: %u", rtcp);
  g_mediaChannel.u.unicastAddress.u.iPAddress.tsapIdentifier = rtp;
  g_mediaControlChannel.u.unicastAddress.u.iPAddress.tsapIdentifier = rtcp;
  mHAL_Log(8, "H245CallControl::openMediaInResources: Send local RTP port to tAudio");
  uint8_t msg[kH245MsgSize] = {};
  Header(msg, stRTPSRC);
  // Widened because the message carries the port as 32 bits, the same layout as in stRTPDEST.
  const uint32_t port = rtp;
  memcpy(msg + 40, &port, sizeof port);
  if (!SendToAudio(msg)) {
    mHAL_Log(3, "H245CallControl::openMediaInResources: Send msg(mtH245/stRTPSRC) to tQos failed");
  }
  return true;
}

void H245CallControl::closeMediaInResources() {}

// The first port drawn is stored as the backup and returned unchanged by later calls, for as long
// as the backup setting is not zero.
uint16_t H245CallControl::pickRtpPort() {
  const uint16_t backup = mHAL_init_getBackupRTPPort();
  if (backup != 0) {
    mHAL_Log(8, "H245CallControl::pickRtpPort: use backup local RTP port (%d)", backup);
    return backup;
  }
  uint16_t low = mHAL_init_getLowRTPPort();
  uint16_t high = mHAL_init_getHighRTPPort();
  mHAL_Log(8, "H245CallControl::pickRtpPort: LowRTPport = %d, HighRTPport = %d", low, high);
  // Ranges without a usable port are replaced by the defaults, which are also written back to the
  // settings. 49299 to 49301 is one: 49299 rounds up and 49301 down to 49300, the excluded port,
  // and the loop below would not end. A single odd port is another, since rounding would leave the
  // range.
  if (low < 2 || high < 2 || high < low || (low > 49298 && high < 49302) ||
      (low == high && (low & 1) != 0)) {
    low = kHalLowRTPPort;
    high = kHalHighRTPPort;
    mHAL_init_setLowRTPPort(low);
    mHAL_init_setHighRTPPort(high);
  }
  mHAL_Log(8, "H245CallControl::pickRtpPort: LowRTPport = %d, HighRTPport = %d", low, high);
  uint16_t port = 0;
  do {
    port = Draw(low, high);
    // Odd draws move to an even neighbour, upwards unless that passes the end. In the range 20000
    // to 20005, 20001 becomes 20002 but 20005 becomes 20004.
    if (port & 1) port = port + 1 > high ? static_cast<uint16_t>(port - 1) : static_cast<uint16_t>(port + 1);
  } while (port == kRasPort);
  mHAL_Log(8, "H245CallControl::pickRtpPort: RTPport = %d", port);
  mHAL_init_setBackupRTPPort(port);
  return port;
}

bool H245CallControl::getSilenceSuppressionOption(uint16_t type) {
  switch (type) {
    case EmAudioCapability_g711Alaw64k_chosen:
    case EmAudioCapability_g711Ulaw64k_chosen:
    case EmAudioCapability_g729AnnexAwAnnexB_chosen:
    case EmAudioCapability_g729AnnexA_chosen:
    case EmAudioCapability_g729wAnnexB_chosen:
    case EmgenericAudioCapability_chosen:
      return true;
    default:
      return false;
  }
}

// Without a cipher the capability goes in directly; with one it is wrapped in h235Media along with
// a single algorithm. For a cipher, the result refers to g_algorithm and holds only until the next
// such call.
void H245CallControl::buildChannelDataType(EmDataType& dataType, int encryption,
                                           const EmAudioCapability& capability) {
  dataType = {};
  if (encryption == kMediaNoCipher) {
    dataType.choice = EmDataType_audioData_chosen;
    dataType.u.audioData = capability;
    return;
  }
  dataType.choice = Emh235Media_chosen;
  EmH235Media& m = dataType.u.h235Media;
  m.encryptionAuthenticationAndIntegrity.bit_mask = EmencryptionCapability_present;
  m.encryptionAuthenticationAndIntegrity.encryptionCapability.count = 1;
  // A list of one, the count processEncryptionCapability also demands of an answer.
  m.encryptionAuthenticationAndIntegrity.encryptionCapability.value = &g_algorithm;
  g_algorithm = {};
  if (encryption == kMediaZrc) {
    g_algorithm.choice = Emalgorithm_chosen;
    g_algorithm.u.algorithm = g_zrcOID;
  } else if (encryption == kMediaAes) {
    g_algorithm.choice = Emalgorithm_chosen;
    g_algorithm.u.algorithm = g_aesOID;
  } else {
    mHAL_Log(4, "H245CallControl::buildChannelDataType: Unknown Encryption type");
  }
  m.mediaType.choice = EmmediaType_audioData_chosen;
  m.mediaType.u.audioData = capability;
}

// Appends one offered pair: a forward channel for the audio sent and a reverse channel for the
// audio received. Either both are added or neither is.
bool H245CallControl::buildOLC(EmSeqOfOctetString& seq, const EmAudioCapability& forward,
                               const EmAudioCapability& reverse, bool silenceSuppression,
                               int encryption) {
  // Checked for both channels at once, because Append writes to its slot without looking at the
  // room.
  if (seq.count + 2 > OfferRoom()) return false;
  EmOpenLogicalChannel f{};
  // Channel numbers are the list position plus one, so the first pair is 1 and 2 and the next 3
  // and 4.
  f.forwardLogicalChannelNumber = static_cast<uint16_t>(seq.count + 1);
  buildChannelDataType(f.forwardLogicalChannelParameters.dataType, encryption, forward);
  f.forwardLogicalChannelParameters.multiplexParameters.choice =
      EmmultiplexParameters_h2250LogicalChannelParameters_chosen;
  f.forwardLogicalChannelParameters.multiplexParameters.u.h2250LogicalChannelParameters
      .sessionID = kSessionId;
  // Encoding the forward channel now frees g_algorithm for the reverse one, whose data type is
  // built further down.
  if (!Append(seq, f)) {
    mHAL_Log(3, "H245CallControl::buildOLC: EmASN1EncodePDU failed for forward OLC (%x)", 0);
    return false;
  }
  EmOpenLogicalChannel r{};
  r.forwardLogicalChannelNumber = static_cast<uint16_t>(seq.count + 1);
  // The forward part cannot be left out of an OpenLogicalChannel, so a reverse channel fills it
  // with null data and no multiplex parameters.
  r.forwardLogicalChannelParameters.dataType.choice = EmnullData_chosen;
  r.forwardLogicalChannelParameters.multiplexParameters.choice = EmmultiplexParameters_none_chosen;
  r.bit_mask |= EmOpenLogicalChannel_reverseLogicalChannelParameters_present;
  auto& rev = r.reverseLogicalChannelParameters;
  rev.bit_mask |= EmreverseLogicalChannelParameters_multiplexParameters_present;
  buildChannelDataType(rev.dataType, encryption, reverse);
  rev.multiplexParameters.choice =
      EmOpenLogicalChannel_reverseLogicalChannelParameters_multiplexParameters_h2250LogicalChannelParameters_chosen;
  EmH2250LogicalChannelParameters& h = rev.multiplexParameters.u.h2250LogicalChannelParameters;
  h.sessionID = kSessionId;
  // The peer sends its media to these addresses, which is why they go into the reverse channel and
  // not into the forward one.
  h.mediaChannel = g_mediaChannel;
  h.mediaGuaranteedDelivery = false;
  h.mediaControlChannel = g_mediaControlChannel;
  h.mediaControlGuaranteedDelivery = false;
  h.silenceSuppression = silenceSuppression;
  // Optional fields are encoded only if their bit is set, so a field added above needs its bit
  // here as well.
  h.bit_mask = EmH2250LogicalChannelParameters_mediaChannel_present |
               EmH2250LogicalChannelParameters_mediaGuaranteedDelivery_present |
               EmH2250LogicalChannelParameters_mediaControlChannel_present |
               EmH2250LogicalChannelParameters_mediaControlGuaranteedDelivery_present |
               EmsilenceSuppression_present;
  if (!Append(seq, r)) {
    mHAL_Log(3, "H245CallControl::buildOLC: EmASN1EncodePDU failed for reverse OLC (%x)", 0);
    // Takes the forward channel back out, which also makes its number available to the next pair.
    DropLast(seq);
    return false;
  }
  return true;
}

// Offers one pair for each run of neighbouring table rows with the same codec. The run's last row
// becomes the forward capability and its first row the reverse one. For rows A, A, A, B the pairs
// are row 2 with row 0, then row 3 with itself. Equal codecs that are not neighbours form separate
// runs.
bool H245CallControl::buildOLC(EmSeqOfOctetString& seq, int encryption) {
  const EmAudioCapability* table = iptTxCap();
  const int n = iptTxCapTblSize();
  bool any = false;
  for (int first = 0; first < n;) {
    int last = first;
    while (last + 1 < n && table[last + 1].choice == table[first].choice) ++last;
    // The call is made even when `any` is already true, so a run that fails does not keep the
    // later ones out of the offer.
    any |= buildOLC(seq, table[last], table[first], getSilenceSuppressionOption(table[first].choice),
                    encryption);
    first = last + 1;
  }
  return any;
}

// Offers a pair that carries no audio in either direction. It makes no room check and relies on
// prepareFastStart passing an empty list, which has at least two slots.
bool H245CallControl::buildNullOLC(EmSeqOfOctetString& seq) {
  EmOpenLogicalChannel f{};
  f.forwardLogicalChannelNumber = static_cast<uint16_t>(seq.count + 1);
  f.forwardLogicalChannelParameters.dataType.choice = EmnullData_chosen;
  f.forwardLogicalChannelParameters.multiplexParameters.choice = EmmultiplexParameters_none_chosen;
  if (!Append(seq, f)) {
    mHAL_Log(3, "H245CallControl::buildNullOLC: EmASN1EncodePDU failed for forward OLC");
    return false;
  }
  // Starts from the forward channel, so the forward part already holds the null data it needs.
  // Only the number and the reverse part change.
  EmOpenLogicalChannel r = f;
  r.forwardLogicalChannelNumber = static_cast<uint16_t>(seq.count + 1);
  r.bit_mask |= EmOpenLogicalChannel_reverseLogicalChannelParameters_present;
  r.reverseLogicalChannelParameters.dataType.choice = EmnullData_chosen;
  if (!Append(seq, r)) {
    mHAL_Log(3, "H245CallControl::buildNullOLC: EmASN1EncodePDU failed for reverse OLC");
    DropLast(seq);
    return false;
  }
  return true;
}

// Overwrites seq.value without freeing it, so a list used before must have gone through
// fastStartCleanup. After a false return the array may still be attached, and the same cleanup
// releases it.
bool H245CallControl::prepareFastStart(EmSeqOfOctetString& seq, bool nullOlc) {
  seq.count = 0;
  // The trailing parentheses zero the slots, so unused ones hold null pointers.
  seq.value = new (std::nothrow) plat::asn1::Octets[OfferRoom()]();
  if (seq.value == nullptr) {
    mHAL_Log(3, "H245CallControl::prepareFastStart: Failed to get fastStart memory");
    return false;
  }
  if (nullOlc) return buildNullOLC(seq);
  // The list keeps this order: AES pairs, then ZRC, then unencrypted audio. With 3 codec groups
  // that makes 18 channels, numbered 1 to 18. The single results are ignored, as an offer fails
  // only if nothing at all was encoded.
  buildOLC(seq, kMediaAes);
  buildOLC(seq, kMediaZrc);
  buildOLC(seq, kMediaNoCipher);
  if (seq.count == 0) {
    mHAL_Log(3, "H245CallControl::prepareFastStart: Unable to build fastStart element");
    return false;
  }
  return true;
}

// Frees the encoded buffers through the context that made them, then the array. The list ends up
// empty with a null pointer, so a second call does nothing.
void H245CallControl::fastStartCleanup(EmSeqOfOctetString& seq) {
  if (seq.value != nullptr) {
    for (uint32_t i = 0; i < seq.count; ++i) {
      if (seq.value[i].value != nullptr) EmASN1FreeBuf(&g_olc, seq.value[i].value);
    }
    delete[] seq.value;
  }
  seq.count = 0;
  seq.value = nullptr;
}

// ---- The answer --------------------------------------------------------------

bool H245CallControl::processGenericAudioCapabilityOID(const EmAudioCapability& c,
                                                       const Em_ObjectID& identifier) {
  // The tests go from the outside in: each choice is confirmed before the union member it governs
  // is read.
  return c.choice == EmgenericAudioCapability_chosen &&
         c.u.genericAudioCapability.capabilityIdentifier.choice ==
             EmCapabilityIdentifier_standard_chosen &&
         mHAL_ras_OIDIsEqual(c.u.genericAudioCapability.capabilityIdentifier.u.standard,
                             identifier);
}

// Returns the packet size of a generic capability, or -1 if it is not the wanted codec. To count,
// it must have the right identifier, the G.726 bit rate and a collapsing parameter with a standard
// identifier and an unsignedMin value. The first such parameter decides.
int H245CallControl::processGenericAudioCapabilityCollasping(const EmAudioCapability& c,
                                                            const Em_ObjectID& identifier) {
  if (!processGenericAudioCapabilityOID(c, identifier)) return -1;
  const EmGenericCapability& g = c.u.genericAudioCapability;
  if (!(g.bit_mask & EmmaxBitRate_present) || g.maxBitRate != kG726MaxBitRate) return -1;
  if (!(g.bit_mask & Emcollapsing_present) || g.collapsing.count == 0) return -1;
  for (uint32_t i = 0; i < g.collapsing.count; ++i) {
    const EmGenericParameter& p = g.collapsing.value[i];
    if (p.parameterIdentifier.choice == EmParameterIdentifier_standard_chosen &&
        p.parameterValue.choice == EmunsignedMin_chosen) {
      mHAL_Log(8, "H245CallControl::processGenericAudioCapabilityCollasping:unsignedMin(%d)",
               p.parameterValue.u.unsignedMin);
      return p.parameterValue.u.unsignedMin;
    }
  }
  return -1;
}

int H245CallControl::determineFramesPerPacket(const EmAudioCapability& c) {
  switch (c.choice) {
    case EmAudioCapability_g711Alaw64k_chosen:
    case EmAudioCapability_g711Ulaw64k_chosen:
    case EmAudioCapability_g711Alaw56k_chosen:
    case EmAudioCapability_g711Ulaw56k_chosen:
      if (c.u.g711Ulaw64k / 10 >= 1) return c.u.g711Ulaw64k / 10;
      break;
    case EmAudioCapability_g729_chosen:
    case EmAudioCapability_g729AnnexA_chosen:
      if (c.u.g729 >= 1) return c.u.g729;
      break;
    case EmAudioCapability_g7231_chosen:
      if (c.u.g7231.maxAl_sduAudioFrames >= 1) return c.u.g7231.maxAl_sduAudioFrames;
      break;
    case EmgenericAudioCapability_chosen: {
      const int v = processGenericAudioCapabilityCollasping(c, _g726OID);
      if (v >= kG726SamplesPerFrame) return v / kG726SamplesPerFrame;
      break;
    }
    default:
      break;
  }
  mHAL_Log(8, "H245CallControl::determineFramesPerPacket: Defaulting the number of frames per "
              "packet to %d", 1);
  return 1;
}

// For log lines only. The strings are literals, so there is nothing to free.
const char* H245CallControl::getCodecName(uint16_t type) {
  switch (type) {
    case EmAudioCapability_g711Alaw64k_chosen:
      return "G.711 A law 64K";
    case EmAudioCapability_g711Alaw56k_chosen:
      return "G.711 A law 56K";
    case EmAudioCapability_g711Ulaw64k_chosen:
      return "G.711 U law 64K";
    case EmAudioCapability_g711Ulaw56k_chosen:
      return "G.711 U law 56K";
    case EmAudioCapability_g7231_chosen:
      return "G.723 1";
    case EmAudioCapability_g729_chosen:
      return "G.729";
    case EmAudioCapability_g729AnnexA_chosen:
      return "G.729 A";
    case EmgenericAudioCapability_chosen:
      return "G.726A-32 kbps";
    default:
      return "Unsupported";
  }
}

// kMediaNoCipher here also stands for failure: a wrong count or an unknown algorithm returns it,
// and ChannelType then refuses the channel.
int H245CallControl::processEncryptionCapability(const EmEncryptionCapability& capability) {
  if (capability.count != 1) {
    mHAL_Log(4, "H245CallControl::processEncryptionCapability: Found %d algorithm(s), expect 1",
             static_cast<int>(capability.count));
    return kMediaNoCipher;
  }
  const EmMediaEncryptionAlgorithm& a = capability.value[0];
  if (a.choice == Emalgorithm_chosen && mHAL_ras_OIDIsEqual(a.u.algorithm, g_zrcOID)) {
    mHAL_Log(8, "H245CallControl::processEncryptionCapability: ZRC Encrypted capability found");
    return kMediaZrc;
  }
  if (a.choice == Emalgorithm_chosen && mHAL_ras_OIDIsEqual(a.u.algorithm, g_aesOID)) {
    mHAL_Log(8, "H245CallControl::processEncryptionCapability: AES 128bit CTR Mode Encrypted "
                "capability found");
    return kMediaAes;
  }
  mHAL_Log(4, "H245CallControl::processEncryptionCapability: unknown/missing algorithm");
  return kMediaNoCipher;
}

// Decrypts a media key sent under the crypto session's own key. params.keyLength is set only on
// success; the caller must not use the parameters after a false return.
bool H245CallControl::processSecureSharedSecretCapability(const EmH235Key& key,
                                                          MediaEncryptParams& params) {
  const EmV3KeySyncMaterial& k = key.u.secureSharedSecret;
  if (!(k.bit_mask & EmV3KeySyncMaterial_algorithmOID_present) ||
      (!mHAL_ras_OIDIsEqual(k.algorithmOID, *mHAL_ras_OidTableEntry(kOidSecretA)) &&
       !mHAL_ras_OIDIsEqual(k.algorithmOID, *mHAL_ras_OidTableEntry(kOidSecretB)))) {
    mHAL_Log(3, "H245CallControl::processSecureSharedSecretCapability: unknown shared secret "
                "algorithm");
    return false;
  }
  mHAL_Log(8, "H245CallControl::processSecureSharedSecretCapability: algorithm ID OIDP or OIDA");
  const int n = (k.bit_mask & EmencryptedSessionKey_present)
                    ? static_cast<int>(k.encryptedSessionKey.length)
                    : 0;
  // Tested before decryption because Decrypt writes to params.key, and the encrypted length n is
  // also taken as the key's length.
  if (n < kMinKeyOctets || n > kMaxKeyOctets || k.encryptedSessionKey.value == nullptr) {
    mHAL_Log(3, "H245CallControl::processSecureSharedSecretCapability: invalid key length: %d", n);
    return false;
  }
  AESEncrypter* encrypter = m_pSession != nullptr ? m_pSession->Encrypter() : nullptr;
  if (encrypter == nullptr) {
    mHAL_Log(3, "H245CallControl::processSecureSharedSecretCapability: no session encrypter");
    return false;
  }
  // A missing vector is passed on as a null pointer of length 0, leaving Decrypt to accept or
  // reject it.
  const uint8_t* iv = (k.paramS.bit_mask & EmParams_iv_present) ? k.paramS.iv.value : nullptr;
  const int ivLength =
      (k.paramS.bit_mask & EmParams_iv_present) ? static_cast<int>(k.paramS.iv.length) : 0;
  if (encrypter->Decrypt(k.encryptedSessionKey.value, n, iv, ivLength, params.key) !=
      AESEncrypter::AES_OK) {
    mHAL_Log(3, "H245CallControl::processSecureSharedSecretCapability: decryption failed");
    // Clears whatever a failed decryption may have left in the key.
    memset(params.key, 0, sizeof params.key);
    return false;
  }
  params.keyLength = static_cast<uint32_t>(n);
  return true;
}

// Decrypts key material sent under the RAS password, then decodes it to get at the key. The
// identifier selects which of the agent's two variants is used.
bool H245CallControl::processSharedSecretCapability(const EmH235Key& key,
                                                    MediaEncryptParams& params) {
  const EmENCRYPTED_EncodedKeySyncMaterial& s = key.u.sharedSecret;
  int type = 0;
  if (mHAL_ras_OIDIsEqual(s.algorithmOID, g_desIncorrectOID)) {
    type = CCryptoAgent::TYPE_OLD;
  } else if (mHAL_ras_OIDIsEqual(s.algorithmOID, g_desCorrectOID)) {
    type = CCryptoAgent::TYPE_NEW;
  } else {
    mHAL_Log(3, "H245CallControl::processSharedSecretCapability: unknown shared secret algorithm");
    return false;
  }
  const uint32_t n = s.encryptedData.length;
  // Only whole cipher blocks are accepted, and an empty value is refused here so that it does not
  // reach the decoder.
  if (s.encryptedData.value == nullptr || n == 0 || n % CCryptoAgent::CYPHERBLOCK_SIZE != 0) {
    mHAL_Log(3, "H245CallControl::processSharedSecretCapability: encrypted data of %u octets "
                "refused", n);
    return false;
  }
  // One octet less than the buffer is copied, so the password stays terminated even if the stored
  // one fills its field.
  char password[kRasPasswordSize] = {};
  memcpy(password, g_ras_term_info.password, sizeof password - 1);
  const int rc = CCryptoAgent::_decrypt(s.encryptedData.value, password, n, type);
  memset(password, 0, sizeof password);
  if (rc != 0) {
    mHAL_Log(3, "H245CallControl::processSharedSecretCapability: decryption failed");
    return false;
  }
  // The decoder reads the same buffer that was encrypted, as _decrypt works in place. The
  // channel's key data is thus changed, and the same decoded channel cannot be processed twice.
  Asn1Buffer in{};
  in.value = s.encryptedData.value;
  in.length = static_cast<long>(n);
  void* out = nullptr;
  const int drc = ossDecode(&g_h235, EM_KeySyncMaterial_PDU, &in, &out);
  if (drc != 0 || out == nullptr) {
    mHAL_Log(3, "H245CallControl::processSharedSecretCapability: ossDecode EM_KeySyncMaterial_PDU "
                "failed (%x)", drc);
    return false;
  }
  const auto* material = static_cast<const EmKeySyncMaterial*>(out);
  // The decoded length counts bits: 128 gives a 16-octet key, 60 is refused for not being whole
  // octets, and 56 for being below 64.
  const uint32_t bits = material->keyMaterial.length;
  bool ok = bits % 8 == 0 && bits >= 8 * kMinKeyOctets && bits <= 8 * kMaxKeyOctets;
  if (!ok) {
    mHAL_Log(3, "H245CallControl::processSharedSecretCapability: invalid key bit length: %d",
             static_cast<int>(bits));
  } else {
    memcpy(params.key, material->keyMaterial.value, bits / 8);
    params.keyLength = bits / 8;
  }
  // Reached with a good or a bad length, and only after the key has been copied, since the
  // material belongs to the decoded value.
  ossFreePDU(&g_h235, EM_KeySyncMaterial_PDU, out);
  return ok;
}

// The sync holds the key as an encoded value inside an octet string, so it needs a decoding of its
// own. The choice found there selects the way to decrypt it.
bool H245CallControl::processEncryptionSync(const EmEncryptionSync& sync,
                                            MediaEncryptParams& params) {
  params.payloadType = sync.synchFlag;
  Asn1Buffer in{};
  in.value = sync.h235Key.value;
  in.length = static_cast<long>(sync.h235Key.length);
  void* out = nullptr;
  const int rc = ossDecode(&g_h235, EM_H235Key_PDU, &in, &out);
  if (rc != 0 || out == nullptr) {
    mHAL_Log(3, "H245CallControl::processEncryptionSync: ossDecode EM_H235Key_PDU failed (%x)", rc);
    return false;
  }
  const auto* key = static_cast<const EmH235Key*>(out);
  bool ok = false;
  // With a key-exchange session, a key under the RAS password is refused and ends in the last
  // branch. The key must then come under the session's encrypter.
  if (key->choice == EmsharedSecret_chosen && !IsEke()) {
    ok = processSharedSecretCapability(*key, params);
  } else if (key->choice == EmsecureSharedSecret_chosen) {
    ok = processSecureSharedSecretCapability(*key, params);
  } else {
    mHAL_Log(3, "H245CallControl::processEncryptionSync: invalid choice");
  }
  // Must follow both key handlers, as they read from the decoded value that is freed here.
  ossFreePDU(&g_h235, EM_H235Key_PDU, out);
  return ok;
}

namespace {

// The data type's capability and cipher: 0 with the capability set, else
// a result of processFastStart.
int ChannelType(const EmDataType& t, const char* suffix, const EmAudioCapability** cap,
                int* algorithm) {
  *algorithm = kMediaNoCipher;
  // The capability returned points into the data type passed in, so it is valid only while the
  // decoded channel is. Null data counts as success with a null capability.
  switch (t.choice) {
    case EmnullData_chosen:
      mHAL_Log(8, "H245CallControl::processFastStartOLC: EmnullData_chosen%s", suffix);
      *cap = nullptr;
      return 0;
    case EmDataType_audioData_chosen:
      mHAL_Log(8, "H245CallControl::processFastStartOLC: EmDataType_audioData_chosen%s", suffix);
      *cap = &t.u.audioData;
      return 0;
    case Emh235Media_chosen:
      mHAL_Log(8, "H245CallControl::processFastStartOLC: Emh235Media_chosen%s", suffix);
      // Encrypted media that is not audio falls through to the error below.
      if (t.u.h235Media.mediaType.choice == EmmediaType_audioData_chosen) {
        const auto& e = t.u.h235Media.encryptionAuthenticationAndIntegrity;
        *algorithm = (e.bit_mask & EmencryptionCapability_present)
                         ? H245CallControl::processEncryptionCapability(e.encryptionCapability)
                         : kMediaNoCipher;
        // A channel marked as encrypted but lacking exactly one known algorithm is refused, so it
        // is not played as plain audio.
        if (*algorithm == kMediaNoCipher) {
          mHAL_Log(3, "H245CallControl::processFastStartOLC: unknown encryption algorithm");
          return H245CallControl::kError;
        }
        *cap = &t.u.h235Media.mediaType.u.audioData;
        return 0;
      }
      [[fallthrough]];
    default:
      mHAL_Log(3, "H245CallControl::processFastStartOLC: unexpected OLC dataType");
      return H245CallControl::kError;
  }
}

}  // namespace

// Handles one channel of the answer. Without reverse parameters it supplies only the cipher and
// key for sending. With them it supplies the codec, the remote address and the receiving key, then
// switches the codec on.
int H245CallControl::processFastStartOLC(const EmOpenLogicalChannel& olc) {
  MediaEncryptParams params{};
  const EmAudioCapability* cap = nullptr;
  int algorithm = kMediaNoCipher;
  if (!(olc.bit_mask & EmOpenLogicalChannel_reverseLogicalChannelParameters_present)) {
    mHAL_Log(8, "H245CallControl::processFastStartOLC: request for forward (calling->called) LC; "
                "audio out. Reverse one will be read for the information except the encryption key");
    const int r = ChannelType(olc.forwardLogicalChannelParameters.dataType, " found", &cap,
                              &algorithm);
    if (r != 0) return r;
    params.algorithm = algorithm;
    // Plain audio and null data need no key, yet the message below still goes out, with an
    // algorithm of kMediaNoCipher.
    if (algorithm != kMediaNoCipher) {
      if (!(olc.bit_mask & EmOpenLogicalChannel_encryptionSync_present)) {
        mHAL_Log(3, "H245CallControl::processFastStartOLC: EncryptionSync missing");
        return kError;
      }
      if (!processEncryptionSync(olc.encryptionSync, params)) {
        mHAL_Log(3, "H245CallControl::processFastStartOLC: EncryptionSync invalid");
        return kError;
      }
    }
    uint8_t msg[kH245MsgSize] = {};
    Header(msg, stMEDIAENCRYPT);
    memcpy(msg + 24, &params, sizeof params);
    if (!SendToAudio(msg)) {
      mHAL_Log(3, "H245CallControl::processFastStartOLC: Send msg(mtH245/stMEDIAENCRYPT) failed");
    }
    memset(msg, 0, sizeof msg);
    memset(&params, 0, sizeof params);
    return kOk;
  }
  mHAL_Log(8, "H245CallControl::processFastStartOLC: request for reverse (called->calling) LC; "
              "audio in");
  const auto& rev = olc.reverseLogicalChannelParameters;
  const int r = ChannelType(rev.dataType, "", &cap, &algorithm);
  if (r != 0) return r;
  // Null data in the reverse channel means no audio: the codec is switched off and no other
  // setting is sent.
  if (cap == nullptr) {
    SendCodecEnable(false, "H245CallControl::processFastStartOLC: Send msg(mtH245/stCODECEN) failed");
    return kAudioOff;
  }
  params.algorithm = algorithm;
  // Used only in the log line below; the audio task gets the table index instead.
  const int frames = determineFramesPerPacket(*cap);
  const EmAudioCapability* table = iptTxCap();
  const int n = iptTxCapTblSize();
  int index = -1;
  const bool generic = cap->choice == EmgenericAudioCapability_chosen;
  const int collapsing = generic ? processGenericAudioCapabilityCollasping(*cap, _g726OID) : -1;
  for (int i = 0; i < n && index < 0; ++i) {
    // Generic rows are compared by packet size. A row that is not generic yields -1, as does a
    // generic answer other than G.726, so the second test is needed to keep the two from matching.
    // The first match ends the loop.
    if (generic ? processGenericAudioCapabilityCollasping(table[i], _g726OID) == collapsing &&
                      table[i].choice == EmgenericAudioCapability_chosen
                : SameCapability(table[i], *cap)) {
      index = i;
      mHAL_Log(8, "H245CallControl::processFastStartOLC: frame size in OLC is %d",
               generic ? collapsing : cap->u.g711Ulaw64k);
      mHAL_Log(8, "H245CallControl::processFastStartOLC: frame size compared is %d",
               generic ? collapsing : table[i].u.g711Ulaw64k);
    }
  }
  // A codec with a packet size that the table lacks ends here too, since both must match.
  if (index < 0) {
    mHAL_Log(3, "H245CallControl::processFastStartOLC: no codec found, codec choice is %s",
             getCodecName(cap->choice));
    return kNoCodec;
  }
  mHAL_Log(8, "H245CallControl::processFastStartOLC: Codec choice is %s. Frame rate= %d",
           getCodecName(cap->choice), frames);
  // The union may be read as H.2250 parameters only after both the presence bit and the choice
  // have been checked.
  if (!(rev.bit_mask & EmreverseLogicalChannelParameters_multiplexParameters_present) ||
      rev.multiplexParameters.choice !=
      EmOpenLogicalChannel_reverseLogicalChannelParameters_multiplexParameters_h2250LogicalChannelParameters_chosen) {
    mHAL_Log(3, "H245CallControl::processFastStartOLC: multiplexParameters choice is not h2250LCP "
                "in reverseLogicalChannelParameters");
    return kError;
  }
  const EmH2250LogicalChannelParameters& h = rev.multiplexParameters.u.h2250LogicalChannelParameters;
  bool silence = false;
  if (h.bit_mask & EmsilenceSuppression_present) {
    silence = h.silenceSuppression;
    mHAL_Log(8, "H245CallControl::processFastStartOLC: Silence suppression is present: %d",
             silence ? 1 : 0);
  }
  if (!(h.bit_mask & EmH2250LogicalChannelParameters_mediaChannel_present)) {
    mHAL_Log(3, "H245CallControl::processFastStartOLC: No mediaChannel for audio out");
    return kError;
  }
  if (!(h.bit_mask & EmH2250LogicalChannelParameters_mediaControlChannel_present)) {
    mHAL_Log(3, "H245CallControl::processFastStartOLC: No mediaControlChannel for audio out");
    return kError;
  }
  // The IPv4 length is checked on the control channel because the remote address is read from
  // there. The media channel supplies only the port.
  if (h.mediaChannel.choice != EmunicastAddress_chosen ||
      h.mediaChannel.u.unicastAddress.choice != EmUnicastAddress_iPAddress_chosen ||
      h.mediaControlChannel.choice != EmunicastAddress_chosen ||
      h.mediaControlChannel.u.unicastAddress.choice != EmUnicastAddress_iPAddress_chosen ||
      h.mediaControlChannel.u.unicastAddress.u.iPAddress.network.length != 4) {
    mHAL_Log(3, "H245CallControl::processFastStartOLC: No mediaChannel for audio out");
    return kError;
  }
  const uint32_t port = h.mediaChannel.u.unicastAddress.u.iPAddress.tsapIdentifier;
  // Room for the longest dotted address, 15 characters, and its terminator.
  char address[16] = {};
  inet_ntop(AF_INET, h.mediaControlChannel.u.unicastAddress.u.iPAddress.network.value, address,
            sizeof address);
  if (algorithm == kMediaNoCipher) {
    // G.726 has no fixed payload type, so the answer's dynamic one is used, or the default if it
    // names none. Other unencrypted codecs leave the field at 0; for encrypted ones
    // processEncryptionSync fills it in.
    if (processGenericAudioCapabilityOID(*cap, _g726OID)) {
      params.payloadType = (h.bit_mask & EmH2250LogicalChannelParameters_dynamicRTPPayloadType_present)
                               ? h.dynamicRTPPayloadType
                               : kG726DefaultPayloadType;
      mHAL_Log(8, "H245CallControl::processFastStartOLC: reverseLCP->dynamicRTPPayloadType %d",
               params.payloadType);
    }
  } else {
    if (!(olc.bit_mask & EmOpenLogicalChannel_encryptionSync_present)) {
      mHAL_Log(3, "H245CallControl::processFastStartOLC: EncryptionSync missing");
      return kError;
    }
    if (!processEncryptionSync(olc.encryptionSync, params)) {
      mHAL_Log(3, "H245CallControl::processFastStartOLC: EncryptionSync invalid");
      return kError;
    }
  }
  // All checks on the channel are behind us, so a refused channel has sent none of these messages.
  // The codec is enabled last, after codec, destination and decryption are queued. A message that
  // cannot be queued is logged and the rest still go out.
  uint8_t msg[kH245MsgSize] = {};
  Header(msg, stRXCODEC);
  // The audio task gets the row number in the iptTxCap table as 32 bits, with the silence flag
  // behind it at octet 28.
  const int32_t codec = index;
  memcpy(msg + 24, &codec, sizeof codec);
  msg[28] = silence ? 1 : 0;
  mHAL_Log(8, "H245CallControl::processFastStartOLC: ncodec = %d, port = %d", index,
           static_cast<int>(port));
  if (!SendToAudio(msg)) mHAL_Log(3, "H245CallControl::processFastStartOLC: Send msg(mtH245/stRXCODEC) failed");
  // Cleared between messages so that no octet of the previous one is left in the next.
  memset(msg, 0, sizeof msg);
  Header(msg, stRTPDEST);
  // At most 15 characters fill octets 24 to 38. Octet 39 stays zero as the terminator, and the
  // port starts at 40.
  memcpy(msg + 24, address, strnlen(address, 15));
  memcpy(msg + 40, &port, sizeof port);
  mHAL_Log(8, "H245CallControl::processFastStartOLC: Remote IP address = %s,  port = %d", address,
           static_cast<int>(port));
  if (!SendToAudio(msg)) mHAL_Log(3, "H245CallControl::processFastStartOLC: Send msg(mtH245/stRTPDEST) failed");
  memset(msg, 0, sizeof msg);
  Header(msg, stMEDIADECRYPT);
  memcpy(msg + 24, &params, sizeof params);
  if (!SendToAudio(msg)) mHAL_Log(3, "H245CallControl::processFastStartOLC: Send msg(mtH245/stMEDIADECRYPT) failed");
  memset(msg, 0, sizeof msg);
  memset(&params, 0, sizeof params);
  SendCodecEnable(true, "H245CallControl::processFastStartOLC: Send msg(mtH245/stCODECEN) failed");
  return kOk;
}

// An answer must hold exactly two channels, the forward and the reverse one. Any other count is
// logged and changes nothing in the audio.
int H245CallControl::processFastStart(const EmSeqOfOctetString& fastStart) {
  if (fastStart.count != 2) {
    mHAL_Log(3, "H245CallControl::processFastStart: fastStart has %d OLCs, expect 2",
             static_cast<int>(fastStart.count));
    return kOk;
  }
  // Both channels are decoded before either is processed, so a broken second one is noticed before
  // the first has sent any message.
  EmOpenLogicalChannel* decoded[2] = {};
  for (int i = 0; i < 2; ++i) {
    // The decoder is given the addresses of pointer and length, so local copies keep the caller's
    // list as it was.
    uint8_t* src = fastStart.value[i].value;
    uint32_t length = fastStart.value[i].length;
    void* value = nullptr;
    if (EmASN1DecodePDU(&g_olc, &value, 0, &src, &length) != 0 || value == nullptr) {
      mHAL_Log(3, "H245CallControl::processFastStart: Failed to decode fastStart PDU(index=%d)", i);
      // On a failure at index 1 the first channel is already decoded and must be freed; at index 0
      // there is nothing to free.
      if (decoded[0] != nullptr) EmASN1FreePDU(&g_olc, decoded[0]);
      return kError;
    }
    decoded[i] = static_cast<EmOpenLogicalChannel*>(value);
  }
  int r = kOk;
  for (auto* olc : decoded) {
    r = processFastStartOLC(*olc);
    // Freed right after its use, which is possible because processFastStartOLC keeps no pointer
    // into the channel once it returns.
    EmASN1FreePDU(&g_olc, olc);
  }
  return r;
}

// Sends the same switch-off as a null reverse channel in an answer. The local addresses, the
// backup port and the ASN.1 contexts are left as they are.
void H245CallControl::endCallInProgress() {
  SendCodecEnable(false, "H245CallControl::endCallInProgress: Send msg(mtH245/stCODECEN) to tAudio "
                         "failed");
}
