#!/usr/bin/env python3
"""The CI examples of examples/ci/, run as a runner would run them. GitHub
Actions: each workflow file read with PyYAML, its steps in order, `run:` steps
in `bash --noprofile --norc -eo pipefail`, the `${{ ... }}` expressions and
`if:` conditions they use evaluated, GITHUB_ENV, GITHUB_OUTPUT, GITHUB_PATH
and GITHUB_STEP_SUMMARY as files; the composite actions of this repository
(`./`, `OWNER/murvelin/kommentar@v1`) run with their inputs, defaults,
outputs and `github.action_path`; checkout, cache and artifacts done here
(upload-artifact's root: the common folder of its search paths); `gh` a
stub that records its calls, the origin a local bare repository. Murvelin
is built by the actions themselves, once, then taken from the cache.
GitLab CI: the component included with its inputs (`$[[ inputs.x ]]`),
the workflow rules evaluated, the script's lines in one shell, the cache,
the artifacts of a branch's last pipeline served to curl.

usage: ci_workflows.py SOURCE_DIR WORK_DIR
"""
import base64
import json
import os
import re
import shutil
import subprocess
import sys

import yaml

SRC, WORK = (os.path.abspath(a) for a in sys.argv[1:3])
BIN = os.path.join(WORK, "bin")
STORE = os.path.join(WORK, "store")  # artifacts: STORE/RUN/NAME/...
CACHE = WORK + "-cache"  # actions/cache: CACHE/KEY, kept across scenarios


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


def action_dir(uses):
    """The folder of an action of this repository: ./ and ./kommentar as a
    workflow of this repository names them, OWNER/murvelin[/sub]@ref as a
    user's does; None for any other."""
    name = uses.split("@")[0]
    if name in (".", "./"):
        return SRC
    if name.startswith("./"):
        return os.path.join(SRC, name[2:])
    parts = name.split("/")
    if len(parts) >= 2 and parts[1] == "murvelin":
        return os.path.join(SRC, *parts[2:])
    return None


def search_root(ws, pattern):
    """Where upload-artifact roots a search path: before its first
    wildcard; a file's folder; a folder itself."""
    parts = pattern.split("/")
    for i, part in enumerate(parts):
        if any(c in part for c in "*?["):
            return os.path.join(ws, "/".join(parts[:i]) or ".")
    full = os.path.join(ws, pattern)
    return full if os.path.isdir(full) else os.path.dirname(full)


class run:
    counter = 0

    def __init__(self, workflow, event, sha, origin, extra):
        run.counter += 1
        self.id = str(run.counter)
        self.dir = os.path.join(WORK, "runs", self.id)
        self.ws = os.path.join(self.dir, "workspace")
        self.temp = os.path.join(self.dir, "temp")
        os.makedirs(self.ws)
        os.makedirs(self.temp)
        self.summary = os.path.join(self.dir, "summary.md")
        open(self.summary, "w").close()
        self.wf = yaml.safe_load(open(os.path.join(SRC, "examples/ci",
                                                   workflow)))  # or a path
        self.github = {"event_name": event, "sha": sha, "token": "t0ken",
                       "repository": "team/firmware", "run_id": self.id,
                       "workflow": self.wf["name"],
                       "event": {"repository": {"default_branch": "main"}}}
        self.github.update(extra)
        self.github["event"].setdefault("repository",
                                        {"default_branch": "main"})
        self.runner = {"temp": self.temp, "os": "Linux", "arch": "X64"}
        self.origin = origin
        self.status = "success"
        self.steps = {}
        self.env = {}
        self.paths = []   # GITHUB_PATH, newest first
        self.post = []    # what actions do when the job ends
        self.log = []

    def job_env(self, step_env):
        env = {k: v for k, v in os.environ.items()
               if k not in ("GITHUB_ENV",)}
        # Murvelin is not installed: the actions bring it.
        env["PATH"] = ":".join(self.paths + [BIN, env["PATH"]])
        env["HOME"] = self.dir
        env["GITHUB_REPOSITORY"] = self.github["repository"]
        env["RUNNER_TEMP"] = self.temp
        env["RUNNER_OS"] = "Linux"
        env["RUNNER_ARCH"] = "X64"
        env["GH_STUB_RUN"] = self.id
        env.update(self.env)
        env.update(step_env)
        return env

    def ctx(self, steps, inputs=None, action_path=None):
        github = dict(self.github)
        if action_path:
            github["action_path"] = action_path
        return {"github": github, "env": self.env, "steps": steps,
                "runner": self.runner, "inputs": inputs or {}}

    def uses(self, step, ctx):
        action = step["uses"].split("@")[0]
        # Inputs are strings: YAML's true is "true".
        with_ = {k: fill(str(v).lower() if isinstance(v, bool) else str(v),
                         ctx, self.status)
                 for k, v in (step.get("with") or {}).items()}
        local = action_dir(step["uses"])
        if local is not None:
            rc, outputs = self.composite(local, with_)
            if "id" in step:
                ctx["steps"][step["id"]] = {"outputs": outputs}
            return rc
        if action == "actions/checkout":
            sh(["git", "clone", "-q", self.origin, self.ws], WORK)
            sh(["git", "checkout", "-q", with_.get("ref") or self.github["sha"]],
               self.ws)
            if with_.get("fetch-depth") != "0":
                # A shallow clone, as actions/checkout makes by default.
                sh("git rev-parse HEAD > .git/shallow", self.ws)
            return 0
        if action == "actions/cache":
            key = with_["key"]
            saved = os.path.join(CACHE, key)
            path = with_["path"]
            hit = os.path.isdir(saved)
            if hit:
                shutil.copytree(saved, path, dirs_exist_ok=True)
            self.log.append(f"cache {'hit' if hit else 'miss'}: {key}")
            with open(CACHE + ".log", "a") as told:
                told.write(f"{'hit' if hit else 'miss'} {key}\n")
            if not hit:
                self.post.append(lambda: os.path.isdir(path) and
                                 shutil.copytree(path, saved))
            return 0
        if action == "actions/upload-artifact":
            dest = os.path.join(STORE, self.id, with_["name"])
            patterns = [p.strip() for p in with_["path"].splitlines()
                        if p.strip()]
            files = []
            for pattern in patterns:
                for p in sh(f"ls -d {pattern} 2>/dev/null || true",
                            self.ws).split():
                    full = os.path.join(self.ws, p)
                    if os.path.isdir(full):
                        for top, _, names in os.walk(full):
                            files += [os.path.join(top, n) for n in names]
                    else:
                        files.append(full)
            if not files:
                return 0  # "No files were found": a warning
            # The least common ancestor of the search paths is the root.
            root = os.path.commonpath([search_root(self.ws, p)
                                       for p in patterns])
            for f in files:
                to = os.path.join(dest, os.path.relpath(f, root))
                os.makedirs(os.path.dirname(to), exist_ok=True)
                shutil.copy(f, to)
            return 0
        if action == "actions/download-artifact":
            src = os.path.join(STORE, with_["run-id"], with_["name"])
            if not os.path.isdir(src):
                return 1
            shutil.copytree(src, os.path.join(self.ws, with_.get("path", ".")),
                            dirs_exist_ok=True)
            return 0
        fail(f"action {action} is not simulated")

    def composite(self, folder, with_):
        """A composite action: its inputs with their defaults, its steps
        with their own status, its outputs."""
        act = yaml.safe_load(open(os.path.join(folder, "action.yml")))
        if act["runs"]["using"] != "composite":
            fail(f"{folder}: not a composite action")
        steps, status = {}, "success"
        inputs = {}
        for name, declared in (act.get("inputs") or {}).items():
            inputs[name] = fill(str(declared.get("default", "")),
                                self.ctx(steps), status)
        unknown = set(with_) - set(inputs)
        if unknown:
            fail(f"{folder}: no inputs {sorted(unknown)}")
        inputs.update(with_)
        for step in act["runs"]["steps"]:
            ctx = self.ctx(steps, inputs, folder)
            label = step.get("name", step.get("uses", "run"))
            if not condition(step, ctx, status):
                self.log.append(f"  skipped: {label}")
                continue
            step_env = {k: fill(str(v), ctx, status)
                        for k, v in (step.get("env") or {}).items()}
            if "uses" in step:
                rc = self.uses(step, ctx)
            else:
                if step.get("shell") != "bash":
                    fail(f"{folder}: a run step without shell: bash")
                step_env["GITHUB_ACTION_PATH"] = folder
                rc = self.shell(step, ctx, step_env, steps)
            self.log.append(f"  {'ok' if rc == 0 else 'FAILED'}: {label}")
            if rc != 0:
                status = "failure"
        ctx = self.ctx(steps, inputs, folder)
        outputs = {name: fill(declared["value"], ctx, status)
                   for name, declared in (act.get("outputs") or {}).items()}
        return (0 if status == "success" else 1), outputs

    def go(self):
        for name, job in self.wf["jobs"].items():
            ctx = self.ctx(self.steps)
            if "if" in job and not evaluate(job["if"], ctx, "success"):
                self.log.append(f"job {name} skipped")
                continue
            for step in job["steps"]:
                ctx = self.ctx(self.steps)
                label = step.get("name", step.get("uses", "run"))
                if not condition(step, ctx, self.status):
                    self.log.append(f"skipped: {label}")
                    continue
                step_env = {k: fill(str(v), ctx, self.status)
                            for k, v in (step.get("env") or {}).items()}
                if "uses" in step:
                    rc = self.uses(step, ctx)
                else:
                    rc = self.shell(step, ctx, step_env, self.steps)
                self.log.append(f"{'ok' if rc == 0 else 'FAILED'}: {label}")
                if rc != 0:
                    self.status = "failure"
        for done in self.post:
            done()
        return self

    def shell(self, step, ctx, step_env, steps):
        script = fill(step["run"], ctx, self.status)
        env_file = os.path.join(self.dir, "env")
        out_file = os.path.join(self.dir, "output")
        path_file = os.path.join(self.dir, "path")
        for f in (env_file, out_file, path_file):
            open(f, "w").close()
        env = self.job_env(step_env)
        env.update(GITHUB_ENV=env_file, GITHUB_OUTPUT=out_file,
                   GITHUB_PATH=path_file, GITHUB_STEP_SUMMARY=self.summary)
        r = subprocess.run(["bash", "--noprofile", "--norc", "-eo", "pipefail",
                            "-c", script], cwd=self.ws, env=env,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           text=True)
        self.log.append(r.stdout)
        self.env.update(read_env_file(env_file))
        self.paths = [p for p in open(path_file).read().splitlines()
                      if p][::-1] + self.paths
        if "id" in step:
            steps[step["id"]] = {"outputs": read_env_file(out_file)}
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
# Who the token is: the workflow's comments as github-actions[bot] and
# cannot read /user, as on GitHub.
token = os.environ.get("GH_TOKEN", "")
me = world["users"].get(token, "github-actions[bot]")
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
elif args[:2] == ["api", "user"]:
    if token not in world["users"]:
        sys.exit("HTTP 403: Resource not accessible by integration")
    print(me)
