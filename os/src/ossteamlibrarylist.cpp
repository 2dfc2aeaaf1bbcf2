/*
 * Turns the text of a library list into folder paths in one pass. The tokenizer hands out braces
 * and texts, dropping blanks, comments and bracketed conditions. The loop in libraries() pairs
 * texts into keys and values and keeps a stack of the open blocks' keys, whose depth decides which
 * values are library folders. Two flags remember which form the list had, for the decision about
 * steamFolder at the end.
 */
#include "ossteamlibrarylist.h"

#include <QChar>

#include <algorithm>

namespace {

// The tokens of text key-values as Steam writes them.
class KeyValueTokens
{
public:
    enum Kind { End, Open, Close, Text };

    explicit KeyValueTokens(QByteArrayView text) : m_text(text) {}

    // Sets text only when it returns Text. Every pass moves m_at forward or returns, so damaged
    // input still reaches End.
    Kind next(QString *text)
    {
        for (;;) {
            while (m_at < m_text.size() && QChar::isSpace(uchar(m_text[m_at])))
                ++m_at;
            if (m_at >= m_text.size())
                return End;
            const char c = m_text[m_at];
            // Looked for only where a token starts: a "//" inside a bare word or a quoted text
            // belongs to it.
            if (c == '/' && m_at + 1 < m_text.size() && m_text[m_at + 1] == '/') {
                while (m_at < m_text.size() && m_text[m_at] != '\n')
                    ++m_at;
                continue;
            }
            if (c == '{' || c == '}') {
                ++m_at;
                return c == '{' ? Open : Close;
            }
            QByteArray out;
            if (c == '"') {
                for (++m_at; m_at < m_text.size() && m_text[m_at] != '"'; ++m_at) {
                    const char d = m_text[m_at];
                    // A backslash that is the very last byte has nothing to escape and is kept.
                    if (d != '\\' || m_at + 1 == m_text.size()) {
                        out += d;
                        continue;
                    }
                    // Steam escapes only these; a Windows path written by hand with single
                    // backslashes keeps them.
                    const char e = m_text[m_at + 1];
                    if (e == '\\' || e == '"' || e == 'n' || e == 't') {
                        out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
                        ++m_at;
                    } else {
                        // Only the backslash is taken here; the next round adds the character
                        // after it, so "D:\Games" comes out unchanged.
                        out += d;
                    }
                }
                // For an unclosed quote this leaves m_at one past the size, which is why the end
                // test above is >= and not ==.
                ++m_at; // the closing quote, or past the end
            } else {
                const qsizetype start = m_at;
                while (m_at < m_text.size() && !QChar::isSpace(uchar(m_text[m_at])) &&
                       m_text[m_at] != '"' && m_text[m_at] != '{' && m_text[m_at] != '}')
                    ++m_at;
                out = m_text.sliced(start, m_at - start).toByteArray();
                // Only a bare word is dropped as a condition; a quoted text starting with '[' has
                // taken the other branch and is returned.
                if (out.startsWith('['))
                    continue;
            }
            *text = QString::fromUtf8(out);
            return Text;
        }
    }

private:
    QByteArrayView m_text;
    qsizetype m_at = 0;
};

bool isNumber(const QString &text)
{
    // The empty test is needed because all_of is true for an empty range.
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

QStringList OsSteamLibraryList::libraries(QByteArrayView vdf, const QString &steamFolder)
{
    QStringList out;
    KeyValueTokens tokens(vdf);
    QStringList keys; // of the blocks that are open
    QString key;
    bool haveKey = false;
    bool opened = false;       // the list's block
    bool libraryBlock = false; // a numbered block in it
    for (;;) {
        QString text;
        const KeyValueTokens::Kind kind = tokens.next(&text);
        if (kind == KeyValueTokens::End)
            break;
        // A brace out of place ends what can be read.
        if (kind == KeyValueTokens::Close) {
            // Either no block is open, or a key still waits for its value; folders found so far
            // are kept.
            if (keys.isEmpty() || haveKey)
                break;
            keys.removeLast();
            continue;
        }
        if (kind == KeyValueTokens::Open) {
            if (!haveKey)
                break;
            keys.append(key);
            haveKey = false;
            opened = true;
            // Depth 2 counts the block just pushed: keys is then the list's name and, for example,
            // "0".
            if (keys.size() == 2 && isNumber(key))
                libraryBlock = true;
            continue;
        }
        if (!haveKey) {
            key = text;
            haveKey = true;
            continue;
        }
        // The value uses up the key, but key keeps its text for the test below. In the older form
        // "1" "D:\\SteamLibrary" passes at depth 1, while "TimeNextStatsReport" fails although its
        // value is a number.
        haveKey = false;
        // A library's block in the list's block, or a numbered key of the list's block itself.
        const bool library = (keys.size() == 2 && isNumber(keys.at(1)) &&
                              key.compare(u"path", Qt::CaseInsensitive) == 0) ||
                             (keys.size() == 1 && isNumber(key));
        if (library && !text.isEmpty())
            out.append(text);
    }
    // Newer lists name the install's folder in a block of their own, so adding it there would list
    // it twice.
    if (opened && !libraryBlock && !steamFolder.isEmpty())
        out.prepend(steamFolder);
    return out;
}
