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

  TSQLQuery = class(TDataSet)
  private
    FParamCheck: Boolean;
    FSQL: TStrings;
    FSQLConnection: TSQLConnection;
    procedure SetSQL(Value: TStrings);
  protected
    function GetRecord(Buffer: TRecordBuffer; GetMode: TGetMode; DoCheck: Boolean): TGetResult; override;
    procedure InternalClose; override;
    procedure InternalHandleException; override;
    procedure InternalInitFieldDefs; override;
    procedure InternalOpen; override;
    function IsCursorOpen: Boolean; override;
  public
    constructor Create(AOwner: TComponent); override;
    destructor Destroy; override;
    function ExecSQL(ExecDirect: Boolean = False): Integer;
  published
    property ParamCheck: Boolean read FParamCheck write FParamCheck default True;
    property SQL: TStrings read FSQL write SetSQL;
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

constructor TSQLQuery.Create(AOwner: TComponent);
begin
  inherited Create(AOwner);
  FParamCheck := True;
  FSQL := TStringList.Create;
end;

destructor TSQLQuery.Destroy;
begin
  FSQL.Free;
  inherited Destroy;
end;

procedure TSQLQuery.SetSQL(Value: TStrings);
begin
  FSQL.Assign(Value);
end;

function TSQLQuery.ExecSQL(ExecDirect: Boolean): Integer;
begin
  CompileOnly;
  Result := 0;
end;

function TSQLQuery.GetRecord(Buffer: TRecordBuffer; GetMode: TGetMode; DoCheck: Boolean): TGetResult;
begin
  Result := grError;
end;

procedure TSQLQuery.InternalClose;
begin
end;

procedure TSQLQuery.InternalHandleException;
begin
end;

procedure TSQLQuery.InternalInitFieldDefs;
begin
  CompileOnly;
end;

procedure TSQLQuery.InternalOpen;
begin
  CompileOnly;
end;

function TSQLQuery.IsCursorOpen: Boolean;
begin
  Result := False;
end;

end.
