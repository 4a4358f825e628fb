// The deferred logger.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kvd/xchg_common/blog/src/blog.h"

#include "platform/kernel/kapi.h"

namespace {

// Splits logging into a quick half on the caller's thread and a slow half on a print task. A
// logging call tests the module's log mask, stamps the line, formats it into a pooled buffer (or
// keeps a constant format with three words) and puts an entry on a ring queue. printQTask wakes on
// the queue's semaphore, tests the print mask, adds the optional fields and hands the text to the
// enabled print callbacks; blogPurge does the same at once on the caller's thread. Modules,
// strings, queue and callbacks each have their own mutex. blogInit must come first, and blogTerm
// stops the task before destroying what it uses.
struct ModEntry {
  char name[BLOG_MOD_NAME_LEN + 3];
  // Tested when a line is logged; a line stopped here takes neither a buffer nor a queue entry.
  uint32_t logSeverity;
  // Tested again when the line is printed, so a change also affects lines already queued.
  uint32_t printSeverity;
  uint8_t fields;
  uint32_t autoEndOfLine;
};

// Entry 0 is the fallback for handles that name no module; registered modules occupy 1 to
// numModules, hence the extra element.
struct ModVars {
  BOS_MUTEX mutex;
  ModEntry mods[BLOG_MAX_MODULES + 1];
  unsigned int numModules;
  uint32_t defaultLogSeverity;
  uint32_t defaultPrintSeverity;
  uint8_t defaultFields;
};

// A queued line. It holds pointers, not text: a constant format and func must stay valid until the
// entry is printed, and a pool buffer can be refilled before then if the pool runs out.
struct LogEntry {
  BLOG_TIMESTAMP stamp;
  uint32_t module;
  uint32_t severity;
  const char* text;  // a constant format, or a string-pool buffer
  uint32_t args[3];
  uint32_t isConst;
  uint32_t fields;  // 0: print without any optional field
  const char* func;
};

// Buffers are handed out in a circle through next; inUse only tells when the circle has caught up
// with unprinted lines. overflowReported limits the notice to one until the print task or
// blogPurge clears it.
struct StrVars {
  BOS_MUTEX mutex;
  char buffers[BLOG_NUM_STRINGS][BLOG_STRING_SIZE];
  unsigned int next;
  unsigned int inUse;
  bool overflowReported;
};

// writeCount and readCount run freely and are masked only to index entries. Their unsigned
// difference is the number of pending entries, and it stays right when the counters wrap.
struct QVars {
  BOS_MUTEX mutex;
  BOS_SEM sem;
  LogEntry entries[BLOG_MAX_QUEUE];
  uint32_t maxQSize;
  uint32_t writeCount;
  uint32_t readCount;
  bool overflowReported;
  unsigned long dropped;
};

struct PrintCB {
  BLOG_PRINT_CB fn;
  BOS_BOOL enabled;
};

// Slots 0 to count - 1 are filled, in order of registration. Slot 0 is special to blogPurge, which
// calls it even when it is disabled.
struct PrintCBVars {
  BOS_MUTEX mutex;
  PrintCB cbs[BLOG_MAX_PRINT_CBS];
  int count;
};

ModVars modVars;
StrVars strVars;
QVars qVars;
PrintCBVars printCBVars;
BLOG_TIMESTAMP_CB getTimeCB = nullptr;
BOS_BOOL logInitialized = BOS_FALSE;
BLOG_MOD_HANDLE gRawHandle = 0;
BOS_TASK_ID gPrintTask = 0;
// Completed as the print task's last act; blogTerm waits for it before destroying the mutexes.
struct completion gPrintTaskEnded;
// Lines given up because a mutex could not be had or the caller was in interrupt context. Atomic,
// since it is raised exactly where no mutex is held.
std::atomic<unsigned long> gDroppedLines{0};

// Masking replaces a modulo, which needs a power of two; it also keeps slots consecutive when the
// 32-bit counters wrap.
constexpr uint32_t kQueueMask = BLOG_MAX_QUEUE - 1;
static_assert((BLOG_MAX_QUEUE & kQueueMask) == 0, "the queue size is a power of two");
constexpr unsigned long kBatchPeriodMs = 500;
constexpr int kPrintTaskStack = 0x1000;
constexpr size_t kHexTextMax = 199;

const char kPoolNotice[] = "BLOG: NO FREE STRING BUFFERS - OVERWRITING OLD LOGS";
const char kQueueNotice[] = "BLOG:  LOG QUEUE IS FULL - OVERWRITING OLD LOGS";

// Takes a logger mutex. A thread being stopped (its take interrupted) or a
// caller in interrupt context gets false and its line is dropped; any other
// failure is a consistency fault.
bool Lock(BOS_MUTEX* m) {
  if (in_interrupt()) return false;
  BOS_STATUS status = bosMutexAcquire(m);
  if (status == BOS_STATUS_OK) return true;
  if (signal_pending(current) == 0) XCHG_ASSERT(status == BOS_STATUS_OK);
  return false;
}

void Unlock(BOS_MUTEX* m) {
  BOS_STATUS status = bosMutexRelease(m);
  XCHG_ASSERT(status == BOS_STATUS_OK);
}

// Call with modVars.mutex held, as the result refers into the table. The range is checked again at
// print time because blogClearModules may have run since the line was queued.
const ModEntry& EntryFor(BLOG_MOD_HANDLE h) {
  if (h >= 1 && h <= modVars.numModules) return modVars.mods[h];
  return modVars.mods[0];
}

// Knows single severities only. A combination of bits has no label and gives nullptr, on which
// FormatEntry raises an assertion and prints the line without a label.
const char* SeverityLabel(uint32_t severity) {
  switch (severity) {
    case BLOG_SEV_ALWAYS: return "";
    case BLOG_SEV_FATAL: return "FATAL ERROR: ";
    case BLOG_SEV_ERR: return "ERROR: ";
    case BLOG_SEV_WARN: return "WARNING: ";
    case BLOG_SEV_INIT: return "INIT: ";
    case BLOG_SEV_FNC: return "FUNC: ";
    case BLOG_SEV_INFO: return "INFO: ";
    case BLOG_SEV_USR1: return "USR1: ";
    case BLOG_SEV_USR2: return "USR2: ";
    case BLOG_SEV_USR3: return "USR3: ";
    case BLOG_SEV_USR4: return "USR4: ";
    case BLOG_SEV_USR5: return "USR5: ";
    case BLOG_SEV_USR6: return "USR6: ";
    case BLOG_SEV_USR7: return "USR7: ";
    case BLOG_SEV_USR8: return "USR8: ";
    default: return nullptr;
  }
}

// Every bit of severity must be in the mask: with mask 7, severity 4 passes and 8 does not.
// Severity 0 passes any mask, and is all that a mask of 0 lets through.
bool Passes(uint32_t severity, uint32_t mask) { return (severity & mask) == severity; }

// Whether the module's log mask lets severity through; module gets the
// entry index.
bool ModulePasses(BLOG_MOD_HANDLE h, uint32_t severity, uint32_t* module) {
  if (!Lock(&modVars.mutex)) {
    ++gDroppedLines;
    return false;
  }
  *module = (h >= 1 && h <= modVars.numModules) ? h : 0;
  bool passes = Passes(severity, modVars.mods[*module].logSeverity);
  Unlock(&modVars.mutex);
  return passes;
}

// With the queue mutex held.
void PutEntry(const LogEntry& e) {
  // When the queue is full this slot is also the oldest entry's, so the caller must advance
  // readCount as well.
  qVars.entries[qVars.writeCount & kQueueMask] = e;
  ++qVars.writeCount;
}

void addToQueue(const LogEntry& e) {
  if (!Lock(&qVars.mutex)) {
    ++gDroppedLines;
    return;
  }
  // Full: the new line displaces the oldest. With a queue of 8, writeCount 8 and readCount 0 give
  // 9 > 8; the first overflow puts the notice in slot 0 and the line in slot 1, leaving counts 10
  // and 2, still 8 pending, with 2 entries lost.
  if (qVars.writeCount - qVars.readCount + 1 > qVars.maxQSize) {
    if (!qVars.overflowReported) {
      qVars.overflowReported = true;
      LogEntry notice{};
      // Read before PutEntry, which overwrites this very slot. The notice thus carries the time of
      // the first lost line, although it is queued just ahead of the new one.
      notice.stamp = qVars.entries[qVars.readCount & kQueueMask].stamp;
      notice.module = 0;
      notice.severity = BLOG_SEV_ERR;
      notice.text = kQueueNotice;
      notice.isConst = 1;
      notice.fields = 1;
      PutEntry(notice);
      ++qVars.readCount;
      ++qVars.dropped;
    }
    PutEntry(e);
    ++qVars.readCount;
    ++qVars.dropped;
  } else {
    PutEntry(e);
  }
  Unlock(&qVars.mutex);
  // Given once per line while the print task takes one count per batch, so surplus counts are
  // normal; the task skips them when it finds nothing pending.
  bosSemGive(&qVars.sem);
}

// Formats on the caller's thread, because the arguments behind ap may be gone by the time the
// print task runs. The steps go from cheap to costly, and a line stopped by the mask is not
// counted as dropped.
void blogString(BLOG_MOD_HANDLE h, const char* func, uint32_t severity, bool withFields, const char* fmt,
                va_list ap) {
  if (!logInitialized) return;
  if (in_interrupt()) {
    ++gDroppedLines;
    return;
  }
  uint32_t module = 0;
  if (!ModulePasses(h, severity, &module)) return;

  LogEntry e{};
  // Stamped before waiting for the pool, so the time is that of the call rather than of the
  // queueing.
  getTimeCB(&e.stamp);
  e.module = module;
  e.severity = severity;
  e.isConst = 0;
  e.fields = withFields ? 1 : 0;
  e.func = func;

  if (!Lock(&strVars.mutex)) {
    ++gDroppedLines;
    return;
  }
  bool noticed = false;
  // With all buffers in use the line still takes the next one, overwriting the oldest text; the
  // queue entry that pointed there will then show the newer text.
  if (strVars.inUse < BLOG_NUM_STRINGS) {
    ++strVars.inUse;
  } else if (!strVars.overflowReported) {
    strVars.overflowReported = true;
    noticed = true;
  }
  char* buf = strVars.buffers[strVars.next];
  std::vsnprintf(buf, BLOG_STRING_SIZE, fmt, ap);
  strVars.next = (strVars.next + 1) % BLOG_NUM_STRINGS;
  Unlock(&strVars.mutex);
  e.text = buf;

  // Queued only after strVars.mutex is released. blogPurge takes that mutex while holding
  // qVars.mutex, so taking them in the opposite order here could deadlock.
  if (noticed) {
    LogEntry notice{};
    notice.stamp = e.stamp;
    notice.module = 0;
    notice.severity = BLOG_SEV_ERR;
    notice.text = kPoolNotice;
    notice.isConst = 1;
    notice.fields = 1;
    addToQueue(notice);
  }
  addToQueue(e);
}

// Appends to a line of at most BLOG_LINE_MAX characters.
struct Line {
  char text[BLOG_LINE_MAX + 1];
  size_t len = 0;
  void Add(const char* fmt, ...) BLOG_PRINTF(2, 3) {
    // A full line ignores further text. Below, vsnprintf returns the length it wanted, not what it
    // wrote, so len is clamped to keep text + len inside the array.
    if (len >= BLOG_LINE_MAX) return;
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(text + len, BLOG_LINE_MAX + 1 - len, fmt, ap);
    va_end(ap);
    if (n > 0) len = std::min(len + static_cast<size_t>(n), static_cast<size_t>(BLOG_LINE_MAX));
  }
};

// Formats e into line; false when its print mask stops it.
bool FormatEntry(const LogEntry& e, bool immediate, Line& line) {
  ModEntry mod{};
  if (!Lock(&modVars.mutex)) return false;
  // Copied, so that the mutex is not held while formatting.
  mod = EntryFor(e.module);
  Unlock(&modVars.mutex);
  // An immediate print, from blogPurge, overrides the module's print mask and field choice; a line
  // logged without fields stays bare even then.
  uint32_t mask = immediate ? BLOG_SEV_ALL : mod.printSeverity;
  uint8_t fields = immediate ? BLOG_FLD_ALL : mod.fields;
  if (e.fields == 0) fields = 0;
  if (!Passes(e.severity, mask)) return false;

  // Makes the line a valid empty string, since text starts uninitialised and may receive no Add.
  line.text[0] = '\0';
  if ((fields & BLOG_FLD_TIMESTAMP) != 0) {
    uint32_t ms = e.stamp.ms;
    // Hours, minutes, seconds, milliseconds, microseconds: ms 3723004 with us 0 prints as "
    // 1:02:03.004000 ".
    line.Add("%4d:%02d:%02d.%03d%03d ", static_cast<int>(ms / 3600000), static_cast<int>(ms % 3600000 / 60000),
             static_cast<int>(ms % 60000 / 1000), static_cast<int>(ms % 1000), static_cast<int>(e.stamp.us));
  }
  if ((fields & BLOG_FLD_FUNCNAME) != 0 && e.func != nullptr) line.Add("%s: ", e.func);
  if ((fields & BLOG_FLD_MODNAME) != 0) line.Add("(%s) ", mod.name);
  if ((fields & BLOG_FLD_SEVERITY) != 0) {
    const char* label = SeverityLabel(e.severity);
    if (label == nullptr) {
      xchgAssertFailed("BOS_FALSE", __FILE__, __LINE__);
    } else {
      line.Add("%s", label);
    }
  }
  if (e.isConst != 0) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The three words are passed whatever the format uses; printf ignores surplus arguments. The
    // format may therefore have at most three conversions, each taking a 32-bit value.
    line.Add(e.text, e.args[0], e.args[1], e.args[2]);
#pragma GCC diagnostic pop
  } else {
    // The pool buffer may be reused by a logging thread meanwhile.
    char text[BLOG_STRING_SIZE];
    if (Lock(&strVars.mutex)) {
      // The whole buffer is copied under the pool mutex and then terminated by force. Printing it
      // through "%s" keeps percent signs in the message from being read as conversions.
      std::memcpy(text, e.text, sizeof text);
      Unlock(&strVars.mutex);
      text[BLOG_STRING_SIZE - 1] = '\0';
      line.Add("%s", text);
    }
  }
  if (mod.autoEndOfLine != 0) line.Add("\n");
  return true;
}

