%% Faults the switch plays into a call: its media sent through a relay of
%% the test's (the fast-start answers name the relay's ports as each far
%% end), and the signalling channel of one of the talking lines dropped a
%% while after the connect.
-module(sim_fault).
-export([relayed/3, redirect/3, connected/3]).

-include("MULTIMEDIA-SYSTEM-CONTROL.hrl").

%% The offered channels of a fast-start answer for the caller (side a) or
%% the called line (side b): unchanged without the relay option; with
%% {relay, {Ip, PortA, PortB}} every media address names the relay's RTP
%% port of that side and every media control address the RTCP port above it.
relayed(Pair, Side, O) ->
    case maps:get(relay, O, none) of
        none -> Pair;
        {Ip, PortA, PortB} ->
            Port = case Side of a -> PortA; b -> PortB end,
            Network = address(Ip),
            call_server_sim:log("switch relay side=~s address=~s port=~b", [Side, Ip, Port]),
            redirect(Pair, Network, Port)
    end.

%% The offered channels with every media address at Network (four octets)
%% and Port, every media control address at Port + 1.
redirect(Pair, Network, Port) ->
    [begin
         {ok, Olc} = 'MULTIMEDIA-SYSTEM-CONTROL':decode('OpenLogicalChannel', Bin),
         {ok, Out} = 'MULTIMEDIA-SYSTEM-CONTROL':encode('OpenLogicalChannel', walk(Olc, Network, Port)),
         iolist_to_binary(Out)
     end || Bin <- Pair].

address(Text) when is_list(Text) ->
    {ok, {A, B, C, D}} = inet:parse_ipv4strict_address(Text),
    <<A, B, C, D>>.

walk(#'H2250LogicalChannelParameters'{mediaChannel = M, mediaControlChannel = C} = P, Network, Port) ->
    P#'H2250LogicalChannelParameters'{mediaChannel = point(M, Network, Port),
                                      mediaControlChannel = point(C, Network, Port + 1)};
walk(T, Network, Port) when is_tuple(T) ->
    list_to_tuple([walk(E, Network, Port) || E <- tuple_to_list(T)]);
walk(L, Network, Port) when is_list(L) -> [walk(E, Network, Port) || E <- L];
walk(V, _, _) -> V.

point({unicastAddress, {iPAddress, #'UnicastAddress_iPAddress'{} = A}}, Network, Port) ->
    {unicastAddress, {iPAddress, A#'UnicastAddress_iPAddress'{network = Network, tsapIdentifier = Port}}};
point(Other, _, _) -> Other.

%% Once two lines talk: with {drop, {caller | called, Ms}} the channel of
%% that line is dropped Ms milliseconds later (its connection closes it, as
%% a server whose link fails would); with {inject, {caller | called, Ms,
%% [Hex]}} each text of hexadecimal octets is written on that line's
%% channel as it stands, the first Ms milliseconds later, the next ones
%% 500 ms apart.
connected(#{pid := Caller}, #{pid := Called}, O) ->
    Line = fun(caller) -> Caller; (called) -> Called end,
    case maps:get(drop, O, none) of
        none -> ok;
        {Which, Ms} when is_integer(Ms), Ms >= 0 ->
            erlang:send_after(Ms, Line(Which), {fault, close})
    end,
    case maps:get(inject, O, none) of
        none -> ok;
        {Side, Start, Texts} when is_integer(Start), Start >= 0, is_list(Texts) ->
            Pid = Line(Side),
            lists:foldl(fun(Text, At) ->
                                erlang:send_after(At, Pid, {fault, {raw, binary:decode_hex(list_to_binary(Text))}}),
                                At + 500
                        end, Start, Texts)
    end,
    ok.
