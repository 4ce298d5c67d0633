#!/usr/bin/env python3
"""The project's own workflow, .github/workflows/ci.yml, read with PyYAML:
a job runs .ci/run in a debian:bookworm container with CI=true, a job
builds a bundled example and gives its target file to this repository's
own action (uses: ./); every action of this repository it uses and every
folder it builds exists; a pull request's jobs cannot write and leave no
token in .git/config.

usage: ci_own.py SOURCE_DIR
"""
import os
import re
import sys

import yaml

SRC = os.path.abspath(sys.argv[1])
NAME = ".github/workflows/ci.yml"


def fail(what):
    print(f"ci_own: {NAME}: {what}", file=sys.stderr)
    sys.exit(1)


def main():
    wf = yaml.safe_load(open(os.path.join(SRC, NAME)))
    # PyYAML reads the key on: as True.
    events = wf.get("on", wf.get(True)) or {}
    if "pull_request" not in events or "push" not in events:
        fail(f"runs on {sorted(events)}, not on push and pull_request")
    debian = example = False
    for job_name, job in wf["jobs"].items():
        perms = job.get("permissions", wf.get("permissions"))
        if not isinstance(perms, dict) or "write" in perms.values():
            fail(f"job {job_name} runs for pull requests with {perms}")
        built = set()
        for step in job["steps"]:
            uses, run = step.get("uses", ""), step.get("run", "")
            with_ = step.get("with") or {}
            if (uses.startswith("actions/checkout") and
                    str(with_.get("persist-credentials")).lower() != "false"):
                fail(f"job {job_name} leaves its token in .git/config")
            if uses.startswith("./"):
                where = os.path.join(SRC, uses[2:])
                if not os.path.isfile(os.path.join(where, "action.yml")):
                    fail(f"job {job_name} uses {uses}: no action.yml there")
            for source, build in re.findall(r"cmake -S (\S+) -B (\S+)", run):
                if not os.path.isfile(os.path.join(SRC, source,
                                                   "CMakeLists.txt")):
                    fail(f"job {job_name} builds {source}: no CMakeLists.txt")
                built.add(build)
            if run.strip() == ".ci/run":
                if not os.access(os.path.join(SRC, ".ci/run"), os.X_OK):
                    fail(".ci/run is not executable")
                debian = (job.get("container") == "debian:bookworm" and
                          str((job.get("env") or {}).get("CI")) == "true")
            if uses == "./":
                ziele = os.path.dirname(with_.get("ziele", ""))
                example = ziele in built and with_.get("basis") in (
                    "artefakt", "notizen")
    if not debian:
        fail("no job runs .ci/run in debian:bookworm with CI=true")
    if not example:
        fail("no job gives the target file of an example it built to ./")
    print("ci_own: passed")


if __name__ == "__main__":
    main()
