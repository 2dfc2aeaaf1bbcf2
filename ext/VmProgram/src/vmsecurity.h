#pragma once

#include <QString>

// Who sits at the physical console and how the program runs: the console user's name and
// security identifier, and whether the program's own process is elevated. Gathered from the
// os session on first use and kept for the life of the process once the console user's
// account is known; until then every use asks again. Any thread may call.
class VmSecurity
{
public:
    // The size of the buffer behind consoleUserSid.
    static constexpr int kSidBufferSize = 68;

    // Gathers the facts unless the console user's sid is known already.
    static void initialize();
    static bool isElevated();
    // Empty when unknown.
    static QString consoleUserName();
    // The binary sid in a buffer of kSidBufferSize bytes that lives as long as the process;
    // all zero while unknown.
    static const unsigned char *consoleUserSid();
    // "S-1-..."; empty when unknown.
    static QString consoleUserSidString();

    // Forgets everything, for tests that change the console session.
    static void resetForTest();
};