// Callbacks run with printCBVars.mutex held, and under blogPurge with qVars.mutex too, so a
// callback must not call back into logger functions that take these.
void printSingleLog(const LogEntry& e, bool immediate) {
  Line line;
  if (!FormatEntry(e, immediate, line)) return;
  if (!Lock(&printCBVars.mutex)) return;
  int first = 0;
  // The first callback is called regardless of its enabled flag, so a purge has an output even
  // when printing is switched off; the loop then skips it to avoid printing twice.
  if (immediate && printCBVars.count > 0) {
    printCBVars.cbs[0].fn(line.text, static_cast<int>(line.len));
    first = 1;
  }
  for (int i = first; i < printCBVars.count; ++i) {
    if (printCBVars.cbs[i].enabled != BOS_FALSE) printCBVars.cbs[i].fn(line.text, static_cast<int>(line.len));
  }
  Unlock(&printCBVars.mutex);
}

bool AnyCallbackEnabled() {
  if (!Lock(&printCBVars.mutex)) return false;
  bool any = false;
  for (int i = 0; i < printCBVars.count; ++i) any = any || printCBVars.cbs[i].enabled != BOS_FALSE;
  Unlock(&printCBVars.mutex);
  return any;
}

// Prints in batches until a take, lock or sleep fails, which is how stopping the task ends the
// loop.
void printQTask(BOS_TASK_ARG arg) {
  (void)arg;
  for (;;) {
    if (bosSemTake(&qVars.sem) != BOS_STATUS_OK) break;
    if (!Lock(&qVars.mutex)) break;
    // Fixes the batch size now: lines arriving while it prints wait for a later batch, so steady
    // logging cannot keep the loop from its sleep.
    uint32_t pending = qVars.writeCount - qVars.readCount;
    Unlock(&qVars.mutex);
    if (pending == 0) continue;
    // Without an enabled callback the lines stay queued instead of being consumed, and can still
    // be printed once one is enabled.
    if (AnyCallbackEnabled()) {
      unsigned int pooled = 0;
      for (uint32_t i = 0; i < pending; ++i) {
        if (!Lock(&qVars.mutex)) break;
        // The queue can shrink below the batch size, as blogPurge may empty it between two
        // entries.
        if (qVars.writeCount == qVars.readCount) {
          Unlock(&qVars.mutex);
          break;
        }
        // Copied and released before printing, so loggers are not held up by a slow callback and
        // the slot may be reused.
        LogEntry e = qVars.entries[qVars.readCount & kQueueMask];
        ++qVars.readCount;
        Unlock(&qVars.mutex);
        printSingleLog(e, false);
        if (e.isConst == 0) ++pooled;
      }
      if (Lock(&qVars.mutex)) {
        qVars.overflowReported = false;
        Unlock(&qVars.mutex);
      }
      if (Lock(&strVars.mutex)) {
        // Returns this batch's buffers to the count. The floor at 0 is needed because blogPurge
        // may have reset inUse during the batch, and an unsigned subtraction would wrap. Clearing
        // the flag lets the next shortage be reported.
        strVars.inUse = pooled >= strVars.inUse ? 0 : strVars.inUse - pooled;
        strVars.overflowReported = false;
        Unlock(&strVars.mutex);
      }
    }
    // At least this long passes between batches, which limits how often the low-priority task
    // prints.
    if (bosSleep(kBatchPeriodMs) != BOS_STATUS_OK) break;
  }
  complete(&gPrintTaskEnded);
}

