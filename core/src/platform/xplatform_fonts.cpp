/*
 * Maps generic and decorative font names to installed families. installFonts adds the folder's
 * font files, records the families the font database then knows, has planFontSubstitutions build a
 * plan from them and registers its non-empty entries. The planning works only on its arguments, so
 * it can be run with made-up families, locales and options. In each list a configured or built-in
 * family comes before the Noto families for Chinese, Japanese or Korean text. The order in
 * installFonts matters: files before the family query, substitutions before the default font.
 */
#include "xenvironment.h"
#include "xplatform.h"
#include "xplatform_p.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLocale>
#include <QtDebug>

namespace {

using Option = std::function<QString(const QString &)>;

// The generic names the interface asks for, in the order they are set up.
const char *const kGenerics[] = {
    "sans-serif", "sans-serif-condensed", "sans-serif-monospace",
    "serif",      "serif-monospace",      "casual",
    "cursive",
};

// Decorative aliases: the alias, its family, and whether the serif CJK list follows it.
const struct
{
    const char *alias;
    const char *family;
    bool serif;
} kAliases[] = {
    {"x-abel", "Abel", false},
    {"x-abril-fatface", "Abril Fatface", true},
    {"x-amatic-sc", "Amatic SC", false},
    {"x-anton", "Anton", false},
    {"x-fanwood-text", "Fanwood Text", true},
    {"x-krona-one", "Krona One", false},
    {"x-lobster", "Lobster", false},
    {"x-oswald", "Oswald", false},
    {"x-playfair-display", "Playfair Display", true},
    {"x-ranga", "Ranga", false},
    {"x-vidaloka", "Vidaloka", false},
    {"x-scada", "Scada", false},
};

// The families the font database knows after the fonts folder was installed.
QSet<QString> &installedFamilies()
{
    // Replaced as a whole by each installFonts call and not guarded by a lock, so access must stay
    // on one thread.
    static QSet<QString> families;
    return families;
}

// The match is exact, including case. An unknown family leaves the list unchanged, so lists built
// through here hold installed families only, in order of preference.
bool appendIfInstalled(const QSet<QString> &installed, QStringList &list, const QString &family)
{
    if (!installed.contains(family))
        return false;
    list.append(family);
    return true;
}

void appendLocaleFont(const QSet<QString> &installed, QStringList &list, const QString &generic,
                      const QLocale &locale, const Option &option)
{
    // For "serif" and the language "ja-JP" the key is "font.serif.ja-jp". The plain "font.serif"
    // is read only when no language of the locale has an entry, so a language entry naming a
    // missing font adds nothing and the plain one is not tried.
    const QString prefix = QStringLiteral("font.") + generic;
    for (const QString &language : locale.uiLanguages()) {
        const QString family = option(prefix + QLatin1Char('.') + language.toLower());
        if (!family.isEmpty()) {
            // The first language with a family decides, installed or not.
            appendIfInstalled(installed, list, family);
            return;
        }
    }
    const QString family = option(prefix);
    if (!family.isEmpty())
        appendIfInstalled(installed, list, family);
}

QStringList installedOnly(const QSet<QString> &installed, const QStringList &candidates)
{
    QStringList kept;
    for (const QString &family : candidates) {
        if (installed.contains(family))
            kept.append(family);
    }
    return kept;
}

void appendCjk(const QSet<QString> &installed, QStringList &list, const char *style,
               const QString &region)
{
    // "Noto Sans CJK JP", "Noto Sans JP", "Noto Sans CJK JP Regular" and so on.
    const QString base = QStringLiteral("Noto ") + QLatin1String(style) + QLatin1Char(' ');
    // Each installed spelling is added, not just the first, so the list grows by none to three
    // entries.
    appendIfInstalled(installed, list, base + QStringLiteral("CJK ") + region);
    appendIfInstalled(installed, list, base + region);
    appendIfInstalled(installed, list,
                      base + QStringLiteral("CJK ") + region + QStringLiteral(" Regular"));
}

} // namespace

