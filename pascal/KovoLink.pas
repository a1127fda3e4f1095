unit KovoLink;

{ kovolink for a Delphi or Free Pascal host: the declarations of
  kovolink.inc, a record for the header's and the item's arguments with one
  function each, and the start-up that every host needs (its memory manager
  and text layout registered, failures other than database errors raised
  as EKovoLink). A failure on another connection's lock or update raises
  EKovoBusy: roll back and run the invoice again. }

{$IFDEF FPC}{$MODE DELPHI}{$ENDIF}

interface

uses
  {$IFDEF UNIX}cwstring,{$ENDIF}  { UTF-8 <-> Windows-1252 for TKovoText }
  SysUtils;

{$I kovolink.inc}

const
  { The header before the characters of the host compiler's AnsiString,
    stated to the library at start-up, and the code page its texts carry. }
{$IF DEFINED(FPC) AND DEFINED(CPU64)}
  KovoTextHeader = 24;
{$ELSEIF DEFINED(FPC)}
  KovoTextHeader = 12;
{$ELSEIF DEFINED(WIN64)}
  KovoTextHeader = 16;
{$ELSEIF CompilerVersion >= 20}
  KovoTextHeader = 12;
{$ELSE}
  KovoTextHeader = 8;
{$IFEND}
  KovoCodePage = 1252;

