%% The message centre of the call-server simulator. Each line of the
%% switch is a handset known by its extension; the handset's short-message
%% requests arrive in INFORMATION messages under the short-message
%% identifier ({id, parameters}, under the key exchange the 12-octet vector
%% and those octets AES-CTR encrypted), and its answers leave the same way.
%% A SUBMIT is answered with TRANSMIT_CNF (the SUBMIT's reference, or an
%% error class and cause for a number that is no line) and delivered to
%% the line of its destination as a DELIVER; the next DELIVER to a line
%% waits for its RECEIVE_RSP; a line that is not registered, or that
%% answered memory full (22), keeps its messages until it registers or
%% sends MEMORY_AVAIL_REQ; a SUBMIT that asked for one gets a
%% STATUS-REPORT once delivered. A scenario step and the control socket
%% inject any DELIVER to a line.
-module(sim_smsc).
-export([start/1, line_up/1, line_down/1, uplink/3, inject/2, control/1]).

-define(TRANSMIT_REQ, 16#A800).
-define(TRANSMIT_CNF, 16#A801).
-define(RECEIVE_IND, 16#A80B).
-define(RECEIVE_RSP, 16#A80C).
-define(MEMORY_AVAIL_REQ, 16#A810).
-define(MEMORY_AVAIL_CNF, 16#A811).
-define(MEMORY_FULL, 22).
%% TRANSMIT_CNF for a number that is no line: class 1, cause 1
%% (unassigned number); for a SUBMIT that cannot be read: cause 96.
-define(ERROR_CLASS, 1).
-define(UNASSIGNED, 1).
-define(INVALID, 96).
-define(SERVICE_CENTRE, "+4477000001").

%% Options: #{sms_oid, encrypted, lines (the extensions that exist, or
%% any), service_centre}.
start(Options) ->
    Pid = spawn(fun() -> loop(#{lines => #{}, held => #{}, waiting => #{}, full => #{}, options => Options}) end),
    register(?MODULE, Pid),
    ok.

%% A line of the switch: #{pid, ip, cr, ext}.
line_up(Line) -> cast({line_up, Line}).
line_down(Pid) -> cast({line_down, Pid}).
%% The data of a short-message element from the connection Pid at Ip.
uplink(Pid, Ip, Data) -> cast({uplink, Pid, Ip, Data}).
%% A DELIVER TPDU (octets) or {text, From, Text} to extension To.
inject(To, What) -> cast({inject, To, What}).

cast(Msg) ->
    case whereis(?MODULE) of
        undefined -> ok;
        P -> P ! Msg, ok
    end.

loop(S) ->
    receive
        {line_up, #{pid := P, ext := Ext} = L} ->
            call_server_sim:log("smsc line ext=~s", [Ext]),
            loop(flush(Ext, S#{lines := (maps:get(lines, S))#{P => L}, full := maps:remove(Ext, maps:get(full, S))}));
        {line_down, P} -> loop(line_gone(P, S));
        {uplink, P, Ip, Data} -> loop(uplink_data(P, Ip, Data, S));
        {inject, To, What} -> loop(inject_one(To, What, S));
        _ -> loop(S)
    end.

%% A message waiting for a line's answer goes back to the front of its
%% queue when the line goes.
line_gone(P, #{lines := Lines, waiting := W} = S) ->
    S1 = S#{lines := maps:remove(P, Lines)},
    case {maps:find(P, Lines), maps:take(P, W)} of
        {{ok, #{ext := Ext}}, {M, W1}} -> push_front(Ext, M, S1#{waiting := W1});
        _ -> S1
    end.

inject_one(To, {text, From, Text}, S) ->
    Ud = sim_sms_tpdu:pack7(Text),
    Tpdu = sim_sms_tpdu:deliver(#{oa => From, pid => 0, dcs => 0, scts => now_scts(), udl => length(Text), ud => Ud}),
    inject_one(To, Tpdu, S);
inject_one(To, Tpdu, S) when is_binary(Tpdu) ->
    call_server_sim:log("smsc inject to=~s tpdu=~s", [To, binary:encode_hex(Tpdu)]),
    enqueue(To, #{tpdu => Tpdu}, S).

uplink_data(P, Ip, Data, #{options := O} = S) ->
    Plain = case maps:get(encrypted, O, false) of
                false -> {ok, Data};
                true when byte_size(Data) >= 14 ->
                    <<Iv:12/binary, C/binary>> = Data,
                    sim_eke:decrypt(Ip, Iv, C);
                true -> {error, short}
            end,
    Ext = case maps:find(P, maps:get(lines, S)) of
              {ok, #{ext := E}} -> E;
              error -> "?"
          end,
    case Plain of
        {ok, <<Id:16, Params/binary>>} ->
            call_server_sim:log("smsc recv from=~s id=~4.16.0B params=~s", [Ext, Id, binary:encode_hex(Params)]),
            request(Id, Params, P, Ext, S);
        Other ->
            call_server_sim:log("smsc error undecodable from=~s ~0P", [Ext, Other, 10]),
            S
    end.

request(?TRANSMIT_REQ, <<Bearer, N, Encoded:N/binary, _/binary>>, P, Ext, S) ->
    submit(Bearer, Encoded, P, Ext, S);
request(?RECEIVE_RSP, <<Result, Cause, _/binary>>, P, Ext, #{waiting := W} = S) ->
    call_server_sim:log("smsc receive_rsp from=~s result=~b cause=~b", [Ext, Result, Cause]),
    case maps:take(P, W) of
        {M, W1} when Result =:= 0 ->
            S1 = report(M, Ext, S#{waiting := W1}),
            flush(Ext, S1);
        {M, W1} when Cause =:= ?MEMORY_FULL ->
            call_server_sim:log("smsc hold to=~s memory full", [Ext]),
            push_front(Ext, M, S#{waiting := W1, full := (maps:get(full, S))#{Ext => true}});
        {_, W1} ->
            call_server_sim:log("smsc refused by=~s cause=~b", [Ext, Cause]),
            flush(Ext, S#{waiting := W1});
        error -> S
    end;
request(?MEMORY_AVAIL_REQ, _, P, Ext, S) ->
    send(P, ?MEMORY_AVAIL_CNF, <<>>, S),
    call_server_sim:log("smsc memory available ext=~s", [Ext]),
    flush(Ext, S#{full := maps:remove(Ext, maps:get(full, S))});
request(Id, _, _, Ext, S) ->
    call_server_sim:log("smsc error request from=~s id=~4.16.0B", [Ext, Id]),
    S.

submit(_Bearer, Encoded, P, Ext, #{options := O} = S) ->
    case sim_sms_tpdu:decode_service_centre(Encoded) of
        {ok, _Sc, Tpdu} ->
            case sim_sms_tpdu:decode_submit(Tpdu) of
                {ok, #{mr := Mr, da := {_, Da}} = M} ->
                    call_server_sim:log("smsc submit from=~s to=~s mr=~b srr=~b udl=~b tpdu=~s",
                                        [Ext, Da, Mr, case maps:get(srr, M) of true -> 1; false -> 0 end,
                                         maps:get(udl, M), binary:encode_hex(Tpdu)]),
                    case known(Da, O) of
                        true ->
                            transmit_cnf(P, Ext, Mr, 0, 0, S),
                            Deliver = sim_sms_tpdu:deliver(#{oa => {16#81, Ext}, pid => maps:get(pid, M),
                                                             dcs => maps:get(dcs, M), scts => now_scts(),
                                                             udhi => maps:get(udhi, M), udl => maps:get(udl, M),
                                                             ud => maps:get(ud, M)}),
                            Report = case maps:get(srr, M) of
                                         true -> #{to => Ext, mr => Mr, da => Da};
                                         false -> none
                                     end,
                            enqueue(Da, #{tpdu => Deliver, report => Report}, S);
                        false ->
                            transmit_cnf(P, Ext, Mr, ?ERROR_CLASS, ?UNASSIGNED, S),
                            S
                    end;
                Error ->
                    call_server_sim:log("smsc error submit from=~s ~0P", [Ext, Error, 10]),
                    transmit_cnf(P, Ext, 0, ?ERROR_CLASS, ?INVALID, S),
                    S
            end;
        Error ->
            call_server_sim:log("smsc error submit from=~s ~0P", [Ext, Error, 10]),
            transmit_cnf(P, Ext, 0, ?ERROR_CLASS, ?INVALID, S),
            S
    end.

known(Da, O) ->
    case maps:get(lines_known, O, any) of
        any -> Da =/= [] andalso lists:all(fun(C) -> C >= $0 andalso C =< $9 end, Da);
        List -> lists:member(Da, List)
    end.

transmit_cnf(P, Ext, Ref, Class, Cause, S) ->
    call_server_sim:log("smsc transmit_cnf to=~s ref=~b class=~b cause=~b", [Ext, Ref, Class, Cause]),
    send(P, ?TRANSMIT_CNF, <<Ref, Class, Cause>>, S).

%% The status report of a delivered message to its sender's line.
report(#{report := #{to := To, mr := Mr, da := Da}}, _, S) ->
    Now = now_scts(),
    Tpdu = sim_sms_tpdu:status_report(#{mr => Mr, ra => {16#81, Da}, scts => Now, dt => Now, st => 0}),
    call_server_sim:log("smsc report to=~s mr=~b", [To, Mr]),
    enqueue(To, #{tpdu => Tpdu}, S);
report(_, _, S) -> S.

enqueue(To, M, #{held := H} = S) ->
    flush(To, S#{held := H#{To => maps:get(To, H, []) ++ [M]}}).

push_front(To, M, #{held := H} = S) ->
    S#{held := H#{To => [M | maps:get(To, H, [])]}}.

%% The next held message to a line that is registered, has room and is
%% not waiting for an answer.
flush(To, #{held := H, waiting := W, full := F} = S) ->
    case {maps:get(To, H, []), line_of(To, S)} of
        {[], _} -> S;
        {[_ | _], none} ->
            call_server_sim:log("smsc hold to=~s not registered", [To]),
            S;
        {[M | Rest], {P, _}} ->
            case maps:is_key(P, W) orelse maps:is_key(To, F) of
                true -> S;
                false ->
                    #{options := O} = S,
                    Sc = sim_sms_tpdu:service_centre(maps:get(service_centre, O, ?SERVICE_CENTRE)),
                    Data = <<Sc/binary, (maps:get(tpdu, M))/binary>>,
                    call_server_sim:log("smsc deliver to=~s tpdu=~s", [To, binary:encode_hex(maps:get(tpdu, M))]),
                    send(P, ?RECEIVE_IND, <<0, (byte_size(Data)), Data/binary>>, S),
                    S#{held := H#{To => Rest}, waiting := W#{P => M}}
            end
    end.

line_of(Ext, #{lines := Lines}) ->
    case [{P, L} || {P, #{ext := E} = L} <- maps:to_list(Lines), E =:= Ext] of
        [First | _] -> First;
        [] -> none
    end.

send(P, Id, Params, #{lines := Lines, options := O}) ->
    case maps:find(P, Lines) of
        {ok, #{ip := Ip, cr := Cr}} ->
            Plain = <<Id:16, Params/binary>>,
            Data = case maps:get(encrypted, O, false) of
                       false -> Plain;
                       true ->
                           Iv = crypto:strong_rand_bytes(12),
                           {ok, C} = sim_eke:encrypt(Ip, Iv, Plain),
                           <<Iv/binary, C/binary>>
                   end,
            P ! {send, information, sim_q931:information(Ip, Cr, maps:get(sms_oid, O), Data)},
            ok;
        error -> ok
    end.

now_scts() ->
    {Date, Time} = calendar:local_time(),
    {Date, Time, 0}.

%% The control socket: a Unix stream socket at Path, one command a line:
%% "deliver EXT HEX" (a DELIVER TPDU) or "text EXT FROM TEXT...".
control(undefined) -> ok;
control(Path) ->
    _ = file:delete(Path),
    {ok, L} = gen_tcp:listen(0, [binary, {ifaddr, {local, Path}}, {packet, line}, {active, false}]),
    spawn(fun() -> control_accept(L) end),
    ok.

control_accept(L) ->
    case gen_tcp:accept(L) of
        {ok, Sock} ->
            spawn(fun() -> control_session(Sock) end),
            control_accept(L);
        {error, _} -> ok
    end.

control_session(Sock) ->
    case gen_tcp:recv(Sock, 0) of
        {ok, Line} ->
            Reply = case string:split(string:trim(binary_to_list(Line)), " ", all) of
                        ["deliver", To, Hex] ->
                            case catch binary:decode_hex(list_to_binary(Hex)) of
                                B when is_binary(B) -> inject(To, B), "ok";
                                _ -> "error hex"
                            end;
                        ["text", To, From | Words] -> inject(To, {text, From, lists:flatten(lists:join(" ", Words))}), "ok";
                        _ -> "error command"
                    end,
            call_server_sim:log("smsc control ~s", [Reply]),
            _ = gen_tcp:send(Sock, [Reply, "\n"]),
            control_session(Sock);
        {error, _} -> gen_tcp:close(Sock)
    end.