XPlatform::FontPlan XPlatform::planFontSubstitutions(const QSet<QString> &installed,
                                                     const QLocale &locale, const Option &option)
{
    QHash<QString, QStringList> candidates;
    for (const char *generic : kGenerics) {
        // Indexing creates an entry for every generic, even when nothing is configured for it; the
        // references taken further down depend on that.
        QStringList &list = candidates[QLatin1String(generic)];
        appendLocaleFont(installed, list, QLatin1String(generic), locale, option);
    }

    // Stays empty for locales that go straight to the Simplified Chinese families. Chinese in Hong
    // Kong gets "TC" by territory, and Chinese written in traditional script elsewhere gets it by
    // script.
    QString region;
    if (locale.language() == QLocale::Japanese)
        region = QStringLiteral("JP");
    else if (locale.language() == QLocale::Korean)
        region = QStringLiteral("KR");
    else if (locale.language() == QLocale::Chinese &&
             (locale.territory() == QLocale::Taiwan || locale.territory() == QLocale::HongKong ||
              locale.script() == QLocale::TraditionalHanScript))
        region = QStringLiteral("TC");
    QStringList cjkSans;
    QStringList cjkSerif;
    if (!region.isEmpty()) {
        appendCjk(installed, cjkSans, "Sans", region);
        appendCjk(installed, cjkSerif, "Serif", region);
    }
    // Simplified Chinese covers the CJK letters for every other locale.
    if (cjkSans.isEmpty())
        appendCjk(installed, cjkSans, "Sans", QStringLiteral("SC"));
    // Sans and serif fall back separately: a Japanese locale with "Noto Sans JP" but no Japanese
    // serif installed gets the JP sans list and the SC serif list.
    if (cjkSerif.isEmpty())
        appendCjk(installed, cjkSerif, "Serif", QStringLiteral("SC"));

    // Both keys exist since the first loop, as do those indexed below, so no lookup inserts into
    // the hash and these references stay valid.
    QStringList &sans = candidates[QStringLiteral("sans-serif")];
    QStringList &serif = candidates[QStringLiteral("serif")];
    // Arial is a last resort, added only when there is neither a configured font nor a Noto sans
    // family.
    if (sans.isEmpty() && cjkSans.isEmpty())
        appendIfInstalled(installed, sans, QStringLiteral("Arial"));
    if (serif.isEmpty() && cjkSerif.isEmpty())
        appendIfInstalled(installed, serif, QStringLiteral("Times New Roman"));

    // The fixed families below are appended after any configured one, so the configuration keeps
    // precedence.
    appendIfInstalled(installed, candidates[QStringLiteral("sans-serif-condensed")],
                      QStringLiteral("Roboto Condensed"));
    appendIfInstalled(installed, candidates[QStringLiteral("sans-serif-monospace")],
                      QStringLiteral("Droid Sans Mono"));
    appendIfInstalled(installed, candidates[QStringLiteral("serif-monospace")],
                      QStringLiteral("Cutive Mono"));
    appendIfInstalled(installed, candidates[QStringLiteral("casual")],
                      QStringLiteral("Coming Soon"));
    appendIfInstalled(installed, candidates[QStringLiteral("cursive")],
                      QStringLiteral("Dancing Script"));

    FontPlan plan;
    for (const char *generic : kGenerics) {
        const QString name = QLatin1String(generic);
        // "casual" and "cursive" count as sans here and are followed by the sans CJK list.
        const bool isSerif =
            name == QLatin1String("serif") || name == QLatin1String("serif-monospace");
        plan.append({name, installedOnly(installed,
                                         candidates.value(name) + (isSerif ? cjkSerif : cjkSans))});
    }
    for (const auto &alias : kAliases) {
        const QStringList list =
            QStringList{QLatin1String(alias.family)} + (alias.serif ? cjkSerif : cjkSans);
        // The alias's own family has not been checked yet, so the filter is needed here. Without
        // Lobster installed, "x-lobster" still maps to the sans CJK families.
        plan.append({QLatin1String(alias.alias), installedOnly(installed, list)});
    }
    return plan;
}

void XPlatform::installFonts(const QString &fontsFolder)
{
    // A missing folder skips only the installation; the substitutions are still planned from the
    // fonts the system has.
    if (!fontsFolder.isEmpty() && QDir(fontsFolder).exists()) {
        const QFileInfoList files =
            QDir(fontsFolder)
                .entryInfoList({QStringLiteral("*.ttf"), QStringLiteral("*.otf"),
                                QStringLiteral("*.ttc"), QStringLiteral("*.otc")},
                               QDir::Files | QDir::Readable, QDir::Name);
        for (const QFileInfo &file : files) {
            // A file the database rejects returns -1 and is passed over, so one bad font does not
            // stop the rest.
            if (QFontDatabase::addApplicationFont(file.absoluteFilePath()) == -1 &&
                !XPlatformPrivate::silent)
                qInfo() << "[SKIP] font can't be installed:" << file.fileName();
        }
    }
    const QStringList families = QFontDatabase::families();
    QSet<QString> &installed = installedFamilies();
    installed = QSet<QString>(families.begin(), families.end());

    const FontPlan plan = planFontSubstitutions(
        installed, QLocale(), [](const QString &key) { return XEnvironment::env(key).toString(); });
    // A name without installed families keeps the font database's own matching.
    for (const auto &[name, substitutes] : plan) {
        // insertSubstitutions adds to a name's existing list instead of replacing it, so a
        // repeated call does not remove families registered earlier.
        if (!substitutes.isEmpty())
            QFont::insertSubstitutions(name, substitutes);
    }
    // The default font is itself a generic name, so what it resolves to depends on the
    // substitutions registered above.
    QGuiApplication::setFont(QFont(QStringLiteral("sans-serif")));
}
