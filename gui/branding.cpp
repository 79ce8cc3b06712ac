/*
 * One branding, fixed at compile time, supplies the words and names; the title is built from it on
 * demand. The reference from Branding() stays valid until program exit.
 */
#include "gui/branding.h"

const BRANDING& Branding() {
#if KESTREL_BRANDED
    static const BRANDING branding{QStringLiteral("OSTROVA"), QStringLiteral("%1³ %2"),
                                   QStringLiteral("logo_corvane"), QStringLiteral("CV")};
#else
    static const BRANDING branding{QStringLiteral("KESTREL"), QStringLiteral("%1 %2"),
                                   QStringLiteral("logo_neutro"), QStringLiteral("XX")};
#endif
    return branding;
}

QString BrandedTitle(const QString& text) {
    // Both arguments go in during one pass, so a "%1" inside text is left as it stands.
    return Branding().TitleFormat.arg(Branding().ProductWord, text);
}
