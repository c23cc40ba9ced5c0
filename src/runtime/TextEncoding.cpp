#include "runtime/TextEncoding.h"

#include <QStringDecoder>

ByteOrderMark MarkOf(QByteArrayView bytes) {
    if (bytes.startsWith(QByteArrayView("\xEF\xBB\xBF", 3)))
        return {TextEncoding::Utf8Bom, 3};
    if (bytes.startsWith(QByteArrayView("\xFF\xFE", 2)))
        return {TextEncoding::Utf16LE, 2};
    if (bytes.startsWith(QByteArrayView("\xFE\xFF", 2)))
        return {TextEncoding::Utf16BE, 2};
    return {};
}

QStringConverter::Encoding ConverterOf(TextEncoding marked) {
    switch (marked) {
    case TextEncoding::Utf16LE:
        return QStringConverter::Utf16LE;
    case TextEncoding::Utf16BE:
        return QStringConverter::Utf16BE;
    default:
        return QStringConverter::Utf8;
    }
}

QString DecodeMarked(QByteArrayView bytes, TextEncoding encoding, qsizetype markSize) {
    QStringDecoder dec(ConverterOf(encoding), QStringConverter::Flag::Stateless |
                                                  QStringConverter::Flag::ConvertInitialBom);
    return dec.decode(bytes.sliced(markSize));
}
