#!/usr/bin/env python3
"""Replays every libFuzzer harness's seed corpus, then fuzzes the harnesses within one budget
of seconds for all of them together (default 300), each taking an even share of it. The
harnesses run side by side, one per processor, so the budget is fuzzing time, not waiting.

    python3 scripts/fuzz.py [build-dir] [seconds]

build-dir is a build configured with -DPRISMLANE_BUILD_FUZZ=ON (default build/fuzz). A
finding in the project's code fails the run (exit 1), with its report and the input. A
report whose fault lies wholly inside Qt's libraries is printed, noted in
<build-dir>/fuzz/qt-findings.txt and does not fail: Debian's Qt is ours to report, not to fix.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build/fuzz"))
BUDGET = int(sys.argv[2] if len(sys.argv) > 2 else os.environ.get("PRISMLANE_FUZZ_SECONDS", 300))

# A frame: its function where symbolised, then its module (clang 14 adds the module's build id)
# or its source (libFuzzer's own frames name "crtstuff.c" without a line).
FRAME = re.compile(r"^\s*#\d+ 0x[0-9a-f]+(?: in (\S+))?(.*)$")
FRAME_MODULE = re.compile(r"\((\S+?)\+0x[0-9a-f]+\)")
FRAME_SOURCE = re.compile(r"(\S+:\d+(?::\d+)?)\s*$")
REPORT_START = re.compile(r"(==\d+==ERROR: |ERROR: libFuzzer: |: runtime error: |SUMMARY: )")
# Frames of the sanitizers, libFuzzer, the C and C++ runtimes and the allocator: never where
# a fault lies. Among them the way to an abort, which glibc's symbols name with a source path
# but no module (pthread_kill.c), and Qt's fatal messages that end in it: the fault lies with
# whoever called qFatal (or failed a Qt assertion), Qt or us.
RUNTIME = re.compile(r"^(__interceptor_|__asan|__ubsan|__lsan|__sanitizer|__sancov|fuzzer::|"
                     r"malloc|calloc|realloc|free|operator new|operator delete|__libc|"
                     r"__GI_|abort|raise|gsignal|__pthread_kill|pthread_kill|__restore_rt|"
                     r"__assert_fail|std::__|__cxa|"
                     r"qAbort|qt_message_fatal|qt_message_output|qt_message\(|qt_assert|"
                     r"qt_assert_x|qt_check_pointer|qBadAlloc|qTerminate|"
                     r"QMessageLogger::fatal)")
RUNTIME_MODULES = re.compile(r"/(libc\.so|libstdc\+\+\.so|libgcc_s\.so|libm\.so|ld-linux)")


def harnesses():
    listing = os.path.join(BUILD, "fuzz/harnesses.txt")
    if not os.path.exists(listing):
        sys.exit(f"no {listing}: configure {BUILD} with -DPRISMLANE_BUILD_FUZZ=ON")
    out = []
    for line in open(listing):
        name, corpus, dictionary = (line.rstrip("\n").split("\t") + ["", ""])[:3]
        if name:
            out.append((name, os.path.join(BUILD, "fuzz/bin", name), corpus, dictionary))
    return out


def innermost_frames(report):
    """The frames of each stack in the report, innermost first, runtime frames left out."""
    stacks, current = [], []
    for line in report.splitlines():
        m = FRAME.match(line)
        if not m:
            if current:
                stacks.append(current)
                current = []
            continue
        module, source = FRAME_MODULE.search(m.group(2)), FRAME_SOURCE.search(m.group(2))
        function = m.group(1) or ""
        module, source = module.group(1) if module else "", source.group(1) if source else ""
        if RUNTIME.match(function) or RUNTIME_MODULES.search(module):
            continue
        current.append((function, module, source))
    if current:
        stacks.append(current)
    return stacks


def inside_qt(report):
    """True when every stack of the report has its innermost own frame in a Qt library, and
    a runtime error's location (UBSan names a source file) is not one of ours."""
    for line in report.splitlines():
        m = re.search(r"(\S+):\d+:\d+: runtime error: ", line)
        if m and not m.group(1).startswith("/usr/"):
            return False
    stacks = innermost_frames(report)
    if not stacks:
        return False
    return all(stack[0][1] and "/libQt6" in stack[0][1] for stack in stacks)


def report_of(log):
    lines = log.splitlines()
    for i, line in enumerate(lines):
        if REPORT_START.search(line):
            return "\n".join(lines[max(0, i - 2):])
    return "\n".join(lines[-60:])


