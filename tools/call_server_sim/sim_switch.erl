%% The switch of the call-server simulator: one line for each handset's
%% signalling channel. It shows each line its extension and the date and
%% time, collects the digits dialled after an off-hook, rings the line
%% whose extension was dialled, connects both on its off-hook with
%% fast-start answers in FACILITY that point each handset's media at the
%% other's RTP address, and ends the call on either on-hook. While the
%% called line rings, the caller's media come from the switch's tone
%% source: the ringback.
-module(sim_switch).
-export([start/1, setup/3, uplink/2, gone/1, codecs/0]).

-include("MULTIMEDIA-SYSTEM-CONTROL.hrl").

-define(APPEARANCE, 7).     % button number of the first call appearance
-define(RING, 11).
-define(LAMP_OFF, 0).
-define(LAMP_HELD, 2).     % wink
-define(LABEL_APPEARANCE, 16#28).  % a label's control byte: whole label, a call appearance
-define(LAMP_RINGING, 8).
-define(LAMP_ON, 15).
-define(NAME_FIELD, 12).   % the caller-name field of the ringing line

%% Options: #{settings, scenario, dvrx_oid}.
start(Options) ->
    Pid = spawn(fun() -> loop(#{lines => #{}, options => Options}) end),
    register(?MODULE, Pid),
    ok.

%% The connection Pid of a handset at Ip has sent its SETUP (decoded by
%% sim_q931:setup_info/1).
setup(Pid, Ip, Info) -> cast({setup, Pid, Ip, Info}).
%% An uplink DVRX frame (the octets after its four-octet header).
uplink(Pid, Frame) -> cast({uplink, Pid, Frame}).
gone(Pid) -> cast({gone, Pid}).

cast(Msg) ->
    case whereis(?MODULE) of
        undefined -> ok;
        P -> P ! Msg, ok
    end.

loop(S) ->
    receive
        {setup, Pid, Ip, Info} -> loop(new_line(Pid, Ip, Info, S));
        {uplink, Pid, Frame} -> loop(frame(Pid, Frame, S));
        {gone, Pid} -> loop(gone_line(Pid, S));
        _ -> loop(S)
    end.

new_line(Pid, Ip, Info, #{lines := Lines, options := O} = S) ->
    Ext = case ets:lookup(sim_extensions, Ip) of
              [{_, E}] -> E;
              [] -> "?"
          end,
    Line = Info#{pid => Pid, ip => Ip, ext => Ext, state => idle, digits => "", peer => none},
    call_server_sim:log("switch line ext=~s from=~s", [Ext, inet:ntoa(Ip)]),
    sim_smsc:line_up(maps:with([pid, ip, cr, ext], Line)),
    S1 = S#{lines := Lines#{Pid => Line}},
    %% Three frames in one INFORMATION: the date and time, the idle
    %% appearance's lamps, the extension on the display; with the
    %% appearance_label option, the first appearance's label after the
    %% date and time.
    Clock = case maps:get(clock, O, local) of
                local -> calendar:local_time();
                Fixed -> Fixed
            end,
    Labels = case maps:get(appearance_label, O, false) of
                 true -> [[sim_dvrx:label(1, ?LABEL_APPEARANCE, Ext)]];
                 false -> []
             end,
    downlinks(Line, [[sim_dvrx:date_time(Clock)] | Labels] ++
                    [[sim_dvrx:lamp(?APPEARANCE, status, ?LAMP_OFF), sim_dvrx:lamp(?APPEARANCE, in_use, ?LAMP_OFF)],
                     [sim_dvrx:display(Ext)]], S1),
    S1.

gone_line(Pid, #{lines := Lines} = S) ->
    sim_smsc:line_down(Pid),
    case maps:find(Pid, Lines) of
        {ok, #{tone := Tone}} -> sim_tone:stop(Tone);
        _ -> ok
    end,
    case maps:find(Pid, Lines) of
        {ok, #{peer := Peer} = L} when Peer =/= none ->
            call_server_sim:log("switch gone ext=~s", [maps:get(ext, L)]),
            S1 = S#{lines := maps:remove(Pid, Lines)},
            case maps:find(Peer, Lines) of
                {ok, P} -> hang_up(P, S1);
                error -> S1
            end;
        _ -> S#{lines := maps:remove(Pid, Lines)}
    end.

frame(Pid, Frame, #{lines := Lines} = S) ->
    Event = sim_dvrx:parse(Frame),
    case maps:find(Pid, Lines) of
        {ok, L} ->
            call_server_sim:log("switch uplink ext=~s ~s", [maps:get(ext, L), sim_dvrx:describe(Event)]),
            event(Event, L, S);
        error ->
            call_server_sim:log("switch uplink unknown line ~s", [sim_dvrx:describe(Event)]),
            S
    end.

%% Off-hook on an idle line: the first appearance's lamps on, the normal
%% display and an empty line of the first appearance, its cursor behind "a=", where the handset echoes
%% the digits until the switch writes them; on a ringing line: the answer.
event({hook, off, _}, #{state := idle} = L, S) ->
    downlinks(L, [[sim_dvrx:lamp(?APPEARANCE, status, ?LAMP_ON), sim_dvrx:lamp(?APPEARANCE, in_use, ?LAMP_ON)],
                  [sim_dvrx:display_control(16#41), sim_dvrx:display("a=")]], S),
    put_line(L#{state := dialing, digits := ""}, S);
event({hook, off, _}, #{state := ringing} = L, S) -> connect(L, S);
event({button, ?APPEARANCE, 0}, #{state := ringing} = L, S) -> connect(L, S);
%% A push of the appearance holds the call talking on it, and takes it back.
event({button, ?APPEARANCE, 0}, #{state := talking, peer := Peer} = L, S) ->
    call_server_sim:log("switch hold ext=~s", [maps:get(ext, L)]),
    downlink(L, [sim_dvrx:lamp(?APPEARANCE, status, ?LAMP_HELD),
                 sim_dvrx:display(["a=", peer_ext(Peer, S), " hold"])], S),
    hold_media(L, S),
    put_line(L#{state := held}, S);
event({button, ?APPEARANCE, 0}, #{state := held, peer := Peer} = L, S) ->
    call_server_sim:log("switch retrieve ext=~s", [maps:get(ext, L)]),
    downlink(L, [sim_dvrx:lamp(?APPEARANCE, status, ?LAMP_ON),
                 sim_dvrx:display(["a=", peer_ext(Peer, S), " talk"])], S),
    retrieve_media(L, S),
    put_line(L#{state := talking}, S);
event({hook, on, _}, #{state := idle}, S) -> S;
event({hook, on, _}, L, S) -> end_call(L, S);
event({key, D, press}, #{state := dialing, digits := Ds} = L, S) ->
    Digits = Ds ++ [D],
    L1 = L#{digits := Digits},
    case find_ext(Digits, maps:get(pid, L), S) of
        {ok, #{state := idle} = Called} -> ring(L1, Called, S);
        {ok, Busy} ->
            call_server_sim:log("switch busy ext=~s", [maps:get(ext, Busy)]),
            downlink(L1, [sim_dvrx:display("a=busy")], S),
            put_line(L1#{state := busy}, S);
        none ->
            downlink(L1, [sim_dvrx:display(["a=", Digits])], S),
            put_line(L1, S)
    end;
event(_, _, S) -> S.

peer_ext(Peer, #{lines := Lines}) ->
    case maps:find(Peer, Lines) of
        {ok, #{ext := E}} -> E;
        error -> "?"
    end.

find_ext(Digits, Self, #{lines := Lines}) ->
    case [L || {P, #{ext := E} = L} <- maps:to_list(Lines), E =:= Digits, P =/= Self] of
        [L | _] -> {ok, L};
        [] -> none
    end.

ring(#{pid := A, ext := ExtA} = Caller, #{pid := B, ext := ExtB} = Called, S) ->
    call_server_sim:log("switch ring from=~s to=~s", [ExtA, ExtB]),
    downlink(Caller, [sim_dvrx:display(["a=", ExtB, " calling"]),
                      sim_dvrx:lamp(?APPEARANCE, status, ?LAMP_ON)], S),
    downlink(Called, [sim_dvrx:ringer(?RING), sim_dvrx:lamp(?APPEARANCE, status, ?LAMP_RINGING) |
                      caller_line(ExtA, S)], S),
    Tone = ringback(Caller, Called, S),
    put_line(Called#{state := ringing, peer := A},
             put_line(Caller#{state := calling, peer := B, tone => Tone}, S)).

%% The ringback while the called line rings: a fast-start answer for the
%% caller whose channels name the switch's tone source, in clear G.711
%% (A-law when the call's codec is, else µ-law) from the called line's
%% offer, and the tone sent to the caller's offered RTP address. The tone
%% source's pid, or none.
ringback(#{ext := Ext, fast_start := Own} = Caller, #{fast_start := Offer}, #{options := O}) ->
    Codec = case maps:get(codec, O, any) of
                g711a -> g711a;
                _ -> g711u
            end,
    {A, B, C, D} = Ip = maps:get(address, O, {127, 0, 0, 1}),
    case {pick(Offer, none, Codec), pick(Own, none, Codec)} of
        {{ok, Pair}, {ok, [_, Reverse]}} ->
            case rtp_address(Reverse) of
                {ok, ToIp, ToPort} ->
                    case sim_tone:open(Ip) of
                        {ok, Pid, Port} ->
                            call_server_sim:log("switch ringback to=~s codec=~s rtp=~s:~b from=~s:~b wall_us=~b",
                                                [Ext, Codec, inet:ntoa(ToIp), ToPort, inet:ntoa(Ip), Port, wall_us()]),
                            send_facility(Caller, sim_fault:redirect(Pair, <<A, B, C, D>>, Port)),
                            sim_tone:start(Pid, Codec, ToIp, ToPort),
                            Pid;
                        Error ->
                            call_server_sim:log("switch error ringback ~0p", [Error]),
                            none
                    end;
                error ->
                    call_server_sim:log("switch error ringback no address for ~s", [Ext]),
                    none
            end;
        _ ->
            call_server_sim:log("switch error no ringback channels of codec ~s", [Codec]),
            none
    end.

%% The ringback ends: the tone stops and the caller's channels close.
end_ringback(#{tone := Pid} = L) when Pid =/= none ->
    sim_tone:stop(Pid),
    send_facility(L, null_channels()),
    L#{tone := none};
end_ringback(L) -> L.

%% An offered reverse channel's RTP address: {ok, Ip, Port} or error.
rtp_address(Bin) ->
    case catch 'MULTIMEDIA-SYSTEM-CONTROL':decode('OpenLogicalChannel', Bin) of
        {ok, #'OpenLogicalChannel'{reverseLogicalChannelParameters =
                                       #'OpenLogicalChannel_reverseLogicalChannelParameters'{
                                          multiplexParameters = {h2250LogicalChannelParameters, H}}}} ->
            case H#'H2250LogicalChannelParameters'.mediaChannel of
                {unicastAddress, {iPAddress, A}} when is_tuple(A) ->
                    case binary:bin_to_list(iolist_to_binary(element(2, A))) of
                        [B1, B2, B3, B4] -> {ok, {B1, B2, B3, B4}, element(3, A)};
                        _ -> error
                    end;
                _ -> error
            end;
        _ -> error
    end.

%% The ringing line's caller: "a=" and its extension; with the caller_lookup
%% option a name field of ?NAME_FIELD columns before the extension, which
%% the handset fills from its phonebook.
caller_line(Ext, #{options := O}) ->
    case maps:get(caller_lookup, O, false) of
        true ->
            [sim_dvrx:display(["a=", lists:duplicate(?NAME_FIELD, $\s), Ext]),
             sim_dvrx:name_lookup(2, ?NAME_FIELD, 2 + ?NAME_FIELD, length(Ext))];
        false -> [sim_dvrx:display(["a=", Ext])]
    end.

connect(#{peer := PeerPid} = Called, #{lines := Lines} = S) ->
    case maps:find(PeerPid, Lines) of
        {ok, Caller0} ->
            Caller = end_ringback(Caller0),
            call_server_sim:log("switch connect ~s ~s wall_us=~b",
                                [maps:get(ext, Caller), maps:get(ext, Called), wall_us()]),
            Lamps = [sim_dvrx:lamp(?APPEARANCE, status, ?LAMP_ON),
                     sim_dvrx:lamp(?APPEARANCE, in_use, ?LAMP_ON)],
            downlink(Called, [sim_dvrx:ringer(0) | Lamps] ++
                         [sim_dvrx:display(["a=", maps:get(ext, Caller), " talk"])], S),
            downlink(Caller, Lamps ++ [sim_dvrx:display(["a=", maps:get(ext, Called), " talk"])], S),
            %% One media key each way: the caller's sending key is the
            %% called one's receiving key.
            Up = crypto:strong_rand_bytes(16),
            Down = crypto:strong_rand_bytes(16),
            fast_start(Caller, Called, a, Up, Down, S),
            fast_start(Called, Caller, b, Down, Up, S),
            sim_fault:connected(Caller, Called, maps:get(options, S)),
            put_line(Called#{state := talking, side => b}, put_line(Caller#{state := talking, side => a}, S));
        error -> S
    end.

%% A held call carries no media: both lines get null channels, and on
%% the retrieve a new fast-start answer each, with new media keys.
hold_media(#{peer := PeerPid} = L, #{lines := Lines}) ->
    send_facility(L, null_channels()),
    case maps:find(PeerPid, Lines) of
        {ok, P} -> send_facility(P, null_channels());
        error -> ok
    end.

retrieve_media(#{peer := PeerPid} = L, #{lines := Lines} = S) ->
    case maps:find(PeerPid, Lines) of
        {ok, P} ->
            Up = crypto:strong_rand_bytes(16),
            Down = crypto:strong_rand_bytes(16),
            Side = maps:get(side, L, a),
            fast_start(L, P, Side, Up, Down, S),
            fast_start(P, L, other_side(Side), Down, Up, S);
        error -> ok
    end.

other_side(a) -> b;
other_side(b) -> a.

end_call(#{peer := PeerPid} = L, #{lines := Lines} = S) ->
    call_server_sim:log("switch end ext=~s wall_us=~b", [maps:get(ext, L), wall_us()]),
    S1 = hang_up(L, S),
    case maps:find(PeerPid, Lines) of
        {ok, P} -> hang_up(P, S1);
        error -> S1
    end.

%% The line back to idle: lamps and ringer off, the display cleared to
%% the extension, and a FACILITY with null channels once it had media.
hang_up(#{state := State} = L0, S) ->
    downlink(L0, [sim_dvrx:ringer(0), sim_dvrx:lamp(?APPEARANCE, status, ?LAMP_OFF),
                  sim_dvrx:lamp(?APPEARANCE, in_use, ?LAMP_OFF),
                  sim_dvrx:clear_display(), sim_dvrx:display(maps:get(ext, L0))], S),
    L = end_ringback(L0),
    (State =:= talking orelse State =:= held) andalso send_facility(L, null_channels()),
    put_line(L#{state := idle, peer := none, digits := ""}, S).

%% The wall clock, to set the log's events against a capture's timestamps.
wall_us() -> erlang:system_time(microsecond).

put_line(#{pid := P} = L, #{lines := Lines} = S) -> S#{lines := Lines#{P => L}}.

%% A downlink frame in an INFORMATION: plain under the password profile,
%% encrypted under the key exchange's session.
downlink(Line, Messages, S) -> downlinks(Line, [Messages], S).

%% Frames in one INFORMATION, a parameter each, in order.
downlinks(#{pid := P, cr := Cr, ext := Ext, ip := Ip}, FrameMessages, #{options := O}) ->
    Frames = [sim_dvrx:frame(M) || M <- FrameMessages],
    [call_server_sim:log("switch downlink ext=~s frame=~s", [Ext, binary:encode_hex(F)]) || F <- Frames],
    case maps:get(encrypted, O, false) of
        false -> P ! {send, information, sim_q931:information(Ip, Cr, maps:get(dvrx_oid, O), Frames)};
        true ->
            case catch [begin {ok, D} = sim_nsd:private_control(Ip, maps:get(cipher_oid, O), F), D end
                        || F <- Frames] of
                Datas when is_list(Datas) ->
                    P ! {send, information, sim_q931:information(Ip, Cr, maps:get(private_oid, O), Datas)};
                R -> call_server_sim:log("switch error downlink ~0P", [R, 10])
            end
    end,
    ok.

%% The fast-start answer for line To: the far line's offered channels of
%% the scenario's cipher group (and codec, when it names one), whose
%% reverse channel carries the far handset's RTP address (or, with the
%% relay option, the relay's port of side a, the caller's, or b).
fast_start(To, #{fast_start := Offer, ext := FarExt}, Side, Send, Receive, #{options := O}) ->
    Group = maps:get(cipher_group, O, none),
    Codec = maps:get(codec, O, any),
    case pick(Offer, Group, Codec) of
        {ok, Pair0} -> fast_start(To, FarExt, Group, sim_fault:relayed(Pair0, Side, O), Send, Receive, O);
        error when Codec =:= any ->
            call_server_sim:log("switch error no offered channels of group ~s", [Group]);
        error ->
            call_server_sim:log("switch error no offered channels of group ~s codec ~s", [Group, Codec])
    end.

fast_start(To, FarExt, none, [F, R] = Pair, _, _, _) ->
    call_server_sim:log("switch fast-start to=~s from=~s group=none codec=~s ~s",
                        [maps:get(ext, To), FarExt, codec(F), media_address(R)]),
    send_facility(To, Pair);
fast_start(To, FarExt, Group, [F, R], Send, Receive, O) ->
    call_server_sim:log("switch fast-start to=~s from=~s group=~s send=~s receive=~s codec=~s ~s",
                        [maps:get(ext, To), FarExt, Group, binary:encode_hex(Send), binary:encode_hex(Receive),
                         codec(F), media_address(R)]),
    Ip = maps:get(ip, To),
    case catch [keyed(F, Send, Ip, O), keyed(R, Receive, Ip, O)] of
        [{ok, F1}, {ok, R1}] -> send_facility(To, [F1, R1]);
        Other -> call_server_sim:log("switch error media key ~0P", [Other, 12])
    end.

%% An offered channel with the media key in its encryption sync: under the
%% key exchange a secureSharedSecret (AES-CTR in the server's direction
%% under the session's key of the line's endpoint at Ip), else a
%% sharedSecret (the key material's encoding under single DES of the
%% password's new key form).
keyed(Bin, Key, Ip, O) ->
    {ok, Olc} = 'MULTIMEDIA-SYSTEM-CONTROL':decode('OpenLogicalChannel', Bin),
    {ok, H235Key} = h235_key(Key, Ip, O),
    Sync = #'EncryptionSync'{synchFlag = 96, h235Key = H235Key},
    {ok, Out} = 'MULTIMEDIA-SYSTEM-CONTROL':encode('OpenLogicalChannel', Olc#'OpenLogicalChannel'{encryptionSync = Sync}),
    {ok, iolist_to_binary(Out)}.

h235_key(Key, Ip, #{encrypted := true, secret_oid := Oid}) ->
    Iv = crypto:strong_rand_bytes(12),
    {ok, Encrypted} = sim_eke:encrypt(Ip, Iv, Key),
    Params = {'Params', asn1_NOVALUE, asn1_NOVALUE, asn1_NOVALUE, Iv, asn1_NOVALUE},
    V3 = {'V3KeySyncMaterial', asn1_NOVALUE, Oid, Params, Encrypted, asn1_NOVALUE, asn1_NOVALUE,
          asn1_NOVALUE, asn1_NOVALUE, asn1_NOVALUE},
    encode_key({secureSharedSecret, V3});
h235_key(Key, _, #{des_oid := Oid} = O) ->
    Password = case maps:get(password, O, undefined) of
                   undefined -> throw({error, no_password});
                   P -> P
               end,
    {ok, Material} = 'H235-SECURITY-MESSAGES':encode('KeySyncMaterial', {'KeySyncMaterial', "sim", Key}),
    Plain = iolist_to_binary(Material),
    Padded = <<Plain/binary, 0:((8 - byte_size(Plain) rem 8) rem 8 * 8)>>,
    Data = crypto:crypto_one_time(des_ecb, sim_pwd:key(Password, new), Padded, true),
    Params = {'Params', asn1_NOVALUE, asn1_NOVALUE, asn1_NOVALUE, asn1_NOVALUE, asn1_NOVALUE},
    encode_key({sharedSecret, {'H235Key_sharedSecret', Oid, Params, Data}}).

encode_key(Value) ->
    case 'H235-SECURITY-MESSAGES':encode('H235Key', Value) of
        {ok, B} -> {ok, iolist_to_binary(B)};
        Other -> Other
    end.

send_facility(#{pid := P, ip := Ip, cr := Cr, call_id := CallId, conf_id := ConfId}, Olcs) ->
    P ! {send, facility, sim_q931:facility(Ip, Cr, CallId, ConfId, Olcs)},
    ok.

%% The first pair of offered channels (forward, then reverse) of a group,
%% and of a codec unless it is any.
pick([F, R | Rest], Group, Codec) ->
    case {group(F), Codec =:= any orelse codec(F) =:= Codec} of
        {Group, true} -> {ok, [F, R]};
        _ -> pick(Rest, Group, Codec)
    end;
pick(_, _, _) -> error.

%% The codec name of an offered channel's audio capability.
codec(Bin) ->
    case catch 'MULTIMEDIA-SYSTEM-CONTROL':decode('OpenLogicalChannel', Bin) of
        {ok, #'OpenLogicalChannel'{forwardLogicalChannelParameters = P}} ->
            case P#'OpenLogicalChannel_forwardLogicalChannelParameters'.dataType of
                {audioData, Cap} -> audio_codec(Cap);
                {h235Media, #'H235Media'{mediaType = {audioData, Cap}}} -> audio_codec(Cap);
                _ -> unknown
            end;
        _ -> unknown
    end.

%% The codec names of the offered audio capabilities: the plain ones by
%% their choice, G.726 as a generic capability by its bit rate.
-define(PLAIN_CODECS, [{g711Ulaw64k, g711u}, {g711Alaw64k, g711a}, {g711Ulaw56k, g711u56},
                       {g711Alaw56k, g711a56}, {g729, g729}, {g729wAnnexB, g729b},
                       {g729AnnexA, g729a}, {g729AnnexAwAnnexB, g729ab}, {g7231, g7231}]).
-define(G726_ID, {0, 0, 7, 726, 1, 0}).
-define(G726_CODECS, [{160, g726_16}, {240, g726_24}, {320, g726_32}, {400, g726_40}]).

%% Every codec name a scenario's {switch, [{codec, Name}]} can choose.
codecs() -> [N || {_, N} <- ?PLAIN_CODECS] ++ [N || {_, N} <- ?G726_CODECS].

audio_codec({genericAudioCapability,
             #'GenericCapability'{capabilityIdentifier = {standard, ?G726_ID}, maxBitRate = Rate}}) ->
    proplists:get_value(Rate, ?G726_CODECS, generic);
audio_codec({genericAudioCapability, _}) -> generic;
audio_codec({Choice, _}) -> proplists:get_value(Choice, ?PLAIN_CODECS, unknown);
audio_codec(_) -> unknown.

%% "rtp=IP:PORT rtcp=IP:PORT": where the far handset takes the media of an
%% offered reverse channel.
media_address(Bin) ->
    case catch 'MULTIMEDIA-SYSTEM-CONTROL':decode('OpenLogicalChannel', Bin) of
        {ok, #'OpenLogicalChannel'{reverseLogicalChannelParameters =
                                       #'OpenLogicalChannel_reverseLogicalChannelParameters'{
                                          multiplexParameters = {h2250LogicalChannelParameters, H}}}} ->
            io_lib:format("rtp=~s rtcp=~s", [transport(H#'H2250LogicalChannelParameters'.mediaChannel),
                                             transport(H#'H2250LogicalChannelParameters'.mediaControlChannel)]);
        _ -> "rtp=? rtcp=?"
    end.

transport({unicastAddress, {iPAddress, A}}) when is_tuple(A) ->
    case binary:bin_to_list(iolist_to_binary(element(2, A))) of
        [B1, B2, B3, B4] -> io_lib:format("~b.~b.~b.~b:~b", [B1, B2, B3, B4, element(3, A)]);
        _ -> "?"
    end;
transport(_) -> "?".

group(Bin) ->
    case catch 'MULTIMEDIA-SYSTEM-CONTROL':decode('OpenLogicalChannel', Bin) of
        {ok, #'OpenLogicalChannel'{forwardLogicalChannelParameters = P}} ->
            case P#'OpenLogicalChannel_forwardLogicalChannelParameters'.dataType of
                {audioData, _} -> none;
                {h235Media, #'H235Media'{encryptionAuthenticationAndIntegrity = E}} ->
                    case E#'EncryptionAuthenticationAndIntegrity'.encryptionCapability of
                        [{algorithm, Oid}] ->
                            case lists:nthtail(tuple_size(Oid) - 2, tuple_to_list(Oid)) of
                                [5, 1] -> aes;
                                [2, 2] -> zrc;
                                _ -> unknown
                            end;
                        _ -> unknown
                    end;
                _ -> unknown
            end;
        _ -> unknown
    end.

%% A forward and a reverse channel of null data: the media ends.
null_channels() ->
    Fwd = #'OpenLogicalChannel_forwardLogicalChannelParameters'{dataType = {nullData, 'NULL'},
                                                               multiplexParameters = {none, 'NULL'}},
    F = #'OpenLogicalChannel'{forwardLogicalChannelNumber = 1, forwardLogicalChannelParameters = Fwd},
    R = F#'OpenLogicalChannel'{forwardLogicalChannelNumber = 2,
                               reverseLogicalChannelParameters =
                                   #'OpenLogicalChannel_reverseLogicalChannelParameters'{dataType = {nullData, 'NULL'}}},
    [begin {ok, B} = 'MULTIMEDIA-SYSTEM-CONTROL':encode('OpenLogicalChannel', O), iolist_to_binary(B) end
     || O <- [F, R]].
