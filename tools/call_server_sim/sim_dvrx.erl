%% DVRX terminal frames of the call-server simulator: the downlink frames
%% it sends (display lines, lamps, ringer, date and time) and the uplink
%% ones it reads (key presses, button pushes, switch hook).
-module(sim_dvrx).
-export([frame/1, display/1, name_lookup/4, clear_display/0, display_control/1, ringer/1, lamp/3, date_time/1, label/3,
         parse/1, describe/1]).

-define(TERMINAL, 16#38).
-define(HEADER, 16#11).
-define(PORT, 16#20).
-define(ESC, 27).

%% A downlink frame of messages: its length counted from the length byte,
%% the terminal address, the frame header and the port number first.
frame(Messages) ->
    Body = iolist_to_binary(Messages),
    N = byte_size(Body) + 4,
    true = N =< 255,
    <<N, ?TERMINAL, ?HEADER, ?PORT, Body/binary>>.

%% A primary display update: the line erased, the cursor home, the text.
%% A text starting "x=" is a call-associated line.
display(Text) ->
    Line = <<?ESC, $[, 2, $K, ?ESC, $[, $;, $H, (iolist_to_binary(Text))/binary>>,
    multipart(16#E3, Line).

%% The caller-name lookup of the displayed line: the name field's column
%% and width, the number's column and width.
name_lookup(NameCol, NameLen, NumCol, NumLen) ->
    multipart(16#E3, <<?ESC, $T, NameCol, NameLen, NumCol, NumLen>>).

clear_display() -> multipart(16#E3, <<?ESC, $[, 2, $K>>).

%% Display control: 16#41 the normal display, 16#42 to 16#48 the others.
display_control(Code) -> <<16#A3, 16#83, 4, Code>>.

%% Ringer update: rate 0 stops it, 11 rings.
ringer(Rate) when Rate >= 0, Rate =< 15 -> <<(16#40 bor Rate)>>.

%% Short lamp update of Button (7 is the first appearance): Lamp status or
%% in_use, Code the four-bit lamp code.
lamp(Button, Lamp, Code) ->
    Type = case Lamp of status -> 1; in_use -> 0 end,
    <<(16#60 bor Code), 0, ((Button bsl 1) bor Type)>>.

%% A button label (programming 0x45): Button 1 to 24, the control byte
%% (bit 5: the whole label; bit 3: a call appearance), the text.
label(Button, Control, Text) ->
    multipart(16#E1, <<16#45, Button, Control, (iolist_to_binary(Text))/binary>>).

%% The date and time element (transparent display control, type 7).
date_time({{Y, Mo, D}, {H, Mi, S}}) ->
    multipart(16#E0, <<7, 0, H, Mi, S, D, Mo, (Y - 2000)>>).

multipart(Element, Data) ->
    L = byte_size(Data) + 2,
    true = L =< 32,
    <<(16#A0 bor (L - 1)), Element, Data/binary>>.

%% An uplink frame (the octets after its four-octet header):
%% {key, Digit, press | release}, {button, Number, Modifier},
%% {hook, on | off, report | answer}, or {other, Octets}.
parse(<<5, ?TERMINAL, 0, 16#7F, K>>) ->
    Action = case K band 16#80 of 0 -> press; _ -> release end,
    {key, digit(K band 16#7F), Action};
parse(<<5, ?TERMINAL, 0, M, B>>) when M band 16#F0 =:= 16#60 -> {button, B, M band 16#0F};
parse(<<5, ?TERMINAL, 0, R, H>>) when R =:= 16#80; R =:= 16#81 ->
    Hook = case H of 1 -> on; 2 -> off; _ -> H end,
    {hook, Hook, case R of 16#80 -> report; _ -> answer end};
parse(Other) -> {other, Other}.

digit(16#0A) -> $0;
digit(16#0B) -> $*;
digit(16#0C) -> $#;
digit(K) when K >= 1, K =< 9 -> $0 + K;
digit(_) -> $?.

describe({key, D, A}) -> io_lib:format("key ~c ~s", [D, A]);
describe({button, B, M}) -> io_lib:format("button ~b modifier ~b", [B, M]);
describe({hook, H, R}) -> io_lib:format("hook ~p ~s", [H, R]);
describe({other, O}) -> io_lib:format("other ~s", [binary:encode_hex(O)]).
