// The audio task's H.245 media parameters of a call: the transports, the
// coder of a capability and the media ciphers.
#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

#include "libmerrow/audio/audio_task_internal.h"
#include "libmerrow/foundation/audio_log.h"
#include "libmerrow/foundation/msg_queue.h"
#include "libmerrow/h323/config/audio_caps.h"
#include "libmerrow/h323/config/hal_config.h"

namespace audio_task_detail {

namespace {

// The format of a capability and its packet period; -1 when unsupported.
struct CoderChoice {
  int codec, payloadType, format, period;
};

int Frames(const EmAudioCapability& c) {
  const EmGenericCapability& g = c.u.genericAudioCapability;
  if (g.collapsing.count < 1 || g.collapsing.value == nullptr) return 0;
  return g.collapsing.value[0].parameterValue.u.unsignedMin / kG726SamplesPerFrame;
}

bool ChooseCoder(const EmAudioCapability& c, CoderChoice* out) {
  const char* name = nullptr;
  int first = 0;
  const char* family = nullptr;
  int frames = 0;
  switch (c.choice) {
    case EmAudioCapability_g711Ulaw64k_chosen:
    case EmAudioCapability_g711Alaw64k_chosen: {
      const bool mu = c.choice == EmAudioCapability_g711Ulaw64k_chosen;
      name = mu ? "EmAudioCapability_g711Ulaw64k_chosen" : "EmAudioCapability_g711Alaw64k_chosen";
      *out = {mu ? 0 : 1, mu ? 0 : 8, -1, 0};
      family = mu ? "G711ULAW" : "G711ALAW";
      first = mu ? 1000 : 1001;
      const int ms = c.u.g711Ulaw64k;
      if (ms % 10 == 0) frames = ms / 10;
      break;
    }
    case EmAudioCapability_g729_chosen:
    case EmAudioCapability_g729AnnexA_chosen:
    case EmAudioCapability_g729wAnnexB_chosen:
    case EmAudioCapability_g729AnnexAwAnnexB_chosen:
      name = c.choice == EmAudioCapability_g729_chosen        ? "EmAudioCapability_g729_chosen"
             : c.choice == EmAudioCapability_g729AnnexA_chosen ? "EmAudioCapability_g729AnnexA_chosen"
             : c.choice == EmAudioCapability_g729wAnnexB_chosen
                 ? "EmAudioCapability_g729wAnnexB_chosen"
                 : "EmAudioCapability_g729AnnexAwAnnexB_chosen";
      *out = {7, 18, -1, 0};
      family = "G729AB";
      first = 1013;
      frames = c.u.g729;
      break;
    case EmgenericAudioCapability_chosen:
      mAAL_Log(8, "getCodecFormatForSetCoder: EmgenericAudioCapability_chosen");
      name = "EmgenericAudioCapability_chosen:g726A_32kpbs";
      *out = {4, 2, -1, 0};
      family = "G726A";
      first = 1027;
      frames = Frames(c);
      break;
    default:
      mAAL_Log(3, "getCodecFormatForSetCoder: codec choice not supported");
      snprintf(g_ap.codecName, sizeof g_ap.codecName, "codec choice not supported");
      return false;
  }
  if (c.choice != EmgenericAudioCapability_chosen) {
    mAAL_Log(8, "getCodecFormatForSetCoder: %s", name);
  }
  snprintf(g_ap.codecName, sizeof g_ap.codecName, "%s", name);
  mAAL_Log(8, "getCodecFormatForTxParameters: codec choice is %d", c.choice);
  mAAL_Log(8, "getCodecFormatForTxParameters: frame size is %d",
           c.choice == EmgenericAudioCapability_chosen ? frames : c.u.g711Ulaw64k);
  if (frames < 1 || frames > 6) {
    mAAL_Log(2, "getCodecFormatForTxParameters: %s frame size not supported", family);
    return false;
  }
  if (first <= 1001) {
    // G.711: µ-law and A-law pairs, 1006 left out between 3 and 4 frames.
    out->format = first + 2 * (frames - 1) + (frames > 3 ? 1 : 0);
  } else {
    out->format = first + frames - 1;
  }
  out->period = frames * 10;
  return true;
}

void SubRxCodec(const uint8_t* payload) {
  int32_t index;
  memcpy(&index, payload, sizeof index);
  const int size = iptTxCapTblSize();
  mAAL_Log(8, "submtH245: index into audio cap table is %d", index);
  mAAL_Log(8, "submtH245: size of the audio cap table is %d", size);
  if (index < 0 || index >= size) {
    mAAL_Log(4, "submtH245: invalid coder specified and ignored");
    return;
  }
  const EmAudioCapability& cap = iptTxCap()[index];
  CoderChoice choice{};
  if (!ChooseCoder(cap, &choice)) {
    g_ap.codec = -1;
    return;
  }
  g_ap.codec = choice.codec;
  g_ap.TxParameters.Format = choice.format;
  g_ap.packetPeriod = choice.period;
  mAAL_Log(8, "submtH245: EmAudioCapability index = %d", index);
  g_ap.silSupMode = payload[4] != 0 ? 1 : cap.choice == EmAudioCapability_g729AnnexAwAnnexB_chosen ? 2 : 0;
  g_ap.silSupLevel = mHAL_cfg_getDspValues().silSupLevel;
  mAAL_Log(8, "submtH245: Silence suppression = %d(0=Off, 1=Generic, 2=Built-in) level = %d",
           g_ap.silSupMode, g_ap.silSupLevel);
  g_ap.mapCount = 1;
  g_ap.mapCodec = choice.codec;
  g_ap.mapPayloadType = choice.payloadType;
}

void SubRtpDest(const uint8_t* payload) {
  char text[kAudioTextSize] = {};
  memcpy(text, payload, kAudioTextSize - 1);
  in_addr a{};
  if (inet_pton(AF_INET, text, &a) != 1) {
    mAAL_Log(3, "submtH245: remote RTP ipaddr not an IPv4 address");
    a.s_addr = 0;
  }
  inet_ntop(AF_INET, &a, g_ap.remoteRtpAddr, sizeof g_ap.remoteRtpAddr);
  int32_t port;
  memcpy(&port, payload + 16, sizeof port);
  g_ap.remoteRtpPort = port;
  mAAL_Log(7, "submtH245: remote RTP ipaddr, %s, and port #, %d", g_ap.remoteRtpAddr, port);
}

}  // namespace

void SubH245(uint32_t st, const uint8_t* payload) {
  switch (st) {
    case stRTPDEST:
      SubRtpDest(payload);
      break;
    case stRTPSRC: {
      int32_t port;
      memcpy(&port, payload + 16, sizeof port);
      g_ap.localRtpPort = port;
      mAAL_Log(8, "submtH245: local RTP port # %d", port);
      break;
    }
    case stRCAPS:
      mAAL_Log(8, "submtH245: stRCAPS not supported");
      break;
    case stCODECEN:
      if (strcmp(g_ap.remoteRtpAddr, "0.0.0.0") == 0) {
        mAAL_Log(7, "submtH245: far-end IP Address is 0");
      }
      if (payload[0] != 0) {
        SubAudioPathOn();
      } else {
        SubAudioPathOff();
      }
      break;
    case stRXCODEC:
      SubRxCodec(payload);
      break;
    case stMEDIAENCRYPT:
      mAAL_Log(8, "submtH245: Handling 'stMEDIAENCRYPT' msg");
      memcpy(g_ap.TxParameters.txEncrypt, payload, kMediaEncryptBytes);
      break;
    case stMEDIADECRYPT:
      mAAL_Log(8, "submtH245: Handling 'stMEDIADECRYPT' msg");
      memcpy(g_ap.TxParameters.rxEncrypt, payload, kMediaEncryptBytes);
      break;
    default:
      mAAL_Log(4, "submtH245: message not recognized, default case");
      break;
  }
}

}  // namespace audio_task_detail
