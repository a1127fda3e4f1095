unit SqlExpr;

{ A stand-in for Delphi's dbExpress unit (Data.SqlExpr), so that Free
  Pascal compiles the dbExpress branch of pascal/KovoSqlConnection.pas
  (-dKOVO_DBEXPRESS): it declares only what that branch uses, with the
  types and signatures of Embarcadero's documentation, over Free Pascal's
  own DB unit (TCustomConnection, TDataSet, TField). Nothing here talks to
  a database: every operation raises EDatabaseError. It exists for the
  compiler alone; no program links it. }

{$MODE DELPHI}

interface

uses
  Classes, DB;

type
  TSQLConnection = class(TCustomConnection)
  private
    FDriverName: string;
    FParams: TStrings;
    procedure SetParams(Value: TStrings);
  protected
    procedure DoConnect; override;
  public
    constructor Create(AOwner: TComponent); override;
    destructor Destroy; override;
  published
    property DriverName: string read FDriverName write FDriverName;
    property Params: TStrings read FParams write SetParams;
  end;

  TSQLDataSet = class(TDataSet)
  private
    FCommandText: string;
    FParamCheck: Boolean;
    FSQLConnection: TSQLConnection;
  protected
    function GetRecord(Buffer: TRecordBuffer; GetMode: TGetMode; DoCheck: Boolean): TGetResult; override;
    procedure InternalClose; override;
    procedure InternalHandleException; override;
    procedure InternalInitFieldDefs; override;
    procedure InternalOpen; override;
    function IsCursorOpen: Boolean; override;
  public
    constructor Create(AOwner: TComponent); override;
    function ExecSQL(ExecDirect: Boolean = False): Integer;
  published
    { The statement, of CommandType ctQuery (the default). }
    property CommandText: string read FCommandText write FCommandText;
    property ParamCheck: Boolean read FParamCheck write FParamCheck default True;
    property SQLConnection: TSQLConnection read FSQLConnection write FSQLConnection;
  end;

implementation

procedure CompileOnly;
begin
  DatabaseError('the dbExpress stand-in only compiles: it reaches no database');
end;

constructor TSQLConnection.Create(AOwner: TComponent);
begin
  inherited Create(AOwner);
  FParams := TStringList.Create;
end;

destructor TSQLConnection.Destroy;
begin
  FParams.Free;
  inherited Destroy;
end;

procedure TSQLConnection.SetParams(Value: TStrings);
begin
  FParams.Assign(Value);
end;

procedure TSQLConnection.DoConnect;
begin
  CompileOnly;
end;

constructor TSQLDataSet.Create(AOwner: TComponent);
begin
  inherited Create(AOwner);
  FParamCheck := True;
end;

function TSQLDataSet.ExecSQL(ExecDirect: Boolean): Integer;
begin
  CompileOnly;
  Result := 0;
end;

function TSQLDataSet.GetRecord(Buffer: TRecordBuffer; GetMode: TGetMode; DoCheck: Boolean): TGetResult;
begin
  Result := grError;
end;

procedure TSQLDataSet.InternalClose;
begin
end;

procedure TSQLDataSet.InternalHandleException;
begin
end;

procedure TSQLDataSet.InternalInitFieldDefs;
begin
  CompileOnly;
end;

procedure TSQLDataSet.InternalOpen;
begin
  CompileOnly;
end;

function TSQLDataSet.IsCursorOpen: Boolean;
begin
  Result := False;
end;

end.