void StrLine(BLOG_MOD_HANDLE h, const char* func, uint32_t severity, bool fields, const char* fmt, va_list ap) {
  blogString(h, func, severity, fields, fmt, ap);
}

}  // namespace

int blogDefaultPrintCallback(const char* text, int length) {
  // The text goes through "%s" because a logged line may itself contain percent signs.
  printk("%s", text);
  return length;
}

void blogDefaultTimeStampCallback(BLOG_TIMESTAMP* stamp) {
  BOS_TIME_MS ms = 0;
  bosTimeGetMs(&ms);
  // Keeps the low 32 bits, so the printed time starts over after 2^32 ms, about 49.7 days.
  stamp->ms = static_cast<uint32_t>(ms);
  stamp->us = 0;
  stamp->spare = 0;
}

// A repeated call returns true and ignores its arguments. False means the print task could not be
// created; the logger is then still initialised, lines queue up, and blogPurge can print them.
BOS_BOOL blogInit(BLOG_PRINT_CB printCB, BLOG_TIMESTAMP_CB timeCB) {
  if (logInitialized) return BOS_TRUE;
  if (printCB == nullptr) printCB = blogDefaultPrintCallback;
  if (timeCB == nullptr) timeCB = blogDefaultTimeStampCallback;
  BOS_STATUS status = bosMutexCreate("blogStrVars", &strVars.mutex);
  XCHG_ASSERT(status == BOS_STATUS_OK);
  status = bosMutexCreate("blogQVars", &qVars.mutex);
  XCHG_ASSERT(status == BOS_STATUS_OK);
  status = bosSemCreate("blogQVars", 0, BLOG_MAX_QUEUE, &qVars.sem);
  XCHG_ASSERT(status == BOS_STATUS_OK);
  qVars.maxQSize = BLOG_MAX_QUEUE;
  qVars.writeCount = qVars.readCount = 0;
  qVars.overflowReported = false;
  qVars.dropped = 0;
  strVars.next = strVars.inUse = 0;
  strVars.overflowReported = false;
  status = bosMutexCreate("blogModVars", &modVars.mutex);
  XCHG_ASSERT(status == BOS_STATUS_OK);
  status = bosMutexCreate("blogPrintCBVars", &printCBVars.mutex);
  XCHG_ASSERT(status == BOS_STATUS_OK);

  // Entry 0 lets everything through, so a line logged with an unknown handle still appears, under
  // a blank name.
  modVars.numModules = 0;
  std::memset(modVars.mods, 0, sizeof modVars.mods);
  std::snprintf(modVars.mods[0].name, sizeof modVars.mods[0].name, "     ");
  modVars.mods[0].logSeverity = BLOG_SEV_ALL;
  modVars.mods[0].printSeverity = BLOG_SEV_ALL;
  modVars.mods[0].fields = BLOG_FLD_ALL;
  modVars.mods[0].autoEndOfLine = 0;
  // Must be set before logInitialized, since the logging calls use getTimeCB without testing it.
  getTimeCB = timeCB;
  gDroppedLines = 0;
  logInitialized = BOS_TRUE;
  printCBVars.cbs[0] = PrintCB{printCB, BOS_TRUE};
  printCBVars.count = 1;
  modVars.defaultLogSeverity = 7;
  modVars.defaultPrintSeverity = 7;
  modVars.defaultFields = BLOG_FLD_ALL;

  // Needs logInitialized already set, or blogAddModule would return 0. As the first module it gets
  // handle 1; its masks of 0 let only severity 0 through.
  gRawHandle = blogAddModule("RAW", 0, 0, 0);

  // Prepared before the task exists, since the task may end and complete it at once.
  init_completion(&gPrintTaskEnded);
  if (bosTaskCreate("blog", kPrintTaskStack, BOS_TASK_CLASS_LOWEST, printQTask, nullptr, &gPrintTask) !=
      BOS_STATUS_OK) {
    gPrintTask = 0;
    return BOS_FALSE;
  }
  return BOS_TRUE;
}