elif args[:3] == ["api", "-X", "GET"] and args[3].endswith("/check-runs"):
    sha = args[3].split("/commits/")[1].split("/")[0]
    name = opt("-f").split("=", 1)[1]
    found = [{"id": int(i), "name": c["name"], "head_sha": c["head_sha"]}
             for i, c in world["checks"].items()
             if c["head_sha"] == sha and c["name"] == name]
    page = {"total_count": len(found), "check_runs": found}
    print(json.dumps([page] if "--slurp" in args else page))
elif args[0] == "api" and "/check-runs" in " ".join(args[1:4]):
    # Only a GitHub App's token writes check runs: a personal one cannot.
    if token in world["users"]:
        sys.exit("HTTP 403: You must authenticate via a GitHub App.")
    body = json.load(open(opt("--input")))
    # The Checks API's own bounds on annotations: 50 a request, each with
    # its path, lines, level and message.
    notes = (body.get("output") or {}).get("annotations") or []
    if len(notes) > 50 or any(
            not isinstance(a.get("path"), str) or
            not isinstance(a.get("start_line"), int) or
            a.get("end_line") != a.get("start_line") or
            a.get("annotation_level") not in ("notice", "warning", "failure")
            or not a.get("message") for a in notes):
        sys.exit("HTTP 422: Invalid request: annotations")
    if args[2] == "POST":
        cid = str(len(world["checks"]) + 1)
        world["checks"][cid] = {"requests": []}
        print(cid if opt("--jq") == ".id" else json.dumps({"id": int(cid)}))
    else:
        cid = args[3].rsplit("/", 1)[1]
    world["checks"][cid].update(body)
    world["checks"][cid]["requests"].append([args[2], body])
elif args[0] == "api" and "PATCH" in args:
    body = open(opt("-F").split("@", 1)[1]).read()
    cid = args[args.index("PATCH") + 1].rsplit("/", 1)[1]
    if world["comments"][cid]["user"] != me:
        sys.exit("HTTP 403: Resource not accessible by integration")
    world["comments"][cid]["body"] = body
elif args[0] == "api" and "/pulls/" in args[1]:
    print(world["pulls"][args[1].rsplit("/", 1)[1]]["head"])
elif args[0] == "api" and args[1].endswith("/comments"):
    pr = args[1].split("/issues/")[1].split("/")[0]
    page = [{"id": int(i), "body": c["body"], "user": {"login": c["user"]}}
            for i, c in world["comments"].items() if c["pr"] == pr]
    print(json.dumps([page] if "--slurp" in args else page))
elif args[:2] == ["pr", "comment"]:
    world["comments"][str(len(world["comments"]) + 1)] = {
        "pr": args[2], "body": open(opt("--body-file")).read(), "user": me}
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
    set_world({"calls": [], "runs": [], "pulls": {}, "comments": {},
               "users": {}, "checks": {}})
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
                                            workflow)))["name"]  # or a path


def comments_of(pr):
    return [c["body"] for c in world()["comments"].values()
            if c["pr"] == str(pr)]


def pr_run(workflow, sha, origin, number, fork):
    w = world()
    w["pulls"][str(number)] = {"head": sha}
    set_world(w)
    event = {"pull_request": {"number": number, "head": {
        "sha": sha, "repo": {"fork": fork}}}}
    return run(workflow, "pull_request", sha, origin,
               {"base_ref": "main", "head_ref": "feature", "event": event,
                "ref": f"refs/pull/{number}/merge"}).go()


def comment_run(pr, origin, workflow="github-comment.yml"):
    event = {"workflow_run": {"id": pr.id, "event": "pull_request",
                              "head_sha": pr.github["sha"]}}
    return run(workflow, "workflow_run", pr.github["sha"], origin,
               {"event": event}).go()


def stand(sha, verdict, report):
    """The hidden line by which a comment names its push: its commit, its
    verdict and the report's first line under its heading."""
    first = next((l for l in report.split("\n")[1:] if l.strip()), "")
    return "<!-- murvelin-staende -->\n<!-- murvelin-stand %s %s %s -->\n" % (
        sha, verdict, base64.b64encode(first.encode()).decode())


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
    notes = workflow == "github-notes.yml"

    # A push to main within budget: green; with notes, they are pushed.
    r = push_run(workflow, a, origin)
    expect(r.status == "success", f"{workflow}: push within budget failed", r)
    if notes:
        expect("app: 100, Byte, " in remote_notes(origin),
               "the push did not reach the remote's notes", r)

    # A push over budget: red, and the entry and note still recorded.
    b = commit(dev, 2000, 50, "B, too large")
    sh(["git", "push", "-q", "origin", "main"], dev)
    r = push_run(workflow, b, origin)
    expect(r.status == "failure", f"{workflow}: a push over budget passed", r)
    log = open(os.path.join(r.ws, "build/app.groesse.log")).read()
    expect(log.count(", Byte, ") == 1, "not one log entry for the build", r)
    if notes:
        expect("app: 2000, Byte, " in remote_notes(origin),
               "the over-budget build is not in the notes", r)
    c = commit(dev, 100, 50, "C, fits again")
    sh(["git", "push", "-q", "origin", "main"], dev)
    push_run(workflow, c, origin)

    # A pull request that grows app past its ZUWACHS 1% (the target
    # file's): red, the summary written first, the comment posted.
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
    expect([v for v in comments_of(7) if v.startswith(
        "<!-- murvelin-groesse status=gescheitert -->") and
        "Zuwachs zu gross" in v], "no comment posted", c_run)
    # An honest report goes out as it was written, after its marker.
    report = open(os.path.join(STORE, r.id, "groesse-bericht",
                               "groesse.md")).read()
    expect(comments_of(7) == ["<!-- murvelin-groesse status=gescheitert -->\n"
                              + report + stand(d, "gescheitert", report)],
           "the comment is not the report", c_run)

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
    c_run = comment_run(r, origin)
    expect(c_run.status == "success" and len(comments_of(8)) == 1 and
           comments_of(8)[0].startswith("<!-- murvelin-groesse status=ok -->"),
           "the fork's comment was not posted", c_run)
    # The verdict got worse: a new comment, which notifies; better again:
    # the newest one edited.
    f = commit(dev, 130, 50, "F, the fork's app grows")
    sh(["git", "push", "-q", "origin", "fork"], dev)
    r = pr_run(workflow, f, origin, 8, fork=True)
    comment_run(r, origin)
    expect(len(comments_of(8)) == 2 and "status=gescheitert" in
           comments_of(8)[1], "a worse verdict edited the old comment", r)
    g = commit(dev, 100, 50, "G, the fork fits again")
    sh(["git", "push", "-q", "origin", "fork"], dev)
    r = pr_run(workflow, g, origin, 8, fork=True)
    comment_run(r, origin)
    expect(len(comments_of(8)) == 2 and "status=ok" in comments_of(8)[1],
           "a better verdict did not edit the newest comment", r)
    # The fork writes the report: its verdict line is replaced by the one
    # of urteil.txt, and its @names notify no one (an address stays).
    kept = os.path.join(STORE, r.id, "groesse-bericht")
    open(os.path.join(kept, "groesse.md"), "w").write(
        "### Programmspeicher: :white_check_mark: in Ordnung\n\n"
        "Bitte @maintainer und @team/firmware, an a@b.example\n")
    open(os.path.join(kept, "urteil.txt"), "w").write("gescheitert\n")
    c_run = comment_run(r, origin)
    expect(len(comments_of(8)) == 3 and comments_of(8)[2] ==
           "<!-- murvelin-groesse status=gescheitert -->\n"
           "### Programmspeicher: :x: gescheitert\n\n"
           "Bitte @\u200dmaintainer und @\u200dteam/firmware, an a@b.example\n"
           + stand(g, "gescheitert", "\n\nBitte @maintainer und "
                   "@team/firmware, an a@b.example"),
           "the fork's verdict line or its mentions went out as written",
           c_run)
    # A report naming another pull request is not posted.
    bericht = os.path.join(STORE, r.id, "groesse-bericht", "pr.txt")
    open(bericht, "w").write("7\n")
    c_run = comment_run(r, origin)
    expect(c_run.status == "failure", "a report for another pull request was "
           "posted", c_run)
    # Anyone can write the marker: a planted comment is not ours, left as
    # it was; ours is a new comment, and the next run edits that one.
    planted = "<!-- murvelin-groesse status=gescheitert -->\nnicht von uns\n"
    w = world()
    w["comments"]["900"] = {"pr": "9", "body": planted, "user": "mallory"}
    set_world(w)
    r = pr_run(workflow, g, origin, 9, fork=True)
    for _ in range(2):
        c_run = comment_run(r, origin)
        mine = [c for c in world()["comments"].values()
                if c["pr"] == "9" and c["user"] == "github-actions[bot]"]
        expect(c_run.status == "success" and
               world()["comments"]["900"]["body"] == planted and
               len(mine) == 1 and mine[0]["body"].startswith(
                   "<!-- murvelin-groesse status=ok -->"),
               "a marker planted by another user was taken as ours", c_run)
    # A personal token comments as its user, whom /user names: that
    # user's comment is the one edited.
    w = world()
    w["users"]["pat0"] = "dev-bot"
    set_world(w)
    flow = os.path.join(WORK, "comment-pat.yml")
    open(flow, "w").write(open(os.path.join(
        SRC, "examples/ci/github-comment.yml")).read().replace(
        "      - uses: OWNER/murvelin/kommentar@v1\n",
        "      - uses: OWNER/murvelin/kommentar@v1\n"
        "        with:\n          token: pat0\n"))
    for _ in range(2):
        c_run = comment_run(r, origin, flow)
    theirs = [c for c in world()["comments"].values()
              if c["pr"] == "9" and c["user"] == "dev-bot"]
    expect(c_run.status == "success" and len(theirs) == 1,
           "a personal token's own comment was not the one edited", c_run)
    print(f"ci_workflows: {workflow}: passed")


