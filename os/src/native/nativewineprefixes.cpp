#include "nativewineprefixes.h"

#include <native/nativefolders.h>
#include <os.h>
#include <osfileops.h>
#include <ossteamlibrarylist.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <yaml.h>

#include <optional>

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

// A YAML document's events through libyaml's parser, one at a time.
class YamlEvents
{
public:
    explicit YamlEvents(QByteArrayView yaml)
    {
        m_ready = yaml_parser_initialize(&m_parser) != 0;
        if (m_ready)
            yaml_parser_set_input_string(&m_parser,
                                         reinterpret_cast<const unsigned char *>(yaml.data()),
                                         size_t(yaml.size()));
    }
    ~YamlEvents()
    {
        clear();
        if (m_ready)
            yaml_parser_delete(&m_parser);
    }
    YamlEvents(const YamlEvents &) = delete;
    YamlEvents &operator=(const YamlEvents &) = delete;

    // Moves to the next event; false at the end of the input and at the first fault.
    bool next()
    {
        clear();
        if (!m_ready || m_ended || yaml_parser_parse(&m_parser, &m_event) == 0)
            return false;
        m_have = true;
        m_ended = m_event.type == YAML_STREAM_END_EVENT;
        return true;
    }
    const yaml_event_t &event() const { return m_event; }
    yaml_event_type_t type() const { return m_have ? m_event.type : YAML_NO_EVENT; }

private:
    void clear()
    {
        if (m_have)
            yaml_event_delete(&m_event);
        m_have = false;
    }

    yaml_parser_t m_parser{};
    yaml_event_t m_event{};
    bool m_ready = false;
    bool m_have = false;
    bool m_ended = false;
};

// No manager's file nests deeper; past this a file is taken for none of theirs, which also
// bounds what the parser keeps of the nesting.
constexpr int kMaxYamlDepth = 64;

// The value at a path of keys of nested mappings in the one document of a YAML file.
class YamlPath
{
public:
    YamlPath(QByteArrayView yaml, QList<QByteArrayView> keys) : m_events(yaml), m_keys(keys) {}

    // The text at the path; nullopt for none, and for a file that is not one well-formed
    // document.
    std::optional<QString> read()
    {
        if (!m_events.next() || m_events.type() != YAML_STREAM_START_EVENT || !m_events.next() ||
            m_events.type() != YAML_DOCUMENT_START_EVENT || !m_events.next())
            return std::nullopt;
        const std::optional<QString> value = node(0);
        if (m_failed || !m_events.next() || m_events.type() != YAML_DOCUMENT_END_EVENT ||
            !m_events.next() || m_events.type() != YAML_STREAM_END_EVENT)
            return std::nullopt;
        return value;
    }

private:
    // The value below the node whose first event is the current one, from keys[level] on.
    std::optional<QString> node(qsizetype level)
    {
        if (level == m_keys.size())
            return text();
        if (m_events.type() != YAML_MAPPING_START_EVENT) {
            skip();
            return std::nullopt;
        }
        if (!enter())
            return std::nullopt;
        std::optional<QString> value;
        for (;;) {
            if (!m_events.next())
                return fail();
            if (m_events.type() == YAML_MAPPING_END_EVENT)
                break;
            const bool wanted =
                m_events.type() == YAML_SCALAR_EVENT && scalar() == m_keys.at(level);
            skip();
            if (m_failed || !m_events.next())
                return fail();
            // A key given again replaces what it gave before, as PyYAML reads it.
            if (wanted)
                value = node(level + 1);
            else
                skip();
            if (m_failed)
                return std::nullopt;
        }
        --m_depth;
        return value;
    }

    // The current event as a text: a scalar that resolves to a string (a plain null is none);
    // an alias, a collection or a scalar of another tag is none.
    std::optional<QString> text()
    {
        if (m_events.type() != YAML_SCALAR_EVENT) {
            skip();
            return std::nullopt;
        }
        const auto &event = m_events.event().data.scalar;
        const QByteArrayView value = scalar();
        if (event.tag) {
            const char *tag = reinterpret_cast<const char *>(event.tag);
            if (qstrcmp(tag, "tag:yaml.org,2002:str") != 0 && qstrcmp(tag, "!") != 0)
                return std::nullopt;
        } else if (event.style == YAML_PLAIN_SCALAR_STYLE &&
                   (value.isEmpty() || value == "~" || value == "null" || value == "Null" ||
                    value == "NULL")) {
            return std::nullopt;
        }
        return QString::fromUtf8(value);
    }

    QByteArrayView scalar() const
    {
        const auto &event = m_events.event().data.scalar;
        return {reinterpret_cast<const char *>(event.value), qsizetype(event.length)};
    }

    // Passes over the node whose first event is the current one.
    void skip()
    {
        if (m_events.type() != YAML_MAPPING_START_EVENT &&
            m_events.type() != YAML_SEQUENCE_START_EVENT)
            return;
        const int outer = m_depth;
        if (!enter())
            return;
        while (m_depth > outer) {
            if (!m_events.next()) {
                fail();
                return;
            }
            switch (m_events.type()) {
            case YAML_MAPPING_START_EVENT:
            case YAML_SEQUENCE_START_EVENT:
                if (!enter())
                    return;
                break;
            case YAML_MAPPING_END_EVENT:
            case YAML_SEQUENCE_END_EVENT:
                --m_depth;
                break;
            default:
                break;
            }
        }
    }

