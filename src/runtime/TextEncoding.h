#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringConverter>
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
// The same into out, which has room for three bytes a unit of text; returns
// the end of what was written.
char *WriteUtf8KeepingBytes(char *out, QStringView text);

// The byte-order mark at the start of a text, tested in the order UTF-8,
// UTF-16 LE, UTF-16 BE: its encoding and its length in bytes. Plain and 0
// without one.
struct ByteOrderMark {
    TextEncoding encoding = TextEncoding::Plain;
    qsizetype size = 0;
};
ByteOrderMark MarkOf(QByteArrayView bytes);

// The converter that reads a marked text (Utf8Bom, Utf16LE, Utf16BE).
QStringConverter::Encoding ConverterOf(TextEncoding marked);

// The text behind a mark of `encoding` (Utf8Bom, Utf16LE or Utf16BE) that
// is `markSize` bytes long, 0 where a text in that encoding comes without
// one. A second mark behind the first is kept as a character, as the
// playlist file keeps it; bytes that do not decode become U+FFFD.
QString DecodeMarked(QByteArrayView bytes, TextEncoding encoding, qsizetype markSize);