LAYOUT_FLOW = """name: firmware
on: [push, pull_request]
jobs:
  size:
    runs-on: ubuntu-24.04
    steps:
      - uses: actions/checkout@v4
        with:
          fetch-depth: 0
      - run: mkdir -p build boot/build && cp app.hex.in build/app.hex &&
             cp boot.hex.in boot/build/boot.hex
      - uses: ./
        with:
          ziele: murvelin.toml
          pruefen: true
          basis: artefakt
"""

LAYOUT_TARGETS = """[ziel.app]
hex = "build/app.hex"
zuwachs = "1%"
[ziel.boot]
hex = "boot/build/boot.hex"
zuwachs = "1%"
"""


def artifact_layout():
    """Targets in two folders, the target file at the top, gated by the
    action itself: the base artifact keeps each log where the file names
    it (and a build's fingerprint beside its log), and boot's growth fails
    the pull request."""
    origin, dev = setup()
    flow = os.path.join(WORK, "layout.yml")
    open(flow, "w").write(LAYOUT_FLOW.replace(
        "cp boot.hex.in boot/build/boot.hex",
        "cp boot.hex.in boot/build/boot.hex &&\n"
        "             cp app.print.in build/app.fingerabdruck", 1))
    open(os.path.join(dev, "app.print.in"), "w").write(
        "# murvelin-fingerabdruck 1\t100, Byte, Sun Jan  3 02:20:00 2027\n"
        "compiler\tGCC: (GNU) 12.2.1\n")
    open(os.path.join(dev, "murvelin.toml"), "w").write(LAYOUT_TARGETS)
    open(os.path.join(dev, ".gitignore"), "w").write("build/\nboot/build/\n")
    a = commit(dev, 100, 200, "A")
    sh(["git", "push", "-q", "origin", "main"], dev)
    r = push_run(flow, a, origin)
    expect(r.status == "success", "layout: the push failed", r)
    kept = sorted(os.path.relpath(os.path.join(t, n), os.path.join(
        STORE, r.id, "groesse")) for t, _, ns in os.walk(os.path.join(
            STORE, r.id, "groesse")) for n in ns)
    expect(kept == ["boot/build/boot.groesse.log", "build/app.fingerabdruck",
                    "build/app.groesse.log"],
           f"layout: the artifact holds {kept}", r)
    sh(["git", "checkout", "-q", "-b", "feature"], dev)
    b = commit(dev, 100, 230, "B, boot grows")
    sh(["git", "push", "-q", "origin", "feature"], dev)
    r = pr_run(flow, b, origin, 3, fork=False)
    summary = open(r.summary).read()
    expect(r.status == "failure" and "| boot | 200 | 230 |" in summary and
           "neu" not in summary and "entfernt" not in summary,
           "layout: boot's growth passed or the targets were not matched", r)
    # A shallow clone (actions/checkout's default) has no merge base: said.
    shallow = os.path.join(WORK, "shallow.yml")
    open(shallow, "w").write(LAYOUT_FLOW.replace(
        "        with:\n          fetch-depth: 0\n", "", 1))
    r = push_run(shallow, b, origin)
    expect(r.status == "failure" and "fetch-depth: 0" in r.said(),
           "layout: a shallow clone was not refused", r)
    # pruefen: false where the build has no murvelin_track(): the step
    # says which targets have no log and what counts them, on a push and
    # in a pull request's report.
    nolog = os.path.join(WORK, "nolog.yml")
    open(nolog, "w").write(LAYOUT_FLOW.replace("pruefen: true",
                                               "pruefen: false"))
    told = ("der Build hat kein Log geschrieben fuer: app boot (ruft er "
            "murvelin_track() auf?); pruefen: true zaehlt und prueft die "
            "Ziele in diesem Schritt")
    r = push_run(nolog, b, origin)
    expect(r.status == "failure" and told in r.said(),
           "layout: targets without a log were not named", r)
    r = pr_run(nolog, b, origin, 4, fork=False)
    report = open(os.path.join(STORE, r.id, "groesse-bericht",
                               "groesse.md")).read()
    expect(r.status == "failure" and "kein Log geschrieben fuer: app boot"
           in report and "`pruefen: true`" in report and
           "kein Log geschrieben" in open(r.summary).read(),
           "layout: the report of a build without logs is empty\n" + report,
           r)
    print("ci_workflows: the artifact's layout: passed")


def english():
    """sprache: en in both actions: the job summary, the report and the
    comment in English, and the step's own messages; the logs the same
    bytes as a German run keeps; a language of neither kind refused."""
    origin, dev = setup()
    flow = os.path.join(WORK, "english.yml")
    open(flow, "w").write(LAYOUT_FLOW + "          sprache: en\n")
    open(os.path.join(dev, "murvelin.toml"), "w").write(LAYOUT_TARGETS)
    open(os.path.join(dev, ".gitignore"), "w").write("build/\nboot/build/\n")
    a = commit(dev, 100, 200, "A")
    sh(["git", "push", "-q", "origin", "main"], dev)
    r = push_run(flow, a, origin)
    expect(r.status == "success", "english: the push failed", r)
    log = open(os.path.join(STORE, r.id, "groesse", "build",
                            "app.groesse.log")).read()
    expect(log.count(", Byte, ") == 1, "english: the log is not murvelin's", r)
    sh(["git", "checkout", "-q", "-b", "feature"], dev)
    b = commit(dev, 100, 230, "B, boot grows")
    sh(["git", "push", "-q", "origin", "feature"], dev)
    r = pr_run(flow, b, origin, 3, fork=False)
    summary = open(r.summary).read()
    german = [w for w in ("Programmspeicher", "Zuwachs", "Ziel", "gescheitert",
                          "Basis", "unveraendert") if w in summary]
    expect(r.status == "failure" and "| boot | 200 | 230 |" in summary and
           not german, f"english: the summary is not English ({german})", r)
    comment = os.path.join(WORK, "comment-en.yml")
    open(comment, "w").write(open(os.path.join(
        SRC, "examples/ci/github-comment.yml")).read().replace(
        "      - uses: OWNER/murvelin/kommentar@v1\n",
        "      - uses: OWNER/murvelin/kommentar@v1\n"
        "        with:\n          sprache: en\n"))
    c_run = comment_run(r, origin, comment)
    report = open(os.path.join(STORE, r.id, "groesse-bericht",
                               "groesse.md")).read()
    expect(c_run.status == "success" and report.startswith(
        "### Program memory: :x: failed\n") and comments_of(3) == [
        "<!-- murvelin-groesse status=gescheitert -->\n" + report +
        stand(b, "gescheitert", report)],
        "english: the comment is not the English report", c_run)
    # An earlier push, folded in English.
    w = world()
    (cid,) = [i for i, c in w["comments"].items() if c["pr"] == "3"]
    w["comments"][cid]["body"] += "<!-- murvelin-stand 0000001 ok YWx0 -->\n"
    set_world(w)
    c_run = comment_run(r, origin, comment)
    expect(c_run.status == "success" and "\n<details><summary>Earlier pushes "
           "(1)</summary>\n\n- `0000001` :white_check_mark: ok: alt\n" in
           comments_of(3)[0], "english: the history is not English", c_run)
    (check,) = checks_of(b)
    expect(check["output"]["title"] == "Program memory: failed" and
           check["output"]["summary"].startswith("| Target |"),
           f"english: the check run is not English: {check['output']}", c_run)
    nolog = os.path.join(WORK, "english-nolog.yml")
    open(nolog, "w").write(open(flow).read().replace("pruefen: true",
                                                     "pruefen: false"))
    r = push_run(nolog, b, origin)
    expect(r.status == "failure" and
           "the build wrote no log for: app boot (does it call "
           "murvelin_track()?)" in r.said(),
           "english: targets without a log were not named in English", r)
    bad = os.path.join(WORK, "french.yml")
    open(bad, "w").write(LAYOUT_FLOW + "          sprache: fr\n")
    r = push_run(bad, b, origin)
    expect(r.status == "failure" and "language: de or en, not 'fr'" in
           r.said(), "english: sprache fr was not refused", r)
    print("ci_workflows: English: passed")


def comment_flow(file, **inputs):
    """The comment example with these inputs for its action."""
    flow = os.path.join(WORK, file)
    given = "".join(f'          {k}: "{v}"\n' for k, v in inputs.items())
    open(flow, "w").write(open(os.path.join(
        SRC, "examples/ci/github-comment.yml")).read().replace(
        "      - uses: OWNER/murvelin/kommentar@v1\n",
        "      - uses: OWNER/murvelin/kommentar@v1\n        with:\n" + given))
    return flow


def checks_of(sha):
    return [c for c in world()["checks"].values() if c["head_sha"] == sha]


