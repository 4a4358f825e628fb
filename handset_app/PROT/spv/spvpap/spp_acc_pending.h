// The access supervisor's services SPP and SPI call.
#pragma once

#include <cstdint>

#include "handset_app/PROT/spv/upv/upv_msg.h"

uint8_t acc3_6TestAllAccessFiles(uint16_t file_code);
uint8_t acc3_11SimBinaryReadReq(uint8_t pid, uint8_t file_index);
uint8_t acc3_12SimBinaryUpdReq(uint8_t pid, uint8_t file_index, uint16_t count, const uint8_t* data,
                               uint16_t length);
uint8_t acc3_13SimRecordReadReq(uint8_t pid, uint8_t file_index, uint8_t record);
uint8_t acc3_14SimRecordUpdReq(uint8_t pid, uint8_t file_index, uint8_t record, uint8_t count,
                               const uint8_t* data, uint8_t length);
uint8_t acc2_101ForwSimError(uint8_t pid, const RtkMessage* answer, uint8_t extra);
void acc3_130EndOfSpvInit(uint8_t pid, const UpvOrigin* origin, uint8_t answer_wanted, uint8_t operation);
uint8_t acc3_131IncorrectInitPhase(uint8_t pid, const UpvOrigin* origin, uint8_t answer_wanted,
                                   uint8_t operation, const RtkMessage* answer);
uint8_t acc1_111NetworkOperations(uint8_t mode);
int wifi_GetLinkQuality();
// The shared flags word of the SIM supervisors: bit 29 new SIM card, bit 30
// the alternate-line service.
extern uint32_t v_acc_SpvFlags;
// The MMI's SIM-present flag, and the short-message status of a record's
// status byte (not 0: a message is stored).
extern uint8_t MmiSimPresentFlag;
uint8_t spm2_28InitMsgStatusFromSim(uint8_t status);
