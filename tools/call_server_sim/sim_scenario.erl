%% Scenario of the call-server simulator: which answer each request gets,
%% by request kind and by its count (the n-th request of that kind since
%% start, from 1), and the content options of the answers. A scenario file
%% holds Erlang terms (see README.md); a kind or count without a rule is
%% answered with its confirm.
-module(sim_scenario).
-export([load/1, default/0, answer/3, options/2, kinds/0]).

-define(KINDS, [grq, rrq, karrq, urq, nsm, q931]).

kinds() -> ?KINDS.

default() -> #{rules => [], options => #{}}.

%% {ok, Scenario} or {error, Text}.
load(File) ->
    case file:consult(File) of
        {ok, Terms} -> build(Terms, default());
        {error, Reason} -> {error, io_lib:format("~s: ~s", [File, file:format_error(Reason)])}
    end.

build([], #{rules := Rules} = S) -> {ok, S#{rules := lists:reverse(Rules)}};
build([{Kind, Count, Answer} = T | Rest], #{rules := Rules} = S) ->
    case lists:member(Kind, ?KINDS) andalso count_ok(Count) andalso answer_ok(Kind, Answer) of
        true -> build(Rest, S#{rules := [{Kind, Count, steps(Answer)} | Rules]});
        false -> bad(T)
    end;
build([{Answer, Options} = T | Rest], #{options := O} = S)
  when is_atom(Answer), is_list(Options) ->
    case lists:member(Answer, [gcf, grj, rcf, rrj, nsm, urq, switch, smsc]) andalso
        lists:all(fun({K, _}) -> is_atom(K); (_) -> false end, Options) of
        true -> build(Rest, S#{options := O#{Answer => Options}});
        false -> bad(T)
    end;
build([T | _], _) -> bad(T).

hex_ok(Hex) ->
    is_list(Hex) andalso length(Hex) rem 2 =:= 0 andalso Hex =/= [] andalso
        lists:all(fun(C) -> (C >= $0 andalso C =< $9) orelse (C >= $A andalso C =< $F) orelse
                                (C >= $a andalso C =< $f) end, Hex).

bad(T) -> {error, io_lib:format("bad scenario term: ~0p", [T])}.

count_ok(any) -> true;
count_ok(N) when is_integer(N), N >= 1 -> true;
count_ok({From, To}) when is_integer(From), is_integer(To), From >= 1, To >= From -> true;
count_ok({From, last}) when is_integer(From), From >= 1 -> true;
count_ok(_) -> false.

%% An answer is one step or a list of steps, run in order.
steps(L) when is_list(L) -> lists:flatmap(fun steps/1, L);
steps({delay, Ms, Then}) -> [{delay, Ms} | steps(Then)];
steps(Step) -> [Step].

answer_ok(Kind, Answer) -> lists:all(fun(S) -> step_ok(Kind, S) end, steps(Answer)).

step_ok(_, confirm) -> true;
step_ok(Kind, {confirm, Options}) when Kind =/= q931, is_list(Options) ->
    lists:all(fun({K, _}) -> is_atom(K); (_) -> false end, Options);
step_ok(_, none) -> true;
step_ok(_, {delay, Ms}) -> is_integer(Ms) andalso Ms >= 0 andalso Ms =< 600000;
step_ok(q931, close) -> true;
step_ok(q931, silent) -> true;
step_ok(q931, release_complete) -> true;
step_ok(q931, {release, Cause}) -> is_integer(Cause) andalso Cause >= 0 andalso Cause =< 127;
step_ok(q931, {ping, Ip, Count, Rate}) ->
    probe_address_ok(Ip) andalso is_integer(Count) andalso Count >= 1 andalso Count =< 255
        andalso is_integer(Rate) andalso Rate >= 1 andalso Rate =< 255;
step_ok(q931, {traceroute, Ip}) -> probe_address_ok(Ip);
step_ok(q931, {traceroute_cancel, Ip}) -> probe_address_ok(Ip);
step_ok(q931, {deliver, To, Hex}) -> io_lib:printable_list(To) andalso hex_ok(Hex);
step_ok(q931, {text, To, From, Text}) ->
    io_lib:printable_list(To) andalso io_lib:printable_list(From) andalso io_lib:printable_list(Text);
step_ok(q931, _) -> false;
step_ok(_, {reject, R}) -> is_atom(R);
step_ok(rrq, {reject, R, Denied}) -> is_atom(R) andalso is_atom(Denied);
step_ok(_, {rip, Ms}) -> is_integer(Ms) andalso Ms >= 0 andalso Ms =< 65535;
step_ok(_, {urq, R}) -> is_atom(R);
step_ok(_, {urq, R, Logout}) -> is_atom(R) andalso is_integer(Logout) andalso Logout >= 0 andalso Logout =< 65535;
step_ok(_, _) -> false.

%% A probe request's target: dhcp, a dotted text or four octets.
probe_address_ok(dhcp) -> true;
probe_address_ok(<<_:32>>) -> true;
probe_address_ok({A, B, C, D}) -> lists:all(fun(X) -> is_integer(X) andalso X >= 0 andalso X =< 255 end,
                                            [A, B, C, D]);
probe_address_ok(Text) when is_list(Text) ->
    element(1, inet:parse_ipv4strict_address(Text)) =:= ok;
probe_address_ok(_) -> false.

%% The steps for the Count-th request of Kind.
answer(#{rules := Rules}, Kind, Count) ->
    case [Steps || {K, C, Steps} <- Rules, K =:= Kind, matches(C, Count)] of
        [Steps | _] -> Steps;
        [] -> [confirm]
    end.

matches(any, _) -> true;
matches(N, N) -> true;
matches({From, last}, N) -> N >= From;
matches({From, To}, N) when is_integer(To) -> N >= From andalso N =< To;
matches(_, _) -> false.

%% Option Key of the answer kind, or Default.
options(#{options := O}, Answer) -> maps:get(Answer, O, []).
