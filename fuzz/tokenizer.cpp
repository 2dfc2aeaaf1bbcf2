// The launchers' text tokenizer, run to the end of the input both ways: stopping at line ends
// and not.
#include "fuzzing.h"

#include <vmgameapputil.h>

#include <QTextStream>

namespace {
// The tokenizer is the scanners' own: reach it as a scanner does.
struct Tokenizer : VmGameAppUtil
{
    using VmGameAppUtil::getNextToken;
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzzing::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = Fuzzing::bytes(data, size);
    for (const bool stopAtLineEnd : {false, true}) {
        QTextStream stream(bytes);
        // Every call consumes at least one character until the end, so this ends; the bound
        // only turns a tokenizer that stops consuming into a finding instead of a hang.
        for (qsizetype calls = 0; !stream.atEnd(); ++calls) {
            if (calls > bytes.size() + 1)
                __builtin_trap();
            Tokenizer::getNextToken(stream, stopAtLineEnd);
        }
    }
    return 0;
}
