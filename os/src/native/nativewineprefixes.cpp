#include "nativewineprefixes.h"

#include <native/nativefolders.h>
#include <os.h>
#include <osfileops.h>
#include <ossteamlibrarylist.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStandardPaths>

namespace {

QString dataHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

// An absolute folder, or one below home written from "~"; empty for anything else.
QString absoluteFolder(const QString &text, const QString &home)
{
    if (text == u"~" || text.startsWith(u"~/"))
        return home.isEmpty() ? QString() : QDir::cleanPath(home + text.mid(1));
    return text.startsWith(QLatin1Char('/')) ? QDir::cleanPath(text) : QString();
}

// The folders directly in folder, by name.
QStringList subfolders(const QString &folder)
{
    QStringList out;
    const QStringList names =
        QDir(folder).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names)
        out.append(folder + QLatin1Char('/') + name);
    return out;
}

// The bytes of the files directly in folder whose names match pattern, by name; a file that
// cannot be read is logged and gives nothing.
QList<QByteArray> managerFiles(const QString &folder, const QString &pattern)
{
    QList<QByteArray> out;
    const QStringList names =
        QDir(folder).entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &name : names) {
        const OsFileOps::ReadResult read = Os::fileOps().readRegularFile(
            folder + QLatin1Char('/') + name, NativeWinePrefixes::kMaxManagerFile);
        if (read.ok())
            out.append(read.data);
    }
    return out;
}

// A YAML scalar as written after "key:" on one line: plain (up to a comment), or single- or
// double-quoted on that line; nullopt when the quotes do not close.
std::optional<QString> yamlScalar(QByteArrayView text)
{
    text = text.trimmed();
    if (text.isEmpty())
        return QString();
    const char quote = text.front();
    if (quote != '\'' && quote != '"') {
        // A comment starts at a '#' after a blank.
        for (qsizetype i = 1; i < text.size(); ++i) {
            if (text[i] == '#' && (text[i - 1] == ' ' || text[i - 1] == '\t')) {
                text = text.first(i).trimmed();
                break;
            }
        }
        if (text.startsWith('#'))
            return QString();
        return QString::fromUtf8(text);
    }
    QByteArray out;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (quote == '\'' && c == '\'') {
            if (i + 1 < text.size() && text[i + 1] == '\'') {
                out += '\'';
                ++i;
                continue;
            }
            return QString::fromUtf8(out);
        }
        if (quote == '"' && c == '"')
            return QString::fromUtf8(out);
        if (quote == '"' && c == '\\' && i + 1 < text.size()) {
            const char e = text[++i];
            out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
            continue;
        }
        out += c;
    }
    return std::nullopt;
}

qsizetype indentOf(QByteArrayView line)
{
    qsizetype i = 0;
    while (i < line.size() && line[i] == ' ')
        ++i;
    return i;
}

} // namespace

