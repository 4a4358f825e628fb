// The call-signalling API: library and context initialisation, parsing with
// the user-user information decoded by the ASN.1 layer, dispatch into the
// state machine, and building with the user-user information encoded.
#include <cstring>

#include "libdurvel/Voip/h323stack/h323c/prot/h225/q931fsm/em_h225q931.h"

namespace {

// Carries call-signalling messages between octets and the Q.931 state machine. A received message
// is first parsed, with its user-user information decoded, and then processed: its type becomes a
// stimulus, and the stimulus and the context's current state select the table cell whose action
// runs. User requests and timer expiries enter the same dispatch with a stimulus but no received
// message. Outgoing messages go the other way, the user information being encoded into the
// record's storage before the whole record is written out. The callbacks and both lookup maps are
// shared by all channels, so the library must be initialised before any message is dispatched.
constexpr const char* kFile = "h225q931_api";

// Accepts a null context, so the entry points can trace their arguments before checking them. The
// context argument is evaluated more than once and must have no side effects.
#define API_TRACE(context, level, ...)                                                  \
  EM_TRACE(EM_FACILITY_H225, EM_SUBFACILITY_H225_CS, (level),                           \
           (context) != nullptr ? (context)->stackLogHandle : nullptr, kFile, __VA_ARGS__)

// Cannot collide with a real row, because the table has only EM_Q931_FSM_ROWS (11) rows.
constexpr uint8_t kUnmappedRow = 0xFF;

// One instance serves every channel. It is filled by EmH225Q931InitLibrary and read without a
// lock, so initialisation has to finish before other threads use the API.
struct S_H225State {
  EmH225Q931UserServices app;  // the application's callbacks
  // Actions get these wrappers rather than the application's pointers, so each timer call is
  // traced and a missing callback becomes an error code instead of a call through null.
  EmH225Q931UserServices own;  // what the state machine calls
  uint8_t msgTypeMap[EM_Q931_MAX_MSG_TYPE + 1];
  uint8_t stateMap[EM_Q931_STATE_MAX + 1];
};

uint32_t OwnStartTimer(uint32_t timerId, void** handle, _EmH225Q931Context* context,
                       uint32_t reserved, void* userArg, uint32_t duration);
uint32_t OwnStopTimer(void* handle, void* userArg);

// The state map starts as unmapped because a zero would mean row 0. Until EmH225Q931InitLibrary
// fills it, Dispatch therefore refuses every state.
S_H225State g_state = [] {
  S_H225State s{};
  std::memset(s.stateMap, kUnmappedRow, sizeof s.stateMap);
  return s;
}();

uint32_t OwnStartTimer(uint32_t timerId, void** handle, _EmH225Q931Context* context,
                       uint32_t reserved, void* userArg, uint32_t duration) {
  API_TRACE(context, EM_LOG_ENTRY, "%s(%u,0x%x,0x%x,%u,0x%x,%u)\n", "S_FnStartTimer", timerId,
            EmTraceAddr(handle), EmTraceAddr(context), reserved, EmTraceAddr(userArg), duration);
  // Checked on each call, since EmH225Q931InitLibrary accepts a structure whose members are null.
  if (g_state.app.FnStartTimer == nullptr) return EM_H225CS_E_INVALID_PARAM;
  API_TRACE(context, EM_LOG_CALLBACK, "%s: FnStartTimer\n", "S_FnStartTimer");
  const uint32_t rc =
      g_state.app.FnStartTimer(timerId, handle, context, reserved, userArg, duration);
  API_TRACE(context, EM_LOG_CALLBACK_RET, "%s: FnStartTimer returned 0x%x\n", "S_FnStartTimer", rc);
  return rc;
}

// The stop callback receives no context, so these traces have no channel log handle to use.
uint32_t OwnStopTimer(void* handle, void* userArg) {
  EM_TRACE(EM_FACILITY_H225, EM_SUBFACILITY_H225_CS, EM_LOG_ENTRY, nullptr, kFile,
           "%s(0x%x,0x%x)\n", "S_FnStopTimer", EmTraceAddr(handle), EmTraceAddr(userArg));
  if (g_state.app.FnStopTimer == nullptr) return EM_H225CS_E_INVALID_PARAM;
  EM_TRACE(EM_FACILITY_H225, EM_SUBFACILITY_H225_CS, EM_LOG_CALLBACK, nullptr, kFile,
           "%s: FnStopTimer\n", "S_FnStopTimer");
  const uint32_t rc = g_state.app.FnStopTimer(handle, userArg);
  EM_TRACE(EM_FACILITY_H225, EM_SUBFACILITY_H225_CS, EM_LOG_CALLBACK_RET, nullptr, kFile,
           "%s: FnStopTimer returned 0x%x\n", "S_FnStopTimer", rc);
  return rc;
}

// Finds the cell in two steps, state to row and then row and stimulus to atom, and returns the
// action's own status. ctx and result must not be null; the callers check both. Dispatch does not
// change the state itself: the action receives the atom, which holds nextState, together with the
// context. rcvMsg is null unless a received message caused the call.
uint32_t Dispatch(const char* fn, _EmH225Q931Context* ctx, uint32_t stimulus, EmQ931Msg* rcvMsg,
                  void* timerArg, uint32_t flags, _EmH225Q931FSMResult* result) {
  // User requests bring their stimulus straight from the application, so the range is checked
  // here. With a count of 27, 26 is the last value accepted.
  if (stimulus >= EM_Q931_STIM_COUNT) {
    API_TRACE(ctx, EM_LOG_ERROR, "%s: FSM stimulus out of range(%d)\n", fn,
              static_cast<int>(stimulus));
    return EM_H225CS_E_INVALID_PARAM;
  }
  API_TRACE(ctx, EM_LOG_INFO, "S_MapState(%d)\n", static_cast<int>(ctx->currentState));
  const uint32_t state = ctx->currentState;
  // The context belongs to the caller, so its state is bounded before it indexes the map. A state
  // of 26 or more counts as unmapped, just like a number within range that has no row.
  const uint8_t row = state <= EM_Q931_STATE_MAX ? g_state.stateMap[state] : kUnmappedRow;
  const EmQ931FsmAtom* atom = row != kUnmappedRow ? EmQ931FsmAtomAt(row, stimulus) : nullptr;
  if (atom == nullptr) {
    API_TRACE(ctx, EM_LOG_ERROR, "%s: Invalid FSM state (%d)\n", fn, static_cast<int>(state));
    return EM_H225CS_E_INVALID_PARAM;
  }
  API_TRACE(ctx, EM_LOG_INFO, "%s: Found atom(0x%x)-> %s(0x%x)\n", fn, EmTraceAddr(atom),
            atom->name, EmTraceAddr(reinterpret_cast<const void*>(atom->action)));
  // A cell can exist and still have no action, which means the stimulus is not handled in this
  // state. The context is left as it was.
  if (atom->action == nullptr) {
    API_TRACE(ctx, EM_LOG_ERROR, "%s: FnAction is zero, stimulus = %d", fn,
              static_cast<int>(stimulus));
    return EM_H225CS_E_INVALID_PARAM;
  }
  // A caller may supply no output message; the action then gets null rather than an address
  // computed from a null pointer.
  EmQ931Msg* outMsg = result->outMsgPtr != nullptr ? &result->outMsgPtr->q931Msg : nullptr;
  // The flag is inverted on the way in: with bit 0 clear the action is told to prepare the output
  // message, with bit 0 set the caller has already done so.
  const uint32_t rc =
      atom->action(atom, ctx, rcvMsg, result, &result->indication, &result->errorDetail, outMsg,
                   (flags & EM_H225Q931_USER_PREPARED) == 0, &g_state.own, timerArg);
  API_TRACE(ctx, EM_LOG_CALLBACK_RET, "%s: %s returned 0x%x\n", fn, atom->name, rc);
  return rc;
}

// Whether an element other than the User-user lies in the storage after
// offset (absent elements have offset 0).
bool ElementAfter(const EmQ931Rec* rec, uint32_t offset) {
  // Compares start offsets, strictly. With the User-user at 40, an element at 96 gives true, while
  // elements at 8 and 24 give false, as do absent ones at 0.
  for (int kind = 0; kind < EM_Q931_KIND_COUNT; ++kind)
    if (kind != EM_Q931_KIND_USER_USER && rec->offsets[kind] > offset) return true;
  return false;
}

// The User-user element of a message about to be built, with its variable
// part released: reused in place when no other element follows it in the
// storage, moved to the end of the storage otherwise, so that building the
// same record again neither grows the storage nor overwrites later
// elements.
uint32_t PrepareUserUser(EmQ931Msg* q, EmQ931UserUser** out) {
  void* form = nullptr;
  // A first build, or a record without the element, takes the ordinary allocation. *out is written
  // only on success.
  if (!EmQ931IsIEPresent(q, EM_Q931_IE_USER_USER)) {
    const uint32_t rc = EmQ931AllocIE(EM_Q931_IE_USER_USER, q, &form);
    if (rc == 0) *out = static_cast<EmQ931UserUser*>(form);
    return rc;
  }
  uint32_t rc = EmQ931GetIE(EM_Q931_IE_USER_USER, q, &form);
  if (rc != 0) return rc;
  EmQ931Rec* rec = &q->q931rec;
  const uint32_t offset = rec->offsets[EM_Q931_KIND_USER_USER];
  if (!ElementAfter(rec, offset)) {
    // Moves the end of the used storage back to just behind the fixed part, which drops the
    // contents of an earlier build. If the element starts at 40 and carried 200 octets, those 200
    // are free again for the new encoding.
    rec->used = static_cast<uint16_t>(offset + sizeof(EmQ931UserUser));
    *out = static_cast<EmQ931UserUser*>(form);
    return 0;
  }
  uint16_t moved = 0;
  if (!EmQ931Reserve(rec, sizeof(EmQ931UserUser), &moved)) {
    // Removes the storage-full mark from the record, so the failed move is reported by the return
    // code alone. The offset has not been changed yet, so the old element is still the one in
    // place.
    rec->ieSet[EM_Q931_FLAG_STORAGE_FULL.byte] &=
        static_cast<uint8_t>(~EM_Q931_FLAG_STORAGE_FULL.mask);
    return EM_Q931_E_IE_STORAGE_FULL;
  }
  // The old copy stays behind as unused bytes. The element is now the last one, so the next build
  // takes the in-place branch unless another element has been added after it.
  rec->offsets[EM_Q931_KIND_USER_USER] = moved;
  EmQ931UserUser* uu = reinterpret_cast<EmQ931UserUser*>(rec->storage + moved);
  // Reserved storage may hold anything; clearing it also sets the length to 0 until the encoding
  // is known.
  std::memset(uu, 0, sizeof *uu);
  uu->protocolDiscriminator = EM_H225Q931_UUIE_PD;
  *out = uu;
  return 0;
}

// Needs emGlobalUserServicesPtr to be set; only the callback in it is optional. Each format must
// consume rc, crv and type, in that order.
void Critical(int line, const char* format, uint32_t rc, uint32_t crv, uint32_t type) {
  if (emGlobalUserServicesPtr->FnLogCriticalMessage != nullptr)
    emGlobalUserServicesPtr->FnLogCriticalMessage(EM_FACILITY_H225, 0, kFile, line, format, rc, crv,
                                                   type);
}

}  // namespace

