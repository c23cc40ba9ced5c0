// Our profile file code against the profile functions of Windows, as Wine implements them:
// every case below is read and written by both, and what they read and the bytes they leave
// must agree. A probe program (profile-probe.c, built with MinGW) makes the Windows calls; one
// Wine run with a fresh prefix serves all cases.
//
// Integers are compared as the texts both read: the player turns them into numbers with its
// own rule (ValueText), never with GetPrivateProfileInt.
#include "persistence/ProfileFile.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// Layout that no reader sees, where Wine and our code part ways. Each flag names one
// difference; a case's flags must be exactly the differences its files show.
enum Layout : unsigned {
    // With no flags a case's two saved files must match line for line once each is split at CR LF.
    kSame = 0,
    // Wine drops blank lines; we keep every line we do not change.
    kWineDropsBlankLines = 1u << 0,
    // Wine writes every line anew from what it parsed: blanks around names and values go, and
    // so does text after a section header's "]"; we keep untouched lines byte for byte.
    kWineRewritesLines = 1u << 1,
    // Wine counts comments as keys and adds a new key after a section's closing comments; we
    // add it after the last key, so a comment that introduces the next section stays above it.
    kWineAddsKeysAfterComments = 1u << 2,
};
// The check at the end of the test walks single bits upward from 1 and stops at the first bit
// outside this mask, so any new flag must take the next free bit and be added here, or it is never
// checked.
constexpr unsigned kAllLayouts =
    kWineDropsBlankLines | kWineRewritesLines | kWineAddsKeysAfterComments;

// Both fields go unchanged to both sides, so a name may hold blanks or brackets, or be empty.
struct Key {
    std::string section, key;
};
// One write on both sides; the writes of a case run in their listed order, before a single save or
// flush.
struct Write {
    std::string section, key, value;
};

// The name is the case file's name under cases/, the key into WineRun::outcomes and the test's
// name, so each must be unique and usable as a gtest name.
struct Case {
    const char *name;
    // The exact bytes of the file before the first read; an empty array gives a zero-length file.
    QByteArray before;
    std::vector<Key> reads; // read before the writes and again after them
    std::vector<Write> writes;
    // Flags that Normalized undoes on both sides' saved lines before they are compared.
    unsigned layout = kSame;
};

// Puts the byte order mark first, then each UTF-16 code unit in the chosen order; for "A" that is
// FE FF 00 41 big-endian and FF FE 41 00 little-endian.
QByteArray Utf16(const QString &text, bool bigEndian) {
    QByteArray bytes = bigEndian ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
    for (const QChar c : text) {
        // A QChar is one 16-bit code unit, split here into its high and low byte.
        const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xFF);
        bytes.append(bigEndian ? high : low);
        bytes.append(bigEndian ? low : high);
    }
    return bytes;
}

// The keys most cases read, one for each key that kMainWindowWrites writes.
const std::vector<Key> kSettingsKeys = {
    {"Form", "Top"},    {"Form", "Left"},    {"List", "Top"},    {"List", "Left"},
    {"List", "Repeat"}, {"List", "Shuffle"}, {"List", "Volume"}, {"List", "Last"},
};
// What closing the main window writes, in its order.
const std::vector<Write> kMainWindowWrites = {
    {"Form", "Top", "310"},    {"Form", "Left", "-12"}, {"List", "Top", "242"},
    {"List", "Left", "467"},   {"List", "Repeat", "1"}, {"List", "Shuffle", "0"},
    {"List", "Volume", "0.5"}, {"List", "Last", "-1"},
};
// Every value here differs from the one kMainWindowWrites writes for the same key, so each write
// that lands changes what is read after it.
const QByteArray kSettings = "[Form]\r\nTop=1\r\nLeft=2\r\n"
                             "[List]\r\nTop=3\r\nLeft=4\r\nRepeat=0\r\nShuffle=1\r\n"
                             "Volume=0.25\r\nLast=5\r\n";

