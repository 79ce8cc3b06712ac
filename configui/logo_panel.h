// The top bar of the configuration programs' windows: the logo, the title and the version.
#pragma once

class QFrame;
class QLabel;
class QWidget;

struct LogoPanel {
    QFrame* Panel = nullptr;   // "PanelLogo", 800 x 42 at the top of the form
    QLabel* Logo = nullptr;    // "ImageLogo"
    QLabel* Title = nullptr;   // "LabelTitle"
    QLabel* Version = nullptr; // "LabelVersion"
};
LogoPanel BuildLogoPanel(QWidget* form);
// Draws the branding's logo into the panel.
void ShowBrandedLogo(const LogoPanel& panel);
