/*
 * Tests PlaylistModel filtering and editing, IndexLabel, IsPlayable and the searches for playable
 * entries. The model keeps the full list (allEntries) and a filtered view (count, entry,
 * itemIndex) that setSearchText controls. Row numbers passed to selection, moves and deletes are
 * visible rows, but the edits land in the full list. FindPlayableForward and FindPlayableBackward
 * walk the model from a start index and write the hit into an IndexLabel, which otherwise keeps
 * its design text. Fixture builds files on disk from a letter pattern, so each search case decides
 * which entries are playable.
 */
#include "playlist/IndexLabel.h"
#include "playlist/Playable.h"
#include "playlist/PlaylistModel.h"
#include "playlist/Searches.h"
#include "runtime/Errors.h"
#include "support/TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>
#include <string>

namespace {

// Collects the rows the filter shows, in their order. It returns an empty list when count() is 0.
QStringList Visible(const PlaylistModel &m) {
    QStringList out;
    for (int i = 0; i < m.count(); ++i)
        out << m.entry(i);
    return out;
}

// The search text is trimmed and matched without regard to case, so "mp3" matches ".MP3". Setting
// a new text drops the selection to -1.
TEST(PlaylistModel, SearchFilterShowsMatchingRowsAndClearsSelection) {
    PlaylistModel m;
    m.setEntries({"/a/One.MP3", "/a/two.wav", "http://h/three.mp3", "/a/four"},
                 TextEncoding::Plain);
    m.selectRow(1);
    m.setSearchText("  mp3\t");
    EXPECT_TRUE(m.searchInEffect());
    EXPECT_EQ(Visible(m), QStringList({"/a/One.MP3", "http://h/three.mp3"}));
    EXPECT_EQ(m.itemIndex(), -1);
    EXPECT_EQ(m.rowCount(), 2);

    // The playlist every command sees is the visible rows.
    m.selectRow(1);
    EXPECT_EQ(m.entry(m.itemIndex()), "http://h/three.mp3");

    // An empty string and kSearchPlaceholder both mean no search, so all four rows come back.
    for (const QString &none : {QString(), kSearchPlaceholder}) {
        m.setSearchText(none);
        EXPECT_FALSE(m.searchInEffect());
        EXPECT_EQ(m.count(), 4);
        EXPECT_EQ(m.itemIndex(), -1);
        // Setting the text the box already holds changes nothing: the row
        // selected since stays selected.
        m.selectRow(2);
        m.setSearchText(none);
        EXPECT_EQ(m.itemIndex(), 2);
    }
}

// Under the filter "a", visible rows 0, 1 and 2 are a1, a2 and a3. A move takes one of these to
// another's position in the full list, and the hidden b rows keep their order.
TEST(PlaylistModel, EditsUnderASearchChangeTheFullList) {
    PlaylistModel m;
    m.setEntries({"a1", "b1", "a2", "b2", "a3"}, TextEncoding::Plain);
    m.setSearchText("a");
    ASSERT_EQ(Visible(m), QStringList({"a1", "a2", "a3"}));

    // Visible row 2 (a3) goes to visible row 0's full-list index 0, and the selection follows it
    // to row 0.
    m.moveEntry(2, 0); // a3 takes a1's place in the full list
    EXPECT_EQ(m.allEntries(), QStringList({"a3", "a1", "b1", "a2", "b2"}));
    EXPECT_EQ(Visible(m), QStringList({"a3", "a1", "a2"}));
    EXPECT_EQ(m.itemIndex(), 0);

    // a3 is removed from index 0, which leaves a2 at index 2. Because a3 moves down, it is
    // inserted after a2 at index 3, which is visible row 2.
    m.moveEntry(0, 2); // and back past the hidden rows to a2's place
    EXPECT_EQ(m.allEntries(), QStringList({"a1", "b1", "a2", "a3", "b2"}));
    EXPECT_EQ(Visible(m), QStringList({"a1", "a2", "a3"}));
    EXPECT_EQ(m.itemIndex(), 2);

    // Visible row 1 is a2, and it is removed from the full list.
    m.deleteRow(1);
    EXPECT_EQ(m.allEntries(), QStringList({"a1", "b1", "a3", "b2"}));
    // Rows outside the view, -1 and 7, are ignored and nothing is deleted.
    m.deleteRow(-1);
    m.deleteRow(7);
    EXPECT_EQ(m.allEntries().size(), 4);

    // Both entries go to the end of the full list. a4 matches and shows at once, while x stays
    // hidden until the filter is cleared.
    m.append({"x", "a4"}); // a matching row shows at once
    EXPECT_EQ(Visible(m), QStringList({"a1", "a3", "a4"}));
    m.setSearchText(QString());
    EXPECT_EQ(Visible(m), QStringList({"a1", "b1", "a3", "b2", "x", "a4"}));
}

// selectRow past the last row and setItemIndex with a negative value both leave -1. clearRows
// empties the list and drops the selection.
TEST(PlaylistModel, SelectionOutsideTheRowsSelectsNone) {
    PlaylistModel m;
    m.setEntries({"a", "b", "c"}, TextEncoding::Plain);
    m.selectRow(2);
    EXPECT_EQ(m.itemIndex(), 2);
    m.selectRow(3);
    EXPECT_EQ(m.itemIndex(), -1);
    m.setItemIndex(-5);
    EXPECT_EQ(m.itemIndex(), -1);
    m.selectRow(1);
    m.clearRows();
    EXPECT_EQ(m.count(), 0);
    EXPECT_EQ(m.itemIndex(), -1);
}

TEST(IndexLabel, DesignTextMeansNoIndex) {
    // The label starts with its design text. holdsIndex is false, savedIndex reads 0, and toInt
    // throws an AppError that quotes the text.
    IndexLabel l("iiCheck");
    EXPECT_FALSE(l.holdsIndex());
    EXPECT_EQ(l.savedIndex(), 0);
    try {
        l.toInt();
        FAIL() << "no conversion error";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), "'iiCheck' is not a valid integer value");
    }
    // setIndex writes the number as text, and reset puts the design text back.
    l.setIndex(-2);
    EXPECT_EQ(l.text(), "-2");
    EXPECT_EQ(l.savedIndex(), -2);
    l.reset();
    EXPECT_EQ(l.text(), "iiCheck");
}

