%% The call-server simulator: plays the gatekeeper and call server for the
%% handset on one address (loopback by default). RAS on UDP answers each
%% request as its scenario says; call signalling on TCP takes TPKT-framed
%% Q.931 messages and logs them. Every message is coded by Erlang's asn1.
%%
%%   erl -noshell -pa DIR -s call_server_sim start -extra --settings FILE
%%       [--scenario FILE] [--address 127.0.0.1] [--ras-port 1719]
%%       [--sig-port 1720] [--ready FILE] [--log FILE] [--lifetime SECONDS]
%%       [--pcap FILE] [--password-file FILE] [--profile dh-eke|password]
%%       [--rtcp-port PORT]
%%   ... -extra --codecs
%%
%% Ports 0 take free ones; --ready names a file that gets "ras PORT" and
%% "sig PORT" once both are open; --pcap writes what is received and sent
%% as raw IPv4 frames (tshark -d udp.port==RAS,h225). The log has one line an event, each
%% starting with the milliseconds since start. --codecs prints the codec
%% names a scenario's switch can choose, one a line.
-module(call_server_sim).
-export([start/0, main/1, log/2, peer/2]).

-define(REQUESTS, [grq, rrq, karrq, urq, nsm]).

start() -> main(init:get_plain_arguments()).

main(Args) ->
    case lists:member("--codecs", Args) of
        true -> codecs();
        false -> run(Args)
    end.

%% The codec names a scenario can choose, one a line.
codecs() ->
    [io:format("~s~n", [N]) || N <- sim_switch:codecs()],
    halt(0).

