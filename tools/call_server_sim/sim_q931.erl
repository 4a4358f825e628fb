%% Call signalling of the call-server simulator: TPKT frames on TCP, each a
%% Q.931 message whose user-user element is decoded as H.225.0
%% H323-UserInformation with Erlang's asn1. The messages the simulator
%% sends are signed under the session of the channel's endpoint, the peer's
%% address (Ip), after a key exchange from it.
-module(sim_q931).
-export([frames/1, decode/1, describe/1, answer_setup/2, tpkt/1, setup_info/1, control_data/1,
         information/4, facility/5, release/4, release_complete/3, reencoded/1]).

-include("H323-MESSAGES.hrl").

-define(H225_V2, {0, 0, 8, 2250, 0, 2}).


%% Splits the TPKT frames off the front of Buffer: {ok, Payloads, Rest} or
%% {error, Reason} for a frame that is not TPKT version 3 or whose length
%% cannot hold its own header.
frames(Buffer) -> frames(Buffer, []).

frames(<<3, _, Len:16, _/binary>>, _) when Len < 4 -> {error, {bad_tpkt_length, Len}};
frames(<<3, _, Len:16, Rest/binary>> = All, Acc) ->
    N = Len - 4,
    case Rest of
        <<Payload:N/binary, More/binary>> -> frames(More, [Payload | Acc]);
        _ -> {ok, lists:reverse(Acc), All}
    end;
frames(<<V, _/binary>>, _) when V =/= 3 -> {error, {bad_tpkt_version, V}};
frames(Rest, Acc) -> {ok, lists:reverse(Acc), Rest}.

