/*
 * Checks what assistive technology reads from the four forms through Qt's accessibility
 * interfaces. It covers names on keyboard-reachable controls, the play button's name as its look
 * changes, the values of the volume and position bars, and the playlist tool bar's children. SetUp
 * creates fresh forms over a fake engine and TearDown destroys them, so state a test sets does not
 * reach the next one.
 */
#include "app/Application.h"
#include "playback/PlayerState.h"
#include "support/FakeDialogs.h"
#include "support/FakeEngine.h"
#include "ui/StyledButton.h"
#include "ui/TrackBar.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/Unit4.h"

#include <QAccessible>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// The windows as assistive technology reads them through Qt's accessibility
// interfaces, the ones the desktop bridge passes on.
class Accessibility : public ::testing::Test {
protected:
    // Fixture members are built before SetUp creates the forms and destroyed only after TearDown
    // has destroyed them, so both outlive every form.
    FakeDialogs dialogs;
    FakeEngine engine;
    void SetUp() override { CreateForms(&engine); }
    void TearDown() override { DestroyForms(); }

    // Gives an empty string when the widget has no accessible interface, so a missing interface
    // fails the name check just as an empty name does.
    static std::string text(QWidget *w, QAccessible::Text t) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
        return iface ? iface->text(t).toStdString() : std::string();
    }
    // Gives -1 when there is no interface or no value interface; every expected percent or second
    // count is 0 or more, so -1 never matches one.
    static double number(QWidget *w) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
        QAccessibleValueInterface *value = iface ? iface->valueInterface() : nullptr;
        return value ? value->currentValue().toDouble() : -1.0;
    }
};

TEST_F(Accessibility, EveryControlTheKeyboardReachesHasAName) {
    for (QWidget *form : {static_cast<QWidget *>(Form1), static_cast<QWidget *>(Form2),
                          static_cast<QWidget *>(Form3), static_cast<QWidget *>(Form4)}) {
        form->show();
        for (QWidget *w : form->findChildren<QWidget *>()) {
            // Only enabled widgets that Tab can reach and that are visible within the just-shown
            // form need a name; hidden or disabled ones are skipped.
            if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(form)) {
                EXPECT_FALSE(text(w, QAccessible::Name).empty())
                    << form->objectName().toStdString() << " " << w->objectName().toStdString();
            }
        }
    }
    // Beyond being non-empty, two names are checked word for word, one per window.
    EXPECT_EQ(text(Form1->bOpen, QAccessible::Name), "Открыть файл");
    EXPECT_EQ(text(Form2->cShuffle, QAccessible::Name), "Перемешивать");
}

TEST_F(Accessibility, ThePlayButtonsNameFollowsItsLook) {
    PlayerState &state = Form1->state();
    EXPECT_EQ(text(Form1->bPause, QAccessible::Name), "Воспроизведение");
    // The name is read again after each look change, so a name set only once at start-up would
    // fail here.
    state.setPauseLook(kPauseLook);
    EXPECT_EQ(text(Form1->bPause, QAccessible::Name), "Пауза");
    state.setPauseLook(kPlayLook);
    EXPECT_EQ(text(Form1->bPause, QAccessible::Name), "Воспроизведение");
}

TEST_F(Accessibility, TheBarsSayTheirValuesAsAPersonWould) {
    PlayerState &state = Form1->state();
    // The volume in percent, louder to the right: the bar holds 1 minus it.
    const std::pair<float, int> volumes[] = {{0.5f, 50}, {0.0f, 100}, {1.0f, 0}, {0.25f, 75}};
    // Each pair is the bar's value and the percent spoken. For 0.25 the spoken value is 100 × (1 −
    // 0.25) = 75, because the bar runs the other way from loudness.
    for (const auto &[bar, percent] : volumes) {
        state.setVolume(bar);
        EXPECT_EQ(number(Form1->VolumeBar), percent) << bar;
        EXPECT_EQ(text(Form1->VolumeBar, QAccessible::Value), std::to_string(percent) + " %");
    }
    QAccessibleValueInterface *volume =
        QAccessible::queryAccessibleInterface(Form1->VolumeBar)->valueInterface();
    EXPECT_EQ(volume->minimumValue().toDouble(), 0.0);
    EXPECT_EQ(volume->maximumValue().toDouble(), 100.0);

    // The position as a time, in seconds for the number.
    state.bar.setMax(1'800'000'000.0f); // 3 minutes
    state.bar.tag = 1;
    state.bar.setValue(830'000'000.0f);
    state.bar.tag = 0;
    EXPECT_NEAR(number(Form1->TrackBar1), 83.0, 0.1);
    EXPECT_EQ(text(Form1->TrackBar1, QAccessible::Value), "00:01:23 из 00:03:00");
}

TEST_F(Accessibility, TheSpacersAreNotInTheTree) {
    // The playlist window's three disabled spacers only keep space in its
    // tool bar; its controls are all there.
    Form2->show();
    QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(Form2->ToolBar1);
    ASSERT_NE(bar, nullptr);
    std::vector<std::string> names;
    // For every child, the tool bar's index and the child's parent must agree both ways, and no
    // spacer may appear. Only buttons and check boxes add their names.
    for (int i = 0; i < bar->childCount(); ++i) {
        QAccessibleInterface *child = bar->child(i);
        ASSERT_NE(child, nullptr) << i;
        EXPECT_EQ(bar->indexOfChild(child), i);
        EXPECT_EQ(child->parent(), bar);
        for (QWidget *spacer : {Form2->Button1, Form2->Button2, Form2->sep})
            EXPECT_NE(child->object(), spacer) << spacer->objectName().toStdString();
        if (child->role() == QAccessible::Button || child->role() == QAccessible::CheckBox)
            names.push_back(child->text(QAccessible::Name).toStdString());
    }
    std::vector<std::string> controls = {"Добавить файлы", "Добавить ссылку", "Удалить", "Очистить",
                                         "Повторять",      "Перемешивать",    "Выход"};
    // Both lists are sorted so the comparison ignores the order in which the tool bar reports its
    // children.
    std::sort(names.begin(), names.end());
    std::sort(controls.begin(), controls.end());
    EXPECT_EQ(names, controls);
    // Found by the place of a spacer, the tool bar answers with itself.
    const QPoint middle = Form2->sep->mapToGlobal(Form2->sep->rect().center());
    EXPECT_EQ(bar->childAt(middle.x(), middle.y()), nullptr);
    // Their space stays in the layout.
    EXPECT_EQ(Form2->sep->geometry(), QRect(259, 0, 40, 46));
}

} // namespace
