// The hamster game "Zo! Razivor" (game 1): an area-claiming game. Its
// rules, the steps of a play tick and its entry; the screens are in
// hamster_screens.h.
#pragma once

#include <cstdint>

#include "handset_app/MMI/game128/hamster_state.h"

// The entry of game 1 (the entry protocol of the shell).
int32_t HamsterEntry(int32_t event, int32_t argument);

// The rules' steps, in the order a play tick runs them.
void hamster_StartStage();
void hamster_PlaceEnemies(int32_t n);
void hamster_HamsterStep();
void hamster_EnemyStep();
// Claims what the trail in the trail box encloses (the trail stack is left
// to the caller).
void hamster_Claim();
// Counts the open cells 4-connected to (column, row) on the scratch grid,
// stopping once the count passes `limit`.
int32_t hamster_TestFill(int32_t column, int32_t row, int32_t limit);
void hamster_ResetBox();