// An entry is playable if it starts with exactly "http:", matched with case. "https:" does not
// count. Any other entry must be an existing regular file, reached through a link if need be.
// Dangling links, directories, missing paths and the empty string fail.
TEST(Playable, LinkAndFileTests) {
    const QString dir = TestDocuments();
    WriteBytes(dir + "/song.mp3", "x");
    QDir().mkpath(dir + "/folder.mp4");
    QFile::link(dir + "/song.mp3", dir + "/alias.mp3");
    QFile::link(dir + "/gone.mp3", dir + "/dangling.mp3");
    const std::pair<QString, bool> cases[] = {
        {"http:", true},
        {"http", false},
        {"HTTP://h/x.mp4", false},
        {"https://h/x.mp4", false},
        {"http://h/x.mp4", true},
        {"", false},
        {dir + "/song.mp3", true},
        {dir + "/alias.mp3", true},
        {dir + "/dangling.mp3", false},
        {dir + "/folder.mp4", false},
        {dir + "/missing.mp3", false},
    };
    for (const auto &[entry, playable] : cases)
        EXPECT_EQ(IsPlayable(entry), playable) << entry.toStdString();
}

// A list built from a pattern: 'p' playable file, 'm' missing file, 'l' link.
struct Fixture {
    PlaylistModel list;
    // The label the searches write their hit into; "nextRL" is its design text.
    IndexLabel nextRL{"nextRL"};
    explicit Fixture(const char *pattern) {
        const QString dir = TestDocuments();
        QStringList entries;
        for (int i = 0; pattern[i]; ++i) {
            const QString file = dir + QString("/%1.mp3").arg(i);
            if (pattern[i] == 'p')
                WriteBytes(file, "x");
            entries << (pattern[i] == 'l' ? QString("http://h/%1").arg(i) : file);
        }
        list.setEntries(entries, TextEncoding::Plain);
    }
};