// Built afresh on each call, and it must give the same cases in the same order every time: the
// probe's answers are matched to cases purely by position.
std::vector<Case> Cases() {
    // kSettings holds only ASCII, so reading it as Latin-1 gives the same text.
    const QString settings = QString::fromLatin1(kSettings);
    // A comment line added to the UTF-16 cases, so characters outside Latin-1 must come through
    // both sides' UTF-16 handling.
    const QString cyrillic = QStringLiteral("; \u0417\u0430\u043c\u0435\u0442\u043a\u0430\r\n");
    QByteArray crOnly = kSettings;
    crOnly.replace("\r\n", "\r");
    QByteArray lfOnly = kSettings;
    lfOnly.replace("\r\n", "\n");
    QByteArray mixed = kSettings;
    // Only Form's "Top=1" line ends in CR alone and only List's "Left=4" line in LF alone; all
    // other lines keep CR LF.
    mixed.replace("Top=1\r\n", "Top=1\r").replace("Left=4\r\n", "Left=4\n");
    QByteArray noFinalEnd = kSettings;
    // Drops the CR LF after "Last=5", so the file ends mid-line.
    noFinalEnd.chop(2);
    // The value for LongLine, read whole by both sides before and after a 3000-character write to
    // another key.
    const QByteArray longValue(5000, 'x');

    // Cases without a layout argument take kSame; each case's reads run twice, before and after
    // its writes.
    return {
        {"EmptyFile", "", kSettingsKeys, kMainWindowWrites},
        {"SettingsAsWritten", kSettings, kSettingsKeys, kMainWindowWrites},
        {"PlaylistWindowKeysOnly",
         kSettings,
         kSettingsKeys,
         {{"List", "Top", "9"},
          {"List", "Left", "8"},
          {"List", "Repeat", "0"},
          {"List", "Shuffle", "1"},
          {"List", "Last", "6"}}},
        {"LfOnly", lfOnly, kSettingsKeys, kMainWindowWrites},
        {"CrOnly", crOnly, kSettingsKeys, kMainWindowWrites},
        {"CrOnlyOneSection",
         "[List]\rLast=3\rRepeat=1",
         {{"List", "Last"}, {"List", "Repeat"}},
         {{"List", "Last", "4"}}},
        {"MixedLineEnds", mixed, kSettingsKeys, kMainWindowWrites},
        {"CrCrLf",
         "[List]\r\r\nLast=3\r\r\n",
         {{"List", "Last"}},
         {{"List", "Last", "4"}},
         kWineDropsBlankLines},
        {"NoFinalLineEnd", noFinalEnd, kSettingsKeys, {{"List", "Last", "7"}}},
        {"Utf8Bom", "\xEF\xBB\xBF" + kSettings, kSettingsKeys, kMainWindowWrites},
        {"Utf16Le", Utf16(settings + cyrillic, false), kSettingsKeys, kMainWindowWrites},
        {"Utf16Be", Utf16(settings + cyrillic, true), kSettingsKeys, kMainWindowWrites},
        {"Utf16LeNewSection",
         Utf16(QStringLiteral("[Form]\r\nTop=1\r\n"), false),
         {{"Form", "Top"}, {"List", "Last"}},
         {{"List", "Last", "2"}, {"\u0421\u0435\u043a\u0446\u0438\u044f", "\u041a", "\u0416"}}},
        {"Utf16BeCrOnly",
         Utf16(QStringLiteral("[List]\rLast=3\rRepeat=1\r"), true),
         {{"List", "Last"}, {"List", "Repeat"}},
         {{"List", "Last", "4"}, {"Form", "Top", "1"}}},
        {"HeaderWithLaterBracket",
         "[Form] ; note [x]\r\nTop=1\r\n[List]\r\nLast=2\r\n",
         {{"Form", "Top"}, {"Form] ; note [x", "Top"}, {"List", "Last"}},
         {{"Form", "Top", "5"}, {"List", "Last", "3"}}},
        {"HeaderWithTextAfterBracket",
         "[Form]x\r\nTop=1\r\n[ List ] tail\r\nLast=2\r\n",
         {{"Form", "Top"}, {"List", "Last"}, {"List ] tail", "Last"}},
         {{"Form", "Left", "5"}, {"List", "Last", "3"}},
         kWineRewritesLines},
        {"HeaderWithoutBracket",
         "[List]\r\n[Form\r\nLast=2\r\n",
         {{"List", "Last"}, {"Form", "Last"}, {"[Form", "Last"}},
         {{"List", "Last", "3"}}},
        {"HeaderWithBracketsInside",
         "[a]b]\r\nk=1\r\n[[List]]\r\nLast=2\r\n",
         {{"a", "k"}, {"a]b", "k"}, {"List", "Last"}, {"[List]", "Last"}},
         {{"a]b", "k", "2"}, {"[List]", "Last", "3"}}},
        {"IndentedHeader",
         "  [List]  \r\nLast=2\r\n",
         {{"List", "Last"}},
         {{"List", "Last", "3"}},
         kWineRewritesLines},
        {"CommentsAndBlankLines",
         "; top comment\r\n\r\n[Form]\r\nTop=1\r\n; closes Form\r\n\r\n"
         "; [List] is no header here\r\n[List]\r\nLast=2\r\n",
         {{"Form", "Top"}, {"Form", "Left"}, {"List", "Last"}},
         {{"Form", "Left", "5"}, {"List", "Last", "3"}},
         kWineDropsBlankLines | kWineAddsKeysAfterComments},
        {"BlanksAroundNamesAndValues",
         "[ Form ]\r\n  Top =  1  \r\n\tLeft\t=\t2\t\r\n",
         {{"Form", "Top"}, {"Form", "Left"}, {" Form ", " Top "}},
         {{"Form", "Top", "5"}, {"Form", "Width", "6"}},
         kWineRewritesLines},
        {"LetterCase",
         "[fORM]\r\ntOP=1\r\n[LIST]\r\nlast=2\r\n",
         {{"Form", "Top"}, {"form", "TOP"}, {"List", "Last"}},
         {{"FORM", "top", "5"}, {"list", "LAST", "3"}, {"List", "Repeat", "1"}}},
        {"DuplicateKeysAndSections",
         "[List]\r\nLast=1\r\nLast=2\r\n[Form]\r\nTop=3\r\n[List]\r\nLast=4\r\nRepeat=1\r\n",
         {{"List", "Last"}, {"List", "Repeat"}},
         {{"List", "Last", "5"}, {"List", "Repeat", "0"}}},
        {"Quotes",
         "[List]\r\nA=\"1\"\r\nB='2'\r\nC=\"3'\r\nD=\"\r\nE=\" 5 \"\r\nF=\"\"\r\nG=x\"y\"\r\n",
         {{"List", "A"},
          {"List", "B"},
          {"List", "C"},
          {"List", "D"},
          {"List", "E"},
          {"List", "F"},
          {"List", "G"}},
         {{"List", "A", "6"}}},
        {"KeysWithoutValues",
         "[List]\r\nLast\r\nRepeat=\r\n=7\r\n",
         {{"List", "Last"}, {"List", "Repeat"}, {"List", ""}},
         {{"List", "Last", "1"}, {"List", "Repeat", "2"}}},
        {"KeysBeforeAnySection",
         "Top=9\r\n[Form]\r\nLeft=1\r\n",
         {{"Form", "Top"}, {"Form", "Left"}},
         {{"Form", "Top", "5"}}},
        {"HexAndSignedIntegers",
         "[Form]\r\nTop=0x10\r\nLeft= -5\r\n[List]\r\nLast=+$1F\r\n",
         {{"Form", "Top"}, {"Form", "Left"}, {"List", "Last"}},
         {{"List", "Repeat", "1"}},
         kWineRewritesLines},
        {"LongLine",
         "[List]\r\nVolume=" + longValue + "\r\nLast=1\r\n",
         {{"List", "Volume"}, {"List", "Last"}},
         {{"List", "Last", std::string(3000, '7')}}},
        {"NewSectionsAtTheEnd", "[Other]\r\nKey=v\r\n", {{"Other", "Key"}}, kMainWindowWrites},
    };
}

