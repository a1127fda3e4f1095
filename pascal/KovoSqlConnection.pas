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
  {$IFDEF KOVO_SQLDB}sqldb, ibconnection, pqconnection{$ELSE}SqlExpr{$ENDIF};

type
  TKovoSqlConnection = class
  private
    FConnection: TSQLConnection;
    FRoutines: TKovoHostConnection;
    FHandle: TKovoConnection;
    FMessage: AnsiString;  { the last failure's, for the Message routine }
    FText: AnsiString;     { the last column read as text }
    procedure Failed(E: TObject);
    procedure PrepareSession;
  public
    { Raises EKovoLink when the connection cannot have the session the
      statements need; nothing of the connection is changed then. }
    constructor Create(AConnection: TSQLConnection);
    { Frees the library's wrapper; the connection is left as it is. }
    destructor Destroy; override;
    { Pass it to the exports as their connection. }
    property Handle: TKovoConnection read FHandle;
    property LastMessage: AnsiString read FMessage;
  end;

implementation

function NewQuery(Connection: TSQLConnection; Sql: PAnsiChar; Length: Integer): TSQLQuery;
var
  Text: AnsiString;
begin
  SetString(Text, Sql, Length);
  Result := TSQLQuery.Create(nil);
  try
    Result.SQLConnection := Connection;
    Result.ParamCheck := False;  { every value is a literal; colons are text }
    Result.SQL.Text := string(Text);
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
  Query: TSQLQuery;
begin
  Result := False;
  try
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
  Query: TSQLQuery;
begin
  Result := False;
  Result_ := nil;
  try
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
  Query: TSQLQuery absolute Result_;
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
    TSQLQuery(Result_).Free;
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

procedure TKovoSqlConnection.Failed(E: TObject);
begin
  if E is Exception then
    FMessage := AnsiString(Exception(E).Message)
  else
    FMessage := AnsiString(E.ClassName);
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
{ Each of TPQConnection's sessions (one per transaction) is opened with
  the connection's parameters: they carry the settings, so that every
  session has them from its start, whatever the server's defaults.
  (SET would be undone by the rollback of the transaction it ran in.) }
procedure PreparePostgreSQL(Connection: TPQConnection);
const
  Settings = '-c DateStyle=ISO,MDY -c standard_conforming_strings=on';
var
  Options: string;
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
  Options := Connection.Params.Values['options'];
  if Pos('DateStyle=ISO,MDY', Options) = 0 then
  begin
    if (Length(Options) >= 2) and (Options[1] = '''') then
      Options := Copy(Options, 2, Length(Options) - 2) + ' ';
    Connection.Params.Values['options'] := '''' + Options + Settings + '''';
  end;
  Connection.Params.Values['client_encoding'] := 'WIN1252';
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
