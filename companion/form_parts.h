// What the companion's three windows share: the banner at the top, the picture buttons, the
// decoration picture and putting a window into or out of the topmost band.
#pragma once

#include <QMessageBox>
#include <QString>

class PictureButton;
class QLabel;
class QRect;
class QWidget;

inline constexpr int FORM_WIDTH = 400;
inline constexpr int LOGO_PANEL_HEIGHT = 50;

// PanelLogo with the banner ImageLogo and the title LabelTitle across the top of form; returns
// the title label.
QLabel* AddLogoPanel(QWidget* form);
// A control that is only a picture (its own SVG, a darker look while hovered) with its hint.
PictureButton* AddPictureButton(QWidget* parent, const char* objectName, const char* picture,
                                const QRect& geometry, const QString& hint);
// ImageNavigationMain, the decoration at the foot of a window.
QLabel* AddNavigationImage(QWidget* form, const QRect& geometry);
// A tray tip around a number: language text before, a blank, n, a blank, text after.
QString TipAround(int before, int n, int after);
// A message box in the topmost band; returns the button pressed.
QMessageBox::StandardButton CompanionBox(QMessageBox::Icon icon, const QString& caption,
                                         const QString& text,
                                         QMessageBox::StandardButtons buttons = QMessageBox::Ok);
// Puts the window in the middle of its screen.
void CentreOnScreen(QWidget* window);
// Into (or out of) the topmost band; the window is shown, not moved, not resized.
void SetTopMost(QWidget* window, bool on);
