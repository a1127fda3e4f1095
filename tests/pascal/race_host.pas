program race_host;

{ Hosts racing for the invoice counter on a Firebird server, each on its
  own TIBConnection through the units of pascal/, under every isolation a
  Delphi or Lazarus host gives its transaction (snapshot; read committed
  with and without record versions, waiting or not):
    race_host HOST/PORT:DATABASE USER PASSWORD
  The database is fresh from `kovolink init --contador 1`. NOTAS loses its
  primary key first, so that an id handed out twice would stay as two rows
  instead of being refused by the key. For each isolation:
    1. a second host registers a whole invoice between the first one's
       read of the counter and its increment;
    2. a second host registers while the first holds its increment
       uncommitted;
    3. several hosts register invoices at once, each on its own thread and
       connection.
  Every host rolls back and runs its invoice again on EKovoBusy; any other
  failure fails the run. Afterwards every invoice is there once, with its
  own id, its item and its instalment, and the counter is one past the
  last id. }

{$MODE DELPHI}

uses
  cthreads, SysUtils, Classes, SyncObjs, DB, sqldb, ibconnection, ibase60dyn,
  KovoLink, KovoSqlConnection;

type
  TIsolation = record
    Name: string;
    Params: string;
    NoWait: Boolean;
    { Where a host waits for another's uncommitted increment: at the
      update, or already at the read without record versions. }
    WaitsAt: string;
    { Whether a host that started while another held the increment fails
      busy once (else it waits and reads the committed value). }
    SecondFailsOnce: Boolean;
  end;

const
  ReadCounter = 'select parametros_ultimoidnota';
  AdvanceCounter = 'update parametros';
  Isolations: array[0..4] of TIsolation = (
    (Name: 'snapshot, wait'; Params: 'isc_tpb_concurrency,isc_tpb_write,isc_tpb_wait';
     NoWait: False; WaitsAt: AdvanceCounter; SecondFailsOnce: True),
    (Name: 'read committed, record version, wait';
     Params: 'isc_tpb_read_committed,isc_tpb_rec_version,isc_tpb_write,isc_tpb_wait';
     NoWait: False; WaitsAt: AdvanceCounter; SecondFailsOnce: True),
    (Name: 'read committed, record version, no wait';
     Params: 'isc_tpb_read_committed,isc_tpb_rec_version,isc_tpb_write,isc_tpb_nowait';
     NoWait: True; WaitsAt: AdvanceCounter; SecondFailsOnce: True),
    (Name: 'read committed, no record version, wait';
     Params: 'isc_tpb_read_committed,isc_tpb_no_rec_version,isc_tpb_write,isc_tpb_wait';
     NoWait: False; WaitsAt: ReadCounter; SecondFailsOnce: False),
    (Name: 'read committed, no record version, no wait';
     Params: 'isc_tpb_read_committed,isc_tpb_no_rec_version,isc_tpb_write,isc_tpb_nowait';
     NoWait: True; WaitsAt: ReadCounter; SecondFailsOnce: True));
  Threads = 3;
  InvoicesPerThread = 8;
  MostTries = 1000;

