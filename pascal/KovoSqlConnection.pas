unit KovoSqlConnection;

{ The host's TSQLConnection as a kovolink connection: the library's
  statements run on it, inside whatever transaction the host has open.
  Wrapping the connection gives it the session the statements rely on
  (dates read month first, texts as Windows-1252 bytes, a backslash an
  ordinary character) or refuses it with EKovoLink, saying what to set. }

{$IFDEF FPC}{$MODE DELPHI}{$ENDIF}
{ Free Pascal's SQLDB, or Delphi's dbExpress (which Free Pascal compiles
  with -dKOVO_DBEXPRESS against a stand-in, to check this branch). }
{$IFDEF FPC}{$IFNDEF KOVO_DBEXPRESS}{$DEFINE KOVO_SQLDB}{$ENDIF}{$ENDIF}

interface

uses
  SysUtils, Classes, DB, KovoLink,
  {$IFDEF KOVO_SQLDB}sqldb, ibconnection, pqconnection, postgres3dyn{$ELSE}SqlExpr{$ENDIF};

type
  TKovoSqlConnection = class
  private
    FConnection: TSQLConnection;
    FRoutines: TKovoHostConnection;
    FHandle: TKovoConnection;
    FMessage: TKovoText;   { the last failure's, for the Message routine }
    FText: AnsiString;     { the last column read as text }
    procedure Failed(E: TObject);
    procedure PrepareSession;
    procedure CheckSession;
  public
    { Raises EKovoLink when the connection cannot have the session the
      statements need; nothing of the connection is changed then. }
    constructor Create(AConnection: TSQLConnection);
    { Frees the library's wrapper; the connection is left as it is. }
    destructor Destroy; override;
    { Pass it to the exports as their connection. }
    property Handle: TKovoConnection read FHandle;
    { The last failure's message as the library got it (Windows-1252). }
    property LastMessage: TKovoText read FMessage;
  end;

implementation

{ A statement of the library's, every byte as it was composed. SQLDB's
  TSQLQuery takes its text through a TStrings, whose Text would split it at
  each CR and LF and join the lines with the platform's line end, rewriting
  the line breaks inside the statement's texts: the statement goes in as one
  line, and Text gives it back with no line end added. dbExpress's
  TSQLDataSet takes it as its CommandText, a plain string of Windows-1252
  characters. }
{$IFDEF KOVO_SQLDB}
type
  TKovoQuery = TSQLQuery;
{$ELSE}
type
  TKovoQuery = TSQLDataSet;
{$ENDIF}

function NewQuery(Connection: TSQLConnection; Sql: PAnsiChar; Length: Integer): TKovoQuery;
var
{$IFDEF KOVO_SQLDB}
  Text: AnsiString;  { SQLDB sends the string's bytes as they are }
{$ELSE}
  Text: TKovoText;
{$ENDIF}
begin
  SetString(Text, Sql, Length);
  Result := TKovoQuery.Create(nil);
  try
    Result.SQLConnection := Connection;
    Result.ParamCheck := False;  { every value is a literal; colons are text }
{$IFDEF KOVO_SQLDB}
    Result.SQL.SkipLastLineBreak := True;
    Result.SQL.Add(Text);
{$ELSE}
    Result.CommandText := string(Text);
{$ENDIF}
  except
    Result.Free;
    raise;
  end;
end;

{ A text column's bytes as the database sent them, in the connection's
  character set (Windows-1252): SQLDB would convert them to the host's
  code page, which under Lazarus is UTF-8. }
{$IFDEF KOVO_SQLDB}
type
  TRawStringField = class(TStringField);
{$ENDIF}

function RawText(Field: TField): AnsiString;
{$IFDEF KOVO_SQLDB}
var
  Raw: RawByteString;
begin
  if Field is TStringField then
  begin
    if not TRawStringField(Field).GetValue(Raw) then
      Raw := '';
    SetString(Result, PAnsiChar(Raw), System.Length(Raw));
  end
  else
    Result := Field.AsAnsiString;
end;
{$ELSE}
begin
  Result := Field.AsAnsiString;
end;
{$ENDIF}

function KovoOpen(Context: Pointer): Boolean; stdcall;
var
  Wrapper: TKovoSqlConnection absolute Context;
begin
  Result := False;
  try
    if not Wrapper.FConnection.Connected then
      Wrapper.FConnection.Open;
    Result := True;
  except
    Wrapper.Failed(ExceptObject);
  end;
end;

function KovoExecute(Context: Pointer; Sql: PAnsiChar; Length: Integer): Boolean; stdcall;
var
  Wrapper: TKovoSqlConnection absolute Context;
  Query: TKovoQuery;
begin
  Result := False;
  try
    Wrapper.CheckSession;
    Query := NewQuery(Wrapper.FConnection, Sql, Length);
    try
      Query.ExecSQL;
    finally
      Query.Free;
    end;
    Result := True;
  except
    Wrapper.Failed(ExceptObject);
  end;
end;

function KovoQuery(Context: Pointer; Sql: PAnsiChar; Length: Integer;
  out Result_: Pointer): Boolean; stdcall;
var
  Wrapper: TKovoSqlConnection absolute Context;
  Query: TKovoQuery;
begin
  Result := False;
  Result_ := nil;
  try
    Wrapper.CheckSession;
    Query := NewQuery(Wrapper.FConnection, Sql, Length);
    try
      Query.Open;
    except
      Query.Free;
      raise;
    end;
    Result_ := Query;
    Result := True;
  except
    Wrapper.Failed(ExceptObject);
  end;
end;

function KovoRead(Context, Result_: Pointer; Name: PAnsiChar; NameLength: Integer;
  Value: PKovoHostValue): Boolean; stdcall;
var
  Wrapper: TKovoSqlConnection absolute Context;
  Query: TKovoQuery absolute Result_;
  FieldName: AnsiString;
  Field: TField;
begin
  Result := False;
  try
    SetString(FieldName, Name, NameLength);
    Field := Query.FieldByName(string(FieldName));
    FillChar(Value^, SizeOf(Value^), 0);
    if Query.IsEmpty or Field.IsNull then
      Value^.Kind := KovoHostNull
    else
      case Field.DataType of
        ftSmallint, ftInteger, ftWord, ftLargeint, ftAutoInc:
          begin
            Value^.Kind := KovoHostInteger;
            Value^.IntValue := Field.AsLargeInt;
          end;
        ftFloat, ftCurrency, ftBCD, ftFMTBcd:
          begin
            Value^.Kind := KovoHostFloat;
            Value^.FloatValue := Field.AsFloat;
          end;
      else
        Wrapper.FText := RawText(Field);
        Value^.Kind := KovoHostText;
        Value^.Text := PAnsiChar(Wrapper.FText);
        Value^.Length := System.Length(Wrapper.FText);
      end;
    Result := True;
  except
    Wrapper.Failed(ExceptObject);
  end;
end;

procedure KovoClose(Context, Result_: Pointer); stdcall;
begin
  try
    TKovoQuery(Result_).Free;
  except
    { nothing to report to: the result is gone either way }
  end;
end;

procedure KovoMessage(Context: Pointer; out Text: PAnsiChar; out Length: Integer); stdcall;
var
  Wrapper: TKovoSqlConnection absolute Context;
begin
  Text := PAnsiChar(Wrapper.FMessage);
  Length := System.Length(Wrapper.FMessage);
end;

{ Firebird's conflicts (the status vector's codes, as the library's own
  Firebird connections classify them) and PostgreSQL's (SQLSTATE). }
function IsConflict(E: TObject): Boolean;
{$IFDEF KOVO_SQLDB}
const
  isc_deadlock = 335544336;
  isc_lock_conflict = 335544345;
  isc_update_conflict = 335544451;
  isc_lock_timeout = 335544510;
  ArgEnd = 0;
  ArgGds = 1;
  ArgCounted = 3;
var
  I: Integer;
  Status: TStatusVector;
begin
  Result := False;
  if E is EIBDatabaseError then
  begin
    Status := EIBDatabaseError(E).StatusVector;
    I := 0;
    while (I + 1 <= High(Status)) and (Status[I] <> ArgEnd) do
    begin
      if (Status[I] = ArgGds) and ((Status[I + 1] = isc_deadlock) or
        (Status[I + 1] = isc_lock_conflict) or (Status[I + 1] = isc_update_conflict) or
        (Status[I + 1] = isc_lock_timeout)) then
        Exit(True);
      if Status[I] = ArgCounted then Inc(I, 3) else Inc(I, 2);
    end;
  end
  else if E is EPQDatabaseError then
    Result := (EPQDatabaseError(E).SQLSTATE = '40001') or
      (EPQDatabaseError(E).SQLSTATE = '40P01') or (EPQDatabaseError(E).SQLSTATE = '55P03');
end;
{$ELSE}
{ dbExpress's errors carry no portable code; Firebird's conflicts are told
  by the status vector's texts, which its drivers put in the message (the
  server's messages are English whatever the host's language). }
const
  FirebirdConflicts: array[0..3] of string = ('deadlock',
    'update conflicts with concurrent update', 'lock conflict on no wait transaction',
    'lock time-out on wait transaction');
var
  I: Integer;
begin
  Result := False;
  if E is Exception then
    for I := Low(FirebirdConflicts) to High(FirebirdConflicts) do
      if Pos(FirebirdConflicts[I], Exception(E).Message) > 0 then
      begin
        Result := True;
        Exit;
      end;
end;
{$ENDIF}

{ A failure's message for the library, in Windows-1252. A database's is
  the engine's own, as the library's own connections report it: SQLDB
  wraps it ("TPQConnection : Preparation of query failed. (PostgreSQL: ...
  Severity: ..."; "TIBConnection : PrepareStatement : " and " -" before
  each line of Firebird's status vector; "TSQLite3Connection : ") and
  keeps the bytes the engine sent, in the connection's character set,
  Windows-1252. Any other exception's message is a string of the host's
  code page, converted. }
{$IFDEF KOVO_SQLDB}
function Bytes(const Text: RawByteString): TKovoText;
begin
  SetString(Result, PAnsiChar(Text), Length(Text));
end;

{ SQLDB's "TSQLite3Connection : " (the component's name, else its class). }
function WithoutPrefix(const Text: string; Connection: TSQLConnection): string;
var
  Prefix: string;
begin
  Prefix := Connection.Name;
  if Prefix = '' then
    Prefix := Connection.ClassName;
  Prefix := Prefix + ' : ';
  if Copy(Text, 1, Length(Prefix)) = Prefix then
    Result := Copy(Text, Length(Prefix) + 1, MaxInt)
  else
    Result := Text;
end;

{ The lines after SQLDB's first, each without its " -". }
function FirebirdLines(const Text: string): string;
var
  Rest, Line: string;
  At: Integer;
begin
  At := Pos(LineEnding, Text);
  if At = 0 then
    Exit(Text);
  Result := '';
  Rest := Copy(Text, At + Length(LineEnding), MaxInt);
  while Rest <> '' do
  begin
    At := Pos(LineEnding, Rest);
    if At = 0 then
      At := Length(Rest) + 1;
    Line := Copy(Rest, 1, At - 1);
    Rest := Copy(Rest, At + Length(LineEnding), MaxInt);
    if Copy(Line, 1, 2) = ' -' then
      Delete(Line, 1, 2);
    if Result <> '' then
      Result := Result + #10;
    Result := Result + Line;
  end;
end;

function EngineMessage(E: Exception; Connection: TSQLConnection): TKovoText;
begin
  if (E is EPQDatabaseError) and (EPQDatabaseError(E).MESSAGE_PRIMARY <> '') then
  begin
    Result := Bytes(EPQDatabaseError(E).MESSAGE_PRIMARY);
    if EPQDatabaseError(E).MESSAGE_DETAIL <> '' then
      Result := Result + Bytes(': ' + EPQDatabaseError(E).MESSAGE_DETAIL);
  end
  else if E is EIBDatabaseError then
    Result := Bytes(FirebirdLines(E.Message))
  else if E is ESQLDatabaseError then
    Result := Bytes(WithoutPrefix(E.Message, Connection))
  else if E is EDatabaseError then
    Result := Bytes(E.Message)
  else
    Result := E.Message;
end;
{$ELSE}
function EngineMessage(E: Exception; Connection: TSQLConnection): TKovoText;
begin
  Result := E.Message;
end;
{$ENDIF}

procedure TKovoSqlConnection.Failed(E: TObject);
begin
  if E is Exception then
    FMessage := EngineMessage(Exception(E), FConnection)
  else
    FMessage := E.ClassName;
{$IFDEF KOVO_SQLDB}
  { PgBouncer refuses a client that sends options unless told to ignore
    them; CheckSession makes up for what it then drops. }
  if (FConnection is TPQConnection) and (Pos('unsupported startup parameter', FMessage) > 0) then
    FMessage := FMessage + ' (kovolink: let the pooler ignore the connection''s options, ' +
      'in PgBouncer ignore_startup_parameters = options; kovolink then sets DateStyle, ' +
      'client_encoding and standard_conforming_strings in each session itself)';
{$ENDIF}
  if IsConflict(E) then
    KovoNoteHostFailure(kovoBusy, FMessage)
  else
    KovoNoteHostFailure(kovoDatabaseError, FMessage);
end;

procedure Refuse(const Text: string);
begin
  raise EKovoLink.Create('kovolink: ' + Text);
end;

{$IFDEF KOVO_SQLDB}
type
  TSessionSetting = record
    Name, Value: string;
  end;

const
  { The session the library's statements need on PostgreSQL, each setting
    as the server shows it: the library's own rules (kPostgresql in
    src/drivers/session_rules.h, which tests/pascal/session_rules.sh holds
    this to), less extra_float_digits, which only the library's own text
    reads need. }
  PostgreSQLSession: array[0..2] of TSessionSetting = (
    (Name: 'client_encoding'; Value: 'WIN1252'),
    (Name: 'DateStyle'; Value: 'ISO, MDY'),
    (Name: 'standard_conforming_strings'; Value: 'on'));

{ The settings as one statement, as the library's own connections send
  them. }
function SettingsStatement: string;
var
  Setting: TSessionSetting;
begin
  Result := '';
  for Setting in PostgreSQLSession do
  begin
    if Result <> '' then
      Result := Result + '; ';
    Result := Result + 'SET ' + Setting.Name + ' TO ''' + Setting.Value + '''';
  end;
end;

{ The settings as a session's start-up options (a blank in a value escaped
  with a backslash), but client_encoding, a connection parameter of its
  own. }
function SettingsOptions: string;
var
  Setting: TSessionSetting;
begin
  Result := '';
  for Setting in PostgreSQLSession do
    if Setting.Name <> 'client_encoding' then
    begin
      if Result <> '' then
        Result := Result + ' ';
      Result := Result + '-c ' + Setting.Name + '=' + StringReplace(Setting.Value, ' ', '\ ', [rfReplaceAll]);
    end;
end;

{ One value of a libpq connection string as libpq reads it: quoted, up to
  the closing quote, or else to the end (one that runs on past a blank,
  "-c a=1 -c b=2", is taken whole, as the host meant it); a backslash
  takes the next character as it is. }
function ConnectionValue(const Given: string): string;
var
  Text: string;
  I: Integer;
  Quoted: Boolean;
begin
  Text := Trim(Given);
  Result := '';
  Quoted := (Text <> '') and (Text[1] = '''');
  I := 1 + Ord(Quoted);
  while I <= Length(Text) do
  begin
    if Quoted and (Text[I] = '''') then
      Break;
    if (Text[I] = '\') and (I < Length(Text)) then
      Inc(I);
    Result := Result + Text[I];
    Inc(I);
  end;
end;

function QuotedConnectionValue(const Value: string): string;
begin
  Result := '''' + StringReplace(StringReplace(Value, '\', '\\', [rfReplaceAll]),
    '''', '\''', [rfReplaceAll]) + '''';
end;

{ Each of TPQConnection's sessions (one per transaction it runs at once)
  is opened with the connection's parameters: the host's options, then the
  settings, so that every session has them from its start, whatever the
  server's defaults. CheckPostgreSQLSession sees that they arrived. }
procedure PreparePostgreSQL(Connection: TPQConnection);
var
  Options, Settings: string;
begin
  if (Connection.CharSet <> '') and not SameText(Connection.CharSet, 'WIN1252') then
    Refuse('the PostgreSQL connection''s CharSet is ' + Connection.CharSet +
      '; kovolink''s texts are Windows-1252: set CharSet := ''WIN1252'' (or leave it empty)');
  if Connection.Connected then
    Refuse('wrap the PostgreSQL connection before it connects: its sessions must ' +
      'start with DateStyle ISO, MDY, client_encoding WIN1252 and ' +
      'standard_conforming_strings on');
  { SQLDB then converts the host's own texts and parameters too. }
  Connection.CharSet := 'WIN1252';
  Options := ConnectionValue(Connection.Params.Values['options']);
  Settings := SettingsOptions;
  if Copy(Options, Length(Options) - Length(Settings) + 1, MaxInt) <> Settings then
  begin
    if Options <> '' then
      Options := Options + ' ';
    Connection.Params.Values['options'] := QuotedConnectionValue(Options + Settings);
  end;
  Connection.Params.Values['client_encoding'] := 'WIN1252';
end;

type
  TTransactionAccess = class(TSQLTransaction);
  TPQTransAccess = class(TPQTrans);

{ What the session lacks of the settings, as the server last reported them
  (libpq keeps them: no round trip); empty when it has them all. }
function MissingSettings(Session: PPGconn): string;
var
  Setting: TSessionSetting;
  Value: PAnsiChar;
begin
  Result := '';
  for Setting in PostgreSQLSession do
  begin
    Value := PQparameterStatus(Session, PAnsiChar(AnsiString(Setting.Name)));
    if (Value <> nil) and (string(Value) = Setting.Value) then
      Continue;
    if Result <> '' then
      Result := Result + ', ';
    if Value = nil then
      Result := Result + Setting.Name + ' unreported'
    else
      Result := Result + Setting.Name + ' ''' + string(Value) + '''';
  end;
end;

{ The session the statement is about to run on: the host's transaction's,
  started as SQLDB would start it for the statement. Where the options did
  not arrive (a pooler dropped them: PgBouncer's ignore_startup_parameters)
  the settings are set in the session; a rollback of the host's
  transaction undoes them, and the next statement sets them again, so that
  every statement of the library's runs with them. }
procedure CheckPostgreSQLSession(Connection: TPQConnection);
var
  Transaction: TSQLTransaction;
  Session: PPGconn;
  Query: TKovoQuery;
  Missing, Sql: string;
begin
  Transaction := Connection.Transaction;
  if Transaction = nil then
    Exit;  { SQLDB refuses the statement }
  TTransactionAccess(Transaction).MaybeStartTransaction;
  Session := TPQTransAccess(Transaction.Handle).PGConn;
  if MissingSettings(Session) = '' then
    Exit;
  Sql := SettingsStatement;
  Query := NewQuery(Connection, PAnsiChar(AnsiString(Sql)), Length(Sql));
  try
    Query.ExecSQL;
  finally
    Query.Free;
  end;
  Missing := MissingSettings(Session);
  if Missing <> '' then
    Refuse('the PostgreSQL session has ' + Missing + ' even after SET; kovolink needs ' +
      'DateStyle ISO, MDY, client_encoding WIN1252 and standard_conforming_strings on');
end;

{ Firebird transliterates every text between the connection's character
  set and the column's: only WIN1252 (or NONE, no transliteration) keeps
  the library's bytes. Any isolation will do: under read committed, a
  counter advanced by another registration after ours read it shows in
  the header's re-read, and the header fails busy. }
procedure PrepareFirebird(Connection: TIBConnection);
var
  CharSet: string;
begin
  CharSet := Trim(Connection.CharSet);
  if (CharSet <> '') and not SameText(CharSet, 'WIN1252') and not SameText(CharSet, 'NONE') then
    Refuse('the Firebird connection''s character set is ' + CharSet +
      '; kovolink needs WIN1252 (or NONE): set CharSet := ''WIN1252'' before it connects');
end;
{$ELSE}
procedure PrepareFirebird(Connection: TSQLConnection);
var
  CharSet: string;
begin
  CharSet := Trim(Connection.Params.Values['ServerCharSet']);
  if (CharSet <> '') and not SameText(CharSet, 'WIN1252') and not SameText(CharSet, 'NONE') then
    Refuse('the Firebird connection''s ServerCharSet is ' + CharSet +
      '; kovolink needs WIN1252 (or NONE): set it before the connection opens');
end;
{$ENDIF}

procedure TKovoSqlConnection.PrepareSession;
begin
{$IFDEF KOVO_SQLDB}
  if FConnection is TPQConnection then
    PreparePostgreSQL(TPQConnection(FConnection))
  else if FConnection is TIBConnection then
    PrepareFirebird(TIBConnection(FConnection));
{$ELSE}
  if (Pos('INTERBASE', UpperCase(FConnection.DriverName)) > 0) or
    (Pos('FIREBIRD', UpperCase(FConnection.DriverName)) > 0) then
    PrepareFirebird(FConnection);
{$ENDIF}
end;

procedure TKovoSqlConnection.CheckSession;
begin
{$IFDEF KOVO_SQLDB}
  if FConnection is TPQConnection then
    CheckPostgreSQLSession(TPQConnection(FConnection));
{$ENDIF}
end;

constructor TKovoSqlConnection.Create(AConnection: TSQLConnection);
begin
  inherited Create;
  FConnection := AConnection;
  PrepareSession;
  FRoutines.Size := SizeOf(FRoutines);
  FRoutines.Context := Self;
  FRoutines.Open := KovoOpen;
  FRoutines.Execute := KovoExecute;
  FRoutines.Query := KovoQuery;
  FRoutines.Read := KovoRead;
  FRoutines.Close := KovoClose;
  FRoutines.Message := KovoMessage;
  FHandle := kovo_conexao_host(@FRoutines);
  if FHandle = nil then
    raise EKovoLink.Create('kovolink did not take the connection (see its report)');
end;

destructor TKovoSqlConnection.Destroy;
begin
  if FHandle <> nil then
    kovo_fechar_conexao(FHandle);
  inherited Destroy;
end;

end.