TEST(Searches, ForwardAndBackward) {
    struct Case {
        const char *pattern;
        bool forward;
        int start;
        int hit; // -1: none
    };
    // Forward examines start through count-1. Backward examines start down to 0 and then only the
    // last entry. A start of -1 examines just the last entry, and a start past the end begins at
    // the last entry. The result is the hit as text, or "-1".
    const Case cases[] = {
        {"ppp", true, 3, -1}, // start = count: nothing examined
        {"mmmm", true, 0, -1},
        {"mpmml", true, 2, 4},
        {"p", true, 0, 0},
        {"p", false, -1, 0},
        {"p", false, 0, 0},
        {"pmmp", false, -1, 3}, // only the last entry is examined
        {"mmmm", false, -1, -1},
        {"mmpm", false, 0, -1},      // entry 0, then the last
        {"mmmmpppppp", false, 3, 9}, // 4 to 8 are not examined
        {"mmmmpppppm", false, 3, -1},
        {"pmpm", false, 3, 2},
        {"pmm", false, 9, 0}, // beyond the end: from the last entry down
        {"mlm", false, 1, 1},
    };
    for (const auto &c : cases) {
        Fixture f(c.pattern);
        const QString r = c.forward
                              ? FindPlayableForward(f.list, f.nextRL, c.start, f.list.count())
                              : FindPlayableBackward(f.list, f.nextRL, c.start, f.list.count());
        EXPECT_EQ(r, QString::number(c.hit)) << c.pattern << " from " << c.start;
        // The label holds the hit's number, or keeps its design text when nothing was found.
        EXPECT_EQ(f.nextRL.text(), c.hit < 0 ? QString("nextRL") : QString::number(c.hit))
            << c.pattern;
        // The files are removed so that one case's files do not make entries playable in the next
        // case.
        QDir(TestDocuments()).removeRecursively();
    }
}

// Long runs of missing files are searched on several threads at once; the
// answer is still the nearest playable entry, never just one found first.
TEST(Searches, LongRunsOfMissingFilesFindTheNearestEntry) {
    // Twenty thousand missing entries, with playable files at 600, 9000, 9001 and 15000 and a link
    // at 12000.
    std::string pattern(20000, 'm');
    for (int i : {600, 9000, 9001, 15000})
        pattern[size_t(i)] = 'p';
    pattern[12000] = 'l';
    Fixture f(pattern.c_str());
    struct Case {
        bool forward;
        int start;
        int hit;
    };
    // Forward from 601 must give 9000 and not 9001. Backward from 599 checks 599 down to 0 and
    // then entry 19999, which is missing, so the result is -1.
    const Case cases[] = {
        {true, 0, 600},        {true, 601, 9000},  {true, 9002, 12000},
        {true, 12001, 15000},  {true, 15001, -1},  {false, 19999, 15000},
        {false, 14999, 12000}, {false, 8999, 600}, {false, 599, -1},
    };
    for (const auto &c : cases) {
        const QString r = c.forward
                              ? FindPlayableForward(f.list, f.nextRL, c.start, f.list.count())
                              : FindPlayableBackward(f.list, f.nextRL, c.start, f.list.count());
        EXPECT_EQ(r, QString::number(c.hit))
            << (c.forward ? "forward" : "backward") << " from " << c.start;
    }
    QDir(TestDocuments()).removeRecursively();
}

TEST(Searches, EachCallStartsFromTheDesignText) {
    Fixture f("mm");
    // The label already holds an index. A search with no hit must bring back "nextRL" rather than
    // leave 1.
    f.nextRL.setIndex(1);
    FindPlayableForward(f.list, f.nextRL, 0, 2);
    EXPECT_EQ(f.nextRL.text(), "nextRL");
}

} // namespace
