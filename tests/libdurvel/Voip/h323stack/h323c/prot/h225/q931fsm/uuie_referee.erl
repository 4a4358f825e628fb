%% Call-signalling user information encoded by Erlang's aligned-PER codec,
%% for our parser: prints one line "Name Hex" for each sample value.
-module(uuie_referee).
-export([main/0]).

-include("H323-MESSAGES.hrl").

-define(PROTOCOL, {0, 0, 8, 2250, 0, 4}).
-define(GUID, <<16#A0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16#FF>>).
-define(CALL, #'CallIdentifier'{guid = <<16#C1, 16#DE:8, 0:112>>}).

main() ->
    [io:format("~s ~s~n", [Name, hex(Value)]) || {Name, Value} <- samples()],
    halt(0).

hex(Value) ->
    {ok, Bin} = 'H323-MESSAGES':encode('H323-UserInformation', Value),
    binary:encode_hex(iolist_to_binary(Bin)).

pdu(Body, Tunnelling) ->
    #'H323-UserInformation'{'h323-uu-pdu' = #'H323-UU-PDU'{'h323-message-body' = Body,
                                                            h245Tunnelling = Tunnelling}}.

samples() ->
    [{"setup",
      pdu({setup,
           #'Setup-UUIE'{
              protocolIdentifier = ?PROTOCOL,
              sourceAddress = [{'h323-ID', "Zo\x{e9}"}, {dialledDigits, "4711#*"}],
              sourceInfo = #'EndpointType'{terminal = #'TerminalInfo'{}, mc = false,
                                           undefinedNode = false},
              destinationAddress = [{'url-ID', "h323:desk@pbx.example"}],
              destCallSignalAddress = {ipAddress, #'TransportAddress_ipAddress'{
                                                     ip = <<192, 168, 1, 20>>, port = 1720}},
              activeMC = false,
              conferenceID = ?GUID,
              conferenceGoal = {create, 'NULL'},
              callType = {pointToPoint, 'NULL'},
              callIdentifier = ?CALL,
              fastStart = [<<1, 2, 3>>, <<16#FE, 16#ED>>],
              mediaWaitForConnect = false,
              canOverlapSend = true,
              multipleCalls = false,
              maintainConnection = true}},
          true)},
     {"releaseComplete",
      pdu({releaseComplete,
           #'ReleaseComplete-UUIE'{protocolIdentifier = ?PROTOCOL,
                                   reason = {calledPartyNotRegistered, 'NULL'},
                                   callIdentifier = ?CALL}},
          false)},
     {"facility",
      pdu({facility,
           #'Facility-UUIE'{protocolIdentifier = ?PROTOCOL,
                            alternativeAddress = {ipAddress, #'TransportAddress_ipAddress'{
                                                                ip = <<10, 0, 0, 7>>, port = 1721}},
                            alternativeAliasAddress = [{dialledDigits, "2001"}],
                            reason = {callForwarded, 'NULL'},
                            callIdentifier = ?CALL,
                            multipleCalls = false,
                            maintainConnection = false}},
          false)},
     {"information",
      #'H323-UserInformation'{
         'h323-uu-pdu' =
             #'H323-UU-PDU'{
                'h323-message-body' = {information,
                                       #'Information-UUIE'{protocolIdentifier = ?PROTOCOL,
                                                           callIdentifier = ?CALL}},
                nonStandardData = #'NonStandardParameter'{
                                     nonStandardIdentifier =
                                         {h221NonStandard,
                                          #'H221NonStandard'{t35CountryCode = 181,
                                                             t35Extension = 0,
                                                             manufacturerCode = 18}},
                                     data = <<16#10, 16#20, 16#30, 16#40>>},
                h245Tunnelling = false}}},
     {"connect",
      pdu({connect,
           #'Connect-UUIE'{protocolIdentifier = ?PROTOCOL,
                           h245Address = {ipAddress, #'TransportAddress_ipAddress'{
                                                        ip = <<127, 0, 0, 1>>, port = 49152}},
                           destinationInfo = #'EndpointType'{mc = false, undefinedNode = false},
                           conferenceID = ?GUID,
                           callIdentifier = ?CALL,
                           fastStart = [<<9, 8, 7, 6, 5>>],
                           multipleCalls = false,
                           maintainConnection = false}},
          true)}].