// Lines still queued are discarded; call blogPurge first to have them printed.
void blogTerm() {
  XCHG_ASSERT(logInitialized);
  if (!logInitialized) return;
  // Cleared first, so that new logging calls return early while the rest is taken down.
  logInitialized = BOS_FALSE;
  if (gPrintTask != 0) {
    bosTaskDestroy(&gPrintTask);
    // The task may still be inside a batch, using the mutexes and the semaphore destroyed below.
    wait_for_completion(&gPrintTaskEnded);
  }
  qVars.writeCount = qVars.readCount = 0;
  strVars.inUse = strVars.next = 0;
  bosSemDestroy(&qVars.sem);
  bosMutexDestroy(&qVars.mutex);
  bosMutexDestroy(&strVars.mutex);
  modVars.numModules = 0;
  printCBVars.count = 0;
  bosMutexDestroy(&modVars.mutex);
  bosMutexDestroy(&printCBVars.mutex);
}

// Returns a handle from 1 up, or 0 when the table is full or the logger is not running; logging
// with 0 falls back to entry 0. Names are not compared, so adding one twice gives two modules. A
// name is cut to BLOG_MOD_NAME_LEN characters, and null becomes empty.
BLOG_MOD_HANDLE blogAddModule(const char* name, uint32_t logSeverity, uint32_t printSeverity, uint8_t fields) {
  XCHG_ASSERT(logInitialized);
  if (!logInitialized || !Lock(&modVars.mutex)) return 0;
  BLOG_MOD_HANDLE h = 0;
  if (modVars.numModules < BLOG_MAX_MODULES) {
    h = ++modVars.numModules;
    ModEntry& m = modVars.mods[h];
    std::memset(&m, 0, sizeof m);
    std::snprintf(m.name, BLOG_MOD_NAME_LEN + 1, "%s", name != nullptr ? name : "");
    m.logSeverity = logSeverity;
    m.printSeverity = printSeverity;
    m.fields = fields;
    m.autoEndOfLine = 0;
  }
  Unlock(&modVars.mutex);
  return h;
}