// gtest finds this through argument lookup when it prints a parameter; it shows only the name, not
// the bytes.
void PrintTo(const Case &c, std::ostream *os) {
    *os << c.name;
}

// ---------------------------------------------------------------------------------------------
// The script for the probe, and its answers

QString Escape(const QString &text) {
    // Writes a backslash as two and a tab, LF or CR as a backslash and a letter, so the probe can
    // split its script at real tabs and real line ends.
    QString escaped;
    for (const QChar c : text) {
        if (c == u'\\')
            escaped += QStringLiteral("\\\\");
        else if (c == u'\t')
            escaped += QStringLiteral("\\t");
        else if (c == u'\n')
            escaped += QStringLiteral("\\n");
        else if (c == u'\r')
            escaped += QStringLiteral("\\r");
        else
            escaped += c;
    }
    return escaped;
}

// Undoes Escape: any other character after a backslash stands for itself, and a lone backslash at
// the very end is kept as it is.
QString Unescape(const QString &text) {
    QString plain;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar c = text[i];
        if (c == u'\\' && i + 1 < text.size()) {
            c = text[++i];
            c = c == u't' ? QChar(u'\t') : c == u'n' ? QChar(u'\n') : c == u'r' ? QChar(u'\r') : c;
        }
        plain += c;
    }
    return plain;
}

