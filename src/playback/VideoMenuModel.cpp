#include "playback/VideoMenuModel.h"

#include "engine/MediaEngine.h"

#include <QFileInfo>
#include <cmath>

namespace {

// Longer names (a title can be any length) are cut to this many characters.
constexpr qsizetype kLabelMax = 60;

QString OneLine(const QString &text) {
    QString line;
    line.reserve(text.size());
    for (const QChar c : text)
        line += c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
                        c == QChar::ParagraphSeparator
                    ? QChar(u' ')
                    : c;
    line = line.simplified();
    if (line.size() > kLabelMax)
        line = line.left(kLabelMax - 1) + QChar(u'…');
    return line;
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

    const double speed = engine.speed();
    const QList<double> &speeds = VideoMenuSpeeds();
    for (int i = 0; i < speeds.size(); ++i)
        menu.speeds << VideoMenuChoice{SpeedText(speeds[i]), i,
                                       loaded && std::abs(speeds[i] - speed) < 1e-3, loaded};
    menu.resume = resumeEnabled;
    return menu;
}
