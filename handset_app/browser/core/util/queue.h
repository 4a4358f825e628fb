// The kit's ring-buffer queue of fixed-size elements, kept in two heap
// handles (the record and the element array); grows 10 by 10 up to an
// optional maximum, where the oldest element is overwritten; hold, drain,
// sort and a registry for the kit's memory walks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/browser/core/base/heap.h"

using QueueDrain = void (*)(uint32_t id, void* element);
struct QueueElementOps {
  uint32_t (*size)(const void* element);
};
using QueueCompare = int (*)(const void* earlier, const void* later);
using QueueVisit = int (*)(const void* element, void* user);
using QueueRegistryVisit = void (*)(uint32_t* entry, uint32_t* elements);

inline constexpr uint16_t kQueueGrowth = 10;

HZN32MID QueueCreate(uint32_t id, uint16_t elementSize, uint16_t maximum, void* context, QueueDrain drain,
                     const QueueElementOps* ops, int registered);
void QueueFree(HZN32MID queue);
void QueueReset(HZN32MID queue);
void QueueAppend(HZN32MID queue, const void* element);
void QueuePushFront(HZN32MID queue, const void* element);
int QueueGet(HZN32MID queue, void* dest, int remove);
int QueueGetForced(HZN32MID queue, void* dest, int remove);
int QueueTakeLast(HZN32MID queue, void* dest, int remove);
void QueueHold(HZN32MID queue);
void QueueResume(HZN32MID queue);
int QueueIsHeld(HZN32MID queue);
int QueueIsEmpty(HZN32MID queue);
int QueueIsFull(HZN32MID queue);
uint16_t QueueCount(HZN32MID queue);
uint32_t QueueGetId(HZN32MID queue);
void QueueIterate(HZN32MID queue, QueueVisit visit, void* user);
uint32_t QueueMemSize(HZN32MID queue);
void QueueSort(HZN32MID queue, QueueCompare compare);
void QueueLock(HZN32MID queue);
void QueueUnlock(HZN32MID queue);
HZN32MID QueueFindById(uint32_t id);
void QueueRegister(HZN32MID queue);
void QueueUnregister(HZN32MID queue);
void QueueVisitRegistered(QueueRegistryVisit visit, int order);
