// What a registered document asked for that the database did not get as
// the user may believe: a customer, carrier or product it names that the
// lookups did not find (the row holds id 0), and values the library never
// stores or replaces (an item's aliqsn and valorsn; obs6 and obs7 under
// Simples Nacional). Seen by watching the lookups' results on their way
// to the library.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/documents.h"
#include "sql/connection.h"

namespace kovo::cli {

class NoticeWatch final : public ForwardingConnection {
 public:
  using ForwardingConnection::ForwardingConnection;

  std::unique_ptr<Cursor> query(const std::string& sql) override;

  // Forgets what the previous document's lookups found.
  void start_document();

  // The warnings about `document`, registered since start_document(), in
  // UTF-8 with the document's texts quoted for a terminal.
  std::vector<std::string> warnings(const Document& document) const;

 private:
  bool customer_found_ = true;
  bool carrier_found_ = true;
  std::vector<bool> products_found_;  // one per item, in order
  std::string regime_;                // PARAMETROS_TIPOEMPRESA as the header read it
};

}  // namespace kovo::cli
