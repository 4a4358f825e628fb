// A byte buffer that owns its bytes.
#pragma once

class CBuffer {
 public:
  CBuffer() = default;
  explicit CBuffer(int size);
  CBuffer(const CBuffer& other);
  CBuffer& operator=(const CBuffer& other);
  virtual ~CBuffer();

  // No bytes or a length of 0 or less empties the buffer.
  void Copy(const void* bytes, int length);
  void Append(const void* bytes, int length);
  void Swap(CBuffer& other);
  void Clear();
  unsigned char* GetBuf() { return mBytes; }
  const unsigned char* GetBuf() const { return mBytes; }
  int GetLength() const { return mSize; }

 private:
  int mSize = 0;
  unsigned char* mBytes = nullptr;
};