// The default for every read on both sides, so a missing key reads as this text and an empty value
// reads as "".
const QString kDefault = QStringLiteral("(default)");

// One side's results for a case: one read per Key in order, before and after the writes, and the
// file's bytes once the writes are saved.
struct Outcome {
    QStringList readsBefore, readsAfter;
    QByteArray after;
};

// The file name Windows programs see for a path of ours: Wine maps drive Z: to "/".
QString WindowsPath(const QString &path) {
    // A relative path is made absolute first; "/tmp/w/a.ini" becomes "Z:\tmp\w\a.ini".
    return QStringLiteral("Z:") + QFileInfo(path).absoluteFilePath().replace(u'/', u'\\');
}

QString Field(const std::string &text) {
    return Escape(QString::fromStdString(text));
}

// Its constructor does the whole run: it writes every case file and one script, runs the probe
// under Wine, and parses the answers in script order. Any problem is stored in failure rather than
// thrown.
class WineRun {
public:
    // Filled only when the probe ran and exited with code 0; an early return leaves it empty.
    std::map<std::string, Outcome> outcomes;
    std::string failure; // empty when the run worked

    WineRun() {
        const QString wine = qEnvironmentVariable("VELPA_WINE");
        const QString probe = qEnvironmentVariable("VELPA_PROFILE_PROBE");
        if (wine.isEmpty() || probe.isEmpty()) {
            failure = "VELPA_WINE and VELPA_PROFILE_PROBE must name Wine and the probe";
            return;
        }
        // A fresh prefix for every run, next to the test's other files; the case files stay
        // there for a look after a failure.
        const QString work = QDir::current().absoluteFilePath(QStringLiteral("wine-profile"));
        // Clears whatever an earlier run left, prefix and case files alike.
        QDir(work).removeRecursively();
        QDir().mkpath(work + QStringLiteral("/cases"));
        const QString prefix = work + QStringLiteral("/prefix");

        QString script;
        for (const Case &c : Cases()) {
            const QString path = work + QStringLiteral("/cases/") + QString::fromUtf8(c.name);
            WriteBytes(path + QStringLiteral(".ini"), c.before);
            // Each case starts with a file command, so its gets and sets go to its own file.
            script += QStringLiteral("file\t") + Escape(WindowsPath(path + ".ini")) + u'\n';
            // Appends a get and an int for each key; it is called once before and once after the
            // writes.
            const auto reads = [&] {
                for (const Key &k : c.reads) {
                    script += QStringLiteral("get\t") + Field(k.section) + u'\t' + Field(k.key) +
                              u'\t' + kDefault + u'\n';
                    // Only for the log: integers are read with the player's own rule.
                    script += QStringLiteral("int\t") + Field(k.section) + u'\t' + Field(k.key) +
                              QStringLiteral("\t-1\n");
                }
            };
            reads();
            for (const Write &w : c.writes)
                script += QStringLiteral("set\t") + Field(w.section) + u'\t' + Field(w.key) +
                          u'\t' + Field(w.value) + u'\n';
            // Makes Wine write out what it still holds, so the reads after it and the saved bytes
            // show the file as written.
            script += QStringLiteral("flush\n");
            reads();
        }
        const QString scriptPath = work + QStringLiteral("/script.txt");
        WriteBytes(scriptPath, script.toUtf8());

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Wine builds this prefix on first use, and the probe's run is the first.
        env.insert(QStringLiteral("WINEPREFIX"), prefix);
        // Turns off Wine's debug channels so wine-stderr.txt holds little besides real errors.
        env.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
        // No Mono or Gecko installer for a console program, and no windows.
        env.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml="));
        // With no display variables set, Wine has no display to open windows on.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));

        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(work);
        process.setStandardErrorFile(work + QStringLiteral("/wine-stderr.txt"));
        // The probe takes the script as its only argument, given as a Windows path.
        process.start(wine, {probe, WindowsPath(scriptPath)});
        // Setting up a fresh prefix takes a while, longer on a busy machine.
        if (!process.waitForFinished(600000)) {
            process.kill();
            process.waitForFinished();
            failure = "Wine did not finish the probe within 10 minutes";
            return;
        }
        // Saved before any check, so the answers can be looked at even after a failed run.
        const QByteArray output = process.readAllStandardOutput();
        WriteBytes(work + QStringLiteral("/probe-output.txt"), output);
        // A crash and a nonzero exit both count; the probe exits with 2 for a bad command or usage
        // and with 3 when it cannot write its output.
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            failure = "the probe under Wine exited with " + std::to_string(process.exitCode()) +
                      "; see " + work.toStdString() + "/wine-stderr.txt";
            return;
        }
        // The prefix is deleted further down, so the server must be gone first.
        WaitForWineServer(wine, env);