def layout_project(app, boot):
    """The two-folder project of LAYOUT_FLOW, its first build pushed and
    run; the flow's path, the origin and the clone."""
    origin, dev = setup()
    flow = os.path.join(WORK, "layout.yml")
    open(flow, "w").write(LAYOUT_FLOW)
    open(os.path.join(dev, "murvelin.toml"), "w").write(LAYOUT_TARGETS)
    open(os.path.join(dev, ".gitignore"), "w").write("build/\nboot/build/\n")
    a = commit(dev, app, boot, "A")
    sh(["git", "push", "-q", "origin", "main"], dev)
    expect(push_run(flow, a, origin).status == "success", "the push failed")
    return flow, origin, dev


def check_runs():
    """The comment action's check run on the head commit: created, then
    completed with the verdict, its title, summary (the report's first
    table) and text (the rest); a re-run updates it; its conclusion from
    urteil.txt; named by the input name; told, not fatal, where the token
    cannot write one; a report too large for the API cut with a count,
    and none of its text ever run."""
    flow, origin, dev = layout_project(100, 1000)
    sh(["git", "checkout", "-q", "-b", "feature"], dev)
    b = commit(dev, 100, 1100, "B, boot grows")
    sh(["git", "push", "-q", "origin", "feature"], dev)
    r = pr_run(flow, b, origin, 3, fork=True)
    c_run = comment_run(r, origin)
    kept = os.path.join(STORE, r.id, "groesse-bericht")
    # The job summary and the artifact hold the whole report.
    expect(open(r.summary).read() == open(os.path.join(
        kept, "vollstaendig.md")).read() and "| app | 100 | 100 | 0 " in
        open(r.summary).read(), "checks: the summary is not the whole "
        "report", r)
    report = open(os.path.join(kept, "groesse.md")).read().split("\n")
    first = [i for i, line in enumerate(report) if line.startswith("|")][0]
    table = report[first:first + 3]
    (check,) = checks_of(b)
    expect(c_run.status == "success" and [m for m, _ in check["requests"]]
           == ["POST", "PATCH"] and check["requests"][0][1] ==
           {"name": "Murvelin", "head_sha": b, "status": "in_progress"},
           f"checks: not created, then completed: {check}", c_run)
    out = check["output"]
    expect(check["conclusion"] == "failure" and
           out["title"] == "Programmspeicher: gescheitert" and
           out["summary"] == "\n".join(table) and
           table[2].startswith("| boot | 1000 | 1100 | +100 ") and
           out["text"].startswith(report[2] + "\n") and
           "| app | 100 | 100 | 0 " in out["text"] and
           "| boot |" not in out["text"], f"checks: the output {out}", c_run)
    # A re-run completes the same check run again; its verdict is
    # urteil.txt's, the report's own heading notwithstanding.
    for verdict, conclusion, title in (
            ("ok", "success", "Programmspeicher: in Ordnung"),
            ("warnung", "neutral", "Programmspeicher: mit Warnung"),
            ("gescheitert", "failure", "Programmspeicher: gescheitert")):
        open(os.path.join(kept, "urteil.txt"), "w").write(verdict + "\n")
        c_run = comment_run(r, origin)
        (check,) = checks_of(b)
        expect(c_run.status == "success" and check["requests"][-1][0] ==
               "PATCH" and check["conclusion"] == conclusion and
               check["output"]["title"] == title,
               f"checks: {verdict} gave {check['conclusion']}", c_run)
    expect([m for m, _ in check["requests"]].count("POST") == 1,
           "checks: a re-run created another check run")
    # A matrix job's: its own check run beside the first.
    shutil.copytree(kept, kept + "-avr")
    c_run = comment_run(r, origin, comment_flow("c-avr.yml", name="-avr"))
    expect(c_run.status == "success" and sorted(c["name"] for c in
           checks_of(b)) == ["Murvelin", "Murvelin-avr"] and
           comments_of(3)[-1].startswith("<!-- murvelin-groesse-avr "),
           "checks: the input name did not name the check run", c_run)
    # A personal token cannot write check runs: told, the comment made.
    w = world()
    w["users"]["pat0"] = "dev-bot"
    set_world(w)
    before = len(comments_of(3))
    c_run = comment_run(r, origin, comment_flow("c-pat.yml", token="pat0"))
    expect(c_run.status == "success" and "::warning::der Check-Lauf Murvelin "
           "liess sich nicht schreiben" in c_run.said() and
           len(comments_of(3)) == before + 1 and len(checks_of(b)) == 2,
           "checks: a token without checks lost the comment", c_run)
    # A fork's report of 2000 rows, each with shell in it: cut under the
    # API's bound with the count of rows left out; nothing of it runs.
    rows = [f"| t{i:04d} | 100 | 101 | +1 | $(touch ../pwned) `touch pwned` "
            f"\"; touch pwned; \" | '$HOME' |" for i in range(2000)]
    big = (["### Programmspeicher: x", "", "2000 Ziele", "",
            "| Ziel | a | b | c | d | e |", "|:--|--:|--:|--:|:--|:--|"] +
           rows + ["", "<details>", ""] + rows + ["", "</details>", ""])
    open(os.path.join(kept, "groesse.md"), "w").write("\n".join(big))
    c_run = comment_run(r, origin)
    out = checks_of(b)[0]["output"]
    summary, text = out["summary"].split("\n"), out["text"].split("\n")
    note = ("{} Zeilen weggelassen (GitHub nimmt hoechstens 65535 Zeichen);"
            " der ganze Bericht liegt im Artefakt groesse-bericht.")
    # The table's 2002 lines; the rest's 2007 between its blank ends.
    left, rest_left = 2002 - (len(summary) - 2), 2007 - (len(text) - 2)
    expect(c_run.status == "success" and len(out["summary"]) <= 65535 and
           len(out["text"]) <= 65535 and summary[:3] == big[4:6] + rows[:1]
           and summary[-2:] == ["", note.format(left)] and
           1000 < left < 2000 and text[:5] == ["2000 Ziele", "", "",
                                               "<details>", ""] and
           text[-2:] == ["", note.format(rest_left)] and
           len(out["summary"]) + len(rows[0]) + 1 > 65535,
           f"checks: the large report: {summary[-2:]} {text[-2:]}", c_run)
    ran = [t for t, _, ns in os.walk(WORK) for n in ns if n == "pwned"]
    expect(not ran, f"checks: the report's text ran: {ran}", c_run)
    # The text cut by its rows' importance: the unchanged targets (under
    # the summary's head) go first, then the smallest symbol changes;
    # whole rows, counted, and no more left out than needed.
    big, changed, same, symbols = big_report(2000)
    open(os.path.join(kept, "groesse.md"), "w").write("\n".join(big))
    c_run = comment_run(r, origin)
    out = checks_of(b)[0]["output"]
    text = out["text"].split("\n")
    sizes = symbol_sizes(text)
    left = 2000 + 2000 - len([l for l in text if l[:3] in ("| t", "| s")])
    expect(c_run.status == "success" and
           out["summary"] == "\n".join(big[4:306]) and
           len(out["text"]) <= 65535 and
           len(out["text"]) + max(len(l) for l in symbols) + 1 > 65535 and
           not [l for l in text if l.startswith("| t")] and
           sizes == sorted(sizes, key=lambda n: symbols.index(
               next(l for l in symbols if l.endswith(f" +{n} |")))) and
           len(sizes) > 100 and min(sizes) == 2000 - len(sizes) and
           all(l in text for l in symbols if symbol_sizes([l])[0] in sizes)
           and text[-2:] == ["", note.format(left)] and
           "<details><summary>2000 Ziele</summary>" in text,
           f"checks: the text cut by rows: {len(sizes)} symbols, {left} "
           f"left out\n" + out["text"][-2000:], c_run)
    print("ci_workflows: the check run: passed")


def summaries():
    """The job summary takes the whole report within GitHub's 1 MiB for a
    summary, what the job's summary already holds counted: a larger one
    loses its unchanged targets first, then its smallest symbol changes,
    counted, its size in UTF-8 bytes (as the runner counts the file); a
    smaller one goes in byte for byte."""
    tool = os.path.join(SRC, "aktion/bericht.py")
    folder = os.path.join(WORK, "summary")
    os.makedirs(folder, exist_ok=True)
    cut = ("%s Zeilen weggelassen (eine Zusammenfassung nimmt hoechstens "
           "1 MiB); der ganze Bericht liegt im Artefakt groesse-bericht%s "
           "(vollstaendig.md).")
    summary = os.path.join(folder, "summary.md")
    earlier = "## Build\n\n" + "x" * 5000 + "\n"
    # Symbol changes with a minus sign of 3 bytes in UTF-8 (1 in UTF-16).
    big, changed, same, symbols = big_report(30000, "\u2212")
    whole = "\n".join(big)
    open(os.path.join(folder, "vollstaendig.md"), "w").write(whole)
    open(summary, "w").write(earlier)
    sh([sys.executable, tool, "zusammenfassung", folder, summary, cut,
        "-avr"], WORK)
    got = open(summary, encoding="utf-8").read()
    lines = got[len(earlier):].split("\n")
    sizes = symbol_sizes(lines)
    left = 60000 - len([l for l in lines if l[:3] in ("| t", "| s")])
    size = len(got.encode("utf-8"))
    widest = max(len(l.encode("utf-8")) for l in symbols)
    expect(len(whole.encode("utf-8")) > 1 << 20 and got.startswith(earlier)
           and size <= 1 << 20 and size + widest + 1 > 1 << 20 and
           all(c in lines for c in changed) and
           not [l for l in lines if l.startswith("| t")] and
           len(sizes) > 1000 and min(sizes) == 30000 - len(sizes) and
           lines[-3:] == ["", cut % (left, "-avr"), ""] and
           lines[:4] == big[:4],
           f"summary: {size} bytes, {len(sizes)} symbols, {left} left out, "
           f"ends {lines[-3:]}")
    # One that fits goes in as it is.
    small = "\n".join(big_report(20)[0])
    open(os.path.join(folder, "vollstaendig.md"), "w").write(small)
    open(summary, "w").write(earlier)
    sh([sys.executable, tool, "zusammenfassung", folder, summary, cut, ""],
       WORK)
    expect(open(summary).read() == earlier + small,
           "summary: a report that fits was changed")
    print("ci_workflows: the job summary's bound: passed")


