#include "invoice_json.h"

#include <charconv>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "trace/tracing_connection.h"

namespace kovo::bench {
namespace {

void put_number(std::string& out, double value) {
  char digits[32];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  if (ec != std::errc()) throw std::runtime_error("cannot write an amount");
  out.append(digits, end);
}

void put_key(std::string& out, bool& first, const char* name) {
  if (!first) out += ", ";
  first = false;
  out += '"';
  out += name;
  out += "\": ";
}

void put(std::string& out, bool& first, const char* name, std::int32_t value) {
  put_key(out, first, name);
  out += std::to_string(value);
}
void put(std::string& out, bool& first, const char* name, double value) {
  put_key(out, first, name);
  put_number(out, value);
}
void put(std::string& out, bool& first, const char* name, std::string_view windows1252) {
  put_key(out, first, name);
  out += json_string(windows1252);
}

// idnota never appears in a file: the header's registration gives it.
#define KOVO_JSON_MEMBER(kind, name) \
  if (std::string_view(#name) != "idnota") put(out, first, #name, args.name);

template <typename Args>
void put_object(std::string& out, const Args& args);

template <>
void put_object(std::string& out, const NotasArgs& args) {
  bool first = true;
  KOVO_NOTAS_ARGS(KOVO_JSON_MEMBER)
}
template <>
void put_object(std::string& out, const ItensNotasArgs& args) {
  bool first = true;
  out += '{';
  KOVO_ITENSNOTAS_ARGS(KOVO_JSON_MEMBER)
  out += '}';
}
template <>
void put_object(std::string& out, const ContasNotasArgs& args) {
  bool first = true;
  out += '{';
  KOVO_CONTASNOTAS_ARGS(KOVO_JSON_MEMBER)
  out += '}';
}
template <>
void put_object(std::string& out, const CupomArgs& args) {
  bool first = true;
  out += '{';
  KOVO_CUPOM_ARGS(KOVO_JSON_MEMBER)
  out += '}';
}

#undef KOVO_JSON_MEMBER

template <typename Args>
void put_list(std::string& out, const char* name, const std::vector<Args>& list) {
  out += ", \"";
  out += name;
  out += "\": [";
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += ", ";
    put_object(out, list[i]);
  }
  out += ']';
}

}  // namespace

std::string invoice_document(const Invoice& invoice) {
  std::string out = "{";
  put_object(out, invoice.header);
  put_list(out, "itens", invoice.items);
  put_list(out, "parcelas", invoice.instalments);
  put_list(out, "cupons", std::vector<CupomArgs>{invoice.coupon});
  out += '}';
  return out;
}

void write_invoice_file(const std::filesystem::path& path, int count) {
  std::ofstream file(path, std::ios::binary);
  file << "{\"notas\": [\n";
  for (int n = 0; n < count; ++n) file << invoice_document(numbered_invoice(n)) << (n + 1 < count ? ",\n" : "\n");
  file << "]}\n";
  file.close();
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace kovo::bench
