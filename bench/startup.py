#!/usr/bin/env python3
"""What starting the program costs: `--version`, and a split of one small message, against a
whole `git mailsplit` of the same message, in interleaved rounds, each run into a fresh output
directory:

    startup.py MAILCLEAVE [MAILCLEAVE ...] [--rounds N] [--work DIR] [--price-libraries]

Each run is one posix_spawn and waitpid, timed from outside (wall) and by the kernel's
accounting of the child (user + system). Prints a Markdown table: the median of each command
with the 10th and 90th percentile, and its ratio to git mailsplit taken round by round (the
median of the ratios, so a machine whose speed drifts between rounds still compares alike).
The machine's load average, before and after, heads the table: read the figures of a busy
machine as an upper bound. Also prints what each program maps at start: its shared libraries
(ldd) and the dynamic loader's count of relocations. With --price-libraries, empty programs
linked to ever more of the program's libraries are timed in the same rounds: what each set of
libraries costs a process before its main does anything."""
import argparse
import os
import re
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

# Empty programs, each linked to the libraries of the one before and more (gcc and g++).
LIBRARY_SETS = [
    ("C only", "gcc", []),
    ("libstdc++", "g++", []),
    ("+ Boost.Filesystem, popt", "g++", ["-lboost_filesystem", "-lpopt"]),
    ("+ ICU", "g++", ["-lboost_filesystem", "-lpopt", "-licuuc"]),
    ("+ ISA-L, liblzma, libzstd, libbz2", "g++",
     ["-lboost_filesystem", "-lpopt", "-licuuc", "-lisal", "-llzma", "-lzstd", "-lbz2"]),
    ("+ libarchive", "g++", ["-lboost_filesystem", "-lpopt", "-licuuc", "-lisal", "-llzma",
                             "-lzstd", "-lbz2", "-larchive"]),
]
MESSAGE = b"From a@example.org Mon Jan  1 00:00:00 2024\nSubject: hello\nFrom: a@example.org\n\nbody\n"


def spawn(argv, env):
    """Runs argv with its output thrown away: (wall seconds, CPU seconds)."""
    devnull = os.open(os.devnull, os.O_WRONLY)
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, env, file_actions=[
        (os.POSIX_SPAWN_DUP2, devnull, 1), (os.POSIX_SPAWN_DUP2, devnull, 2)])
    _, status = os.waitpid(pid, 0)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    os.close(devnull)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{' '.join(argv)}: exit status {os.waitstatus_to_exitcode(status)}")
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def loader_statistics(program):
    """The dynamic loader's own count of the relocations done before main, and the shared
    libraries mapped then."""
    env = dict(os.environ, LD_DEBUG="statistics")
    done = subprocess.run([program, "--help"], env=env, capture_output=True, text=True)
    relocations = re.findall(r"^\s*\d+:\s+number of relocations: (\d+)$", done.stderr, re.M)
    libraries = subprocess.run(["ldd", program], capture_output=True, text=True).stdout
    count = sum(1 for line in libraries.splitlines() if "=>" in line)
    return relocations[0] if relocations else "?", count


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("programs", nargs="+")
    parser.add_argument("--rounds", type=int, default=300)
    parser.add_argument("--work", default=None, help="where the output directories go")
    parser.add_argument("--price-libraries", action="store_true")
    args = parser.parse_args()
    git = shutil.which("git")
    if not git:
        sys.exit("git is not installed")
    work = tempfile.mkdtemp(prefix="startup-", dir=args.work)
    mailbox = os.path.join(work, "one.mbox")
    with open(mailbox, "wb") as out:
        out.write(MESSAGE)
    env = dict(os.environ)
    # name: (argv with {out} for a fresh output directory, environment)
    commands = {"git mailsplit, one message": ([git, "mailsplit", "-o{out}", mailbox], env)}
    for program in args.programs:
        program = os.path.abspath(program)
        label = program if len(args.programs) > 1 else "mailcleave"
        commands[f"{label} --version"] = ([program, "--version"], env)
        commands[f"{label}, one message"] = ([program, "-f", mailbox, "-d", "{out}"], env)
        commands[f"{label}, one message, no writers"] = (
            [program, "-f", mailbox, "-d", "{out}"], dict(env, MAILCLEAVE_WRITERS="0"))
    if args.price_libraries:
        source = os.path.join(work, "empty.c")
        with open(source, "w") as out:
            out.write("int main(void) { return 0; }\n")
        for index, (name, compiler, libraries) in enumerate(LIBRARY_SETS):
            binary = os.path.join(work, f"empty-{index}")
            subprocess.run([compiler, "-O2", "-x", "c" if compiler == "gcc" else "c++", source,
                            "-o", binary, "-Wl,--no-as-needed", *libraries], check=True)
            commands[f"empty program, {name}"] = ([binary], env)
    load_before = os.getloadavg()
    results = {name: [] for name in commands}
    for round_ in range(args.rounds):
        for name, (argv, command_env) in commands.items():
            out = os.path.join(work, f"out-{round_}-{len(results[name])}-{abs(hash(name))}")
            os.mkdir(out)
            results[name].append(spawn([a.replace("{out}", out) for a in argv], command_env))
            shutil.rmtree(out)
    load_after = os.getloadavg()
    shutil.rmtree(work)

    git_walls = [wall for wall, _ in results["git mailsplit, one message"]]
    git_cpus = [cpu for _, cpu in results["git mailsplit, one message"]]
    print(f"Load average before {load_before[0]:.2f}, after {load_after[0]:.2f}; "
          f"{len(os.sched_getaffinity(0))} processors usable; {args.rounds} rounds.\n")
    print("| command | wall µs (p10-p90) | CPU µs | wall to git's (p10-p90) | CPU to git's |")
    print("| --- | --- | --- | --- | --- |")
    for name, runs in results.items():
        walls = [wall for wall, _ in runs]
        cpus = [cpu for _, cpu in runs]
        ratios = [wall / base for wall, base in zip(walls, git_walls)]
        # The kernel counts CPU time in ticks of a scheduler: the ratio of the sums.
        cpu_ratio = sum(cpus) / sum(git_cpus) if sum(git_cpus) else float("nan")
        print(f"| {name} | {statistics.median(walls) * 1e6:.0f} "
              f"({percentile(walls, 0.1) * 1e6:.0f}-{percentile(walls, 0.9) * 1e6:.0f}) | "
              f"{statistics.median(cpus) * 1e6:.0f} | {statistics.median(ratios):.2f} "
              f"({percentile(ratios, 0.1):.2f}-{percentile(ratios, 0.9):.2f}) | {cpu_ratio:.2f} |")
    print()
    for program in [git] + [os.path.abspath(p) for p in args.programs]:
        relocations, count = loader_statistics(program)
        print(f"- {program}: {count} shared libraries at start, {relocations} relocations")

if __name__ == "__main__":
    main()