// Takes the defaults as they are now; changing them later leaves existing modules as they were.
BLOG_MOD_HANDLE blogAddDefaultModule(const char* name) {
  XCHG_ASSERT(logInitialized);
  return blogAddModule(name, modVars.defaultLogSeverity, modVars.defaultPrintSeverity, modVars.defaultFields);
}

void blogRemoveModule(BLOG_MOD_HANDLE handle) {
  (void)handle;
  XCHG_ASSERT(0);
}

// Each of the three settings may be its KEEP value to stay unchanged, which is why they are passed
// as int. Returns false for a handle that names no module.
BOS_BOOL blogSetModule(BLOG_MOD_HANDLE handle, int logSeverity, int printSeverity, int fields) {
  XCHG_ASSERT(logInitialized);
  if (!logInitialized || !Lock(&modVars.mutex)) return BOS_FALSE;
  BOS_BOOL ok = BOS_TRUE;
  auto apply = [&](ModEntry& m) {
    if (logSeverity != BLOG_KEEP_SEVERITY) m.logSeverity = static_cast<uint32_t>(logSeverity);
    if (printSeverity != BLOG_KEEP_SEVERITY) m.printSeverity = static_cast<uint32_t>(printSeverity);
    if (fields != BLOG_KEEP_FIELDS) m.fields = static_cast<uint8_t>(fields);
  };
  if (handle == BLOG_ALL_MODULES) {
    // Starts at 1: the fallback entry keeps its settings, while the RAW module is changed with the
    // others.
    for (unsigned int i = 1; i <= modVars.numModules; ++i) apply(modVars.mods[i]);
  } else if (handle >= 1 && handle <= modVars.numModules) {
    apply(modVars.mods[handle]);
  } else {
    ok = BOS_FALSE;
  }
  Unlock(&modVars.mutex);
  return ok;
}

