// The application message router: supervisors address an application,
// the router finds the process that serves it, and indications go to every
// application that subscribed to them (a copy of the message each).
// Selected confirmations also reach the other subscribers as their
// indication.
#pragma once

#include <cstdint>

#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"

// Applications (their ids equal their processes' ids). DCM, ATPCTM and SM
// are processes of the platform the handset descends from: the kernel
// refuses deliveries to them.
enum : uint8_t {
  RAP_APP_MMI = PID_MMI,
  RAP_APP_STK = PID_STK,
  RAP_APP_SMO = PID_SMO,
  RAP_APP_SMPB = PID_SMPB,
  RAP_APP_MAT = PID_MAT,
  RAP_APP_WCTR = PID_WCTR,
  RAP_APP_WNET = PID_WNET,
  RAP_APP_SM = PID_SM,
  RAP_APP_DCM = PID_DCM,
  RAP_APP_ATPCTM = PID_ATPCTM,
};

constexpr uint8_t kRapApplicationCount = 12;
constexpr uint8_t kRapNoEntry = 255;

// Modes of rap1_3RegisterForMsg.
enum : uint8_t {
  RAP_UNSUBSCRIBE = 0,  // the message id given
  RAP_SUBSCRIBE = 1,    // the message id given
  RAP_LIST = 2,         // each element of the list
  RAP_SUSPEND = 3,      // no deliveries to the application
  RAP_RESUME = 4,
};

// One element of a subscription list: flag 1 subscribes, 0 unsubscribes.
struct RapSubscription {
  uint16_t id;
  uint8_t subscribe;
};

extern "C" {

// Routes one message from (sender instance, sender pid) to the application;
// returns the number of deliveries. A message nobody receives is released.
uint8_t rap1_1SendAppiMessage(uint8_t sender_pid, uint8_t sender_instance, uint8_t application,
                              uint8_t instance, RtkMessageId id, void* block);

// Passes an indication delivered to the first subscriber only on to the
// next subscriber after `application`, with the block's sender. 1 when it
// was delivered (the block is held once more for it), else 0.
uint8_t rap1_2SendAppiMessageToNextProcess(uint8_t application, RtkMessageId id, void* block);

// Changes the application's subscriptions (see the modes); 1, or 0 with a
// defence for a refused request (list elements before the refused one stay
// applied).
uint8_t rap1_3RegisterForMsg(uint8_t application, RtkMessageId id, const RapSubscription* list,
                             uint8_t count, uint8_t mode);

// The index of the application's entry, or 255.
uint8_t rap1_4SearchValidProcessApp(uint8_t application);

// Sorts the broadcast table by id (task 0, at start).
void rap0_SortBroadcastedMessages(void);

}  // extern "C"

// The application and broadcast tables as at program start, sorted (tests).
void rap_RestoreTables();
