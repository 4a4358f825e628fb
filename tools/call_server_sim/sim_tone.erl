%% The switch's tone source: the ringback a caller hears while the called
%% line rings, sent as RTP from a port pair of the simulator's own (an even
%% RTP port and the RTCP port above it) to the caller's RTP address. The
%% tone is 440 Hz and 480 Hz together, 2 s on and 4 s off, coded as G.711
%% µ-law or A-law in packets of 20 ms; the first packet carries the
%% marker bit.
-module(sim_tone).
-export([open/1, start/4, stop/1, ulaw/1, alaw/1, sample/1]).

-define(RATE, 8000).
-define(PACKET, 160).       % samples in 20 ms
-define(ON, (2 * ?RATE)).   % the cadence in samples
-define(PERIOD, (6 * ?RATE)).
-define(LEVEL, 4000).       % each component's amplitude (about -18 dBFS)

%% A tone source on Ip: {ok, Pid, RtpPort}; it sends nothing until start/4.
open(Ip) -> open(Ip, 20).

open(_, 0) -> {error, no_port_pair};
open(Ip, Tries) ->
    {ok, Rtp} = gen_udp:open(0, [binary, {ip, Ip}, {active, false}]),
    {ok, Port} = inet:port(Rtp),
    Rtcp = case Port rem 2 of
               0 -> gen_udp:open(Port + 1, [binary, {ip, Ip}, {active, false}]);
               _ -> {error, odd}
           end,
    case Rtcp of
        {ok, C} ->
            Pid = spawn(fun() -> idle(Rtp, C) end),
            ok = gen_udp:controlling_process(Rtp, Pid),
            ok = gen_udp:controlling_process(C, Pid),
            {ok, Pid, Port};
        _ ->
            gen_udp:close(Rtp),
            open(Ip, Tries - 1)
    end.

%% Starts the ringback towards Ip:Port in Codec (g711u or g711a).
start(Pid, Codec, Ip, Port) -> Pid ! {start, Codec, Ip, Port}, ok.

stop(none) -> ok;
stop(Pid) -> Pid ! stop, ok.

idle(Rtp, Rtcp) ->
    receive
        {start, Codec, Ip, Port} ->
            Ssrc = rand:uniform(16#FFFFFFFF),
            Seq = rand:uniform(16#FFFF),
            Ts = rand:uniform(16#FFFFFFFF),
            Now = erlang:monotonic_time(millisecond),
            self() ! tick,
            run(#{rtp => Rtp, rtcp => Rtcp, codec => Codec, to => {Ip, Port}, ssrc => Ssrc,
                  seq => Seq, ts => Ts, n => 0, next => Now});
        stop -> close(Rtp, Rtcp)
    end.

%% One packet a tick, each due 20 ms after the one before, so that a late
%% tick does not slow the tone down.
run(#{rtp := Rtp, rtcp := Rtcp, to := {Ip, Port}, n := N, next := Next} = S) ->
    receive
        tick ->
            Codec = maps:get(codec, S),
            Payload = << <<(encode(Codec, sample(N + K)))>> || K <- lists:seq(0, ?PACKET - 1) >>,
            Marker = case N of 0 -> 1; _ -> 0 end,
            Type = case Codec of g711a -> 8; _ -> 0 end,
            Header = <<2:2, 0:1, 0:1, 0:4, Marker:1, Type:7, (maps:get(seq, S)):16,
                       (maps:get(ts, S)):32, (maps:get(ssrc, S)):32>>,
            _ = gen_udp:send(Rtp, Ip, Port, [Header, Payload]),
            Due = Next + 20,
            erlang:send_after(max(0, Due - erlang:monotonic_time(millisecond)), self(), tick),
            run(S#{seq := (maps:get(seq, S) + 1) band 16#FFFF, ts := (maps:get(ts, S) + ?PACKET) band 16#FFFFFFFF,
                   n := N + ?PACKET, next := Due});
        stop -> close(Rtp, Rtcp);
        _ -> run(S)
    end.

close(Rtp, Rtcp) ->
    gen_udp:close(Rtp),
    gen_udp:close(Rtcp).

encode(g711a, V) -> alaw(V);
encode(_, V) -> ulaw(V).

%% Sample N of the ringback (from its start), 16-bit linear.
sample(N) ->
    case N rem ?PERIOD < ?ON of
        true ->
            T = N / ?RATE,
            round(?LEVEL * (math:sin(2 * math:pi() * 440 * T) + math:sin(2 * math:pi() * 480 * T)));
        false -> 0
    end.

%% G.711 µ-law of a 16-bit linear sample.
ulaw(V) ->
    {Linear, Mask} = case V < 0 of
                         true -> {16#84 - V - 1, 16#7F};
                         false -> {16#84 + V, 16#FF}
                     end,
    Seg = top_bit(Linear bor 16#FF) - 7,
    case Seg >= 8 of
        true -> 16#7F bxor Mask;
        false -> ((Seg bsl 4) bor ((Linear bsr (Seg + 3)) band 16#0F)) bxor Mask
    end.

%% G.711 A-law of a 16-bit linear sample.
alaw(V) ->
    {Linear, Mask} = case V >= 0 of
                         true -> {V, 16#D5};
                         false -> {-V - 1, 16#55}
                     end,
    Seg = top_bit(Linear bor 16#FF) - 7,
    case Seg >= 8 of
        true -> 16#7F bxor Mask;
        false ->
            Shift = case Seg of 0 -> 4; _ -> Seg + 3 end,
            ((Seg bsl 4) bor ((Linear bsr Shift) band 16#0F)) bxor Mask
    end.

%% The position of the highest bit set (0 for 1).
top_bit(V) -> top_bit(V, -1).
top_bit(0, B) -> B;
top_bit(V, B) -> top_bit(V bsr 1, B + 1).
