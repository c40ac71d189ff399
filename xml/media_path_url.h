#pragma once

#include <QString>

// The "pathurl"/"src" text written for a media file's path text. An absolute local
// path (the path fixer stores those) becomes a file URL on the host "localhost" with
// the path fully percent-encoded ("/m/a b.mov" -> "file://localhost/m/a%20b.mov"); a
// network path keeps its server as host. Any other text (a URL read from the source
// file, a relative path, a path starting with ":") is written as it stands.
// normaliseMediaPath reads every result back into the path it came from.
QString mediaPathUrl(const QString& sPathText);
