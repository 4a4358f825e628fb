%% Erlang's aligned-PER codec as the second codec of random values. Reads
%% lines "Type Hex Term." from the file named on the command line, where Hex
%% is the other codec's encoding of the value that Term writes, and prints
%% one line for each:
%%   ok TermHex same|differs AgainHex [Decoded]
%% TermHex: Erlang's encoding of Term; same when Erlang decodes Hex to Term;
%% AgainHex: Erlang's encoding of what it decoded; Decoded (when it
%% differs) the decoded value. "error Reason" when a step fails.
-module(per_referee).
-export([main/1]).

main([Module, File]) ->
    {ok, Data} = file:read_file(File),
    Mod = list_to_atom(Module),
    [line(Mod, L) || L <- binary:split(Data, <<"\n">>, [global, trim_all])],
    halt(0).

line(Mod, Line) ->
    [Type, Rest] = binary:split(Line, <<" ">>),
    [Hex, Text] = binary:split(Rest, <<" ">>),
    case catch check(Mod, binary_to_atom(Type), binary:decode_hex(Hex), Text) of
        {ok, Out} -> io:format("ok ~s~n", [Out]);
        Other -> io:format("error ~0P~n", [Other, 40])
    end.

check(Mod, Type, Bin, Text) ->
    {ok, Tokens, _} = erl_scan:string(binary_to_list(Text)),
    {ok, Term} = erl_parse:parse_term(Tokens),
    {ok, Enc} = Mod:encode(Type, Term),
    {ok, Dec} = Mod:decode(Type, Bin),
    {ok, Again} = Mod:encode(Type, Dec),
    Same = case Dec =:= Term of true -> "same"; false -> "differs" end,
    Extra = case Dec =:= Term of true -> ""; false -> io_lib:format(" ~0p", [Dec]) end,
    {ok, io_lib:format("~s ~s ~s~s", [hex(Enc), Same, hex(Again), Extra])}.

hex(Bin) -> binary:encode_hex(iolist_to_binary(Bin)).
