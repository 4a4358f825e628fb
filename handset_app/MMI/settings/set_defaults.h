// The settings module's least form in column 10 of the module table, until
// the module is built: its task 121, the language chosen by a language code
// that SPS has checked; every other entry is the look engine's default.
#pragma once

#include <cstdint>

#include "handset_app/MMI/look/srce/lk8_mcc_module.h"

constexpr uint16_t kSetTaskLanguageByCode = 121;

// Task 121: the automatic choice (the code "0000") takes the default
// language, since the handset has no subscriber country code; the manual
// choice looks the code's dialling code up in the network module's country
// table and takes its language when it is one of the UI's. The language
// index is saved and takes effect at once.
void set_LanguageByCode();
void set_DefaultsTask(const MccRecord* record);

// Binds the task in column 10 (the MMI's start).
void set_BindDefaults();
