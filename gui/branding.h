// The branding of the editing programs' windows: neutral unless the build asks for the
// branded one (cmake -DKESTREL_BRANDED=ON). It chooses the logo, the title's product word and
// the suffix of the model codes they offer.
#pragma once

#include <QString>

struct BRANDING {
    QString ProductWord; // "KESTREL" or "OSTROVA"
    QString TitleFormat; // "%1 %2" or "%1³ %2": product word, then the program's title text
    QString LogoName;    // picture name: "logo_neutro" or "logo_corvane"
    QString ModelSuffix; // "XX" or "CV"
};

const BRANDING& Branding();
// The title line: the product word and the program's text in the branding's format.
QString BrandedTitle(const QString& text);
