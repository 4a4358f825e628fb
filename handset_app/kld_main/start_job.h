// The start job of task 0, run once every other task waits: power control,
// DSP, the router's broadcast table, ENV's start request, the watchdog's
// first period and the start's sleep vote.
#pragma once

void KldStartJob();