uint32_t EmH225Q931InitLibrary(const EmH225Q931UserServices* timerServices) {
  EM_TRACE(EM_FACILITY_H225, EM_SUBFACILITY_H225_CS, EM_LOG_ENTRY, nullptr, kFile, "%s(0x%x)\n",
           __func__, EmTraceAddr(timerServices));
  if (timerServices == nullptr) {
    EM_TRACE(EM_FACILITY_H225, EM_SUBFACILITY_H225_CS, EM_LOG_ERROR, nullptr, kFile,
             "%s: Invalid parameter.\n", __func__);
    return EM_H225CS_E_INVALID_PARAM;
  }
  // Copied by value, so the caller's structure need not outlive this call. A second call replaces
  // the callbacks for all channels.
  g_state.app = *timerServices;
  g_state.own = {OwnStartTimer, OwnStopTimer};
  EmQ931InitMsgLib();
  // The default goes in first and the known types overwrite it. Any type not listed below thus
  // still yields a stimulus the state machine can answer, instead of an error.
  for (uint32_t type = 0; type <= EM_Q931_MAX_MSG_TYPE; ++type)
    g_state.msgTypeMap[type] = EM_Q931_STIM_UNRECOGNISED_RCVD;
  g_state.msgTypeMap[EM_Q931_ALERTING] = EM_Q931_STIM_ALERTING_RCVD;
  g_state.msgTypeMap[EM_Q931_CALL_PROCEEDING] = EM_Q931_STIM_CALL_PROC_RCVD;
  g_state.msgTypeMap[EM_Q931_PROGRESS] = EM_Q931_STIM_PROGRESS_RCVD;
  g_state.msgTypeMap[EM_Q931_SETUP] = EM_Q931_STIM_SETUP_RCVD;
  g_state.msgTypeMap[EM_Q931_CONNECT] = EM_Q931_STIM_CONNECT_RCVD;
  g_state.msgTypeMap[EM_Q931_SETUP_ACK] = EM_Q931_STIM_SETUP_ACK_RCVD;
  g_state.msgTypeMap[EM_Q931_RELEASE_COMPLETE] = EM_Q931_STIM_REL_COMP_RCVD;
  g_state.msgTypeMap[EM_Q931_FACILITY] = EM_Q931_STIM_FACILITY_RCVD;
  g_state.msgTypeMap[EM_Q931_NOTIFY] = EM_Q931_STIM_NOTIFY_RCVD;
  g_state.msgTypeMap[EM_Q931_STATUS_ENQUIRY] = EM_Q931_STIM_STATUS_ENQ_RCVD;
  g_state.msgTypeMap[EM_Q931_INFORMATION] = EM_Q931_STIM_INFORMATION_RCVD;
  g_state.msgTypeMap[EM_Q931_STATUS] = EM_Q931_STIM_STATUS_RCVD;
  // Caches the row of every state number from 0 to 25 inclusive, so Dispatch needs only an array
  // read. The -1 of a state without a row is stored as 0xFF.
  for (uint32_t state = 0; state <= EM_Q931_STATE_MAX; ++state) {
    const int row = EmQ931FsmStateRow(state);
    g_state.stateMap[state] = row == EM_Q931_STATE_UNMAPPED ? kUnmappedRow : static_cast<uint8_t>(row);
  }
  EM_TRACE(EM_FACILITY_H225, EM_SUBFACILITY_H225_CS, EM_LOG_INFO, nullptr, kFile,
           "H.225/Q.931 library initialized\n");
  return 0;
}

