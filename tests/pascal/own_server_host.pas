program own_server_host;

{ A Free Pascal host of the library's own connection to a PostgreSQL
  server, through the Delphi exports (kovo_abrir_conexao, the transaction
  extras and the five), with heaptrc:
    own_server_host TARGET BARE_TARGET CUT_TARGET
  TARGET is an issuer database fresh from `kovolink init --contador 1`
  whose sessions wait only a moment for a lock (lock_timeout); BARE_TARGET
  a database without the tables; CUT_TARGET reaches TARGET through a relay
  that loses the answer to the first document's commit. Registers a sale,
  rolls a header back, meets a missing table, a counter row held by a
  second connection (EKovoBusy) and the lost answer; what it commits is
  own_server_host.json, which the tool registers for comparison. }

{$MODE DELPHI}{$CODEPAGE UTF8}

uses
  SysUtils, KovoLink;

var
  Failures: Integer = 0;
  Reports: Integer = 0;
  LastReport: AnsiString = '';

procedure Check(Condition: Boolean; const What: string);
begin
  if Condition then
    Writeln('ok ', What)
  else
  begin
    Inc(Failures);
    Writeln('FAILED: ', What);
  end;
end;

procedure KovoReport(Caption, Text: PAnsiChar); stdcall;
begin
  LastReport := AnsiString(Text);
  Inc(Reports);
end;

{ How the thread's last call of an export ended, for the exports that the
  unit KovoLink does not wrap. }
function LastFailure(out Message: string): Integer;
var
  Text: PAnsiChar;
  Length: Integer;
  Kept: AnsiString;
begin
  Result := kovo_ultima_falha(Text, Length);
  SetString(Kept, Text, Length);
  Message := string(Kept);
end;

function Open(const Target: string): TKovoConnection;
begin
  Result := kovo_abrir_conexao(Target);
  if Result = nil then
  begin
    Writeln('FAILED: open ', Target, ': ', LastReport);
    Halt(1);
  end;
end;

function Header(Numero: Integer): TKovoNota;
begin
  Result := KovoNota;
  Result.numero := Numero; Result.modelo := '55'; Result.serie := '1'; Result.tipo := '1';
  Result.dataemissao := EncodeDate(2024, 3, 7); Result.datasaida := EncodeDate(2024, 3, 27);
  Result.naturezaoperacao := 'VENDA'; Result.clifor := 'C'; Result.cnpjcpf := '12345678000195';
  Result.obsadicionais := 'Balcão — ação'; Result.totalnota := 37; Result.coo := 10;
end;

function Sale(Db: TKovoConnection): Integer;
var
  Item: TKovoItemNota;
begin
  Result := KovoIncluirNota(Db, Header(7001));
  Item := KovoItemNota;
  Item.refvenda := 'FILTRO-103'; Item.descricaoproduto := 'FILTRO Nº 103'; Item.um := 'UN';
  Item.cfop := KovoCfopVendas('S', 'SP', 'RJ', '102', 'S'); Item.sittrib := '102';
  Item.quantid := 2; Item.valorunit := 18.5; Item.valortot := 37;
  if (Result < 0) or not KovoIncluirItem(Db, Result, Item)
    or not KovoIncluirParcela(Db, Result, 1, EncodeDate(2024, 4, 26), 37)
    or not KovoIncluirCupom(Db, Result, 11, 1) then Exit(-1);
end;

var
  Db, Other: TKovoConnection;
  Id: Integer;
  Message: string;
  Lost: Boolean;
begin
  if ParamCount <> 3 then
  begin
    Writeln('usage: own_server_host TARGET BARE_TARGET CUT_TARGET');
    Halt(2);
  end;
  kovo_definir_relatorio_erro(KovoReport);
  Db := Open(ParamStr(1));

  Check(kovo_iniciar_transacao(Db), 'begin');
  Id := Sale(Db);
  Check(Id = 1, 'a whole sale, invoice ' + IntToStr(Id));
  Check(kovo_confirmar_transacao(Db), 'its commit');

  Check(kovo_iniciar_transacao(Db), 'begin');
  Id := KovoIncluirNota(Db, Header(7002));
  Check(Id = 2, 'a header, invoice ' + IntToStr(Id));
  Check(kovo_desfazer_transacao(Db), 'rolled back');

  { A missing table: reported, and the failure result. }
  Other := Open(ParamStr(2));
  Id := KovoIncluirNota(Other, Header(1));
  Check((Id = -1) and (KovoLastFailureKind = kovoDatabaseError) and (Reports = 1)
    and (Pos('does not exist', LastReport) > 0), 'a missing table: ' + KovoLastFailureMessage);
  kovo_fechar_conexao(Other);

  { Another connection's header holds the counter row past the wait. }
  Other := Open(ParamStr(1));
  Check(kovo_iniciar_transacao(Other) and (KovoIncluirNota(Other, Header(7999)) = 2),
    'another connection holds the counter');
  try
    Id := KovoIncluirNota(Db, Header(7003));
    Check(False, 'no EKovoBusy; the header gave ' + IntToStr(Id));
  except
    on E: EKovoBusy do
      Check((KovoLastFailureKind = kovoBusy) and (Reports = 2), 'EKovoBusy: ' + E.Message);
  end;
  Check(kovo_desfazer_transacao(Other), 'the other rolled back');
  kovo_fechar_conexao(Other);
  Check(kovo_fechar_conexao(Db), 'closed');

  { The answer to a commit lost on the way: a failure; the server has it. }
  Db := Open(ParamStr(3));
  Check(kovo_iniciar_transacao(Db) and (KovoIncluirNota(Db, Header(7004)) = 2), 'a header through the relay');
  Lost := not kovo_confirmar_transacao(Db) and (LastFailure(Message) = KovoFalhaBanco) and (Reports = 3);
  Check(Lost and (Message <> ''), 'a commit whose answer was lost: ' + Message);
  kovo_fechar_conexao(Db);
  LastReport := '';

  if Failures > 0 then
  begin
    Writeln(Failures, ' check(s) failed');
    Halt(1);
  end;
  Writeln('own server host: all checks passed');
end.
