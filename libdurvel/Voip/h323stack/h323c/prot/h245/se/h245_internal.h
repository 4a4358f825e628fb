// What the entity files share: the transition atom, the tables, the common
// actions and the helpers every action uses.
#pragma once

#include "libdurvel/Voip/h323stack/h323c/prot/h245/se/em_h245.h"

struct EmH245Atom;
typedef uint32_t (*EmH245ActionFn)(const EmH245Atom* atom, _EmH245Context* h245, _EmH245SEContext* se,
                                   _EmH245Msg* msg, const EmH245UserServices* services, uintptr_t timerArg,
                                   EmH245SEResult* result, uint32_t passThrough);

inline constexpr int32_t kKeepState = -1, kActionSetsState = -2;

struct EmH245Atom {
  EmH245ActionFn FnAction;
  int32_t nextState;
  const char* actionName;
  const char* stimulusName;
};

struct EmH245SETypeInfo {
  const EmH245Atom* table;
  int32_t states;
  int32_t stimuli;
  int32_t base;
  uint32_t entity;  // number in logs and result codes
  const char* noopText;
  const char* invalidText;
};

extern const EmH245SETypeInfo kH245SETypes[EM_H245_SE_TYPES];
extern EmH245UserServices S_H245UserServices;

extern const EmH245Atom emH245OCESESM[], emH245ICESESM[], emH245MSDSESM[], emH245OLCSESM[], emH245ILCSESM[],
    emH245IBLCSESM[], emH245OCLCSESM[], emH245ICLCSESM[], emH245IMRSESM[], emH245OMRSESM[], emH245RTDSESM[],
    emH245IMLSESM[], emH245OMLSESM[];

// Logs under facility 5 with the entity number and the entity's log context.
#define H245_LOG(entity, level, se, ...)                                                        \
  EM_TRACE(EM_FACILITY_H245, (entity), (level), reinterpret_cast<EmLogHandle>((se) ? (se)->logContext : 0), \
           "em_h245", __VA_ARGS__)

// The state update an atom asks for.
inline void ApplyAtom(const EmH245Atom* atom, _EmH245SEContext* se) {
  if (atom->nextState >= 0) {
    se->previousState = se->currentState;
    se->currentState = atom->nextState;
  }
}
inline void GoTo(_EmH245SEContext* se, int32_t state) {
  se->previousState = se->currentState;
  se->currentState = state;
}

inline EmH245Message* Out(EmH245SEResult* r) { return r->outMsg ? r->outMsg->value : nullptr; }
inline const EmH245Message* In(_EmH245Msg* m) { return m ? m->value : nullptr; }

inline void Report(EmH245SEResult* r, int32_t indication) {
  r->flags |= EM_H245_RESULT_INDICATION;
  r->indication = indication;
}
inline void ReportError(EmH245SEResult* r, int32_t error) {
  r->flags |= EM_H245_RESULT_ERROR;
  r->error = error;
}

// The common actions of every table.
uint32_t EmH245ActionNoop(const EmH245Atom*, _EmH245Context*, _EmH245SEContext*, _EmH245Msg*,
                          const EmH245UserServices*, uintptr_t, EmH245SEResult*, uint32_t);
uint32_t EmH245ActionInvalid(const EmH245Atom*, _EmH245Context*, _EmH245SEContext*, _EmH245Msg*,
                             const EmH245UserServices*, uintptr_t, EmH245SEResult*, uint32_t);

// The arguments every action checks: 0, or the entity's null-argument code.
uint32_t CheckAction(const EmH245Atom* atom, _EmH245SEContext* se, EmH245SEResult* result, uint32_t entity);

// Stops a running timer; a timer that has fired is cleared without a call.
uint32_t StopIfRunning(_EmH245Context* h245, _EmH245SEContext* se, const EmH245UserServices* services,
                       uintptr_t timerArg);
void TimerFired(_EmH245SEContext* se);

#define H245_ACTION(name)                                                                              \
  uint32_t name(const EmH245Atom* atom, _EmH245Context* h245, _EmH245SEContext* se, _EmH245Msg* msg, \
                const EmH245UserServices* services, uintptr_t timerArg, EmH245SEResult* result,         \
                uint32_t passThrough)
