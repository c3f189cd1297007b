#!/usr/bin/env python3
"""The README's command-line sections against the built brimelctl: the "Command line"
section and those that show brimelctl at work ("Signal and HDR metadata", "Editing an
EDID"). Every brimelctl command their code blocks show runs, in the order shown, on the
emulated Brimel (--demo, with a fresh state in a scratch folder per section) and ends with
exit code 0; where a block shows a session ('$ ' lines), the output is exactly what the
block shows; the exit-code table is the one of the program's help.

  readme_cli_check.py README BRIMELCTL
"""
import os
import pathlib
import re
import shlex
import subprocess
import sys
import tempfile

# brimelctl and its arguments, wherever a block shows it run: at a line's start, after
# '$ ', after 'command: ' or 'ExecStart=/usr/bin/'.
INVOCATION = re.compile(r"(?:^|[\s=/])brimelctl(?![\w-])((?: +[^\s#\"'&]+)*)")


# Sections besides "Command line" whose brimelctl examples run too.
SHOWN_AT_WORK = ("Signal and HDR metadata", "Editing an EDID")


def run_section(section, brimelctl, problems):
    """Runs every brimelctl command of a section's code blocks on a fresh demo; returns
    how many ran."""
    runs = 0
    with tempfile.TemporaryDirectory() as tmp:
        env = dict(os.environ, BRIMELCTL_DEMO_STATE=f"{tmp}/demo.json", BRIMELCTL_DEMO_LATENCY_MS="0")

        owner = None

        def serve(words):
            """'brimelctl serve ... &': the owner runs in the background, in a runtime folder
            of the section's own, until the section ends."""
            nonlocal owner, runs
            runs += 1
            run_dir = pathlib.Path(tmp, "run")
            run_dir.mkdir(mode=0o700, exist_ok=True)
            env["XDG_RUNTIME_DIR"] = str(run_dir)
            owner = subprocess.Popen([brimelctl, *words], cwd=tmp, env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            socket = run_dir / "brimel" / "demo-1-1.sock"
            for _ in range(200):
                if socket.exists() or owner.poll() is not None:
                    break
                subprocess.run(["sleep", "0.05"], check=False)
            if not socket.exists():
                problems.append(f"'brimelctl {' '.join(words)}' did not serve: {owner.stderr.read()}")

        def run(args):
            nonlocal runs
            words = shlex.split(args)
            if "--demo" not in words:
                words.insert(0, "--demo")
            if "serve" in words:
                serve(words)
                return ""
            runs += 1
            out = subprocess.run([brimelctl, *words], cwd=tmp, env=env, capture_output=True,
                                 text=True, timeout=60, check=False)
            if out.returncode != 0:
                problems.append(f"'brimelctl{args}' ended with {out.returncode}: {out.stderr.strip()}")
            return out.stdout

        for lang, body in re.findall(r"^```(\w*)\n(.*?)^```", section, re.S | re.M):
            if lang == "console":
                # '$ brimelctl ...' lines, each followed by exactly what it prints.
                for session in re.split(r"^\$ ", body, flags=re.M)[1:]:
                    command, _, shown = session.partition("\n")
                    if not command.startswith("brimelctl"):
                        problems.append(f"a session runs something else: {command}")
                        continue
                    printed = run(command[len("brimelctl"):])
                    if printed != shown:
                        problems.append(f"'{command}' printed:\n{printed}instead of:\n{shown}")
            else:
                for line in body.splitlines():
                    # A comment after a command may name the program in its words.
                    line = line.split(" #")[0]
                    for match in INVOCATION.finditer(line):
                        run(match.group(1))
        if owner is not None:
            # SIGTERM ends it cleanly: exit 0, its socket removed.
            owner.terminate()
            _, err = owner.communicate(timeout=30)
            if owner.returncode != 0 or any(pathlib.Path(tmp, "run", "brimel").glob("*.sock")):
                problems.append(f"brimelctl serve did not end cleanly ({owner.returncode}): {err}")
    return runs


def main():
    readme, brimelctl = sys.argv[1], os.path.abspath(sys.argv[2])
    text = pathlib.Path(readme).read_text()
    found = re.search(r"^## Command line.*?(?=^## )", text, re.S | re.M)
    if not found:
        print("the README has no 'Command line' section")
        return 1
    problems = []
    sections = [found.group(0)]
    for title in SHOWN_AT_WORK:
        more = re.search(r"^## " + re.escape(title) + r".*?(?=^## |\Z)", text, re.S | re.M)
        if more:
            sections.append(more.group(0))
        else:
            problems.append(f"the README has no '{title}' section")
    runs = sum(run_section(section, brimelctl, problems) for section in sections)

    table = re.search(r"^### Exit codes\n(.*?)(?=^#|\Z)", sections[0], re.S | re.M)
    readme_codes = re.findall(r"^\| (\d+) \| (.+?) \|$", table.group(1), re.M) if table else []
    help_text = subprocess.run([brimelctl, "--help"], capture_output=True, text=True, check=True).stdout
    help_table = re.search(r"^Exit status:\n(.*?)(?:\n\n|\Z)", help_text, re.S | re.M)
    help_codes = re.findall(r"^  (\d+) +(.+)$", help_table.group(1), re.M) if help_table else []
    if not help_codes or readme_codes != help_codes:
        problems.append(f"the README's exit codes {readme_codes} are not the help's {help_codes}")

    for p in problems:
        print(p)
    if not problems:
        print(f"README: {runs} brimelctl commands run as shown, the exit codes are the program's")
    return 1 if problems or runs == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
