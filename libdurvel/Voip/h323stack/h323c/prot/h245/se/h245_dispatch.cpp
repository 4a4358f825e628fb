// The H.245 context, the message-to-stimulus maps, routing of received
// messages, the channel pool, entity timers, dispatch and the common
// actions.
#include <cstring>

#include "libdurvel/Voip/h323stack/h323c/prot/h245/se/h245_internal.h"

// Fallback callbacks for callers that pass null services. Zero-initialised, so until
// EmH245InitLibrary fills it the function pointers are null and EmH245SEStartTimer answers
// EM_H245_E_INVALID_PARAM.
EmH245UserServices S_H245UserServices{};

// Indexed directly by seType, so the row order must agree with the EM_H245_SE_ constants and with
// the names in TypeName. The last two rows, for the bidirectional channel entities, repeat the
// number base and entity number of the OLCSE and ILCSE rows. That sharing lets EmH245MapToSEType
// switch a message from ILCSE to IBLCSE while EmH245ProcMessage still dispatches the ILCSE
// stimulus: the offset from the base comes out the same.
const EmH245SETypeInfo kH245SETypes[EM_H245_SE_TYPES] = {
    {emH245OCESESM, 2, 5, 200, 1, "OCESEActionNoop:No operation for stimulus %s received in state %d",
     "OCESEActionInvalidStim:Invalid stimulus %s received in state %d"},
    {emH245ICESESM, 2, 5, 250, 2, "ICESEActionNoop: No operation for stimulus %s received in state %d",
     "ICESEActionInvalidStim: Invalid stimulus %s received in state %d"},
    {emH245MSDSESM, 3, 7, 50, 3, "MSDSEActionNoop: No operation for stimulus %s received in state %d\n",
     "MSDSEActionInvalidStim: Invalid stimulus %s received in state %d\n"},
    {emH245OLCSESM, 4, 7, 100, 4, "OLCSEActionNoop: No operation for stimulus %s in state %d (Context type %d)\n",
     "OLCSEActionInvalidStim: Invalid stimulus %s in state %d (Context type %d)\n"},
    {emH245ILCSESM, 4, 7, 150, 5, "ILCSEActionNoop: No operation for stimulus %s in state %d (Context type %d)\n",
     "ILCSEActionInvalidStim: Invalid stimulus %s in state %d (Context type %d)\n"},
    {emH245OCLCSESM, 2, 5, 300, 6, "OCLCSEActionNoop: No operation for stimulus %s received in state %d",
     "OCLCSEActionInvalidStim: Invalid stimulus %s received in state %d"},
    {emH245ICLCSESM, 2, 5, 350, 7, "ICLCSEActionNoop: No operation for stimulus %s received in state %d",
     "ICLCSEActionInvalidStim: Invalid stimulus %s received in state %d"},
    {emH245IMRSESM, 2, 5, 450, 8, "IMRSEActionNoop: No operation for stimulus %s received in state %d",
     "IMRSEActionInvalidStim: Invalid stimulus %s received in state %d"},
    {emH245OMRSESM, 2, 5, 400, 9, "OMRSEActionNoop: No operation for stimulus %s received in state %d",
     "OMRSEActionInvalidStim: Invalid stimulus %s received in state %d"},
    {emH245RTDSESM, 2, 5, 500, 10, "RTDSEActionNoop: No operation for stimulus %s received in state %d",
     "RTDSEActionInvalidStim: Invalid stimulus %s received in state %d"},
    {emH245IMLSESM, 3, 5, 600, 11, "IMLSEActionNoop: No operation for stimulus %s received in state %d",
     "IMLSEActionInvalidStim: Invalid stimulus %s received in state %d"},
    {emH245OMLSESM, 3, 6, 550, 12, "OMLSEActionNoop: No operation for stimulus %s received in state %d",
     "OMLSEActionInvalidStim: Invalid stimulus %s received in state %d"},
    {emH245OLCSESM, 4, 7, 100, 4, "OLCSEActionNoop: No operation for stimulus %s in state %d (Context type %d)\n",
     "OLCSEActionInvalidStim: Invalid stimulus %s in state %d (Context type %d)\n"},
    {emH245IBLCSESM, 4, 7, 150, 5, "ILCSEActionNoop: No operation for stimulus %s in state %d (Context type %d)\n",
     "ILCSEActionInvalidStim: Invalid stimulus %s in state %d (Context type %d)\n"},
};

