#include "trace_capture.h"

#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "cli/json.h"
#include "conversions/windows1252.h"

namespace kovo::bench {
namespace {

// How a header's registration opens, as the library writes it.
constexpr std::string_view kSettingsRead = "select parametros_ultimoidnota, parametros_tipoempresa";
constexpr std::string_view kCounterAdvance = "update parametros set parametros_ultimoidnota";

bool opens_with(const LoggedStatement& statement, std::string_view opening) {
  return statement.text.compare(0, opening.size(), opening) == 0;
}

std::optional<LoggedStatement> statement_of(const std::string& line) {
  const json::Value entry = json::parse(line);
  const json::Value* op = entry.find("op");
  const json::Value* sql = entry.find("sql");
  if (op != nullptr && op->text == "error") throw std::runtime_error("the traced run met an error: " + line);
  if (op != nullptr && op->text == "call") return std::nullopt;  // a call's end, no statement
  if (op == nullptr || sql == nullptr || (op->text != "open" && op->text != "execute")) {
    throw std::runtime_error("not a trace line: " + line);
  }
  LoggedStatement statement{op->text == "open", {}};
  if (utf8_to_windows1252(sql->text, statement.text)) {
    throw std::runtime_error("a traced text outside Windows-1252: " + line);
  }
  return statement;
}

}  // namespace

std::vector<Transaction> read_trace(const std::filesystem::path& path, int documents) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path.string());
  std::vector<LoggedStatement> statements;
  for (std::string line; std::getline(file, line);) {
    if (auto statement = statement_of(line)) statements.push_back(std::move(*statement));
  }
  if (documents <= 0 || statements.size() % static_cast<std::size_t>(documents) != 0) {
    throw std::runtime_error(std::to_string(statements.size()) + " traced statements do not divide into " +
                             std::to_string(documents) + " documents");
  }
  const std::size_t each = statements.size() / static_cast<std::size_t>(documents);
  std::vector<Transaction> transactions;
  for (std::size_t at = 0; at < statements.size(); at += each) {
    Transaction transaction(statements.begin() + static_cast<std::ptrdiff_t>(at),
                            statements.begin() + static_cast<std::ptrdiff_t>(at + each));
    if (each < 2 || !opens_with(transaction[0], kSettingsRead) || !opens_with(transaction[1], kCounterAdvance)) {
      throw std::runtime_error("traced document " + std::to_string(transactions.size() + 1) +
                               " does not open as a header does");
    }
    transactions.push_back(std::move(transaction));
  }
  return transactions;
}

}  // namespace kovo::bench
