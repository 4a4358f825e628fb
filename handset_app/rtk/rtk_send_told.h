// A send that tells its sender when the block was lost instead of posted,
// for senders that keep something for the receiver beside the block (a
// copy it points to, a waiter for its answer).
#pragma once

#include "handset_app/rtk/rtk.h"

// As Rtk05_2SendMsgToProcess, but a block that never reached a queue (a
// full or missing queue, a receiver of 49..100) gives kRtkPostRefused; the
// block is released all the same.
inline constexpr int kRtkPostRefused = 2;
int RtkSendMsgToProcessTold(RtkProcessAddress sender, RtkProcessAddress receiver, RtkMessageId id,
                            void* block);
