# Writes COUNT sales documents (awk -v count=N -v seed=S) whose amounts,
# rates and times lead the literal forms into the cases where extended and
# double arithmetic part: halves at the second decimal (2.675, 1.005),
# values with 15 to 17 significant digits, products that land next to a
# half, tiny and huge magnitudes, times a fraction of a millisecond from a
# second or from midnight. The same file is registered by every build.
function pick(list,    n, parts) { n = split(list, parts, " "); return parts[int(rand() * n) + 1] }
function digits(n,    s, i) { s = ""; for (i = 0; i < n; i++) s = s int(rand() * 10); return s }
# An amount of one of the awkward kinds.
function amount(    kind, whole) {
  kind = int(rand() * 8)
  whole = int(rand() * 100000)
  if (kind == 0) return whole "." digits(2) "5"                      # a half at the 2nd decimal
  if (kind == 1) return pick("1.005 2.675 8.345 0.125 1.115 4.035 10.075 0.285 1.255 33.335")
  if (kind == 2) return digits(1) "." digits(16)                     # 17 significant digits
  if (kind == 3) return whole "." digits(2)                          # an ordinary price
  if (kind == 4) return whole "." digits(2) "4999999999"             # just below a half
  if (kind == 5) return "0.000" digits(3) "5"                        # below the fixed notation
  if (kind == 6) return (1 + int(rand() * 9)) digits(15) "." digits(1)  # beyond 15 digits
  return "-" whole "." digits(2) "5"                                 # a negative half
}
function quantity() { return pick("1 3 7 0.333 1.5 2.675 12.345 0.07 19.99") }
# A day count with a time that sits a fraction of a millisecond off.
function moment(    day, ms) {
  day = 45000 + int(rand() * 2000)
  ms = int(rand() * 86400000)
  return day + (ms + pick("0 0.4999 0.5 0.5001 0.9996 -0.0004")) / 86400000
}
BEGIN {
  srand(seed)
  printf "{\"notas\": [\n"
  for (d = 1; d <= count; d++) {
    printf "%s{\"numero\": %d, \"modelo\": \"55\", \"serie\": \"1\", \"tipo\": \"1\",", (d > 1 ? ",\n" : ""), d
    printf " \"dataemissao\": %.17g, \"datasaida\": %.17g, \"horasaida\": %.17g,", moment(), moment(), moment()
    printf " \"clifor\": \"C\", \"cnpjcpf\": \"%s\", \"consumidorfinal\": \"1\",", digits(14)
    printf " \"baseicms\": %s, \"valoricms\": %s, \"totalprodutos\": %s,", amount(), amount(), amount()
    printf " \"totalfrete\": %s, \"valordesconto\": %s, \"totalnota\": %s,", amount(), amount(), amount()
    printf " \"pesoliq\": %s, \"pesobruto\": %s, \"basecreditoicms\": %s,", amount(), amount(), amount()
    printf " \"movimenta_estoque\": \"S\", \"indpres\": 1, \"coo\": %d,", (rand() < 0.3 ? 1 + int(rand() * 9999) : 0)
    printf " \"itens\": ["
    items = 1 + int(rand() * 3)
    for (i = 1; i <= items; i++) {
      printf "%s{\"refvenda\": \"R%d\", \"cfop\": \"5102\", \"um\": \"UN\",", (i > 1 ? ", " : ""), i
      printf " \"quantid\": %s, \"valorunit\": %s, \"valortot\": %s,", quantity(), amount(), amount()
      printf " \"sittrib\": \"%s\", \"sittribpis\": \"%s\", \"sittribcofins\": \"01\",", pick("101 102 00"), pick("01 01 49")
      printf " \"valorbase\": %s, \"aliqicms\": %s, \"desconto\": %s, \"frete\": %s}", amount(), pick("18 12 7 4.5 17.5"), amount(), amount()
    }
    printf "], \"parcelas\": [{\"parcela\": 1, \"datavc\": %.17g, \"valor\": %s}]}", moment(), amount()
  }
  printf "\n]}\n"
}
