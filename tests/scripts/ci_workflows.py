#!/usr/bin/env python3
"""The CI examples of examples/ci/, run as a runner would run them. GitHub
Actions: each workflow file read with PyYAML, its steps in order, `run:` steps
in `bash --noprofile --norc -eo pipefail`, the `${{ ... }}` expressions and
`if:` conditions they use evaluated, GITHUB_ENV, GITHUB_OUTPUT and
GITHUB_STEP_SUMMARY as files, checkout and artifacts done here, `gh` a stub
that records its calls, the origin a local bare repository, the programs
the real ones installed from this build. GitLab CI: the workflow rules
evaluated, the script's lines in one shell, the artifacts of a branch's
last pipeline served to curl, the reports checked after a failed job.

usage: ci_workflows.py SOURCE_DIR WORK_DIR PREFIX
"""
import json
import os
import re
import shutil
import subprocess
import sys

import yaml

SRC, WORK, PREFIX = (os.path.abspath(a) for a in sys.argv[1:4])
BIN = os.path.join(WORK, "bin")
STORE = os.path.join(WORK, "store")  # artifacts: STORE/RUN/NAME/...


def fail(what):
    print("ci_workflows: " + what, file=sys.stderr)
    sys.exit(1)


def sh(cmd, cwd, check=True, env=None):
    r = subprocess.run(cmd, cwd=cwd, shell=isinstance(cmd, str), env=env,
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                       text=True)
    if check and r.returncode != 0:
        fail(f"{cmd}: {r.stdout}")
    return r.stdout


# ---- expressions: the part of GitHub's language the examples use --------

TOKEN = re.compile(r"\s*(?:(\d+)|'((?:[^']|'')*)'|(&&|\|\||==|!=|!|\(|\)|,)"
                   r"|([A-Za-z_][A-Za-z0-9_.\-]*))")


def evaluate(expr, ctx, status):
    """The value of expr in ctx (github, env, steps); status: the job's."""
    pos, out = 0, []
    while pos < len(expr.rstrip()):
        m = TOKEN.match(expr, pos)
        if not m:
            fail(f"expression not understood: {expr}")
        num, text, op, name = m.groups()
        pos = m.end()
        if num is not None:
            out.append(num)
        elif text is not None:
            out.append(repr(text.replace("''", "'")))
        elif op is not None:
            out.append({"&&": " and ", "||": " or ", "!": " not "}.get(op, op))
        elif name in ("always", "success", "failure", "cancelled"):
            out.append(f"fn_{name}")
        elif name in ("true", "false", "null"):
            out.append({"true": "True", "false": "False", "null": "None"}[name])
        else:
            value = ctx
            for part in name.split("."):
                value = value.get(part) if isinstance(value, dict) else None
            out.append(repr(value))
    funcs = {"fn_always": lambda: True, "fn_cancelled": lambda: False,
             "fn_success": lambda: status == "success",
             "fn_failure": lambda: status == "failure"}
    return eval("".join(out), {"__builtins__": {}}, funcs)  # noqa: S307


def fill(text, ctx, status):
    return re.sub(r"\$\{\{(.*?)\}\}",
                  lambda m: str(evaluate(m.group(1), ctx, status) or ""), text)


def condition(step, ctx, status):
    cond = step.get("if")
    if cond is None:
        return status == "success"
    cond = cond.strip()
    if cond.startswith("${{"):
        cond = cond[3:-2]
    # A condition without a status function is success() && it.
    if not re.search(r"\b(always|success|failure|cancelled)\(", cond):
        cond = f"success() && ({cond})"
    return bool(evaluate(cond, ctx, status))


# ---- the runner ---------------------------------------------------------

def read_env_file(path):
    values, lines = {}, open(path).read().splitlines()
    i = 0
    while i < len(lines):
        line = lines[i]
        if "<<" in line and "=" not in line.split("<<")[0]:
            key, mark = line.split("<<", 1)
            i += 1
            body = []
            while lines[i] != mark:
                body.append(lines[i])
                i += 1
            values[key] = "\n".join(body)
        elif "=" in line:
            key, value = line.split("=", 1)
            values[key] = value
        i += 1
    return values


