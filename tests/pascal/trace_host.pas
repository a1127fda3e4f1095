program trace_host;

{ The trace through the Pascal kit: KovoDefinirTrace names the file, then
  the document of examples/c_host.c (tests/capi/c_host_document.json) is
  registered on the library's connection, so that the trace can be
  compared with the tool's trace of the same document.
    trace_host DATABASE TRACEFILE }

{$MODE DELPHI}

uses
  SysUtils, KovoLink;

{ Windows-1252 bytes as they are, whatever the program's code page. }
function Bytes1252(const Text: RawByteString): TKovoText;
var
  Raw: RawByteString;
begin
  Raw := Text;
  SetCodePage(Raw, KovoCodePage, False);
  Result := Raw;
end;

procedure Fail(const What: string);
begin
  WriteLn(StdErr, 'trace host: ', What);
  Halt(1);
end;

var
  Db: TKovoConnection;
  Nota: TKovoNota;
  Item: TKovoItemNota;
  Id: Integer;
begin
  if ParamCount <> 2 then
    Fail('usage: trace_host DATABASE TRACEFILE');
  KovoDefinirTrace(TKovoText(ParamStr(2)));
  Db := kovo_abrir_conexao('sqlite:' + AnsiString(ParamStr(1)));
  if Db = nil then
    Fail('cannot open the database');
  if not kovo_iniciar_transacao(Db) then
    Fail('begin');
  Nota := KovoNota;
  Nota.numero := 5001;
  Nota.modelo := '55';
  Nota.serie := '1';
  Nota.tipo := '1';
  Nota.dataemissao := EncodeDate(2024, 3, 7);
  Nota.datasaida := EncodeDate(2024, 3, 7);
  Nota.horasaida := EncodeTime(18, 0, 0, 0);
  Nota.naturezaoperacao := 'VENDA DE MERCADORIA';
  Nota.cnpjcpf := '12345678000195';
  Nota.obsadicionais := Bytes1252('REGISTRADA PELO EXEMPLO EM C - A'#$C7#$C3'O');
  Nota.totalprodutos := 120.0;
  Nota.totalnota := 120.0;
  Nota.consumidorfinal := '1';
  Nota.basecreditoicms := 120.0;
  Id := KovoIncluirNota(Db, Nota);
  if Id <= 0 then
    Fail('header');
  Item := KovoItemNota;
  Item.refvenda := 'CAFE-500';
  Item.descricaoproduto := Bytes1252('CAF'#$C9' TORRADO E MO'#$CD'DO 500G');
  Item.cfop := '5102';
  Item.um := 'PC';
  Item.quantid := 8;
  Item.valorunit := 15.0;
  Item.valortot := 120.0;
  Item.sittrib := '101';
  Item.sittribpis := '01';
  Item.sittribcofins := '01';
  if not KovoIncluirItem(Db, Id, Item) then
    Fail('item');
  if not KovoIncluirParcela(Db, Id, 1, EncodeDate(2024, 4, 6), 120.0) then
    Fail('instalment');
  if not kovo_confirmar_transacao(Db) then
    Fail('commit');
  kovo_fechar_conexao(Db);
  WriteLn('trace host: invoice ', Id, ' registered');
end.
