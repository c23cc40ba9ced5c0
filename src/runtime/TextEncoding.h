#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringConverter>

// The encoding a playlist was loaded with; it is written back the same way.
enum class TextEncoding {
    Plain,   // no byte-order mark: UTF-8, the system encoding here
    Latin1,  // no mark and not valid UTF-8: bytes kept one to one so a save changes nothing
    Utf8Bom, // EF BB BF
    Utf16LE, // FF FE
    Utf16BE, // FE FF
};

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
