#include "ui/WindowPlace.h"

#include <QGuiApplication>

bool WindowSystemTellsPositions() {
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}