        // Every answer ends in LF, so the last piece is empty and matches no kind.
        QStringList lines = QString::fromUtf8(output).split(u'\n');
        qsizetype next = 0;
        // Consumes the next line only when it starts with kind and returns the rest unescaped;
        // otherwise it returns nullopt and leaves next alone. Answers that come up short then
        // appear as short read lists, which the test checks.
        const auto take = [&](const QString &kind) -> std::optional<QString> {
            if (next >= lines.size() || !lines[next].startsWith(kind))
                return std::nullopt;
            return Unescape(lines[next++].mid(kind.size()));
        };
        for (const Case &c : Cases()) {
            Outcome outcome;
            const auto reads = [&](QStringList &into) {
                for (size_t i = 0; i < c.reads.size(); ++i) {
                    // The prefix includes the space after "get", so an empty value reads back as
                    // "" rather than being lost.
                    const auto text = take(QStringLiteral("get "));
                    if (text)
                        into.append(*text);
                    take(QStringLiteral("int "));
                }
            };
            reads(outcome.readsBefore);
            for (size_t i = 0; i < c.writes.size(); ++i) {
                // A success leaves "1" after the prefix; a failure leaves "0" and an error code,
                // and a missing line gives nullopt, so both count as failed. If several writes
                // fail, the message names the last case that failed.
                if (take(QStringLiteral("set ")) != QStringLiteral("1"))
                    failure = std::string("WritePrivateProfileStringW failed in ") + c.name;
            }
            take(QStringLiteral("flush"));
            reads(outcome.readsAfter);
            // Read after the probe has exited, so these are the bytes Wine left after its flush.
            outcome.after = ReadBytes(work + QStringLiteral("/cases/") + QString::fromUtf8(c.name) +
                                      QStringLiteral(".ini"));
            outcomes[c.name] = outcome;
        }
        // Only the prefix goes; the case files, script and logs stay.
        QDir(prefix).removeRecursively();
    }

private:
    // The prefix's server lingers for a few seconds after its last program; the prefix is
    // removed only after it has gone.
    static void WaitForWineServer(const QString &wine, const QProcessEnvironment &env) {
        // The server is looked for next to the Wine binary named in VELPA_WINE.
        const QDir dir = QFileInfo(wine).absoluteDir();
        // wineserver64 is tried first; the first name that exists is run and ends the loop, and if
        // neither exists there is no wait.
        for (const QString &name : {QStringLiteral("wineserver64"), QStringLiteral("wineserver")}) {
            if (!dir.exists(name))
                continue;
            QProcess server;
            server.setProcessEnvironment(env);
            // With -w the server waits until the server of the WINEPREFIX in env has ended; the
            // wait is capped at 120000 ms.
            server.start(dir.filePath(name), {QStringLiteral("-w")});
            server.waitForFinished(120000);
            return;
        }
    }
};

