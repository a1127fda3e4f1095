// Files that a run makes and may therefore remove: a database is built
// under a temporary name beside its target and moved into place only when
// complete, without ever replacing what another run put there meanwhile.
#pragma once

#include <stdexcept>
#include <string>

namespace kovo::cli {

// The target of a move is taken (by another run, or was all along).
class AlreadyExists : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A name beside `path`, in the same folder and so on the same file system,
// that no other run uses: ".NAME.kovolink-init-PID-RANDOM". Not created.
std::string temporary_name_beside(const std::string& path);

// Creates `path` as a new empty file; false when anything is already
// there. Throws std::runtime_error when it cannot be made at all.
bool create_new_file(const std::string& path);

// Moves the file `from` to `to` unless `to` exists (AlreadyExists), in one
// step of the file system, then makes the move durable. Throws
// std::runtime_error for any other failure; `from` is then still there.
void move_without_replacing(const std::string& from, const std::string& to);

}  // namespace kovo::cli
