#include "libmerrow/foundation/ctable.h"

#include <cstddef>

CTable::CTable(int capacity) {
  if (capacity > 0) {
    mSlots = new void*[static_cast<size_t>(capacity)]();
    mCapacity = capacity;
    mNextFree = 0;
  }
}

CTable::~CTable() { delete[] mSlots; }

int CTable::AddEntry(void* item) {
  if (item == nullptr || mCapacity <= 0 || mNextFree < 0) return -1;
  const int at = mNextFree;
  mSlots[at] = item;
  ++mCount;
  if (mCount >= mCapacity) {
    mNextFree = -1;
    return at;
  }
  int next = at;
  do {
    next = (next + 1) % mCapacity;
  } while (mSlots[next] != nullptr && next != at);
  mNextFree = mSlots[next] == nullptr ? next : -1;
  return at;
}

void CTable::ClearEntry(int index) {
  if (index < 0 || index >= mCapacity || mSlots[index] == nullptr) return;
  mSlots[index] = nullptr;
  --mCount;
  if (mNextFree < 0) mNextFree = index;
}

void CTable::ClearEntry(void* item) {
  if (item == nullptr) return;
  ClearEntry(GetIndex(item));
}

void CTable::SetAt(int index, void* item) {
  if (index >= 0 && index < mCapacity) mSlots[index] = item;
}

void* CTable::GetAt(int index) {
  if (index < 0 || index >= mCapacity) return nullptr;
  return mSlots[index];
}

int CTable::GetIndex(void* item) {
  for (int i = 0; i < mCapacity; ++i) {
    if (mSlots[i] == item) return i;
  }
  return -1;
}

bool CTable::IsFull() { return mNextFree == -1; }

bool CTable::IsEmpty() { return mCount == 0; }
