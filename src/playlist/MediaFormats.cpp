/*
 * Holds the one table of media formats, built on first use, and derives two lists from it: the
 * extensions, cached the same way, and the MIME types, rebuilt at each call with repeats dropped.
 * Subtitle extensions are a separate fixed list, and IsSubtitleFile matches one only when a dot
 * comes right before it.
 */
#include "playlist/MediaFormats.h"

const QList<MediaFormat> &MediaFormats() {
    // A function-local static, built once on the first call and returned by reference, so every
    // caller shares the same list.
    static const QList<MediaFormat> formats = {
        {QStringLiteral("avi"),
         {QStringLiteral("video/x-msvideo"), QStringLiteral("video/vnd.avi")}},
        {QStringLiteral("wmv"), {QStringLiteral("video/x-ms-wmv")}},
        {QStringLiteral("mp4"), {QStringLiteral("video/mp4")}},
        {QStringLiteral("m4v"), {QStringLiteral("video/mp4"), QStringLiteral("video/x-m4v")}},
        {QStringLiteral("mov"), {QStringLiteral("video/quicktime")}},
        {QStringLiteral("wma"), {QStringLiteral("audio/x-ms-wma")}},
        {QStringLiteral("mp3"), {QStringLiteral("audio/mpeg")}},
        {QStringLiteral("wav"), {QStringLiteral("audio/x-wav"), QStringLiteral("audio/vnd.wave")}},
        {QStringLiteral("mkv"), {QStringLiteral("video/x-matroska")}},
        {QStringLiteral("mka"), {QStringLiteral("audio/x-matroska")}},
        {QStringLiteral("webm"), {QStringLiteral("video/webm")}},
        {QStringLiteral("ogg"),
         {QStringLiteral("audio/ogg"), QStringLiteral("audio/x-vorbis+ogg"),
          QStringLiteral("video/ogg")}},
        {QStringLiteral("oga"), {QStringLiteral("audio/ogg")}},
        {QStringLiteral("ogv"), {QStringLiteral("video/ogg")}},
        {QStringLiteral("opus"), {QStringLiteral("audio/x-opus+ogg"), QStringLiteral("audio/ogg")}},
        {QStringLiteral("flac"), {QStringLiteral("audio/flac"), QStringLiteral("audio/x-flac")}},
        {QStringLiteral("m4a"), {QStringLiteral("audio/mp4"), QStringLiteral("audio/x-m4a")}},
        {QStringLiteral("aac"), {QStringLiteral("audio/aac"), QStringLiteral("audio/x-aac")}},
        {QStringLiteral("ts"), {QStringLiteral("video/mp2t")}},
        {QStringLiteral("m2ts"), {QStringLiteral("video/mp2t")}},
        {QStringLiteral("mts"), {QStringLiteral("video/mp2t")}},
        {QStringLiteral("3gp"), {QStringLiteral("video/3gpp")}},
        {QStringLiteral("3g2"), {QStringLiteral("video/3gpp2")}},
        {QStringLiteral("mpeg"), {QStringLiteral("video/mpeg")}},
        {QStringLiteral("mpg"), {QStringLiteral("video/mpeg")}},
        {QStringLiteral("flv"), {QStringLiteral("video/x-flv")}},
    };
    return formats;
}

const QStringList &MediaExtensions() {
    // Filled once from the table, so its order follows the table's, from avi to flv.
    static const QStringList extensions = [] {
        QStringList list;
        for (const MediaFormat &f : MediaFormats())
            list << f.extension;
        return list;
    }();
    return extensions;
}

QStringList MediaMimeTypes() {
    // Rebuilt on every call. The first time a type appears fixes its place. For example, video/mp4
    // is added for mp4 and skipped when m4v names it again.
    QStringList types;
    for (const MediaFormat &f : MediaFormats()) {
        for (const QString &type : f.mimeTypes) {
            if (!types.contains(type))
                types << type;
        }
    }
    return types;
}

const QStringList &SubtitleExtensions() {
    static const QStringList extensions = {QStringLiteral("srt"), QStringLiteral("ass"),
                                           QStringLiteral("ssa"), QStringLiteral("vtt"),
                                           QStringLiteral("sub")};
    return extensions;
}

bool IsSubtitleFile(const QString &path) {
    for (const QString &extension : SubtitleExtensions()) {
        // The name must be longer than the extension plus its dot, with a dot just before it.
        // "a.srt" matches, while "asrt" does not, and neither does ".srt" (4 characters, not more
        // than 3 + 1).
        if (path.size() > extension.size() + 1 && path.endsWith(extension, Qt::CaseInsensitive) &&
            path[path.size() - extension.size() - 1] == QLatin1Char('.'))
            return true;
    }
    return false;
}
