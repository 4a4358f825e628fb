// The least form of the SIM application toolkit, which the program does not
// hold: the toolkit process STK's default state.
#pragma once

#include "handset_app/rtk/rtk.h"

// No toolkit: its initialisation ends at once, card deactivation is
// allowed, a call-control check is handed back allowed and the answers of
// ACC's reset and refresh are taken quietly; any other message is reported
// as unexpected.
extern const RtkTransition s_stk_DefaultState[];
