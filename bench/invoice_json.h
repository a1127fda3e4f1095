// Invoices written as the documents of `kovolink registrar` (the JSON of
// docs/json-format.md): every argument by name, amounts and dates as
// numbers with all the digits that give back the same double.
#pragma once

#include <filesystem>
#include <string>

#include "invoice_fixture.h"

namespace kovo::bench {

// One document: the header's arguments, then "itens", "parcelas" and
// "cupons" (the coupon link).
std::string invoice_document(const Invoice& invoice);

// A file of `count` documents, numbered_invoice(0) .. numbered_invoice(count - 1),
// as {"notas": [...]} with one document per line. Throws std::runtime_error
// when it cannot be written.
void write_invoice_file(const std::filesystem::path& path, int count);

}  // namespace kovo::bench
