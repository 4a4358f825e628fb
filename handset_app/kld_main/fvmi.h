// FVMI (process 15): the flash writer's answers collected for the tasks
// that asked, and the synchronous request that waits for one.
#pragma once

#include "handset_app/rtk/rtk.h"

// The process function of FVMI (process 15): stores the flash writer's
// answer for the requesting task and posts it event bit 15. Result 0.
int FvmiHandleAnswer(RtkReceived* received);

// A synchronous request to the flash writer: the block (room for at least
// one parameter word) and its message id.
struct FvmiRequest {
  RtkMessage* message;
  RtkMessageId id;
};
// The answer block (the caller releases it; null without an answer) and
// the result: 0 for a CNF, the error's result for an ERR (7, 16, 105, 106,
// 107, 110), 110 without a usable answer.
struct FvmiAnswer {
  RtkMessage* answer;
  int result;
};
// Sends the request from FVMI to FMM with the calling task in its first
// parameter word and waits, bounded, for the flash writer's answer. The
// caller is a task other than the flash writer's (8). Returns the result.
int fVmi05_01SendMsgAndWaitAnswer(const FvmiRequest* request, FvmiAnswer* answer);
