/*
 * Holds a fixed table pairing file name extensions with MIME types and hands it out by reference.
 * Rows are grouped by kind and not sorted by extension, so a lookup has to go through them in turn
 * or build its own index.
 */
#include "medialib/scan/mime_table.h"

namespace medialib::scan {

// The table is built on the first call, which the language makes safe from several threads at
// once, and stays alive until the program ends, so callers may keep references into it.
const std::vector<MimeEntry>& BuiltinMimeTypes() {
  // Extensions are written in lower case with their leading dot, and each appears once; a name
  // such as "A.JPG" matches just when the caller lowers it first. The text/ types carry a charset
  // parameter, so comparing a whole value with "text/html" fails where a prefix test succeeds. Of
  // these rows, .mp4 and .ogv alone have a type beginning with "video/".
  static const std::vector<MimeEntry> kTypes = {
      // Text and web.
      {".htm", "text/html; charset=utf-8"},
      {".html", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".json", "application/json"},
      {".xml", "text/xml; charset=utf-8"},
      {".txt", "text/plain; charset=utf-8"},
      {".csv", "text/csv; charset=utf-8"},
      {".md", "text/markdown; charset=utf-8"},
      {".yaml", "application/yaml"},
      {".wasm", "application/wasm"},
      // Images.
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".svg", "image/svg+xml"},
      {".bmp", "image/bmp"},
      {".ico", "image/vnd.microsoft.icon"},
      {".tif", "image/tiff"},
      {".tiff", "image/tiff"},
      {".avif", "image/avif"},
      {".heic", "image/heic"},
      // Audio.
      {".mp3", "audio/mpeg"},
      {".wav", "audio/wav"},
      {".ogg", "audio/ogg"},
      {".oga", "audio/ogg"},
      {".opus", "audio/opus"},
      {".flac", "audio/flac"},
      {".aac", "audio/aac"},
      {".m4a", "audio/mp4"},
      {".weba", "audio/webm"},
      {".webm", "audio/webm"},
      {".mid", "audio/midi"},
      {".midi", "audio/midi"},
      // Video.
      {".mp4", "video/mp4"},
      {".ogv", "video/ogg"},
      // Subtitles.
      {".srt", "application/x-subrip"},
      {".vtt", "text/vtt; charset=utf-8"},
      // Documents.
      {".pdf", "application/pdf"},
      {".doc", "application/msword"},
      {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {".xls", "application/vnd.ms-excel"},
      {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {".ppt", "application/vnd.ms-powerpoint"},
      {".pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
      {".rtf", "application/rtf"},
      {".odt", "application/vnd.oasis.opendocument.text"},
      {".epub", "application/epub+zip"},
      // Archives and images of discs.
      {".zip", "application/zip"},
      {".gz", "application/gzip"},
      {".tar", "application/x-tar"},
      {".7z", "application/x-7z-compressed"},
      {".rar", "application/vnd.rar"},
      {".bz2", "application/x-bzip2"},
      {".xz", "application/x-xz"},
      {".iso", "application/x-iso9660-image"},
      {".torrent", "application/x-bittorrent"},
      {".bin", "application/octet-stream"},
      // Fonts.
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
  };
  return kTypes;
}

}  // namespace medialib::scan