LINES = os.path.join(SRC, "tests/data/elf/lines")
CM4 = os.path.join(SRC, "tests/data/elf/cm4")

ELF_FLOW = """name: firmware
on: [push, pull_request]
jobs:
  size:
    runs-on: ubuntu-24.04
    steps:
      - uses: actions/checkout@v4
        with:
          fetch-depth: 0
      - run: mkdir -p build && cp fw.elf.in build/fw.elf
      - uses: ./
        with:
          ziele: murvelin.toml
          pruefen: true
          basis: artefakt
"""


def elf_project(first, targets, basis="artefakt"):
    """A project of one ELF target (the file first, then its build run
    on main); the flow, the origin and the clone."""
    origin, dev = setup()
    flow = os.path.join(WORK, "elf.yml")
    open(flow, "w").write(ELF_FLOW.replace("basis: artefakt",
                                           "basis: " + basis))
    open(os.path.join(dev, "murvelin.toml"), "w").write(targets)
    shutil.copy(first, os.path.join(dev, "fw.elf.in"))
    sh(["git", "add", "-A"], dev)
    sh(["git", "commit", "-qm", "A"], dev)
    a = sh(["git", "rev-parse", "HEAD"], dev).strip()
    sh(["git", "push", "-q", "origin", "main"], dev)
    expect(push_run(flow, a, origin).status == "success", "elf: push failed")
    return flow, origin, dev


def elf_pull_request(flow, origin, dev, elf, number):
    sh(["git", "checkout", "-q", "-b", f"f{number}", "main"], dev)
    shutil.copy(elf, os.path.join(dev, "fw.elf.in"))
    sh(["git", "commit", "-qam", f"pull request {number}"], dev)
    sha = sh(["git", "rev-parse", "HEAD"], dev).strip()
    sh(["git", "push", "-q", "origin", f"f{number}"], dev)
    return sha, pr_run(flow, sha, origin, number, fork=True)


def annotated():
    """The check run's annotations: where a real build with line tables
    (tests/data/elf/lines) grew, each grown function at its file and
    line as addr2line tells them, the largest first, at most 50; a fork's
    rows out of their form left out; a build without line tables has none
    and its summary says so. The target file's kommentar holds where the
    input gives none."""
    flow, origin, dev = elf_project(os.path.join(LINES, "fw_v1.elf"),
                                    'kommentar = "ab 1K"\n'
                                    '[ziel.fw]\nelf = "build/fw.elf"\n')
    sha, r = elf_pull_request(flow, origin, dev,
                              os.path.join(LINES, "fw_v2.elf"), 31)
    c_run = comment_run(r, origin)
    (check,) = checks_of(sha)
    sent = check["requests"][-1][1]["output"]
    want = [{"path": "src/parse.c", "start_line": 10, "end_line": 10,
             "annotation_level": "notice",
             "message": "+98 Bytes: parse_line", "title": "fw"},
            {"path": "src/parse.c", "start_line": 45, "end_line": 45,
             "annotation_level": "notice",
             "message": "+2 Bytes: checksum", "title": "fw"}]
    expect(c_run.status == "success" and
           [m for m, _ in check["requests"]] == ["POST", "PATCH"] and
           sent.get("annotations") == want and
           "Zeileninformation" not in sent["summary"],
           f"annotations: the check run sent {sent}", c_run)
    # kommentar = "ab 1K" of the target file: +100 bytes make no comment;
    # the input, where given, wins.
    expect(comments_of(31) == [] and "::notice::keine deutliche Aenderung "
           "(keine um 1024 Bytes): kein Kommentar" in c_run.said(),
           "annotations: the target file's kommentar did not hold", c_run)
    c_run = comment_run(r, origin, comment_flow("c31.yml", kommentar="immer"))
    expect(c_run.status == "success" and len(comments_of(31)) == 1,
           "annotations: the input kommentar did not win", c_run)
    # A fork writes the artifact: paths outside the repository, lines and
    # sizes out of their form are left out; of 60 grown, the 50 largest.
    kept = os.path.join(STORE, r.id, "groesse-bericht", "symbole")
    doc = json.load(open(os.path.join(kept, "1.json")))
    bad = [("../etc/passwd", 1, 500), ("/abs/x.c", 1, 500),
           ("src/../../x.c", 1, 500), ("src//x.c", 1, 500),
           ("C:/x.c", 1, 500), ("src/x.c", 0, 500), ("src/x.c", "7", 500),
           ("src/x.c", True, 500), ("src/x.c", 3, -500), ("src/x.c", 3, True),
           ("src/x\n.c", 3, 500), (["src/x.c"], 3, 500)]
    doc["changes"] = ([{"name": f"g{i:02d}", "delta": 100 + i,
                        "file": "src/g.c", "line": i + 1} for i in range(60)]
                      + [{"name": "bad", "delta": d, "file": f, "line": n}
                         for f, n, d in bad] + ["x", None])
    json.dump(doc, open(os.path.join(kept, "1.json"), "w"))
    c_run = comment_run(r, origin)
    notes = checks_of(sha)[0]["requests"][-1][1]["output"]["annotations"]
    expect(c_run.status == "success" and
           [a["message"] for a in notes] ==
           [f"+{100 + i} Bytes: g{i:02d}" for i in range(59, 9, -1)] and
           [a["start_line"] for a in notes] == list(range(60, 10, -1)),
           f"annotations: a fork's rows gave {notes}", c_run)
    # In English.
    c_run = comment_run(r, origin, comment_flow("c31en.yml", sprache="en"))
    notes = checks_of(sha)[0]["requests"][-1][1]["output"]["annotations"]
    expect(c_run.status == "success" and
           notes[0]["message"] == "+159 bytes: g59",
           f"annotations: in English {notes[:1]}", c_run)

    # With the notes as base, the base's listing comes from its note:
    # the same annotations.
    flow, origin, dev = elf_project(os.path.join(LINES, "fw_v1.elf"),
                                    '[ziel.fw]\nelf = "build/fw.elf"\n',
                                    "notizen")
    expect("fw: 132, Byte, " in remote_notes(origin),
           "annotations: the base's build was not noted")
    sha, r = elf_pull_request(flow, origin, dev,
                              os.path.join(LINES, "fw_v2.elf"), 33)
    c_run = comment_run(r, origin)
    (check,) = checks_of(sha)
    sent = check["requests"][-1][1]["output"]
    expect(c_run.status == "success" and sent.get("annotations") == want and
           "Zeileninformation" not in sent["summary"],
           f"annotations: with the notes as base {sent}", c_run)

    # The Cortex-M4 fixtures have no line tables: no annotations, and
    # the summary says why, once.
    flow, origin, dev = elf_project(os.path.join(CM4, "fw_v1.elf"),
                                    '[ziel.fw]\nelf = "build/fw.elf"\n')
    sha, r = elf_pull_request(flow, origin, dev,
                              os.path.join(CM4, "fw_v2.elf"), 32)
    c_run = comment_run(r, origin)
    (check,) = checks_of(sha)
    sent = check["requests"][-1][1]["output"]
    note = "ohne Zeileninformation (.debug_line): keine Anmerkungen"
    expect(c_run.status == "success" and "annotations" not in sent and
           sent["summary"].endswith("\n\n" + note) and
           sent["summary"].count(note) == 1 and
           sent["summary"].startswith("| Ziel |") and
           len(comments_of(32)) == 1,
           f"annotations: without line tables {sent}", c_run)
    c_run = comment_run(r, origin, comment_flow("c32en.yml", sprache="en"))
    sent = checks_of(sha)[0]["requests"][-1][1]["output"]
    expect(sent["summary"].endswith(
        "\n\nno line information (.debug_line): no annotations"),
        f"annotations: without line tables, in English {sent}", c_run)
    print("ci_workflows: the check run's annotations: passed")


def thresholds():
    """The input kommentar: ab SIZE comments where some target changed by
    at least that (bytes or a share of its base, exactly), below it only
    an existing comment is updated; nie makes the check run alone; a
    value of no such form is refused."""
    flow, origin, dev = layout_project(100, 1000)
    cases = [  # pull request, kommentar, app, boot, a comment made
        (11, "ab 64", 110, 1000, False),
        (12, "ab 64", 200, 1000, True),
        (13, "ab 0,5%", 100, 1004, False),
        (14, "ab 0.5 %", 100, 1005, True),
        (15, "ab 1K", 200, 1000, False),
        (16, "ab 0x40", 164, 1000, True),
        (17, "nie", 200, 1000, False),
    ]
    runs = {}
    for pr, given, app, boot, made in cases:
        sh(["git", "checkout", "-q", "main"], dev)
        sh(["git", "checkout", "-q", "-b", f"f{pr}"], dev)
        sha = commit(dev, app, boot, f"pull request {pr}")
        sh(["git", "push", "-q", "origin", f"f{pr}"], dev)
        r = runs[pr] = pr_run(flow, sha, origin, pr, fork=False)
        c_run = comment_run(r, origin, comment_flow(f"c{pr}.yml",
                                                    kommentar=given))
        expect(c_run.status == "success" and
               len(comments_of(pr)) == int(made) and len(checks_of(sha)) == 1,
               f"kommentar {given}, app {app}, boot {boot}: "
               f"{len(comments_of(pr))} comments", c_run)
    changes = open(os.path.join(STORE, runs[11].id, "groesse-bericht",
                                "aenderung.txt")).read()
    expect(changes == "10\t100\tapp\n0\t1000\tboot\n",
           f"kommentar: the changes kept are {changes!r}")
    # Below the threshold, the comment there takes the new figures.
    sh(["git", "checkout", "-q", "f12"], dev)
    sha = commit(dev, 110, 1000, "pull request 12, smaller again")
    sh(["git", "push", "-q", "origin", "f12"], dev)
    r = pr_run(flow, sha, origin, 12, fork=False)
    c_run = comment_run(r, origin, os.path.join(WORK, "c12.yml"))
    (body,) = comments_of(12)
    expect(c_run.status == "success" and body.startswith(
        "<!-- murvelin-groesse status=gescheitert -->\n"
        "### Programmspeicher: :x: gescheitert\n\n"
        "Keine deutliche Aenderung: kein Ziel hat sich um 64 Bytes oder "
        "mehr geaendert.\n\n") and "| app | 100 | 110 | +10 " in body,
        "kommentar: the comment below the threshold\n" + body, c_run)
    for given in ("ab x", "ab 0", "ab 1,2345%", "manchmal"):
        c_run = comment_run(r, origin, comment_flow("bad.yml",
                                                    kommentar=given))
        expect(c_run.status == "failure" and "kommentar: immer, nie oder ab "
               f"GROESSE (ab 64, ab 1K, ab 0,5%), nicht '{given}'" in
               c_run.said(), f"kommentar {given} was not refused", c_run)
    print("ci_workflows: the comment's threshold: passed")


