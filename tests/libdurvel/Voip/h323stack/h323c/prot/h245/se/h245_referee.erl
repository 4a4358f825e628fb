%% Erlang's aligned-PER codec as the second decoder of H.245 messages. Reads
%% one message a line as hex from the file named on the command line and
%% prints one line for each:
%%   ok Kind Alternative ReencodedHex
%% or "error Reason".
-module(h245_referee).
-export([main/1]).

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
    {ok, {Kind, {Alt, _}} = Value} = 'MULTIMEDIA-SYSTEM-CONTROL':decode('MultimediaSystemControlMessage', Bin),
    {ok, Again} = 'MULTIMEDIA-SYSTEM-CONTROL':encode('MultimediaSystemControlMessage', Value),
    {ok, io_lib:format("~s ~s ~s", [Kind, Alt, binary:encode_hex(iolist_to_binary(Again))])}.
