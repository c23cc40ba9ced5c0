/*
 * Converts between bytes and UTF-16 so that any byte sequence survives a read and a write.
 * DecodeUtf8KeepingBytes checks each sequence with SequenceLength and maps every byte outside a
 * well-formed one to U+DC00 + byte. WriteUtf8KeepingBytes reverses that mapping, and
 * AppendUtf8KeepingBytes uses Qt's encoder when no surrogate appears and the byte writer
 * otherwise. MarkOf detects a byte-order mark, and DecodeMarked reads the text behind it with the
 * Qt converter that ConverterOf picks.
 */
#include "runtime/TextEncoding.h"

#include <QStringDecoder>
#include <algorithm>

namespace {

// A byte of the form 10xxxxxx, the only form a second, third or fourth byte of a sequence may
// take.
bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The length of the well-formed sequence at p (n bytes left), or 0. The
// bounds of the second byte rule out overlong forms, surrogates and code
// points past U+10FFFF, as UTF-8 itself does.
int SequenceLength(const unsigned char *p, qsizetype n) {
    const unsigned char c = p[0];
    if (c < 0x80)
        return 1;
    int len;
    // Most lead bytes allow any continuation, 80..BF, as a second byte; the branches below narrow
    // that. E0 80 80 would be an overlong form, so after E0 the second byte must be at least A0.
    unsigned char lo = 0x80, hi = 0xBF;
    // C0 and C1 could only start overlong two-byte forms, so two-byte leads begin at C2.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0)
            lo = 0xA0;
        else if (c == 0xED)
            hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0)
            lo = 0x90;
        else if (c == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the bytes also gives 0, so each of its bytes is kept as a
    // byte; n < len is tested first, so p[1] is never read past the end.
    if (n < len || p[1] < lo || p[1] > hi)
        return 0;
    for (int i = 2; i < len; ++i) {
        if (!IsContinuation(p[i]))
            return 0;
    }
    return len;
}

} // namespace

qsizetype DecodeUtf8KeepingBytes(QByteArrayView bytes, char16_t *out) {
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    char16_t *q = out;
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        // ASCII bytes are copied without the length check.
        if (c < 0x80) {
            *q++ = c;
            ++i;
            continue;
        }
        switch (SequenceLength(p + i, n - i)) {
        case 2:
            *q++ = char16_t(((c & 0x1F) << 6) | (p[i + 1] & 0x3F));
            i += 2;
            break;
        case 3:
            *q++ = char16_t(((c & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F));
            i += 3;
            break;
        case 4: {
            // F0 9F 98 80 gives u = 0x1F600, so u - 0x10000 = 0xF600, written as the pair D83D
            // DE00.
            const char32_t u = (char32_t(c & 0x07) << 18) | (char32_t(p[i + 1] & 0x3F) << 12) |
                               (char32_t(p[i + 2] & 0x3F) << 6) | char32_t(p[i + 3] & 0x3F);
            *q++ = char16_t(0xD800 + ((u - 0x10000) >> 10));
            *q++ = char16_t(0xDC00 + ((u - 0x10000) & 0x3FF));
            i += 4;
            break;
        }
        // Reached on 0 from SequenceLength with c >= 0x80, so the unit lies in DC80..DCFF, which
        // the writer turns back into c; only one byte is taken, so the next byte is tried as a new
        // sequence start.
        default:
            *q++ = char16_t(0xDC00 + c);
            ++i;
            break;
        }
    }
    // The units written: at most one per byte, since four bytes give only two units.
    return q - out;
}

// Each unit gives at most three bytes, and a pair of two units gives four, so three bytes a unit
// always suffice.
char *WriteUtf8KeepingBytes(char *out, QStringView text) {
    const char16_t *p = text.utf16();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char32_t u = p[i];
        if (u < 0x80) {
            *out++ = char(u);
        } else if (u < 0x800) {
            *out++ = char(0xC0 | (u >> 6));
            *out++ = char(0x80 | (u & 0x3F));
        } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 &&
                   p[i + 1] <= 0xDFFF) {
            // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as F0 9F
            // 98 80; the ++i below skips the low unit.
            const char32_t c = 0x10000 + ((u - 0xD800) << 10) + (p[i + 1] - 0xDC00);
            *out++ = char(0xF0 | (c >> 18));
            *out++ = char(0x80 | ((c >> 12) & 0x3F));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
            ++i;
        } else if (u >= 0xDC80 && u <= 0xDCFF) {
            *out++ = char(u - 0xDC00); // a byte kept from the file
        } else {
            *out++ = char(0xE0 | (u >> 12));
            *out++ = char(0x80 | ((u >> 6) & 0x3F));
            *out++ = char(0x80 | (u & 0x3F));
        }
    }
    return out;
}

void AppendUtf8KeepingBytes(QByteArray &out, QStringView text) {
    const char16_t *p = text.utf16();
    const qsizetype n = text.size();
    // Text without surrogates (nearly all) is Qt's UTF-8, the fastest.
    if (std::none_of(p, p + n, [](char16_t u) { return u >= 0xD800 && u <= 0xDFFF; })) {
        // With no surrogate in the text, Qt's UTF-8 and the byte-keeping writer give the same
        // bytes.
        out += text.toUtf8();
        return;
    }
    const qsizetype before = out.size();
    // Grown to the most the writer can need, three bytes a unit; resize keeps the bytes before
    // `before`.
    out.resize(before + 3 * n);
    // Cut to what was written: a text of one lone U+DC80 reserves 3 bytes, writes 1 and leaves
    // before + 1.
    out.resize(WriteUtf8KeepingBytes(out.data() + before, text) - out.constData());
}

ByteOrderMark MarkOf(QByteArrayView bytes) {
    if (bytes.startsWith(QByteArrayView("\xEF\xBB\xBF", 3)))
        return {TextEncoding::Utf8Bom, 3};
    if (bytes.startsWith(QByteArrayView("\xFF\xFE", 2)))
        return {TextEncoding::Utf16LE, 2};
    if (bytes.startsWith(QByteArrayView("\xFE\xFF", 2)))
        return {TextEncoding::Utf16BE, 2};
    // No mark: Plain and size 0.
    return {};
}

QStringConverter::Encoding ConverterOf(TextEncoding marked) {
    switch (marked) {
    case TextEncoding::Utf16LE:
        return QStringConverter::Utf16LE;
    case TextEncoding::Utf16BE:
        return QStringConverter::Utf16BE;
    default:
        // Plain and Utf8Bom both read as UTF-8.
        return QStringConverter::Utf8;
    }
}

// markSize must not exceed bytes.size(), as sliced requires. With ConvertInitialBom the decoder
// keeps a mark at the start of what it is given, so EF BB BF EF BB BF 41 with markSize 3 reads as
// U+FEFF then "A".
QString DecodeMarked(QByteArrayView bytes, TextEncoding encoding, qsizetype markSize) {
    QStringDecoder dec(ConverterOf(encoding), QStringConverter::Flag::Stateless |
                                                  QStringConverter::Flag::ConvertInitialBom);
    return dec.decode(bytes.sliced(markSize));
}