    bool enter()
    {
        if (++m_depth <= kMaxYamlDepth)
            return true;
        fail();
        return false;
    }

    std::nullopt_t fail()
    {
        m_failed = true;
        return std::nullopt;
    }

    YamlEvents m_events;
    QList<QByteArrayView> m_keys;
    int m_depth = 0;
    bool m_failed = false;
};

// The text at keys of a manager's YAML file, as a folder.
QString yamlFolder(QByteArrayView yaml, QList<QByteArrayView> keys, const QString &home)
{
    if (yaml.isEmpty() || yaml.size() > NativeWinePrefixes::kMaxManagerFile)
        return {};
    const std::optional<QString> value = YamlPath(yaml, std::move(keys)).read();
    return value ? absoluteFolder(*value, home) : QString();
}

// Whether folder lies in the document portal, which shows a sandbox what the user picked
// elsewhere: no folder of the host's.
bool isPortalPath(const QString &folder)
{
    static const QRegularExpression portal(QStringLiteral("^/run/user/[0-9]+/doc(/|$)"));
    return portal.match(folder).hasMatch();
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
    return yamlFolder(yaml, {"game", "prefix"}, home);
}

QString bottlesFolder(QByteArrayView yaml, const QString &home)
{
    const QString folder = yamlFolder(yaml, {"custom_bottles_path"}, home);
    return isPortalPath(folder) ? QString() : folder;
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

Places places()
{
    const QString home = QDir::homePath();
    const QString data = dataHome();
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString flatpaks = home + QStringLiteral("/.var/app/");
    Places out;
    QStringList &candidates = out.candidates;
    // The places prefixes are made in, each with the prefixes one level below it.
    const auto holder = [&out](const QString &folder) {
        out.folders += folder;
        out.candidates += subfolders(folder);
    };
    holder(home + QStringLiteral("/Games"));
    const QString heroicFolder = home + QStringLiteral("/Games/Heroic/Prefixes");
    const QString heroic = heroicFolder + QStringLiteral("/default");
    candidates += heroic;
    holder(heroic);
    holder(heroicFolder); // older Heroic made them here
    // Bottles' own folders, then those its data files name.
    const QStringList bottlesData = {data + QStringLiteral("/bottles"),
                                     flatpaks +
                                         QStringLiteral("com.usebottles.bottles/data/bottles")};
    for (const QString &folder : bottlesData)
        holder(folder + QStringLiteral("/bottles"));
    for (const QString &folder : bottlesData) {
        out.folders += folder;
        const OsFileOps::ReadResult read =
            Os::fileOps().readRegularFile(folder + QStringLiteral("/data.yml"), kMaxManagerFile);
        const QString chosen = read.ok() ? bottlesFolder(read.data, home) : QString();
        if (!chosen.isEmpty())
            holder(chosen);
    }
    for (const QString &steam : NativeFolders::steamDataFolders()) {
        const OsFileOps::ReadResult list = Os::fileOps().readRegularFile(
            steam + QStringLiteral("/config/libraryfolders.vdf"), kMaxManagerFile);
        for (const QString &library : steamLibraries(list.data, steam)) {
            const QString local = NativeFolders::steamLibraryOf(steam, library);
            const QString compatdata = local + QStringLiteral("/steamapps/compatdata");
            out.folders += compatdata;
            for (const QString &game : subfolders(compatdata))
                candidates += game + QStringLiteral("/pfx");
        }
    }
    const QString yml = QStringLiteral("*.yml");
    for (const QString &folder :
         {config + QStringLiteral("/lutris/games"), data + QStringLiteral("/lutris/games"),
          flatpaks + QStringLiteral("net.lutris.Lutris/config/lutris/games"),
          flatpaks + QStringLiteral("net.lutris.Lutris/data/lutris/games")}) {
        out.folders += folder;
        for (const QByteArray &game : managerFiles(folder, yml))
            candidates += lutrisPrefix(game, home);
    }
    for (const QString &folder :
         {config + QStringLiteral("/heroic/GamesConfig"),
          flatpaks + QStringLiteral("com.heroicgameslauncher.hgl/config/heroic/GamesConfig")}) {
        out.folders += folder;
        for (const QByteArray &game : managerFiles(folder, QStringLiteral("*.json")))
            candidates += heroicPrefixes(game, home);
    }
    candidates.removeAll(QString());
    for (QString &folder : candidates)
        folder = QDir::cleanPath(folder);
    candidates.removeDuplicates();
    for (QString &folder : out.folders)
        folder = QDir::cleanPath(folder);
    out.folders.removeDuplicates();
    return out;
}

QStringList others(const QString &defaultPrefix)
{
    QStringList found;
    QSet<QString> seen;
    if (!defaultPrefix.isEmpty())
        seen.insert(QFileInfo(defaultPrefix).canonicalFilePath());
    for (const QString &folder : places().candidates) {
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
