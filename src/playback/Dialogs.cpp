/*
 * Keeps the installed Dialogs pointer that AppDialogs reads, falling back to the windows' boxes
 * while it is null, and turns a caught exception into the text the error report shows.
 */
#include "playback/Dialogs.h"

#include "runtime/Errors.h"

namespace {
Dialogs *g_dialogs = nullptr;
} // namespace

// The message boxes of the windows; defined with the windows.
Dialogs &DefaultDialogs();

Dialogs &AppDialogs() {
    return g_dialogs ? *g_dialogs : DefaultDialogs();
}

void SetDialogs(Dialogs *dialogs) {
    g_dialogs = dialogs;
}

QString CurrentErrorText(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const AppError &err) {
        return err.message();
    } catch (const std::exception &err) {
        // The narrow what() bytes are decoded with the local 8-bit codec.
        return QString::fromLocal8Bit(err.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}
