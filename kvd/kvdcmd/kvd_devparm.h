// The endpoint device's device parameter numbers (SetDevice and
// QueryDevice), shared by the driver and its user-space client.
#pragma once

namespace kvd {

// Device parameter numbers (SetDevice, QueryDevice).
enum KvdDevParm : int {
  KVDPARM_RXGAIN = 1,
  KVDPARM_TXGAIN = 2,
  KVDPARM_WRITE_FORMAT = 3,
  KVDPARM_DSP_MODE = 8,
  KVDPARM_AEC_ENABLE = 9,
  KVDPARM_AEC_REG28 = 10,
  KVDPARM_AEC_REGS = 12,
  KVDPARM_AEC_REG1 = 13,
  KVDPARM_AEC_COEFFS = 14,
  KVDPARM_AEC_STATE = 15,
  KVDPARM_ECAN_ENABLE = 19,
  KVDPARM_FLAG20 = 20,
  KVDPARM_ECAN_NLP = 21,
  KVDPARM_ECAN_REG14 = 22,
  KVDPARM_ECAN_REGS = 26,
  KVDPARM_ECAN_REG1 = 27,
  KVDPARM_ECAN_STATE = 28,
  KVDPARM_ECAN_COEFFS = 29,
  KVDPARM_EQU_FILTER_ENABLE = 30,
  KVDPARM_EQU_FILTER_ORDER = 31,
  KVDPARM_EQU_FILTER_COEFFS = 32,
  KVDPARM_EGRESS_TONE_MODE = 33,
  KVDPARM_NOISESUP_ENABLE = 34,
  KVDPARM_VIDEO = 36,
  KVDPARM_ANY = 38,
};

}  // namespace kvd
