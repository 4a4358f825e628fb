#include "libmerrow/foundation/cfifo.h"

CFifo::CFifo(int capacity, int growable) : mGrowable(growable) {
  if (capacity > 0) {
    mSlots = new void*[static_cast<size_t>(capacity)]();
    mCapacity = capacity;
    mStep = capacity;
  }
}

CFifo::~CFifo() { delete[] mSlots; }

void CFifo::ClearSlots() {
  for (int i = 0; i < mCapacity; ++i) mSlots[i] = nullptr;
  mHead = mTail = -1;
}

int CFifo::Add(void* item) {
  if (mCapacity <= 0) return -1;
  const int next = (mTail + 1) % mCapacity;
  if (next == mHead) {
    if (!mGrowable || mStep <= 0) return -1;
    Grow();
    return Add(item);
  }
  mSlots[next] = item;
  mTail = next;
  if (mHead < 0) mHead = next;
  return next;
}

void CFifo::Grow() {
  void** old = mSlots;
  const int old_capacity = mCapacity;
  const int old_head = mHead;
  const int count = Fullness();
  mCapacity = old_capacity + mStep;
  mSlots = new void*[static_cast<size_t>(mCapacity)]();
  mHead = mTail = -1;
  for (int i = 0; i < count; ++i) Add(old[(old_head + i) % old_capacity]);
  delete[] old;
}

void* CFifo::Remove() {
  if (mHead < 0 || mHead >= mCapacity) return nullptr;
  void* item = mSlots[mHead];
  mSlots[mHead] = nullptr;
  if (mHead == mTail) {
    mHead = mTail = -1;
  } else {
    mHead = (mHead + 1) % mCapacity;
  }
  return item;
}

void* CFifo::Head() const {
  if (mHead < 0 || mHead >= mCapacity) return nullptr;
  return mSlots[mHead];
}

void* CFifo::At(int index) const {
  if (index < 0 || index >= mCapacity) return nullptr;
  return mSlots[index];
}

int CFifo::Fullness() const {
  if (mHead < 0 || mTail < 0) return 0;
  if (mTail >= mHead) return mTail - mHead + 1;
  return mCapacity + mTail - mHead + 1;
}

void CFifo::ClearFifo() { ClearSlots(); }
int CFifo::AddTail(void* item) { return Add(item); }
void* CFifo::RemoveHead() { return Remove(); }
void* CFifo::GetHead() { return Head(); }
void* CFifo::GetAt(int index) { return At(index); }
int CFifo::GetSize() { return mCapacity; }
int CFifo::GetFullness() { return Fullness(); }

CMutexFifo::CMutexFifo(int capacity, int growable) : CFifo(capacity, growable) {}

CMutexFifo::~CMutexFifo() = default;

void CMutexFifo::ClearFifo() {
  mLock.Lock();
  ClearSlots();
  mLock.Unlock();
}

int CMutexFifo::AddTail(void* item) {
  mLock.Lock();
  const int at = Add(item);
  mLock.Unlock();
  return at;
}

void* CMutexFifo::RemoveHead() {
  mLock.Lock();
  void* item = Remove();
  mLock.Unlock();
  return item;
}

void* CMutexFifo::GetHead() {
  mLock.Lock();
  void* item = Head();
  mLock.Unlock();
  return item;
}

void* CMutexFifo::GetAt(int index) {
  mLock.Lock();
  void* item = At(index);
  mLock.Unlock();
  return item;
}

int CMutexFifo::GetFullness() {
  mLock.Lock();
  const int n = Fullness();
  mLock.Unlock();
  return n;
}
