unit HostTexts;

{ Texts that a host's own connection must store exactly as the library's
  own does: line breaks of every kind (CR LF, a lone CR, a lone LF, LF CR,
  at the start and at the end), a tab, and every byte from 1 to 255. The
  test hosts register one invoice with them on each connection and compare
  what was stored, reading it back with expressions of the engine (no text
  with a line break goes through the host's own statements). }

{$MODE DELPHI}

interface

uses
  SysUtils, KovoLink;

type
  { The first column of the first row of a query on the host's connection,
    as text. }
  TFirstValue = function(const Sql: string): string;
  TCheck = procedure(Condition: Boolean; const What: string);

{ The header and the item with the texts. }
function TextsHeader(Numero: Integer): TKovoNota;
function TextsItem: TKovoItemNota;

{ Compares the texts of the invoices HostId and LibraryId (and of their
  items) with each other and with what was given. LengthOf and HexOf are
  the engine's expressions for a column's length in bytes and its bytes in
  hexadecimal, with %s for the column; HexOf may be empty where the engine
  has none (the comparison with the library's row and the length remain). }
procedure CheckTexts(HostId, LibraryId: Integer; const LengthOf, HexOf: string;
  FirstValue: TFirstValue; Check: TCheck);

implementation

function EveryByte: TKovoText;
var
  I: Integer;
begin
  SetLength(Result, 255);
  for I := 1 to 255 do
    Result[I] := AnsiChar(I);
end;

type
  TStoredText = record
    Table, Column: string;
    Text: TKovoText;
  end;
  TStoredTexts = array of TStoredText;

function StoredTexts: TStoredTexts;

  procedure Add(const Table, Column: string; const Text: TKovoText);
  var
    N: Integer;
  begin
    N := Length(Result);
    SetLength(Result, N + 1);
    Result[N].Table := Table;
    Result[N].Column := Column;
    Result[N].Text := Text;
  end;

begin
  Result := nil;
  Add('NOTAS', 'NOTAS_OBSADICIONAIS', EveryByte);
  Add('NOTAS', 'NOTAS_OBS1', 'Linha 1'#13#10'Linha 2'#13'Linha 3'#10'Linha 4');
  Add('NOTAS', 'NOTAS_OBS2', #13#10);
  Add('NOTAS', 'NOTAS_OBS3', #13'A'#10);
  Add('NOTAS', 'NOTAS_OBS4', #10#13'B'#9'C'#13#10#13#10);
  Add('NOTAS', 'NOTAS_OBS5', #13);
  Add('ITENSNOTAS', 'ITENSNOTAS_DESCRICAOPRODUTO', 'CAFE'#13#10'TORRADO'#9'500G'#13);
end;

function TextsHeader(Numero: Integer): TKovoNota;
var
  Texts: TStoredTexts;
begin
  Texts := StoredTexts;
  Result := KovoNota;
  Result.numero := Numero;
  Result.modelo := '55';
  Result.dataemissao := EncodeDate(2024, 3, 7);
  Result.datasaida := EncodeDate(2024, 3, 27);
  Result.totalnota := 10;
  Result.obsadicionais := Texts[0].Text;
  Result.obs1 := Texts[1].Text;
  Result.obs2 := Texts[2].Text;
  Result.obs3 := Texts[3].Text;
  Result.obs4 := Texts[4].Text;
  Result.obs5 := Texts[5].Text;
end;

function TextsItem: TKovoItemNota;
begin
  Result := KovoItemNota;
  Result.refvenda := 'CAFE-500';
  Result.descricaoproduto := StoredTexts[6].Text;
  Result.cfop := '5102';
end;

function Hex(const Text: TKovoText): string;
var
  I: Integer;
begin
  Result := '';
  for I := 1 to Length(Text) do
    Result := Result + IntToHex(Ord(Text[I]), 2);
end;

procedure CheckTexts(HostId, LibraryId: Integer; const LengthOf, HexOf: string;
  FirstValue: TFirstValue; Check: TCheck);
var
  Stored: TStoredText;
  Key, Where, Step: string;
begin
  for Stored in StoredTexts do
  begin
    if Stored.Table = 'NOTAS' then Key := 'NOTAS_ID' else Key := 'ITENSNOTAS_IDNOTA';
    Where := Format(' WHERE A.%s = %d', [Key, HostId]);
    Step := Stored.Column + ' (' + Hex(Stored.Text) + ')';
    Check(FirstValue(Format('SELECT COUNT(*) FROM %0:s A, %0:s B', [Stored.Table]) + Where +
      Format(' AND B.%0:s = %1:d AND A.%2:s = B.%2:s', [Key, LibraryId, Stored.Column])) = '1',
      Step + ': not stored as on the library''s connection');
    Check(FirstValue('SELECT ' + Format(LengthOf, ['A.' + Stored.Column]) + ' FROM ' +
      Stored.Table + ' A' + Where) = IntToStr(Length(Stored.Text)),
      Step + ': stored with another length');
    if HexOf <> '' then
      Check(UpperCase(FirstValue('SELECT ' + Format(HexOf, ['A.' + Stored.Column]) + ' FROM ' +
        Stored.Table + ' A' + Where)) = Hex(Stored.Text), Step + ': stored as other bytes');
  end;
end;

end.
