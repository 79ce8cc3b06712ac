/*
 * Builds the bar in two steps: BuildLogoPanel creates the labels without any text or picture, and
 * ShowBrandedLogo later draws the logo at the bar's full size. The caller fills in the title and
 * the version.
 */
#include "configui/logo_panel.h"

#include "gui/branding.h"
#include "gui/fonts.h"
#include "gui/pictures.h"

#include <QFrame>
#include <QLabel>

namespace {

constexpr int BAR_WIDTH = 800;
constexpr int BAR_HEIGHT = 42;

} // namespace

LogoPanel BuildLogoPanel(QWidget* form) {
    LogoPanel p;
    p.Panel = new QFrame(form);
    p.Panel->setObjectName(QStringLiteral("PanelLogo"));
    p.Panel->setGeometry(0, 0, BAR_WIDTH, BAR_HEIGHT);
    // Created before the other two labels, so it lies beneath them and the title and version stay
    // readable over the picture.
    p.Logo = new QLabel(p.Panel);
    p.Logo->setObjectName(QStringLiteral("ImageLogo"));
    p.Logo->setGeometry(0, 0, BAR_WIDTH, BAR_HEIGHT);
    p.Title = new QLabel(p.Panel);
    p.Title->setObjectName(QStringLiteral("LabelTitle"));
    p.Title->setGeometry(60, 0, 500, BAR_HEIGHT);
    p.Title->setFont(PixelFont(QStringLiteral("Tahoma"), 20, true));
    p.Title->setStyleSheet(QStringLiteral("color: white;"));
    p.Version = new QLabel(p.Panel);
    p.Version->setObjectName(QStringLiteral("LabelVersion"));
    // Starts 20 pixels after the title's right edge at 560 and ends at 790, leaving 10 pixels to
    // the bar's edge.
    p.Version->setGeometry(580, 0, 210, BAR_HEIGHT);
    p.Version->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    p.Version->setStyleSheet(QStringLiteral("color: white;"));
    return p;
}

void ShowBrandedLogo(const LogoPanel& panel) {
    panel.Logo->setPixmap(RenderPicture(Branding().LogoName, {BAR_WIDTH, BAR_HEIGHT}));
}
