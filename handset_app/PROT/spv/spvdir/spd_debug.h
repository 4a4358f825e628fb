// The directory server's debug-shell command "spdlists": one line for each
// number list, its status letter, its records on the card and those in use.
// The list records belong to SPD's task: the command asks the task for the
// lines and waits for its answer.
#pragma once

#include <string>

#include "handset_app/rtk/rtk.h"

// The lines "spd LIST STATUS used=N card=N" of lists ADN to BDN. Runs on
// SPD's task.
std::string spd_DescribeLists();
// Asks SPD's task for the lines (SPD_DEBUG_LISTS_REQ) and waits for them,
// at most two seconds of board time; false when SPD is not running or does
// not answer in time.
bool spd_AskListLines(std::string* text);
// SPD's handler of SPD_DEBUG_LISTS_REQ: answers the waiting command.
const RtkTransition* spd1_DebugListsReq(RtkReceived* r);
// Adds "spdlists" to the console and the debug shell.
void spd_AddConsoleCommands();