class run:
    counter = 0

    def __init__(self, workflow, event, sha, origin, extra):
        run.counter += 1
        self.id = str(run.counter)
        self.dir = os.path.join(WORK, "runs", self.id)
        self.ws = os.path.join(self.dir, "workspace")
        os.makedirs(self.ws)
        self.summary = os.path.join(self.dir, "summary.md")
        open(self.summary, "w").close()
        self.wf = yaml.safe_load(open(os.path.join(SRC, "examples/ci",
                                                   workflow)))
        self.github = {"event_name": event, "sha": sha, "token": "t0ken",
                       "repository": "team/firmware", "run_id": self.id,
                       "event": {}}
        self.github.update(extra)
        self.origin = origin
        self.status = "success"
        self.steps = {}
        self.env = {}
        self.log = []

    def job_env(self, step_env):
        env = {k: v for k, v in os.environ.items()
               if k not in ("GITHUB_ENV",)}
        env["PATH"] = BIN + ":" + os.path.join(PREFIX, "bin") + ":" + env["PATH"]
        env["CMAKE_PREFIX_PATH"] = PREFIX
        env["HOME"] = self.dir
        env["GITHUB_REPOSITORY"] = self.github["repository"]
        env["GH_STUB_RUN"] = self.id
        env.update(self.env)
        env.update(step_env)
        return env

    def uses(self, step, ctx):
        action = step["uses"].split("@")[0]
        with_ = {k: fill(str(v), ctx, self.status)
                 for k, v in (step.get("with") or {}).items()}
        if action == "actions/checkout":
            sh(["git", "clone", "-q", self.origin, self.ws], WORK)
            sh(["git", "checkout", "-q", with_.get("ref") or self.github["sha"]],
               self.ws)
            return 0
        if action == "actions/upload-artifact":
            dest = os.path.join(STORE, self.id, with_["name"])
            os.makedirs(dest, exist_ok=True)
            paths = sh(f"ls -d {with_['path']} 2>/dev/null || true", self.ws)
            for p in paths.split():
                src = os.path.join(self.ws, p)
                if os.path.isdir(src):
                    shutil.copytree(src, dest, dirs_exist_ok=True)
                else:
                    shutil.copy(src, dest)
            return 0
        if action == "actions/download-artifact":
            src = os.path.join(STORE, with_["run-id"], with_["name"])
            if not os.path.isdir(src):
                return 1
            shutil.copytree(src, os.path.join(self.ws, with_.get("path", ".")),
                            dirs_exist_ok=True)
            return 0
        fail(f"action {action} is not simulated")

    def go(self):
        for name, job in self.wf["jobs"].items():
            ctx = {"github": self.github, "env": self.env, "steps": self.steps}
            if "if" in job and not evaluate(job["if"], ctx, "success"):
                self.log.append(f"job {name} skipped")
                continue
            for step in job["steps"]:
                ctx = {"github": self.github, "env": self.env,
                       "steps": self.steps}
                label = step.get("name", step.get("uses", "run"))
                if not condition(step, ctx, self.status):
                    self.log.append(f"skipped: {label}")
                    continue
                step_env = {k: fill(str(v), ctx, self.status)
                            for k, v in (step.get("env") or {}).items()}
                if "uses" in step:
                    rc = self.uses(step, ctx)
                else:
                    rc = self.shell(step, ctx, step_env)
                self.log.append(f"{'ok' if rc == 0 else 'FAILED'}: {label}")
                if rc != 0:
                    self.status = "failure"
        return self

    def shell(self, step, ctx, step_env):
        script = fill(step["run"], ctx, self.status)
        env_file = os.path.join(self.dir, "env")
        out_file = os.path.join(self.dir, "output")
        for f in (env_file, out_file):
            open(f, "w").close()
        env = self.job_env(step_env)
        env.update(GITHUB_ENV=env_file, GITHUB_OUTPUT=out_file,
                   GITHUB_STEP_SUMMARY=self.summary)
        r = subprocess.run(["bash", "--noprofile", "--norc", "-eo", "pipefail",
                            "-c", script], cwd=self.ws, env=env,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           text=True)
        self.log.append(r.stdout)
        self.env.update(read_env_file(env_file))
        if "id" in step:
            self.steps[step["id"]] = {"outputs": read_env_file(out_file)}
        return r.returncode

    def said(self):
        return "\n".join(self.log)


