/*
 * Sets application-wide defaults, which widgets created afterwards take up without further calls.
 */
#include "gui/gui_application.h"

#include "gui/fonts.h"

#include <QApplication>
#include <QStyleFactory>

void PrepareGuiApplication() {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    InstallFontSubstitutes();
    QApplication::setFont(PixelFont(QStringLiteral("Tahoma"), 12));
}
