program server_host;

{ A Free Pascal host on its own SQLDB connection to a Firebird or
  PostgreSQL server, through the units of pascal/, with heaptrc:
    server_host firebird HOST/PORT:DATABASE USER PASSWORD
    server_host postgresql HOST PORT DATABASE USER PASSWORD
  The database is fresh from `kovolink init --contador 1`. Checks the
  session the unit gives the connection (dates month first on a server
  whose DateStyle is SQL, DMY; SQLDB's own dates still right), the
  refusals, a rollback, a lock held by another connection (EKovoBusy) and
  a dropped table (the report and the failure result). }

{$MODE DELPHI}{$CODEPAGE UTF8}

uses
  SysUtils, Classes, DB, sqldb, ibconnection, ibase60dyn, pqconnection,
  KovoLink, KovoSqlConnection;

var
  Failures: Integer = 0;
  Reports: Integer = 0;
  LastReport: AnsiString = '';
  Firebird: Boolean;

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
        Check(KovoLastFailureKind = kovoBusy, 'the failure''s kind');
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
    Check(Pos('CUPOM_NFE', UpperCase(KovoLastFailureMessage)) > 0,
      'the database''s message: ' + KovoLastFailureMessage);
    Check(LastReport = '[e:quorbis_999999]'#13#10#13#10'Erro retornado pelo processamento'#13#10#13#10 +
      Kovo.LastMessage + #13#10#13#10'Verifique e tente novamente!', 'report ' + LastReport);
    TSQLTransaction(Connection.Transaction).Rollback;
  finally
    Kovo.Free;
    Connection.Free;
  end;
end;

begin
  Firebird := ParamStr(1) = 'firebird';
  if not (Firebird and (ParamCount = 4) or (ParamStr(1) = 'postgresql') and (ParamCount = 6)) then
  begin
    Writeln('usage: server_host firebird HOST/PORT:DATABASE USER PASSWORD');
    Writeln('       server_host postgresql HOST PORT DATABASE USER PASSWORD');
    Halt(2);
  end;
  if Firebird then
    InitialiseIBase60('libfbclient.so.2');
  kovo_definir_relatorio_erro(KovoReport);
  Refusals;
  DatesAndRollback;
  LockConflict;
  DroppedTable;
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
