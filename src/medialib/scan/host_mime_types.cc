/*
 * Reads the host's MIME databases into pairs of a dotted extension and a type. LoadHostMimeTypes
 * parses the first globs2 file that opens with ParseGlobs2; when neither opens, it gathers what
 * ParseMimeTypes finds in the mime.types files that do. Entries keep file order and duplicates
 * stay.
 */
#include <fstream>
#include <sstream>

#include "medialib/scan/mime_table.h"
#include "util/text.h"

namespace medialib::scan {
namespace {
namespace host_mime_types_cc {

bool ReadFile(const char* path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  out = text.str();
  return true;
}

}  // namespace host_mime_types_cc
}  // namespace

std::vector<MimeEntry> ParseGlobs2(std::string_view text) {
  std::vector<MimeEntry> entries;
  for (const std::string& line : util::Split(text, "\n")) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields = util::Split(line, ":");
    if (fields.size() < 3 || fields[0].empty()) continue;
    const std::string& glob = fields[2];
    // Takes plain suffix globs: "50:video/mp4:*.mp4" gives ".mp4" with "video/mp4". "*." is too
    // short, and "*.[ch]" falls to the wildcard test below.
    if (glob.size() < 3 || !glob.starts_with("*.")) continue;
    std::string ext = glob.substr(1);
    if (ext.find_first_of("?*[") != std::string::npos) continue;
    entries.emplace_back(std::move(ext), fields[1]);
  }
  return entries;
}

std::vector<MimeEntry> ParseMimeTypes(std::string_view text) {
  std::vector<MimeEntry> entries;
  for (const std::string& line : util::Split(text, "\n")) {
    std::vector<std::string_view> fields = util::Fields(line);
    // A type without extensions yields nothing; "video/mpeg mpeg mpg" yields ".mpeg" and ".mpg".
    if (fields.size() <= 1 || fields[0].starts_with('#')) continue;
    for (size_t i = 1; i < fields.size(); ++i) {
      if (fields[i].starts_with('#')) break;
      entries.emplace_back("." + std::string(fields[i]), std::string(fields[0]));
    }
  }
  return entries;
}

std::vector<MimeEntry> LoadHostMimeTypes() {
  std::string text;
  for (const char* path : {"/usr/local/share/mime/globs2", "/usr/share/mime/globs2"}) {
    // The first globs2 that opens ends the search, even when it yields no entries.
    if (host_mime_types_cc::ReadFile(path, text)) return ParseGlobs2(text);
  }
  std::vector<MimeEntry> entries;
  for (const char* path :
       {"/etc/mime.types", "/etc/apache2/mime.types", "/etc/apache/mime.types", "/etc/httpd/conf/mime.types"}) {
    if (!host_mime_types_cc::ReadFile(path, text)) continue;
    std::vector<MimeEntry> more = ParseMimeTypes(text);
    entries.insert(entries.end(), more.begin(), more.end());
  }
  return entries;
}

}  // namespace medialib::scan
