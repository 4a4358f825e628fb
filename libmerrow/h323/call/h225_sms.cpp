// Short messages on the call-signalling channel: the SMS supervisor's
// requests as one INFORMATION each, and the call server's answers and
// deliveries onto the router's queue.
#include "libmerrow/h323/call/h225_call_control.h"
#include "libmerrow/h323/call/h225_internal.h"

#include <cstring>
#include <mutex>

#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "libmerrow/foundation/msg_queue.h"
#include "libmerrow/h323/call/q931_msg.h"
#include "libmerrow/h323/config/hal_log.h"
#include "libmerrow/h323/config/hal_settings.h"
#include "libmerrow/security/aes_encrypter.h"
#include "libmerrow/security/crypto_session.h"

using namespace h225_detail;

namespace {

// Octets the router's header takes ahead of the parameters. Two of its fields are read here: the
// 16-bit block size at offset 0 and the 16-bit message id at offset 6.
constexpr int kKernelHeader = 8;
constexpr int kIdOctets = 2;
// The router's byte counts of the messages it takes from the call manager.
constexpr int kTransmitCnfBlock = 516;
constexpr int kReceiveIndBlock = 512;
constexpr int kMemoryAvailCnfBlock = 12;
// The largest of the three block sizes, so one record buffer can hold any downlink message.
constexpr int kRecordMax = kTransmitCnfBlock;
// A TRANSMIT_CNF the channel could not carry: error class 1, cause 38
// (network out of order).
constexpr uint8_t kChannelDownClass = 1;
constexpr uint8_t kChannelDownCause = 38;

bool Uplink(uint16_t id) {
  return id == CAPI_SMS_TRANSMIT_REQ || id == CAPI_SMS_RECEIVE_RSP || id == CAPI_SMS_MEMORY_AVAIL_REQ;
}

// The router's block size of a downlink message, 0 for one we do not take;
// `length` parameter octets must fit in it and hold what SPM reads.
int DownlinkBlock(uint16_t id, const uint8_t* params, uint32_t length) {
  // Each upper limit is the block less its header: 508, 504 and 4 parameter octets.
  switch (id) {
    case CAPI_SMS_TRANSMIT_CNF:
      return length >= 3 && length <= kTransmitCnfBlock - kKernelHeader ? kTransmitCnfBlock : 0;
    // The length octet is read only once two octets are known to be there. With n = 10 the element
    // must hold at least 12.
    case CAPI_SMS_RECEIVE_IND:
      // Bearer, length n, n octets.
      return length >= 2 && 2u + params[1] <= length && length <= kReceiveIndBlock - kKernelHeader
                 ? kReceiveIndBlock
                 : 0;
    case CAPI_SMS_MEMORY_AVAIL_CNF:
      return length <= kMemoryAvailCnfBlock - kKernelHeader ? kMemoryAvailCnfBlock : 0;
    default:
      return 0;
  }
}

}  // namespace

// Takes a router block whose size field may be smaller than `length`; octets past that size are
// ignored.
int H225Q931CallControl::sendSms(const uint8_t* message, int length) {
  uint16_t size = 0, id = 0;
  if (message == nullptr || length < kKernelHeader) return kRefused;
  memcpy(&size, message, sizeof size);
  memcpy(&id, message + 6, sizeof id);
  if (!Uplink(id) || size < kKernelHeader || size > length || size - kKernelHeader > kSmsParamsMax) {
    mHAL_Log(3, "H225Q931CallControl::sendSms: message 0x%x of %d octets refused", id, length);
    return kRefused;
  }
  const int r = sendSmsMsg(id, message + kKernelHeader, size - kKernelHeader);
  // The request has passed the checks above but did not go out, so the answer the call server
  // would have given is made up here. Its three octets are the fewest DownlinkBlock accepts for
  // this id.
  if (r != 0 && id == CAPI_SMS_TRANSMIT_REQ) {
    const uint8_t cnf[3] = {0, kChannelDownClass, kChannelDownCause};
    forwardSms(CAPI_SMS_TRANSMIT_CNF, cnf, sizeof cnf);
  }
  return r;
}

