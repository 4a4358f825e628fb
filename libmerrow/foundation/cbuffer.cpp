#include "libmerrow/foundation/cbuffer.h"

#include <cstring>
#include <utility>

CBuffer::CBuffer(int size) {
  if (size > 0) {
    mBytes = new unsigned char[static_cast<size_t>(size)]();
    mSize = size;
  }
}

CBuffer::CBuffer(const CBuffer& other) { Copy(other.mBytes, other.mSize); }

CBuffer& CBuffer::operator=(const CBuffer& other) {
  if (this != &other) Copy(other.mBytes, other.mSize);
  return *this;
}

CBuffer::~CBuffer() { delete[] mBytes; }

void CBuffer::Clear() {
  delete[] mBytes;
  mBytes = nullptr;
  mSize = 0;
}

void CBuffer::Copy(const void* bytes, int length) {
  if (bytes == nullptr || length <= 0) {
    Clear();
    return;
  }
  if (length != mSize) {
    auto* fresh = new unsigned char[static_cast<size_t>(length)];
    delete[] mBytes;
    mBytes = fresh;
    mSize = length;
  }
  std::memmove(mBytes, bytes, static_cast<size_t>(length));
}

void CBuffer::Append(const void* bytes, int length) {
  if (bytes == nullptr || length <= 0) return;
  if (mSize == 0) {
    Copy(bytes, length);
    return;
  }
  auto* fresh = new unsigned char[static_cast<size_t>(mSize) + static_cast<size_t>(length)];
  std::memcpy(fresh, mBytes, static_cast<size_t>(mSize));
  std::memcpy(fresh + mSize, bytes, static_cast<size_t>(length));
  delete[] mBytes;
  mBytes = fresh;
  mSize += length;
}

void CBuffer::Swap(CBuffer& other) {
  std::swap(mSize, other.mSize);
  std::swap(mBytes, other.mBytes);
}
