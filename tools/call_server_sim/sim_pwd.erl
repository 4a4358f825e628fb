%% The call server's side of the password profile: the challenge that a
%% GatekeeperConfirm carries and the check of the handset's answer, the
%% challenge's aligned-PER encoding encrypted with single DES (ECB, the
%% last short block by ciphertext stealing) under a key folded from the
%% password: the old type XORs the characters into 7 octets, the new type
%% each character shifted left by one into 8. Each endpoint ({Ip, Port},
%% its RAS address) has its own challenge.
-module(sim_pwd).
-export([init/0, challenge/4, check/2, forget/1, key/2]).

-define(BLOCK, 8).

%% The challenges' table, owned by the calling process.
init() ->
    ets:new(?MODULE, [named_table, public, set]),
    ok.

forget(Endpoint) -> ets:delete(?MODULE, Endpoint), ok.

%% A challenge token under Oid for the password; Type is old or new. The
%% token's encoding and the key are kept for the check of the endpoint's
%% answer.
challenge(Endpoint, Oid, Password, Type) ->
    <<Random:32/signed>> = crypto:strong_rand_bytes(4),
    Stamp = max(erlang:system_time(second) band 16#FFFFFFFF, 1),
    %% The H.235 records share names with the H.225.0 ones: the tuple.
    Token = {'ClearToken', Oid, Stamp, asn1_NOVALUE, asn1_NOVALUE, crypto:strong_rand_bytes(16),
             Random, asn1_NOVALUE, asn1_NOVALUE, asn1_NOVALUE, asn1_NOVALUE, asn1_NOVALUE,
             asn1_NOVALUE, asn1_NOVALUE},
    case Password of
        undefined -> forget(Endpoint);
        _ ->
            {ok, Enc} = 'H235-SECURITY-MESSAGES':encode('ClearToken', Token),
            ets:insert(?MODULE, {Endpoint, {iolist_to_binary(Enc), key(Password, Type)}})
    end,
    Token.

%% Whether an endpoint's answer is its last challenge encrypted under the
%% password: ok, {error, wrong}, or none without a challenge and password.
check(Endpoint, Answer) ->
    case ets:lookup(?MODULE, Endpoint) of
        [] -> none;
        [{_, {Encoding, Key}}] ->
            case catch decrypt(Answer, Key) of
                Encoding -> ok;
                _ -> {error, wrong}
            end
    end.

key(Password, Type) ->
    Bytes = list_to_binary(Password),
    {Size, Shift} = case Type of
                        old -> {7, 0};
                        new -> {8, 1}
                    end,
    Folded = fold(Bytes, 0, list_to_tuple(lists:duplicate(Size, 0)), Size, Shift),
    Key = list_to_binary(tuple_to_list(Folded)),
    <<Key/binary, 0:((8 - Size) * 8)>>.

fold(<<>>, _, Acc, _, _) -> Acc;
fold(<<C, Rest/binary>>, I, Acc, Size, Shift) ->
    At = I rem Size + 1,
    fold(Rest, I + 1, setelement(At, Acc, element(At, Acc) bxor ((C bsl Shift) band 16#FF)),
         Size, Shift).

%% The inverse of the handset's encryption: the block before the short
%% tail first, the tail swapped back, then every full block.
decrypt(Data, Key) when byte_size(Data) >= ?BLOCK ->
    N = byte_size(Data),
    R = N rem ?BLOCK,
    Full = N - R,
    Blocks = ecb(binary:part(Data, 0, Full), Key),
    case R of
        0 -> Blocks;
        _ ->
            At = Full - ?BLOCK,
            <<Head:At/binary, Last:?BLOCK/binary>> = Blocks,
            Tail = binary:part(Data, Full, R),
            <<LastHead:R/binary, LastRest/binary>> = Last,
            Swapped = <<Tail/binary, LastRest/binary>>,
            <<Head/binary, (ecb(Swapped, Key))/binary, LastHead/binary>>
    end.

ecb(Bin, Key) -> crypto:crypto_one_time(des_ecb, Key, Bin, false).
