// A table of pointer slots with a next-free index. It never owns the items.
#pragma once

class CTable {
 public:
  explicit CTable(int capacity);
  virtual ~CTable();
  CTable(const CTable&) = delete;
  CTable& operator=(const CTable&) = delete;

  // The slot index used, or -1 when the table is full or has no slots.
  int AddEntry(void* item);
  void ClearEntry(int index);
  void ClearEntry(void* item);
  void SetAt(int index, void* item);
  void* GetAt(int index);
  int GetIndex(void* item);
  bool IsFull();
  bool IsEmpty();

 private:
  void** mSlots = nullptr;
  int mCapacity = 0;
  int mCount = 0;
  int mNextFree = -1;
};