// Built on the first call, so a test filter that runs no case never starts Wine; later calls share
// the same results.
const WineRun &Wine() {
    static const WineRun run;
    return run;
}

// ---------------------------------------------------------------------------------------------
// Our side

Outcome Ours(const Case &c) {
    // Every case uses the same path, and writing before over it first removes the previous case's
    // file.
    const QString path = TestDocuments() + QStringLiteral("/profile.ini");
    WriteBytes(path, c.before);
    Outcome outcome;
    const auto reads = [&](QStringList &into) {
        // Each read pass gets its own ProfileFile, apart from the one that writes, just as the
        // probe's later reads follow its flush.
        const ProfileFile file(path);
        for (const Key &k : c.reads)
            into.append(file.readString(QString::fromStdString(k.section),
                                        QString::fromStdString(k.key), kDefault));
    };
    reads(outcome.readsBefore);
    // All writes go through one ProfileFile and a single save, matching the probe's sets followed
    // by one flush.
    ProfileFile file(path);
    for (const Write &w : c.writes)
        file.writeString(QString::fromStdString(w.section), QString::fromStdString(w.key),
                         QString::fromStdString(w.value));
    file.save();
    reads(outcome.readsAfter);
    outcome.after = ReadBytes(path);
    return outcome;
}

// ---------------------------------------------------------------------------------------------
// Comparing the bytes

enum class Encoding { Bytes, Utf8Bom, Utf16Le, Utf16Be };

// Tells the encoding by its byte order mark: FF FE for little-endian UTF-16, FE FF for big-endian,
// EF BB BF for UTF-8; anything else is read as UTF-8 and reported as Bytes.
std::pair<Encoding, QStringList> Lines(const QByteArray &bytes) {
    Encoding encoding = Encoding::Bytes;
    QString text;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        const bool big = bytes.startsWith("\xFE\xFF");
        encoding = big ? Encoding::Utf16Be : Encoding::Utf16Le;
        // Reads whole pairs only, starting after the mark, and drops an odd last byte; FF FE 41 00
        // gives "A".
        for (qsizetype i = 2; i + 1 < bytes.size(); i += 2) {
            const auto high = uchar(bytes[big ? i : i + 1]), low = uchar(bytes[big ? i + 1 : i]);
            text += QChar(char16_t(high << 8 | low));
        }
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        encoding = Encoding::Utf8Bom;
        text = QString::fromUtf8(bytes.mid(3));
    } else {
        text = QString::fromUtf8(bytes);
    }
    // Both sides end every line with CR LF; anything else shows up as a difference.
    QStringList lines = text.split(QStringLiteral("\r\n"));
    // A final CR LF leaves an empty piece, which is removed: "A\r\nB\r\n" gives two lines, and an
    // empty file gives none.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return {encoding, lines};
}

// A semicolon after leading blanks still makes a comment.
bool IsComment(const QString &line) {
    return line.trimmed().startsWith(u';');
}
// The "]" must come after the line's first character: "[Form" is no header, while "[a]b]" and
// "[Form] ; note [x]" are.
bool IsHeader(const QString &line) {
    return line.trimmed().startsWith(u'[') && line.lastIndexOf(u']') > 0;
}