namespace {

// Where a received message goes: the entity type that handles it and the stimulus it raises there.
struct MapEntry {
  int32_t seType;
  int32_t stimulus;
};
// Marks an alternative that no entity handles. S_GetStimInfo tests seType against -1, so a real
// entry must never use that value.
constexpr MapEntry kNone{-1, -1};

// Indexed by the inner alternative, from 1.
constexpr MapEntry requestMsg2Stim[14] = {kNone,
                                          kNone,
                                          {EM_H245_SE_MSDSE, EM_H245_MSDSE_STIM_MSD},
                                          {EM_H245_SE_ICESE, EM_H245_ICESE_STIM_TCS},
                                          {EM_H245_SE_ILCSE, EM_H245_ILCSE_STIM_OLC},
                                          {EM_H245_SE_ILCSE, EM_H245_ILCSE_STIM_CLC},
                                          {EM_H245_SE_ICLCSE, EM_H245_ICLCSE_STIM_RCC},
                                          kNone,
                                          kNone,
                                          {EM_H245_SE_IMRSE, EM_H245_IMRSE_STIM_RM},
                                          {EM_H245_SE_RTDSE, EM_H245_RTDSE_STIM_RTD_REQ},
                                          {EM_H245_SE_IMLSE, EM_H245_IMLSE_STIM_ML_REQ},
                                          kNone,
                                          kNone};
// Acknowledgements and rejections go to the outgoing entities, since they answer requests sent
// from this side, while the request table feeds the incoming ones. MSDSE and RTDSE appear in both
// tables because one entity handles both directions.
constexpr MapEntry responseMsg2Stim[22] = {kNone,
                                           kNone,
                                           {EM_H245_SE_MSDSE, EM_H245_MSDSE_STIM_MSD_ACK},
                                           {EM_H245_SE_MSDSE, EM_H245_MSDSE_STIM_MSD_REJ},
                                           {EM_H245_SE_OCESE, EM_H245_OCESE_STIM_TCS_ACK},
                                           {EM_H245_SE_OCESE, EM_H245_OCESE_STIM_TCS_REJ},
                                           {EM_H245_SE_OLCSE, EM_H245_OLCSE_STIM_OLC_ACK},
                                           {EM_H245_SE_OLCSE, EM_H245_OLCSE_STIM_OLC_REJ},
                                           {EM_H245_SE_OLCSE, EM_H245_OLCSE_STIM_CLC_ACK},
                                           {EM_H245_SE_OCLCSE, EM_H245_OCLCSE_STIM_RCC_ACK},
                                           {EM_H245_SE_OCLCSE, EM_H245_OCLCSE_STIM_RCC_REJ},
                                           kNone,
                                           kNone,
                                           kNone,
                                           kNone,
                                           {EM_H245_SE_OMRSE, EM_H245_OMRSE_STIM_RM_ACK},
                                           {EM_H245_SE_OMRSE, EM_H245_OMRSE_STIM_RM_REJ},
                                           {EM_H245_SE_RTDSE, EM_H245_RTDSE_STIM_RTD_RSP},
                                           {EM_H245_SE_OMLSE, EM_H245_OMLSE_STIM_ML_ACK},
                                           {EM_H245_SE_OMLSE, EM_H245_OMLSE_STIM_ML_REJ},
                                           kNone,
                                           kNone};
// Alternative 2 is the one command tied to an entity; the others end as EM_H245_N_NOT_SE_MESSAGE.
constexpr MapEntry commandMsg2Stim[11] = {kNone, kNone, {EM_H245_SE_IMLSE, EM_H245_IMLSE_STIM_ML_OFF}, kNone,
                                          kNone, kNone, kNone, kNone, kNone, kNone, kNone};
// Releases go to the incoming entities, which hold the state of the request being withdrawn. The
// open confirmation maps straight to IBLCSE, so EmH245MapToSEType needs no search across types for
// it.
constexpr MapEntry indicationMsg2Stim[20] = {kNone,
                                             kNone,
                                             kNone,
                                             {EM_H245_SE_MSDSE, EM_H245_MSDSE_STIM_MSD_REL},
                                             {EM_H245_SE_ICESE, EM_H245_ICESE_STIM_TCS_REL},
                                             {EM_H245_SE_IBLCSE, EM_H245_IBLCSE_STIM_OLC_CONF},
                                             {EM_H245_SE_ICLCSE, EM_H245_ICLCSE_STIM_RCC_REL},
                                             kNone,
                                             kNone,
                                             {EM_H245_SE_IMRSE, EM_H245_IMRSE_STIM_RM_REL},
                                             kNone,
                                             kNone,
                                             kNone,
                                             kNone,
                                             kNone,
                                             kNone,
                                             kNone,
                                             kNone,
                                             kNone,
                                             kNone};

const char* TypeName(int32_t t) {
  // Same order as kH245SETypes. A new entity type needs an entry in both, or the bound check below
  // lets an index run past this array.
  static const char* const kNames[] = {"OCESE", "ICESE", "MSDSE", "OLCSE", "ILCSE", "OCLCSE", "ICLCSE",
                                       "IMRSE", "OMRSE", "RTDSE", "IMLSE", "OMLSE", "OBLCSE", "IBLCSE"};
  return t >= 0 && t < EM_H245_SE_TYPES ? kNames[t] : "?";
}

// Turns a decoded message into an entity type and stimulus in two steps: the outer choice picks a
// table, the inner choice indexes it. Callers may use out only when 0 is returned; the parameter
// and message errors leave it unwritten, and a message without an entity leaves kNone in it.
uint32_t S_GetStimInfo(_EmH245Msg* msg, MapEntry* out) {
  if (msg == nullptr || out == nullptr || msg->value == nullptr) {
    H245_LOG(0, EM_LOG_ERROR, static_cast<_EmH245SEContext*>(nullptr), "S_GetStimInfo: Invalid parameter\n");
    return EM_H245_E_INVALID_PARAM;
  }
  const EmH245Message* m = msg->value;
  const MapEntry* table = nullptr;
  uint32_t size = 0;
  uint16_t inner = 0;
  switch (m->choice) {
    // size is the highest valid inner choice, not the array length: 13 for the 14 request entries,
    // because entry 0 is a filler. Keep it in step when a table grows.
    case EmMultimediaSystemControlMessage_request_chosen:
      table = requestMsg2Stim, size = 13, inner = m->u.request.choice;
      break;
    case EmMultimediaSystemControlMessage_response_chosen:
      table = responseMsg2Stim, size = 21, inner = m->u.response.choice;
      break;
    case EmMultimediaSystemControlMessage_command_chosen:
      table = commandMsg2Stim, size = 10, inner = m->u.command.choice;
      break;
    case Emindication_chosen:
      table = indicationMsg2Stim, size = 19, inner = m->u.indication.choice;
      break;
    default:
      break;
  }
  // Must come before the table is read. For a command, inner 10 reads the last entry, while 0 and
  // 11 are refused; a null table means the outer choice was none of the four known kinds.
  if (table == nullptr || inner < 1 || inner > size) {
    H245_LOG(0, EM_LOG_ERROR, static_cast<_EmH245SEContext*>(nullptr), "S_GetStimInfo: Invalid message\n");
    return EM_H245_E_INVALID_MESSAGE;
  }
  *out = table[inner];
  if (out->seType == -1) {
    H245_LOG(0, EM_LOG_PROTOCOL, static_cast<_EmH245SEContext*>(nullptr), "S_GetStimInfo: Message not SE specific\n");
    return EM_H245_N_NOT_SE_MESSAGE;
  }
  return 0;
}

// Reads the channel number from the view of the slot that belongs to seType. The cast holds only
// for a context that sits in an h245->lcse slot, so never pass one of the fixed entities such as
// ocese. Bidirectional types share the views of their one-way counterparts. Other types give
// INT32_MIN.
int32_t ChannelOf(const _EmH245SEContext* se) {
  const auto* slot = reinterpret_cast<const EmH245LCSESlot*>(se);
  switch (se->seType) {
    case EM_H245_SE_OLCSE:
    case EM_H245_SE_OBLCSE:
      return slot->olcse.outLCN;
    case EM_H245_SE_OCLCSE:
      return slot->oclcse.channel;
    case EM_H245_SE_ILCSE:
    case EM_H245_SE_IBLCSE:
      return slot->ilcse.inLCN;
    case EM_H245_SE_ICLCSE:
      return slot->iclcse.channel;
    default:
      return INT32_MIN;
  }
}

// Finds the entity of a type for a channel, or allocates and initialises
// one.
uint32_t FindOrCreate(_EmH245Context* h245, int32_t type, int32_t lcn, _EmH245SEContext** se, const char* created) {
  // Reusing an existing entity keeps its state and timer; initialising it again on a later message
  // for the same channel would lose both.
  if (EmH245FindLCSE(h245, type, lcn, se) == 0) return 0;
  uint32_t r = EmH245AllocateLCSE(h245, type, se);
  if (r != 0) return r;
  H245_LOG(0, EM_LOG_INFO, *se, created, TypeName(type), lcn);
  // The slot still holds whatever its previous user left, so the type's init has to run before the
  // first dispatch. The outgoing inits take the channel number; the incoming ones are given just
  // the context.
  switch (type) {
    case EM_H245_SE_OLCSE:
      return EmH245OLCSEInitContext(*se, lcn);
    case EM_H245_SE_ILCSE:
      return EmH245ILCSEInitContext(*se);
    case EM_H245_SE_IBLCSE:
      return EmH245IBLCSEInitContext(*se);
    case EM_H245_SE_OCLCSE:
      return EmH245OCLCSEInitContext(*se, lcn);
    case EM_H245_SE_ICLCSE:
      return EmH245ICLCSEInitContext(*se);
    default:
      return 0;
  }
}

// The single route into the state tables, shared by messages, user requests, user responses and
// timer expiry. It checks type, stimulus and state, finds the atom for that pair and returns its
// action's result unchanged. Callers have already ruled out null h245, se and result; msg is null
// except when called from EmH245ProcMessage.
uint32_t S_FSMDispatch245(const char* caller, _EmH245Context* h245, _EmH245SEContext* se, int32_t stimulus,
                          _EmH245Msg* msg, const EmH245UserServices* services, uintptr_t timerArg,
                          uint32_t passThrough, EmH245SEResult* result) {
  H245_LOG(0, EM_LOG_ENTRY, se, "%s: S_FSMDispatch245(0x%x,0x%x,%d)\n", caller, EmTraceAddr(h245), EmTraceAddr(se),
           int(stimulus));
  if (se->seType < 0 || se->seType >= EM_H245_SE_TYPES) {
    H245_LOG(0, EM_LOG_ERROR, se, "%s: seContextPtr->seType(%d) invalid\n", caller, int(se->seType));
    return EM_H245_E_INVALID_PARAM;
  }
  const EmH245SETypeInfo& info = kH245SETypes[se->seType];
  // Stimulus 0 is timer expiry, carries no base and always takes column 0. Others are numbered
  // from the type's base: with base 250, stimulus 253 becomes column 3.
  int32_t index = stimulus == 0 ? 0 : stimulus - info.base;
  // A stimulus that belongs to another entity type normally falls outside this range, for example
  // 253 against base 100 with 7 stimuli gives 153 and is refused.
  if (stimulus < 0 || index < 0 || index >= info.stimuli) {
    H245_LOG(0, EM_LOG_ERROR, se, "%s: Invalid stimulus %d\n", caller, int(stimulus));
    return EM_H245_E_INVALID_PARAM;
  }
  // States are numbered from the same base as stimuli. A slot that was zeroed and never
  // initialised has state 0, which with base 100 gives -100 and is refused here.
  int32_t state = se->currentState - info.base;
  if (state < 0 || state >= info.states) {
    H245_LOG(0, EM_LOG_ERROR, se, "%s: Invalid state %d for SE %d\n", caller, int(se->currentState), int(se->seType));
    return EM_H245_E_INVALID_PARAM;
  }
  // The table is flat, one run of stimuli per state. With 5 stimuli, state 1 and column 3 select
  // entry 1 * 5 + 3 = 8. A wrong stimuli count in kH245SETypes would shift every state after the
  // first.
  const EmH245Atom* atom = &info.table[state * info.stimuli + index];
  H245_LOG(0, EM_LOG_INFO, se, "%s: Found atom(0x%x)-> %s(0x%x),%s\n", caller, EmTraceAddr(atom), atom->actionName,
           EmTraceAddr(reinterpret_cast<const void*>(atom->FnAction)), atom->stimulusName);
  if (atom->FnAction == nullptr) {
    H245_LOG(0, EM_LOG_ERROR, se, "%s: FnAction is zero, stimulus = %d", caller, int(stimulus));
    return EM_H245_E_INVALID_PARAM;
  }
  // Done before the action runs, so actions always receive a non-null services pointer.
  if (services == nullptr) services = &S_H245UserServices;
  const char* dump = "h245GenericContextPtr = 0x%x, seType = %d, currentState = %d previousState=%d, userPrivate = 0x%x\n";
  H245_LOG(0, EM_LOG_INFO, se, dump, EmTraceAddr(se), int(se->seType), int(se->currentState), int(se->previousState),
           unsigned(se->userPrivate));
  uint32_t r = atom->FnAction(atom, h245, se, msg, services, timerArg, result, passThrough);
  H245_LOG(0, EM_LOG_INFO, se, "%s: %s returned 0x%x\n", caller, atom->actionName, r);
  // The same dump as before the call, so the two log lines show the state change. Reading se here
  // works even if the action released it with EmH245FreeLCSE, as that leaves the slot's memory in
  // place inside h245.
  H245_LOG(0, EM_LOG_INFO, se, dump, EmTraceAddr(se), int(se->seType), int(se->currentState), int(se->previousState),
           unsigned(se->userPrivate));
  return r;
}

}  // namespace