// A type above the map's range is reported as unrecognised here, whereas EmH225Q931ProcMessage
// rejects it before asking.
uint32_t EmH225Q931MapMsgType(uint32_t type) {
  if (type > EM_Q931_MAX_MSG_TYPE) return EM_Q931_STIM_UNRECOGNISED_RCVD;
  return g_state.msgTypeMap[type];
}

// The owner must set logHandle beforehand. The entry trace reads that field directly, because
// stackLogHandle is not filled until the copy below.
uint32_t EmH225Q931InitContext(_EmH225Q931Context* context) {
  EM_TRACE(EM_FACILITY_H225, EM_SUBFACILITY_H225_CS, EM_LOG_ENTRY,
           context != nullptr ? context->logHandle : nullptr, kFile, "%s(0x%x)\n", __func__,
           EmTraceAddr(context));
  if (context == nullptr) {
    EM_TRACE(EM_FACILITY_H225, EM_SUBFACILITY_H225_CS, EM_LOG_ERROR, nullptr, kFile,
             "%s: Invalid parameter.\n", __func__);
    return EM_H225CS_E_INVALID_PARAM;
  }
  context->stackLogHandle = context->logHandle;
  return EmQ931FSMInitContext(context);
}

// Success does not imply user information: a message without a User-user element, or with an empty
// one, returns 0 and leaves h323UserInfoPtr as it was on entry. A caller who passed null can test
// the pointer, but one who passed an area finds it non-null either way.
uint32_t EmH225Q931ParseMessage(_EmH225Q931Context* context, _EmH225Q931Msg* msg,
                                _EmASN1Context* asn1Context, const uint8_t* octets, int length) {
  API_TRACE(context, EM_LOG_ENTRY, "%s(0x%x,0x%x,0x%x,0x%x,%d)\n", __func__, EmTraceAddr(context),
            EmTraceAddr(msg), EmTraceAddr(asn1Context), EmTraceAddr(octets), length);
  if (context == nullptr || msg == nullptr || asn1Context == nullptr || octets == nullptr ||
      length <= 0) {
    API_TRACE(context, EM_LOG_ERROR, "%s: Invalid parameter.\n", __func__);
    return EM_H225CS_E_INVALID_PARAM;
  }
  EmQ931Msg* q = &msg->q931Msg;
  uint32_t rc = EmQ931ParseMessage(q, octets, length);
  if (rc != 0) {
    API_TRACE(context, EM_LOG_ERROR, "%s: EmQ931ParseMessage failed, ret=0x%x.\n", __func__, rc);
    return rc;
  }
  API_TRACE(context, EM_LOG_INFO, "%s: Parsed message crv = 0x%x, type = 0x%x\n", __func__,
            q->q931rec.crv, q->msgType);
  if (!EmQ931IsIEPresent(q, EM_Q931_IE_USER_USER)) return 0;

  void* form = nullptr;
  rc = EmQ931GetIE(EM_Q931_IE_USER_USER, q, &form);
  if (rc != 0) {
    API_TRACE(context, EM_LOG_ERROR, "%s: EmQ931GetIE failed, ret=0x%x.\n", __func__, rc);
    return rc;
  }
  EmQ931UserUser* uu = static_cast<EmQ931UserUser*>(form);
  uint8_t* contents = EmQ931UserUserContents(uu);
  API_TRACE(context, EM_LOG_INFO, "%s: Found IE_UUI buf = 0x%lx, len = %d)\n", __func__,
            static_cast<unsigned long>(reinterpret_cast<uintptr_t>(contents)),
            static_cast<int>(uu->length));
  API_TRACE(context, EM_LOG_INFO, "%s: msgPtr->h323UserInfoPtr = 0x%x\n", __func__,
            EmTraceAddr(msg->h323UserInfoPtr));
  if (uu->length == 0) return 0;

  // Null with an area of 0 makes the decoder allocate the value; a non-null pointer with
  // userInfoSize 4096 limits it to those 4096 bytes. The decoder gets the addresses of local
  // copies, so the element's own length and the caller's pointer are not altered by it.
  void* value = msg->h323UserInfoPtr;
  const long area = value != nullptr ? static_cast<long>(msg->userInfoSize) : 0;
  uint32_t sourceLength = uu->length;
  rc = EmASN1DecodePDU(asn1Context, &value, area, &contents, &sourceLength);
  if (rc != 0) {
    API_TRACE(context, EM_LOG_ERROR, "%s: EmASN1DecodePDU failed, ret=0x%x.\n", __func__, rc);
    return rc;
  }
  // Reached only after a successful decode, so on failure the message keeps the pointer it had on
  // entry.
  msg->h323UserInfoPtr = static_cast<EmH323_UserInformation*>(value);
  return 0;
}