// Undoes the layout differences named in `layout`, on either side's lines.
QStringList Normalized(QStringList lines, unsigned layout) {
    // Lines of nothing but blanks count as blank.
    if (layout & kWineDropsBlankLines)
        lines.removeIf([](const QString &line) { return line.trimmed().isEmpty(); });
    // Gives each line the form Wine writes. The header test comes first, so "[a=b]" stays a
    // header. A header keeps the trimmed text between "[" and its last "]", so "[ List ] tail"
    // becomes "[List]". A key line has its name and value trimmed, so "  Top =  1  " becomes
    // "Top=1".
    if (layout & kWineRewritesLines) {
        for (QString &line : lines) {
            const QString trimmed = line.trimmed();
            const qsizetype equals = trimmed.indexOf(u'=');
            if (IsHeader(trimmed))
                line = u'[' + trimmed.mid(1, trimmed.lastIndexOf(u']') - 1).trimmed() + u']';
            else if (equals >= 0)
                line = trimmed.left(equals).trimmed() + u'=' + trimmed.mid(equals + 1).trimmed();
            else
                line = trimmed;
        }
    }
    // Comments before the first header stay before it. In CommentsAndBlankLines both sides end up
    // with Form, Top, Left and then Form's two comments, whichever side put Left after them. Blank
    // lines are not comments and stay in place.
    if (layout & kWineAddsKeysAfterComments) {
        // Within each section, comments after its keys.
        QStringList sorted, comments;
        for (const QString &line : lines) {
            if (IsHeader(line)) {
                sorted += comments;
                comments.clear();
                sorted += line;
            } else if (IsComment(line)) {
                comments += line;
            } else {
                sorted += line;
            }
        }
        lines = sorted + comments;
    }
    return lines;
}

// Makes the saved bytes readable in a failure message: a CR shows as \r, an LF as \n followed by a
// real line break, and other control or non-ASCII bytes as \x and two hex digits.
std::string Show(const QByteArray &bytes) {
    std::string shown;
    for (const char c : bytes) {
        if (c == '\r')
            shown += "\\r";
        else if (c == '\n')
            shown += "\\n\n";
        else if (uchar(c) < 0x20 || uchar(c) >= 0x7F)
            shown += "\\x" + QByteArray(1, c).toHex().toStdString();
        else
            shown += c;
    }
    return shown;
}

// Brackets each read, so empty values and blanks at either end can be seen.
std::string Show(const QStringList &list) {
    std::string shown;
    for (const QString &s : list)
        shown += "[" + s.toStdString() + "] ";
    return shown;
}

class WineProfile : public ::testing::TestWithParam<Case> {};

TEST_P(WineProfile, ReadsAndWritesAsTheProfileFunctions) {
    const Case &c = GetParam();
    const WineRun &wine = Wine();
    // Stops the case and prints the stored message when the Wine run failed.
    ASSERT_EQ(wine.failure, "");
    const Outcome &theirs = wine.outcomes.at(c.name);
    // Short lists mean the probe gave fewer answers than the script asked for, so the reads are
    // not compared.
    ASSERT_EQ(theirs.readsBefore.size(), qsizetype(c.reads.size())) << "probe output ran short";
    ASSERT_EQ(theirs.readsAfter.size(), qsizetype(c.reads.size())) << "probe output ran short";
    const Outcome ours = Ours(c);

    // Compared as Show strings, so a mismatch prints every read of both sides.
    EXPECT_EQ(Show(ours.readsBefore), Show(theirs.readsBefore)) << "read before the writes";
    EXPECT_EQ(Show(ours.readsAfter), Show(theirs.readsAfter)) << "read after the writes";

    // The encodings are compared, then the lines of both sides after the case's flags are undone.
    const auto [ourEncoding, ourLines] = Lines(ours.after);
    const auto [theirEncoding, theirLines] = Lines(theirs.after);
    EXPECT_EQ(int(ourEncoding), int(theirEncoding)) << "encoding of the saved file";
    const std::string bytes = "ours:\n" + Show(ours.after) + "\nWine's:\n" + Show(theirs.after);
    EXPECT_EQ(Normalized(ourLines, c.layout), Normalized(theirLines, c.layout)) << bytes;
    // Every difference named is one the files show: leaving out any of them makes them differ.
    for (unsigned flag = 1; flag & kAllLayouts; flag <<= 1) {
        if (!(c.layout & flag))
            continue;
        SCOPED_TRACE("layout flag " + std::to_string(flag));
        EXPECT_NE(Normalized(ourLines, c.layout & ~flag), Normalized(theirLines, c.layout & ~flag))
            << bytes;
    }
}

// Cases() runs here once to make the parameters, and each test gets its name from Case::name.
INSTANTIATE_TEST_SUITE_P(Cases, WineProfile, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