// ---- Common actions ----------------------------------------------------------------------------

uint32_t CheckAction(const EmH245Atom* atom, _EmH245SEContext* se, EmH245SEResult* result, uint32_t entity) {
  // The three pointers an action relies on. The error is built from the entity number, so the
  // caller can tell which entity refused.
  return atom == nullptr || se == nullptr || result == nullptr ? EmH245NullArgument(entity) : 0;
}

// Body of the two table actions that do no protocol work. The type is checked first because the
// entity number needed by CheckAction comes from its row.
static uint32_t CommonAction(const EmH245Atom* atom, _EmH245SEContext* se, EmH245SEResult* result, bool invalid) {
  if (se == nullptr || se->seType < 0 || se->seType >= EM_H245_SE_TYPES) return EM_H245_E_INVALID_PARAM;
  const EmH245SETypeInfo& info = kH245SETypes[se->seType];
  if (uint32_t r = CheckAction(atom, se, result, info.entity)) return r;
  result->flags = 0;
  const char* text = invalid ? info.invalidText : info.noopText;
  // Logged ahead of ApplyAtom so the text shows the state in which the stimulus arrived. The type
  // is always passed, though just the channel entities' texts print it; the others leave the extra
  // argument unused.
  H245_LOG(info.entity, EM_LOG_PROTOCOL, se, text, atom->stimulusName, int(se->currentState), int(se->seType));
  ApplyAtom(atom, se);
  return invalid ? EmH245InvalidStimulus(info.entity) : EmH245Noop(info.entity);
}