def big_report(n, sign="+"):
    """A report of 300 changed targets (its first table), n unchanged ones
    under the same head, and a table of n symbol changes of distinct
    sizes; the report's lines, the changed, unchanged and symbol rows."""
    head = ["| Ziel | vorher | nachher | Aenderung |", "|:--|--:|--:|--:|"]
    changed = [f"| c{i:03d} | 100 | 200 | +100 |" for i in range(300)]
    same = [f"| t{i:05d} | 1000 | 1000 | 0 |" if n > 9999 else
            f"| t{i:04d} | 1000 | 1000 | 0 |" for i in range(n)]
    symbols = [f"| s{i:05d} | Flash | 10 | {10 + i * 7 % n} | "
               f"{sign}{i * 7 % n} |" if n > 9999 else
               f"| s{i:04d} | Flash | 10 | {10 + i * 7 % n} | "
               f"{sign}{i * 7 % n} |" for i in range(n)]
    big = (["### Programmspeicher: x", "", f"{n + 300} Ziele", ""] + head +
           changed + ["", f"<details><summary>{n} Ziele</summary>", ""] +
           head + same +
           ["", "</details>", "", "<details><summary>app</summary>", "",
            "| Symbol | Speicher | vorher | nachher | Aenderung |",
            "|:--|:--|--:|--:|--:|"] + symbols + ["", "</details>", ""])
    return big, changed, same, symbols


def symbol_sizes(lines):
    """The changes of the symbol rows among lines."""
    return [int(re.split("[+\u2212]", l)[-1].rstrip(" |")) for l in lines
            if l.startswith("| s")]


def comment_bounds():
    """A comment edited in place keeps the earlier pushes' verdict lines
    folded, newest first, at most 20, read back only from its own hidden
    lines and shown inert; a report too long for a comment loses its
    least important rows first, counted, under 65 536 characters."""
    flow, origin, dev = layout_project(100, 1000)
    sh(["git", "checkout", "-q", "-b", "f21"], dev)
    pushes, runs = [], []
    for boot in (1100, 1000, 1001):  # failed, then ok twice: edited
        pushes.append(commit(dev, 100, boot, f"boot {boot}"))
        sh(["git", "push", "-q", "origin", "f21"], dev)
        runs.append(pr_run(flow, pushes[-1], origin, 21, fork=False))
        c_run = comment_run(runs[-1], origin)
    firsts = [open(os.path.join(STORE, r.id, "groesse-bericht",
                                "groesse.md")).read().split("\n")[2]
              for r in runs]
    fold = ("\n<details><summary>Fruehere Staende (2)</summary>\n\n"
            f"- `{pushes[1][:7]}` :white_check_mark: in Ordnung: {firsts[1]}\n"
            f"- `{pushes[0][:7]}` :x: gescheitert: {firsts[0]}\n"
            "\n</details>\n<!-- murvelin-staende -->\n")
    (body,) = comments_of(21)
    expect(c_run.status == "success" and fold in body and
           body.endswith(stand(pushes[2], "ok", "\n\n" + firsts[2])[26:] +
                         stand(pushes[1], "ok", "\n\n" + firsts[1])[26:] +
                         stand(pushes[0], "gescheitert",
                               "\n\n" + firsts[0])[26:]),
           "history: three pushes\n" + body, c_run)
    # A re-run of the same push adds nothing. The report is a fork's: its
    # first line shown inert, its own hidden lines never read back.
    kept = os.path.join(STORE, runs[2].id, "groesse-bericht")
    report = open(os.path.join(kept, "groesse.md")).read().split("\n")
    report[2] = "<img src=x> **fett** @admin [a](javascript:x) `c` &amp;"
    forged = "<!-- murvelin-stand deadbeef ok QUJD -->"
    report += ["<!-- murvelin-staende -->", forged]
    open(os.path.join(kept, "groesse.md"), "w").write("\n".join(report))
    comment_run(runs[2], origin)
    (body,) = comments_of(21)
    expect("Fruehere Staende (2)" in body, "history: a re-run was kept\n"
           + body)
    pushes.append(commit(dev, 100, 1002, "boot 1002"))
    sh(["git", "push", "-q", "origin", "f21"], dev)
    runs.append(pr_run(flow, pushes[-1], origin, 21, fork=False))
    c_run = comment_run(runs[-1], origin)
    (body,) = comments_of(21)
    inert = (f"- `{pushes[2][:7]}` :white_check_mark: in Ordnung: &lt;img "
             "src=x&gt; \\*\\*fett\\*\\* @\u200dadmin \\[a\\](javascript:x) "
             "\\`c\\` &amp;amp;\n")
    expect(c_run.status == "success" and "Fruehere Staende (3)" in body and
           inert in body and "deadbee" not in body.split(forged)[-1],
           "history: a fork's line was not made inert\n" + body, c_run)
    # At most 20 earlier pushes: the oldest beyond go.
    w = world()
    (cid,) = [i for i, c in w["comments"].items() if c["pr"] == "21"]
    w["comments"][cid]["body"] += "".join(
        f"<!-- murvelin-stand {i:07x} ok {base64.b64encode(b'alt').decode()}"
        " -->\n" for i in range(30))
    set_world(w)
    c_run = comment_run(runs[-1], origin)
    (body,) = comments_of(21)
    shown = re.findall(r"^- `([0-9a-f]{7})` ", body, re.M)
    expect("Fruehere Staende (20)" in body and shown[:3] ==
           [p[:7] for p in pushes[2::-1]] and shown[-1] == "0000010" and
           body.count("<!-- murvelin-stand ") == 21,
           f"history: not bounded to 20: {shown}\n" + body, c_run)

    # 2000 targets: the unchanged ones go first, then the smallest symbol
    # changes; the changed targets stay; the rows left out are counted.
    big, changed, same, symbols = big_report(2000)
    kept = os.path.join(STORE, runs[-1].id, "groesse-bericht")
    open(os.path.join(kept, "groesse.md"), "w").write("\n".join(big))
    c_run = comment_run(runs[-1], origin)
    (body,) = comments_of(21)
    lines = body.split("\n")
    kept_symbols = symbol_sizes(lines)
    left = 2300 + 2000 - len([l for l in lines if l.startswith("| ")
                              and l[2] in "cts"])
    note = (f"{left} Zeilen weggelassen (ein Kommentar nimmt hoechstens "
            "65536 Zeichen); der ganze Bericht liegt im Artefakt "
            "groesse-bericht.")
    expect(c_run.status == "success" and
           len(body.encode("utf-16-le")) // 2 <= 65536 and
           # Tight: no symbol row more would have fit (the last one left
           # out may free up to its own width, which the paths of the
           # run's folders in the history shift).
           len(body) + max(len(s) for s in symbols) + 1 > 65536 and
           not [l for l in lines if l.startswith("| t")] and
           all(c in lines for c in changed) and
           len(kept_symbols) > 100 and
           min(kept_symbols) >= 2000 - len(kept_symbols) - 1 and
           ("\n\n" + note + "\n") in body and
           "Fruehere Staende (20)" in body,
           f"cut: {len(body)} characters, {len(kept_symbols)} symbols, "
           f"{left} left out\n" + body[-3000:], c_run)
    print("ci_workflows: the comment's history and bound: passed")


# ---- the installer and the workflows' tokens ----------------------------

