#pragma once

#include <QList>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

// A font for QML documents: names a family and/or a font file, makes that font available
// through the font pool while the object lives, and tells which family and style it got.
class XCoreFont : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged FINAL)
    Q_PROPERTY(QUrl url READ url WRITE setUrl NOTIFY urlChanged FINAL)
    Q_PROPERTY(QString style READ style WRITE setStyle NOTIFY styleChanged FINAL)
    QML_ELEMENT

public:
    explicit XCoreFont(QObject *parent = nullptr);
    ~XCoreFont() override;

    QString name() const { return m_name; }
    void setName(const QString &name);
    QUrl url() const { return m_url; }
    void setUrl(const QUrl &url);
    QString style() const { return m_style; }
    void setStyle(const QString &style);

    Q_INVOKABLE bool hasStyle(const QString &style) const;
    // The files of the pooled entries of this family, newest first.
    Q_INVOKABLE QList<QUrl> familyUrls() const;
    Q_INVOKABLE QUrl styleUrl(const QString &style) const;

    // Takes the font from the pool (giving back the one held before); false when the pool has
    // none, in which case, with fallback, the name falls back like "sans-serif".
    Q_INVOKABLE bool load(bool fallback);
    Q_INVOKABLE bool load();
    Q_INVOKABLE bool load(const QString &name, const QUrl &url, bool fallback);
    Q_INVOKABLE bool load(const QString &name, const QUrl &url);
    Q_INVOKABLE bool load(const QString &name);

    Q_INVOKABLE QStringList systemFamilies();
    Q_INVOKABLE QStringList styles(const QString &name);
    // Loads the not yet loaded font-map entries of the family (of that style, unless empty)
    // into the application's font database.
    Q_INVOKABLE static void addApplicationFont(const QString &family, const QString &style);

    void classBegin() override;
    void componentComplete() override;

signals:
    void nameChanged();
    void urlChanged();
    void styleChanged();

private:
    QString m_name;
    QUrl m_url;
    QString m_style;
    // The family the pool counted the held font (or its fallback) under; name may change later.
    QString m_heldName;
    bool m_holding = false;
    bool m_substituted = false;
};
