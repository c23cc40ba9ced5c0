/*
 * Parses and formats the integer, boolean and floating-point texts of profile files.
 * ParseProfileInteger builds a 64-bit magnitude checked against a limit after every digit, and the
 * integer and boolean readers rest on it. ReadFloatText takes apart sign, digits, separator and
 * exponent itself and rebuilds a C-form string for std::from_chars, so the separator it is given
 * decides, not the locale. FloatText rounds through std::to_chars to 15 significant digits and
 * lays those digits out in fixed or scientific form, with LocaleDecimalSeparator giving a
 * separator either can take.
 */
#include "runtime/ValueText.h"

#include "runtime/Errors.h"

#include <QLocale>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

namespace {

bool IsDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// -1 for anything else, which makes the parser refuse the whole text.
int HexDigitValue(QChar c) {
    if (IsDigit(c))
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

// The run-time library skips spaces only; a tab in front of a number makes it no number.
qsizetype SkipSpaces(const QString &text, qsizetype i) {
    while (i < text.size() && text[i] == u' ')
        ++i;
    return i;
}

} // namespace

std::optional<qint32> ParseProfileInteger(const QString &text) {
    const qsizetype n = text.size();
    // Spaces are skipped only in front; any character after the digits, a space too, is refused,
    // so "12 " is no number.
    qsizetype i = SkipSpaces(text, 0);
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    bool hex = false;
    // "0" alone fails i + 1 < n and reads as decimal 0; a sign may come before a prefix, as in
    // "-$1".
    if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    } else if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        hex = true;
        ++i;
    }
    // Nothing left after sign and prefix: "", "-", "$" and "0x" are all refused.
    if (i == n)
        return std::nullopt;

    // Hexadecimal texts name a bit pattern, so the whole unsigned range is allowed and wraps;
    // a decimal text names a number, which must fit as it stands (with "-2147483648" fitting).
    const quint64 limit = hex ? 0xFFFFFFFFull : negative ? 0x80000000ull : 0x7FFFFFFFull;
    const int base = hex ? 16 : 10;
    quint64 magnitude = 0;
    for (; i < n; ++i) {
        const int digit =
            hex ? HexDigitValue(text[i]) : (IsDigit(text[i]) ? text[i].unicode() - u'0' : -1);
        if (digit < 0)
            return std::nullopt;
        magnitude = magnitude * base + quint64(digit);
        // Checked after every digit, so the magnitude stays below limit * 16 + 16 and never
        // overflows 64 bits.
        if (magnitude > limit)
            return std::nullopt;
    }
    quint32 bits = quint32(magnitude);
    // Negation in unsigned arithmetic: "-2147483648" gives bits 0x80000000, the smallest qint32;
    // "-$1" gives FFFFFFFF, read as -1, as "$FFFFFFFF" is.
    if (negative)
        bits = 0u - bits;
    return qint32(bits);
}

