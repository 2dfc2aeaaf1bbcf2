// /proc/<pid>/stat, read as the process list reads a process's parent: the command name in it
// is the process's owner's to choose (any bytes but a zero, parentheses and blanks and line
// ends among them). The input is taken as such a name in a line as the kernel writes it, whose
// parent must come out right, and as the whole text of the file.
#include "fuzzing.h"

#include <native/nativeprocesscontrol.h>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzzing::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = Fuzzing::bytes(data, size);
    QByteArray name = input;
    name.replace('\0', "");
    const QByteArray line = "4242 (" + name +
                            ") S 77 4242 4242 0 -1 4194560 1024 0 0 0 5 3 0 0 20 0 1 0 "
                            "123456 16777216 512 18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 "
                            "0 17 3 0 0 0 0 0\n";
    if (NativeProcessControl::parentIdFromStat(line) != 77)
        std::abort();
    NativeProcessControl::parentIdFromStat(input);
    return 0;
}
