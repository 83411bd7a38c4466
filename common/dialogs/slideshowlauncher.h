#pragma once

// Starting a slide show of an album from another program (the album window, the library):
// finds or starts the slide show, lets the user set its options and tells it which album to
// show. User-interface thread only; the calls wait on the bus (see platform/automation.h), so
// the caller may be re-entered meanwhile.
//
//     quint32 status = SlideShowLauncher::start(m_slideShow, dbPath, albumId, albumName, this);

#include "dialogs/slideshowoptionsdialog.h"
#include "platform/automation.h"

#include <QString>

#include <functional>

class QWidget;

namespace lumora::SlideShowLauncher {

// Starts the show of the album. `connection` is the caller's remembered connection to the show:
// used when its show still answers, otherwise dropped and replaced by the class's active object
// or, when there is none, by a new show; the caller keeps it for the next start.
//
// S_OK when the show runs; E_CANCELLED (nothing shown) when the user cancelled the options;
// any other failure shows message 16020 "Failed to start the slide show" before it is returned.
quint32 start(AutomationObject &connection, const QString &databasePath, const QString &albumId,
              const QString &albumName, QWidget *parent,
              const QDBusConnection &bus = QDBusConnection::sessionBus());

// The caller is done with its show (its document is cleared): a show that still answers is told
// to close, and the connection is released.
void closeShow(AutomationObject &connection);

// Replaces the Slide Show Options dialog (tests): edits the settings, false for Cancel. Empty:
// the dialog.
using OptionsRunner = std::function<bool(QWidget *parent, SlideShowSettings &settings)>;
void setOptionsRunner(OptionsRunner runner);

} // namespace lumora::SlideShowLauncher