# ---- the world: stubs, a firmware project, its origin --------------------

GH_STUB = r'''#!/usr/bin/env python3
# gh, as far as the examples use it: runs and their artifacts from the
# store, pull requests and comments from world.json; every call recorded.
import json, os, shutil, sys
world_file = os.environ["GH_STUB_WORLD"]
world = json.load(open(world_file))
args = sys.argv[1:]
world["calls"].append(args)
def save():
    json.dump(world, open(world_file, "w"))
def opt(name):
    return args[args.index(name) + 1] if name in args else None
if args[:2] == ["run", "list"]:
    runs = [r for r in world["runs"] if r["commit"] == opt("--commit")
            and r["workflow"] == opt("--workflow")
            and (opt("--event") is None or r["event"] == opt("--event"))]
    print(runs[-1]["id"] if runs else "null")
elif args[:2] == ["run", "download"]:
    src = os.path.join(os.environ["GH_STUB_STORE"], args[2], opt("--name"))
    if not os.path.isdir(src):
        sys.exit(1)
    shutil.copytree(src, opt("--dir"), dirs_exist_ok=True)
elif args[0] == "api" and "PATCH" in args:
    body = open(opt("-F").split("@", 1)[1]).read()
    cid = args[args.index("PATCH") + 1].rsplit("/", 1)[1]
    world["comments"][cid] = body
elif args[0] == "api" and "/pulls/" in args[1]:
    print(world["pulls"][args[1].rsplit("/", 1)[1]]["head"])
elif args[0] == "api" and args[1].endswith("/comments"):
    pass  # no earlier comment
elif args[:2] == ["pr", "comment"]:
    world["comments"][str(len(world["comments"]) + 1)] = open(opt("--body-file")).read()
else:
    sys.exit(f"gh stub: {args} not simulated")
save()
'''


def world():
    return json.load(open(os.path.join(WORK, "world.json")))


def set_world(w):
    json.dump(w, open(os.path.join(WORK, "world.json"), "w"))


def hexfile(total):
    """A sound image of total data bytes, in records of up to 255."""
    lines, at = [], 0
    while at < total:
        n = min(255, total - at)
        rec = bytes([n, at >> 8 & 0xFF, at & 0xFF, 0]) + bytes(n)
        lines.append(":" + (rec + bytes([-sum(rec) & 0xFF])).hex().upper())
        at += n
    lines.append(":00000001FF")
    return "\n".join(lines) + "\n"


PROJECT = """cmake_minimum_required(VERSION 3.16)
project(firmware NONE)
find_package(Murvelin 1.2 REQUIRED)
foreach(t app boot)
  add_custom_target(${t} ALL)
  add_custom_command(TARGET ${t} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/${t}.hex.in ${t}.hex)
endforeach()
murvelin_track(TARGET app HEX app.hex MAX 1K ZUWACHS 1%)
murvelin_track(TARGET boot HEX boot.hex MAX 512 ZUWACHS 1%)
"""


def commit(repo, app, boot, message):
    open(os.path.join(repo, "app.hex.in"), "w").write(hexfile(app))
    open(os.path.join(repo, "boot.hex.in"), "w").write(hexfile(boot))
    open(os.path.join(repo, "CHANGES"), "a").write(message + "\n")
    sh(["git", "add", "-A"], repo)
    sh(["git", "commit", "-qm", message], repo)
    return sh(["git", "rev-parse", "HEAD"], repo).strip()


