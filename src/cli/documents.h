// The tool's document file: JSON documents read into the operations'
// argument structs.
//
// A file is an array of documents, or an object whose one key `notas` holds
// that array. A document is an object keyed by the header's argument names,
// plus `itens`, `parcelas` and `cupons`: arrays of objects keyed by the
// item's, the instalment's and the coupon link's argument names, without
// `idnota` (the header's new id fills it). A missing key, or null, is the
// empty text or zero.
#pragma once

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "args.h"
#include "cli/item_list.h"
#include "cli/json.h"
#include "cli/text_store.h"

namespace kovo {

struct Document {
  Document() = default;
  Document(Document&&) = default;
  Document& operator=(Document&&) = default;
  // A copy would view the original's texts.
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  std::int64_t position = 0;  // from 1, in file order
  std::int64_t line = 0;      // where the document starts in the file
  NotasArgs nota;
  // Deques: a long list grows without copying what it holds.
  ItemList itens;
  std::deque<ContasNotasArgs> parcelas;
  std::deque<CupomArgs> cupons;
  // Owns the Windows-1252 texts that the argument structs view.
  TextStore texts;
};

// What is wrong with one document: "document 3 (line 57): item 2, key
// \"quantid\": expects a number, got a text". detail() is the part after
// the document's name.
class DocumentError : public std::runtime_error {
 public:
  DocumentError(std::int64_t position, std::int64_t line, const std::string& detail)
      : std::runtime_error("document " + std::to_string(position) + " (line " + std::to_string(line) +
                           "): " + detail),
        detail_(detail) {}
  const std::string& detail() const { return detail_; }

 private:
  std::string detail_;
};

// What is wrong with the file as a whole (nothing of it is registered).
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What DocumentStream reads from a document, handed over value by value.
class DocumentSink {
 public:
  enum class Part : std::uint8_t { nota, item, parcela, cupom };

  virtual ~DocumentSink() = default;
  // A document begins at `line` of the file; `position` counts from 1.
  virtual void begin(std::int64_t position, std::int64_t line) = 0;
  // An item, instalment or coupon link begins or ends: the values between
  // are its own.
  virtual void begin_element(Part part) = 0;
  virtual void end_element(Part part) = 0;
  // The value of the field numbered `field` (in the order of the part's
  // arguments) of the header, or of the element begun. A text is
  // Windows-1252, and its view ends with the call. A field given as null
  // is not handed over.
  virtual void value(Part part, int field, std::int32_t number) = 0;
  virtual void value(Part part, int field, double number) = 0;
  virtual void value(Part part, int field, std::string_view text) = 0;
};

// The most a document may take in the file. A larger one makes the file
// unusable (FileError, nothing registered): a document is held in memory,
// about its size again, while it is registered.
inline constexpr std::int64_t kMaxDocumentBytes = std::int64_t{64} << 20;

// The documents of a file read one at a time, so that only one is held at
// once.
class DocumentStream {
 public:
  // Reads the file's opening. Throws FileError when the top level is
  // neither an array nor an object with a `notas` array, json::ParseError
  // for bad syntax.
  explicit DocumentStream(json::Input& input, std::int64_t max_document_bytes = kMaxDocumentBytes);

  // The next document, still as JSON; false once the list has ended and
  // the rest of the file has been checked (a FileError or json::ParseError
  // otherwise).
  bool next(json::Value& document);

  // The next document checked and passed over, nothing of it kept; a
  // FileError when it is larger than kMaxDocumentBytes.
  bool skip();

  // The next document read straight into its argument structs, an item,
  // instalment or coupon link at a time, so that no JSON tree of it is
  // ever held; a DocumentError (after the whole document has been read)
  // when it does not make a document. `position` counts from 1. A
  // FileError, as soon as it shows, when it is larger than
  // kMaxDocumentBytes.
  bool next(Document& document, std::int64_t position);
  // The same into `sink`: a DocumentError after the whole document has
  // been read, whatever the sink was given until its fault.
  bool next(DocumentSink& sink, std::int64_t position);

 private:
  // Before a document: false at the end of the list.
  bool before_document();
  void finish();
  // The document just begun at `line` takes `size` bytes, too many.
  [[noreturn]] void refuse_oversized(std::int64_t line, const std::string& size) const;

  json::Reader reader_;
  // The keys of a document's header and of the item, instalment or coupon
  // link being read, kept from document to document.
  json::KeySet header_keys_;
  json::KeySet element_keys_;
  std::int64_t max_document_bytes_;
  bool in_object_ = false;  // the list is the value of `notas`
  bool ended_ = false;
  std::int64_t count_ = 0;
};

// Reads one document (`position` counts from 1). Throws DocumentError.
Document read_document(const json::Value& value, std::int64_t position);

// Converts a UTF-8 text to the library's Windows-1252 bytes; throws
// std::invalid_argument naming the first character that has no byte.
std::string to_windows1252(std::string_view utf8);

}  // namespace kovo