run(Args) ->
    case catch start(options(Args, #{})) of
        {error, Text} ->
            io:format(standard_error, "call_server_sim: ~s~n", [Text]),
            halt(2);
        Other ->
            io:format(standard_error, "call_server_sim: ~0p~n", [Other]),
            halt(2)
    end.

options([], O) -> O;
options(["--settings", F | R], O) -> options(R, O#{settings => F});
options(["--scenario", F | R], O) -> options(R, O#{scenario => F});
options(["--address", A | R], O) -> options(R, O#{address => A});
options(["--ras-port", P | R], O) -> options(R, O#{ras_port => port(P)});
options(["--sig-port", P | R], O) -> options(R, O#{sig_port => port(P)});
options(["--ready", F | R], O) -> options(R, O#{ready => F});
options(["--rtcp-port", P | R], O) -> options(R, O#{rtcp_port => port(P)});
options(["--log", F | R], O) -> options(R, O#{log => F});
options(["--control", F | R], O) -> options(R, O#{control => F});
options(["--pcap", F | R], O) -> options(R, O#{pcap => F});
options(["--password-file", F | R], O) -> options(R, O#{password_file => F});
options(["--profile", "dh-eke" | R], O) -> options(R, O#{profile => eke});
options(["--profile", "password" | R], O) -> options(R, O#{profile => password});
options(["--lifetime", S | R], O) -> options(R, O#{lifetime => number(S, 1, 86400)});
options([A | _], _) -> throw({error, "unknown or incomplete option " ++ A}).

port(P) -> number(P, 0, 65535).

number(Text, Min, Max) ->
    case catch list_to_integer(Text) of
        N when is_integer(N), N >= Min, N =< Max -> N;
        _ -> throw({error, "bad number " ++ Text})
    end.

start(O) ->
    %% Loaded before the first request, so that no answer waits for code.
    [{module, _} = code:ensure_loaded(M) || M <- ['H323-MESSAGES', 'H235-SECURITY-MESSAGES',
                                                  'MULTIMEDIA-SYSTEM-CONTROL', 'H225-EXTENSIONS',
                                                  sim_scenario, sim_ras, sim_nsd, sim_q931, sim_pcap,
                                                  sim_eke, sim_pwd, sim_dvrx, sim_switch, sim_fault, sim_tone,
                                                  sim_smsc, sim_sms_tpdu]],
    Settings = settings(maps:get(settings, O, undefined)),
    Scenario = case maps:get(scenario, O, undefined) of
                   undefined -> sim_scenario:default();
                   F -> case sim_scenario:load(F) of
                            {ok, S} -> S;
                            {error, T} -> throw({error, lists:flatten(T)})
                        end
               end,
    {ok, Ip} = case inet:parse_ipv4strict_address(maps:get(address, O, "127.0.0.1")) of
                   {ok, _} = A -> A;
                   _ -> throw({error, "bad address"})
               end,
    start_log(maps:get(log, O, undefined)),
    ok = sim_pcap:open(maps:get(pcap, O, undefined)),
    ets:new(sim_counts, [named_table, public]),
    ets:new(sim_extensions, [named_table, public]),
    ok = sim_eke:init(),
    ok = sim_pwd:init(),
    SwitchOptions = sim_scenario:options(Scenario, switch),
    {info_msg_oid, PrivateOid} = maps:get(info_msg_oid, maps:get(all, Settings)),
    persistent_term:put(sim_dvrx_oids, {lists:nth(5, maps:get(oid_table, Settings)), PrivateOid}),
    {sms_oid, SmsOid} = maps:get(sms_oid, maps:get(all, Settings)),
    persistent_term:put(sim_sms_oid, SmsOid),
    SmscOptions = sim_scenario:options(Scenario, smsc),
    ok = sim_smsc:start(#{sms_oid => SmsOid, encrypted => maps:get(profile, O, eke) =:= eke,
                          lines_known => proplists:get_value(lines, SmscOptions, any),
                          service_centre => proplists:get_value(service_centre, SmscOptions, "+4477000001")}),
    ok = sim_smsc:control(maps:get(control, O, undefined)),
    ok = sim_switch:start(#{dvrx_oid => lists:nth(5, maps:get(oid_table, Settings)),
                            private_oid => PrivateOid,
                            cipher_oid => lists:nth(4, maps:get(oid_table, Settings)),
                            encrypted => maps:get(profile, O, eke) =:= eke,
                            secret_oid => lists:nth(3, maps:get(oid_table, Settings)),
                            des_oid => des_oid(Settings),
                            password => maps:get(password, password(maps:get(password_file, O, undefined)),
                                                 undefined),
                            cipher_group => proplists:get_value(cipher_group, SwitchOptions, none),
                            clock => proplists:get_value(clock, SwitchOptions, local),
                            appearance_label => proplists:get_value(appearance_label, SwitchOptions, false),
                            codec => proplists:get_value(codec, SwitchOptions, any),
                            relay => proplists:get_value(relay, SwitchOptions, none),
                            drop => proplists:get_value(drop, SwitchOptions, none),
                            inject => proplists:get_value(inject, SwitchOptions, none),
                            caller_lookup => proplists:get_value(caller_lookup, SwitchOptions, false),
                            address => Ip}),
    Udp = case gen_udp:open(maps:get(ras_port, O, 1719), [binary, {ip, Ip}, {active, true}]) of
              {ok, U} -> U;
              {error, E1} -> throw({error, io_lib:format("RAS port: ~s", [inet:format_error(E1)])})
          end,
    Listen = case gen_tcp:listen(maps:get(sig_port, O, 1720),
                                 [binary, {ip, Ip}, {active, false}, {reuseaddr, true}]) of
                 {ok, L} -> L;
                 {error, E2} -> throw({error, io_lib:format("signalling port: ~s", [inet:format_error(E2)])})
             end,
    {ok, RasPort} = inet:port(Udp),
    {ok, SigPort} = inet:port(Listen),
    RtcpLine = case maps:get(rtcp_port, O, undefined) of
                   undefined -> "";
                   RtcpPort0 -> io_lib:format("rtcp ~b~n", [rtcp_monitor(Ip, RtcpPort0)])
               end,
    case maps:get(ready, O, undefined) of
        undefined -> ok;
        R -> ok = file:write_file(R, [io_lib:format("ras ~b~nsig ~b~n", [RasPort, SigPort]), RtcpLine])
    end,
    log("ready address=~s ras=~b sig=~b", [inet:ntoa(Ip), RasPort, SigPort]),
    case maps:get(lifetime, O, undefined) of
        undefined -> ok;
        Seconds -> erlang:send_after(Seconds * 1000, self(), stop)
    end,
    Main = self(),
    spawn_link(fun() -> accept(Listen, Scenario, Main) end),
    EpId = proplists:get_value(endpoint_id, sim_scenario:options(Scenario, rcf), "CS-EP-1"),
    ras(maps:merge(#{sock => Udp, settings => Settings, scenario => Scenario,
                     ip => ip_octets(Ip), ras_port => RasPort, sig_port => SigPort,
                     endpoint_id => EpId, csa => [], profile => maps:get(profile, O, eke)},
                   password(maps:get(password_file, O, undefined)))).

%% The password of the key exchange from a file (its first line), so that
%% it never shows among the program's arguments.
password(undefined) -> #{};
password(File) ->
    case file:read_file(File) of
        {ok, Bin} ->
            [Line | _] = binary:split(Bin, [<<"\n">>, <<"\r">>]),
            case Line of
                <<>> -> throw({error, File ++ ": no password"});
                _ -> #{password => binary_to_list(Line)}
            end;
        {error, R} -> throw({error, File ++ ": " ++ file:format_error(R)})
    end.

%% The settings the simulator shares with the handset: the object-identifier
%% table, the h225ext identifier, the vendor arcs and the key-derivation
%% labels, as the build writes them.
settings(undefined) -> throw({error, "--settings FILE is needed"});
settings(File) ->
    case file:consult(File) of
        {ok, Terms} ->
            M = maps:from_list([{element(1, T), T} || T <- Terms, is_tuple(T), tuple_size(T) >= 2]),
            case M of
                #{oid_table := {_, Table}, h225ext_oid := {_, Oid}} ->
                    #{oid_table => Table, h225ext_oid => Oid, all => M};
                _ -> throw({error, File ++ ": oid_table or h225ext_oid missing"})
            end;
        {error, R} -> throw({error, File ++ ": " ++ file:format_error(R)})
    end.

ip_octets({A, B, C, D}) -> <<A, B, C, D>>.

%% The RTCP monitor: every datagram it receives is logged as
%% "rtcp recv from=IP:PORT octets=HEX". Its port.
rtcp_monitor(Ip, Port) ->
    Sock = case gen_udp:open(Port, [binary, {ip, Ip}, {active, false}]) of
               {ok, U} -> U;
               {error, E} -> throw({error, io_lib:format("RTCP port: ~s", [inet:format_error(E)])})
           end,
    {ok, Bound} = inet:port(Sock),
    Pid = spawn(fun() -> rtcp_loop(Sock) end),
    ok = gen_udp:controlling_process(Sock, Pid),
    Bound.

rtcp_loop(Sock) ->
    case gen_udp:recv(Sock, 0) of
        {ok, {FromIp, FromPort, Bin}} ->
            log("rtcp recv from=~s octets=~s", [peer(FromIp, FromPort), binary:encode_hex(Bin)]),
            rtcp_loop(Sock);
        {error, R} -> log("rtcp error ~0p", [R])
    end.

%% The shared-secret DES arc of the media keys: B.1.3 of the vendor arcs.
des_oid(#{all := #{vendor_arcs := {vendor_arcs, _, B}}}) -> {2, 16, 840, 1, B, 1, 3}.

%% ---- RAS

ras(S) ->
    receive
        {udp, _, FromIp, FromPort, Bin} -> ras(datagram(Bin, {FromIp, FromPort}, S));
        stop -> log("stop", []), halt(0);
        _ -> ras(S)
    end.

datagram(Bin, {FromIp, FromPort} = From, S) ->
    Peer = peer(FromIp, FromPort),
    log("ras recv from=~s octets=~s", [Peer, binary:encode_hex(Bin)]),
    sim_pcap:udp({ip_octets(FromIp), FromPort}, {maps:get(ip, S), maps:get(ras_port, S)}, Bin),
    case sim_ras:decode(Bin) of
        {ok, Kind, Seq, Msg} ->
            case sim_ras:reencode(Msg) of
                Bin -> ok;
                Again -> log("ras disagree ~s seq=~b again=~s", [Kind, Seq, hex(Again)])
            end,
            %% After a key exchange: the request's integrity value checked
            %% under the sender's session. A GRQ starts a new exchange and
            %% carries no integrity value.
            case Kind =/= grq andalso sim_eke:verify(From, Bin) of
                false -> ok;
                none -> ok;
                ok -> log("ras icv ~s ok", [Kind]);
                {error, Why} -> log("ras icv ~s ~s", [Kind, Why])
            end,
            %% The password profile's answer to the challenge.
            case sim_ras:password_answer(Msg) of
                none -> ok;
                Octets ->
                    Check = case sim_pwd:check(From, Octets) of
                                ok -> "ok";
                                {error, wrong} -> "wrong";
                                none -> "unchecked"
                            end,
                    log("ras pwd ~s answer=~b ~s", [Kind, byte_size(Octets), Check])
            end,
            case lists:member(Kind, ?REQUESTS) of
                true -> request(Kind, Seq, Msg, From, S);
                false -> log("ras answer ~s seq=~b from=~s", [Kind, Seq, Peer]), S
            end;
        {error, R} ->
            log("ras error undecodable from=~s reason=~0P", [Peer, R, 12]),
            S
    end.

request(Kind, Seq, Msg, From, S) ->
    N = ets:update_counter(sim_counts, Kind, 1, {Kind, 0}),
    Steps = sim_scenario:answer(maps:get(scenario, S), Kind, N),
    log("ras request ~s n=~b seq=~b nsd=~s steps=~0p", [Kind, N, Seq, sim_ras:nsd_text(Msg), Steps]),
    S1 = case sim_ras:call_signal_addresses(Msg) of
             none -> S;
             Csa -> S#{csa => Csa}
         end,
    case sim_ras:extension(Msg) of
        none -> ok;
        Ext -> ets:insert(sim_extensions, {element(1, From), Ext})
    end,
    Ctx = S1#{from => From},
    spawn(fun() -> steps(Steps, Kind, Msg, Ctx) end),
    S1.

%% Runs the answer's steps in order; delays run in this process only.
steps([], _, _, _) -> ok;
steps([{delay, Ms} | Rest], Kind, Msg, Ctx) ->
    timer:sleep(Ms),
    steps(Rest, Kind, Msg, Ctx);
steps([none | Rest], Kind, Msg, Ctx) ->
    log("ras none ~s", [Kind]),
    steps(Rest, Kind, Msg, Ctx);
steps([Step | Rest], Kind, Msg, #{sock := Sock, from := {Ip, Port}, ip := Own, ras_port := RasPort} = Ctx) ->
    case sim_ras:answer(Step, Kind, Msg, Ctx) of
        {ok, Name, Bin} ->
            %% Logged first, so that the line is there when the answer is.
            log("ras send ~s to=~s octets=~s", [Name, peer(Ip, Port), binary:encode_hex(Bin)]),
            sim_pcap:udp({Own, RasPort}, {ip_octets(Ip), Port}, Bin),
            ok = gen_udp:send(Sock, Ip, Port, Bin);
        {error, R} ->
            log("ras error answer ~0p to ~s: ~0P", [Step, Kind, R, 20])
    end,
    steps(Rest, Kind, Msg, Ctx).

%% ---- call signalling

accept(Listen, Scenario, Main) ->
    case gen_tcp:accept(Listen) of
        {ok, Sock} ->
            Pid = spawn(fun() -> receive go -> connection(Sock, Scenario, <<>>) end end),
            ok = gen_tcp:controlling_process(Sock, Pid),
            Pid ! go,
            accept(Listen, Scenario, Main);
        {error, R} ->
            log("q931 accept error ~s", [inet:format_error(R)])
    end.

connection(Sock, Scenario, <<>>) when is_port(Sock) ->
    {ok, {Ip, Port}} = inet:peername(Sock),
    {ok, {OwnIp, OwnPort}} = inet:sockname(Sock),
    log("q931 accept from=~s", [peer(Ip, Port)]),
    ok = inet:setopts(Sock, [{active, true}]),
    put(pcap_ends, {{ip_octets(Ip), Port}, {ip_octets(OwnIp), OwnPort}}),
    put(peer_ip, Ip),
    put(pcap_seq, 1),
    stream(Sock, Scenario, <<>>).

stream(Sock, Scenario, Buffer) ->
    receive
        {tcp, Sock, Data} ->
            {From, To} = get(pcap_ends),
            Seq = get(pcap_seq),
            sim_pcap:tcp(From, To, Seq, Data),
            put(pcap_seq, (Seq + byte_size(Data)) band 16#FFFFFFFF),
            case sim_q931:frames(<<Buffer/binary, Data/binary>>) of
                {ok, Payloads, Rest} ->
                    case messages(Payloads, Sock, Scenario) of
                        ok -> stream(Sock, Scenario, Rest);
                        closed -> ok
                    end;
                {error, R} ->
                    log("q931 error framing ~0p: closing", [R]),
                    gen_tcp:close(Sock),
                    sim_switch:gone(self())
            end;
        {send, Name, Payload} ->
            case get(silent) of
                true -> log("q931 silent ~s", [Name]);
                _ -> q931_send(Sock, Name, Payload)
            end,
            stream(Sock, Scenario, Buffer);
        {fault, {raw, Octets}} ->
            %% Left out of the capture: it is meant not to dissect.
            log("q931 raw fault octets=~s", [binary:encode_hex(Octets)]),
            _ = gen_tcp:send(Sock, Octets),
            stream(Sock, Scenario, Buffer);
        {fault, close} ->
            log("q931 close fault", []),
            gen_tcp:close(Sock),
            sim_switch:gone(self());
        {tcp_closed, Sock} -> log("q931 closed by peer", []), sim_switch:gone(self());
        {tcp_error, Sock, R} -> log("q931 error ~0p", [R]), sim_switch:gone(self())
    end.

messages([], _, _) -> ok;
messages([P | Rest], Sock, Scenario) ->
    Text = case sim_q931:decode(P) of
               {ok, M} -> sim_q931:describe(M);
               {error, R} -> io_lib:format("undecodable ~0P", [R, 10])
           end,
    N = ets:update_counter(sim_counts, q931, 1, {q931, 0}),
    log("q931 recv n=~b ~s octets=~s", [N, Text, binary:encode_hex(P)]),
    case sim_q931:reencoded(P) of
        {differs, Again} -> log("q931 disagree n=~b again=~s", [N, binary:encode_hex(Again)]);
        _ -> ok
    end,
    case q931_steps(sim_scenario:answer(Scenario, q931, N), P, Sock) of
        close ->
            log("q931 close n=~b", [N]),
            gen_tcp:close(Sock),
            sim_switch:gone(self()),
            closed;
        keep ->
            get(silent) =:= true orelse connect_once(P, Sock),
            uplink(P),
            messages(Rest, Sock, Scenario)
    end.

%% Uplink DVRX frames of an INFORMATION go to the switch: plain ones under
%% the plain arc, encrypted ones decrypted under the session first.
uplink(P) ->
    {Plain, Private} = persistent_term:get(sim_dvrx_oids),
    Sms = persistent_term:get(sim_sms_oid),
    lists:foreach(fun({Oid, Data}) when Oid =:= Sms -> sim_smsc:uplink(self(), peer_ip(), Data);
                     ({Oid, Data}) when Oid =:= Plain ->
                          log("q931 dvrx plain octets=~s", [binary:encode_hex(Data)]),
                          sim_switch:uplink(self(), Data);
                     ({Oid, Data}) when Oid =:= Private ->
                          case sim_nsd:decode(Data) of
                              {ok, {privateControl, _}} ->
                                  case sim_nsd:private_control(peer_ip(), Data) of
                                      {ok, Frame} ->
                                          log("q931 dvrx encrypted octets=~s", [binary:encode_hex(Frame)]),
                                          sim_switch:uplink(self(), Frame);
                                      {error, R} -> log("q931 dvrx undecodable ~0P", [R, 10])
                                  end;
                              {ok, Other} ->
                                  log("q931 nsd ~s octets=~s", [sim_nsd:describe(Other),
                                                                binary:encode_hex(Data)]);
                              {error, R} -> log("q931 dvrx undecodable ~0P", [R, 10])
                          end;
                     (_) -> ok
                  end, sim_q931:control_data(P)).

%% The channel's SETUP is answered with CALL PROCEEDING and CONNECT, once
%% per channel.
connect_once(P, Sock) ->
    case get(connected) of
        true -> ok;
        _ ->
            case sim_q931:answer_setup(peer_ip(), P) of
                {ok, Answers} ->
                    put(connected, true),
                    [q931_send(Sock, Name, A) || {Name, A} <- Answers],
                    {ok, Info} = sim_q931:setup_info(P),
                    put(call, Info),
                    {ok, {Ip, _}} = inet:peername(Sock),
                    sim_switch:setup(self(), Ip, Info),
                    ok;
                {error, not_setup} -> ok;
                {error, R} -> log("q931 error setup ~0P", [R, 10])
            end
    end.

q931_send(Sock, Name, Payload) ->
    Frame = sim_q931:tpkt(Payload),
    {From, To} = get(pcap_ends),
    Seq = case get(pcap_seq_out) of undefined -> 1; S -> S end,
    sim_pcap:tcp(To, From, Seq, Frame),
    put(pcap_seq_out, (Seq + byte_size(Frame)) band 16#FFFFFFFF),
    ok = gen_tcp:send(Sock, Frame),
    log("q931 send ~s octets=~s", [Name, binary:encode_hex(Payload)]).

%% A rule's steps on the signalling channel: delays, the release (RELEASE
%% COMPLETE) with a cause or without, a dropped channel, or silence from
%% then on.
q931_steps(Steps, P, Sock) ->
    lists:foldl(fun(_, close) -> close;
                   ({delay, Ms}, A) -> timer:sleep(Ms), A;
                   (close, _) -> close;
                   (silent, A) -> log("q931 silent from now", []), put(silent, true), A;
                   ({release, Cause}, A) ->
                       q931_send(Sock, releaseComplete, sim_q931:release(peer_ip(), cr(P), call_id(), Cause)), A;
                   (release_complete, A) ->
                       q931_send(Sock, releaseComplete, sim_q931:release_complete(peer_ip(), cr(P), call_id())), A;
                   ({ping, Ip, Count, Rate}, A) ->
                       probe_request(Sock, P, {ping, Ip, Count, Rate}), A;
                   ({traceroute, Ip}, A) -> probe_request(Sock, P, {traceroute, Ip}), A;
                   ({deliver, To, Hex}, A) -> sim_smsc:inject(To, binary:decode_hex(list_to_binary(Hex))), A;
                   ({text, To, From, Text}, A) -> sim_smsc:inject(To, {text, From, Text}), A;
                   ({traceroute_cancel, Ip}, A) -> probe_request(Sock, P, {traceroute_cancel, Ip}), A;
                   (_, A) -> A
                end, keep, Steps).

%% The server's ping, traceroute or traceroute-cancel request in an
%% INFORMATION, under the information-message identifier.
probe_request(Sock, P, Request) ->
    {_, Private} = persistent_term:get(sim_dvrx_oids),
    case sim_nsd:probe_request(Request) of
        {ok, Data} ->
            log("q931 request ~s octets=~s", [element(1, Request), binary:encode_hex(Data)]),
            q931_send(Sock, information, sim_q931:information(peer_ip(), cr(P), Private, Data));
        R -> log("q931 error request ~0P", [R, 10])
    end.

%% The channel's peer address: its endpoint for the key exchange's session.
peer_ip() -> get(peer_ip).

cr(P) ->
    case sim_q931:decode(P) of
        {ok, #{cr := Cr}} -> Cr;
        _ -> 0
    end.

call_id() ->
    case get(call) of
        #{call_id := Id} -> Id;
        _ -> {'CallIdentifier', <<0:128>>}
    end.

%% ---- log

start_log(File) ->
    Dev = case File of
              undefined -> standard_io;
              _ -> {ok, D} = file:open(File, [write, {encoding, utf8}]), D
          end,
    T0 = erlang:monotonic_time(millisecond),
    persistent_term:put(sim_log, {Dev, T0}).

log(Format, Args) ->
    {Dev, T0} = persistent_term:get(sim_log),
    Ms = erlang:monotonic_time(millisecond) - T0,
    io:format(Dev, "~b ~s~n", [Ms, io_lib:format(Format, Args)]).

peer(Ip, Port) -> io_lib:format("~s:~b", [inet:ntoa(Ip), Port]).

hex(B) when is_binary(B) -> binary:encode_hex(B);
hex(Other) -> io_lib:format("~0P", [Other, 10]).