type
  { A TIBConnection that calls OnStatement (once) when it prepares a
    statement beginning with Watch. }
  TWatchedConnection = class(TIBConnection)
  protected
    procedure PrepareStatement(cursor: TSQLCursor; ATransaction: TSQLTransaction;
      buf: string; AParams: TParams); override;
  public
    Watch: string;
    OnStatement: TNotifyEvent;
  end;

  THost = class
  public
    Connection: TWatchedConnection;
    Transaction: TSQLTransaction;
    Kovo: TKovoSqlConnection;
    Retries: Integer;
    LastBusy: string;  { the message of the last EKovoBusy }
    { Set when a try failed busy; a retry waits for Resume, when given. }
    FailedOnce, Resume: TEvent;
    constructor Create(const Isolation: TIsolation);
    destructor Destroy; override;
    { Registers the invoice with key Key (its number and the host's own id),
      one item and one instalment, in the open transaction. }
    function TryInvoice(Key: Integer): Integer;
    { The same in a transaction of its own, committed; rolled back and run
      again after EKovoBusy. Returns the invoice id. }
    function Register(Key: Integer): Integer;
  end;

  { Registers invoices First, First + 1, ... on its own host. }
  TInvoiceThread = class(TThread)
  private
    FHost: THost;
    FFirst, FCount: Integer;
  protected
    procedure Execute; override;
  public
    Failure: string;
    LastId: Integer;
    constructor Create(Host: THost; First, Count: Integer);
  end;

  { Case 1's hook: the second host's whole invoice, run on its thread while
    the first host is about to advance the counter. }
  TInterleave = class
    Second: THost;
    Key, SecondId: Integer;
    Failure: string;
    procedure Run(Sender: TObject);
  end;

  { Case 2's hook: tells the main thread the second host is at the
    statement where it waits. }
  TSignal = class
    Event: TEvent;
    procedure Run(Sender: TObject);
  end;

var
  Failures: Integer = 0;
  Reports: Integer = 0;
  Database, User, Password: string;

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
  InterlockedIncrement(Reports);
end;

procedure TWatchedConnection.PrepareStatement(cursor: TSQLCursor;
  ATransaction: TSQLTransaction; buf: string; AParams: TParams);
var
  Handler: TNotifyEvent;
begin
  if (Watch <> '') and (Pos(Watch, buf) = 1) and Assigned(OnStatement) then
  begin
    Handler := OnStatement;
    OnStatement := nil;
    Handler(Self);
  end;
  inherited PrepareStatement(cursor, ATransaction, buf, AParams);
end;

function NewConnection(const Params: string): TWatchedConnection;
var
  Transaction: TSQLTransaction;
begin
  Result := TWatchedConnection.Create(nil);
  Result.DatabaseName := Database;
  Result.CharSet := 'WIN1252';
  Result.UserName := User;
  Result.Password := Password;
  Transaction := TSQLTransaction.Create(Result);
  Transaction.Params.CommaText := Params;
  Result.Transaction := Transaction;
end;

constructor THost.Create(const Isolation: TIsolation);
begin
  inherited Create;
  Connection := NewConnection(Isolation.Params);
  Transaction := TSQLTransaction(Connection.Transaction);
  Kovo := TKovoSqlConnection.Create(Connection);
  FailedOnce := TEvent.Create(nil, True, False, '');
end;

destructor THost.Destroy;
begin
  Kovo.Free;
  Connection.Free;
  FailedOnce.Free;
  inherited Destroy;
end;

function THost.TryInvoice(Key: Integer): Integer;
var
  Nota: TKovoNota;
  Item: TKovoItemNota;
begin
  Nota := KovoNota;
  Nota.numero := Key;
  Nota.idnota_quorbis := Key;
  Nota.modelo := '55';
  Nota.dataemissao := EncodeDate(2024, 3, 7);
  Nota.totalnota := Key;
  Item := KovoItemNota;
  Item.descricaoproduto := 'D' + IntToStr(Key);
  Result := KovoIncluirNota(Kovo.Handle, Nota);
  if Result = -1 then
    raise Exception.Create('the header failed: ' + KovoLastFailureMessage);
  if not KovoIncluirItem(Kovo.Handle, Result, Item) then
    raise Exception.Create('the item failed: ' + KovoLastFailureMessage);
  if not KovoIncluirParcela(Kovo.Handle, Result, 1, EncodeDate(2024, 4, 7), Key) then
    raise Exception.Create('the instalment failed: ' + KovoLastFailureMessage);
end;

function THost.Register(Key: Integer): Integer;
var
  Tries: Integer;
begin
  for Tries := 1 to MostTries do
  begin
    Transaction.StartTransaction;
    try
      Result := TryInvoice(Key);
      Transaction.Commit;
      Exit;
    except
      on E: EKovoBusy do
      begin
        LastBusy := StringReplace(E.Message, LineEnding, ' / ', [rfReplaceAll]);
        Transaction.Rollback;
        Inc(Retries);
        FailedOnce.SetEvent;
        if Resume <> nil then
          Resume.WaitFor(INFINITE)
        else
          Sleep(1);  { as a host would, rather than spin on the others' locks }
      end;
      on Exception do
      begin
        Transaction.Rollback;
        raise;
      end;
    end;
  end;
  raise Exception.CreateFmt('invoice %d still busy after %d tries', [Key, MostTries]);
end;

constructor TInvoiceThread.Create(Host: THost; First, Count: Integer);
begin
  FHost := Host;
  FFirst := First;
  FCount := Count;
  inherited Create(False);
end;

procedure TInvoiceThread.Execute;
var
  I: Integer;
begin
  try
    for I := 0 to FCount - 1 do
      LastId := FHost.Register(FFirst + I);
  except
    on E: Exception do
      Failure := E.ClassName + ': ' + E.Message;
  end;
end;

procedure TInterleave.Run(Sender: TObject);
var
  Thread: TInvoiceThread;
begin
  Thread := TInvoiceThread.Create(Second, Key, 1);
  try
    Thread.WaitFor;
    SecondId := Thread.LastId;
    Failure := Thread.Failure;
  finally
    Thread.Free;
  end;
end;

procedure TSignal.Run(Sender: TObject);
begin
  Event.SetEvent;
end;

function Scalar(const Sql: string): Integer;
var
  Connection: TSQLConnection;
  Query: TSQLQuery;
begin
  Connection := NewConnection('isc_tpb_concurrency,isc_tpb_read');
  Query := TSQLQuery.Create(nil);
  try
    Query.SQLConnection := Connection;
    Query.SQL.Text := Sql;
    Query.Open;
    Result := Query.Fields[0].AsInteger;
    Query.Close;
    TSQLTransaction(Connection.Transaction).Commit;
  finally
    Query.Free;
    Connection.Free;
  end;
end;

procedure Execute(const Sql: string);
var
  Connection: TSQLConnection;
begin
  Connection := NewConnection('');
  try
    Connection.Transaction.StartTransaction;
    Connection.ExecuteDirect(Sql);
    TSQLTransaction(Connection.Transaction).Commit;
  finally
    Connection.Free;
  end;
end;

procedure DropNotasKey;
var
  Connection: TSQLConnection;
  Query: TSQLQuery;
  Name: string;
begin
  Connection := NewConnection('');
  Query := TSQLQuery.Create(nil);
  try
    Query.SQLConnection := Connection;
    Query.SQL.Text := 'SELECT TRIM(RDB$CONSTRAINT_NAME) FROM RDB$RELATION_CONSTRAINTS ' +
      'WHERE RDB$RELATION_NAME = ''NOTAS'' AND RDB$CONSTRAINT_TYPE = ''PRIMARY KEY''';
    Query.Open;
    Name := Query.Fields[0].AsString;
    Query.Close;
    TSQLTransaction(Connection.Transaction).Commit;
  finally
    Query.Free;
    Connection.Free;
  end;
  Check(Name <> '', 'NOTAS has a primary key to drop');
  Execute('ALTER TABLE NOTAS DROP CONSTRAINT ' + Name);
end;

{ Every invoice registered so far once, with ids 1..Expected, each with its
  own item and instalment, and the counter one past the last. }
procedure CheckRows(Expected: Integer; const Where: string);
begin
  Check(Scalar('SELECT COUNT(*) FROM NOTAS') = Expected, Where + ': headers');
  Check(Scalar('SELECT COUNT(DISTINCT NOTAS_ID) FROM NOTAS') = Expected,
    Where + ': an invoice id handed out twice');
  Check(Scalar('SELECT COUNT(DISTINCT NOTAS_IDNOTA_QUORBIS) FROM NOTAS') = Expected,
    Where + ': an invoice registered twice');
  Check(Scalar('SELECT COALESCE(MAX(NOTAS_ID), 0) FROM NOTAS') = Expected, Where + ': ids 1..n');
  Check(Scalar('SELECT PARAMETROS_ULTIMOIDNOTA FROM PARAMETROS') = Expected + 1, Where + ': the counter');
  Check(Scalar('SELECT COUNT(*) FROM ITENSNOTAS') = Expected, Where + ': items');
  Check(Scalar('SELECT COUNT(*) FROM CONTASNOTAS') = Expected, Where + ': instalments');
  Check(Scalar('SELECT COUNT(*) FROM NOTAS N WHERE ' +
    '(SELECT COUNT(*) FROM ITENSNOTAS I WHERE I.ITENSNOTAS_IDNOTA = N.NOTAS_ID ' +
    ' AND I.ITENSNOTAS_DESCRICAOPRODUTO = ''D'' || N.NOTAS_IDNOTA_QUORBIS) <> 1 OR ' +
    '(SELECT COUNT(*) FROM CONTASNOTAS C WHERE C.CONTASNOTAS_IDNOTA = N.NOTAS_ID ' +
    ' AND C.CONTASNOTAS_VALOR = N.NOTAS_IDNOTA_QUORBIS) <> 1') = 0,
    Where + ': an invoice without its own item and instalment');
end;

{ 1. The second host registers between the first one's read and increment:
  the first fails busy, whatever the isolation, and goes through again. }
procedure BetweenReadAndIncrement(const Isolation: TIsolation; Key: Integer; var Registered: Integer);
var
  First: THost;
  Interleave: TInterleave;
  Id: Integer;
begin
  First := THost.Create(Isolation);
  Interleave := TInterleave.Create;
  try
    Interleave.Second := THost.Create(Isolation);
    Interleave.Key := Key + 1;
    First.Connection.Watch := AdvanceCounter;
    First.Connection.OnStatement := Interleave.Run;
    Id := First.Register(Key);
    Check(Interleave.Failure = '', Isolation.Name + ', between: ' + Interleave.Failure);
    Check(Interleave.SecondId = Registered + 1, Isolation.Name + ', between: the second host''s id');
    Check(Id = Registered + 2, Isolation.Name + ', between: the first host''s id');
    Check(First.Retries = 1, Isolation.Name + ', between: the first host failed busy once, not ' +
      IntToStr(First.Retries));
    Check(Interleave.Second.Retries = 0, Isolation.Name + ', between: the second host went through');
    { Under read committed the engine lets the increment land on the newer
      counter: only the header's re-read of it sees the race. }
    Check((Pos('is not free', First.LastBusy) > 0) = (Pos('read_committed', Isolation.Params) > 0),
      Isolation.Name + ', between: what found the race: ' + First.LastBusy);
    Writeln(Isolation.Name, ', between: ', First.LastBusy);
    Inc(Registered, 2);
  finally
    Interleave.Second.Free;
    Interleave.Free;
    First.Free;
  end;
end;

{ 2. The second host starts while the first holds its increment: it fails
  busy, or waits and reads the committed counter; never the first one's id. }
procedure WhileHeld(const Isolation: TIsolation; Key: Integer; var Registered: Integer);
var
  First, Second: THost;
  Signal: TSignal;
  Released: TEvent;
  Thread: TInvoiceThread;
  Id: Integer;
begin
  First := THost.Create(Isolation);
  Second := THost.Create(Isolation);
  Signal := TSignal.Create;
  Signal.Event := TEvent.Create(nil, True, False, '');
  Released := TEvent.Create(nil, True, False, '');
  try
    First.Transaction.StartTransaction;
    Id := First.TryInvoice(Key);
    Second.Resume := Released;
    Second.Connection.Watch := Isolation.WaitsAt;
    Second.Connection.OnStatement := Signal.Run;
    Thread := TInvoiceThread.Create(Second, Key + 1, 1);
    try
      { Without waiting it fails at once; waiting, it is at the statement
        that waits (or runs it after the commit: the same outcome). }
      if Isolation.NoWait then
        Second.FailedOnce.WaitFor(INFINITE)
      else
        Signal.Event.WaitFor(INFINITE);
      First.Transaction.Commit;
      Released.SetEvent;
      Thread.WaitFor;
      Check(Thread.Failure = '', Isolation.Name + ', held: ' + Thread.Failure);
      Check(Id = Registered + 1, Isolation.Name + ', held: the first host''s id');
      Check(Thread.LastId = Registered + 2, Isolation.Name + ', held: the second host''s id');
    finally
      Thread.Free;
    end;
    if Isolation.SecondFailsOnce then
      Check(Second.Retries = 1, Isolation.Name + ', held: the second host failed busy once, not ' +
        IntToStr(Second.Retries))
    else
      Check(Second.Retries = 0, Isolation.Name + ', held: the second host waited and went through');
    Writeln(Isolation.Name, ', held: ', Second.LastBusy);
    Inc(Registered, 2);
  finally
    Released.Free;
    Signal.Event.Free;
    Signal.Free;
    Second.Free;
    First.Free;
  end;
end;

{ 3. Several hosts at once. }
procedure AtOnce(const Isolation: TIsolation; Key: Integer; var Registered: Integer);
var
  Hosts: array[0..Threads - 1] of THost;
  Running: array[0..Threads - 1] of TInvoiceThread;
  I, Retries: Integer;
begin
  for I := 0 to Threads - 1 do
    Hosts[I] := THost.Create(Isolation);
  for I := 0 to Threads - 1 do
    Running[I] := TInvoiceThread.Create(Hosts[I], Key + I * 100, InvoicesPerThread);
  Retries := 0;
  for I := 0 to Threads - 1 do
  begin
    Running[I].WaitFor;
    Check(Running[I].Failure = '', Isolation.Name + ', at once: ' + Running[I].Failure);
    Inc(Retries, Hosts[I].Retries);
    Running[I].Free;
    Hosts[I].Free;
  end;
  Inc(Registered, Threads * InvoicesPerThread);
  Writeln(Isolation.Name, ': ', Threads * InvoicesPerThread, ' invoices by ', Threads,
    ' hosts at once, ', Retries, ' busy and run again');
end;

var
  Registered, I: Integer;
begin
  if ParamCount <> 3 then
  begin
    Writeln('usage: race_host HOST/PORT:DATABASE USER PASSWORD');
    Halt(2);
  end;
  Database := ParamStr(1);
  User := ParamStr(2);
  Password := ParamStr(3);
  InitialiseIBase60('libfbclient.so.2');
  kovo_definir_relatorio_erro(KovoReport);
  DropNotasKey;
  Registered := 0;
  for I := Low(Isolations) to High(Isolations) do
  begin
    BetweenReadAndIncrement(Isolations[I], (I + 1) * 10000, Registered);
    CheckRows(Registered, Isolations[I].Name + ', between');
    WhileHeld(Isolations[I], (I + 1) * 10000 + 10, Registered);
    CheckRows(Registered, Isolations[I].Name + ', held');
    AtOnce(Isolations[I], (I + 1) * 10000 + 1000, Registered);
    CheckRows(Registered, Isolations[I].Name + ', at once');
  end;
  ReleaseIBase60;
  if Failures > 0 then
  begin
    Writeln(Failures, ' check(s) failed');
    Halt(1);
  end;
  Writeln('race host: ', Registered, ' invoices, no id twice, all checks passed');
end.
