// Paths between the windows and the engine.
//
// A Linux path is a run of bytes; the windows hold QString text. A path whose bytes are not all
// valid UTF-8 (a name written in another encoding, such as "caf\xE9") must reach the engine
// again byte for byte after it was shown in a control, chosen in a tree or typed around. So each
// byte that is not part of a valid UTF-8 sequence is carried in the text as the lone surrogate
// U+DC80..U+DCFF of the same low byte (a "surrogate escape"), and turned back into that byte on
// the way out. Valid UTF-8 converts as usual; for any bytes, pathBytes(pathText(b)) == b.
//
// Every place where a path crosses between a control and the engine goes through this pair.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace varnick::toolkit {

QString pathText(std::string_view bytes);

// The bytes of a path held as text. A lone surrogate outside U+DC80..U+DCFF (no path decoded by
// pathText holds one) becomes U+FFFD.
std::string pathBytes(const QString& text);

}  // namespace varnick::toolkit
