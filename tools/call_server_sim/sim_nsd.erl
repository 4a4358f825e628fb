%% The call server's h225ext non-standard messages, coded by Erlang's asn1:
%% what the simulator reads from requests and the messages its answers carry.
-module(sim_nsd).
-export([decode/1, describe/1, discovery_response/1, login_accepted/1, login_denied/1, probe_request/1,
         logout_request/1, switch_info_response/2, switch_info_response/3,
         private_control/2, private_control/3]).

-include("H225-EXTENSIONS.hrl").

-define(M, 'H225-EXTENSIONS').

%% {ok, {Alternative, Value}} or {error, Reason}.
decode(Bin) when is_binary(Bin) ->
    case catch ?M:decode('NonStandardDataMessage', Bin) of
        {ok, Value} -> {ok, Value};
        Other -> {error, Other}
    end.

%% A short text of a decoded message for the log.
describe({loginRequest, #'LoginRequest'{forceLogin = F, macAddress = Mac}}) ->
    io_lib:format("loginRequest force=~s mac=~s", [F, hex(Mac)]);
describe({logoutRequest, #'LogoutRequest'{forceLogout = F}}) ->
    io_lib:format("logoutRequest force=~s", [F]);
describe({switchInfoRequest, #'SwitchInfoRequest'{requestType = {T, _}}}) ->
    io_lib:format("switchInfoRequest type=~s", [T]);
describe({discoveryRequest, #'DiscoveryRequest'{natTerminal = N}}) ->
    io_lib:format("discoveryRequest nat=~s", [N =/= asn1_NOVALUE]);
describe({remotePingResponse, #'RemotePingResponse'{requestPingStatus = {pingReqResult, R}}}) ->
    #'PingReqResult'{ipAddress = #'IpAddress'{ip = Ip}, numberPingsSent = S, numberPingsReturned = N,
                     lowRoundTripTime = L, highRoundTripTime = H, avgRoundTripTime = A} = R,
    io_lib:format("remotePingResponse ip=~s sent=~b returned=~b low=~b high=~b avg=~b",
                  [dotted(Ip), S, N, L, H, A]);
describe({remotePingResponse, #'RemotePingResponse'{requestPingStatus = {Status, _}}}) ->
    io_lib:format("remotePingResponse ~s", [Status]);
describe({remoteTracerouteResponse,
          #'RemoteTracerouteResponse'{reqTracerouteStatus = {tracerouteReqResult, R}}}) ->
    #'TracerouteReqResult'{hopnumber = Hop, nodeResult = Node} = R,
    case Node of
        {Kind, #'HopData'{ipAddress = #'IpAddress'{ip = Ip}, hopTime1 = T1, hopTime2 = T2, hopTime3 = T3}} ->
            io_lib:format("remoteTracerouteResponse hop=~b ~s ip=~s times=~b,~b,~b",
                          [Hop, Kind, dotted(Ip), T1, T2, T3]);
        {Kind, _} -> io_lib:format("remoteTracerouteResponse hop=~b ~s", [Hop, Kind])
    end;
describe({remoteTracerouteResponse, #'RemoteTracerouteResponse'{reqTracerouteStatus = {Status, _}}}) ->
    io_lib:format("remoteTracerouteResponse ~s", [Status]);
describe({Alt, _}) -> atom_to_list(Alt).

dotted(<<A, B, C, D>>) -> io_lib:format("~b.~b.~b.~b", [A, B, C, D]).

%% The server's probe requests: {ping, Ip, Count, Rate}, {traceroute, Ip}
%% or {traceroute_cancel, Ip}; Ip four octets, a dotted text or dhcp.
probe_request({ping, Ip, Count, Rate}) ->
    encode({remotePingRequest, #'RemotePingRequest'{pingAddress = ping_address(Ip),
                                                    numberPingsToSend = Count, pingRate = Rate}});
probe_request({traceroute, Ip}) -> encode({remoteTracerouteRequest, ping_address(Ip)});
probe_request({traceroute_cancel, Ip}) -> encode({remoteTracerouteCancelRequest, ping_address(Ip)}).

ping_address(dhcp) -> {currentDHCPServer, 'NULL'};
ping_address(Ip) -> {ipAddress, #'IpAddress'{ip = octets(Ip), port = 0}}.

hex(asn1_NOVALUE) -> "-";
hex(B) when is_binary(B) -> binary:encode_hex(B).

%% discoveryResponse with the handset's address as seen, or without one.
discovery_response(none) -> encode({discoveryResponse, #'DiscoveryResponse'{}});
discovery_response({Ip, Port}) ->
    encode({discoveryResponse,
            #'DiscoveryResponse'{transportAddress =
                                     {ip4Address, #'TransportAddress_ip4Address'{ip = Ip, port = Port}}}}).

%% loginAccepted: Options terminal_service, location, rtcp.
login_accepted(Options) ->
    Loc = case proplists:get_value(location, Options) of
              undefined -> asn1_NOVALUE;
              L -> L
          end,
    encode({loginAccepted,
            #'LoginAccepted'{locationName = Loc,
                             terminalService = {proplists:get_value(terminal_service, Options, fullService), 'NULL'},
                             qosParameters = qos(proplists:get_value(rtcp, Options)),
                             signalingChannelRecoveryAlgorithmVersion = 1,
                             signalingChannelRecovery = recovery(proplists:get_value(tcp_keepalive, Options)),
                             buttonInfo = buttons(proplists:get_value(buttons, Options, [])),
                             switchRelease = proplists:get_value(switch_release, Options, "R016"),
                             setType = proplists:get_value(set_type, Options, 0)}}).

%% The QoS list: none, or one audio entry with the RTCP parameters
%% [{control, Bool}, {monitor, {Ip, Port}}, {flowrate, Seconds}], each
%% optional; Ip four octets or a dotted text.
qos(undefined) -> [];
qos(Rtcp) ->
    Value = fun(Key) -> case proplists:get_value(Key, Rtcp) of
                            undefined -> asn1_NOVALUE;
                            V -> V
                        end
            end,
    Monitor = case Value(monitor) of
                  asn1_NOVALUE -> asn1_NOVALUE;
                  {Ip, Port} -> #'IpAddress'{ip = octets(Ip), port = Port}
              end,
    [#'QoSParameterValue'{service = {audio, 'NULL'},
                          rtcpParameters = #'RtcpParameters'{rtcpControl = Value(control),
                                                             rtcpMonitor = Monitor,
                                                             rtcpFlowrate = Value(flowrate)}}].

octets(<<_:32>> = B) -> B;
octets({A, B, C, D}) -> <<A, B, C, D>>;
octets(Text) when is_list(Text) ->
    {ok, T} = inet:parse_ipv4strict_address(Text),
    octets(T).

%% The recovery parameters: none, or the TCP keep-alive choice, off or
%% {Time, Transmits, Interval}.
recovery(undefined) -> asn1_NOVALUE;
recovery(off) ->
    #'SignalingChannelRecoveryValue'{tcpKeepaliveInfo =
                                         #'TCPKeepaliveInfoValue'{updateType = {disableTcpKeepalive, 'NULL'}}};
recovery({Time, Transmits, Interval}) ->
    On = #'TCPKeepaliveInfoValue_updateType_enableTcpKeepalive'{tcpKeepaliveTime = Time,
                                                                 tcpNumberOfTransmits = Transmits,
                                                                 tcpKeepaliveInterval = Interval},
    #'SignalingChannelRecoveryValue'{tcpKeepaliveInfo =
                                         #'TCPKeepaliveInfoValue'{updateType = {enableTcpKeepalive, On}}}.

%% Buttons: [{Module, Index, Type, Label}], Module an alternative of
%% ButtonModule (prinModule, featureModule, ...).
buttons(L) ->
    [#'ButtonInfo'{buttonModule = {M, 'NULL'}, buttonIndex = I, buttonType = T, buttonLabel = Label}
     || {M, I, T, Label} <- L].

%% Feature access codes: [{DialCode, FeatureId, Name}].
features(L) ->
    [#'FeatureInfo'{dialAccessCode = Code, featureId = Id, featureName = Name} || {Code, Id, Name} <- L].

login_denied(Reason) ->
    encode({loginDenied, #'LoginDenied'{loginDeniedReason = {Reason, 'NULL'}}}).

logout_request(Reason) ->
    encode({logoutRequest, #'LogoutRequest'{forceLogout = false, reason = Reason}}).

%% switchInfoResponse to the decoded request, with Result (requestComplete,
%% moreData, invalidRequest, ...) and data of the asked type: the Options'
%% buttons and feature_codes, else empty.
switch_info_response(Req, Result) -> switch_info_response(Req, Result, []).

switch_info_response({switchInfoRequest, #'SwitchInfoRequest'{requestType = {Type, _}}}, Result, Options) ->
    Data = case Type of
               switchRelease -> {switchRelease, "R016"};
               featureAccessCodes -> {featureAccessCodes, features(proplists:get_value(feature_codes, Options, []))};
               stationInfo ->
                   {stationInfo, #'StationInfo'{setType = 0, featModEquip = false, dispModEquip = false,
                                                covgModEquip = false, mediaComplexExt = "",
                                                canSuppressSilence = false, canShuffleMediaStreams = false,
                                                canAdjustAudioPadding = false}};
               buttonInfo -> {buttonInfo, buttons(proplists:get_value(buttons, Options, []))};
               qosParameters -> {qosParameters, []}
           end,
    encode({switchInfoResponse, #'SwitchInfoResponse'{requestResult = {Result, 'NULL'}, responseData = Data}});
switch_info_response(_, _, _) -> {error, not_a_switch_info_request}.

encode(Value) ->
    case catch ?M:encode('NonStandardDataMessage', Value) of
        {ok, Bin} -> {ok, iolist_to_binary(Bin)};
        Other -> {error, Other}
    end.

%% The frame a privateControl message carries, decrypted under the
%% session's encryption key of the endpoint at Ip: {ok, Frame} or
%% {error, Reason}.
private_control(Ip, Data) ->
    case decode(Data) of
        {ok, {privateControl, #'EncryptedMessage'{message = Ct, initVect = Iv}}} when is_binary(Iv) ->
            sim_eke:decrypt(Ip, Iv, Ct);
        {ok, Other} -> {error, {not_private_control, element(1, Other)}};
        Error -> Error
    end.

%% A privateControl message of Frame under the algorithm Oid, encrypted
%% under the session's encryption key of the endpoint at Ip with a fresh
%% initialisation vector.
private_control(Ip, Oid, Frame) ->
    Iv = crypto:strong_rand_bytes(12),
    case sim_eke:encrypt(Ip, Iv, Frame) of
        {ok, Ct} -> encode({privateControl, #'EncryptedMessage'{algorithm = Oid, message = Ct, initVect = Iv}});
        Error -> Error
    end.