// Expects a message already filled by EmH225Q931ParseMessage. A Setup, for example, maps to
// EM_Q931_STIM_SETUP_RCVD (1), which selects the column in the row of the current state.
uint32_t EmH225Q931ProcMessage(_EmH225Q931Context* context, _EmH225Q931Msg* msg, uint32_t spare,
                               void* timerArg, uint32_t flags, _EmH225Q931FSMResult* result) {
  API_TRACE(context, EM_LOG_ENTRY, "%s(0x%x,0x%x,0x%x,0x%x,0x%x,0x%x)\n", __func__,
            EmTraceAddr(context), EmTraceAddr(msg), spare, EmTraceAddr(timerArg), flags,
            EmTraceAddr(result));
  if (context == nullptr || msg == nullptr || result == nullptr) {
    API_TRACE(context, EM_LOG_ENTRY, "%s: Invalid parameter", __func__);
    return EM_H225CS_E_INVALID_PARAM;
  }
  const uint32_t type = msg->q931Msg.msgType;
  API_TRACE(context, EM_LOG_INFO, "S_MapMsgType(%d)\n", static_cast<int>(type));
  // Type 0 and types beyond the map are errors. An unknown type within the range goes on to the
  // state machine as unrecognised.
  if (type == 0 || type > EM_Q931_MAX_MSG_TYPE) {
    API_TRACE(context, EM_LOG_ERROR, "%s: FSM stimulus out of range(%d)\n", __func__,
              static_cast<int>(type));
    return EM_H225CS_E_INVALID_PARAM;
  }
  return Dispatch(__func__, context, EmH225Q931MapMsgType(type), &msg->q931Msg, timerArg, flags,
                  result);
}

