// The least form of the MMI's editor interface module: the predictive-text
// menu's tests and tasks. The module's other tests are false and its other
// operations do nothing.
#pragma once

#include <cstdint>

#include "handset_app/MMI/look/srce/core/lk_mcc_record.h"
#include "handset_app/rtk/rtk.h"

// Test 8: the editor sub-mode is 2 (the language list was asked for); test 9:
// it is 3 (the add-word editor was asked for).
uint8_t ed_DefaultIf(RtkMessage* message, const MccRecord* record);
// Tasks 55 (the entry-mode list, which puts the editor in sub-mode 1), 56
// (the entry-language list), 57, 58 and 59 (the entry-mode setter).
void ed_DefaultTask(const MccRecord* record);
// Binds the test and the tasks into the module table's column of ed.
void ed_BindDefaults();
