// A ring of pointer slots, growable or of fixed capacity, and its locked
// variant. The fifo never owns the items.
#pragma once

#include "libmerrow/foundation/sync.h"

class CFifo {
 public:
  // A capacity of 0 or less makes a fifo that takes nothing.
  explicit CFifo(int capacity = 128, int growable = 1);
  virtual ~CFifo();
  CFifo(const CFifo&) = delete;
  CFifo& operator=(const CFifo&) = delete;

  virtual void ClearFifo();
  // The slot index used, or -1 (no slots, or full and not growable).
  virtual int AddTail(void* item);
  virtual void* RemoveHead();
  virtual void* GetHead();
  // The content of a slot of the array (not counted from the head).
  virtual void* GetAt(int index);
  virtual int GetSize();
  virtual int GetFullness();

 protected:
  void ClearSlots();
  int Add(void* item);
  void* Remove();
  void* Head() const;
  void* At(int index) const;
  int Fullness() const;
  void Grow();

  void** mSlots = nullptr;
  int mCapacity = 0;
  int mStep = 0;
  int mTail = -1;
  int mHead = -1;
  int mGrowable = 0;
};

class CMutexFifo : public CFifo {
 public:
  explicit CMutexFifo(int capacity = 128, int growable = 1);
  ~CMutexFifo() override;

  void ClearFifo() override;
  int AddTail(void* item) override;
  void* RemoveHead() override;
  void* GetHead() override;
  void* GetAt(int index) override;
  int GetFullness() override;

 private:
  CSyncLock mLock;
};
