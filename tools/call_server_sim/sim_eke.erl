%% The call server's side of the Diffie-Hellman encrypted key exchange:
%% the handset's public value read from the GatekeeperRequest's token
%% (AES-128 in counter mode under the SHA-1 of the password), the server's
%% own key pair in the 1024-bit MODP group of RFC 2409, the shared secret
%% and the authentication key of the H.235 derivation, the confirm's token,
%% and the integrity check values (HMAC-SHA1-96 over the encoding with the
%% value's octets zero).
%%
%% Each endpoint, known by its RAS address ({Ip, Port}), has a session of
%% its own, so that exchanges that overlap never answer one handset with
%% another's keys. A signalling channel names its endpoint by the peer's
%% address (Ip): the session of the last exchange from that address.
-module(sim_eke).
-export([init/0, gcf_token/5, gcf_token/6, session_token/1, sign/3, sign_wrong/3, verify/2, keys/1,
         forget/1, prf/3, encrypt/3, decrypt/3]).

-define(PRIME,
        16#FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DDEF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7EDEE386BFB5A899FA5AE9F24117C4B1FE649286651ECE65381FFFFFFFFFFFFFFFF).
-define(ICV_BYTES, 12).

%% The sessions' table, owned by the calling process.
init() ->
    ets:new(?MODULE, [named_table, public, set]),
    ok.

%% The keys of an endpoint's session ({Ip, Port}), or of the last exchange
%% from an address (Ip): #{auth, enc, sid, oid} or undefined.
keys({Ip, Port} = Endpoint) when is_tuple(Ip), is_integer(Port) ->
    case ets:lookup(?MODULE, {session, Endpoint}) of
        [{_, Keys}] -> Keys;
        [] -> undefined
    end;
keys(Ip) when is_tuple(Ip) ->
    case ets:lookup(?MODULE, {address, Ip}) of
        [{_, Endpoint}] -> keys(Endpoint);
        [] -> undefined
    end;
keys(_) -> undefined.

%% Ends an endpoint's session.
forget({Ip, _} = Endpoint) ->
    ets:delete(?MODULE, {session, Endpoint}),
    ets:delete(?MODULE, {exchange, Endpoint}),
    ets:delete_object(?MODULE, {{address, Ip}, Endpoint}),
    ok.

%% The confirm's token for the request's first token with a Diffie-Hellman
%% key: {ok, ClearToken, Placeholder} (the keys kept as the endpoint's
%% session for the answers that follow), or none.
gcf_token(Endpoint, Tokens, Password, Oid, Label) ->
    gcf_token(Endpoint, Tokens, Password, Oid, Label, "ENCRYPT_KEY").

gcf_token(Endpoint, Tokens, Password, Oid, Label, EncLabel) when is_list(Tokens) ->
    case [T || T <- Tokens, element(1, T) =:= 'ClearToken', element(5, T) =/= asn1_NOVALUE] of
        [Token | _] -> exchange(Endpoint, Token, Password, Oid, Label, EncLabel);
        [] -> none
    end;
gcf_token(_, _, _, _, _, _) -> none.

%% A request the endpoint sends again (the same token under the same
%% settings: a retransmission) is answered with the same keys and session,
%% so that the handset's answer to the first confirm still holds.
exchange({Ip, Port} = Endpoint, Token, Password, Oid, Label, EncLabel) ->
    Request = {element(5, Token), element(14, Token), Password, Oid, Label, EncLabel},
    {Pub, Rg, Keys} =
        case ets:lookup(?MODULE, {exchange, Endpoint}) of
            [{_, Request, Pub0, Rg0, Keys0}] ->
                call_server_sim:log("ras eke again sid=~s to=~s",
                                    [binary:encode_hex(maps:get(sid, Keys0)), call_server_sim:peer(Ip, Port)]),
                {Pub0, Rg0, Keys0};
            _ ->
                {Pub1, Rg1, Keys1} = new_exchange(Token, Password, Oid, Label, EncLabel),
                #{auth := Auth, enc := Enc, sid := Sid1} = Keys1,
                call_server_sim:log("ras eke auth=~s enc=~s sid=~s to=~s",
                                    [binary:encode_hex(Auth), binary:encode_hex(Enc), binary:encode_hex(Sid1),
                                     call_server_sim:peer(Ip, Port)]),
                ets:insert(?MODULE, {{exchange, Endpoint}, Request, Pub1, Rg1, Keys1}),
                {Pub1, Rg1, Keys1}
        end,
    ets:insert(?MODULE, [{{session, Endpoint}, Keys}, {{address, Ip}, Endpoint}]),
    Placeholder = crypto:strong_rand_bytes(?ICV_BYTES),
    Dh = {'DHset', Pub, <<?PRIME:1024>>, <<2:8>>},
    {ok, clear_token(Oid, Dh, [pe(2, Rg), pe(5, maps:get(sid, Keys)), pe(6, Placeholder)]),
     Placeholder}.

%% The server's side of a new exchange: its public value, its nonce and the
%% session's keys.
new_exchange(Token, Password, Oid, Label, EncLabel) ->
    {'DHset', Half, _, _} = element(5, Token),
    Elements = element(14, Token),
    Iv = octets(1, Elements),
    Re = octets(2, Elements),
    Key = binary:part(crypto:hash(sha, Password), 0, 16),
    Counter = <<16#36, 16#36, Iv/binary, 0, 0>>,
    HandsetPub = crypto:crypto_one_time(aes_128_ctr, Key, Counter, bits_to_bytes(Half), false),
    {Pub, Priv} = crypto:generate_key(dh, [?PRIME, 2]),
    Secret = pad(crypto:compute_key(dh, HandsetPub, Priv, [?PRIME, 2]), 128),
    Rg = crypto:strong_rand_bytes(4),
    Sid = <<"SIM-", (crypto:strong_rand_bytes(4))/binary>>,
    Master = crypto:hash(sha, Secret),
    Auth = prf(Master, <<(list_to_binary(Label))/binary, Re/binary, Rg/binary>>, 20),
    Enc = prf(Master, <<(list_to_binary(EncLabel))/binary, Re/binary, Rg/binary>>, 16),
    {Pub, Rg, #{auth => Auth, enc => Enc, sid => Sid, oid => Oid}}.

%% A token naming the session of the request's endpoint (the context's
%% from), with a placeholder for the check value: {ok, ClearToken,
%% Placeholder} or none.
session_token(#{from := Endpoint}) ->
    case keys(Endpoint) of
        #{sid := Sid, oid := Oid} ->
            Placeholder = crypto:strong_rand_bytes(?ICV_BYTES),
            {ok, clear_token(Oid, asn1_NOVALUE, [pe(5, Sid), pe(6, Placeholder)]),
             Placeholder};
        _ -> none
    end.

pe(Id, Bin) -> {'ProfileElement', Id, asn1_NOVALUE, {octets, Bin}}.

clear_token(Oid, Dh, Elements) ->
    {'ClearToken', Oid, asn1_NOVALUE, asn1_NOVALUE, Dh, asn1_NOVALUE, asn1_NOVALUE,
     asn1_NOVALUE, asn1_NOVALUE, asn1_NOVALUE, asn1_NOVALUE, asn1_NOVALUE, asn1_NOVALUE,
     Elements}.

%% The encoding with its one placeholder replaced by the check value under
%% the endpoint's session.
sign(Endpoint, Bin, Placeholder) ->
    #{auth := Auth} = keys(Endpoint),
    [{At, ?ICV_BYTES}] = binary:matches(Bin, Placeholder),
    <<Head:At/binary, _:?ICV_BYTES/binary, Tail/binary>> = Bin,
    Zeroed = <<Head/binary, 0:(?ICV_BYTES * 8), Tail/binary>>,
    Icv = binary:part(crypto:mac(hmac, sha, Auth, Zeroed), 0, ?ICV_BYTES),
    <<Head/binary, Icv/binary, Tail/binary>>.

%% The same with the value's last octet changed: a check value that fails.
sign_wrong(Endpoint, Bin, Placeholder) ->
    Signed = sign(Endpoint, Bin, Placeholder),
    [{At, ?ICV_BYTES}] = binary:matches(Bin, Placeholder),
    Last = At + ?ICV_BYTES - 1,
    <<Head:Last/binary, X, Tail/binary>> = Signed,
    <<Head/binary, (X bxor 16#FF), Tail/binary>>.

%% Whether a received encoding's check value (the octets of element 6 of its
%% first token) is right under the endpoint's session: ok, {error, Why},
%% or none without keys or token.
verify(Endpoint, Bin) ->
    case keys(Endpoint) of
        #{auth := Auth} ->
            case sim_ras:decode(Bin) of
                {ok, _, _, {_, Rec}} ->
                    case [T || F <- tuple_to_list(Rec), is_list(F), T <- F,
                               is_tuple(T), element(1, T) =:= 'ClearToken'] of
                        [T | _] -> check(Bin, octets(6, element(14, T)), Auth);
                        [] -> none
                    end;
                _ -> {error, undecodable}
            end;
        _ -> none
    end.

check(_, undefined, _) -> {error, no_icv};
check(Bin, Icv, Auth) ->
    case binary:matches(Bin, Icv) of
        [{At, N}] ->
            <<Head:At/binary, _:N/binary, Tail/binary>> = Bin,
            Zeroed = <<Head/binary, 0:(N * 8), Tail/binary>>,
            case binary:part(crypto:mac(hmac, sha, Auth, Zeroed), 0, N) of
                Icv -> ok;
                _ -> {error, wrong}
            end;
        _ -> {error, not_unique}
    end.

%% The H.235 pseudo-random function: for each 64-octet piece of the secret
%% the P_SHA1 stream over the seed, XORed together, Length octets.
prf(Secret, Seed, Length) ->
    Pieces = pieces(Secret),
    lists:foldl(fun(P, Acc) -> crypto:exor(Acc, p_sha1(P, Seed, Length)) end,
                <<0:(Length * 8)>>, Pieces).

pieces(<<P:64/binary, Rest/binary>>) when Rest =/= <<>> -> [P | pieces(Rest)];
pieces(P) -> [P].

p_sha1(P, Seed, Length) -> p_sha1(P, Seed, crypto:mac(hmac, sha, P, Seed), Length, <<>>).
p_sha1(_, _, _, Length, Acc) when byte_size(Acc) >= Length -> binary:part(Acc, 0, Length);
p_sha1(P, Seed, A, Length, Acc) ->
    Block = crypto:mac(hmac, sha, P, <<A/binary, Seed/binary>>),
    p_sha1(P, Seed, crypto:mac(hmac, sha, P, A), Length, <<Acc/binary, Block/binary>>).

octets(Id, Elements) when is_list(Elements) ->
    case [B || {'ProfileElement', I, _, {octets, B}} <- Elements, I =:= Id] of
        [B | _] -> B;
        [] -> undefined
    end;
octets(_, _) -> undefined.

bits_to_bytes(B) when is_binary(B) -> B;
bits_to_bytes(B) when is_bitstring(B) ->
    N = bit_size(B) div 8,
    <<Bytes:N/binary, _/bitstring>> = B,
    Bytes.

pad(B, N) when byte_size(B) >= N -> B;
pad(B, N) -> <<0:((N - byte_size(B)) * 8), B/binary>>.

%% AES-128 in counter mode under the endpoint's encryption key, the
%% counter block the direction's discriminator (0x5C5C from the server,
%% 0x3636 from the handset), the 12-octet initialisation vector and a
%% 16-bit block counter from 0: {ok, Octets} or {error, Reason}.
encrypt(Endpoint, Iv, Data) -> ctr(Endpoint, 16#5C5C, Iv, Data, true).
decrypt(Endpoint, Iv, Data) -> ctr(Endpoint, 16#3636, Iv, Data, false).

ctr(Endpoint, Direction, Iv, Data, Encrypt) when byte_size(Iv) =:= 12 ->
    case keys(Endpoint) of
        #{enc := Key} ->
            {ok, crypto:crypto_one_time(aes_128_ctr, Key, <<Direction:16, Iv/binary, 0, 0>>, Data, Encrypt)};
        _ -> {error, no_session}
    end;
ctr(_, _, _, _, _) -> {error, bad_iv}.
