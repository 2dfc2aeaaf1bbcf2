#pragma once

#include <osnotifier.h>

#include <QList>

#include <mutex>

// Records the toasts the program shows; shows nothing.
class SimNotifier : public OsNotifier
{
public:
    struct Shown
    {
        QString appId;
        QString xml;
        Toast toast; // what the XML says
    };

    void show(const QString &appId, const QString &toastXml) override;

    QList<Shown> shown() const;
    void clear();

private:
    mutable std::mutex m_mutex;
    QList<Shown> m_shown;
};
