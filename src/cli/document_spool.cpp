#include "cli/document_spool.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace kovo::cli {
namespace {

// A record: its size (8 bytes), then the position and line (8 bytes each),
// a mark (refused or not); a refused document's detail text; otherwise the
// header, then the items, instalments and coupon links, each list its
// count (4 bytes) and its structs. A struct is the values it sets, each its
// field's number (1 byte) and value (4 bytes for an integer, 8 for an
// amount or a date, a text its length in 4 bytes and its bytes), and
// kEnd. The record never leaves the machine, so numbers are in its order.
constexpr std::uint8_t kEnd = 0xFF;
constexpr std::uint8_t kDocument = 0;
constexpr std::uint8_t kRefused = 1;

// Each struct's field numbers, in the order of kovolink_args.h.
#define KOVO_FIELD_NUMBER(kind, name) name,
namespace notas_field {
enum : std::uint8_t { KOVO_NOTAS_ARGS(KOVO_FIELD_NUMBER) count };
}
namespace item_field {
enum : std::uint8_t { KOVO_ITENSNOTAS_ARGS(KOVO_FIELD_NUMBER) count };
}
namespace parcela_field {
enum : std::uint8_t { KOVO_CONTASNOTAS_ARGS(KOVO_FIELD_NUMBER) count };
}
namespace cupom_field {
enum : std::uint8_t { KOVO_CUPOM_ARGS(KOVO_FIELD_NUMBER) count };
}
#undef KOVO_FIELD_NUMBER
static_assert(notas_field::count < kEnd && item_field::count < kEnd);

// Whether a value differs from an empty struct's: -0.0 is kept.
bool is_set(std::int32_t value) { return value != 0; }
bool is_set(double value) { return std::bit_cast<std::uint64_t>(value) != 0; }
bool is_set(std::string_view value) { return !value.empty(); }

template <typename Number>
void put_number(std::string& out, Number value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void put_value(std::string& out, std::int32_t value) { put_number(out, value); }
void put_value(std::string& out, double value) { put_number(out, value); }
void put_value(std::string& out, std::string_view text) {
  put_number(out, static_cast<std::uint32_t>(text.size()));
  out.append(text);
}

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

  void put(Part part, int field, auto value) {
    if (!is_set(value)) return;
    std::string& out = part == Part::nota ? header_ : list(part).bytes;
    out += static_cast<char>(field);
    put_value(out, value);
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

// Reads a record back; its texts are views into the record itself.
class RecordReader {
 public:
  explicit RecordReader(std::string_view record) : record_(record) {}

  template <typename Number>
  Number number() {
    Number value;
    std::memcpy(&value, take(sizeof value).data(), sizeof value);
    return value;
  }

  std::string_view text() { return take(number<std::uint32_t>()); }

  void take_value(std::int32_t& out) { out = number<std::int32_t>(); }
  void take_value(double& out) { out = number<double>(); }
  void take_value(std::string_view& out) { out = text(); }

  // A struct's values, up to kEnd.
  template <typename Args>
  Args args() {
    Args args{};
    for (auto field = number<std::uint8_t>(); field != kEnd; field = number<std::uint8_t>()) take_field(args, field);
    return args;
  }

  bool at_end() const { return pos_ == record_.size(); }

 private:
  std::string_view take(std::size_t size) {
    if (record_.size() - pos_ < size) broken();
    const std::string_view part = record_.substr(pos_, size);
    pos_ += size;
    return part;
  }
  [[noreturn]] static void broken() { throw std::runtime_error("a kept document is damaged"); }

#define KOVO_TAKE_NOTAS(kind, name) case notas_field::name: take_value(args.name); return;
#define KOVO_TAKE_ITEM(kind, name) case item_field::name: take_value(args.name); return;
#define KOVO_TAKE_PARCELA(kind, name) case parcela_field::name: take_value(args.name); return;
#define KOVO_TAKE_CUPOM(kind, name) case cupom_field::name: take_value(args.name); return;
  void take_field(NotasArgs& args, std::uint8_t field) {
    switch (field) { KOVO_NOTAS_ARGS(KOVO_TAKE_NOTAS) }
    broken();
  }
  void take_field(ItensNotasArgs& args, std::uint8_t field) {
    switch (field) { KOVO_ITENSNOTAS_ARGS(KOVO_TAKE_ITEM) }
    broken();
  }
  void take_field(ContasNotasArgs& args, std::uint8_t field) {
    switch (field) { KOVO_CONTASNOTAS_ARGS(KOVO_TAKE_PARCELA) }
    broken();
  }
  void take_field(CupomArgs& args, std::uint8_t field) {
    switch (field) { KOVO_CUPOM_ARGS(KOVO_TAKE_CUPOM) }
    broken();
  }
#undef KOVO_TAKE_NOTAS
#undef KOVO_TAKE_ITEM
#undef KOVO_TAKE_PARCELA
#undef KOVO_TAKE_CUPOM

  std::string_view record_;
  std::size_t pos_ = 0;
};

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
  RecordReader in(std::string_view(record, static_cast<std::size_t>(size)));
  document.position = in.number<std::int64_t>();
  document.line = in.number<std::int64_t>();
  if (in.number<std::uint8_t>() == kRefused) {
    refused.emplace(document.position, document.line, std::string(in.text()));
    document.texts.clear();
    return true;
  }
  document.nota = in.args<NotasArgs>();
  for (auto count = in.number<std::uint32_t>(); count > 0; --count) document.itens.push_back(in.args<ItensNotasArgs>());
  for (auto count = in.number<std::uint32_t>(); count > 0; --count) {
    document.parcelas.push_back(in.args<ContasNotasArgs>());
  }
  for (auto count = in.number<std::uint32_t>(); count > 0; --count) document.cupons.push_back(in.args<CupomArgs>());
  if (!in.at_end()) throw std::runtime_error("a kept document is damaged");
  return true;
}

}  // namespace kovo::cli
