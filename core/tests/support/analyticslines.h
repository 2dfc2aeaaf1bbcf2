#pragma once

#include <testfiles.h>
#include <testhttpserver.h>

#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QUrlQuery>

// What the analytics tests read back, one record a query: the lines of a queue file or of a
// batch sent, and the requests of a bulk request.
namespace AnalyticsLines {

// One query per line of text; separator ends a line, and empty lines are skipped.
inline QList<QUrlQuery> queries(const QByteArray &text, QByteArrayView separator = "\n")
{
    QList<QUrlQuery> list;
    for (qsizetype from = 0; from < text.size();) {
        qsizetype end = text.indexOf(separator, from);
        if (end < 0)
            end = text.size();
        if (end > from)
            list.append(QUrlQuery(QString::fromLatin1(text.mid(from, end - from))));
        from = end + separator.size();
    }
    return list;
}

// The lines of the queue file at path.
inline QList<QUrlQuery> ofFile(const QString &path)
{
    return queries(TestFiles::read(path));
}

// The "requests" of a bulk request, without their "?" ("<no ?>" marks one that has none).
inline QStringList bulkRequests(const TestHttpServer::Request &request)
{
    QStringList list;
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    for (const QJsonValue &v : body.value(QStringLiteral("requests")).toArray()) {
        const QString s = v.toString();
        list.append(s.startsWith(QLatin1Char('?')) ? s.mid(1) : QStringLiteral("<no ?>") + s);
    }
    return list;
}

// The requests of a bulk request as queries.
inline QList<QUrlQuery> bulkQueries(const TestHttpServer::Request &request)
{
    QList<QUrlQuery> list;
    for (const QString &r : bulkRequests(request))
        list.append(QUrlQuery(r));
    return list;
}

} // namespace AnalyticsLines
