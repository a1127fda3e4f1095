program venda;

{ A Lazarus/Free Pascal host registering one sale through kovolink on its
  own SQLDB connection and transaction: a header, two items, two
  instalments and a coupon link, the items' CFOP derived by the library.
    venda firebird HOST/PORT:DATABASE USER PASSWORD
    venda postgresql HOST PORT DATABASE USER PASSWORD
  Prints the invoice id; on a lock conflict it runs the sale again. }

{$IFDEF FPC}{$MODE DELPHI}{$CODEPAGE UTF8}{$ENDIF}

uses
  SysUtils, sqldb, ibconnection, ibase60dyn, pqconnection,
  KovoLink, KovoSqlConnection;

{ The kovolink part: fill the records, call, commit or roll back. }
function RegisterSale(Kovo: TKovoSqlConnection): Integer;
var
  Nota: TKovoNota;
  Item: TKovoItemNota;
begin
  Nota := KovoNota;
  Nota.numero := 7001; Nota.modelo := '55'; Nota.serie := '1'; Nota.tipo := '1';
  Nota.dataemissao := EncodeDate(2024, 3, 7); Nota.datasaida := EncodeDate(2024, 3, 27);
  Nota.naturezaoperacao := 'VENDA DE MERCADORIA'; Nota.clifor := 'C'; Nota.cnpjcpf := '12345678000195';
  Nota.obsadicionais := 'Entrega no balcão — ação de março'; Nota.totalnota := 120.5; Nota.coo := 4512;
  Result := KovoIncluirNota(Kovo.Handle, Nota);
  Item := KovoItemNota;
  Item.refvenda := 'CAFE-500'; Item.descricaoproduto := 'CAFÉ TORRADO 500G'; Item.um := 'UN';
  Item.cfop := KovoCfopVendas('S', 'SP', 'SP', '102', 'N'); Item.sittrib := '102';
  Item.quantid := 5; Item.valorunit := 18.5; Item.valortot := 92.5;
  if (Result < 0) or not KovoIncluirItem(Kovo.Handle, Result, Item) then Exit(-1);
  Item.refvenda := 'FILTRO-103'; Item.descricaoproduto := 'FILTRO DE PAPEL Nº 103'; Item.quantid := 4;
  Item.valorunit := 7; Item.valortot := 28;
  if not KovoIncluirItem(Kovo.Handle, Result, Item)
    or not KovoIncluirParcela(Kovo.Handle, Result, 1, EncodeDate(2024, 3, 27), 60.25)
    or not KovoIncluirParcela(Kovo.Handle, Result, 2, EncodeDate(2024, 4, 26), 60.25)
    or not KovoIncluirCupom(Kovo.Handle, Result, 4513, 1) then Exit(-1);
end;

var
  Connection: TSQLConnection;
  Transaction: TSQLTransaction;
  Kovo: TKovoSqlConnection;
  Id, Tries: Integer;
begin
  if ParamStr(1) = 'firebird' then
  begin
    InitialiseIBase60({$IFDEF UNIX}'libfbclient.so.2'{$ELSE}'fbclient.dll'{$ENDIF});
    Connection := TIBConnection.Create(nil);
    Connection.DatabaseName := ParamStr(2);
    Connection.CharSet := 'WIN1252';
    Connection.UserName := ParamStr(3);
    Connection.Password := ParamStr(4);
  end
  else
  begin
    Connection := TPQConnection.Create(nil);
    Connection.HostName := ParamStr(2);
    Connection.Params.Values['port'] := ParamStr(3);
    Connection.DatabaseName := ParamStr(4);
    Connection.UserName := ParamStr(5);
    Connection.Password := ParamStr(6);
  end;
  Transaction := TSQLTransaction.Create(nil);
  Connection.Transaction := Transaction;
  Kovo := TKovoSqlConnection.Create(Connection);
  Id := -1;
  try
    for Tries := 1 to 5 do
      try
        Transaction.StartTransaction;
        { Queue for the invoice counter at the start, as kovolink's own
          connections do: a second host then waits here until this one
          commits, and does not lose the race for the counter. }
        if ParamStr(1) <> 'firebird' then
          Connection.ExecuteDirect('LOCK TABLE PARAMETROS IN SHARE ROW EXCLUSIVE MODE', Transaction);
        Id := RegisterSale(Kovo);
        if Id > 0 then Transaction.Commit else Transaction.Rollback;
        Break;
      except
        on EKovoBusy do
          { another host held the counter and has committed it: the counter
            is free again, so the sale runs again at once }
          Transaction.Rollback;
      end;
    Writeln('invoice ', Id);
  finally
    Kovo.Free;
    Connection.Free;
    Transaction.Free;
    if ParamStr(1) = 'firebird' then ReleaseIBase60;
  end;
  if Id <= 0 then Halt(1);
end.
