// The documents of a run, read once from their file and kept as the
// operations' arguments: the first reading checks the whole file, converts
// each document and keeps it here; the registrations take them back from
// here, so that what is registered is exactly what was checked and no
// document is read from JSON twice. A document the file got wrong is kept
// as its error, in its place.
//
// Each document is kept as a compact record (only the values it sets), in
// memory up to a share and past it in an anonymous temporary file
// (byte_spool.h): memory follows the largest document, not the file.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "cli/byte_spool.h"
#include "cli/documents.h"

namespace kovo::cli {

class DocumentSpool {
 public:
  // `name` is for messages ("the documents of notas.json").
  explicit DocumentSpool(std::string name, std::size_t in_memory = ByteSpool::kInMemory);
  ~DocumentSpool();

  // Keeps `document`, or, for one that is none, its error with the
  // position and line it was read at. Only before rewind().
  void add(const Document& document);
  void add_refused(std::int64_t position, std::int64_t line, const DocumentError& error);
  // Keeps the next document of `stream`, read straight into its record,
  // or its error; false at the end of the list. The stream's file errors
  // pass through.
  bool add_next(DocumentStream& stream, std::int64_t position);

  // Back to the first document kept.
  void rewind();

  // The next document kept into `document` (its position and line as
  // read), and for a refused one its error into `refused`; false after the
  // last. Throws std::runtime_error when the kept copy cannot be read.
  bool next(Document& document, std::optional<DocumentError>& refused);

 private:
  static constexpr std::size_t kKeptRoom = 1u << 20;

  class RecordWriter;

  // Appends the writer's record.
  void keep_written();
  // Appends record_, its size filled in.
  void keep_record();

  ByteSpool bytes_;
  std::unique_ptr<RecordWriter> writer_;
  std::string record_;  // the one being written, its room reused
};

}  // namespace kovo::cli
