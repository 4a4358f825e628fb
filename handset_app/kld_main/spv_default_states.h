// The least forms of the SIM-side supervisors that are not built (SPM
// and the toolkit STK): each answers the access supervisor's
// initialisation requests at once and takes what ACC sends it, answering
// the steps of ACC's switch-off that wait for it.
#pragma once

#include "handset_app/rtk/rtk.h"

extern const RtkTransition s_spm_DefaultState[];
extern const RtkTransition s_stk_DefaultState[];
