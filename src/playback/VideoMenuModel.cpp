#include "playback/VideoMenuModel.h"

#include "engine/MediaEngine.h"

#include <QFileInfo>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>

namespace {

// Longer names (a title can be any length) are cut to this many characters,
// counted as a reader counts them: an emoji or a letter with its accents is
// one.
constexpr int kLabelMax = 60;

// Characters a name loses: those that turn the direction of the text around
// them (a name would read reversed, or push what follows it around), and
// spaces and marks that show nothing. The joiners (U+200C, U+200D) stay:
// emoji and several scripts are written with them.
bool Dropped(char16_t c) {
    const bool direction = (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
                           c == 0x200E || c == 0x200F || c == 0x061C;
    const bool invisible = c == 0x200B || (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF ||
                           c == 0x180E || (c >= 0x206A && c <= 0x206F) ||
                           (c >= 0xFFF9 && c <= 0xFFFB);
    return direction || invisible;
}

// Whether a character shows anything by itself: not a blank, a control, a
// format character or a mark that only changes the one before it, nor one
// of the letters that are drawn as nothing (the Hangul fillers, the blank
// braille pattern).
bool Visible(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Mark_NonSpacing:
        return false;
    default:
        return c != 0x115F && c != 0x1160 && c != 0x3164 && c != 0xFFA0 && c != 0x2800;
    }
}

bool HasVisible(const QString &text) {
    for (const char32_t c : text.toUcs4())
        if (Visible(c))
            return true;
    return false;
}

// The first kLabelMax - 1 characters and "…", where there are more than
// kLabelMax; the cut falls between two characters as the reader sees them.
QString Cut(const QString &line) {
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, line);
    int count = 0;
    qsizetype keep = 0;
    while (graphemes.toNextBoundary() != -1) {
        if (++count == kLabelMax - 1)
            keep = graphemes.position();
        if (count > kLabelMax)
            break;
    }
    if (count <= kLabelMax)
        return line;
    while (keep > 0 && line.at(keep - 1).isSpace())
        --keep;
    return line.left(keep) + QChar(u'…');
}

// A name from a file as one line that shows what it holds; empty when
// nothing visible is left.
QString OneLine(const QString &text) {
    QString line;
    line.reserve(text.size());
    for (const QChar c : text) {
        if (Dropped(c.unicode()))
            continue;
        line += c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
                        c == QChar::ParagraphSeparator
                    ? QChar(u' ')
                    : c;
    }
    line = line.simplified();
    return HasVisible(line) ? Cut(line) : QString();
}

QList<VideoMenuChoice> Tracks(const MediaTracks &tracks) {
    QList<VideoMenuChoice> choices;
    for (const MediaTrack &t : tracks)
        choices << VideoMenuChoice{TrackLabel(t), t.id, t.selected, true};
    return choices;
}

const VideoMenuChoice kNothing{kNothingText, 0, false, false};

} // namespace

const QList<double> &VideoMenuSpeeds() {
    static const QList<double> speeds = {kSlowestSpeed, 0.75, 1.0, 1.25, 1.5, kFastestSpeed};
    return speeds;
}

std::optional<double> NextSpeedStep(double speed, int direction) {
    if (!std::isfinite(speed) || direction == 0)
        return std::nullopt;
    // A speed the menu writes as a step is on that step, as its check says.
    const QString shown = SpeedText(speed);
    auto beyond = [&](double step) {
        return SpeedText(step) != shown && (direction > 0 ? step > speed : step < speed);
    };
    const QList<double> &steps = VideoMenuSpeeds();
    if (direction > 0) {
        const auto next = std::find_if(steps.cbegin(), steps.cend(), beyond);
        if (next != steps.cend())
            return *next;
    } else {
        const auto next = std::find_if(steps.crbegin(), steps.crend(), beyond);
        if (next != steps.crend())
            return *next;
    }
    return std::nullopt;
}

QString SpeedText(double speed) {
    QString text = QString::number(speed, 'g', 3);
    text.replace(u'.', u',');
    return text + QChar(u'×');
}

