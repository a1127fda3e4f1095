#include "cli/notices.h"

#include <string_view>

#include "cli/message_text.h"
#include "conversions/windows1252.h"

namespace kovo::cli {
namespace {

// The openings of the library's own lookups, as it writes them.
constexpr std::string_view kSettings = "select parametros_ultimoidnota, parametros_tipoempresa";
constexpr std::string_view kCustomer = "select clientes_id from clientes where";
constexpr std::string_view kCarrier = "select transportadores_id from  transportadores where";
constexpr std::string_view kProduct = "SELECT PRODUTOS_ID FROM PRODUTOS WHERE PRODUTOS_REFVENDA";
static_assert(kSettings[0] == 's' && kCustomer[0] == 's' && kCarrier[0] == 's' && kProduct[0] != 's');

// The Simples Nacional regime, as the library compares it.
constexpr std::string_view kSimplesNacional = "S";

bool starts_with(std::string_view text, std::string_view opening) { return text.substr(0, opening.size()) == opening; }

// Whether a lookup's first row carries an id.
bool found(const Cursor& result, std::string_view column) {
  if (!result.has_row()) return false;
  const int index = result.find_column(column);
  return index >= 0 && result.column_value(index).kind != Value::Kind::Null;
}

std::string shown(std::string_view windows1252) { return shown_text(windows1252_to_utf8(windows1252)); }

}  // namespace

std::unique_ptr<Cursor> NoticeWatch::query(const std::string& sql) {
  std::unique_ptr<Cursor> result = inner().query(sql);
  // The header's lookups are written in lower case, the item's in upper
  // case: one letter tells which openings to compare.
  if (sql.empty()) return result;
  if (sql[0] == 's') {
    if (starts_with(sql, kSettings)) {
      const int index = result->has_row() ? result->find_column("parametros_tipoempresa") : -1;
      regime_ = index >= 0 ? result->column_value(index).text : std::string();
    } else if (starts_with(sql, kCustomer)) {
      customer_found_ = found(*result, "clientes_id");
    } else if (starts_with(sql, kCarrier)) {
      carrier_found_ = found(*result, "transportadores_id");
    }
  } else if (starts_with(sql, kProduct)) {
    products_found_.push_back(found(*result, "PRODUTOS_ID"));
  }
  return result;
}

void NoticeWatch::start_document() {
  customer_found_ = carrier_found_ = true;
  products_found_.clear();
  regime_.clear();
}

std::vector<std::string> NoticeWatch::warnings(const Document& d) const {
  std::vector<std::string> out;
  const NotasArgs& n = d.nota;
  if (!customer_found_ && !n.cnpjcpf.empty()) {
    out.push_back("customer " + shown(n.cnpjcpf) + (n.ierg.empty() ? "" : " with IE/RG " + shown(n.ierg)) +
                  " not found: stored with customer id 0");
  }
  if (!carrier_found_ && !n.cnpjtransp.empty()) {
    out.push_back("carrier " + shown(n.cnpjtransp) + " not found: stored with carrier id 0");
  }
  if (regime_ == kSimplesNacional) {
    if (!n.obs7.empty()) out.push_back("obs7 replaced by the Simples Nacional remark (the company's regime is S)");
    if (!n.obs6.empty() && n.consumidorfinal != "0" && n.basecreditoicms > 0) {
      out.push_back("obs6 replaced by the ICMS credit remark (the company's regime is S)");
    }
  }
  for (std::size_t i = 0; i < d.itens.size(); ++i) {
    const ItensNotasArgs& item = d.itens[i];
    // Named only for a warning: most items have none.
    const auto name = [&] { return "item " + std::to_string(i + 1) + ": "; };
    if (i < products_found_.size() && !products_found_[i] && !item.refvenda.empty()) {
      out.push_back(name() + "product " + shown(item.refvenda) + " not found: stored with product id 0");
    }
    if (item.aliqsn != 0 || item.valorsn != 0) {
      out.push_back(name() + "aliqsn and valorsn are never stored: the Simples Nacional credit comes from the settings");
    }
  }
  return out;
}

}  // namespace kovo::cli