// The stimulus is used directly as the table column. No received message exists here, so the
// action is given null for it.
uint32_t EmH225Q931UserRequest(_EmH225Q931Context* context, uint32_t stimulus, uint32_t spare,
                               void* timerArg, uint32_t flags, _EmH225Q931FSMResult* result) {
  API_TRACE(context, EM_LOG_ENTRY, "%s(0x%x,%u,0x%x,0x%x,0x%x,0x%x)\n", __func__,
            EmTraceAddr(context), stimulus, spare, EmTraceAddr(timerArg), flags,
            EmTraceAddr(result));
  if (context == nullptr || result == nullptr) {
    API_TRACE(context, EM_LOG_ENTRY, "%s: Invalid parameter", __func__);
    return EM_H225CS_E_INVALID_PARAM;
  }
  return Dispatch(__func__, context, stimulus, nullptr, timerArg, flags, result);
}

// Same path as a request, so its traces carry the name EmH225Q931UserRequest.
uint32_t EmH225Q931UserResponse(_EmH225Q931Context* context, uint32_t stimulus, uint32_t spare,
                                void* timerArg, uint32_t flags, _EmH225Q931FSMResult* result) {
  return EmH225Q931UserRequest(context, stimulus, spare, timerArg, flags, result);
}

// All timers share one stimulus. The id and handle are only traced; what the action can consult is
// the context, with its runningTimer and current state.
uint32_t EmH225Q931TimerExpired(_EmH225Q931Context* context, uint32_t timerId, void* timerHandle,
                                uint32_t spare, void* timerArg, uint32_t flags,
                                _EmH225Q931FSMResult* result) {
  API_TRACE(context, EM_LOG_ENTRY, "%s(0x%x,%u,0x%x,0x%x,0x%x,0x%x,0x%x)\n", __func__,
            EmTraceAddr(context), timerId, EmTraceAddr(timerHandle), spare, EmTraceAddr(timerArg),
            flags, EmTraceAddr(result));
  if (context == nullptr || result == nullptr) {
    API_TRACE(context, EM_LOG_ENTRY, "%s: Invalid parameter", __func__);
    return EM_H225CS_E_INVALID_PARAM;
  }
  return Dispatch(__func__, context, EM_Q931_STIM_TIMER_EXPIRY, nullptr, timerArg, flags, result);
}

