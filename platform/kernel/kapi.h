// The kernel-module API of this board: the one header a driver includes.
// Include it after the standard headers the driver needs (it defines
// __init and similar annotations as empty macros).
#pragma once

#include "platform/kernel/kdma.h"
#include "platform/kernel/kfs.h"
#include "platform/kernel/kioctl.h"
#include "platform/kernel/kirq.h"
#include "platform/kernel/klock.h"
#include "platform/kernel/kmem.h"
#include "platform/kernel/kmodule.h"
#include "platform/kernel/ksched.h"
#include "platform/kernel/ksysctl.h"
#include "platform/kernel/ktasklet.h"
#include "platform/kernel/ktime.h"
#include "platform/kernel/ktypes.h"
#include "platform/kernel/kuaccess.h"
#include "platform/kernel/kwait.h"
