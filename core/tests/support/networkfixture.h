#pragma once

#include <osfixture.h>

#include <xdispatch.h>
#include <xnetworkcontext.h>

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
