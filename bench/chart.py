#!/usr/bin/env python3
"""Draws a report of run.py as an SVG chart: for each corpus, every tool's time as a bar of its
ratio to git mailsplit's, and its peak memory.
    chart.py REPORT.md CHART.svg"""
import re
import sys

import matplotlib

matplotlib.use("svg")
import matplotlib.pyplot as plt  # noqa: E402


def read(report):
    """{corpus: {tool: (ratio, peak MiB)}}, in the report's order."""
    corpora, current = {}, None
    for line in open(report):
        heading = re.match(r"### (\S+)", line)
        if heading:
            current = corpora.setdefault(heading.group(1), {})
            continue
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if current is not None and len(cells) == 6 and cells[0] not in ("tool", "---"):
            current[cells[0]] = (float(cells[5]), float(cells[4]))
    return corpora


def main():
    corpora = read(sys.argv[1])
    names = list(corpora)
    tools = []
    for results in corpora.values():
        tools += [tool for tool in results if tool not in tools]
    fig, (speed, memory) = plt.subplots(2, 1, figsize=(13, 8), sharex=True)
    width = 0.85 / len(tools)
    for index, tool in enumerate(tools):
        positions = [i + (index - len(tools) / 2 + 0.5) * width for i in range(len(names))]
        nan = (float("nan"), float("nan"))
        speed.bar(positions, [corpora[n].get(tool, nan)[0] for n in names], width, label=tool)
        memory.bar(positions, [corpora[n].get(tool, nan)[1] for n in names], width, label=tool)
    speed.axhline(1.0, color="grey", linewidth=0.8)
    speed.set_yscale("log")
    speed.set_ylabel("time / git mailsplit's (log)")
    speed.legend(ncol=4, fontsize="small")
    memory.set_yscale("log")
    memory.set_ylabel("peak memory, MiB (log)")
    memory.set_xticks(range(len(names)))
    memory.set_xticklabels(names, rotation=25, ha="right")
    fig.tight_layout()
    fig.savefig(sys.argv[2])


if __name__ == "__main__":
    main()