def setup():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(BIN)
    os.makedirs(STORE)
    for tool, body in (("gh", GH_STUB),
                       ("sudo", '#!/bin/sh\nexec "$@"\n'),
                       ("apt-get", "#!/bin/sh\nexit 0\n")):
        path = os.path.join(BIN, tool)
        open(path, "w").write(body)
        os.chmod(path, 0o755)
    os.environ.update(GH_STUB_WORLD=os.path.join(WORK, "world.json"),
                      GH_STUB_STORE=STORE, GIT_CONFIG_NOSYSTEM="1",
                      GIT_AUTHOR_NAME="dev", GIT_AUTHOR_EMAIL="dev@example.org",
                      GIT_COMMITTER_NAME="dev",
                      GIT_COMMITTER_EMAIL="dev@example.org",
                      GIT_CEILING_DIRECTORIES=WORK, HOME=WORK)
    set_world({"calls": [], "runs": [], "pulls": {}, "comments": {}})
    origin = os.path.join(WORK, "origin.git")
    dev = os.path.join(WORK, "dev")
    sh(["git", "init", "-q", "--bare", "-b", "main", origin], WORK)
    sh(["git", "init", "-q", "-b", "main", dev], WORK)
    open(os.path.join(dev, "CMakeLists.txt"), "w").write(PROJECT)
    open(os.path.join(dev, "avr-gcc.cmake"), "w").write("# toolchain\n")
    open(os.path.join(dev, ".gitignore"), "w").write("build/\n")
    sh(["git", "remote", "add", "origin", origin], dev)
    return origin, dev


def push_run(workflow, sha, origin):
    r = run(workflow, "push", sha, origin, {"ref": "refs/heads/main"}).go()
    w = world()
    w["runs"].append({"id": r.id, "commit": sha, "event": "push",
                      "workflow": workflow_name(workflow)})
    set_world(w)
    return r


def workflow_name(workflow):
    return yaml.safe_load(open(os.path.join(SRC, "examples/ci",
                                            workflow)))["name"]


def pr_run(workflow, sha, origin, number, fork):
    w = world()
    w["pulls"][str(number)] = {"head": sha}
    set_world(w)
    event = {"pull_request": {"number": number, "head": {
        "sha": sha, "repo": {"fork": fork}}}}
    return run(workflow, "pull_request", sha, origin,
               {"base_ref": "main", "head_ref": "feature", "event": event}).go()


def comment_run(pr, origin):
    event = {"workflow_run": {"id": pr.id, "event": "pull_request",
                              "head_sha": pr.github["sha"]}}
    return run("github-comment.yml", "workflow_run", pr.github["sha"], origin,
               {"event": event}).go()


def expect(cond, what, r=None):
    if not cond:
        fail(what + ("\n" + r.said() if r else ""))


def remote_notes(origin):
    out = sh("git notes --ref=murvelin list 2>/dev/null || true", origin)
    return "".join(sh(["git", "cat-file", "-p", line.split()[0]], origin)
                   for line in out.splitlines())


