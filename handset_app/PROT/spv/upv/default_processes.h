// Default entries of the process table: the state and message function of a
// process whose own are not part of the program (every message is reported
// as unexpected).
#pragma once

#include "handset_app/rtk/rtk.h"

// One default row: the unexpected message is a non-blocking defence.
extern const RtkTransition s_upv_UnexpectedState[];
// The same report from a message function.
int upv_UnexpectedMessage(RtkReceived* received);
// The rows of a process's default state (generated from
// data/kernel/default_accepts.tsv): a message it takes quietly is traced;
// any other is reported as unexpected.
const RtkTransition* upv_QuietRow(RtkReceived* received);
const RtkTransition* upv_UnexpectedRow(RtkReceived* received);