def installer():
    """murvelin.sh bauen where apt-get is there, on a PATH of stubs that
    record their calls (apt-get, cmake, sudo, id: nothing is installed or
    built): as root without sudo, apt-get itself; not root, through sudo;
    neither, nothing installed and what to install said; no cmake at all,
    status 2."""
    packages = "cmake g++ libtomlplusplus-dev"
    install = f"apt-get install -y -q --no-install-recommends {packages}"
    cases = [  # name, uid, sudo there, cmake there, status, calls, said
        ("root", 0, False, True, 0,
         ["apt-get update -q", install], ""),
        ("sudo", 1000, True, True, 0,
         ["sudo apt-get update -q", "apt-get update -q",
          "sudo " + install, install], ""),
        ("neither", 1000, False, True, 0, [],
         f"weder root noch sudo: {packages} muessen schon installiert sein"),
        ("nothing", 1000, False, False, 2, [],
         f"kein cmake; vor diesem Schritt {packages} installieren"),
    ]
    for name, uid, sudo, cmake, status, calls, said in cases:
        top = os.path.join(WORK, "installer", name)
        stubs = os.path.join(top, "bin")
        os.makedirs(stubs)
        record = os.path.join(top, "calls")
        tools = {"apt-get": "", "id": f"echo {uid}\n"}
        if sudo:
            tools["sudo"] = 'exec "$@"\n'
        if cmake:
            tools["cmake"] = ""
        for tool, rest in tools.items():
            path = os.path.join(stubs, tool)
            open(path, "w").write(f'#!/bin/sh\necho "{tool} $*" >>{record}\n'
                                  + rest)
            os.chmod(path, 0o755)
        os.symlink(shutil.which("getconf"), os.path.join(stubs, "getconf"))
        r = subprocess.run(
            ["/bin/sh", os.path.join(SRC, "installieren/murvelin.sh"),
             "bauen", SRC, os.path.join(top, "prefix")],
            env={"PATH": stubs, "HOME": top, "RUNNER_TEMP": top,
                 "GITHUB_PATH": os.path.join(top, "path"),
                 "GITHUB_ENV": os.path.join(top, "env")},
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        made = (open(record).read().splitlines()
                if os.path.exists(record) else [])
        made = [c for c in made if not c.startswith("id ")]
        rest = made[len(calls):]
        expect(r.returncode == status and said in r.stdout and
               made[:len(calls)] == calls and
               not [c for c in rest if c.split()[0] in ("apt-get", "sudo")]
               and (not cmake or rest[0].startswith("cmake -S " + SRC)) and
               "not found" not in r.stdout,
               f"installer, {name}: status {r.returncode}, calls {made}\n"
               + r.stdout)
    print("ci_workflows: the installer: passed")


def on_events(wf):
    on = wf.get("on", wf.get(True))  # YAML 1.1 reads a bare on as true
    return list(on) if isinstance(on, (dict, list)) else [on]


# What the comment workflow's token may do, and nothing more.
COMMENT_PERMISSIONS = {"actions": "read", "checks": "write",
                       "pull-requests": "write"}


def hardened(name, wf):
    """A job a pull request starts runs its author's code: a token that
    cannot write, and a checkout that leaves none in .git/config. A
    workflow_run job writes with a token a fork's report reaches: it
    names its permissions, those of the comment and check run alone, and
    checks out no code."""
    if "workflow_run" in on_events(wf):
        for job_name, job in wf["jobs"].items():
            perms = job.get("permissions", wf.get("permissions"))
            if perms != COMMENT_PERMISSIONS:
                fail(f"{name}: job {job_name} runs after a pull request's "
                     f"build with the permissions {perms}, not "
                     f"{COMMENT_PERMISSIONS}")
            if [s for s in job["steps"]
                    if s.get("uses", "").startswith("actions/checkout")]:
                fail(f"{name}: job {job_name} checks out code with a token "
                     "that may write")
    if "pull_request" not in on_events(wf):
        return
    ctx = {"github": {"event_name": "pull_request"}}
    for job_name, job in wf["jobs"].items():
        if "if" in job and not evaluate(job["if"], ctx, "success"):
            continue
        perms = job.get("permissions", wf.get("permissions"))
        if not isinstance(perms, dict) or "write" in perms.values():
            fail(f"{name}: job {job_name} runs for pull requests with the "
                 f"permissions {perms}")
        for step in job["steps"]:
            with_ = step.get("with") or {}
            if (step.get("uses", "").startswith("actions/checkout") and
                    str(with_.get("persist-credentials")).lower() != "false"):
                fail(f"{name}: job {job_name} leaves its token in .git/config")


def readme_workflows():
    """The workflow files the README shows whole: each block after a line
    that names the example it is, by that example's name."""
    shown, lines = {}, open(os.path.join(SRC, "README.md")).read().split("\n")
    for i, line in enumerate(lines):
        m = re.search(r"`examples/ci/([\w.-]+\.yml)`", line)
        if m and i + 2 < len(lines) and lines[i + 2] == "```yaml":
            end = lines.index("```", i + 3)
            shown[m.group(1)] = "\n".join(lines[i + 3:end]) + "\n"
    return shown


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


def component(ci):
    """The example's job from the component it includes: the inputs it
    declares with their defaults and the include's values (each checked
    against them), $[[ inputs.x ]] replaced in the job's text."""
    (include,) = ci["include"]
    name, _, version = include["component"].rpartition("@")
    if not name.endswith("/murvelin/murvelin") or not version:
        fail(f"gitlab: a component of another project: {include}")
    head, job_text = open(os.path.join(SRC, "templates/murvelin.yml")).read(
        ).split("\n---\n", 1)
    # The header document holds one key, GitLab's own, with the inputs.
    (header,) = yaml.safe_load(head).values()
    declared = header["inputs"]

    def text(value):  # as GitLab writes a value into the job's text
        return str(value).lower() if isinstance(value, bool) else str(value)
    inputs = {}
    for key, value in declared.items():
        inputs[key] = text(value.get("default", ""))
    given = include.get("inputs") or {}
    unknown = set(given) - set(inputs)
    if unknown:
        fail(f"gitlab: the component has no inputs {sorted(unknown)}")
    for key, value in given.items():
        if (declared[key].get("type") == "boolean") != isinstance(value, bool):
            fail(f"gitlab: input {key}: {value!r} is not of its type")
    inputs.update({k: text(v) for k, v in given.items()})
    options = declared["basis"]["options"]
    if inputs["basis"] not in options:
        fail(f"gitlab: basis {inputs['basis']} is none of {options}")
    text = re.sub(r"\$\[\[\s*inputs\.([a-z_]+)\s*\]\]",
                  lambda m: inputs[m.group(1)], job_text)
    (job_name, job), = yaml.safe_load(text).items()
    return job_name, job


def murvelin_repository():
    """Murvelin's repository as the component clones it: this source at
    the tag v1."""
    repo = os.path.join(WORK, "murvelin.git")
    if not os.path.isdir(repo):
        tree = os.path.join(WORK, "murvelin-tree")
        files = sh(["git", "ls-files", "-co", "--exclude-standard"],
                   SRC).splitlines()
        for f in files:
            if os.path.isfile(os.path.join(SRC, f)):
                os.makedirs(os.path.dirname(os.path.join(tree, f)),
                            exist_ok=True)
                shutil.copy2(os.path.join(SRC, f), os.path.join(tree, f))
        sh(["git", "init", "-q", tree], WORK)
        sh("git add -A && git commit -qm murvelin && git tag v1", tree)
        sh(["git", "clone", "-q", "--bare", tree, repo], WORK)
    return repo


def gitlab_job(sha, origin, variables, inputs=None):
    """Runs the example's job; its status, its folder, or None if the
    workflow rules start no pipeline."""
    ci = yaml.safe_load(open(os.path.join(SRC, "examples/ci/gitlab-ci.yml")))
    if inputs:
        ci["include"][0]["inputs"].update(inputs)
    job_name, job = component(ci)
    variables = dict(variables, CI_DEFAULT_BRANCH="main", CI_JOB_TOKEN="t0ken",
                     CI_API_V4_URL="https://gitlab.example.org/api/v4",
                     CI_PROJECT_ID="42", CI_COMMIT_SHA=sha,
                     CI_SERVER_HOST="gitlab.example.org",
                     CI_PROJECT_PATH="team/firmware")
    if not gitlab_rules(ci["workflow"]["rules"], variables):
        return None, None
    run.counter += 1
    ws = os.path.join(WORK, "gitlab", str(run.counter))
    if str(job["variables"].get("GIT_DEPTH")) != "0":
        fail("gitlab: the job clones shallow (GIT_DEPTH)")
    sh(["git", "clone", "-q", origin, ws], WORK)
    sh(["git", "checkout", "-q", sha], ws)
    job_vars = {k: str(v) for k, v in job["variables"].items()}
    job_vars["MURVELIN_QUELLE"] = murvelin_repository()
    env = dict(os.environ, **variables, CI_PROJECT_DIR=ws, **job_vars,
               CI_JOB_IMAGE=job["image"])
    env["PATH"] = BIN + ":" + env["PATH"]
    env.pop("CMAKE_PREFIX_PATH", None)
    # The cache: its folders brought before the script, and after it kept
    # anew (when: on_success unless the job says always).
    saved = os.path.join(CACHE, "gitlab-" + job["cache"]["key"])
    if os.path.isdir(saved):
        shutil.copytree(saved, ws, dirs_exist_ok=True)
    script = "\n".join(job["script"])
    r = subprocess.run(["bash", "--noprofile", "--norc", "-eo", "pipefail",
                        "-c", script], cwd=ws, env=env, text=True,
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    # Murvelin was built by this job where its build folder is there.
    built = os.path.isdir(os.path.join(ws, ".murvelin-bau"))
    with open(CACHE + ".log", "a") as told:
        told.write(f"{'miss' if built else 'hit'} gitlab\n")
    if r.returncode == 0 or job["cache"].get("when") == "always":
        shutil.rmtree(saved, ignore_errors=True)
        for path in job["cache"]["paths"]:
            if os.path.isdir(os.path.join(ws, path)):
                shutil.copytree(os.path.join(ws, path),
                                os.path.join(saved, path))
    # Artifacts "when: always": kept for the branch's pipeline, as a zip.
    branch = variables.get("CI_COMMIT_BRANCH")
    if branch:
        kept = " ".join(job["artifacts"]["paths"])
        sh(f"rm -f {STORE}/{branch}.zip; zip -q -r {STORE}/{branch}.zip "
           f"{kept} 2>/dev/null || true", ws)
    return r, ws


def gitlab_scenario(basis):
    origin, dev = setup()
    path = os.path.join(BIN, "curl")
    open(path, "w").write(CURL_STUB)
    os.chmod(path, 0o755)
    os.environ["GL_STUB_STORE"] = STORE
    inputs = {"basis": basis, "token": "t0ken" if basis == "notizen" else ""}
    # The build runs without the token (it is the merge request's code).
    ci = yaml.safe_load(open(os.path.join(SRC, "examples/ci/gitlab-ci.yml")))
    inputs["bau"] = ('echo "token:${MURVELIN_TOKEN:-}" >token.txt && ' +
                     ci["include"][0]["inputs"]["bau"])
    project = {"CI_PROJECT_URL": "file://" + origin[:-len(".git")]}
    a = commit(dev, 100, 50, "A")
    sh(["git", "push", "-q", "origin", "main"], dev)
    main = dict(project, CI_PIPELINE_SOURCE="push", CI_COMMIT_BRANCH="main")
    r, ws = gitlab_job(a, origin, main, inputs)
    expect(r is not None and r.returncode == 0,
           "gitlab: the default branch's pipeline failed" + (r.stdout if r else ""))
    expect(open(os.path.join(ws, "token.txt")).read() == "token:\n",
           "gitlab: the build saw the token")
    if basis == "notizen":
        expect("app: 100, Byte, " in remote_notes(origin),
               "gitlab: the default branch's notes were not pushed\n" + r.stdout)
    # A branch pushed without a merge request starts no pipeline.
    r, _ = gitlab_job(a, origin, {"CI_PIPELINE_SOURCE": "push",
                                  "CI_COMMIT_BRANCH": "feature"}, inputs)
    expect(r is None, "gitlab: a branch without merge request ran")
    # A merge request growing app past its ZUWACHS: the job fails, its
    # reports are written and name the target.
    sh(["git", "checkout", "-q", "-b", "feature"], dev)
    b = commit(dev, 120, 50, "B, app grows")
    sh(["git", "push", "-q", "origin", "feature"], dev)
    mr = dict(project, CI_PIPELINE_SOURCE="merge_request_event",
              CI_MERGE_REQUEST_TARGET_BRANCH_NAME="main")
    notes_before = remote_notes(origin)
    r, ws = gitlab_job(b, origin, mr, inputs)
    expect(r.returncode == 1, "gitlab: growth past zuwachs passed\n" + r.stdout)
    expect(remote_notes(origin) == notes_before, "gitlab: a merge request pushed")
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
    r, ws = gitlab_job(c, origin, main, inputs)
    expect(r.returncode != 0, "gitlab: over budget passed\n" + r.stdout)
    if basis == "notizen":
        expect("app: 2000, Byte, " in remote_notes(origin),
               "gitlab: the over-budget build is not in the notes")
    else:
        kept = sh(["unzip", "-l", os.path.join(STORE, "main.zip")], WORK)
        expect("groesse/app.groesse.log" in kept,
               "gitlab: the logs were not kept in their layout\n" + kept)
    print(f"ci_workflows: gitlab-ci.yml, basis {basis}: passed")


PLAIN_BUILD = ("mkdir -p build boot/build && cp app.hex.in build/app.hex && "
               "cp boot.hex.in boot/build/boot.hex")


def gitlab_pruefen():
    """A build without murvelin_track(): with pruefen false the job names
    the targets that have no log and what counts them; pruefen true gates
    and notes them in the job."""
    origin, dev = setup()
    open(os.path.join(dev, "murvelin.toml"), "w").write(LAYOUT_TARGETS)
    open(os.path.join(dev, ".gitignore"), "w").write("build/\nboot/build/\n")
    a = commit(dev, 100, 50, "A")
    sh(["git", "push", "-q", "origin", "main"], dev)
    main = {"CI_PROJECT_URL": "file://" + origin[:-len(".git")],
            "CI_PIPELINE_SOURCE": "push", "CI_COMMIT_BRANCH": "main"}
    inputs = {"ziele": "murvelin.toml", "bau": PLAIN_BUILD, "basis": "notizen",
              "token": "t0ken"}
    r, _ = gitlab_job(a, origin, main, inputs)
    expect(r.returncode == 2 and "der Build hat kein Log geschrieben fuer: "
           "app boot (ruft er murvelin_track() auf?); pruefen: true zaehlt "
           "und prueft die Ziele in diesem Job" in r.stdout,
           "gitlab: targets without a log were not named\n" + r.stdout)
    r, _ = gitlab_job(a, origin, main, dict(inputs, pruefen=True))
    expect(r.returncode == 0 and "app: 100, Byte, " in remote_notes(origin),
           "gitlab: pruefen true did not gate and note\n" + r.stdout)
    print("ci_workflows: gitlab-ci.yml, pruefen: passed")


def gitlab_stale():
    """The component's Murvelin is built again where its sources moved
    under the same version (a moving v1) or the job has another image;
    otherwise it comes from the cache, for each image."""
    origin, dev = setup()
    a = commit(dev, 100, 50, "A")
    sh(["git", "push", "-q", "origin", "main"], dev)
    main = {"CI_PROJECT_URL": "file://" + origin[:-len(".git")],
            "CI_PIPELINE_SOURCE": "push", "CI_COMMIT_BRANCH": "main"}

    def built(inputs=None):
        before = open(CACHE + ".log").read().count("miss gitlab")
        r, _ = gitlab_job(a, origin, main, inputs)
        expect(r.returncode == 0, "gitlab: the job failed\n" + r.stdout)
        return open(CACHE + ".log").read().count("miss gitlab") - before
    expect(built() == 0, "gitlab: the cached build was not taken")
    expect(built({"bild": "debian:trixie"}) == 1,
           "gitlab: a build of another image was taken")
    expect(built() == 0 and built({"bild": "debian:trixie"}) == 0,
           "gitlab: the cache kept one image's build alone")
    tree = os.path.join(WORK, "murvelin-tree")
    open(os.path.join(tree, "src/verlauf/cli/modes.cpp"), "a").write(
        "// moved\n")
    sh("git commit -qam moved && git tag -f v1 && git -C ../murvelin.git "
       "fetch -q ../murvelin-tree +refs/tags/v1:refs/tags/v1", tree)
    expect(built() == 1, "gitlab: the build of older sources was taken")
    expect(built() == 0, "gitlab: the new build was not kept")
    print("ci_workflows: gitlab-ci.yml, the cached build: passed")


def action_texts():
    """The actions' texts: the same names in the same order in both
    languages, each English text with the German one's printf
    conversions in their order (a value goes in as an argument)."""
    conversions = re.compile(r"%(?:%|[-0-9.]*[sdu])")
    texts = {}
    for lang in ("de", "en"):
        read = sh(["bash", "-c", f'. "{SRC}/aktion/texte/{lang}.sh" && '
                   "for n in $(compgen -v t_); do printf '%s\\t%s\\n' "
                   '"$n" "${!n}"; done'], SRC)
        texts[lang] = [tuple(l.split("\t", 1)) for l in read.splitlines()]
        order = [n for n in re.findall(r"^(t_[a-z_]+)=", open(os.path.join(
            SRC, "aktion/texte", lang + ".sh")).read(), re.M)]
        if sorted(order) != [n for n, _ in texts[lang]]:
            fail(f"aktion/texte/{lang}.sh: a name set twice or not at all")
        texts[lang + "-order"] = order
    if texts["de-order"] != texts["en-order"]:
        fail("aktion/texte: de.sh and en.sh name other texts")
    for (name, de), (_, en) in zip(texts["de"], texts["en"]):
        if conversions.findall(de) != conversions.findall(en):
            fail(f"aktion/texte: {name}: other conversions in English")


def main():
    # The growth each target may take comes from the target file: a
    # --zuwachs in a flow would replace every target's own. A workflow a
    # user copies is short: the actions carry the flow.
    flows = [os.path.join("examples/ci", n)
             for n in os.listdir(os.path.join(SRC, "examples/ci"))
             if n.endswith(".yml")]
    flows += ["action.yml", "kommentar/action.yml", "installieren/action.yml",
              "aktion/size_report.sh", "aktion/comment.sh",
              "templates/murvelin.yml"]
    for name in flows:
        text = open(os.path.join(SRC, name)).read()
        if "--zuwachs" in text:
            fail(f"{name} passes --zuwachs over the target file's")
        lines = [l for l in text.splitlines()
                 if l.strip() and not l.lstrip().startswith("#")]
        # The notes' flow has two jobs, one for each token.
        most = 45 if name.endswith("github-notes.yml") else 40
        if name.startswith("examples/ci/github") and len(lines) > most:
            fail(f"{name}: {len(lines)} lines that are no comments, not "
                 f"{most}")
        if name.startswith("examples/ci/github"):
            hardened(name, yaml.safe_load(text))
    # The README's workflows are the ones run here, byte for byte.
    shown = readme_workflows()
    if sorted(shown) != ["github-comment.yml", "github-notes.yml"]:
        fail(f"README.md shows the workflows {sorted(shown)}")
    for name, text in shown.items():
        if text != open(os.path.join(SRC, "examples/ci", name)).read():
            fail(f"README.md shows another {name} than examples/ci/")
    for name in ("action.yml", "kommentar/action.yml"):
        act = yaml.safe_load(open(os.path.join(SRC, name)))
        if act["runs"]["using"] != "composite":
            fail(f"{name} is no composite action")
    action_texts()
    act = yaml.safe_load(open(os.path.join(SRC, "action.yml")))
    if "ziele" not in act["inputs"] or "status" not in act["outputs"]:
        fail("action.yml lacks the input ziele or the output status")
    shutil.rmtree(CACHE, ignore_errors=True)
    if os.path.exists(CACHE + ".log"):
        os.remove(CACHE + ".log")
    for workflow in ("github-notes.yml", "github-firmware.yml"):
        scenario(workflow)
    artifact_layout()
    english()
    summaries()
    check_runs()
    annotated()
    thresholds()
    comment_bounds()
    for basis in ("artefakt", "notizen"):
        gitlab_scenario(basis)
    gitlab_pruefen()
    # Murvelin built once, by the first run; every other run took the cache.
    told = open(CACHE + ".log").read().splitlines()
    misses = [t for t in told if t.startswith("miss")]
    expect(len(misses) == 2 and len(told) > 10,
           f"Murvelin was built {len(misses)} times in {len(told)} runs, not "
           "once for GitHub and once for GitLab")
    gitlab_stale()
    installer()
    print("ci_workflows: passed")


if __name__ == "__main__":
    main()
