%% Erlang's aligned-PER codec as the second decoder of RAS messages. Reads
%% one message a line as hex from the file named on the command line and
%% prints one line for each:
%%   ok Alternative RequestSeqNum ProtocolIdentifier KeepAlive ReencodedHex
%% ("-" for a component the value lacks), or "error Reason".
-module(ras_referee).
-export([main/1]).

-include("H323-MESSAGES.hrl").

-define(FIELDS(R), fields(R) -> record_info(fields, R)).

main([File]) ->
    {ok, Data} = file:read_file(File),
    [line(L) || L <- binary:split(Data, <<"\n">>, [global, trim_all])],
    halt(0).

line(Hex) ->
    case catch decode(binary:decode_hex(Hex)) of
        {ok, Text} -> io:format("ok ~s~n", [Text]);
        Other -> io:format("error ~0P~n", [Other, 25])
    end.

decode(Bin) ->
    {ok, {Alt, Rec} = Value} = 'H323-MESSAGES':decode('RasMessage', Bin),
    {ok, Again} = 'H323-MESSAGES':encode('RasMessage', Value),
    {ok, io_lib:format("~s ~s ~s ~s ~s",
                       [Alt, text(field(Rec, requestSeqNum)),
                        text(field(Rec, protocolIdentifier)),
                        text(field(Rec, keepAlive)),
                        binary:encode_hex(iolist_to_binary(Again))])}.

text(none) -> "-";
text(asn1_NOVALUE) -> "-";
text(N) when is_integer(N) -> integer_to_list(N);
text(A) when is_atom(A) -> atom_to_list(A);
text(Oid) when is_tuple(Oid) ->
    lists:join(".", [integer_to_list(N) || N <- tuple_to_list(Oid)]).

field(Rec, Name) ->
    index(Name, fields(element(1, Rec)), Rec, 2).

index(_, [], _, _) -> none;
index(Name, [Name | _], Rec, I) -> element(I, Rec);
index(Name, [_ | Rest], Rec, I) -> index(Name, Rest, Rec, I + 1).

?FIELDS('GatekeeperRequest');
?FIELDS('GatekeeperConfirm');
?FIELDS('GatekeeperReject');
?FIELDS('RegistrationRequest');
?FIELDS('RegistrationConfirm');
?FIELDS('RegistrationReject');
?FIELDS('UnregistrationRequest');
?FIELDS('UnregistrationConfirm');
?FIELDS('UnregistrationReject');
?FIELDS('AdmissionRequest');
?FIELDS('AdmissionConfirm');
?FIELDS('AdmissionReject');
?FIELDS('BandwidthRequest');
?FIELDS('BandwidthConfirm');
?FIELDS('BandwidthReject');
?FIELDS('DisengageRequest');
?FIELDS('DisengageConfirm');
?FIELDS('DisengageReject');
?FIELDS('LocationRequest');
?FIELDS('LocationConfirm');
?FIELDS('LocationReject');
?FIELDS('InfoRequest');
?FIELDS('InfoRequestResponse');
?FIELDS('NonStandardMessage');
?FIELDS('UnknownMessageResponse');
?FIELDS('RequestInProgress');
?FIELDS('ResourcesAvailableIndicate');
?FIELDS('ResourcesAvailableConfirm');
?FIELDS('InfoRequestAck');
?FIELDS('InfoRequestNak');
fields(_) -> [].
