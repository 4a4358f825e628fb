%% A pcap file of what the simulator receives and sends (raw IPv4 frames),
%% so that tshark can dissect the exchange: RAS datagrams, and the
%% signalling stream as TCP segments. One writer process keeps the order;
%% each frame is on disk before its sender goes on, so a simulator stopped
%% at any point leaves every frame it handled in the file.
-module(sim_pcap).
-export([open/1, udp/3, tcp/4]).

-define(LINKTYPE_IPV4, 228).

open(undefined) -> ok;
open(File) ->
    Self = self(),
    Pid = spawn(fun() ->
                        %% A raw file belongs to the process that opened it.
                        {ok, Dev} = file:open(File, [write, raw, binary]),
                        ok = file:write(Dev, <<16#a1b2c3d4:32/little, 2:16/little, 4:16/little, 0:32, 0:32,
                                               65535:32/little, ?LINKTYPE_IPV4:32/little>>),
                        Self ! {self(), open},
                        writer(Dev)
                end),
    receive {Pid, open} -> ok end,
    persistent_term:put(sim_pcap, Pid),
    ok.

%% A datagram from {SrcIp, SrcPort} to {DstIp, DstPort} (IPs as 4 octets).
udp(From, To, Payload) ->
    frame(17, From, To, fun(_) -> udp_header(From, To, Payload) end, Payload).

%% A segment of the stream from From to To that starts at Seq.
tcp(From, To, Seq, Payload) ->
    frame(6, From, To, fun(Pseudo) -> tcp_header(From, To, Seq, Pseudo, Payload) end, Payload).

frame(Proto, {SrcIp, _}, {DstIp, _}, Header, Payload) ->
    case persistent_term:get(sim_pcap, undefined) of
        undefined -> ok;
        Pid ->
            Len = 20 + transport_len(Proto) + byte_size(Payload),
            Pseudo = <<SrcIp/binary, DstIp/binary, 0, Proto, (Len - 20):16>>,
            Transport = Header(Pseudo),
            Ip0 = <<4:4, 5:4, 0, Len:16, 0:16, 16#4000:16, 64, Proto, 0:16, SrcIp/binary, DstIp/binary>>,
            Ip = <<4:4, 5:4, 0, Len:16, 0:16, 16#4000:16, 64, Proto, (checksum(Ip0)):16,
                   SrcIp/binary, DstIp/binary>>,
            Ref = make_ref(),
            Pid ! {frame, self(), Ref, <<Ip/binary, Transport/binary, Payload/binary>>},
            receive {Ref, written} -> ok after 5000 -> ok end
    end.

transport_len(17) -> 8;
transport_len(6) -> 20.

udp_header({_, Sp}, {_, Dp}, Payload) -> <<Sp:16, Dp:16, (8 + byte_size(Payload)):16, 0:16>>.

tcp_header({_, Sp}, {_, Dp}, Seq, Pseudo, Payload) ->
    H0 = <<Sp:16, Dp:16, Seq:32, 0:32, 5:4, 0:4, 16#18, 65535:16, 0:16, 0:16>>,
    Sum = checksum(<<Pseudo/binary, H0/binary, Payload/binary>>),
    <<Sp:16, Dp:16, Seq:32, 0:32, 5:4, 0:4, 16#18, 65535:16, Sum:16, 0:16>>.

checksum(Bin) -> checksum(Bin, 0).
checksum(<<W:16, Rest/binary>>, Acc) -> checksum(Rest, Acc + W);
checksum(<<B>>, Acc) -> checksum(<<>>, Acc + (B bsl 8));
checksum(<<>>, Acc) when Acc > 16#FFFF -> checksum(<<>>, (Acc band 16#FFFF) + (Acc bsr 16));
checksum(<<>>, Acc) -> bnot Acc band 16#FFFF.

writer(Dev) ->
    receive
        {frame, From, Ref, F} ->
            Us = erlang:system_time(microsecond),
            N = byte_size(F),
            ok = file:write(Dev, <<(Us div 1000000):32/little, (Us rem 1000000):32/little,
                                   N:32/little, N:32/little, F/binary>>),
            From ! {Ref, written},
            writer(Dev)
    end.