type
  { A text as the library stores it: Windows-1252. Assigning a UTF-8 or
    Unicode string converts it (Delphi 2009+, Free Pascal 3); Delphi 2007's
    AnsiString is the system's ANSI code page already. }
{$IF DEFINED(FPC)}
  TKovoText = type AnsiString(KovoCodePage);
{$ELSEIF CompilerVersion >= 20}
  TKovoText = type AnsiString(KovoCodePage);
{$ELSE}
  TKovoText = AnsiString;
{$IFEND}

  { A failure other than a database error (a counter that reads as NULL, an
    amount that cannot be rounded): the call wrote what it wrote, the
    host's transaction decides. }
  EKovoLink = class(Exception);
  { A lock or update conflict with another connection: roll back the
    invoice and run it again. }
  EKovoBusy = class(EKovoLink);

  TKovoFailureKind = (kovoNoFailure, kovoDatabaseError, kovoBusy, kovoOtherFailure);

  { kovo_incluir_notas' arguments after the connection, in their order.
    KovoNota gives one with every field empty. }
  TKovoNota = record
    numero: Integer;
    modelo, serie, subserie, tipo: TKovoText;
    lotegeracao: Integer;
    tipolote: TKovoText;
    dataemissao, datasaida, horasaida: TDateTime;
    idnatoper: Integer;
    naturezaoperacao, formapagamento, finalidade, tipoemissao, clifor,
      cnpjcpf, ierg, obsadicionais: TKovoText;
    baseicms, valoricms, baseicmsst, valoricmsst, totalprodutos,
      totalservicos, totalfrete, valorseguro, valordesconto, vrimportacao,
      valoripi, valorpis, valorcofins, outrasdesps, totalnota, baseissqn,
      valorissqn, pissobreserv, retidopis, retidocofins, valorcsll, baseirrf,
      valorirrf, baseprevid, valorprevid: Double;
    tipofrete, cnpjtransp, rgtransp, placaveiculo, ufveiculo, antt, placareb1,
      ufreb1, anttreb1, placareb2, ufreb2, anttreb2: TKovoText;
    qtdevolumes: Integer;
    especie, marca, numeracao: TKovoText;
    pesoliq, pesobruto: Double;
    obs1, obs2, obs3, obs4, obs5, obs6, obs7, consumidorfinal, localembarque,
      estadolocalemb: TKovoText;
    base_pis_st, valor_pis_st, base_cofins_st, valor_cofins_st: Double;
    movimenta_estoque: TKovoText;
    basepis, basecofins: Double;
    idvendedor, coo, idnota_quorbis, indpres: Integer;
    basecreditoicms: Double;
  end;

  { kovo_incluir_itensnotas' arguments after the connection and the
    invoice id. KovoItemNota gives one with every field empty. }
  TKovoItemNota = record
    refvenda, descricaoproduto, cfop, um: TKovoText;
    quantid, valorunit, valortot: Double;
    sittrib: TKovoText;
    valorbase, aliqicms, valoricms, percentred, valorbasest, aliqst,
      valoricmsst: Double;
    sittribipi: TKovoText;
    valorbaseipi, aliqipi, valoripi: Double;
    sittribpis: TKovoText;
    basepis, aliqpis, valorpis: Double;
    sittribcofins: TKovoText;
    basecofins, aliqcofins, valorcofins: Double;
    infadicionais: TKovoText;
    precocusto, desconto: Double;
    piscofins: TKovoText;
    frete, seguro, outras: Double;
    ipibcicms: TKovoText;
    aliqsn, valorsn, aliqissqn, valorissqn: Double;
    ipi_unitario: TKovoText;
    quant_selo: Integer;
    cnpj_produtor: TKovoText;
    valor_pis_st, valor_cofins_st, base_pis_st, base_cofins_st, aliq_pis_st,
      aliq_cofins_st, pis_retido, cofins_retido: Double;
    tanque_desc: Integer;
    num_pedido_compra: TKovoText;
    item_pedido_compra: Integer;
  end;

function KovoNota: TKovoNota;
function KovoItemNota: TKovoItemNota;

{ The exports over the records and TKovoText. Each returns the export's
  result (the invoice id or -1, True or False: the error report has been
  shown) and raises EKovoBusy instead when the failure was a lock or update
  conflict, EKovoLink for a failure other than a database error. }
function KovoIncluirNota(Conexao: TKovoConnection; const Nota: TKovoNota): Integer;
function KovoIncluirItem(Conexao: TKovoConnection; IdNota: Integer;
  const Item: TKovoItemNota): Boolean;
function KovoIncluirParcela(Conexao: TKovoConnection; IdNota, Parcela: Integer;
  Vencimento: TDateTime; Valor: Double): Boolean;
function KovoIncluirCupom(Conexao: TKovoConnection; IdNota, Coo, IdImpressora: Integer): Boolean;
function KovoCfopVendas(const TipoEmpresa, UfOrigem, UfDestino, SitTrib,
  NaoContribuinte: TKovoText; const Sufixo1: TKovoText = '';
  const Sufixo2: TKovoText = ''): AnsiString;

{ The calling thread's last failure of a kovolink call made through the
  functions above: its kind and message, as a string of the program's own
  (converted from Windows-1252 to UTF-8 under Lazarus, to Unicode on
  Delphi 2009 and later; Windows-1252 as it is on older Delphi), as are
  the messages of EKovoLink and EKovoBusy. A host connection's routines
  (KovoSqlConnection) note what their database said with
  KovoNoteHostFailure. }
function KovoLastFailureKind: TKovoFailureKind;
function KovoLastFailureMessage: string;
procedure KovoNoteHostFailure(Kind: TKovoFailureKind; const Message: TKovoText);

{ Switches the trace of the connections opened afterwards to the file
  Caminho (empty: off), bounded by Limite bytes (0: 16 MiB); raises
  EKovoLink when the file cannot be the trace. See kovo_definir_trace. }
procedure KovoDefinirTrace(const Caminho: TKovoText; Limite: Integer = 0);

implementation

{ Unmanaged, so that no thread leaves a string behind. }
const
  MessageCapacity = 1024;

threadvar
  LastKind: TKovoFailureKind;
  LastLength: Integer;
  LastMessage: array[0..MessageCapacity - 1] of AnsiChar;

procedure Remember(Kind: TKovoFailureKind; Text: PAnsiChar; Length: Integer);
begin
  if Length > MessageCapacity then
    Length := MessageCapacity;
  if Length < 0 then
    Length := 0;
  LastKind := Kind;
  LastLength := Length;
  if Length > 0 then
    Move(Text^, LastMessage[0], Length);
end;

procedure KovoNoteHostFailure(Kind: TKovoFailureKind; const Message: TKovoText);
begin
  Remember(Kind, PAnsiChar(Message), Length(Message));
end;

function KovoLastFailureKind: TKovoFailureKind;
begin
  Result := LastKind;
end;

function KovoLastFailureMessage: string;
var
  Text: TKovoText;
begin
  SetString(Text, PAnsiChar(@LastMessage[0]), LastLength);
  Result := string(Text);
end;

procedure BeforeCall;
begin
  Remember(kovoNoFailure, nil, 0);
end;

{ After a failure result: what the host's connection noted (its database's
  own conflict codes), else what the library says of its call. }
procedure AfterFailure;
var
  Text: PAnsiChar;
  Length: Integer;
begin
  if LastKind = kovoNoFailure then
    case kovo_ultima_falha(Text, Length) of
      KovoFalhaOcupado: Remember(kovoBusy, Text, Length);
      KovoFalhaOutra: Remember(kovoOtherFailure, Text, Length);
    else
      Remember(kovoDatabaseError, Text, Length);
    end;
  if LastKind = kovoBusy then
    raise EKovoBusy.Create(KovoLastFailureMessage);
end;

function KovoNota: TKovoNota;
begin
  Finalize(Result);
  FillChar(Result, SizeOf(Result), 0);
end;

function KovoItemNota: TKovoItemNota;
begin
  Finalize(Result);
  FillChar(Result, SizeOf(Result), 0);
end;

function KovoIncluirNota(Conexao: TKovoConnection; const Nota: TKovoNota): Integer;
begin
  BeforeCall;
  Result := kovo_incluir_notas(Conexao, Nota.numero, Nota.modelo, Nota.serie,
    Nota.subserie, Nota.tipo, Nota.lotegeracao, Nota.tipolote,
    Nota.dataemissao, Nota.datasaida, Nota.horasaida, Nota.idnatoper,
    Nota.naturezaoperacao, Nota.formapagamento, Nota.finalidade,
    Nota.tipoemissao, Nota.clifor, Nota.cnpjcpf, Nota.ierg,
    Nota.obsadicionais, Nota.baseicms, Nota.valoricms, Nota.baseicmsst,
    Nota.valoricmsst, Nota.totalprodutos, Nota.totalservicos, Nota.totalfrete,
    Nota.valorseguro, Nota.valordesconto, Nota.vrimportacao, Nota.valoripi,
    Nota.valorpis, Nota.valorcofins, Nota.outrasdesps, Nota.totalnota,
    Nota.baseissqn, Nota.valorissqn, Nota.pissobreserv, Nota.retidopis,
    Nota.retidocofins, Nota.valorcsll, Nota.baseirrf, Nota.valorirrf,
    Nota.baseprevid, Nota.valorprevid, Nota.tipofrete, Nota.cnpjtransp,
    Nota.rgtransp, Nota.placaveiculo, Nota.ufveiculo, Nota.antt,
    Nota.placareb1, Nota.ufreb1, Nota.anttreb1, Nota.placareb2, Nota.ufreb2,
    Nota.anttreb2, Nota.qtdevolumes, Nota.especie, Nota.marca, Nota.numeracao,
    Nota.pesoliq, Nota.pesobruto, Nota.obs1, Nota.obs2, Nota.obs3, Nota.obs4,
    Nota.obs5, Nota.obs6, Nota.obs7, Nota.consumidorfinal, Nota.localembarque,
    Nota.estadolocalemb, Nota.base_pis_st, Nota.valor_pis_st,
    Nota.base_cofins_st, Nota.valor_cofins_st, Nota.movimenta_estoque,
    Nota.basepis, Nota.basecofins, Nota.idvendedor, Nota.coo,
    Nota.idnota_quorbis, Nota.indpres, Nota.basecreditoicms);
  if Result = -1 then
    AfterFailure;
end;

function KovoIncluirItem(Conexao: TKovoConnection; IdNota: Integer;
  const Item: TKovoItemNota): Boolean;
begin
  BeforeCall;
  Result := kovo_incluir_itensnotas(Conexao, IdNota, Item.refvenda,
    Item.descricaoproduto, Item.cfop, Item.um, Item.quantid, Item.valorunit,
    Item.valortot, Item.sittrib, Item.valorbase, Item.aliqicms,
    Item.valoricms, Item.percentred, Item.valorbasest, Item.aliqst,
    Item.valoricmsst, Item.sittribipi, Item.valorbaseipi, Item.aliqipi,
    Item.valoripi, Item.sittribpis, Item.basepis, Item.aliqpis, Item.valorpis,
    Item.sittribcofins, Item.basecofins, Item.aliqcofins, Item.valorcofins,
    Item.infadicionais, Item.precocusto, Item.desconto, Item.piscofins,
    Item.frete, Item.seguro, Item.outras, Item.ipibcicms, Item.aliqsn,
    Item.valorsn, Item.aliqissqn, Item.valorissqn, Item.ipi_unitario,
    Item.quant_selo, Item.cnpj_produtor, Item.valor_pis_st,
    Item.valor_cofins_st, Item.base_pis_st, Item.base_cofins_st,
    Item.aliq_pis_st, Item.aliq_cofins_st, Item.pis_retido,
    Item.cofins_retido, Item.tanque_desc, Item.num_pedido_compra,
    Item.item_pedido_compra);
  if not Result then
    AfterFailure;
end;

function KovoIncluirParcela(Conexao: TKovoConnection; IdNota, Parcela: Integer;
  Vencimento: TDateTime; Valor: Double): Boolean;
begin
  BeforeCall;
  Result := kovo_incluir_contasnotas(Conexao, IdNota, Parcela, Vencimento, Valor);
  if not Result then
    AfterFailure;
end;

function KovoIncluirCupom(Conexao: TKovoConnection; IdNota, Coo, IdImpressora: Integer): Boolean;
begin
  BeforeCall;
  Result := kovo_incluir_cupom(Conexao, IdNota, Coo, IdImpressora);
  if not Result then
    AfterFailure;
end;

procedure KovoDefinirTrace(const Caminho: TKovoText; Limite: Integer = 0);
begin
  BeforeCall;
  if not kovo_definir_trace(Caminho, Limite) then
  begin
    AfterFailure;
    raise EKovoLink.Create(KovoLastFailureMessage);
  end;
end;

function KovoCfopVendas(const TipoEmpresa, UfOrigem, UfDestino, SitTrib,
  NaoContribuinte: TKovoText; const Sufixo1: TKovoText = '';
  const Sufixo2: TKovoText = ''): AnsiString;
begin
  BeforeCall;
  Result := '';
  kovo_retorna_cfop_vendas(TipoEmpresa, nil, UfOrigem, UfDestino, SitTrib,
    NaoContribuinte, Sufixo1, Sufixo2, Result);
end;

{ The host's memory manager for the texts the library makes and frees. }
function KovoGetMem(Size: Integer): Pointer; stdcall;
begin
  GetMem(Result, Size);
end;

procedure KovoFreeMem(P: Pointer); stdcall;
begin
  FreeMem(P);
end;

{ Called by the library for a failure other than a database error, once
  its frames have given back what they borrowed; it must not return. }
procedure KovoRaise(Code: Cardinal; Msg: PAnsiChar; Len: Integer); stdcall;
begin
  Remember(kovoOtherFailure, Msg, Len);
  raise EKovoLink.Create(KovoLastFailureMessage);
end;

initialization
  if not kovo_definir_alocador(KovoGetMem, KovoFreeMem) then
    raise EKovoLink.Create('kovolink: the text allocator was not registered ' +
      '(the library made a text before the unit KovoLink started)');
  if KovoTextHeader <> 8 then
    if not kovo_definir_formato_texto(KovoTextHeader, KovoCodePage) then
      raise EKovoLink.Create('kovolink: the text layout was not taken');
  kovo_definir_excecao(KovoRaise);
end.
