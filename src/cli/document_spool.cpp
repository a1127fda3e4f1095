#include "cli/document_spool.h"

#include "cli/args_record.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace kovo::cli {
namespace {

using namespace args_record;

// A record: its size (8 bytes), then the position and line (8 bytes each),
// a mark (refused or not); a refused document's detail text; otherwise the
// header, then the items, instalments and coupon links, each list its
// count (4 bytes) and its structs, each in its kept form (args_record.h).
constexpr std::uint8_t kDocument = 0;
constexpr std::uint8_t kRefused = 1;

}  // namespace

// Writes a document's record as its values come: the header's and each
// list's apart, since a file may give the lists before the header's
// fields, joined at the end.
class DocumentSpool::RecordWriter final : public DocumentSink {
 public:
  void begin(std::int64_t position, std::int64_t line) override {
    position_ = position;
    line_ = line;
    header_.clear();
    for (List& list : lists_) {
      list.bytes.clear();
      list.count = 0;
    }
  }
  void begin_element(Part part) override { list(part).count += 1; }
  void end_element(Part part) override { list(part).bytes += static_cast<char>(kEnd); }
  void value(Part part, int field, std::int32_t number) override { put(part, field, number); }
  void value(Part part, int field, double number) override { put(part, field, number); }
  void value(Part part, int field, std::string_view text) override { put(part, field, text); }

  std::int64_t position() const { return position_; }
  std::int64_t line() const { return line_; }

  // The whole record, its size first, appended to `out` piece by piece.
  void write_to(ByteSpool& out) const {
    std::uint64_t size = sizeof position_ + sizeof line_ + 1 + header_.size() + 1;
    for (const List& list : lists_) size += sizeof list.count + list.bytes.size();
    std::string head;
    put_number(head, size);
    put_number(head, position_);
    put_number(head, line_);
    head += static_cast<char>(kDocument);
    out.append(head.data(), head.size());
    out.append(header_.data(), header_.size());
    const char end = static_cast<char>(kEnd);
    out.append(&end, 1);
    for (const List& list : lists_) {
      out.append(reinterpret_cast<const char*>(&list.count), sizeof list.count);
      out.append(list.bytes.data(), list.bytes.size());
    }
  }

  // The room of one large document is not held for the rest of the run.
  void release_large() {
    if (header_.capacity() > kKeptRoom) std::string().swap(header_);
    for (List& list : lists_) {
      if (list.bytes.capacity() > kKeptRoom) std::string().swap(list.bytes);
    }
  }

 private:
  struct List {
    std::string bytes;
    std::uint32_t count = 0;
  };

  List& list(Part part) { return lists_[static_cast<std::size_t>(part) - 1]; }

  template <typename Value>
  void put(Part part, int field, Value value) {
    put_field(part == Part::nota ? header_ : list(part).bytes, static_cast<std::uint8_t>(field), value);
  }

  std::int64_t position_ = 0;
  std::int64_t line_ = 0;
  std::string header_;
  List lists_[3];  // items, instalments, coupon links
};

namespace {

using Part = DocumentSink::Part;

#define KOVO_PUT_NOTAS(kind, name) sink.value(Part::nota, notas_field::name, args.name);
#define KOVO_PUT_ITEM(kind, name) sink.value(Part::item, item_field::name, args.name);
#define KOVO_PUT_PARCELA(kind, name) sink.value(Part::parcela, parcela_field::name, args.name);
#define KOVO_PUT_CUPOM(kind, name) sink.value(Part::cupom, cupom_field::name, args.name);
void put_struct(DocumentSink& sink, const NotasArgs& args) { KOVO_NOTAS_ARGS(KOVO_PUT_NOTAS) }
void put_struct(DocumentSink& sink, const ItensNotasArgs& args) { KOVO_ITENSNOTAS_ARGS(KOVO_PUT_ITEM) }
void put_struct(DocumentSink& sink, const ContasNotasArgs& args) { KOVO_CONTASNOTAS_ARGS(KOVO_PUT_PARCELA) }
void put_struct(DocumentSink& sink, const CupomArgs& args) { KOVO_CUPOM_ARGS(KOVO_PUT_CUPOM) }
#undef KOVO_PUT_NOTAS
#undef KOVO_PUT_ITEM
#undef KOVO_PUT_PARCELA
#undef KOVO_PUT_CUPOM

template <typename List>
void put_list(DocumentSink& sink, Part part, const List& list) {
  for (const auto& args : list) {
    sink.begin_element(part);
    put_struct(sink, args);
    sink.end_element(part);
  }
}

}  // namespace