H245_ACTION(EmH245ActionNoop) { return CommonAction(atom, se, result, false); }
H245_ACTION(EmH245ActionInvalid) { return CommonAction(atom, se, result, true); }

// For an expired timer there is nothing left to stop, so the fields are cleared without calling
// FnStopTimer. With timerId at 0, a later StopIfRunning returns 0 without touching the old handle.
void TimerFired(_EmH245SEContext* se) {
  se->timerId = 0;
  se->timerHandle = 0;
}

// Returns 0 when no timer is running, so an action can call it without first checking timerId.
uint32_t StopIfRunning(_EmH245Context* h245, _EmH245SEContext* se, const EmH245UserServices* services,
                       uintptr_t timerArg) {
  return EmH245SEStopTimer(h245, se, services, timerArg);
}

extern "C" {

// The structure is copied, so the caller need not keep its own, but later changes to that one have
// no effect. A second call replaces the defaults for all contexts.
uint32_t EmH245InitLibrary(const EmH245UserServices* services) {
  if (services == nullptr) {
    H245_LOG(0, EM_LOG_ERROR, static_cast<_EmH245SEContext*>(nullptr), "EmH245InitLibrary: Invalid parameter\n");
    return EM_H245_E_INVALID_PARAM;
  }
  S_H245UserServices = *services;
  H245_LOG(0, EM_LOG_INFO, static_cast<_EmH245SEContext*>(nullptr), "H.245 Library initialized\n");
  return 0;
}

// Set h245->logContext beforehand, as it is copied into the entities here. Channel slots are wiped
// without stopping their timers, so use this on a context that has no channel timers running.
uint32_t EmH245InitContext(_EmH245Context* h245) {
  if (h245 == nullptr) return EM_H245_E_INVALID_PARAM;
  for (_EmH245SEContext* se : {&h245->omrse.se, &h245->imrse.se, &h245->ocese.se, &h245->icese.se, &h245->rtdse.se,
                               &h245->msdse.se}) {
    se->logContext = h245->logContext;
  }
  h245->lcseCount = EM_H245_LCSE_SLOTS;
  for (auto& slot : h245->lcse) {
    // Zeroing alone does not make a slot available: EmH245AllocateLCSE looks for EM_H245_SE_FREE,
    // so the type has to be set after the memset.
    std::memset(&slot, 0, sizeof slot);
    slot.se.seType = EM_H245_SE_FREE;
    slot.se.logContext = h245->logContext;
  }
  // The first failure ends the sequence and leaves the later entities uninitialised, so a context
  // may be used only after a 0 result.
  if (uint32_t r = EmH245OCESEInitContext(&h245->ocese.se)) return r;
  if (uint32_t r = EmH245ICESEInitContext(&h245->icese.se)) return r;
  if (uint32_t r = EmH245IMRSEInitContext(&h245->imrse.se)) return r;
  if (uint32_t r = EmH245OMRSEInitContext(&h245->omrse.se)) return r;
  return EmH245RTDSEInitContext(&h245->rtdse.se);
}

uint32_t EmH245ParseMessage(_EmH245Context* h245, _EmH245Msg* msg, _EmASN1Context* asn1, uint8_t* encoded,
                            uint32_t* length) {
  // The PDU type is checked because the decoded result is cast to EmH245Message below; a context
  // set up for another PDU type would give a different structure.
  if (h245 == nullptr || msg == nullptr || asn1 == nullptr || length == nullptr ||
      asn1->pduType != EM_ASN1_PDUTYPE_H245) {
    H245_LOG(0, EM_LOG_ERROR, static_cast<_EmH245SEContext*>(nullptr), "EmH245ParseMessage: Invalid parameter\n");
    return EM_H245_E_INVALID_PARAM;
  }
  // If msg->value is already set, it is offered as the output area with valueAreaLength as its
  // size; otherwise the decoder gets a null pointer and size 0.
  void* value = msg->value;
  // A local copy, so if the decoder moves the pointer the caller's own is unaffected.
  uint8_t* source = encoded;
  uint32_t r = EmASN1DecodePDU(asn1, &value, msg->value ? long(msg->valueAreaLength) : 0, &source, length);
  // On failure msg->value keeps its earlier pointer, though the area behind it may have been
  // written to.
  if (r == 0) msg->value = static_cast<EmH245Message*>(value);
  return r;
}

uint32_t EmH245BuildMessage(_EmH245Context* h245, _EmH245Msg* msg, _EmASN1Context* asn1, uint8_t** encoded,
                            uint32_t* length) {
  if (h245 == nullptr || msg == nullptr || msg->value == nullptr || asn1 == nullptr || length == nullptr ||
      encoded == nullptr) {
    H245_LOG(0, EM_LOG_ERROR, static_cast<_EmH245SEContext*>(nullptr), "EmH245BuildMessage: Invalid parameter\n");
    return EM_H245_E_INVALID_PARAM;
  }
  // The encoder takes a pointer to long, whose width can differ from uint32_t, so the length goes
  // through a local instead of a cast pointer. It is copied back on failure too, so trust the
  // length only when the result is 0.
  long n = static_cast<long>(*length);
  uint32_t r = EmASN1EncodePDU(asn1, msg->value, encoded, &n);
  *length = static_cast<uint32_t>(n);
  return r;
}

// Finds the entity that should receive a message, creating a channel entity when there is none.
// Pass the resulting se, with the same msg, to EmH245ProcMessage. Both outputs are cleared first,
// but a failure after the mapping step can leave seType set with se null, so check the return
// value before using either.
uint32_t EmH245MapToSEType(_EmH245Context* h245, _EmH245Msg* msg, int32_t* seType, _EmH245SEContext** se) {
  if (h245 == nullptr || msg == nullptr || seType == nullptr || se == nullptr) {
    H245_LOG(0, EM_LOG_ERROR, static_cast<_EmH245SEContext*>(nullptr), "EmH245MapToSEType: Invalid parameter\n");
    return EM_H245_E_INVALID_PARAM;
  }
  *seType = -1;
  *se = nullptr;
  // Left unset until S_GetStimInfo succeeds; any other result returns before it is read.
  MapEntry e;
  if (uint32_t r = S_GetStimInfo(msg, &e)) return r;
  H245_LOG(0, EM_LOG_INFO, static_cast<_EmH245SEContext*>(nullptr), "seType\t = %d,stimulus = %d\n", int(e.seType),
           int(e.stimulus));
  *seType = e.seType;
  const char* created = "EmH245MapToSEType: Creating %s context based on input message, lcn = %d\n";
  int32_t lcn = -1;
  switch (e.seType) {
    case EM_H245_SE_OCESE:
      *se = &h245->ocese.se;
      return 0;
    case EM_H245_SE_ICESE:
      *se = &h245->icese.se;
      return 0;
    case EM_H245_SE_MSDSE:
      *se = &h245->msdse.se;
      return 0;
    case EM_H245_SE_IMRSE:
      *se = &h245->imrse.se;
      return 0;
    case EM_H245_SE_OMRSE:
      *se = &h245->omrse.se;
      return 0;
    case EM_H245_SE_RTDSE:
      *se = &h245->rtdse.se;
      return 0;
    // Succeeds with se still null, since the context is not looked up here. The caller has to
    // supply one, because EmH245ProcMessage refuses a null se.
    case EM_H245_SE_IMLSE:
    case EM_H245_SE_OMLSE:
      return 0;
    // The acknowledgement does not say whether the channel was opened one-way or bidirectional, so
    // both types are searched. If channel 7 is held by an OBLCSE slot, the first search misses,
    // the second hits and seType is corrected to match.
    case EM_H245_SE_OLCSE: {
      if (uint32_t r = EmASN1GetLCN(msg->value, &lcn)) return r;
      if (EmH245FindLCSE(h245, EM_H245_SE_OLCSE, lcn, se) == 0) return 0;
      if (EmH245FindLCSE(h245, EM_H245_SE_OBLCSE, lcn, se) == 0) {
        *seType = EM_H245_SE_OBLCSE;
        return 0;
      }
      // Neither type holds the channel, so a new OLCSE is made and its state table decides what
      // the unexpected answer leads to.
      return FindOrCreate(h245, EM_H245_SE_OLCSE, lcn, se, created);
    }
    case EM_H245_SE_ILCSE: {
      if (uint32_t r = EmASN1GetLCN(msg->value, &lcn)) return r;
      H245_LOG(0, EM_LOG_INFO, static_cast<_EmH245SEContext*>(nullptr), "lcn = %d\n", int(lcn));
      const EmH245Message* m = msg->value;
      int32_t type = EM_H245_SE_ILCSE;
      // Only an open request tells the two kinds apart: reverse channel parameters mean
      // bidirectional. Testing the stimulus first also ensures that openLogicalChannel is the
      // active union member when its bit mask is read.
      if (e.stimulus == EM_H245_ILCSE_STIM_OLC) {
        if (m->u.request.u.openLogicalChannel.bit_mask & EmOpenLogicalChannel_reverseLogicalChannelParameters_present) {
          type = EM_H245_SE_IBLCSE;
          H245_LOG(0, EM_LOG_INFO, static_cast<_EmH245SEContext*>(nullptr), "seType changed to IBLCSE\n");
        }
      } else if (EmH245FindLCSE(h245, EM_H245_SE_ILCSE, lcn, se) == 0) {
        // Here the message is a close request, which names just the channel, so the type must come
        // from whichever slot already holds it.
        return 0;
      } else if (EmH245FindLCSE(h245, EM_H245_SE_IBLCSE, lcn, se) == 0) {
        *seType = EM_H245_SE_IBLCSE;
        H245_LOG(0, EM_LOG_INFO, static_cast<_EmH245SEContext*>(nullptr), "seType changed to IBLCSE\n");
        return 0;
      }
      *seType = type;
      // An open request for a channel already held by the same type reuses that slot; a close
      // request for an unknown channel ends up here with a new ILCSE.
      return FindOrCreate(h245, type, lcn, se, created);
    }
    case EM_H245_SE_IBLCSE:
      if (uint32_t r = EmASN1GetLCN(msg->value, &lcn)) return r;
      return FindOrCreate(h245, EM_H245_SE_IBLCSE, lcn, se, created);
    // Close requests made by the receiving side have no bidirectional variant, so here and in the
    // ICLCSE case one type is searched and seType stays as mapped.
    case EM_H245_SE_OCLCSE:
      if (uint32_t r = EmASN1GetLCN(msg->value, &lcn)) return r;
      return FindOrCreate(h245, EM_H245_SE_OCLCSE, lcn, se,
                          "EmH245MapToSEType: Creating %s context based on input message, lcn = %d\n");
    case EM_H245_SE_ICLCSE:
      if (uint32_t r = EmASN1GetLCN(msg->value, &lcn)) return r;
      return FindOrCreate(h245, EM_H245_SE_ICLCSE, lcn, se,
                          "EmH245MapToSEType: Creating %s context based on input message, lcn = %d\n");
    default:
      return EM_H245_E_INVALID_MESSAGE;
  }
}

// Expects the se that EmH245MapToSEType returned for this message. The message is mapped again
// just to get the stimulus; the mapped type is not compared with se->seType, which leaves a
// mismatched pair to the stimulus range check.
uint32_t EmH245ProcMessage(_EmH245Context* h245, _EmH245SEContext* se, _EmH245Msg* msg,
                           const EmH245UserServices* services, uintptr_t timerArg, uint32_t passThrough,
                           EmH245SEResult* result) {
  if (h245 == nullptr || se == nullptr || msg == nullptr || result == nullptr) {
    H245_LOG(0, EM_LOG_ERROR, se, "EmH245ProcMessage: Invalid parameter\n");
    return EM_H245_E_INVALID_PARAM;
  }
  MapEntry e;
  if (uint32_t r = S_GetStimInfo(msg, &e)) return r;
  return S_FSMDispatch245("EmH245ProcMessage", h245, se, e.stimulus, msg, services, timerArg, passThrough, result);
}

// The stimulus is the full number including the type's base, not an offset. Passing 0 would run
// the timer expiry column. Actions reached this way get a null msg.
uint32_t EmH245UserRequest(_EmH245Context* h245, _EmH245SEContext* se, int32_t stimulus,
                           const EmH245UserServices* services, uintptr_t timerArg, uint32_t passThrough,
                           EmH245SEResult* result) {
  if (h245 == nullptr || se == nullptr || result == nullptr) {
    H245_LOG(0, EM_LOG_ERROR, se, "EmH245UserRequest: Invalid parameter\n");
    return EM_H245_E_INVALID_PARAM;
  }
  return S_FSMDispatch245("EmH245UserRequest", h245, se, stimulus, nullptr, services, timerArg, passThrough, result);
}

// Takes the same path as EmH245UserRequest and differs only in the name written to the log.
uint32_t EmH245UserResponse(_EmH245Context* h245, _EmH245SEContext* se, int32_t stimulus,
                            const EmH245UserServices* services, uintptr_t timerArg, uint32_t passThrough,
                            EmH245SEResult* result) {
  if (h245 == nullptr || se == nullptr || result == nullptr) {
    H245_LOG(0, EM_LOG_ERROR, se, "EmH245UserResponse: Invalid parameter\n");
    return EM_H245_E_INVALID_PARAM;
  }
  return S_FSMDispatch245("EmH245UserResponse", h245, se, stimulus, nullptr, services, timerArg, passThrough, result);
}

// Call this when a timer started through FnStartTimer runs out. timerId is only logged: the expiry
// is dispatched as stimulus 0 and the entity's current state selects the action. The timer fields
// are not cleared here; TimerFired does that.
uint32_t EmH245TimerExpired(_EmH245Context* h245, uint32_t timerId, _EmH245SEContext* se,
                            const EmH245UserServices* services, uintptr_t timerArg, uint32_t passThrough,
                            EmH245SEResult* result) {
  if (h245 == nullptr || se == nullptr || result == nullptr) {
    H245_LOG(0, EM_LOG_ERROR, se, "EmH245TimerExpired: Invalid parameter\n");
    return EM_H245_E_INVALID_PARAM;
  }
  H245_LOG(0, EM_LOG_ENTRY, se, "EmH245TimerExpired(0x%x,%u,0x%x)\n", EmTraceAddr(h245), timerId, EmTraceAddr(se));
  return S_FSMDispatch245("EmH245TimerExpired", h245, se, 0, nullptr, services, timerArg, passThrough, result);
}

// Hands out the first free slot. Setting seType is what claims it, so nothing else has to be
// recorded. State, channel and timer fields keep their old contents until the type's init function
// runs.
uint32_t EmH245AllocateLCSE(_EmH245Context* h245, int32_t seType, _EmH245SEContext** slot) {
  if (h245 == nullptr || slot == nullptr) {
    H245_LOG(0, EM_LOG_ERROR, static_cast<_EmH245SEContext*>(nullptr), "EmH245AllocateLCSE: Invalid parameter\n");
    return EM_H245_E_INVALID_PARAM;
  }
  *slot = nullptr;
  // The pool holds channel entities alone; types such as OCESE have a fixed member in the context
  // and are refused.
  switch (seType) {
    case EM_H245_SE_OLCSE:
    case EM_H245_SE_ILCSE:
    case EM_H245_SE_OCLCSE:
    case EM_H245_SE_ICLCSE:
    case EM_H245_SE_OBLCSE:
    case EM_H245_SE_IBLCSE:
      break;
    default:
      H245_LOG(0, EM_LOG_ERROR, static_cast<_EmH245SEContext*>(nullptr),
               "EmH245AllocateLCSE: Can't allocate SE of type %d\n", int(seType));
      return EM_H245_E_INVALID_PARAM;
  }
  // Clamped to the array size, so a wrong lcseCount cannot take the loop past the last slot.
  int32_t n = h245->lcseCount < EM_H245_LCSE_SLOTS ? h245->lcseCount : EM_H245_LCSE_SLOTS;
  for (int32_t i = 0; i < n; ++i) {
    _EmH245SEContext* s = &h245->lcse[i].se;
    if (s->seType != EM_H245_SE_FREE) continue;
    s->seType = seType;
    s->logContext = h245->logContext;
    *slot = s;
    return 0;
  }
  H245_LOG(0, EM_LOG_ERROR, static_cast<_EmH245SEContext*>(nullptr), "EmH245AllocateLCSE: Unable to allocate LCSE\n");
  return EM_H245_E_NO_LCSE;
}

// Type and channel must both match, because the same number can be in use in both directions:
// outgoing channel 5 and incoming channel 5 are separate slots. On a miss the slot pointer is
// null.
uint32_t EmH245FindLCSE(_EmH245Context* h245, int32_t seType, int32_t channel, _EmH245SEContext** slot) {
  if (h245 == nullptr || slot == nullptr) {
    H245_LOG(0, EM_LOG_ERROR, static_cast<_EmH245SEContext*>(nullptr), "EmH245FindLCSE: Invalid parameter\n");
    return EM_H245_E_INVALID_PARAM;
  }
  *slot = nullptr;
  int32_t n = h245->lcseCount < EM_H245_LCSE_SLOTS ? h245->lcseCount : EM_H245_LCSE_SLOTS;
  for (int32_t i = 0; i < n; ++i) {
    _EmH245SEContext* s = &h245->lcse[i].se;
    // The type is compared first, so the channel number is read only from a slot whose type is the
    // one asked for, and stale numbers in free slots do not match.
    if (s->seType == seType && ChannelOf(s) == channel) {
      *slot = s;
      return 0;
    }
  }
  H245_LOG(0, EM_LOG_ERROR, static_cast<_EmH245SEContext*>(nullptr), "EmH245FindLCSE: LCSE not present\n");
  return EM_H245_E_LCSE_NOT_FOUND;
}

// Just marks the slot as reusable. A running timer is not stopped, so call StopIfRunning first;
// otherwise the expiry would arrive for a slot that is free or already serves another channel.
// Pass pool slots only.
uint32_t EmH245FreeLCSE(_EmH245Context* h245, _EmH245SEContext* slot) {
  if (h245 == nullptr || slot == nullptr) {
    H245_LOG(0, EM_LOG_ERROR, slot, "EmH245FreeLCSE: Invalid parameter\n");
    return EM_H245_E_INVALID_PARAM;
  }
  slot->seType = EM_H245_SE_FREE;
  return 0;
}

// The callback receives the address of timerHandle and stores its handle there for the later stop.
// An entity has room for one timer, so stop a running one before starting the next, or its handle
// is overwritten.
uint32_t EmH245SEStartTimer(uint32_t timerId, _EmH245Context* h245, _EmH245SEContext* se,
                            const EmH245UserServices* services, uintptr_t timerArg, int32_t duration) {
  if (services == nullptr) services = &S_H245UserServices;
  if (se == nullptr || services->FnStartTimer == nullptr) return EM_H245_E_INVALID_PARAM;
  H245_LOG(0, EM_LOG_CALLBACK, se, "EmH245SEStartTimer: FnStartTimer(%u,0x%x,0x%x,0x%x,0x%x,%d)\n", timerId,
           EmTraceAddr(&se->timerHandle), EmTraceAddr(h245), EmTraceAddr(se), unsigned(timerArg), int(duration));
  uint32_t r = services->FnStartTimer(timerId, &se->timerHandle, h245, se, timerArg, duration);
  H245_LOG(0, EM_LOG_CALLBACK_RET, se, "EmH245SEStartTimer: FnStartTimer returned 0x%x\n", r);
  // A non-zero timerId is the mark of a running timer, so it is set only after a successful start.
  // An id of 0 must not be used: EmH245SEStopTimer would take it as not running.
  if (r == 0) se->timerId = timerId;
  return r;
}

uint32_t EmH245SEStopTimer(_EmH245Context*, _EmH245SEContext* se, const EmH245UserServices* services,
                           uintptr_t timerArg) {
  if (se == nullptr) return EM_H245_E_INVALID_PARAM;
  // Tested ahead of the services, so stopping with no timer succeeds even where no stop callback
  // is installed.
  if (se->timerId == 0) return 0;
  if (services == nullptr) services = &S_H245UserServices;
  if (services->FnStopTimer == nullptr) return EM_H245_E_INVALID_PARAM;
  H245_LOG(0, EM_LOG_CALLBACK, se, "EmH245SEStopTimer: FnStopTimer(0x%x,0x%x)\n", unsigned(se->timerHandle),
           unsigned(timerArg));
  uint32_t r = services->FnStopTimer(se->timerHandle, timerArg);
  H245_LOG(0, EM_LOG_CALLBACK_RET, se, "EmH245SEStopTimer: FnStopTimer returned 0x%x\n", r);
  // If the callback fails, the id stays set and a later call tries the stop again. The handle is
  // left as it is, since it has no meaning once timerId is 0.
  if (r == 0) se->timerId = 0;
  return r;
}

}  // extern "C"
