%% Random values of a type drawn by Erlang's asn1, encoded by its
%% aligned-PER codec, for the other codec to decode and encode again:
%%   erl -noshell -pa Dir -run per_values main Module Type Seed Count Out
%% writes one line a value to the file Out:
%%   ok Depth Hex  Erlang's encoding of the value, which it decodes back,
%%                 and how deeply the value's term nests
%%   skip Reason   a value that Erlang cannot encode, or decode itself
%%   large         a value whose drawing outgrew the heap bound (the draw
%%                 nests without limit: a few values take megabytes)
%% The values are those of asn1ct:value/2, drawn as it draws them but in a
%% process of our own, so that a seed repeats them: value I of seed S comes
%% from the seed {S, I, 0}.
-module(per_values).
-export([main/1]).

-define(HEAP_WORDS, 1000000).

main([Module, Type, Seed, Count, Out]) ->
    Mod = list_to_atom(Module),
    T = list_to_atom(Type),
    S = list_to_integer(Seed),
    Lines = [line(Mod, T, S, I) || I <- lists:seq(1, list_to_integer(Count))],
    ok = file:write_file(Out, Lines),
    halt(0).

line(Mod, T, S, I) ->
    {Pid, Ref} = spawn_monitor(fun() -> exit(draw(Mod, T, {S, I, 0})) end),
    receive
        {'DOWN', Ref, process, Pid, {ok, Depth, Bin}} ->
            ["ok ", integer_to_list(Depth), " ", binary:encode_hex(Bin), "\n"];
        {'DOWN', Ref, process, Pid, killed} -> "large\n";
        {'DOWN', Ref, process, Pid, Other} -> io_lib:format("skip ~0P~n", [Other, 12])
    end.

draw(Mod, T, Seed) ->
    process_flag(max_heap_size, #{size => ?HEAP_WORDS, kill => true, error_logger => false}),
    ok = asn1_db:dbstart([filename:dirname(code:which(Mod))]),
    _ = rand:seed(exsss, Seed),
    case catch asn1ct_value:from_type(Mod, T) of
        {'EXIT', Why} -> {cannot_draw, Why};
        {error, Why} -> {cannot_draw, Why};
        Value -> round_trip(Mod, T, Value)
    end.

round_trip(Mod, T, Value) ->
    case catch Mod:encode(T, Value) of
        {ok, Enc} ->
            Bin = iolist_to_binary(Enc),
            case catch Mod:decode(T, Bin) of
                {ok, Value} -> {ok, depth(Value), Bin};
                {ok, _} -> decodes_to_another_value;
                Other -> {cannot_decode, Other}
            end;
        Other -> {cannot_encode, Other}
    end.

%% Nesting of a term: records, CHOICE tuples and SEQUENCE OF lists count a
%% level each (an object identifier two, a character string one).
depth(T) when is_tuple(T) -> 1 + lists:max([0 | [depth(E) || E <- tuple_to_list(T)]]);
depth([]) -> 1;
depth(L) when is_list(L) ->
    case io_lib:printable_unicode_list(L) of
        true -> 1;
        false -> 1 + lists:max([depth(E) || E <- L])
    end;
depth(_) -> 1.