def scenario(workflow):
    origin, dev = setup()
    a = commit(dev, 100, 50, "A")
    sh(["git", "push", "-q", "origin", "main"], dev)

    # A push to main within budget: green; with notes, they are pushed.
    r = push_run(workflow, a, origin)
    expect(r.status == "success", f"{workflow}: push within budget failed", r)
    if workflow == "github-notes.yml":
        expect("app: 100, Byte, " in remote_notes(origin),
               "the push did not reach the remote's notes", r)

    # A push over budget: red, and the entry and note still recorded.
    b = commit(dev, 2000, 50, "B, too large")
    sh(["git", "push", "-q", "origin", "main"], dev)
    r = push_run(workflow, b, origin)
    expect(r.status == "failure", f"{workflow}: a push over budget passed", r)
    log = open(os.path.join(r.ws, "build/app.groesse.log")).read()
    expect(log.count(", Byte, ") == 1, "not one log entry for the build", r)
    if workflow == "github-notes.yml":
        expect("app: 2000, Byte, " in remote_notes(origin),
               "the over-budget build is not in the notes", r)
    c = commit(dev, 100, 50, "C, fits again")
    sh(["git", "push", "-q", "origin", "main"], dev)
    push_run(workflow, c, origin)

    # A pull request that grows app past --zuwachs 1%: red, the summary
    # written first, the comment posted from the report.
    sh(["git", "checkout", "-q", "-b", "feature"], dev)
    d = commit(dev, 120, 50, "D, app grows")
    sh(["git", "push", "-q", "origin", "feature"], dev)
    notes_before = remote_notes(origin)
    r = pr_run(workflow, d, origin, 7, fork=False)
    expect(r.status == "failure", f"{workflow}: growth past zuwachs passed", r)
    summary = open(r.summary).read()
    expect("Zuwachs zu gross" in summary and "| app | 100 | 120 |" in summary,
           "the summary lacks the report", r)
    expect(remote_notes(origin) == notes_before, "a pull request pushed", r)
    c_run = comment_run(r, origin)
    expect(c_run.status == "success", "the comment workflow failed", c_run)
    comments = world()["comments"]
    expect(any("<!-- murvelin-groesse -->" in v and "Zuwachs zu gross" in v
               for v in comments.values()), "no comment posted", c_run)

    # A fork's pull request that fits: green, nothing pushed, the comment
    # posted by the workflow_run side.
    sh(["git", "checkout", "-q", "main"], dev)
    sh(["git", "checkout", "-q", "-b", "fork"], dev)
    e = commit(dev, 100, 50, "E, from a fork, sizes as they were")
    sh(["git", "push", "-q", "origin", "fork"], dev)
    r = pr_run(workflow, e, origin, 8, fork=True)
    expect(r.status == "success", f"{workflow}: the fork's fitting change failed",
           r)
    expect(remote_notes(origin) == notes_before, "a fork's run pushed", r)
    before = len(world()["comments"])
    c_run = comment_run(r, origin)
    expect(c_run.status == "success" and len(world()["comments"]) == before + 1,
           "the fork's comment was not posted", c_run)
    # A report naming another pull request is not posted.
    open(os.path.join(STORE, r.id, "groesse-bericht", "pr.txt"), "w").write("7\n")
    c_run = comment_run(r, origin)
    expect(c_run.status == "failure", "a report for another pull request was "
           "posted", c_run)
    print(f"ci_workflows: {workflow}: passed")


# ---- GitLab CI ----------------------------------------------------------

CURL_STUB = r'''#!/usr/bin/env python3
# curl, as the GitLab example fetches a branch's artifacts: from the store.
import os, shutil, sys
args = sys.argv[1:]
url = args[-1]
out = args[args.index("--output") + 1]
ref = url.split("/jobs/artifacts/")[1].split("/download")[0]
src = os.path.join(os.environ["GL_STUB_STORE"], ref + ".zip")
if not os.path.exists(src):
    sys.exit(22)
shutil.copy(src, out)
'''


def gitlab_rules(rules, variables):
    """Whether a rule of the workflow holds: `$A == "x"` and `$A == $B`."""
    def value(word):
        word = word.strip()
        if word.startswith("$"):
            return variables.get(word[1:], "")
        return word.strip('"')
    for rule in rules:
        left, right = rule["if"].split("==")
        if value(left) == value(right):
            return True
    return False


