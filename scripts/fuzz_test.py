#!/usr/bin/env python3
"""How scripts/fuzz.py tells a finding inside Qt from one in the project's code, on reports
shaped as AddressSanitizer and libFuzzer print them."""
import importlib.util
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.argv = sys.argv[:1]
spec = importlib.util.spec_from_file_location("fuzz", os.path.join(HERE, "fuzz.py"))
fuzz = importlib.util.module_from_spec(spec)
spec.loader.exec_module(fuzz)

QTCORE = "/lib/x86_64-linux-gnu/libQt6Core.so.6"
# The way from a signal to an abort, as glibc's symbols name it: source paths, no module.
ABORT = f"""==4242== ERROR: libFuzzer: deadly signal
    #0 0x55d0c1a00001 in __sanitizer_print_stack_trace (/build/fuzz/bin/fuzz_x+0x1001)
    #1 0x55d0c1a00002 in fuzzer::PrintStackTrace() (/build/fuzz/bin/fuzz_x+0x1002)
    #2 0x55d0c1a00003 in fuzzer::Fuzzer::CrashCallback() (/build/fuzz/bin/fuzz_x+0x1003)
    #3 0x7f3e6f05b04f  (/lib/x86_64-linux-gnu/libc.so.6+0x3c04f)
    #4 0x7f3e6f0a9ebc in __pthread_kill_implementation nptl/./nptl/pthread_kill.c:44:76
    #5 0x7f3e6f0a9f1e in __pthread_kill_internal nptl/./nptl/pthread_kill.c:78:10
    #6 0x7f3e6f05afb1 in raise signal/../sysdeps/posix/raise.c:26:13
    #7 0x7f3e6f045471 in abort stdlib/./stdlib/abort.c:79:7
"""
QT_FATAL = f"""    #8 0x7f3e6f4a1b2c in qAbort() ({QTCORE}+0x9eb2c)
    #9 0x7f3e6f4a3a10 in qt_message_fatal(QtMsgType, QMessageLogContext const&, QString const&) ({QTCORE}+0xa0a10)
    #10 0x7f3e6f4a4f3d in QMessageLogger::fatal(char const*, ...) const ({QTCORE}+0xa1f3d)
"""
HARNESS = "LLVMFuzzerTestOneInput ../../fuzz/httpreply.cpp:20:5"


def frames(first, *rest):
    lines = [f"    #{11 + i} 0x55d0c1a2b3c4 in {frame}" for i, frame in enumerate((first,) + rest)]
    return "\n".join(lines) + "\nSUMMARY: libFuzzer: deadly signal\n"