%% {ok, #{type, cr, flag, ies, uuie}} or {error, Reason}.
decode(<<8, CrLen, Rest/binary>>) when CrLen =< 15 ->
    case Rest of
        <<Cr:CrLen/binary, Type, IEs/binary>> ->
            {Flag, Value} = call_reference(Cr),
            case elements(IEs, []) of
                {ok, List} ->
                    {ok, #{type => Type, cr => Value, flag => Flag, ies => List,
                           uuie => uuie(proplists:get_value(16#7E, List))}};
                Error -> Error
            end;
        _ -> {error, short_message}
    end;
decode(<<D, _/binary>>) -> {error, {protocol_discriminator, D}};
decode(<<>>) -> {error, empty}.

call_reference(<<>>) -> {0, 0};
call_reference(<<F:1, V:7, More/binary>>) ->
    Bits = 7 + 8 * byte_size(More),
    <<N:Bits>> = <<V:7, More/binary>>,
    {F, N}.

%% Information elements: single-octet ones (bit 8 set), the user-user
%% element with its 16-bit length, the rest with an 8-bit length.
elements(<<>>, Acc) -> {ok, lists:reverse(Acc)};
elements(<<Id, Rest/binary>>, Acc) when Id >= 16#80 -> elements(Rest, [{Id, <<>>} | Acc]);
elements(<<16#7E, Len:16, Data:Len/binary, Rest/binary>>, Acc) -> elements(Rest, [{16#7E, Data} | Acc]);
elements(<<16#7E, _/binary>>, _) -> {error, truncated_user_user};
elements(<<Id, Len, Data:Len/binary, Rest/binary>>, Acc) -> elements(Rest, [{Id, Data} | Acc]);
elements(<<Id, _/binary>>, _) -> {error, {truncated_element, Id}}.

%% The H.225.0 message body's alternative, or an error term.
uuie(undefined) -> none;
uuie(<<5, Data/binary>>) ->
    case catch 'H323-MESSAGES':decode('H323-UserInformation', Data) of
        {ok, Info} -> {ok, body(Info)};
        Other -> {error, Other}
    end;
uuie(<<D, _/binary>>) -> {error, {user_user_protocol, D}};
uuie(<<>>) -> {error, empty_user_user}.

body(Info) ->
    %% #'H323-UserInformation'{'h323-uu-pdu' = #'H323-UU-PDU'{'h323-message-body' = {Alt, _}}}
    Pdu = element(2, Info),
    {Alt, _} = element(2, Pdu),
    Alt.

%% The answers to a SETUP: CALL PROCEEDING and CONNECT on its call
%% reference (the flag set: from the side that did not originate), with its
%% call identifier and conference identifier, and no fast start.
%% {ok, [{Name, Payload}]} or {error, Reason}.
answer_setup(Ip, Payload) ->
    case decode(Payload) of
        {ok, #{type := 16#05, cr := Cr, ies := Ies}} ->
            case catch 'H323-MESSAGES':decode('H323-UserInformation',
                                              user_data(proplists:get_value(16#7E, Ies))) of
                {ok, Info} ->
                    {setup, Setup} = (Info#'H323-UserInformation'.'h323-uu-pdu')#'H323-UU-PDU'.'h323-message-body',
                    CallId = Setup#'Setup-UUIE'.callIdentifier,
                    ConfId = Setup#'Setup-UUIE'.conferenceID,
                    Dest = #'EndpointType'{terminal = #'TerminalInfo'{}, mc = false, undefinedNode = false},
                    Proc = {callProceeding,
                            #'CallProceeding-UUIE'{protocolIdentifier = ?H225_V2, destinationInfo = Dest,
                                                   callIdentifier = CallId, multipleCalls = false,
                                                   maintainConnection = false}},
                    Conn = {connect,
                            #'Connect-UUIE'{protocolIdentifier = ?H225_V2, destinationInfo = Dest,
                                            conferenceID = ConfId, callIdentifier = CallId,
                                            multipleCalls = false, maintainConnection = false}},
                    {ok, [{callProceeding, message(Ip, 16#02, Cr, Proc)},
                          {connect, message(Ip, 16#07, Cr, Conn)}]};
                Other -> {error, Other}
            end;
        {ok, _} -> {error, not_setup};
        Error -> Error
    end.

user_data(<<5, Data/binary>>) -> Data;
user_data(_) -> <<>>.

%% A Q.931 message with a two-octet call reference and the user-user
%% element that carries the body.
message(Ip, Type, Cr, Body) ->
    pdu_message(Ip, Type, Cr, #'H323-UU-PDU'{'h323-message-body' = Body, h245Tunnelling = false}, <<>>).

pdu_message(Ip, Type, Cr, Pdu, Ies) ->
    case sim_eke:keys(Ip) of
        #{sid := Sid, oid := Oid} ->
            %% Under the key exchange the message carries the session's
            %% clear token in its generic data and is signed.
            Placeholder = crypto:strong_rand_bytes(12),
            Elements = [{'ProfileElement', 7, asn1_NOVALUE, {octets, <<0:32>>}},
                        {'ProfileElement', 6, asn1_NOVALUE, {octets, Placeholder}},
                        {'ProfileElement', 5, asn1_NOVALUE, {octets, Sid}}],
            Token = {'ClearToken', Oid, asn1_NOVALUE, asn1_NOVALUE, asn1_NOVALUE, asn1_NOVALUE,
                     asn1_NOVALUE, asn1_NOVALUE, asn1_NOVALUE, asn1_NOVALUE, asn1_NOVALUE,
                     asn1_NOVALUE, asn1_NOVALUE, Elements},
            {ok, Encoded} = 'H235-SECURITY-MESSAGES':encode('ClearToken', Token),
            Data = #'GenericData'{id = {oid, Oid},
                                  parameters = [#'EnumeratedParameter'{
                                                   id = {standard, 1},
                                                   content = {raw, iolist_to_binary(Encoded)}}]},
            Signed = Pdu#'H323-UU-PDU'{genericData = [Data]},
            sim_eke:sign(Ip, plain_message(Type, Cr, Signed, Ies), Placeholder);
        _ -> plain_message(Type, Cr, Pdu, Ies)
    end.

plain_message(Type, Cr, Pdu, Ies) ->
    {ok, Uu} = 'H323-MESSAGES':encode('H323-UserInformation', #'H323-UserInformation'{'h323-uu-pdu' = Pdu}),
    UuIe = <<5, (iolist_to_binary(Uu))/binary>>,
    <<8, 2, 1:1, Cr:15, Type, Ies/binary, 16#7E, (byte_size(UuIe)):16, UuIe/binary>>.

%% The fields of a SETUP the switch needs: {ok, #{cr, call_id, conf_id,
%% fast_start}} or {error, Reason}.
setup_info(Payload) ->
    case decode(Payload) of
        {ok, #{type := 16#05, cr := Cr, ies := Ies}} ->
            case catch 'H323-MESSAGES':decode('H323-UserInformation',
                                              user_data(proplists:get_value(16#7E, Ies))) of
                {ok, Info} ->
                    {setup, S} = (Info#'H323-UserInformation'.'h323-uu-pdu')#'H323-UU-PDU'.'h323-message-body',
                    Fs = case S#'Setup-UUIE'.fastStart of asn1_NOVALUE -> []; L -> L end,
                    {ok, #{cr => Cr, call_id => S#'Setup-UUIE'.callIdentifier,
                           conf_id => S#'Setup-UUIE'.conferenceID,
                           fast_start => [iolist_to_binary(O) || O <- Fs]}};
                Other -> {error, Other}
            end;
        {ok, _} -> {error, not_setup};
        Error -> Error
    end.

%% The non-standard control parameters of a message: [{Oid, Data}] of
%% those named by an object identifier.
control_data(Payload) ->
    case decode(Payload) of
        {ok, #{ies := Ies}} ->
            case catch 'H323-MESSAGES':decode('H323-UserInformation',
                                              user_data(proplists:get_value(16#7E, Ies))) of
                {ok, Info} ->
                    case (Info#'H323-UserInformation'.'h323-uu-pdu')#'H323-UU-PDU'.nonStandardControl of
                        asn1_NOVALUE -> [];
                        L -> [{Oid, iolist_to_binary(D)}
                              || #'NonStandardParameter'{nonStandardIdentifier = {object, Oid}, data = D} <- L]
                    end;
                _ -> []
            end;
        _ -> []
    end.

%% INFORMATION with an empty body and non-standard control parameters of
%% Oid: one for Data, or one for each of a list.
information(Ip, Cr, Oid, Data) when is_binary(Data) -> information(Ip, Cr, Oid, [Data]);
information(Ip, Cr, Oid, List) ->
    Ps = [#'NonStandardParameter'{nonStandardIdentifier = {object, Oid}, data = D} || D <- List],
    pdu_message(Ip, 16#7B, Cr, #'H323-UU-PDU'{'h323-message-body' = {empty, 'NULL'}, h245Tunnelling = false,
                                          nonStandardControl = Ps}, <<>>).

%% FACILITY with a fast start (a list of OpenLogicalChannel encodings)
%% and the empty Facility element that the message needs.
facility(Ip, Cr, CallId, ConfId, FastStart) ->
    F = #'Facility-UUIE'{protocolIdentifier = ?H225_V2, conferenceID = ConfId,
                         reason = {undefinedReason, 'NULL'}, callIdentifier = CallId,
                         fastStart = FastStart, multipleCalls = false, maintainConnection = false},
    pdu_message(Ip, 16#62, Cr, #'H323-UU-PDU'{'h323-message-body' = {facility, F}, h245Tunnelling = false},
                <<16#1C, 0>>).

%% The call's release: RELEASE COMPLETE with a Cause element (location
%% user, ITU-T coding) before its body.
release(Ip, Cr, CallId, Cause) when Cause >= 0, Cause =< 127 ->
    Ie = <<16#08, 2, 1:1, 0:2, 0:1, 0:4, 1:1, Cause:7>>,
    pdu_message(Ip, 16#5A, Cr, #'H323-UU-PDU'{'h323-message-body' = {releaseComplete, release_body(CallId)},
                                          h245Tunnelling = false}, Ie).

%% RELEASE COMPLETE without a cause.
release_complete(Ip, Cr, CallId) -> message(Ip, 16#5A, Cr, {releaseComplete, release_body(CallId)}).

release_body(CallId) ->
    #'ReleaseComplete-UUIE'{protocolIdentifier = ?H225_V2, reason = {undefinedReason, 'NULL'},
                            callIdentifier = CallId}.

%% The user-user element's encoding as Erlang makes it again from its
%% value: same, {differs, Octets} or none.
reencoded(Payload) ->
    case decode(Payload) of
        {ok, #{ies := Ies}} ->
            case proplists:get_value(16#7E, Ies) of
                <<5, Data/binary>> ->
                    case catch 'H323-MESSAGES':decode('H323-UserInformation', Data) of
                        {ok, Info} ->
                            case catch 'H323-MESSAGES':encode('H323-UserInformation', Info) of
                                {ok, Again} ->
                                    case iolist_to_binary(Again) of
                                        Data -> same;
                                        Other -> {differs, Other}
                                    end;
                                _ -> none
                            end;
                        _ -> none
                    end;
                _ -> none
            end;
        _ -> none
    end.

tpkt(Payload) -> <<3, 0, (byte_size(Payload) + 4):16, Payload/binary>>.

describe(#{type := T, cr := Cr, flag := F, uuie := U}) ->
    io_lib:format("~s cr=~b flag=~b uuie=~s", [type(T), Cr, F, uuie_text(U)]).

uuie_text(none) -> "-";
uuie_text({ok, Alt}) -> atom_to_list(Alt);
uuie_text({error, _}) -> "undecodable".

type(16#01) -> "alerting";
type(16#02) -> "callProceeding";
type(16#03) -> "progress";
type(16#05) -> "setup";
type(16#07) -> "connect";
type(16#0F) -> "connectAck";
type(16#45) -> "disconnect";
type(16#4D) -> "release";
type(16#5A) -> "releaseComplete";
type(16#62) -> "facility";
type(16#6E) -> "notify";
type(16#75) -> "statusEnquiry";
type(16#7B) -> "information";
type(16#7D) -> "status";
type(T) -> io_lib:format("type0x~2.16.0B", [T]).
