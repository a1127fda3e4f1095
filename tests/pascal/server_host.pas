program server_host;

{ A Free Pascal host on its own SQLDB connection to a Firebird or
  PostgreSQL server, through the units of pascal/, with heaptrc:
    server_host firebird HOST/PORT:DATABASE USER PASSWORD TARGET
    server_host postgresql HOST PORT DATABASE USER PASSWORD TARGET
    server_host pgbouncer HOST PORT DATABASE USER PASSWORD default|ignored
  The database is fresh from `kovolink init --contador 1`; TARGET names it
  for the library's own connection. Runs as a Lazarus program does, its
  strings UTF-8. Checks the
  session the unit gives the connection (dates month first on a server
  whose DateStyle is SQL, DMY; SQLDB's own dates still right), the
  refusals, a rollback, a lock held by another connection (EKovoBusy) and
  a dropped table and a trigger's refusal (the engine's own message in the
  report, the failure result and the program's strings), the host's
  PostgreSQL options in their forms, and texts stored byte for byte as on
  the library's own connection. With pgbouncer, the server is reached
  through a PgBouncer that refuses the connection's options (default) or
  drops them (ignored: ignore_startup_parameters = options). }

{$MODE DELPHI}{$CODEPAGE UTF8}

uses
  SysUtils, Classes, DB, sqldb, ibconnection, ibase60dyn, pqconnection,
  KovoLink, KovoSqlConnection, HostTexts;

var
  Failures: Integer = 0;
  Reports: Integer = 0;
  LastReport: AnsiString = '';
  Firebird: Boolean;
  Pooler: string;

procedure Check(Condition: Boolean; const What: string);
begin
  if not Condition then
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

{ A connection of the host's with its own transaction (freed with it). }
function NewConnection(const Extra: string = ''): TSQLConnection;
var
  Transaction: TSQLTransaction;
begin
  if Firebird then
  begin
    Result := TIBConnection.Create(nil);
    Result.DatabaseName := ParamStr(2);
    Result.CharSet := 'WIN1252';
    Result.UserName := ParamStr(3);
    Result.Password := ParamStr(4);
  end
  else
  begin
    Result := TPQConnection.Create(nil);
    Result.HostName := ParamStr(2);
    Result.Params.Values['port'] := ParamStr(3);
    Result.DatabaseName := ParamStr(4);
    Result.UserName := ParamStr(5);
    Result.Password := ParamStr(6);
  end;
  Transaction := TSQLTransaction.Create(Result);
  if Extra <> '' then
    if Firebird then
      Transaction.Params.Text := Extra
    else
      Result.Params.Values['options'] := Extra;
  Result.Transaction := Transaction;
end;

function Scalar(Connection: TSQLConnection; const Sql: string): Variant;
var
  Query: TSQLQuery;
begin
  Query := TSQLQuery.Create(nil);
  try
    Query.SQLConnection := Connection;
    Query.SQL.Text := Sql;
    Query.Open;
    Result := Query.Fields[0].Value;
  finally
    Query.Free;
  end;
end;

var
  TextsConnection: TSQLConnection;

function FirstValue(const Sql: string): string;
begin
  Result := string(Scalar(TextsConnection, Sql));
end;

function Rows(Connection: TSQLConnection; const Table: string): Integer;
begin
  Result := Scalar(Connection, 'SELECT COUNT(*) FROM ' + Table);
end;

function Counter(Connection: TSQLConnection): Integer;
begin
  Result := Scalar(Connection, 'SELECT PARAMETROS_ULTIMOIDNOTA FROM PARAMETROS');
end;

function Header: TKovoNota;
begin
  Result := KovoNota;
  Result.numero := 9001;
  Result.modelo := '55';
  Result.dataemissao := EncodeDate(2024, 3, 7);
  Result.datasaida := EncodeDate(2024, 3, 27);
  Result.obsadicionais := 'AÇÃO';
  Result.totalnota := 10;
  Result.coo := 77;
end;

procedure Refused(Connection: TSQLConnection; const Expected, Step: string);
var
  Kovo: TKovoSqlConnection;
begin
  Kovo := nil;
  try
    try
      Kovo := TKovoSqlConnection.Create(Connection);
      Check(False, Step + ': taken');
    except
      on E: EKovoLink do
        Check(Pos(Expected, E.Message) > 0, Step + ': ' + E.Message);
    end;
  finally
    Kovo.Free;
  end;
end;

procedure Refusals;
var
  Connection: TSQLConnection;
begin
  Connection := NewConnection;
  try
    Connection.CharSet := 'UTF8';
    if Firebird then
      Refused(Connection, 'set CharSet := ''WIN1252''', 'a UTF8 Firebird connection')
    else
      Refused(Connection, 'set CharSet := ''WIN1252''', 'a UTF8 PostgreSQL connection');
    Check(Connection.CharSet = 'UTF8', 'the refused connection is as it was');
    Connection.CharSet := 'WIN1252';
    if not Firebird then
    begin
      Connection.Open;
      Refused(Connection, 'before it connects', 'an open PostgreSQL connection');
      Check(Connection.Params.Values['options'] = '', 'the open connection''s parameters');
      Connection.Close;
    end;
  finally
    Connection.Free;
  end;
end;

procedure DatesAndRollback;
var
  Connection: TSQLConnection;
  Transaction: TSQLTransaction;
  Kovo: TKovoSqlConnection;
  Query: TSQLQuery;
  Id: Integer;
  Item: TKovoItemNota;
begin
  Connection := NewConnection;
  Transaction := Connection.Transaction;
  Kovo := TKovoSqlConnection.Create(Connection);
  try
    Transaction.StartTransaction;
    Id := KovoIncluirNota(Kovo.Handle, Header);
    Check(Id = 1, 'header id ' + IntToStr(Id));
    Item := KovoItemNota;
    Item.refvenda := 'X';
    Item.cfop := KovoCfopVendas('S', 'SP', 'RJ', '102', 'S');
    Check(Item.cfop = '6108', 'cfop ' + Item.cfop);
    Check(KovoIncluirItem(Kovo.Handle, Id, Item), 'item');
    Check(KovoIncluirParcela(Kovo.Handle, Id, 1, EncodeDate(2024, 3, 27), 10), 'instalment');
    Check(Scalar(Connection, 'SELECT NOTAS_DATAEMISSAO FROM NOTAS') = EncodeDate(2024, 3, 7),
      'emission date');
    Check(Scalar(Connection, 'SELECT NOTAS_DATASAIDA FROM NOTAS') = EncodeDate(2024, 3, 27),
      'exit date');
    Check(Scalar(Connection, 'SELECT CONTASNOTAS_DATAVC FROM CONTASNOTAS') = EncodeDate(2024, 3, 27),
      'instalment date');
    Check(Scalar(Connection, 'SELECT NOTAS_OBSADICIONAIS FROM NOTAS') = 'AÇÃO', 'remark text');
    { SQLDB's own dates, as parameters, on the same session. }
    Query := TSQLQuery.Create(nil);
    try
      Query.SQLConnection := Connection;
      Query.SQL.Text := 'SELECT COUNT(*) FROM NOTAS WHERE NOTAS_DATASAIDA = :D';
      Query.ParamByName('D').AsDate := EncodeDate(2024, 3, 27);
      Query.Open;
      Check(Query.Fields[0].AsInteger = 1, 'a date parameter finds the row');
    finally
      Query.Free;
    end;
    Transaction.Rollback;
    Transaction.StartTransaction;
    Check(Rows(Connection, 'NOTAS') + Rows(Connection, 'ITENSNOTAS') + Rows(Connection, 'CONTASNOTAS') +
      Rows(Connection, 'CUPOM_NFE') = 0, 'the rollback leaves nothing');
    Check(Counter(Connection) = 1, 'the rollback restores the counter');
    Transaction.Commit;
    Check(Reports = 0, 'no report: ' + LastReport);
  finally
    Kovo.Free;
    Connection.Free;
  end;
end;

procedure LockConflict;
var
  Holder, Connection: TSQLConnection;
  Kovo: TKovoSqlConnection;
  Id: Integer;
begin
  Holder := NewConnection;
  if Firebird then
    Connection := NewConnection('isc_tpb_concurrency'#10'isc_tpb_write'#10'isc_tpb_nowait')
  else
    Connection := NewConnection('''-c lock_timeout=200''');
  Kovo := TKovoSqlConnection.Create(Connection);
  try
    Holder.Transaction.StartTransaction;
    Holder.ExecuteDirect('UPDATE PARAMETROS SET PARAMETROS_ULTIMOIDNOTA = PARAMETROS_ULTIMOIDNOTA');
    Connection.Transaction.StartTransaction;
    Reports := 0;
    try
      Id := KovoIncluirNota(Kovo.Handle, Header);
      Check(False, 'no EKovoBusy; the header gave ' + IntToStr(Id));
    except
      on E: EKovoBusy do
      begin
        Check(KovoLastFailureKind = kovoBusy, 'the failure''s kind');
        Check(E.Message = KovoLastFailureMessage, 'the exception''s message ' + E.Message);
      end;
    end;
    Check(Reports = 1, 'the conflict was reported');
    TSQLTransaction(Connection.Transaction).Rollback;
    TSQLTransaction(Holder.Transaction).Rollback;
  finally
    Kovo.Free;
    Connection.Free;
    Holder.Free;
  end;
end;

{ A trigger refuses the header with a message of its own, accented: the
  engine's message reaches the report as Windows-1252 bytes and the
  program as its own UTF-8 string. }
procedure AccentedRefusal;
const
  Expected = 'Operação recusada';
var
  Connection: TSQLConnection;
  Kovo: TKovoSqlConnection;
begin
  Connection := NewConnection;
  Kovo := TKovoSqlConnection.Create(Connection);
  try
    Connection.Transaction.StartTransaction;
    if Firebird then
    begin
      Connection.ExecuteDirect('CREATE EXCEPTION KOVO_RECUSA ''recusada''');
      Connection.ExecuteDirect('CREATE TRIGGER KOVO_RECUSA FOR NOTAS BEFORE INSERT AS BEGIN ' +
        'EXCEPTION KOVO_RECUSA ''Opera'' || ASCII_CHAR(231) || ASCII_CHAR(227) || ''o recusada''; END');
      TSQLTransaction(Connection.Transaction).Commit;
      Connection.Transaction.StartTransaction;
    end
    else
    begin
      Connection.ExecuteDirect('CREATE FUNCTION kovo_recusa() RETURNS trigger LANGUAGE plpgsql AS ' +
        '$$ BEGIN RAISE EXCEPTION ''Opera%o recusada'', chr(231) || chr(227); END $$');
      Connection.ExecuteDirect('CREATE TRIGGER kovo_recusa BEFORE INSERT ON notas ' +
        'FOR EACH ROW EXECUTE FUNCTION kovo_recusa()');
    end;
    Reports := 0;
    Check(KovoIncluirNota(Kovo.Handle, Header) = -1, 'a header the trigger refuses');
    Check(KovoLastFailureKind = kovoDatabaseError, 'the refusal''s kind');
    Check(Reports = 1, 'the refusal was reported');
    if Firebird then
      Check(Pos(#10 + Expected + #10, KovoLastFailureMessage) > 0, 'the trigger''s message: ' +
        KovoLastFailureMessage)
    else
      Check(KovoLastFailureMessage = Expected, 'the trigger''s message: ' + KovoLastFailureMessage);
    Check(Pos('Opera' + AnsiChar($E7) + AnsiChar($E3) + 'o recusada', LastReport) > 0,
      'the report''s Windows-1252 bytes: ' + LastReport);
    TSQLTransaction(Connection.Transaction).Rollback;
    if Firebird then
    begin
      Connection.Transaction.StartTransaction;
      Connection.ExecuteDirect('DROP TRIGGER KOVO_RECUSA');
      Connection.ExecuteDirect('DROP EXCEPTION KOVO_RECUSA');
      TSQLTransaction(Connection.Transaction).Commit;
    end;
  finally
    Kovo.Free;
    Connection.Free;
  end;
end;

{ The host's own PostgreSQL options, in the forms libpq takes (and one it
  would refuse, unquoted with blanks, as the host meant it), kept beside
  the settings the unit adds; a DateStyle of the host's own gives way. }
procedure OptionForms;
type
  TOptionForm = record
    Options, Setting, Value: string;
  end;
const
  Forms: array[0..5] of TOptionForm = (
    (Options: '--lock_timeout=500'; Setting: 'lock_timeout'; Value: '500ms'),
    (Options: '''-c lock_timeout=500'''; Setting: 'lock_timeout'; Value: '500ms'),
    (Options: '''-c lock_timeout=500 -c statement_timeout=7000'''; Setting: 'statement_timeout'; Value: '7s'),
    (Options: '-c lock_timeout=500 -c statement_timeout=7000'; Setting: 'lock_timeout'; Value: '500ms'),
    (Options: '''-c application_name=d\''agua --lock_timeout=500'''; Setting: 'application_name'; Value: 'd''agua'),
    (Options: ' ''-c DateStyle=SQL,DMY -c lock_timeout=500'' '; Setting: 'lock_timeout'; Value: '500ms'));
var
  Form: TOptionForm;
  Connection: TSQLConnection;
  Kovo: TKovoSqlConnection;

  function Setting(const Name: string): string;
  begin
    Result := Scalar(Connection, 'SELECT current_setting(''' + Name + ''')');
  end;

begin
  for Form in Forms do
  begin
    Connection := NewConnection(Form.Options);
    Kovo := nil;
    try
      try
        Kovo := TKovoSqlConnection.Create(Connection);
        Connection.Transaction.StartTransaction;
        Check(Setting(Form.Setting) = Form.Value, Form.Options + ': ' + Form.Setting + ' ' +
          Setting(Form.Setting));
        Check(Setting('DateStyle') = 'ISO, MDY', Form.Options + ': DateStyle ' + Setting('DateStyle'));
        Check(Setting('standard_conforming_strings') = 'on', Form.Options + ': standard_conforming_strings');
        Check(Setting('client_encoding') = 'WIN1252', Form.Options + ': client_encoding');
        TSQLTransaction(Connection.Transaction).Rollback;
      except
        on E: Exception do
          Check(False, Form.Options + ': ' + E.Message);
      end;
    finally
      Kovo.Free;
      Connection.Free;
    end;
  end;
end;

{ Through PgBouncer. Refusing the options, it refuses the connection, and
  the failure says what to set. Dropping them, it leaves the session the
  server's DateStyle (SQL, DMY): the unit sets its own, again after a
  rollback undid it, and every date is stored as itself. }
procedure ThroughPgBouncer(Dropped: Boolean);
var
  Connection: TSQLConnection;
  Kovo: TKovoSqlConnection;
  Round, Id: Integer;

  function Value(const Sql: string): Variant;
  begin
    Result := Scalar(Connection, Sql + IntToStr(Id));
  end;

begin
  Connection := NewConnection;
  Kovo := TKovoSqlConnection.Create(Connection);
  try
    Reports := 0;
    if not Dropped then
    begin
      Check(KovoIncluirNota(Kovo.Handle, Header) = -1, 'PgBouncer took the options');
      Check(Reports = 1, 'the refusal was reported');
      Check(Pos('unsupported startup parameter: options', KovoLastFailureMessage) > 0,
        'PgBouncer''s message: ' + KovoLastFailureMessage);
      Check(Pos('ignore_startup_parameters = options', KovoLastFailureMessage) > 0,
        'what to set: ' + KovoLastFailureMessage);
      Exit;
    end;
    for Round := 1 to 2 do
    begin
      Connection.Transaction.StartTransaction;
      Check(Scalar(Connection, 'SELECT current_setting(''DateStyle'')') = 'SQL, DMY',
        'round ' + IntToStr(Round) + ': the session has the server''s DateStyle');
      Id := KovoIncluirNota(Kovo.Handle, Header);
      Check(Id > 0, 'round ' + IntToStr(Round) + ': header ' + LastReport);
      Check(KovoIncluirParcela(Kovo.Handle, Id, 1, EncodeDate(2024, 3, 27), 10), 'instalment');
      Check(Value('SELECT NOTAS_DATAEMISSAO FROM NOTAS WHERE NOTAS_ID = ') = EncodeDate(2024, 3, 7),
        'round ' + IntToStr(Round) + ': emission date');
      Check(Value('SELECT NOTAS_DATASAIDA FROM NOTAS WHERE NOTAS_ID = ') = EncodeDate(2024, 3, 27),
        'round ' + IntToStr(Round) + ': exit date');
      Check(Value('SELECT CONTASNOTAS_DATAVC FROM CONTASNOTAS WHERE CONTASNOTAS_IDNOTA = ') =
        EncodeDate(2024, 3, 27), 'round ' + IntToStr(Round) + ': instalment date');
      if Round = 1 then
        TSQLTransaction(Connection.Transaction).Rollback
      else
        TSQLTransaction(Connection.Transaction).Commit;
    end;
    Check(Reports = 0, 'no report: ' + LastReport);
  finally
    Kovo.Free;
    Connection.Free;
  end;
end;

procedure DroppedTable;
var
  Connection: TSQLConnection;
  Kovo: TKovoSqlConnection;
begin
  Connection := NewConnection;
  Kovo := TKovoSqlConnection.Create(Connection);
  try
    Connection.Transaction.StartTransaction;
    Connection.ExecuteDirect('DROP TABLE CUPOM_NFE');
    TSQLTransaction(Connection.Transaction).Commit;
    Connection.Transaction.StartTransaction;
    Reports := 0;
    Check(not KovoIncluirCupom(Kovo.Handle, 1, 56, 2), 'a coupon link into a dropped table');
    Check(KovoLastFailureKind = kovoDatabaseError, 'the failure''s kind');
    Check(Reports = 1, 'one report');
    if Firebird then
      Check(Pos('Dynamic SQL Error'#10'SQL error code = -204'#10'Table unknown'#10'CUPOM_NFE'#10,
        KovoLastFailureMessage) = 1, 'Firebird''s own message: ' + KovoLastFailureMessage)
    else
      Check(KovoLastFailureMessage = 'relation "cupom_nfe" does not exist',
        'PostgreSQL''s own message: ' + KovoLastFailureMessage);
    Check(LastReport = '[e:quorbis_999999]'#13#10#13#10'Erro retornado pelo processamento'#13#10#13#10 +
      Kovo.LastMessage + #13#10#13#10'Verifique e tente novamente!', 'report ' + LastReport);
    TSQLTransaction(Connection.Transaction).Rollback;
  finally
    Kovo.Free;
    Connection.Free;
  end;
end;

{ The texts of HostTexts, registered on the host's connection and on the
  library's own (TARGET): stored alike, byte for byte. }
procedure TextsByteForByte;
var
  Kovo: TKovoSqlConnection;
  Db: TKovoConnection;
  HostId, LibraryId: Integer;
begin
  TextsConnection := NewConnection;
  Kovo := TKovoSqlConnection.Create(TextsConnection);
  try
    TextsConnection.Transaction.StartTransaction;
    HostId := KovoIncluirNota(Kovo.Handle, TextsHeader(9101));
    Check((HostId > 0) and KovoIncluirItem(Kovo.Handle, HostId, TextsItem),
      'texts on the host''s connection: ' + LastReport);
    TSQLTransaction(TextsConnection.Transaction).Commit;
    Db := kovo_abrir_conexao(ParamStr(ParamCount));
    Check(Db <> nil, 'the library''s own connection: ' + LastReport);
    if Db = nil then
      Exit;
    Check(kovo_iniciar_transacao(Db), 'begin for the texts');
    LibraryId := KovoIncluirNota(Db, TextsHeader(9102));
    Check((LibraryId > 0) and KovoIncluirItem(Db, LibraryId, TextsItem),
      'texts on the library''s connection: ' + LastReport);
    Check(kovo_confirmar_transacao(Db), 'commit of the texts');
    Check(kovo_fechar_conexao(Db), 'close after the texts');
    TextsConnection.Transaction.StartTransaction;
    if Firebird then
      CheckTexts(HostId, LibraryId, 'OCTET_LENGTH(%s)', '', FirstValue, Check)
    else
      CheckTexts(HostId, LibraryId, 'octet_length(%s)', 'encode(convert_to(%s, ''WIN1252''), ''hex'')',
        FirstValue, Check);
    TSQLTransaction(TextsConnection.Transaction).Rollback;
  finally
    Kovo.Free;
    TextsConnection.Free;
  end;
end;

begin
  { What Lazarus sets at start-up (LazUTF8). }
  DefaultSystemCodePage := CP_UTF8;
  Firebird := ParamStr(1) = 'firebird';
  if ParamStr(1) = 'pgbouncer' then
    Pooler := ParamStr(7);
  if not (Firebird and (ParamCount = 5) or (ParamStr(1) = 'postgresql') and (ParamCount = 7) or
    (ParamStr(1) = 'pgbouncer') and (ParamCount = 7) and ((Pooler = 'default') or (Pooler = 'ignored'))) then
  begin
    Writeln('usage: server_host firebird HOST/PORT:DATABASE USER PASSWORD TARGET');
    Writeln('       server_host postgresql HOST PORT DATABASE USER PASSWORD TARGET');
    Writeln('       server_host pgbouncer HOST PORT DATABASE USER PASSWORD default|ignored');
    Halt(2);
  end;
  if Firebird then
    InitialiseIBase60('libfbclient.so.2');
  kovo_definir_relatorio_erro(KovoReport);
  if Pooler <> '' then
  begin
    ThroughPgBouncer(Pooler = 'ignored');
    LastReport := '';
    if Failures > 0 then
    begin
      Writeln(Failures, ' check(s) failed');
      Halt(1);
    end;
    Writeln('server host (PgBouncer, options ', Pooler, '): all checks passed');
    Exit;
  end;
  Refusals;
  if not Firebird then
    OptionForms;
  DatesAndRollback;
  LockConflict;
  DroppedTable;
  AccentedRefusal;
  TextsByteForByte;
  LastReport := '';
  if Firebird then
    ReleaseIBase60;
  if Failures > 0 then
  begin
    Writeln(Failures, ' check(s) failed');
    Halt(1);
  end;
  Writeln('server host (', ParamStr(1), '): all checks passed');
end.