// Works in two stages: the user information is encoded into the record's storage, then the message
// library writes the complete record to the buffer. Both spaces must suffice, the storage for the
// first stage and *length octets for the second.
uint32_t EmH225Q931BuildMessage(_EmH225Q931Context* context, _EmH225Q931Msg* msg,
                                _EmASN1Context* asn1Context, uint8_t* buffer, int* length) {
  API_TRACE(context, EM_LOG_ENTRY, "%s(0x%x,0x%x,0x%x,0x%x,0x%x)\n", __func__, EmTraceAddr(context),
            EmTraceAddr(msg), EmTraceAddr(asn1Context), EmTraceAddr(buffer), EmTraceAddr(length));
  if (context == nullptr || msg == nullptr || asn1Context == nullptr || buffer == nullptr ||
      length == nullptr || *length <= 0) {
    API_TRACE(context, EM_LOG_ERROR, "%s: Invalid parameter.\n", __func__);
    return EM_H225CS_E_INVALID_PARAM;
  }
  EmQ931Msg* q = &msg->q931Msg;
  API_TRACE(context, EM_LOG_INFO, "%s: building msg, crv = 0x%x, type = 0x%x\n", __func__,
            q->q931rec.crv, q->msgType);

  uint32_t rc = 0;
  // Both the element flag and a value are required. Otherwise the record is built as it stands,
  // including any User-user contents already in it.
  if (EmQ931TestIEFlag(q, EM_Q931_IE_USER_USER) && msg->h323UserInfoPtr != nullptr) {
    EmQ931UserUser* uu = nullptr;
    rc = PrepareUserUser(q, &uu);
    if (rc != 0) {
      Critical(__LINE__, "EmH225Q931BuildMessage: EmQ931AllocIE(UUIE)ret = 0x%x, crv = %d, msgType = 0x%x\n",
               rc, q->q931rec.crv, q->msgType);
      API_TRACE(context, EM_LOG_ERROR, "%s: EmQ931BuildMessage failed, ret=0x%x.\n", __func__, rc);
      return rc;
    }
    const EmQ931Rec* rec = &q->q931rec;
    // Computed as a signed long so that a nearly full storage gives a negative number rather than
    // a huge one. With 100 octets unused the encoder is offered 96; with 3 unused the result is
    // -1, which is raised to 0 below.
    const long left = long{EM_Q931_STORAGE_SIZE} - rec->used - 4;
    // The encoder writes directly behind the element's fixed part, so no second copy is needed.
    uint8_t* asn1Buffer = EmQ931UserUserContents(uu);
    long asn1Length = left > 0 ? left : 0;
    API_TRACE(context, EM_LOG_INFO, "%s: asn1 buf = 0x%x, length = %d\n", __func__,
              EmTraceAddr(asn1Buffer), static_cast<int>(asn1Length));
    rc = EmASN1EncodePDU(asn1Context, msg->h323UserInfoPtr, &asn1Buffer, &asn1Length);
    if (rc != 0) {
      uu->length = 0;  // nothing valid behind the discriminator
      API_TRACE(context, EM_LOG_ERROR, "%s: EmASN1EncodePDU failed, ret=0x%x.\n", __func__, rc);
      API_TRACE(context, EM_LOG_ERROR, "%s: EmQ931BuildMessage failed, ret=0x%x.\n", __func__, rc);
      return rc;
    }
    API_TRACE(context, EM_LOG_INFO, "%s: ASN.1 encoded msg = 0x%x, length= %d\n", __func__,
              EmTraceAddr(asn1Buffer), static_cast<int>(asn1Length));
    // Needed when the element was reused in place, since that branch of PrepareUserUser leaves the
    // old discriminator standing.
    uu->protocolDiscriminator = EM_H225Q931_UUIE_PD;
    uu->length = static_cast<uint32_t>(asn1Length);
    // Has to follow the encoding, because the size of the contents is not known before it.
    rc = EmQ931AllocIEContents(EM_Q931_IE_USER_USER, q, static_cast<int>(asn1Length));
    if (rc != 0) {
      Critical(__LINE__,
               "EmH225Q931BuildMessage: EmQ931AllocIEContents failedret = 0x%x, crv = %d, msgType = 0x%x\n",
               rc, q->q931rec.crv, q->msgType);
      API_TRACE(context, EM_LOG_ERROR, "%s: EmQ931BuildMessage failed, ret=0x%x.\n", __func__, rc);
      return rc;
    }
    EmQ931SetIEFlag(q, EM_Q931_IE_USER_USER);
  }
  // On entry *length still holds the buffer size, as the encoding above used its own length
  // variable.
  rc = EmQ931BuildMessage(q, buffer, length);
  if (rc != 0)
    API_TRACE(context, EM_LOG_ERROR, "%s: EmQ931BuildMessage failed, ret=0x%x.\n", __func__, rc);
  return rc;
}
