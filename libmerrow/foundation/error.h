// Result codes of the library's managers and the registry that turns them
// into texts. A code holds the severity in bits 30-31 (0 success, 1 error),
// the facility in bits 24-29, the sub code in bits 16-23, the code in 0-15.
#pragma once

#include <mutex>

#include "libmerrow/foundation/clist.h"
#include "libmerrow/foundation/cstring.h"

// One module's texts, found by its facility and sub code.
class CModule : public CListElement {
 public:
  CModule(const char* name, unsigned char facility, unsigned char sub_code, const char** texts,
          int count);

  // The key is two bytes: facility, then sub code.
  int Match(void* key, unsigned long length) override;
  using CListElement::Match;
  // The text at the index, or null.
  const char* GetErrorString(int index) const;

 private:
  CString mName;
  unsigned char mFacility;
  unsigned char mSubCode;
  const char** mTexts;
  int mCount;
};

class CError {
 public:
  static unsigned long ConstructSuccess(unsigned facility, unsigned sub_code, unsigned code);
  static unsigned long ConstructError(unsigned facility, unsigned sub_code, unsigned code);
  static bool IsSuccess(unsigned long code);
  static bool IsError(unsigned long code);
  static unsigned ExtractFacilityCode(unsigned long code);
  static unsigned ExtractFacilitySubCode(unsigned long code);
  static unsigned ExtractErrorCode(unsigned long code);

  static void CreateErrorObject();
  static void DestroyErrorObject();

  // -1 when a module of that facility and sub code is registered; else 0.
  int RegisterModule(const char* name, unsigned facility, unsigned sub_code, const char** texts,
                     int count);
  const char* GetErrorString(unsigned long code);

  // The process-wide registry; null until CreateErrorObject.
  static CError* TheErrorObject;

  ~CError();

 private:
  CError() = default;
  std::mutex mRegisterMu;
  CMutexList mModules;
};

// On the registry; -1 and null while there is none.
int RegisterErrors(const char* name, unsigned facility, unsigned sub_code, const char** texts,
                   int count);
const char* GetErrorMessage(unsigned long code);
