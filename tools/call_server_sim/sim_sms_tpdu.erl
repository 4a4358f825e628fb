%% The message centre's own codec of short-message TPDUs (3GPP 23.040):
%% SUBMITs read, DELIVERs and STATUS-REPORTs written, and the addresses and
%% time stamps they carry. Every field is taken within the octets given: a
%% TPDU that ends early or runs past its user-data length is refused.
-module(sim_sms_tpdu).
-export([decode_submit/1, decode_deliver/1, decode_status_report/1, deliver/1, status_report/1,
         address/1, decode_address/1, service_centre/1, decode_service_centre/1, scts/1, decode_scts/1, pack7/1,
         tool/0]).

-define(MAX_DIGITS, 20).

%% A SUBMIT: #{reject_duplicates, vpf, srr, udhi, rp, mr, da, pid, dcs, vp, udl, ud}.
decode_submit(<<Rp:1, Udhi:1, Srr:1, Vpf:2, Rd:1, 1:2, Mr, Rest/binary>>) ->
    case decode_address(Rest) of
        {ok, Da, <<Pid, Dcs, R1/binary>>} ->
            case validity(Vpf, R1) of
                {ok, Vp, <<Udl, Ud/binary>>} ->
                    case user_data(Dcs, Udl, Ud) of
                        ok -> {ok, #{reject_duplicates => Rd =:= 1, vpf => Vpf, srr => Srr =:= 1, udhi => Udhi =:= 1,
                                     rp => Rp =:= 1, mr => Mr, da => Da, pid => Pid, dcs => Dcs, vp => Vp,
                                     udl => Udl, ud => Ud}};
                        E -> E
                    end;
                {ok, _, <<>>} -> {error, no_user_data_length};
                E -> E
            end;
        {ok, _, _} -> {error, truncated};
        E -> E
    end;
decode_submit(<<_:6, Mti:2, _/binary>>) when Mti =/= 1 -> {error, {not_submit, Mti}};
decode_submit(_) -> {error, truncated}.

%% A DELIVER: #{mms, sri, udhi, rp, oa, pid, dcs, scts, udl, ud}.
decode_deliver(<<Rp:1, Udhi:1, Sri:1, _:2, Mms:1, 0:2, Rest/binary>>) ->
    case decode_address(Rest) of
        {ok, Oa, <<Pid, Dcs, Scts:7/binary, Udl, Ud/binary>>} ->
            case user_data(Dcs, Udl, Ud) of
                ok -> {ok, #{mms => Mms =:= 1, sri => Sri =:= 1, udhi => Udhi =:= 1, rp => Rp =:= 1, oa => Oa,
                             pid => Pid, dcs => Dcs, scts => decode_scts(Scts), udl => Udl, ud => Ud}};
                E -> E
            end;
        {ok, _, _} -> {error, truncated};
        E -> E
    end;
decode_deliver(_) -> {error, not_deliver}.

%% A STATUS-REPORT: #{mr, ra, scts, dt, st}.
decode_status_report(<<_:2, Srq:1, _:2, Mms:1, 2:2, Mr, Rest/binary>>) ->
    case decode_address(Rest) of
        {ok, Ra, <<Scts:7/binary, Dt:7/binary, St, _/binary>>} ->
            {ok, #{srq => Srq =:= 1, mms => Mms =:= 1, mr => Mr, ra => Ra, scts => decode_scts(Scts),
                   dt => decode_scts(Dt), st => St}};
        {ok, _, _} -> {error, truncated};
        E -> E
    end;
decode_status_report(_) -> {error, not_status_report}.

%% The octets of the user data: septets for the default alphabet (with no
%% compression), octets otherwise; at most 140.
user_data(Dcs, Udl, Ud) ->
    Need = case alphabet(Dcs) of
               gsm7 -> (Udl * 7 + 7) div 8;
               _ -> Udl
           end,
    if
        Need > 140 -> {error, {user_data_length, Udl}};
        byte_size(Ud) < Need -> {error, {user_data_short, Udl}};
        true -> ok
    end.

alphabet(Dcs) when Dcs band 16#C0 =:= 0 ->
    case (Dcs bsr 2) band 3 of
        0 -> gsm7;
        1 -> octets;
        2 -> ucs2;
        _ -> gsm7
    end;
alphabet(Dcs) when Dcs band 16#F0 =:= 16#F0 ->
    case Dcs band 4 of 0 -> gsm7; _ -> octets end;
alphabet(Dcs) when Dcs band 16#F0 =:= 16#E0 -> ucs2;
alphabet(Dcs) when Dcs band 16#C0 =:= 16#C0 -> gsm7;
alphabet(_) -> octets.

validity(0, R) -> {ok, none, R};
validity(2, <<V, R/binary>>) -> {ok, {relative, V}, R};
validity(1, <<V:7/binary, R/binary>>) -> {ok, {enhanced, V}, R};
validity(3, <<V:7/binary, R/binary>>) -> {ok, {absolute, decode_scts(V)}, R};
validity(_, _) -> {error, truncated_validity}.

