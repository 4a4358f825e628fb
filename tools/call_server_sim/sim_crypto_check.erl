%% Checks that Erlang's crypto on this machine offers what the H.235
%% profiles need on the call server's side, against known answers: HMAC-SHA1
%% (RFC 2202 case 1), AES-128 in counter mode (SP 800-38A F.5.1), DES in ECB
%% mode (FIPS 81's "Now is t") and a Diffie-Hellman agreement on the
%% 1024-bit group of RFC 2409 (both sides derive the same secret). Prints
%% one line "ok NAME" or "missing NAME REASON" for each and exits 0 when
%% all are there, 1 otherwise.
-module(sim_crypto_check).
-export([main/0]).

main() ->
    Results = [check(N, F) || {N, F} <- checks()],
    [io:format("~s~n", [R]) || R <- Results],
    halt(case lists:all(fun(R) -> lists:prefix("ok ", R) end, Results) of true -> 0; false -> 1 end).

checks() ->
    [{"hmac_sha1", fun() ->
          crypto:mac(hmac, sha, binary:copy(<<16#0b>>, 20), <<"Hi There">>) =:=
              binary:decode_hex(<<"B617318655057264E28BC0B6FB378C8EF146BE00">>)
      end},
     {"aes_128_ctr", fun() ->
          crypto:crypto_one_time(aes_128_ctr, binary:decode_hex(<<"2B7E151628AED2A6ABF7158809CF4F3C">>),
                                 binary:decode_hex(<<"F0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF">>),
                                 binary:decode_hex(<<"6BC1BEE22E409F96E93D7E117393172A">>), true) =:=
              binary:decode_hex(<<"874D6191B620E3261BEF6864990DB6CE">>)
      end},
     {"des_ecb", fun() ->
          crypto:crypto_one_time(des_ecb, binary:decode_hex(<<"0123456789ABCDEF">>),
                                 <<"Now is t">>, true) =:= binary:decode_hex(<<"3FA40E8A984D4815">>)
      end},
     {"dh", fun() ->
          P = binary:decode_hex(<<"FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74"
                                  "020BBEA63B139B22514A08798E3404DDEF9519B3CD3A431B302B0A6DF25F1437"
                                  "4FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
                                  "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE65381FFFFFFFFFFFFFFFF">>),
          Params = [P, <<2>>],
          {PubA, PrivA} = crypto:generate_key(dh, Params),
          {PubB, PrivB} = crypto:generate_key(dh, Params),
          crypto:compute_key(dh, PubB, PrivA, Params) =:= crypto:compute_key(dh, PubA, PrivB, Params)
      end}].

check(Name, F) ->
    case catch F() of
        true -> "ok " ++ Name;
        false -> "missing " ++ Name ++ " wrong-answer";
        Other -> lists:flatten(io_lib:format("missing ~s ~0P", [Name, Other, 8]))
    end.
