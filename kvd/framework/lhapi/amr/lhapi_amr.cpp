#include "kvd/framework/lhapi/amr/lhapi_amr.h"

#include "kvd/dspcmds/dspcmds.h"

using namespace plat::dsp;

int gsmamr_Speech_Encode_Frame_init(void* state, int dtx) {
  (void)state;
  return sharedDspQueueCmdBH(kCmdAmrEncInit, static_cast<uint16_t>(dtx), 0);
}

int gsmamr_Speech_Encode_Frame(void* state, int mode, const int16_t* speech, int16_t* serial) {
  (void)state;
  ShmPutSamples(gShared, kCtlAmrVoice, speech, kAmrSpeechSamples);
  int rc = sharedDspQueueCmdBH(kCmdAmrEncode, static_cast<uint16_t>(mode & 0xFF), 0);
  if (rc != 0) return rc;
  ShmGetSamples(gShared, kCtlAmrSerial, serial, kAmrSerialWords);
  return 0;
}

int gsmamr_Speech_Decode_Frame_init(void* state) {
  (void)state;
  return sharedDspQueueCmdBH(kCmdAmrDecInit, 0, 0);
}

int gsmamr_Speech_Decode_Frame(void* state, const int16_t* serial, int16_t* speech) {
  (void)state;
  ShmPutSamples(gShared, kCtlAmrSerial, serial, kAmrSerialWords);
  int rc = sharedDspQueueCmdBH(kCmdAmrDecode, 0, 0);
  if (rc != 0) return rc;
  ShmGetSamples(gShared, kCtlAmrVoice, speech, kAmrSpeechSamples);
  return 0;
}