// Null outputs are skipped. The name buffer needs room for BLOG_MOD_NAME_LEN + 1 characters, and
// nothing is written when false is returned.
BOS_BOOL blogGetModule(BLOG_MOD_HANDLE handle, char* name, uint32_t* logSeverity, uint32_t* printSeverity,
                       uint8_t* fields) {
  XCHG_ASSERT(logInitialized);
  if (!logInitialized || !Lock(&modVars.mutex)) return BOS_FALSE;
  BOS_BOOL ok = BOS_FALSE;
  if (handle >= 1 && handle <= modVars.numModules) {
    const ModEntry& m = modVars.mods[handle];
    if (name != nullptr) {
      const size_t n = strnlen(m.name, BLOG_MOD_NAME_LEN);
      std::memcpy(name, m.name, n);
      name[n] = '\0';
    }
    if (logSeverity != nullptr) *logSeverity = m.logSeverity;
    if (printSeverity != nullptr) *printSeverity = m.printSeverity;
    if (fields != nullptr) *fields = m.fields;
    ok = BOS_TRUE;
  }
  Unlock(&modVars.mutex);
  return ok;
}

void blogEnableAutoEndOfLine(BLOG_MOD_HANDLE moduleHandle, BOS_BOOL on) {
  XCHG_ASSERT(logInitialized);
  if (!logInitialized) return;
  // Handle 0 stands for the RAW module here, not for the fallback entry as it does in logging.
  if (moduleHandle == 0) moduleHandle = gRawHandle;
  XCHG_ASSERT_COND(moduleHandle, >=, 1);
  XCHG_ASSERT_COND(moduleHandle, <=, modVars.numModules);
  if (moduleHandle < 1 || moduleHandle > modVars.numModules || !Lock(&modVars.mutex)) return;
  modVars.mods[moduleHandle].autoEndOfLine = on != BOS_FALSE ? 1 : 0;
  Unlock(&modVars.mutex);
}

void blogSetDefaultFields(uint8_t fields) {
  XCHG_ASSERT(logInitialized);
  modVars.defaultFields = fields;
}

void blogSetDefaultLogSeverity(uint32_t severity) {
  XCHG_ASSERT(logInitialized);
  modVars.defaultLogSeverity = severity;
}

void blogSetDefaultPrintSeverity(uint32_t severity) {
  XCHG_ASSERT(logInitialized);
  modVars.defaultPrintSeverity = severity;
}

// Returns the slot index for blogEnablePrintCB. A failure returns 0, which is also the index of
// the callback installed by blogInit.
int blogAddPrintCB(BLOG_PRINT_CB cb, BOS_BOOL enabled) {
  XCHG_ASSERT(logInitialized);
  if (!logInitialized || cb == nullptr || !Lock(&printCBVars.mutex)) return 0;
  int index = 0;
  if (printCBVars.count < BLOG_MAX_PRINT_CBS) {
    index = printCBVars.count++;
    printCBVars.cbs[index] = PrintCB{cb, enabled};
  }
  Unlock(&printCBVars.mutex);
  return index;
}

BOS_BOOL blogEnablePrintCB(int index, BOS_BOOL on) {
  XCHG_ASSERT(logInitialized);
  if (!logInitialized || !Lock(&printCBVars.mutex)) return BOS_FALSE;
  BOS_BOOL ok = BOS_TRUE;
  if (index == BLOG_ALL_PRINT_CBS) {
    for (int i = 0; i < printCBVars.count; ++i) printCBVars.cbs[i].enabled = on;
  } else if (index >= 0 && index < printCBVars.count) {
    printCBVars.cbs[index].enabled = on;
  } else {
    ok = BOS_FALSE;
  }
  Unlock(&printCBVars.mutex);
  return ok;
}

