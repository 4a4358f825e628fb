%% Key exchanges of several endpoints overlapping in the simulator: each handset
%% (played here with Erlang's crypto as the handset's side of the exchange)
%% gets a session of its own, and what the simulator signs, checks, encrypts
%% and decrypts for each is under that handset's keys, also on a signalling
%% channel known only by the handset's address.
%%
%%   erl -noshell -pa SIMDIR -pa TESTDIR -s sim_eke_test main
-module(sim_eke_test).
-export([main/0]).

-define(PRIME,
        16#FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DDEF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7EDEE386BFB5A899FA5AE9F24117C4B1FE649286651ECE65381FFFFFFFFFFFFFFFF).
-define(OID, {0, 0, 8, 235, 0, 3, 24}).
-define(AUTH, "AUTH_KEY").
-define(ENC, "ENCRYPT_KEY").

main() ->
    Result = (catch run()),
    case Result of
        ok -> io:format("sim_eke_test: ok~n"), halt(0);
        Other -> io:format("sim_eke_test: FAILED ~0p~n", [Other]), halt(1)
    end.

run() ->
    persistent_term:put(sim_log, {standard_io, erlang:monotonic_time(millisecond)}),
    ok = sim_eke:init(),
    A = {{127, 0, 10, 1}, 49300},
    B = {{127, 0, 10, 2}, 49300},
    C = {{127, 0, 10, 1}, 49301},    % another endpoint on A's address
    %% Three requests before any answer is used: the exchanges overlap.
    Ha = handset(A, "pw-a"),
    Hb = handset(B, "pw-b"),
    Hc = handset(C, "pw-c"),
    [Ka, Kb, Kc] = [finish(H) || H <- [Ha, Hb, Hc]],
    [check(Endpoint, K) || {Endpoint, K} <- [{A, Ka}, {B, Kb}, {C, Kc}]],
    %% A signalling channel finds the last exchange from its address.
    same(enc, maps:get(enc, sim_eke:keys({127, 0, 10, 2})), maps:get(enc, Kb)),
    same(enc, maps:get(enc, sim_eke:keys({127, 0, 10, 1})), maps:get(enc, Kc)),
    same(unknown, sim_eke:keys({127, 0, 10, 3}), undefined),
    %% A request sent again is answered under the same session and server
    %% key, so the handset's keys from the first confirm stay right; a new
    %% request from the endpoint starts a new session.
    {_, _, GcfA, TokenA} = Ha,
    {ok, GcfA2, _} = sim_eke:gcf_token(A, [TokenA], "pw-a", ?OID, ?AUTH, ?ENC),
    same(again_pub, element(5, GcfA2), element(5, GcfA)),
    same(again_sid, octets(5, element(14, GcfA2)), maps:get(sid, Ka)),
    check(A, Ka),
    Ha2 = handset(A, "pw-a"),
    Ka2 = finish(Ha2),
    check(A, Ka2),
    same(new_sid, maps:get(sid, Ka2) =:= maps:get(sid, Ka), false),
    %% Each session ends alone.
    ok = sim_eke:forget(C),
    same(forgotten, sim_eke:keys(C), undefined),
    same(kept, maps:get(sid, sim_eke:keys(A)), maps:get(sid, Ka2)),
    same(kept, maps:get(sid, sim_eke:keys(B)), maps:get(sid, Kb)),
    ok.

%% The handset's GatekeeperRequest token: its public value under the
%% password, its initialisation vector and random value; the simulator's
%% confirm token for it, and the request's token.
handset({_, _} = Endpoint, Password) ->
    {Pub, Priv} = crypto:generate_key(dh, [?PRIME, 2]),
    Iv = crypto:strong_rand_bytes(12),
    Re = crypto:strong_rand_bytes(4),
    Key = binary:part(crypto:hash(sha, Password), 0, 16),
    Half = crypto:crypto_one_time(aes_128_ctr, Key, <<16#36, 16#36, Iv/binary, 0, 0>>, pad(Pub, 128), true),
    Token = {'ClearToken', ?OID, asn1_NOVALUE, asn1_NOVALUE, {'DHset', Half, <<?PRIME:1024>>, <<2>>},
             asn1_NOVALUE, asn1_NOVALUE, asn1_NOVALUE, asn1_NOVALUE, asn1_NOVALUE, asn1_NOVALUE,
             asn1_NOVALUE, asn1_NOVALUE, [pe(1, Iv), pe(2, Re)]},
    {ok, Gcf, _} = sim_eke:gcf_token(Endpoint, [Token], Password, ?OID, ?AUTH, ?ENC),
    {Priv, Re, Gcf, Token}.

%% The handset's keys from the confirm's token.
finish({Priv, Re, Gcf, _}) ->
    {'DHset', ServerPub, _, _} = element(5, Gcf),
    Elements = element(14, Gcf),
    Rg = octets(2, Elements),
    Secret = pad(crypto:compute_key(dh, ServerPub, Priv, [?PRIME, 2]), 128),
    Master = crypto:hash(sha, Secret),
    #{auth => sim_eke:prf(Master, <<?AUTH, Re/binary, Rg/binary>>, 20),
      enc => sim_eke:prf(Master, <<?ENC, Re/binary, Rg/binary>>, 16),
      sid => octets(5, Elements)}.

%% What the simulator does for the endpoint is under the handset's keys.
check(Endpoint, #{auth := Auth, enc := Enc, sid := Sid}) ->
    Keys = sim_eke:keys(Endpoint),
    same({sid, Endpoint}, maps:get(sid, Keys), Sid),
    Placeholder = crypto:strong_rand_bytes(12),
    Bin = <<"head", Placeholder/binary, "tail">>,
    Icv = binary:part(crypto:mac(hmac, sha, Auth, <<"head", 0:96, "tail">>), 0, 12),
    same({signed, Endpoint}, sim_eke:sign(Endpoint, Bin, Placeholder), <<"head", Icv/binary, "tail">>),
    Iv = crypto:strong_rand_bytes(12),
    Plain = <<"a downlink frame">>,
    {ok, Ct} = sim_eke:encrypt(Endpoint, Iv, Plain),
    same({encrypted, Endpoint}, Ct,
         crypto:crypto_one_time(aes_128_ctr, Enc, <<16#5C, 16#5C, Iv/binary, 0, 0>>, Plain, true)),
    Up = crypto:crypto_one_time(aes_128_ctr, Enc, <<16#36, 16#36, Iv/binary, 0, 0>>, Plain, true),
    same({decrypted, Endpoint}, sim_eke:decrypt(Endpoint, Iv, Up), {ok, Plain}).

same(_, X, X) -> ok;
same(What, Got, Want) -> throw({What, got, Got, want, Want}).

pe(Id, Bin) -> {'ProfileElement', Id, asn1_NOVALUE, {octets, Bin}}.

octets(Id, Elements) ->
    [B] = [B || {'ProfileElement', I, _, {octets, B}} <- Elements, I =:= Id],
    B.

pad(B, N) when byte_size(B) >= N -> B;
pad(B, N) -> <<0:((N - byte_size(B)) * 8), B/binary>>.
