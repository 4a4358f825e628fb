// The cookie jar on the request road: the Cookie header added to each
// request taken for sending, the Set-Cookie and Set-Cookie2 headers of each
// response taken into the jar, the jar started and stopped with the kit.
#pragma once

#include "handset_app/browser/core/base/heap.h"

// Fills the request manager's cookie entries.
void KitCookiesInstall();
// Browser start: the mode read from "browser:cookie.mode" (written as "on"
// when absent) and a new session.
void KitCookiesStart();
// Browser stop: the jar deleted in session mode, else committed.
void KitCookiesStop();

// The entries themselves (an action of the request manager).
void KitCookiesAdd(HZN32MID action);
void KitCookiesTake(HZN32MID action, HZN32MID headers);
