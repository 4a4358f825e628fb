%% RAS of the call-server simulator, coded by Erlang's asn1 over the
%% H.225.0 modules: the kind of a received message and the answers.
-module(sim_ras).
-export([decode/1, reencode/1, answer/4, call_signal_addresses/1, extension/1, nsd_text/1,
         password_answer/1]).

-include("H323-MESSAGES.hrl").

-define(M, 'H323-MESSAGES').

%% {ok, Kind, Seq, Msg} with Kind grq, rrq, karrq, urq, nsm, ucf, urj or
%% another alternative's name; {error, Reason}.
decode(Bin) ->
    case catch ?M:decode('RasMessage', Bin) of
        {ok, {Alt, Rec} = Msg} -> {ok, kind(Alt, Rec), seq(Rec), Msg};
        Other -> {error, Other}
    end.

%% Erlang's own encoding of a decoded message: the octets received when
%% both codecs agree.
reencode(Msg) ->
    case catch ?M:encode('RasMessage', Msg) of
        {ok, Bin} -> iolist_to_binary(Bin);
        Other -> Other
    end.

kind(gatekeeperRequest, _) -> grq;
kind(registrationRequest, #'RegistrationRequest'{keepAlive = true}) -> karrq;
kind(registrationRequest, _) -> rrq;
kind(unregistrationRequest, _) -> urq;
kind(nonStandardMessage, _) -> nsm;
kind(unregistrationConfirm, _) -> ucf;
kind(unregistrationReject, _) -> urj;
kind(Alt, _) -> Alt.

seq(Rec) when is_tuple(Rec), tuple_size(Rec) >= 2 -> element(2, Rec);
seq(_) -> 0.

%% The answer of Step to the request Msg: {ok, Name, Octets} or
%% {error, Reason}. Ctx: settings, scenario, ip (4 octets), ras_port,
%% sig_port, from ({Ip, Port} of the request), endpoint_id, csa (the
%% handset's call-signalling addresses, for the simulator's own URQ).
answer(Step, Kind, Msg, Ctx) ->
    case catch build(Step, Kind, Msg, Ctx) of
        {Name, Value} when is_atom(Name) -> encode(Name, Value, none, Ctx);
        {Name, Value, Placeholder} when is_atom(Name) -> encode(Name, Value, Placeholder, Ctx);
        {error, _} = E -> E;
        Other -> {error, Other}
    end.

%% The encoding, with the integrity check value written over the
%% placeholder of a token of the key exchange, under the session of the
%% request's endpoint.
encode(Name, Value, Placeholder, #{from := Endpoint}) ->
    case catch ?M:encode('RasMessage', Value) of
        {ok, Bin} when Placeholder =:= none -> {ok, Name, iolist_to_binary(Bin)};
        {ok, Bin} when is_binary(Placeholder) ->
            {ok, Name, sim_eke:sign(Endpoint, iolist_to_binary(Bin), Placeholder)};
        {ok, Bin} ->
            case Placeholder of
                {wrong, P} -> {ok, Name, sim_eke:sign_wrong(Endpoint, iolist_to_binary(Bin), P)};
                {tampered, P} -> tampered(Endpoint, Name, Value, iolist_to_binary(Bin), P)
            end;
        Other -> {error, {encode, Name, Other}}
    end.

%% The check value of the message as built, carried by the same message
%% with another request sequence number: a message changed after signing.
tampered(Endpoint, Name, {Alt, Rec}, Bin, P) ->
    [{At, N}] = binary:matches(Bin, P),
    Icv = binary:part(sim_eke:sign(Endpoint, Bin, P), At, N),
    Seq = element(2, Rec) rem 65535 + 1,
    case catch ?M:encode('RasMessage', {Alt, setelement(2, Rec, Seq)}) of
        {ok, Other} ->
            Changed = iolist_to_binary(Other),
            [{At2, N}] = binary:matches(Changed, P),
            <<Head:At2/binary, _:N/binary, Tail/binary>> = Changed,
            {ok, Name, <<Head/binary, Icv/binary, Tail/binary>>};
        Other -> {error, {encode, Name, Other}}
    end.

%% The signing of an answer under the endpoint's session, by its
%% icv option: {Token, Sign} or none (no session, or {icv, none}: unsigned).
signing(O, Ctx) ->
    case {proplists:get_value(icv, O, right), sim_eke:session_token(Ctx)} of
        {none, _} -> none;
        {_, none} -> none;
        {Icv, {ok, Token, Placeholder}} -> {Token, sign_as(Icv, Placeholder)}
    end.

sign_as(right, P) -> P;
sign_as(wrong, P) -> {wrong, P};
sign_as(tampered, P) -> {tampered, P}.

build(confirm, grq, {_, #'GatekeeperRequest'{} = R}, Ctx) -> gcf(R, Ctx);
build({reject, Reason}, grq, {_, #'GatekeeperRequest'{requestSeqNum = S, protocolIdentifier = P}}, Ctx) ->
    O = opts(grj, Ctx),
    {grj, {gatekeeperReject,
           #'GatekeeperReject'{requestSeqNum = S, protocolIdentifier = P,
                               rejectReason = reason(Reason),
                               altGKInfo = alt_gk_info(O)}}};
build({confirm, Options}, Kind, Msg, Ctx) ->
    build(confirm, Kind, Msg, Ctx#{overrides => Options});
build(confirm, Kind, {_, #'RegistrationRequest'{} = R}, Ctx) -> rcf(R, Kind, Ctx);
build({reject, Reason}, Kind, Msg, Ctx) when Kind =:= rrq; Kind =:= karrq ->
    rrj(Reason, asn1_NOVALUE, Msg, Ctx);
build({reject, Reason, Denied}, rrq, Msg, Ctx) ->
    {ok, Nsd} = sim_nsd:login_denied(Denied),
    rrj(Reason, nsd(Nsd, Ctx), Msg, Ctx);
build(confirm, urq, {_, #'UnregistrationRequest'{requestSeqNum = S}}, _) ->
    {ucf, {unregistrationConfirm, #'UnregistrationConfirm'{requestSeqNum = S}}};
build({reject, Reason}, urq, {_, #'UnregistrationRequest'{requestSeqNum = S}}, _) ->
    {urj, {unregistrationReject, #'UnregistrationReject'{requestSeqNum = S, rejectReason = reason(Reason)}}};
build(confirm, nsm, Msg, Ctx) -> nsm(Msg, requestComplete, Ctx);
build({reject, Result}, nsm, Msg, Ctx) -> nsm(Msg, Result, Ctx);
build({rip, Ms}, _, {_, Rec}, _) ->
    {rip, {requestInProgress, #'RequestInProgress'{requestSeqNum = seq(Rec), delay = Ms}}};
build({urq, Reason}, _, _, Ctx) -> urq(Reason, asn1_NOVALUE, Ctx);
build({urq, Reason, Logout}, _, _, Ctx) ->
    {ok, Nsd} = sim_nsd:logout_request(Logout),
    urq(Reason, nsd(Nsd, Ctx), Ctx);
build(Step, Kind, _, _) -> {error, {no_answer, Step, Kind}}.

%% GatekeeperConfirm: identifier, RAS address, alternates, the chosen
%% security profile by identifier (an entry of the object-identifier table)
%% and authentication mode, and the handset's address as seen.
gcf(#'GatekeeperRequest'{requestSeqNum = S, protocolIdentifier = P, nonStandardData = Req,
                         tokens = Tokens}, Ctx) ->
    O = opts(gcf, Ctx),
    %% The password of --password-file answers a key exchange unless the
    %% password profile was asked for.
    Known = case maps:get(profile, Ctx, eke) of
                password -> undefined;
                eke -> maps:get(password, Ctx, undefined)
            end,
    #{ip := Ip, ras_port := RasPort, from := From} = Ctx,
    Eke = case proplists:get_value(password, O, Known) of
              undefined -> sim_eke:forget(From), none;
              Pw ->
                  case sim_eke:gcf_token(From, Tokens, Pw, oid(3, Ctx), auth_label(Ctx), enc_label(Ctx)) of
                      none -> sim_eke:forget(From), none;
                      T -> T
                  end
          end,
    Ras = case proplists:get_value(ras_address, O) of
              undefined -> ta(Ip, RasPort);
              {A, Port} -> ta(ip(A), Port)
          end,
    %% A key exchange answered chooses its profile unless the options say.
    {DefAlg, DefMode} = case {Eke, maps:get(profile, Ctx, eke)} of
                            {{ok, _, _}, _} -> {3, {keyExch, 3}};
                            {none, password} -> {1, pwdSymEnc};
                            {none, eke} -> {6, none}
                        end,
    Alg = case proplists:get_value(algorithm, O, DefAlg) of
              none -> asn1_NOVALUE;
              N -> oid(N, Ctx)
          end,
    Mode = case proplists:get_value(auth_mode, O, DefMode) of
               none -> asn1_NOVALUE;
               {keyExch, N2} -> {keyExch, oid(N2, Ctx)};
               M -> {M, 'NULL'}
           end,
    Nsd = case {discovery(Req, Ctx), proplists:get_value(discovery_response, O, seen)} of
              {false, _} -> asn1_NOVALUE;
              {true, none} -> asn1_NOVALUE;
              {true, seen} -> {FromIp, FromPort} = From,
                              {ok, B} = sim_nsd:discovery_response({ip(FromIp), FromPort}),
                              nsd(B, Ctx);
              {true, {A2, P2}} -> {ok, B} = sim_nsd:discovery_response({ip(A2), P2}),
                                  nsd(B, Ctx)
          end,
    Gcf = #'GatekeeperConfirm'{requestSeqNum = S, protocolIdentifier = P,
                               nonStandardData = Nsd,
                               gatekeeperIdentifier = gk_id(O),
                               rasAddress = Ras,
                               alternateGatekeeper = alternates(O),
                               authenticationMode = Mode,
                               algorithmOID = Alg},
    case {Eke, Mode} of
        {{ok, Token, Placeholder}, _} ->
            Sign = sign_as(proplists:get_value(icv, O, right), Placeholder),
            {gcf, {gatekeeperConfirm, Gcf#'GatekeeperConfirm'{tokens = [Token]}}, Sign};
        {none, {pwdSymEnc, _}} ->
            case proplists:get_value(challenge, O, random) of
                none -> sim_pwd:forget(From), {gcf, {gatekeeperConfirm, Gcf}};
                random ->
                    Challenge = challenge_token(Alg, O, Ctx),
                    {gcf, {gatekeeperConfirm, Gcf#'GatekeeperConfirm'{tokens = [Challenge]}}}
            end;
        {_, _} -> sim_pwd:forget(From), {gcf, {gatekeeperConfirm, Gcf}}
    end.

%% The server's challenge of the password profile, under the chosen
%% algorithm (entry 0 without one): entry 0 asks for the old type of key.
challenge_token(Alg, O, Ctx) ->
    Oid = case Alg of
              asn1_NOVALUE -> oid(0, Ctx);
              _ -> Alg
          end,
    Type = case oid(0, Ctx) of
               Oid -> old;
               _ -> new
           end,
    Password = proplists:get_value(password, O, maps:get(password, Ctx, undefined)),
    sim_pwd:challenge(maps:get(from, Ctx), Oid, Password, Type).

auth_label(#{settings := #{all := #{eke_labels := {eke_labels, Auth, _}}}}) -> Auth.
enc_label(#{settings := #{all := #{eke_labels := {eke_labels, _, Enc}}}}) -> Enc.

%% Whether the request's non-standard data is the call server's discovery
%% request.
discovery(#'NonStandardParameter'{data = D}, _) ->
    case sim_nsd:decode(D) of
        {ok, {discoveryRequest, _}} -> true;
        _ -> false
    end;
discovery(_, _) -> false.

%% RegistrationConfirm: the call-signalling address of the simulator, the
%% endpoint identifier, time-to-live and alternates; a full registration
%% gets the login answer, a keep-alive none.
rcf(#'RegistrationRequest'{requestSeqNum = S, protocolIdentifier = P}, Kind, Ctx) ->
    O = opts(rcf, Ctx),
    #{ip := Ip, sig_port := SigPort} = Ctx,
    Csa = case proplists:get_value(sig_address, O) of
              undefined -> ta(Ip, SigPort);
              {A, Port} -> ta(ip(A), Port)
          end,
    Nsd = case Kind of
              rrq -> {ok, B} = sim_nsd:login_accepted(O), nsd(B, Ctx);
              karrq -> asn1_NOVALUE
          end,
    Ttl = case proplists:get_value(time_to_live, O, none) of
              none -> asn1_NOVALUE;
              T -> T
          end,
    Rcf = #'RegistrationConfirm'{requestSeqNum = S, protocolIdentifier = P,
                                 nonStandardData = Nsd,
                                 callSignalAddress = [Csa],
                                 endpointIdentifier = proplists:get_value(endpoint_id, O,
                                                                          maps:get(endpoint_id, Ctx)),
                                 alternateGatekeeper = alternates(O),
                                 timeToLive = Ttl,
                                 willRespondToIRR = false,
                                 maintainConnection = false},
    %% After a key exchange the confirm names the session and is signed.
    case signing(O, Ctx) of
        {Token, Sign} ->
            {rcf, {registrationConfirm, Rcf#'RegistrationConfirm'{tokens = [Token]}}, Sign};
        none -> {rcf, {registrationConfirm, Rcf}}
    end.

rrj(Reason, Nsd, {_, #'RegistrationRequest'{requestSeqNum = S, protocolIdentifier = P}}, Ctx) ->
    O = opts(rrj, Ctx),
    {rrj, {registrationReject,
           #'RegistrationReject'{requestSeqNum = S, protocolIdentifier = P,
                                 nonStandardData = Nsd,
                                 rejectReason = reason(Reason),
                                 altGKInfo = alt_gk_info(O)}}}.

nsm({_, #'NonStandardMessage'{requestSeqNum = S, nonStandardData = #'NonStandardParameter'{data = D}}},
    Result, Ctx) ->
    {ok, Req} = sim_nsd:decode(D),
    {ok, B} = sim_nsd:switch_info_response(Req, Result, opts(nsm, Ctx)),
    {nsm, {nonStandardMessage, #'NonStandardMessage'{requestSeqNum = S, nonStandardData = nsd(B, Ctx)}}}.

%% The simulator's own UnregistrationRequest to the handset, signed after a
%% key exchange as its options say.
urq(Reason, Nsd, Ctx) ->
    R = case Reason of
            none -> asn1_NOVALUE;
            _ -> reason(Reason)
        end,
    Urq = #'UnregistrationRequest'{requestSeqNum = own_seq(),
                                   callSignalAddress = maps:get(csa, Ctx, []),
                                   endpointIdentifier = maps:get(endpoint_id, Ctx),
                                   nonStandardData = Nsd,
                                   reason = R},
    case signing(opts(urq, Ctx), Ctx) of
        {Token, Sign} ->
            {urq, {unregistrationRequest, Urq#'UnregistrationRequest'{tokens = [Token]}}, Sign};
        none -> {urq, {unregistrationRequest, Urq}}
    end.

%% The simulator's own request sequence numbers: 1 to 65535, then 1 again.
own_seq() ->
    ets:update_counter(sim_counts, own_seq, {2, 1, 65535, 1}, {own_seq, 0}).

%% A reject or unregistration reason: a NULL alternative, or
%% duplicateAlias with an empty alias list.
reason(duplicateAlias) -> {duplicateAlias, []};
reason(R) -> {R, 'NULL'}.

nsd(Bin, #{settings := #{h225ext_oid := Oid}}) ->
    #'NonStandardParameter'{nonStandardIdentifier = {object, Oid}, data = Bin}.

oid(N, #{settings := #{oid_table := Table}}) when is_integer(N), N >= 0, N < length(Table) ->
    lists:nth(N + 1, Table);
oid(N, _) -> throw({error, {no_table_entry, N}}).

gk_id(O) ->
    case proplists:get_value(gatekeeper_id, O, "CallServer") of
        none -> asn1_NOVALUE;
        Text -> Text
    end.

%% Options alternates: [{Address, Port, Priority}] (needToRegister true).
alternates(O) ->
    case proplists:get_value(alternates, O, []) of
        [] -> asn1_NOVALUE;
        L -> [#'AlternateGK'{rasAddress = ta(ip(A), P), needToRegister = true, priority = Pr}
              || {A, P, Pr} <- L]
    end.

alt_gk_info(O) ->
    case alternates(O) of
        asn1_NOVALUE -> asn1_NOVALUE;
        L -> #'AltGKInfo'{alternateGatekeeper = L, altGKisPermanent = false}
    end.

%% The answer's options: a step's own first, then the scenario's.
opts(Answer, #{scenario := S} = Ctx) ->
    maps:get(overrides, Ctx, []) ++ sim_scenario:options(S, Answer).

ta(Ip, Port) -> {ipAddress, #'TransportAddress_ipAddress'{ip = Ip, port = Port}}.

ip(<<_:32>> = B) -> B;
ip({A, B, C, D}) -> <<A, B, C, D>>;
ip(Text) when is_list(Text) ->
    {ok, T} = inet:parse_ipv4strict_address(Text),
    ip(T).

%% The call-signalling addresses of a registration request, or none.
call_signal_addresses({registrationRequest, #'RegistrationRequest'{callSignalAddress = L}}) -> L;
call_signal_addresses(_) -> none.

%% The extension a full registration names: its first dialled-digits alias.
extension({registrationRequest, #'RegistrationRequest'{terminalAlias = L}}) when is_list(L) ->
    case [D || {dialledDigits, D} <- L] of
        [D | _] -> D;
        [] -> none
    end;
extension(_) -> none.

%% The request's h225ext message as text, "-" without one.
nsd_text({_, Rec}) ->
    case [F || F <- tuple_to_list(Rec), is_record(F, 'NonStandardParameter')] of
        [#'NonStandardParameter'{data = D} | _] ->
            case sim_nsd:decode(D) of
                {ok, V} -> lists:flatten(sim_nsd:describe(V));
                {error, _} -> "undecodable"
            end;
        [] -> "-"
    end.

%% The encrypted challenge of a registration request's first crypto token
%% of the password profile, or none.
password_answer({registrationRequest, #'RegistrationRequest'{cryptoTokens = Tokens}}) when is_list(Tokens) ->
    case [D || {cryptoEPPwdEncr, {'CryptoH323Token_cryptoEPPwdEncr', _, _, D}} <- Tokens] of
        [D | _] when is_binary(D) -> D;
        _ -> none
    end;
password_answer(_) -> none.
