"""vexlo_host --version: the project's version on one line, whatever else the command line holds,
and no module loaded; --help names the option."""

from host_runner import Checks, arguments, run_host, sanitizer_report

options = arguments("--project-version")
checks = Checks("version")

for args in (["--version"], ["--version", options.module], ["--seconds", "1", "--version"]):
    status, out, err = run_host(options, args, timeout=120)
    checks.check(status == 0, f"{args}: exit status {status}")
    checks.check(out.replace("\r\n", "\n") == f"vexlo_host {options.project_version}\n",
                 f"{args}: printed {out!r}")
    checks.check("vexlo_host" not in err and not sanitizer_report(err),
                 f"{args}: standard error {err!r}")

status, out, _ = run_host(options, ["--help"], timeout=120)
checks.check(status == 0 and any(line.split()[:1] == ["--version"] for line in out.splitlines()),
             f"--help does not name --version: {out!r}")
checks.finish()
