#pragma once

// What the engine's source files share: the tags of the replies to its
// requests, the readers of mpv's answers and the wording of mpv's errors. Only
// src/engine/Mpv*.cpp include it.

#include "engine/MediaEngine.h"

#include <QString>
#include <cstdint>
#include <mpv/client.h>

namespace MpvEngineInternal {

// Tags of the replies to asynchronous requests; property observations use
// small numbers (one per file).
constexpr std::uint64_t kReplyTag = std::uint64_t(1) << 62;
constexpr std::uint64_t kPauseTag = kReplyTag | 1;
constexpr std::uint64_t kSeekTag = kReplyTag | 2;
constexpr std::uint64_t kOtherTag = kReplyTag | 3;
constexpr std::uint64_t kTrackTag = kReplyTag | 4;     // a choice of track
constexpr std::uint64_t kSubAddTag = kReplyTag | 5;    // loading a subtitle file
constexpr std::uint64_t kTrackListTag = kReplyTag | 6; // reading the track list
constexpr std::uint64_t kTextReadTag = kReplyTag | 7;  // mpvPropertyText()
// The requests of one open() carry bit 61 (kOpenTag in MpvOpen.cpp).
// The cover's picture asked of mpv: bit 60 and the serial of its open().
constexpr std::uint64_t kCoverMark = std::uint64_t(1) << 60;
constexpr std::uint64_t kCoverSerialMask = kCoverMark - 1;
constexpr std::uint64_t CoverTag(std::uint64_t serial) {
    return kReplyTag | kCoverMark | (serial & kCoverSerialMask);
}

// The text with its first letter in upper case, for mpv's error strings.
QString Capitalized(QString text);

// Whether a property read was answered with a value of the format asked for.
bool Answered(const mpv_event &event, mpv_format format);
double EventDouble(const mpv_event &event);
const mpv_node *MapValue(const mpv_node &map, const char *key);
// The picture size as shown, from the selected video track.
VideoSize TrackVideoSize(const mpv_node &track);
// The audio and subtitle tracks of mpv's "track-list"; nothing for anything
// that is not a list.
void ReadTrackList(const mpv_node &list, MediaTracks &audio, MediaTracks &subtitles);
// Whether a track of mpv's is a picture that comes with sound (embedded,
// or a cover file beside it), not video.
bool IsCoverArt(const mpv_node &track);
// Title, artist and album of mpv's "metadata", whatever the case of their
// keys; each cut to a line of at most kTagLength characters.
constexpr qsizetype kTagLength = 500;
MediaEngine::Tags ReadTags(const mpv_node &metadata);
// The picture of a "screenshot-raw" answer as an image of its own, or a null
// image for anything else (or a picture of more than kCoverPixels pixels).
constexpr qint64 kCoverPixels = qint64(8192) * 8192;
QImage ReadRawPicture(const mpv_node &picture);
// The chapters of mpv's "chapter-list" that lie within a media of this
// length (seconds), in the order they start: the first kMostChapters of
// the list only, titles cut at kLongestChapterTitle, times that are no
// number dropped. Nothing for anything that is not a list, or without a
// length.
MediaChapters ReadChapterList(const mpv_node &list, double duration);

// mpv loads the pictures and subtitles beside a local file by itself. True
// when every file of the folder with a picture's or a subtitle's extension
// is a regular file (links followed) of at most kSideFileLimit bytes: a FIFO
// there would hold mpv's core in open() for good, a device would be read
// without end. False too for a folder that cannot be listed or holds more
// than kSideFolderEntries entries.
constexpr qint64 kSideFileLimit = qint64(64) << 20;
constexpr int kSideFolderEntries = 50'000;
bool SideFilesSafe(const QString &mediaPath);

} // namespace MpvEngineInternal