QString TrackLabel(const MediaTrack &track) {
    const QString language = OneLine(track.language);
    QString title = OneLine(track.title);
    // A track from a file of its own is named by that file: mpv's title for
    // it is the file name in one version and the format ("srt") in another.
    if (!track.externalFile.isEmpty()) {
        if (const QString name = OneLine(QFileInfo(track.externalFile).fileName()); !name.isEmpty())
            title = name;
    }
    if (!language.isEmpty() && !title.isEmpty())
        return OneLine(language + QStringLiteral(": ") + title);
    if (!language.isEmpty())
        return language;
    if (!title.isEmpty())
        return title;
    return QStringLiteral("Дорожка %1").arg(track.id);
}

QString ChapterLabel(const MediaChapters &chapters, int index) {
    if (index < 0 || index >= chapters.size())
        return {};
    const QString title = OneLine(chapters.at(index).title);
    return title.isEmpty() ? QStringLiteral("Глава %1").arg(index + 1) : title;
}

int ChapterAt(const MediaChapters &chapters, MediaTime time) {
    // The first chapter starting after the time; the one before it holds it.
    const auto after =
        std::upper_bound(chapters.cbegin(), chapters.cend(), time,
                         [](MediaTime t, const MediaChapter &c) { return t < c.start; });
    return int(after - chapters.cbegin()) - 1;
}

int PlayingChapter(const MediaChapters &chapters, MediaTime position) {
    return ChapterAt(chapters, position + kChapterLead);
}

std::optional<int> NextChapterStep(const MediaChapters &chapters, MediaTime position,
                                   int direction) {
    const int playing = PlayingChapter(chapters, position);
    if (direction > 0) {
        if (playing + 1 < chapters.size())
            return playing + 1;
        return std::nullopt;
    }
    if (direction < 0 && playing >= 0) {
        if (position - chapters.at(playing).start > kChapterRestart || playing == 0)
            return playing;
        return playing - 1;
    }
    return std::nullopt;
}

VideoMenuContent BuildVideoMenu(const MediaEngine &engine, bool resumeEnabled) {
    VideoMenuContent menu;
    const bool loaded = engine.hasMedia();
    menu.audio = Tracks(engine.audioTracks());
    if (menu.audio.isEmpty())
        menu.audio << kNothing;

    const QList<VideoMenuChoice> subtitles = Tracks(engine.subtitleTracks());
    bool anyChosen = false;
    for (const VideoMenuChoice &c : subtitles)
        anyChosen = anyChosen || c.checked;
    menu.subtitles << VideoMenuChoice{kSubtitlesOffText, 0, loaded && !anyChosen,
                                      !subtitles.isEmpty()};
    menu.subtitles << (subtitles.isEmpty() ? QList<VideoMenuChoice>{kNothing} : subtitles);
    menu.canLoadSubtitles = loaded;

    // A speed is checked where the menu writes it the same way; one that
    // none of the steps reads as gets an entry of its own among them.
    const double speed = engine.speed();
    const QString speedText = SpeedText(speed);
    const QList<double> &steps = VideoMenuSpeeds();
    const bool between = loaded && std::isfinite(speed) &&
                         std::none_of(steps.cbegin(), steps.cend(),
                                      [&](double s) { return SpeedText(s) == speedText; });
    const VideoMenuChoice own{speedText, 0, true, true, speed};
    bool placed = !between;
    for (const double s : steps) {
        if (!placed && speed < s) {
            menu.speeds << own;
            placed = true;
        }
        menu.speeds << VideoMenuChoice{SpeedText(s), 0, loaded && SpeedText(s) == speedText, loaded,
                                       s};
    }
    if (!placed)
        menu.speeds << own;

    const MediaChapters chapters = engine.chapters();
    const int playing = PlayingChapter(chapters, engine.currentTime());
    for (int i = 0; i < chapters.size(); ++i)
        menu.chapters << VideoMenuChoice{ChapterLabel(chapters, i), i, i == playing, true};
    if (menu.chapters.isEmpty())
        menu.chapters << kNothing;
    menu.muted = engine.muted();
    menu.resume = resumeEnabled;
    return menu;
}
