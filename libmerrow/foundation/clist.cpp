#include "libmerrow/foundation/clist.h"

int CListElement::Match(CListElement*, unsigned long) { return 1; }

CList::~CList() {
  ListElement* node = mHead;
  while (node != nullptr) {
    ListElement* next = node->next;
    delete node;
    node = next;
  }
}

int CList::InsertNode(void* item, int position) {
  auto* node = new ListElement{item, nullptr, nullptr};
  ++mLength;
  if (mHead == nullptr) {
    mHead = mTail = node;
    return 0;
  }
  if (position < 0) {
    node->prev = mTail;
    mTail->next = node;
    mTail = node;
    return mLength - 1;
  }
  ListElement* stop = mHead;
  int reached = 0;
  while (stop != nullptr && reached < position) {
    stop = stop->next;
    ++reached;
  }
  if (stop == nullptr) {  // past the end: the new tail
    node->prev = mTail;
    mTail->next = node;
    mTail = node;
    return reached;
  }
  node->next = stop;
  node->prev = stop->prev;
  if (stop->prev != nullptr) {
    stop->prev->next = node;
  } else {
    mHead = node;
  }
  stop->prev = node;
  return reached;
}

void CList::Unlink(ListElement* node) {
  if (node->prev != nullptr) {
    node->prev->next = node->next;
  } else {
    mHead = node->next;
  }
  if (node->next != nullptr) {
    node->next->prev = node->prev;
  } else {
    mTail = node->prev;
  }
  delete node;
  --mLength;
}

void* CList::DeleteAt(int position) {
  if (mHead == nullptr || position >= mLength) return nullptr;
  ListElement* node = mTail;
  if (position >= 0) {
    node = mHead;
    for (int i = 0; i < position; ++i) node = node->next;
  }
  void* item = node->item;
  Unlink(node);
  return item;
}

int CList::DeleteItem(void* item) {
  for (ListElement* node = mHead; node != nullptr; node = node->next) {
    if (node->item == item) {
      Unlink(node);
      return 0;
    }
  }
  return -1;
}

int CList::Insert(void* item, int position) { return InsertNode(item, position); }
void* CList::Delete(int position) { return DeleteAt(position); }
int CList::Delete(void* item) { return DeleteItem(item); }

void* CList::BeginIteration() {
  mCurrent = mHead;
  mPrevious = nullptr;
  mNext = mCurrent ? mCurrent->next : nullptr;
  return mCurrent ? mCurrent->item : nullptr;
}

void* CList::NextIteration() {
  mPrevious = mCurrent;
  mCurrent = mNext;
  mNext = mCurrent ? mCurrent->next : nullptr;
  return mCurrent ? mCurrent->item : nullptr;
}

void* CList::DeleteCurrent() {
  if (mCurrent == nullptr) return nullptr;
  void* item = mCurrent->item;
  ListElement* prev = mCurrent->prev;
  Unlink(mCurrent);
  // The cursor steps back so that the next step reaches the saved follower.
  mCurrent = prev;
  mPrevious = prev ? prev->prev : nullptr;
  return item;
}

void CList::EndIteration() { mCurrent = mPrevious = mNext = nullptr; }

bool CList::CurrentMatches(void* key, unsigned long length) const {
  return mCurrent->item != nullptr &&
         static_cast<CListElement*>(mCurrent->item)->Match(key, length) == 0;
}

void* CList::Lookup(void* key, unsigned long length) {
  void* found = FirstLookup(key, length);
  if (found != nullptr) EndIteration();
  return found;
}

void* CList::FirstLookup(void* key, unsigned long length) {
  for (BeginIteration(); mCurrent != nullptr; NextIteration()) {
    if (CurrentMatches(key, length)) return mCurrent->item;
  }
  EndIteration();
  return nullptr;
}

void* CList::NextLookup(void* key, unsigned long length) {
  for (NextIteration(); mCurrent != nullptr; NextIteration()) {
    if (CurrentMatches(key, length)) return mCurrent->item;
  }
  EndIteration();
  return nullptr;
}

int CList::GetPosition(void* item) {
  int position = 0;
  for (BeginIteration(); mCurrent != nullptr; NextIteration(), ++position) {
    if (mCurrent->item == item) {
      EndIteration();
      return position;
    }
  }
  EndIteration();
  return -1;
}

void* CList::GetElementAtPosition(int position) {
  void* found = nullptr;
  BeginIteration();
  if (position < 0) {
    found = mTail ? mTail->item : nullptr;
  } else {
    for (int i = 0; mCurrent != nullptr; ++i, NextIteration()) {
      if (i == position) {
        found = mCurrent->item;
        break;
      }
    }
  }
  EndIteration();
  return found;
}

int CList::GetListLength() { return mLength; }

CMutexList::~CMutexList() = default;

int CMutexList::Insert(void* item, int position) {
  mLock.Lock();
  const int at = InsertNode(item, position);
  mLock.Unlock();
  return at;
}

void* CMutexList::Delete(int position) {
  mLock.Lock();
  void* item = DeleteAt(position);
  mLock.Unlock();
  return item;
}

int CMutexList::Delete(void* item) {
  mLock.Lock();
  const int rc = DeleteItem(item);
  mLock.Unlock();
  return rc;
}

void* CMutexList::BeginIteration() {
  mLock.Lock();
  return CList::BeginIteration();
}

void CMutexList::EndIteration() {
  CList::EndIteration();
  mLock.Unlock();
}
