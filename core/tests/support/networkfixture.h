#pragma once

#include <osfixture.h>

#include <xdispatch.h>
#include <xnetworkcontext.h>

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

// Makes the network context and moves the manual clock of os until the context's first status
// decision (due 50 ms after it is set up) counts the simulated computer as connected; false
// when it still does not after 500 ms.
inline bool networkBecomesAccessible(const OsFixture &os)
{
    XNetworkContext *context = XNetworkContext::instance();
    for (int i = 0; i < 10 && !context->isAccessible(); ++i) {
        os.advance(50);
        context->dispatch()->flush();
    }
    return context->isAccessible();
}

// Waits until the network thread has run what was posted to it and every request sent through
// the context's manager has ended (so a request sent by mistake has reached the test server
// and been answered), then delivers the results posted to this thread. False when a request
// is still open after timeoutMs.
inline bool networkSettles(int timeoutMs = 10000)
{
    XNetworkContext *context = XNetworkContext::instance();
    const bool idle = QTest::qWaitFor(
        [context] {
            bool open = false;
            context->dispatch()->flush(nullptr, [context, &open] {
                const auto replies = context->manager()->findChildren<QNetworkReply *>();
                for (const QNetworkReply *reply : replies)
                    open = open || !reply->isFinished();
            });
            return !open;
        },
        timeoutMs);
    QCoreApplication::processEvents();
    return idle;
}
