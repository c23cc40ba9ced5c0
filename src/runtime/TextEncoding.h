#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

// The encoding a playlist was loaded with; it is written back the same way.
enum class TextEncoding {
    Plain,   // no byte-order mark: UTF-8 that keeps every byte (below)
    Utf8Bom, // EF BB BF, then the same UTF-8
    Utf16LE, // FF FE
    Utf16BE, // FE FF
};

// UTF-8 that keeps every byte. A byte that is not part of a well-formed
// sequence (text another program wrote in its own code page, say) reads as
// the lone low surrogate U+DC00 + byte, and that surrogate writes back as the
// byte: one bad line changes neither how the others read nor its own bytes.
// Well-formed UTF-8 never yields such a surrogate, so text that was valid
// reads as plain UTF-8 does.

// Decodes into out, which has room for bytes.size() units (no byte gives
// more than one); returns the units written.
qsizetype DecodeUtf8KeepingBytes(QByteArrayView bytes, char16_t *out);

// Appends the UTF-8 of text. A lone U+DC80..U+DCFF becomes its byte; any
// other lone surrogate is written as the three bytes a code point of its
// value takes, so no character ever turns into "?".
void AppendUtf8KeepingBytes(QByteArray &out, QStringView text);
