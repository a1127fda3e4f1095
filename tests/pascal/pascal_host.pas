program pascal_host;

{ A Free Pascal host of kovolink, built in Delphi mode with heaptrc: the
  unit KovoLink registers its memory manager and the text layout (12 bytes
  on i386, 24 on x86-64, the same program for both);
  it keeps its own SQLDB connection and transaction, wraps the connection
  with the unit KovoSqlConnection and calls all five exports with real
  AnsiStrings; then it writes through the library's own SQLite connection.
  Compiled for Linux against libkovolink_host.so, and for Windows (win32,
  win64) against kovolink.dll, where it also catches the library's
  structured exception.
    pascal_host DATABASE.db }

{$MODE DELPHI}

uses
  SysUtils, Classes, DB, sqldb, sqlite3conn, sqlite3dyn, KovoLink, KovoSqlConnection, HostTexts;

{ The records at their natural widths: the C API's own layout on each. }
{$IFDEF CPU64}
{$IF SizeOf(TKovoHostConnection) <> 64}{$ERROR TKovoHostConnection is not 64 bytes}{$IFEND}
{$IF SizeOf(TKovoHostValue) <> 40}{$ERROR TKovoHostValue is not 40 bytes}{$IFEND}
{$ELSE}
{$IF SizeOf(TKovoHostConnection) <> 32}{$ERROR TKovoHostConnection is not 32 bytes}{$IFEND}
{$IF SizeOf(TKovoHostValue) <> 32}{$ERROR TKovoHostValue is not 32 bytes}{$IFEND}
{$ENDIF}

const
  CodePage = 1252;

var
  Failures: Integer = 0;
  Reports: Integer = 0;
  LastReport: AnsiString = '';
  Connection: TSQLite3Connection;
  Transaction: TSQLTransaction;

procedure Check(Condition: Boolean; const What: string);
begin
  if not Condition then
  begin
    Inc(Failures);
    Writeln('FAILED: ', What);
  end;
end;

function OtherGetMem(Size: Integer): Pointer; stdcall;
begin
  Result := nil;
end;

procedure OtherFreeMem(P: Pointer); stdcall;
begin
end;

procedure KovoReport(Caption, Text: PAnsiChar); stdcall;
begin
  LastReport := AnsiString(Text);
  Inc(Reports);
end;

function Count(const Sql: string): Integer;
var
  Query: TSQLQuery;
begin
  Query := TSQLQuery.Create(nil);
  try
    Query.SQLConnection := Connection;
    Query.SQL.Text := Sql;
    Query.Open;
    Result := Query.Fields[0].AsInteger;
  finally
    Query.Free;
  end;
end;

function FirstValue(const Sql: string): string;
var
  Query: TSQLQuery;
begin
  Query := TSQLQuery.Create(nil);
  try
    Query.SQLConnection := Connection;
    Query.SQL.Text := Sql;
    Query.Open;
    Result := Query.Fields[0].AsString;
  finally
    Query.Free;
  end;
end;

function Rows(const Table: string): Integer;
begin
  Result := Count('SELECT COUNT(*) FROM ' + Table);
end;

{ The texts of the calls: constants, one shared by two variables, some
  built at run time, empty ones. Their counts are checked after each call. }
var
  Shared, SharedToo, Built, Reference, Fixed, Empty: AnsiString;

procedure MakeTexts;
begin
  Shared := 'UN' + IntToStr(1);             { count 1, then 2 }
  SharedToo := Shared;
  Built := 'CAFE-' + IntToStr(500);         { count 1 }
  Reference := 'CAFE TORRADO ' + IntToStr(500) + 'G';
  Fixed := 'SP';                            { a constant: count -1 }
  Empty := '';
end;

{ The floating-point state this program runs in, Delphi's x87 control word
  (invalid operation, division by zero and overflow unmasked): every export
  gives it back, on its normal and on its exceptional way out. }
var
  HostControlWord: Word;  { $1332 as set; the reserved bit 6 reads as 1 }
  HostMxcsr: DWord;

procedure CheckCounts(const Step: string);
begin
  Check(Get8087CW = HostControlWord, Step + ': x87 control word ' + IntToHex(Get8087CW, 4));
{$IFDEF CPUX86_64}
  Check(GetMXCSR = HostMxcsr, Step + ': MXCSR ' + IntToHex(GetMXCSR, 8));
{$ENDIF}
  Check(StringRefCount(Shared) = 2, Step + ': shared text count ' + IntToStr(StringRefCount(Shared)));
  Check(StringRefCount(Built) = 1, Step + ': built text count ' + IntToStr(StringRefCount(Built)));
  Check(StringRefCount(Reference) = 1, Step + ': built text count ' + IntToStr(StringRefCount(Reference)));
  Check(StringRefCount(Fixed) = -1, Step + ': constant text count ' + IntToStr(StringRefCount(Fixed)));
  Check(Pointer(Empty) = nil, Step + ': empty text');
end;

function Header(Db: TKovoConnection): Integer;
begin
  Result := kovo_incluir_notas(Db, 9001, '55', Shared, Empty, '1', 0, Empty,
    45358, 45358, 0.75, 5, 'VENDA DE MERCADORIA', Built, '1', '1', 'C',
    '12345678000195', Empty, Reference,
    100, 18, 0, 0, 120.5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 120.5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    '9', Empty, Empty, Shared, Fixed, Empty, Empty, Empty, Empty, Empty, Empty, Empty,
    1, 'CX', Built, Empty, 2.5, 3,
    Empty, Empty, Empty, Empty, Empty, Empty, Empty, '1', Empty, Empty,
    0, 0, 0, 0, 'S', 0, 0,
    3, 0, 77, 1, 120.5);
  CheckCounts('kovo_incluir_notas');
end;

function Item(Db: TKovoConnection; Id: Integer): Boolean;
begin
  Result := kovo_incluir_itensnotas(Db, Id, Built, Reference, '5102', Shared,
    8, 15, 120.5, '102',
    0, 0, 0, 0, 0, 0, 0, '99', 0, 0, 0, '01', 0, 0, 0, '01', 0, 0, 0,
    Empty, 10, 0, 'N', 0, 0, 0, Empty, 0, 0, 0, 0, Empty, 0, Empty,
    0, 0, 0, 0, 0, 0, 0, 0, 0, Empty, 0);
  CheckCounts('kovo_incluir_itensnotas');
end;

function RegisterInvoice(Db: TKovoConnection): Boolean;
var
  Id: Integer;
begin
  Id := Header(Db);
  Result := (Id > 0) and Item(Db, Id)
    and kovo_incluir_contasnotas(Db, Id, 1, 45388, 120.5)
    and kovo_incluir_cupom(Db, Id, 55, 2);
end;

{ The CFOP comes back as the compiler's own string: compared, joined,
  shared and released by going out of scope; the one it replaces is freed
  through this program's heap. }
procedure CfopTexts;
var
  Cfop, Kept, Joined, Destination: AnsiString;
begin
  Destination := Copy('XRJ', 2, 2);          { made at run time: count 1 }
  kovo_retorna_cfop_vendas('S', nil, 'SP', Destination, '102', 'S', Empty, '', Cfop);
  Check(Cfop = '6108', 'cfop ' + Cfop);
  Check(StringRefCount(Cfop) = 1, 'cfop count');
  Check(StringCodePage(Cfop) = CodePage, 'cfop code page ' + IntToStr(StringCodePage(Cfop)));
  Check(Length(Cfop) = 4, 'cfop length');
  Joined := Cfop + '/' + Copy(Cfop, 2, 3);
  Check(Joined = '6108/108', 'joined ' + Joined);
  Kept := Cfop;
  Check(StringRefCount(Cfop) = 2, 'cfop shared');
  { The variable holds a text again: the export releases its reference. }
  kovo_retorna_cfop_vendas('S', nil, Fixed, 'SP', '102', Empty, '949', Empty, Cfop);
  Check(Cfop = '5949', 'cfop with override ' + Cfop);
  Check(Kept = '6108', 'kept cfop ' + Kept);
  Check(StringRefCount(Kept) = 1, 'kept cfop count');
  Check(StringRefCount(Destination) = 1, 'destination count');
  kovo_retorna_cfop_vendas('S', nil, 'SP', 'SP', '102', Empty, Empty, Empty, Cfop);
  Check(Cfop = '5102', 'cfop again ' + Cfop);
  CheckCounts('kovo_retorna_cfop_vendas');

  { kovo_liberar_texto drops one reference, with the counter's own width,
    and frees the text with the last through this program's heap; a
    constant and nil are left alone. Each reference it drops is one this
    program no longer holds, hence the nil assignments. }
  Kept := Cfop;
  kovo_liberar_texto(Pointer(Kept));
  Pointer(Kept) := nil;
  Check(StringRefCount(Cfop) = 1, 'cfop count after kovo_liberar_texto ' + IntToStr(StringRefCount(Cfop)));
  Check(Cfop = '5102', 'cfop after kovo_liberar_texto ' + Cfop);
  kovo_liberar_texto(Pointer(Cfop));
  Pointer(Cfop) := nil;
  kovo_liberar_texto(Pointer(Fixed));
  kovo_liberar_texto(nil);
  Check((Fixed = 'SP') and (StringRefCount(Fixed) = -1), 'constant after kovo_liberar_texto');
end;

{$IFDEF MSWINDOWS}
const
  KovoExceptionCode = $E04B4F56;

type
  { Windows' EXCEPTION_RECORD, as EExternal.ExceptionRecord points to it. }
  PKovoExceptionRecord = ^TKovoExceptionRecord;
  TKovoExceptionRecord = record
    ExceptionCode: Cardinal;
    ExceptionFlags: Cardinal;
    ExceptionRecord: PKovoExceptionRecord;
    ExceptionAddress: Pointer;
    NumberParameters: Cardinal;
    ExceptionInformation: array[0..14] of PtrUInt;
  end;

{ A failure that is not a database error (here a nil result variable)
  leaves the export, after the borrowed texts were given back, through the
  routine that KovoLink registered, as EKovoLink; with no routine, as a
  structured exception that reaches the host's try/except as
  EExternalException. }
procedure StructuredExceptions;
var
  Caught: Boolean;
  Rec: PKovoExceptionRecord;
  Text: AnsiString;
begin
  Caught := False;
  try
    kovo_retorna_cfop_vendas('S', nil, Built, Shared, '102', Empty, Empty, Empty, PAnsiString(nil)^);
  except
    on E: EKovoLink do
    begin
      Caught := True;
      Check(Pos('nil result variable', E.Message) > 0, 'raised exception ' + E.Message);
    end;
  end;
  Check(Caught, 'no EKovoLink from the routine KovoLink registered');
  CheckCounts('the host''s exception');

  Caught := False;
  kovo_definir_excecao(nil);
  try
    kovo_retorna_cfop_vendas('S', nil, Built, Shared, '102', Empty, Empty, Empty, PAnsiString(nil)^);
  except
    on E: EExternalException do
    begin
      Caught := True;
      Rec := Pointer(E.ExceptionRecord);
      Check(Rec^.ExceptionCode = KovoExceptionCode, 'exception code ' + IntToHex(Rec^.ExceptionCode, 8));
      Check(Rec^.ExceptionFlags and 1 = 1, 'exception not marked noncontinuable');
      Check(Rec^.NumberParameters = 2, 'exception parameters ' + IntToStr(Rec^.NumberParameters));
      SetString(Text, PAnsiChar(Rec^.ExceptionInformation[0]), PtrUInt(Rec^.ExceptionInformation[1]));
      Check(Pos('nil result variable', Text) > 0, 'exception message ' + Text);
      Check(StrLen(PAnsiChar(Rec^.ExceptionInformation[0])) = Cardinal(Length(Text)), 'message length');
    end;
  end;
  Check(Caught, 'no EExternalException');
  CheckCounts('the structured exception');
end;
{$ENDIF}

procedure OnTheHostsConnection;
var
  Kovo: TKovoSqlConnection;
  Tables: array[0..3] of string;
  Table: string;

  procedure ExpectRows(Expected: Integer; const Step: string);
  var
    T: string;
  begin
    for T in Tables do
      Check(Rows(T) = Expected, Step + ': ' + T + ' has ' + IntToStr(Rows(T)) + ' rows');
  end;

begin
  Tables[0] := 'NOTAS';
  Tables[1] := 'ITENSNOTAS';
  Tables[2] := 'CONTASNOTAS';
  Tables[3] := 'CUPOM_NFE';
  Kovo := TKovoSqlConnection.Create(Connection);
  try
    { Inside the host's transaction, then rolled back. }
    Transaction.StartTransaction;
    Check(RegisterInvoice(Kovo.Handle), 'registration before the rollback');
    ExpectRows(1, 'before the rollback');
    Check(Count('SELECT PARAMETROS_ULTIMOIDNOTA FROM PARAMETROS') = 2, 'counter advanced');
    Transaction.Rollback;
    Transaction.StartTransaction;
    ExpectRows(0, 'after the rollback');
    Check(Count('SELECT PARAMETROS_ULTIMOIDNOTA FROM PARAMETROS') = 1, 'counter restored');

    { Again, committed. }
    Check(RegisterInvoice(Kovo.Handle), 'registration before the commit');
    ExpectRows(1, 'before the commit');
    Transaction.Commit;
    Transaction.StartTransaction;
    ExpectRows(1, 'after the commit');
    Check(Count('SELECT COUNT(*) FROM ITENSNOTAS WHERE ITENSNOTAS_DESCRICAOPRODUTO = ' +
      '''CAFE TORRADO 500G'' AND ITENSNOTAS_UM = ''UN1'' AND ITENSNOTAS_CFOP = ''5102''') = 1,
      'item texts stored');
    Check(Count('SELECT COUNT(*) FROM NOTAS WHERE NOTAS_FORMAPAGAMENTO = ''CAFE-500'' ' +
      'AND NOTAS_SERIE = ''UN1'' AND NOTAS_UFVEICULO = ''SP'' AND NOTAS_SUBSERIE = ' + QuotedStr('')) = 1,
      'header texts stored');
    Check(Reports = 0, 'no report: ' + LastReport);

    { A statement the host's database rejects: the report shows its message. }
    Connection.ExecuteDirect('DROP TABLE CUPOM_NFE');
    Check(not kovo_incluir_cupom(Kovo.Handle, 1, 56, 2), 'rejected coupon link');
    Check(Reports = 1, 'one report');
    Check(Kovo.LastMessage = 'no such table: CUPOM_NFE', 'SQLite''s own message ' + Kovo.LastMessage);
    Check(LastReport = '[e:quorbis_999999]'#13#10#13#10'Erro retornado pelo processamento'#13#10#13#10 +
      Kovo.LastMessage + #13#10#13#10'Verifique e tente novamente!', 'report ' + LastReport);
    Check(kovo_incluir_notas(Kovo.Handle, 1, '', '', '', '', 0, '', 0, 0, 0, 0, '', '', '', '', '',
      '', '', '', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '', '',
      '', '', '', '', '', '', '', '', '', '', 0, '', '', '', 0, 0, '', '', '', '', '', '', '', '', '',
      '', 0, 0, 0, 0, '', 0, 0, 0, 77, 0, 0, 0) = -1, 'header with a coupon link fails');
    Check(Reports = 2, 'second report');
    Transaction.Rollback;

    { The transaction is the host's. }
    Transaction.StartTransaction;
    Reports := 0;
    Check(not kovo_iniciar_transacao(Kovo.Handle), 'kovo_iniciar_transacao refused');
    Check(not kovo_confirmar_transacao(Kovo.Handle), 'kovo_confirmar_transacao refused');
    Check(not kovo_desfazer_transacao(Kovo.Handle), 'kovo_desfazer_transacao refused');
    Check(Reports = 3, 'refusals reported');
    Check(Pos('the host''s transaction', LastReport) > 0, 'refusal ' + LastReport);
    Check(Transaction.Active, 'host transaction still active');
    Table := 'CUPOM_NFE';
    Check(Rows(Table) = 1, 'coupon table back after the rollback');
  finally
    Kovo.Free;
  end;
  Check(Connection.Connected, 'the host''s connection outlives the wrapper');
  Check(Transaction.Active, 'and so does its transaction');
  Transaction.Rollback;
end;

{ The library's own connection, while this program's holds SQLite's write
  lock: once the busy timeout has passed the call raises EKovoBusy, which
  kovo_ultima_falha told the unit. }
procedure BusyOnTheLibrarysConnection;
var
  Db: TKovoConnection;
begin
  Db := kovo_abrir_conexao('sqlite:' + ParamStr(1));
  Check(Db <> nil, 'kovo_abrir_conexao');
  Transaction.StartTransaction;
  Connection.ExecuteDirect('UPDATE PARAMETROS SET PARAMETROS_ULTIMOIDNOTA = PARAMETROS_ULTIMOIDNOTA');
  Reports := 0;
  try
    KovoIncluirCupom(Db, 1, 57, 2);
    Check(False, 'no EKovoBusy');
  except
    on E: EKovoBusy do
      Check(Pos('database is locked', E.Message) > 0, 'busy message ' + E.Message);
  end;
  Check(KovoLastFailureKind = kovoBusy, 'the failure''s kind');
  Check(Reports = 1, 'the conflict was reported');
  Transaction.Rollback;
  Check(KovoIncluirCupom(Db, 1, 57, 2), 'the link once the lock is gone');
  Check(KovoLastFailureKind = kovoNoFailure, 'no failure after a success');
  Check(kovo_fechar_conexao(Db), 'kovo_fechar_conexao');
end;

{ The library's own SQLite connection (the engine's library loaded by
  kovolink itself) on the same file, in transactions of its own. }
procedure OnTheLibrarysConnection(const Path: AnsiString);
var
  Db: TKovoConnection;
begin
  Reports := 0;
  Check(kovo_abrir_conexao('sqlite:' + Path + '.missing' + PathDelim + 'erp.db') = nil,
    'a database in a folder that does not exist');
  Check((Reports = 1) and (Pos('.missing', LastReport) > 0), 'missing database reported: ' + LastReport);
  Reports := 0;
  Db := kovo_abrir_conexao('sqlite:' + Path);
  Check(Db <> nil, 'the library''s own connection: ' + LastReport);
  if Db = nil then
    Exit;
  Check(kovo_iniciar_transacao(Db), 'begin on the library''s connection');
  Check(RegisterInvoice(Db), 'registration before the rollback on the library''s connection');
  Check(kovo_desfazer_transacao(Db), 'rollback on the library''s connection');
  Check(kovo_iniciar_transacao(Db), 'begin again on the library''s connection');
  Check(RegisterInvoice(Db), 'registration on the library''s connection');
  Check(kovo_confirmar_transacao(Db), 'commit on the library''s connection');
  Check(kovo_fechar_conexao(Db), 'close of the library''s connection');
  Check(Reports = 0, 'no report on the library''s connection: ' + LastReport);
end;

{ The texts of HostTexts, registered on the host's connection and on the
  library's own: stored alike, byte for byte. }
procedure TextsByteForByte;
var
  Kovo: TKovoSqlConnection;
  Db: TKovoConnection;
  HostId, LibraryId: Integer;
begin
  Kovo := TKovoSqlConnection.Create(Connection);
  try
    Transaction.StartTransaction;
    HostId := KovoIncluirNota(Kovo.Handle, TextsHeader(9101));
    Check((HostId > 0) and KovoIncluirItem(Kovo.Handle, HostId, TextsItem),
      'texts on the host''s connection: ' + LastReport);
    Transaction.Commit;
  finally
    Kovo.Free;
  end;
  Db := kovo_abrir_conexao('sqlite:' + ParamStr(1));
  Check(Db <> nil, 'the library''s own connection for the texts');
  if Db = nil then
    Exit;
  Check(kovo_iniciar_transacao(Db), 'begin for the texts');
  LibraryId := KovoIncluirNota(Db, TextsHeader(9102));
  Check((LibraryId > 0) and KovoIncluirItem(Db, LibraryId, TextsItem),
    'texts on the library''s connection: ' + LastReport);
  Check(kovo_confirmar_transacao(Db), 'commit of the texts');
  Check(kovo_fechar_conexao(Db), 'close after the texts');
  Transaction.StartTransaction;
  CheckTexts(HostId, LibraryId, 'length(CAST(%s AS BLOB))', 'hex(%s)', FirstValue, Check);
  Transaction.Rollback;
end;

begin
  if ParamCount <> 1 then
  begin
    Writeln('usage: pascal_host DATABASE.db');
    Halt(2);
  end;
  { KovoLink registered both at start-up; neither is taken again. }
  Check(not kovo_definir_alocador(OtherGetMem, OtherFreeMem), 'allocator taken twice');
  Check(not kovo_definir_formato_texto(KovoTextHeader, CodePage), 'layout taken twice');
  kovo_definir_relatorio_erro(KovoReport);

  Set8087CW($1332);
  HostControlWord := Get8087CW;
  HostMxcsr := GetMXCSR;
  MakeTexts;
  CfopTexts;

  SQLiteDefaultLibrary := {$IFDEF MSWINDOWS}'sqlite3.dll'{$ELSE}'libsqlite3.so.0'{$ENDIF};
  Connection := TSQLite3Connection.Create(nil);
  Transaction := TSQLTransaction.Create(nil);
  try
    Connection.DatabaseName := ParamStr(1);
    Connection.Transaction := Transaction;
    OnTheHostsConnection;
    BusyOnTheLibrarysConnection;
    Connection.Close;
    OnTheLibrarysConnection(AnsiString(ParamStr(1)));
    { What the library committed, as the host's connection sees it. }
    Transaction.StartTransaction;
    Check(Rows('NOTAS') = 2, 'invoices after the library''s connection: ' + IntToStr(Rows('NOTAS')));
    Check(Rows('ITENSNOTAS') = 2, 'items after the library''s connection');
    Check(Count('SELECT PARAMETROS_ULTIMOIDNOTA FROM PARAMETROS') = 3, 'counter after the library''s connection');
    Transaction.Rollback;
    TextsByteForByte;
  finally
    Connection.Close;
    Transaction.Free;
    Connection.Free;
  end;

{$IFDEF MSWINDOWS}
  { Last, as it takes back the routine KovoLink registered. }
  StructuredExceptions;
{$ENDIF}
  CheckCounts('the end');
  Shared := '';
  SharedToo := '';
  Built := '';
  Reference := '';
  LastReport := '';
  if Failures > 0 then
  begin
    Writeln(Failures, ' check(s) failed');
    Halt(1);
  end;
  Writeln('Pascal host: all checks passed');
end.