namespace NativeWinePrefixes {

bool isPrefix(const QString &folder)
{
    return !folder.isEmpty() && QFileInfo(folder + QStringLiteral("/system.reg")).isFile() &&
           QFileInfo(folder + QStringLiteral("/user.reg")).isFile() &&
           QFileInfo(folder + QStringLiteral("/drive_c")).isDir();
}

QString prefixOf(const QString &path)
{
    // The innermost: a prefix may lie in another one's drive C.
    const qsizetype at = path.lastIndexOf(QLatin1String("/drive_c/"));
    if (at <= 0 || !path.startsWith(QLatin1Char('/')))
        return {};
    const QString prefix = QDir::cleanPath(path.left(at));
    return isPrefix(prefix) ? prefix : QString();
}

QString lutrisPrefix(QByteArrayView yaml, const QString &home)
{
    bool inGame = false;
    qsizetype indent = -1; // of the keys directly below "game"
    while (!yaml.isEmpty()) {
        const qsizetype nl = yaml.indexOf('\n');
        QByteArrayView line = yaml.first(nl < 0 ? yaml.size() : nl);
        yaml = nl < 0 ? QByteArrayView() : yaml.sliced(nl + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        const QByteArrayView content = line.trimmed();
        if (content.isEmpty() || content.startsWith('#'))
            continue;
        const qsizetype at = indentOf(line);
        if (at == 0) {
            // A top-level key: "game:" alone on its line opens the block, any other ends it.
            const QByteArrayView key =
                content.first(content.indexOf(':') < 0 ? content.size() : content.indexOf(':'));
            const std::optional<QString> rest =
                yamlScalar(content.sliced(std::min(key.size() + 1, content.size())));
            inGame = key == "game" && content.size() > key.size() && rest && rest->isEmpty();
            indent = -1;
            continue;
        }
        if (!inGame)
            continue;
        if (indent < 0)
            indent = at;
        if (at != indent || !content.startsWith("prefix:"))
            continue;
        const std::optional<QString> value = yamlScalar(content.sliced(7));
        return value ? absoluteFolder(*value, home) : QString();
    }
    return {};
}

QStringList heroicPrefixes(QByteArrayView json, const QString &home)
{
    QStringList out;
    const QJsonDocument document = QJsonDocument::fromJson(json.toByteArray());
    const QJsonObject games = document.object();
    for (auto it = games.begin(); it != games.end(); ++it) {
        const QString folder = absoluteFolder(
            it.value().toObject().value(QLatin1String("winePrefix")).toString(), home);
        if (!folder.isEmpty())
            out.append(folder);
    }
    return out;
}

QStringList steamLibraries(QByteArrayView vdf, const QString &steamFolder)
{
    QStringList out;
    const QStringList libraries = OsSteamLibraryList::libraries(vdf, steamFolder);
    for (const QString &library : libraries) {
        if (library.startsWith(QLatin1Char('/')))
            out.append(QDir::cleanPath(library));
    }
    return out;
}

QStringList others(const QString &defaultPrefix)
{
    const QString home = QDir::homePath();
    const QString flatpaks = home + QStringLiteral("/.var/app/");
    QStringList candidates = subfolders(home + QStringLiteral("/Games"));
    const QString heroic = home + QStringLiteral("/Games/Heroic/Prefixes/default");
    candidates += heroic;
    candidates += subfolders(heroic);
    candidates += subfolders(dataHome() + QStringLiteral("/bottles/bottles"));
    candidates +=
        subfolders(flatpaks + QStringLiteral("com.usebottles.bottles/data/bottles/bottles"));
    for (const QString &steam : NativeFolders::steamDataFolders()) {
        const OsFileOps::ReadResult list = Os::fileOps().readRegularFile(
            steam + QStringLiteral("/config/libraryfolders.vdf"), kMaxManagerFile);
        for (const QString &library : steamLibraries(list.data, steam)) {
            const QString local = NativeFolders::steamLibraryOf(steam, library);
            for (const QString &game : subfolders(local + QStringLiteral("/steamapps/compatdata")))
                candidates += game + QStringLiteral("/pfx");
        }
    }
    const QString yml = QStringLiteral("*.yml");
    for (const QString &folder :
         {dataHome() + QStringLiteral("/lutris/games"),
          flatpaks + QStringLiteral("net.lutris.Lutris/data/lutris/games")}) {
        for (const QByteArray &game : managerFiles(folder, yml))
            candidates += lutrisPrefix(game, home);
    }
    const QString heroicGames =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
        QStringLiteral("/heroic/GamesConfig");
    for (const QByteArray &game : managerFiles(heroicGames, QStringLiteral("*.json")))
        candidates += heroicPrefixes(game, home);

    QStringList found;
    QSet<QString> seen;
    if (!defaultPrefix.isEmpty())
        seen.insert(QFileInfo(defaultPrefix).canonicalFilePath());
    for (const QString &folder : std::as_const(candidates)) {
        if (!isPrefix(folder))
            continue;
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (seen.contains(canonical))
            continue;
        seen.insert(canonical);
        found.append(folder);
    }
    return found;
}

} // namespace NativeWinePrefixes
