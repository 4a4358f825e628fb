// A doubly linked list of untyped pointers with an iteration cursor and
// lookup by key, and its locked variant. The list owns its nodes, never
// the items.
#pragma once

#include "libmerrow/foundation/sync.h"

// Base of objects that a CList can find by key.
class CListElement {
 public:
  virtual ~CListElement() = default;
  // 0 when the element matches the key of `length` bytes.
  virtual int Match(void* key, unsigned long length) = 0;
  virtual int Match(CListElement* other, unsigned long length);
};

class CList {
 public:
  struct ListElement {
    void* item;
    ListElement* next;
    ListElement* prev;
  };

  CList() = default;
  virtual ~CList();
  CList(const CList&) = delete;
  CList& operator=(const CList&) = delete;

  // Positions count from 0 at the head; below 0 stands for the tail.
  // Returns the position the item now has.
  virtual int Insert(void* item, int position);
  // Removes the node at the position and returns its item, or null.
  virtual void* Delete(int position);
  // Removes the first node holding the item; 0, or -1 when absent.
  virtual int Delete(void* item);
  virtual int GetPosition(void* item);
  virtual void* GetElementAtPosition(int position);
  virtual void* BeginIteration();
  virtual void* NextIteration();
  // Removes the cursor's node; the next NextIteration returns its follower.
  virtual void* DeleteCurrent();
  virtual void EndIteration();
  // Items are CListElement objects; the first whose Match is 0.
  virtual void* Lookup(void* key, unsigned long length);
  // Leaves the iteration open when an item is found, for NextLookup.
  virtual void* FirstLookup(void* key, unsigned long length);
  virtual void* NextLookup(void* key, unsigned long length);
  virtual int GetListLength();

 protected:
  // The list operations without the iteration hooks' locking.
  int InsertNode(void* item, int position);
  void* DeleteAt(int position);
  int DeleteItem(void* item);
  void Unlink(ListElement* node);
  bool CurrentMatches(void* key, unsigned long length) const;

  ListElement* mHead = nullptr;
  ListElement* mTail = nullptr;
  int mLength = 0;
  ListElement* mCurrent = nullptr;
  ListElement* mPrevious = nullptr;
  ListElement* mNext = nullptr;
};

// Every operation under one non-recursive lock; an iteration holds it from
// BeginIteration (or a lookup's start) to EndIteration.
class CMutexList : public CList {
 public:
  CMutexList() = default;
  ~CMutexList() override;

  int Insert(void* item, int position) override;
  void* Delete(int position) override;
  int Delete(void* item) override;
  void* BeginIteration() override;
  void EndIteration() override;

 private:
  CSyncLock mLock;
};