// Lines logged afterwards stay in the queue until a callback is added, the oldest giving way when
// it fills.
void blogClearPrintCB() {
  XCHG_ASSERT(logInitialized);
  if (!logInitialized || !Lock(&printCBVars.mutex)) return;
  printCBVars.count = 0;
  Unlock(&printCBVars.mutex);
}

// Handles given out earlier fall back to entry 0, until newly added modules, numbered from 1
// again, take over their numbers.
void blogClearModules() {
  XCHG_ASSERT(logInitialized);
  if (!logInitialized || !Lock(&modVars.mutex)) return;
  modVars.numModules = 0;
  Unlock(&modVars.mutex);
}

// Returns the callback in force before the call; passing null only reads it.
BLOG_TIMESTAMP_CB blogSetTimeStampCallback(BLOG_TIMESTAMP_CB cb) {
  XCHG_ASSERT(logInitialized);
  BLOG_TIMESTAMP_CB old = getTimeCB;
  if (cb != nullptr) getTimeCB = cb;
  return old;
}

// Generates a variadic entry point with a fixed severity. The NoFields variants pass false, which
// makes FormatEntry print the message alone, whatever fields the module asks for.
#define BLOG_ENTRY(name, severity, fields)                             \
  void name(BLOG_MOD_HANDLE h, const char* func, const char* fmt, ...) { \
    XCHG_ASSERT(logInitialized);                                       \
    va_list ap;                                                        \
    va_start(ap, fmt);                                                 \
    StrLine(h, func, severity, fields, fmt, ap);                       \
    va_end(ap);                                                        \
  }

BLOG_ENTRY(blogStrFatalErrFunc, BLOG_SEV_FATAL, true)
BLOG_ENTRY(blogStrErrFunc, BLOG_SEV_ERR, true)
BLOG_ENTRY(blogStrWarnFunc, BLOG_SEV_WARN, true)
BLOG_ENTRY(blogStrInitFunc, BLOG_SEV_INIT, true)
BLOG_ENTRY(blogStrFncFunc, BLOG_SEV_FNC, true)
BLOG_ENTRY(blogStrInfoFunc, BLOG_SEV_INFO, true)
BLOG_ENTRY(blogStrAlwaysFunc, BLOG_SEV_ALWAYS, true)
BLOG_ENTRY(blogStrFatalErrNoFieldsFunc, BLOG_SEV_FATAL, false)
BLOG_ENTRY(blogStrErrNoFieldsFunc, BLOG_SEV_ERR, false)
BLOG_ENTRY(blogStrWarnNoFieldsFunc, BLOG_SEV_WARN, false)
BLOG_ENTRY(blogStrInitNoFieldsFunc, BLOG_SEV_INIT, false)
BLOG_ENTRY(blogStrFncNoFieldsFunc, BLOG_SEV_FNC, false)
BLOG_ENTRY(blogStrInfoNoFieldsFunc, BLOG_SEV_INFO, false)
BLOG_ENTRY(blogStrAlwaysNoFieldsFunc, BLOG_SEV_ALWAYS, false)

void blogStrUsrFunc(BLOG_MOD_HANDLE h, const char* func, uint32_t severity, const char* fmt, ...) {
  XCHG_ASSERT(logInitialized);
  va_list ap;
  va_start(ap, fmt);
  StrLine(h, func, severity, true, fmt, ap);
  va_end(ap);
}

void blogStrUsrNoFieldsFunc(BLOG_MOD_HANDLE h, const char* func, uint32_t severity, const char* fmt, ...) {
  XCHG_ASSERT(logInitialized);
  va_list ap;
  va_start(ap, fmt);
  StrLine(h, func, severity, false, fmt, ap);
  va_end(ap);
}

void blogStrRawFunc(const char* fmt, ...) {
  XCHG_ASSERT(logInitialized);
  va_list ap;
  va_start(ap, fmt);
  StrLine(gRawHandle, nullptr, BLOG_SEV_ALWAYS, false, fmt, ap);
  va_end(ap);
}

// Avoids formatting and the string pool: only the pointer and three words are queued, so fmt must
// be a string that outlives the entry, and is expanded by FormatEntry when printed.
void blogConstString(BLOG_MOD_HANDLE h, const char* func, uint32_t severity, const char* fmt, uint32_t arg1,
                     uint32_t arg2, uint32_t arg3) {
  XCHG_ASSERT(logInitialized);
  if (!logInitialized) return;
  if (in_interrupt()) {
    ++gDroppedLines;
    return;
  }
  uint32_t module = 0;
  if (!ModulePasses(h, severity, &module)) return;
  LogEntry e{};
  getTimeCB(&e.stamp);
  e.module = module;
  e.severity = severity;
  e.text = fmt;
  e.args[0] = arg1;
  e.args[1] = arg2;
  e.args[2] = arg3;
  e.isConst = 1;
  e.fields = 1;
  e.func = func;
  addToQueue(e);
}