DocumentSpool::DocumentSpool(std::string name, std::size_t in_memory)
    : bytes_(std::move(name), in_memory), writer_(std::make_unique<RecordWriter>()) {}

DocumentSpool::~DocumentSpool() = default;

void DocumentSpool::add(const Document& document) {
  RecordWriter& writer = *writer_;
  writer.begin(document.position, document.line);
  put_struct(writer, document.nota);
  put_list(writer, Part::item, document.itens);
  put_list(writer, Part::parcela, document.parcelas);
  put_list(writer, Part::cupom, document.cupons);
  keep_written();
}

bool DocumentSpool::add_next(DocumentStream& stream, std::int64_t position) {
  RecordWriter& writer = *writer_;
  try {
    if (!stream.next(writer, position)) return false;
  } catch (const DocumentError& error) {
    add_refused(writer.position(), writer.line(), error);
    return true;
  }
  keep_written();
  return true;
}

void DocumentSpool::keep_written() {
  writer_->write_to(bytes_);
  writer_->release_large();
}

void DocumentSpool::keep_record() {
  const std::uint64_t size = record_.size() - sizeof(std::uint64_t);
  std::memcpy(record_.data(), &size, sizeof size);
  bytes_.append(record_.data(), record_.size());
  // The room of one large document is not held for the rest of the run.
  if (record_.capacity() > kKeptRoom) std::string().swap(record_);
}

void DocumentSpool::add_refused(std::int64_t position, std::int64_t line, const DocumentError& error) {
  record_.clear();
  put_number(record_, std::uint64_t{0});
  put_number(record_, position);
  put_number(record_, line);
  record_ += static_cast<char>(kRefused);
  put_value(record_, std::string_view(error.detail()));
  keep_record();
}

void DocumentSpool::rewind() { bytes_.rewind(); }

bool DocumentSpool::next(Document& document, std::optional<DocumentError>& refused) {
  std::uint64_t size = 0;
  const std::size_t got = bytes_.read(reinterpret_cast<char*>(&size), sizeof size);
  if (got == 0) return false;
  if (got != sizeof size) throw std::runtime_error("a kept document is damaged");
  // The document's texts view its record, which it owns.
  document = Document();
  refused.reset();
  char* record = document.texts.room(static_cast<std::size_t>(size));
  if (bytes_.read(record, static_cast<std::size_t>(size)) != size) {
    throw std::runtime_error("a kept document is damaged");
  }
  const std::string_view bytes(record, static_cast<std::size_t>(size));
  Reader in(bytes);
  document.position = in.number<std::int64_t>();
  document.line = in.number<std::int64_t>();
  if (in.number<std::uint8_t>() == kRefused) {
    refused.emplace(document.position, document.line, std::string(in.text()));
    document.texts.clear();
    return true;
  }
  in.args(document.nota);
  // The items stay in their kept form, viewed in the record.
  const auto items = in.number<std::uint32_t>();
  const std::size_t at = in.offset();
  in = Reader(bytes.substr(at + document.itens.view(bytes.substr(at), items)));
  for (auto count = in.number<std::uint32_t>(); count > 0; --count) in.args(document.parcelas.emplace_back());
  for (auto count = in.number<std::uint32_t>(); count > 0; --count) in.args(document.cupons.emplace_back());
  if (!in.at_end()) throw std::runtime_error("a kept document is damaged");
  return true;
}

}  // namespace kovo::cli
