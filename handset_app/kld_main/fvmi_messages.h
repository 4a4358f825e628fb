// Parameters of the synchronous requests to the flash writer and of its
// answers as FVMI reads them: the requesting task in the first parameter
// word, and in an ERR answer the error type after it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/rtk/rtk.h"

#pragma pack(push, 1)

// The head of every request; the request's own parameters follow.
struct FvmiRequestHead {
  RtkMessage header;
  uint16_t task;  // the requesting task, written by fVmi05_01SendMsgAndWaitAnswer
};
static_assert(offsetof(FvmiRequestHead, task) == 8 && sizeof(FvmiRequestHead) == 10);

// The head of every answer: the task of the request it answers.
using FvmiAnswerHead = FvmiRequestHead;

// The head of an ERR answer.
struct FvmiErrAnswerHead {
  RtkMessage header;
  uint16_t task;
  uint8_t error_type;
};
static_assert(offsetof(FvmiErrAnswerHead, task) == 8 && offsetof(FvmiErrAnswerHead, error_type) == 10);
static_assert(sizeof(FvmiErrAnswerHead) == 11);

#pragma pack(pop)