def show_input(path):
    if not path or not os.path.exists(path):
        return
    data = open(path, "rb").read()
    print(f"input {path} ({len(data)} bytes), hex:")
    print(data[:2048].hex())


def main():
    work = os.path.join(BUILD, "fuzz/run")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    # The harnesses write each input to a file and read it back. On a disk file system every
    # rewrite is written out (ext4 flushes a file truncated and rewritten when it is closed),
    # which costs many times the run itself: their files go to memory where there is a tmpfs.
    shm = "/dev/shm"
    files = tempfile.mkdtemp(prefix="prismlane-fuzz-",
                             dir=shm if os.path.isdir(shm) and os.access(shm, os.W_OK) else work)
    env = dict(os.environ)
    # The readers may look at the user's files: give them a home of their own.
    for var, sub in (("HOME", "home"), ("XDG_CONFIG_HOME", "home/.config"),
                     ("XDG_RUNTIME_DIR", "runtime"), ("TMPDIR", "tmp")):
        env[var] = os.path.join(files, sub)
        os.makedirs(env[var], mode=0o700, exist_ok=True)
    env["QT_QPA_PLATFORM"] = "offscreen"
    env["ASAN_OPTIONS"] = "detect_leaks=1"
    env["UBSAN_OPTIONS"] = "print_stacktrace=1:halt_on_error=1"
    env["LSAN_OPTIONS"] = "suppressions=" + os.path.join(ROOT, ".ci/lsan.supp")
    symbolizer = shutil.which("llvm-symbolizer-14") or shutil.which("llvm-symbolizer")
    if symbolizer:
        env["ASAN_SYMBOLIZER_PATH"] = symbolizer

    found, noted = [], []
    qt_notes = os.path.join(BUILD, "fuzz/qt-findings.txt")
    if os.path.exists(qt_notes):
        os.remove(qt_notes)
    items = harnesses()
    start = time.monotonic()

    def finding(name, stage, log, artifact):
        report = report_of(log)
        print(report)
        show_input(artifact)
        if inside_qt(report):
            print(f"== {name}: {stage}: the fault lies inside Qt; noted, not a failure")
            noted.append(name)
            with open(qt_notes, "a") as notes:
                notes.write(f"{name} ({stage}), input {artifact}:\n{report}\n\n")
        else:
            print(f"== {name}: {stage}: FINDING in the project's code")
            found.append(name)

    lock = threading.Lock()
    share = max(1, BUDGET // max(1, len(items)))

    def run_one(item):
        name, exe, corpus, dictionary = item
        seeds = sorted(os.path.join(corpus, f) for f in os.listdir(corpus))
        replay = subprocess.run([exe] + seeds, env=env, cwd=work, capture_output=True, text=True,
                                errors="replace")
        if replay.returncode != 0:
            log = replay.stdout + replay.stderr
            m = re.findall(r"^Running: (\S+)", log, re.M)
            with lock:
                finding(name, "seed replay", log, m[-1] if m else None)
            return
        new_corpus = os.path.join(work, "corpus", name)
        os.makedirs(new_corpus)
        args = [exe, f"-max_total_time={share}", "-timeout=10", "-rss_limit_mb=2048",
                "-print_final_stats=1", f"-artifact_prefix={work}/{name}-", new_corpus, corpus]
        if dictionary:
            args.insert(1, f"-dict={dictionary}")
        began = time.monotonic()
        run = subprocess.run(args, env=env, cwd=work, capture_output=True, text=True,
                             errors="replace")
        log = run.stdout + run.stderr
        execs = re.findall(r"stat::number_of_executed_units:\s*(\d+)", log)
        rate = re.findall(r"stat::average_exec_per_sec:\s*(\d+)", log)
        cov = re.findall(r"cov: (\d+)", log)
        with lock:
            print(f"== {name}: {len(seeds)} seeds replayed, fuzzed {time.monotonic() - began:.0f} s "
                  f"of {share} s, {execs[-1] if execs else '?'} inputs "
                  f"({rate[-1] if rate else '?'} inputs/s), "
                  f"coverage {cov[-1] if cov else '?'}", flush=True)
            if run.returncode != 0:
                m = re.findall(r"Test unit written to (\S+)", log)
                finding(name, "fuzzing", log, m[-1] if m else None)

    try:
        with ThreadPoolExecutor(max_workers=os.cpu_count() or 1) as pool:
            list(pool.map(run_one, items))
    finally:
        shutil.rmtree(files, ignore_errors=True)

    print(f"== fuzzing took {time.monotonic() - start:.0f} s for a budget of {BUDGET} s; "
          f"{len(items)} harnesses, {len(found)} findings, {len(noted)} inside Qt")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
