// The set-up every window program gives its QApplication.
#pragma once

// Fusion style (one look everywhere), the screen font names, "Tahoma" as default font.
// Call once after the QApplication exists.
void PrepareGuiApplication();