qint32 StrToInt(const QString &text) {
    if (const auto v = ParseProfileInteger(text))
        return *v;
    // Any text ParseProfileInteger refuses becomes an AppError naming it.
    throw AppError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

qint32 ReadIntegerText(const QString &text, qint32 def) {
    return ParseProfileInteger(text).value_or(def);
}

bool ReadBoolText(const QString &text, bool def) {
    // The default enters as 1 or 0; "abc" with def true stays true, while "0x0" gives false.
    return ReadIntegerText(text, def ? 1 : 0) != 0;
}

double ReadFloatText(const QString &text, double def, QChar decimalSeparator) {
    const qsizetype n = text.size();
    qsizetype i = SkipSpaces(text, 0);
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }

    std::string digits;
    // -1 until a separator is met; a second separator ends the digits, and the final space check
    // then refuses the text, so "1.2.3" gives def.
    qsizetype digitsBeforePoint = -1;
    for (; i < n; ++i) {
        if (IsDigit(text[i]))
            digits += char(text[i].unicode());
        else if (text[i] == decimalSeparator && digitsBeforePoint < 0)
            digitsBeforePoint = qsizetype(digits.size());
        else
            break;
    }
    // A text with no digits, such as "." or "-", gives def; ".5" and "5." are numbers.
    if (digits.empty())
        return def;
    // Without a separator every digit lies before the point.
    if (digitsBeforePoint < 0)
        digitsBeforePoint = qsizetype(digits.size());

    std::string exponent;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < n && (text[i] == u'-' || text[i] == u'+')) {
            if (text[i] == u'-')
                exponent += '-';
            ++i;
        }
        const qsizetype first = i;
        for (; i < n && IsDigit(text[i]); ++i)
            exponent += char(text[i].unicode());
        // An exponent sign without digits, as in "1e" or "1e+", gives def.
        if (i == first)
            return def;
    }
    // Only spaces may follow; "1.5 " is 1.5.
    if (SkipSpaces(text, i) != n)
        return def;

    // Rebuilt in the C form, so that the conversion itself never depends on a locale.
    std::string ascii = negative ? "-" : "";
    // With ',' as separator, "-1,5e+3" gives digits "15", one digit before the point, and ascii
    // "-1.5e3".
    ascii += digits.substr(0, size_t(digitsBeforePoint));
    ascii += '.';
    ascii += digits.substr(size_t(digitsBeforePoint));
    if (!exponent.empty())
        ascii += 'e' + exponent;

    double value = 0.0;
    const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    // scale is the decimal exponent of the first non-zero digit plus the text's exponent.
    // "0.00012e-400": digits "000012", one before the point, first non-zero at 4, scale 1 - 4 - 1
    // - 400 = -404, so zero. "12e400": scale 1 + 400, so def.
    if (ec == std::errc::result_out_of_range) {
        // Too small to hold is zero, as the run-time library has it; too large is no number.
        const size_t firstNonZero = digits.find_first_not_of('0');
        if (firstNonZero == std::string::npos)
            return negative ? -0.0 : 0.0;
        long long scale = (long long)digitsBeforePoint - (long long)firstNonZero - 1;
        if (!exponent.empty()) {
            const bool exponentNegative = exponent.front() == '-';
            // Only the sign of the sum matters, and a long exponent outweighs any mantissa.
            // Leading zeros do not make it long: "1e-0000000001" is 1e-1.
            const size_t firstDigit = exponent.find_first_not_of('0', exponentNegative ? 1 : 0);
            const bool exponentLong =
                firstDigit != std::string::npos && exponent.size() - firstDigit > 9u;
            long long e = 0;
            if (exponentLong)
                e = exponentNegative ? -1'000'000'000'000LL : 1'000'000'000'000LL;
            else
                std::from_chars(exponent.data(), exponent.data() + exponent.size(), e);
            scale += e;
        }
        return scale < 0 ? (negative ? -0.0 : 0.0) : def;
    }
    // Any other error, a text not read to its end, or a non-finite value gives def.
    if (ec != std::errc() || end != ascii.data() + ascii.size() || !std::isfinite(value))
        return def;
    return value;
}

QString IntegerText(qint32 value) {
    return QString::number(value);
}

QString BoolText(bool value) {
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

QString FloatText(double value, QChar decimalSeparator) {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // +0 and -0 both compare equal here and give "0".
    if (value == 0.0)
        return QStringLiteral("0");

    // Rounding to 15 significant digits first decides the notation on the rounded value, so a
    // number just below a boundary that rounds onto it is written like the boundary itself.
    char buffer[40];
    // Fourteen digits after the point are 15 significant ones: 123.456 becomes
    // "1.23456000000000e+02"; 40 bytes hold any double in this form.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
    std::string_view text(buffer, size_t(result.ptr - buffer));
    const bool negative = text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    const size_t ePos = text.find('e');
    std::string digits;
    for (const char c : text.substr(0, ePos))
        if (c != '.')
            digits += c;
    // "123456000000000" becomes "123456", keeping at least one digit.
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    std::string_view exponentText = text.substr(ePos + 1);
    // Integer from_chars refuses a leading '+', which to_chars writes on positive exponents.
    if (exponentText.front() == '+')
        exponentText.remove_prefix(1);
    int exponent = 0;
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);

    QString out;
    if (negative)
        out += u'-';
    const auto digitsText = [&](size_t from, size_t count = std::string::npos) {
        const std::string part = digits.substr(from, count);
        return QString::fromLatin1(part.data(), qsizetype(part.size()));
    };
    // Exponent 2 with digits "123456" gives "123.456"; 1e14 gives "1" and 14 zeros; 0.00025
    // (exponent -4) gives "0.00025"; 2.5e-7 falls to the scientific branch.
    if (exponent >= -5 && exponent < 15) {
        if (exponent >= 0) {
            const size_t integerDigits = size_t(exponent) + 1;
            if (digits.size() <= integerDigits) {
                out += digitsText(0) + QString(qsizetype(integerDigits - digits.size()), u'0');
            } else {
                out += digitsText(0, integerDigits) + decimalSeparator + digitsText(integerDigits);
            }
        } else {
            out += u'0' + QString(decimalSeparator) + QString(-exponent - 1, u'0') + digitsText(0);
        }
    } else {
        out += digitsText(0, 1);
        if (digits.size() > 1)
            out += decimalSeparator + digitsText(1);
        // No '+' on positive exponents: "1E15", "2.5E-7".
        out += u'E' + QString::number(exponent);
    }
    return out;
}

QChar LocaleDecimalSeparator() {
    const QString point = QLocale::system().decimalPoint();
    // An empty decimal point falls back to '.'; of a longer one only the first character is used.
    return point.isEmpty() ? QChar(u'.') : point.front();
}
