// Consistency checks of the module: a failed one goes to the handler the
// driver installs at start (which prints and stops the calling thread).
#pragma once

typedef void (*XCHG_ASSERT_HANDLER)(const char* expr, const char* file, int line);

void xchgAssertFailed(const char* expr, const char* file, int line);
void xchgAssertCondFailed(const char* expr, int left, const char* op, int right, const char* file, int line);
// Installs handler (null: none); returns the previous one.
XCHG_ASSERT_HANDLER xchgAssertSetHandler(XCHG_ASSERT_HANDLER handler);

#define XCHG_ASSERT(expr) \
  ((expr) ? static_cast<void>(0) : xchgAssertFailed(#expr, __FILE__, __LINE__))
// Reports both values: XCHG_ASSERT_COND(a, <=, b).
#define XCHG_ASSERT_COND(left, op, right)                                                           \
  (((left)op(right)) ? static_cast<void>(0)                                                         \
                     : xchgAssertCondFailed(#left " " #op " " #right, static_cast<int>(left), #op,   \
                                            static_cast<int>(right), __FILE__, __LINE__))