// Holds the send lock from the state check to the sequence number's increment, so no other holder
// of the lock can come between building a message and sending it.
int H225Q931CallControl::sendSmsMsg(uint16_t id, const uint8_t* params, int length) {
  std::lock_guard<std::recursive_mutex> lk(g_sendLock);
  if (m_pSigChannel == nullptr || m_SigState < U1_CALL_INIT || m_SigState > U10_ACTIVE) {
    mHAL_Log(3, "H225Q931CallControl::sendSmsMsg: no signalling channel");
    return kRefused;
  }
  // This bound keeps the copy below inside `plain`.
  if (params == nullptr || length < 0 || length > kSmsParamsMax) return kRefused;
  // {id, parameters}; under the key exchange {vector, the same encrypted}.
  uint8_t plain[kIdOctets + kSmsParamsMax];
  // The id travels high octet first, 0x1234 as 0x12 0x34, and processSmsElement reads it back the
  // same way. In the router's records it is in host order.
  plain[0] = static_cast<uint8_t>(id >> 8);
  plain[1] = static_cast<uint8_t>(id);
  memcpy(plain + kIdOctets, params, static_cast<size_t>(length));
  const int plainLength = kIdOctets + length;
  uint8_t payload[kQ931IvLength + sizeof plain];
  int payloadLength = plainLength;
  // The encrypter writes the vector to the front of the payload and the ciphertext behind it. 20
  // parameter octets make 22 plain octets, and the payload is the vector plus 22.
  if (IsEke(m_pSession)) {
    AESEncrypter* encrypter = m_pSession->Encrypter();
    if (encrypter == nullptr ||
        encrypter->Encrypt(plain, plainLength, payload, payload + kQ931IvLength) != AESEncrypter::AES_OK) {
      mHAL_Log(3, "H225Q931CallControl::sendSmsMsg: encryption failed");
      return kRefused;
    }
    payloadLength = kQ931IvLength + plainLength;
  } else {
    memcpy(payload, plain, static_cast<size_t>(plainLength));
  }
  H225SigChannel* ch = m_pSigChannel;
  _EmH225Q931FSMResult result{};
  Q931Msg msg(ch->context, ch->message, ch->userInfo, result);
  msg.AddNonStandard(mHAL_ras_SmsOid(), payload, payloadLength);
  int r = -1;
  if (msg.BuildMsg(EM_Q931_STIM_INFORMATION_REQ, m_nSeqNum, m_pSession)) {
    // Replaces whatever body choice BuildMsg left: the content is in the nonstandard element added
    // before the build.
    ch->userInfo.h323_uu_pdu.h323_message_body.choice = Emempty_chosen;
    r = SendWithRebuilds(msg, "H225Q931CallControl::sendSmsMsg: rebuild ICV failed - rebuild cnt 20");
    // Any result but -1 uses up the sequence number.
    if (r != -1) ++m_nSeqNum;
  }
  if (r == kSent || r == kNoIcv) {
    mHAL_Log(8, "H225Q931CallControl::sendSmsMsg: message 0x%x sent (%d octets)", id, length);
    return 0;
  }
  mHAL_Log(3, "H225Q931CallControl::sendSmsMsg: message 0x%x not sent", id);
  return kRefused;
}

// Serves both the channel's elements and the confirmation sendSms makes up. False means the id or
// length was not accepted, or the queue did not take the record.
bool H225Q931CallControl::forwardSms(uint16_t id, const uint8_t* params, uint32_t length) {
  const int block = DownlinkBlock(id, params, length);
  if (block == 0) {
    mHAL_Log(3, "H225Q931CallControl::processInfoMsg: short-message element 0x%x of %u octets dropped",
             id, length);
    return false;
  }
  // The whole block is sent whatever the parameters' length, so the octets behind them go out as
  // zeros.
  uint8_t record[kRecordMax] = {};
  const uint16_t header[4] = {static_cast<uint16_t>(block), PID_SIPRX, PID_SPM, id};
  memcpy(record, header, sizeof header);
  if (length > 0) memcpy(record + kKernelHeader, params, length);
  if (mMSG_SendToRTK(record, block) < 0) {
    mHAL_Log(3, "H225Q931CallControl::processInfoMsg: short message 0x%x not queued", id);
    return false;
  }
  return true;
}

// The reverse of sendSmsMsg: strips the vector and the encryption if the session has a key
// exchange, then splits off the id.
bool H225Q931CallControl::processSmsElement(const uint8_t* data, uint32_t length) {
  mHAL_Log(8, "H225Q931CallControl::processInfoMsg: short-message element (length= %u)", length);
  uint8_t plain[kIdOctets + kRecordMax];
  const uint8_t* p = data;
  if (IsEke(m_pSession)) {
    AESEncrypter* encrypter = m_pSession->Encrypter();
    // The first test must precede the subtraction, which is unsigned and would wrap on a short
    // element. The second bounds what Decrypt writes into `plain`.
    if (length < kQ931IvLength + kIdOctets || length - kQ931IvLength > sizeof plain || encrypter == nullptr ||
        encrypter->Decrypt(data + kQ931IvLength, static_cast<int>(length - kQ931IvLength), data,
                           kQ931IvLength, plain) != AESEncrypter::AES_OK) {
      mHAL_Log(3, "H225Q931CallControl::processInfoMsg: short-message element undecipherable");
      return false;
    }
    // The plaintext is taken to be as long as the ciphertext, so only the vector's octets come
    // off.
    length -= kQ931IvLength;
    p = plain;
  } else if (length < kIdOctets) {
    mHAL_Log(3, "H225Q931CallControl::processInfoMsg: short-message element of %u octets dropped", length);
    return false;
  }
  const uint16_t id = static_cast<uint16_t>(p[0] << 8 | p[1]);
  return forwardSms(id, p + kIdOctets, length - kIdOctets);
}
