#pragma once

#include "app/Application.h"
#include "support/FakeDialogs.h"
#include "support/FakeEngine.h"
#include "support/FakeFileDialogs.h"
#include "support/TestSupport.h"
#include "ui/FileDialogs.h"
#include "ui/SeekTip.h"
#include "ui/StyledButton.h"
#include "ui/TrackBar.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFile>
#include <QMouseEvent>
#include <gtest/gtest.h>

// The main window shown over the fake engine, its position bar and the tip
// over the bar; media are opened through the open button as the user does.
class PositionBarFixture : public ::testing::Test {
protected:
    FakeDialogs dialogs;
    FakeEngine engine;
    OneFile files;
    TrackBar *bar = nullptr;
    SeekTip *tip = nullptr;

    void SetUp() override {
        SetFileDialogs(&files);
        CreateForms(&engine);
        ASSERT_TRUE(ShowMainForm());
        bar = Form1->TrackBar1;
        tip = bar->findChild<SeekTip *>();
        ASSERT_NE(tip, nullptr);
    }
    void TearDown() override {
        DestroyForms();
        SetFileDialogs(nullptr);
    }

    // Opens a local file with the engine's answer. The file is gone once it
    // plays, so that the tip's picture helper finds nothing to open and the
    // real engine is never loaded here.
    void openFile(const QString &name, MediaTime duration, VideoSize size = {},
                  const MediaChapters &chapters = {}) {
        files.file = TestDocuments() + "/" + name;
        WriteBytes(files.file, "x");
        engine.media[files.file] = {duration, size, {}};
        engine.chapterLists[files.file] = chapters;
        Form1->bOpen->click();
        ASSERT_EQ(engine.fileName(), files.file);
        QFile::remove(files.file);
    }

    void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held,
               QWidget *target = nullptr) {
        target = target ? target : bar;
        QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)), button, held,
                          Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
    void hover(QPoint at, QWidget *target = nullptr) {
        target = target ? target : bar;
        const QPointF local(at);
        QEnterEvent enter(local, local, target->mapToGlobal(local));
        QApplication::sendEvent(target, &enter);
        mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton, target);
    }
    void leave(QWidget *target = nullptr) {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(target ? target : bar, &event);
    }
};