%% A DELIVER from #{oa, pid, dcs, scts, udhi, ud, udl} (sri and rp false
%% unless given; no more messages to send).
deliver(#{oa := Oa, pid := Pid, dcs := Dcs, scts := Scts, udl := Udl, ud := Ud} = M) ->
    Bit = fun(K) -> case maps:get(K, M, false) of true -> 1; false -> 0 end end,
    <<(Bit(rp)):1, (Bit(udhi)):1, (Bit(sri)):1, 0:2, 1:1, 0:2, (address(Oa))/binary, Pid, Dcs,
      (scts(Scts))/binary, Udl, Ud/binary>>.

%% A STATUS-REPORT from #{mr, ra, scts, dt, st}.
status_report(#{mr := Mr, ra := Ra, scts := Scts, dt := Dt, st := St}) ->
    <<0:2, 0:1, 0:2, 1:1, 2:2, Mr, (address(Ra))/binary, (scts(Scts))/binary, (scts(Dt))/binary, St>>.

%% An address field: {Type, Digits}; the type of number and numbering plan
%% octet, the digit count, the digits as semi-octets padded with F.
address({Toa, Digits}) when length(Digits) =< ?MAX_DIGITS ->
    <<(length(Digits)), Toa, (semi_octets(Digits))/binary>>;
address(Digits) when is_list(Digits) ->
    case Digits of
        [$+ | D] -> address({16#91, D});
        _ -> address({16#81, Digits})
    end.

decode_address(<<N, Toa, Rest/binary>>) when N =< ?MAX_DIGITS ->
    Octets = (N + 1) div 2,
    case Rest of
        <<S:Octets/binary, R/binary>> ->
            Digits = lists:sublist(digits(S), N),
            {ok, {Toa, Digits}, R};
        _ -> {error, truncated_address}
    end;
decode_address(<<N, _/binary>>) when N > ?MAX_DIGITS -> {error, {address_too_long, N}};
decode_address(_) -> {error, truncated_address}.

%% The service-centre field: its octet count (with the type octet), the
%% type, the digits; 0 for none.
service_centre(none) -> <<0>>;
service_centre({Toa, Digits}) ->
    S = semi_octets(Digits),
    <<(byte_size(S) + 1), Toa, S/binary>>;
service_centre(Digits) when is_list(Digits) ->
    case Digits of
        [$+ | D] -> service_centre({16#91, D});
        _ -> service_centre({16#81, Digits})
    end.

decode_service_centre(<<0, Rest/binary>>) -> {ok, none, Rest};
decode_service_centre(<<L, Toa, Rest/binary>>) when L >= 1, L =< 11 ->
    N = L - 1,
    case Rest of
        <<S:N/binary, R/binary>> -> {ok, {Toa, [D || D <- digits(S), D =/= $F]}, R};
        _ -> {error, truncated_service_centre}
    end;
decode_service_centre(_) -> {error, bad_service_centre}.

semi_octets(Digits) ->
    Nibbles = [nibble(D) || D <- Digits] ++ case length(Digits) rem 2 of 1 -> [15]; 0 -> [] end,
    pairs(Nibbles).

pairs([A, B | R]) -> <<B:4, A:4, (pairs(R))/binary>>;
pairs([]) -> <<>>.

nibble(D) when D >= $0, D =< $9 -> D - $0;
nibble($*) -> 10;
nibble($#) -> 11;
nibble($a) -> 12;
nibble($b) -> 13;
nibble($c) -> 14.

digits(<<Hi:4, Lo:4, R/binary>>) -> [digit(Lo), digit(Hi) | digits(R)];
digits(<<>>) -> [].

digit(N) when N =< 9 -> $0 + N;
digit(10) -> $*;
digit(11) -> $#;
digit(12) -> $a;
digit(13) -> $b;
digit(14) -> $c;
digit(15) -> $F.

%% A time stamp {{Y, Mo, D}, {H, Mi, S}, TzQuarters}: semi-octets swapped,
%% the zone in quarter hours with its sign in bit 3.
scts({{Y, Mo, D}, {H, Mi, S}, Tz}) ->
    Zone = case Tz < 0 of
               true -> swap(-Tz) bor 16#08;
               false -> swap(Tz)
           end,
    <<(swap(Y rem 100)), (swap(Mo)), (swap(D)), (swap(H)), (swap(Mi)), (swap(S)), Zone>>.

decode_scts(<<Y, Mo, D, H, Mi, S, Z>>) ->
    Tz = unswap(Z band 16#F7),
    {{2000 + unswap(Y), unswap(Mo), unswap(D)}, {unswap(H), unswap(Mi), unswap(S)},
     case Z band 16#08 of 0 -> Tz; _ -> -Tz end}.

swap(N) -> ((N rem 10) bsl 4) bor (N div 10).
unswap(B) -> (B band 16#0F) * 10 + (B bsr 4).

%% Seven-bit default alphabet, packed; the text's characters taken as
%% their codes (letters, digits and most punctuation agree).
pack7(Text) ->
    Bits = << <<C:7>> || C <- lists:reverse(Text) >>,
    Pad = (8 - bit_size(Bits) rem 8) rem 8,
    Reversed = <<0:Pad, Bits/bitstring>>,
    list_to_binary(lists:reverse(binary_to_list(Reversed))).

%% A line tool for the tests: "submit HEX" prints the SUBMIT's fields,
%% "deliver OA PID DCS UDHI SCTS UDL UDHEX" a DELIVER (SCTS as
%% YYMMDDhhmmssZZ, the zone in quarters), "report MR RA SCTS DT ST" a
%% STATUS-REPORT, "read HEX" a DELIVER's or STATUS-REPORT's fields.
tool() ->
    case io:get_line("") of
        eof -> halt(0);
        Line ->
            Out = try tool_line(string:lexemes(string:trim(Line), " "))
                  catch _:R -> io_lib:format("error ~0p", [R])
                  end,
            io:format("~s~n", [Out]),
            tool()
    end.

tool_line(["submit", Hex]) ->
    case decode_submit(binary:decode_hex(list_to_binary(Hex))) of
        {ok, #{da := {Toa, Da}} = M} ->
            io_lib:format("mr=~b toa=~b da=~s pid=~b dcs=~b vpf=~b vp=~s srr=~b udhi=~b rd=~b rp=~b udl=~b ud=~s",
                          [maps:get(mr, M), Toa, Da, maps:get(pid, M), maps:get(dcs, M), maps:get(vpf, M),
                           vp_text(maps:get(vp, M)), b(maps:get(srr, M)), b(maps:get(udhi, M)),
                           b(maps:get(reject_duplicates, M)), b(maps:get(rp, M)), maps:get(udl, M),
                           binary:encode_hex(maps:get(ud, M))]);
        {error, R} -> io_lib:format("error ~0p", [R])
    end;
tool_line(["deliver", Oa, Pid, Dcs, Udhi, Scts, Udl, Ud]) ->
    binary:encode_hex(deliver(#{oa => Oa, pid => list_to_integer(Pid), dcs => list_to_integer(Dcs),
                                udhi => Udhi =:= "1", scts => scts_text(Scts), udl => list_to_integer(Udl),
                                ud => binary:decode_hex(list_to_binary(Ud))}));
tool_line(["report", Mr, Ra, Scts, Dt, St]) ->
    binary:encode_hex(status_report(#{mr => list_to_integer(Mr), ra => Ra, scts => scts_text(Scts),
                                      dt => scts_text(Dt), st => list_to_integer(St)}));
tool_line(["read", Hex]) ->
    Bin = binary:decode_hex(list_to_binary(Hex)),
    case decode_deliver(Bin) of
        {ok, #{oa := {Toa, Oa}, scts := T} = M} ->
            io_lib:format("deliver toa=~b oa=~s pid=~b dcs=~b scts=~s udhi=~b udl=~b ud=~s",
                          [Toa, Oa, maps:get(pid, M), maps:get(dcs, M), time_text(T), b(maps:get(udhi, M)),
                           maps:get(udl, M), binary:encode_hex(maps:get(ud, M))]);
        _ ->
            case decode_status_report(Bin) of
                {ok, #{ra := {Toa, Ra}} = M} ->
                    io_lib:format("report mr=~b toa=~b ra=~s scts=~s dt=~s st=~b",
                                  [maps:get(mr, M), Toa, Ra, time_text(maps:get(scts, M)),
                                   time_text(maps:get(dt, M)), maps:get(st, M)]);
                {error, R} -> io_lib:format("error ~0p", [R])
            end
    end.

b(true) -> 1;
b(false) -> 0.

vp_text(none) -> "none";
vp_text({relative, V}) -> integer_to_list(V);
vp_text({absolute, T}) -> time_text(T);
vp_text({enhanced, V}) -> binary_to_list(binary:encode_hex(V)).

scts_text([Y1, Y2, Mo1, Mo2, D1, D2, H1, H2, Mi1, Mi2, S1, S2 | Zone]) ->
    I = fun(A, B) -> list_to_integer([A, B]) end,
    {{2000 + I(Y1, Y2), I(Mo1, Mo2), I(D1, D2)}, {I(H1, H2), I(Mi1, Mi2), I(S1, S2)}, list_to_integer(Zone)}.

time_text({{Y, Mo, D}, {H, Mi, S}, Tz}) ->
    io_lib:format("~2..0b~2..0b~2..0b~2..0b~2..0b~2..0b~b", [Y rem 100, Mo, D, H, Mi, S, Tz]).
