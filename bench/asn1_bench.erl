%% Erlang's asn1 (aligned PER) timed on the RAS messages bench_asn1 encodes.
%% Reads "Name HEX" lines from the file named first and prints for each:
%%   Name Octets EncodesPerSecond DecodesPerSecond SameOctets
%% each rate taken over about the number of seconds named second.
-module(asn1_bench).
-export([main/1]).

main([File, Seconds]) ->
    {ok, Data} = file:read_file(File),
    Ms = round(list_to_float(Seconds) * 1000),
    [bench(L, Ms) || L <- binary:split(Data, <<"\n">>, [global, trim_all])],
    halt(0).

bench(Line, Ms) ->
    [Name, Hex] = binary:split(Line, <<" ">>),
    Bin = binary:decode_hex(Hex),
    {ok, Value} = 'H323-MESSAGES':decode('RasMessage', Bin),
    {ok, Again} = 'H323-MESSAGES':encode('RasMessage', Value),
    Same = iolist_to_binary(Again) =:= Bin,
    Enc = rate(fun() -> {ok, _} = 'H323-MESSAGES':encode('RasMessage', Value) end, Ms),
    Dec = rate(fun() -> {ok, _} = 'H323-MESSAGES':decode('RasMessage', Bin) end, Ms),
    io:format("~s ~b ~.1f ~.1f ~s~n", [Name, byte_size(Bin), Enc, Dec, Same]).

rate(F, Ms) ->
    F(),
    T0 = erlang:monotonic_time(microsecond),
    N = loop(F, T0 + Ms * 1000, 0),
    T1 = erlang:monotonic_time(microsecond),
    N * 1.0e6 / (T1 - T0).

loop(F, End, N) ->
    batch(F, 200),
    case erlang:monotonic_time(microsecond) >= End of
        true -> N + 200;
        false -> loop(F, End, N + 200)
    end.

batch(_, 0) -> ok;
batch(F, K) -> F(), batch(F, K - 1).