def gitlab_job(sha, origin, variables):
    """Runs the example's job; its status, its folder, or None if the
    workflow rules start no pipeline."""
    ci = yaml.safe_load(open(os.path.join(SRC, "examples/ci/gitlab-ci.yml")))
    variables = dict(variables, CI_DEFAULT_BRANCH="main", CI_JOB_TOKEN="t0ken",
                     CI_API_V4_URL="https://gitlab.example.org/api/v4",
                     CI_PROJECT_ID="42", CI_COMMIT_SHA=sha)
    if not gitlab_rules(ci["workflow"]["rules"], variables):
        return None, None
    run.counter += 1
    ws = os.path.join(WORK, "gitlab", str(run.counter))
    sh(["git", "clone", "-q", origin, ws], WORK)
    sh(["git", "checkout", "-q", sha], ws)
    env = dict(os.environ, **variables)
    env["PATH"] = BIN + ":" + os.path.join(PREFIX, "bin") + ":" + env["PATH"]
    env["CMAKE_PREFIX_PATH"] = PREFIX
    script = "\n".join(ci["size"]["script"])
    r = subprocess.run(["bash", "--noprofile", "--norc", "-eo", "pipefail",
                        "-c", script], cwd=ws, env=env, text=True,
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    # Artifacts "when: always": the logs of a branch's pipeline are kept.
    branch = variables.get("CI_COMMIT_BRANCH")
    if branch:
        sh(f"zip -q -r {STORE}/{branch}.zip build -i 'build/*.groesse.log'", ws)
    return r, ws


def gitlab_scenario():
    origin, dev = setup()
    path = os.path.join(BIN, "curl")
    open(path, "w").write(CURL_STUB)
    os.chmod(path, 0o755)
    os.environ["GL_STUB_STORE"] = STORE
    a = commit(dev, 100, 50, "A")
    sh(["git", "push", "-q", "origin", "main"], dev)
    main = {"CI_PIPELINE_SOURCE": "push", "CI_COMMIT_BRANCH": "main"}
    r, ws = gitlab_job(a, origin, main)
    expect(r is not None and r.returncode == 0,
           "gitlab: the default branch's pipeline failed" + (r.stdout if r else ""))
    # A branch pushed without a merge request starts no pipeline.
    r, _ = gitlab_job(a, origin, {"CI_PIPELINE_SOURCE": "push",
                                  "CI_COMMIT_BRANCH": "feature"})
    expect(r is None, "gitlab: a branch without merge request ran")
    # A merge request growing app past --zuwachs: the job fails, its
    # reports are written and name the target.
    sh(["git", "checkout", "-q", "-b", "feature"], dev)
    b = commit(dev, 120, 50, "B, app grows")
    sh(["git", "push", "-q", "origin", "feature"], dev)
    mr = {"CI_PIPELINE_SOURCE": "merge_request_event",
          "CI_MERGE_REQUEST_TARGET_BRANCH_NAME": "main"}
    r, ws = gitlab_job(b, origin, mr)
    expect(r.returncode != 0, "gitlab: growth past zuwachs passed\n" + r.stdout)
    junit = open(os.path.join(ws, "groesse.xml")).read()
    expect('<testcase classname="Programmspeicher" name="app">' in junit and
           "<failure" in junit, "gitlab: the JUnit report lacks app's failure\n"
           + junit)
    metrics = open(os.path.join(ws, "metrics.txt")).read()
    expect('murvelin_bytes{ziel="app"} 120' in metrics and
           'murvelin_base_bytes{ziel="app"} 100' in metrics and
           metrics.endswith("# EOF\n"), "gitlab: no metrics report\n" + metrics)
    # Over budget on the default branch: red, the logs kept all the same.
    sh(["git", "checkout", "-q", "main"], dev)
    c = commit(dev, 2000, 50, "C, too large")
    sh(["git", "push", "-q", "origin", "main"], dev)
    r, ws = gitlab_job(c, origin, main)
    expect(r.returncode != 0, "gitlab: over budget passed\n" + r.stdout)
    expect(", Byte, " in open(os.path.join(ws, "build/app.groesse.log")).read(),
           "gitlab: the over-budget build left no log entry")
    report = os.path.join(ws, "groesse.xml")
    expect(os.path.exists(report) and os.path.getsize(report) > 0,
           "gitlab: no report from the failed build\n" + r.stdout)
    print("ci_workflows: gitlab-ci.yml: passed")


def main():
    # The growth each target may take comes from the target file: a
    # --zuwachs in a flow would replace every target's own.
    for name in os.listdir(os.path.join(SRC, "examples/ci")):
        if name.endswith(".yml") and "--zuwachs" in open(
                os.path.join(SRC, "examples/ci", name)).read():
            fail(f"{name} passes --zuwachs over the target file's")
    for workflow in ("github-notes.yml", "github-firmware.yml"):
        scenario(workflow)
    gitlab_scenario()
    print("ci_workflows: passed")


if __name__ == "__main__":
    main()
