/*
 * Turns the database library's exceptions into the program's own error values. The text is cut
 * down to the server's first line, and the SQLSTATE alone decides which identity the error
 * carries, if any. Callers can therefore test the identity and leave the wording to people.
 */
#include "db/server_fault.h"

#include <string>
#include <string_view>

#include "util/text.h"

namespace db {
namespace {
namespace server_fault_cc {

// "ERROR: relation "x" does not exist" of the server's text.
std::string FirstLine(const std::exception& e) {
  std::string_view text = util::TrimSpace(e.what());
  size_t newline = text.find('\n');
  // The second trim drops blanks or a carriage return left before the newline.
  if (newline != std::string_view::npos) text = util::TrimSpace(text.substr(0, newline));
  return util::ReplaceAll(text, "ERROR:  ", "ERROR: ");
}

std::string SQLErrorText(const pqxx::sql_error& e) {
  std::string out = FirstLine(e);
  if (!e.sqlstate().empty()) out += " (SQLSTATE " + e.sqlstate() + ")";
  return out;
}

// The first match wins: 57P01 is a lost connection, while 57014 misses the 57P prefix and falls to
// the second test.
const util::ErrorId* IdentityOf(std::string_view state) {
  if (state.starts_with("57P") || state.starts_with("08")) return &kErrConnectionBroken;
  if (state == "57014" || state == "25006" || state.starts_with("53") || state == "40001" || state == "40P01") {
    return &kErrServerCannotServe;
  }
  return nullptr;
}

}  // namespace server_fault_cc
}  // namespace

util::Error ErrorOfSQL(const pqxx::sql_error& e) {
  const util::ErrorId* id = server_fault_cc::IdentityOf(e.sqlstate());
  return id == nullptr ? util::Error(server_fault_cc::SQLErrorText(e))
                       : util::Error(server_fault_cc::SQLErrorText(e), *id);
}

util::Error ErrorOfRollback(const pqxx::transaction_rollback& e) {
  return util::Error(server_fault_cc::FirstLine(e), kErrServerCannotServe);
}

}  // namespace db