class InsideQt(unittest.TestCase):
    def test_qt_fatal_inside_qt(self):
        report = ABORT + QT_FATAL + frames(
            f"QJsonPrivate::Parser::parse(QJsonParseError*) ({QTCORE}+0xdd000)", HARNESS)
        self.assertTrue(fuzz.inside_qt(report))

    def test_qt_assertion_inside_qt(self):
        report = ABORT + f"""    #8 0x7f3e6f4a1b2c in qt_assert(char const*, char const*, int) ({QTCORE}+0x9eb2c)
""" + frames(f"QString::at(long long) const ({QTCORE}+0x1234)", HARNESS)
        self.assertTrue(fuzz.inside_qt(report))

    def test_our_qfatal_is_ours(self):
        report = ABORT + QT_FATAL + frames("Reader::parse() ../../os/src/reader.cpp:10:3", HARNESS)
        self.assertFalse(fuzz.inside_qt(report))

    def test_our_abort_is_ours(self):
        report = ABORT + frames("LLVMFuzzerTestOneInput ../../fuzz/mccsinflate.cpp:29:9")
        self.assertFalse(fuzz.inside_qt(report))

    def test_our_assertion_is_ours(self):
        report = ABORT.replace("    #7 0x7f3e6f045471 in abort stdlib/./stdlib/abort.c:79:7\n",
                               "    #7 0x7f3e6f045471 in abort stdlib/./stdlib/abort.c:79:7\n"
                               "    #8 0x7f3e6f045395 in __assert_fail_base assert/assert.c:92:3\n")
        self.assertFalse(fuzz.inside_qt(report + frames("Table::at() ../../app/src/t.cpp:4:2")))

    def test_a_read_inside_qt(self):
        report = f"""==77==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x602 at pc 0x7f
READ of size 2 at 0x602 thread T0
    #0 0x7f3e6f4b0000 in QString::fromUtf8(QByteArrayView) ({QTCORE}+0xb0000)
    #1 0x55d0c1a2b3c4 in {HARNESS}
"""
        self.assertTrue(fuzz.inside_qt(report))

    def test_undefined_behaviour_in_our_source(self):
        report = "../../os/src/x.cpp:12:7: runtime error: signed integer overflow\n" + \
            f"    #0 0x7f3e6f4b0000 in QString::size() const ({QTCORE}+0xb0000)\n"
        self.assertFalse(fuzz.inside_qt(report))

    def test_an_allocation_inside_qt_as_clang_14_prints_it(self):
        # fuzz_settingsstore's out-of-memory on a crafted "@Variant": frames carry build ids,
        # libFuzzer's own name a source without a line (they split no stack), Qt Gui's are not
        # symbolised.
        build_id = " (BuildId: 6976b895aa51ea4619aaa4d7f19f2b055ad05f7d)"
        report = f"""==25292== ERROR: libFuzzer: out-of-memory (malloc(12247507738))
    #0 0x55a1c5211261 in __sanitizer_print_stack_trace (/build/fuzz/bin/fuzz_x+0x14e261){build_id}
    #1 0x55a1c5183bb8 in fuzzer::PrintStackTrace() crtstuff.c
    #2 0x55a1c5186723 in __asan::asan_malloc(unsigned long, __sanitizer::BufferedStackTrace*) crtstuff.c
    #3 0x55a1c52071dd in malloc (/build/fuzz/bin/fuzz_x+0x1441dd){build_id}
    #4 0x7f6a923f72b2 in QArrayData::allocate(QArrayData**, long long, long long, long long, QArrayData::AllocationOption) ({QTCORE}+0x1f72b2){build_id}
    #5 0x7f6a929bb16d  (/lib/x86_64-linux-gnu/libQt6Gui.so.6+0x1bb16d){build_id}
    #6 0x7f6a92347214 in QMetaType::load(QDataStream&, void*) const ({QTCORE}+0x147214){build_id}
    #7 0x55a1c52578e9 in (anonymous namespace)::textValue(QString const&) ../../os/src/ossettingsformat.cpp:174:24
    #8 0x55a1c5244a56 in {HARNESS}
    #9 0x55a1c516a833 in fuzzer::Fuzzer::ExecuteCallback(unsigned char const*, unsigned long) crtstuff.c
    #10 0x55a1c51843f2 in main (/build/fuzz/bin/fuzz_x+0xc13f2){build_id}
SUMMARY: libFuzzer: out-of-memory
"""
        self.assertTrue(fuzz.inside_qt(report))
        ours = report.replace(f"QArrayData::allocate(QArrayData**, long long, long long, long long, "
                              f"QArrayData::AllocationOption) ({QTCORE}+0x1f72b2){build_id}",
                              "Table::grow() ../../app/src/t.cpp:4:2")
        self.assertFalse(fuzz.inside_qt(ours))
        unsymbolised = report.replace("#4 0x7f6a923f72b2 in QArrayData::allocate(QArrayData**, "
                                      "long long, long long, long long, "
                                      "QArrayData::AllocationOption) ", "#4 0x7f6a923f72b2  ")
        self.assertTrue(fuzz.inside_qt(unsymbolised))


if __name__ == "__main__":
    unittest.main()