// Logs one raw message of rows of 16 bytes, in hex groups of four and then as characters. The
// bytes 41 42 0a give "41 42 0a  | AB.". A full row takes 8 + 48 + 3 + 16 + 1 = 76 characters, so
// 32 bytes (152) fit in the 199, while 33 bytes need 213 and are cut.
void blogHexBufferFunc(const void* buffer, size_t length) {
  XCHG_ASSERT(logInitialized);
  if (!logInitialized || buffer == nullptr) return;
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  char text[kHexTextMax + 1];
  size_t len = 0;
  auto add = [&](const char* s) {
    while (*s != '\0' && len < kHexTextMax) text[len++] = *s++;
  };
  char chars[17];
  size_t row = 0;
  for (size_t i = 0; i < length; ++i) {
    // Two spaces open each group of four, except the first in a dump of up to 8 bytes, which
    // starts at the margin.
    if (i % 4 == 0 && !(i == 0 && length <= 8)) add("  ");
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x ", bytes[i]);
    add(hex);
    chars[row++] = (bytes[i] >= 0x20 && bytes[i] <= 0x7E) ? static_cast<char>(bytes[i]) : '.';
    if (row == 16) {
      chars[row] = '\0';
      add(" | ");
      add(chars);
      add("\n");
      row = 0;
    }
  }
  if (row != 0) {
    // Pads the last row with blanks as wide as the missing hex, so its characters line up with the
    // rows above; a single-row dump has nothing to line up with.
    if (length > 16) {
      for (size_t j = row; j < 16; ++j) {
        if (j % 4 == 0) add("  ");
        add("   ");
      }
    }
    chars[row] = '\0';
    add(" | ");
    add(chars);
    add("\n");
  }
  text[len] = '\0';
  if (len >= kHexTextMax) {
    blogStrRawFunc("WARNING: Hex buffer truncated!\n");
    // Replaces the last character kept, so a truncated dump still ends its line.
    text[len - 1] = '\n';
  }
  blogStrRawFunc("%s", text);
}

void blogPrintCBStats() {
  XCHG_ASSERT(logInitialized);
  if (!logInitialized || !Lock(&printCBVars.mutex)) return;
  PrintCB cbs[BLOG_MAX_PRINT_CBS];
  int count = printCBVars.count;
  // A snapshot, so the mutex is not held while the lines below are logged.
  std::memcpy(cbs, printCBVars.cbs, sizeof cbs);
  Unlock(&printCBVars.mutex);
  blogStrRawFunc("BLOG: Registered Print Callbacks:");
  for (int i = 0; i < count; ++i) blogStrRawFunc("BLOG: CB #%d, isEnabled=%d", i, cbs[i].enabled);
}

void blogPrintModules() {
  XCHG_ASSERT(logInitialized);
  if (!logInitialized || !Lock(&modVars.mutex)) return;
  ModEntry mods[BLOG_MAX_MODULES + 1];
  unsigned int count = modVars.numModules;
  // The copy is needed because blogStrRawFunc takes modVars.mutex itself, in ModulePasses.
  std::memcpy(mods, modVars.mods, sizeof mods);
  Unlock(&modVars.mutex);
  blogStrRawFunc("BLOG: Registered Modules:");
  // Includes entry 0, the fallback, so one more line than the number of modules is logged.
  for (unsigned int i = 0; i <= count; ++i) {
    blogStrRawFunc("BLOG: (%d) %s: logSev=0x%x, printSev=0x%x, disp=0x%x", static_cast<int>(i), mods[i].name,
                   mods[i].logSeverity, mods[i].printSeverity, static_cast<unsigned>(mods[i].fields));
  }
}

// Prints everything pending before returning, regardless of print masks. qVars.mutex is held
// throughout, so threads that log meanwhile wait until the purge is done.
void blogPurge() {
  XCHG_ASSERT(logInitialized);
  if (!logInitialized || !Lock(&qVars.mutex)) return;
  while (qVars.readCount != qVars.writeCount) {
    LogEntry e = qVars.entries[qVars.readCount & kQueueMask];
    ++qVars.readCount;
    printSingleLog(e, true);
  }
  qVars.writeCount = qVars.readCount = 0;
  qVars.overflowReported = false;
  // With the queue empty no entry refers to the pool any more, so it starts again from the first
  // buffer.
  if (Lock(&strVars.mutex)) {
    strVars.next = strVars.inUse = 0;
    strVars.overflowReported = false;
    Unlock(&strVars.mutex);
  }
  Unlock(&qVars.mutex);
}

// Counts queue entries overwritten before being printed, since blogInit; blogPurge does not reset
// it. Lines that never reached the queue are in blogDroppedLineCount instead.
unsigned long blogQueueOverflowCount() {
  if (!logInitialized || !Lock(&qVars.mutex)) return 0;
  unsigned long n = qVars.dropped;
  Unlock(&qVars.mutex);
  return n;
}

unsigned long blogDroppedLineCount() { return gDroppedLines.load(); }
