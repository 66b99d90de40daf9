"""One user logic, one capture, two hosts: vexlo_host replays the capture into the built module,
the kit replays it into the same logic linked into a test program, and both must send the same
messages (network, identifier, bytes, in order) and print the same text. The host's log holds
frames and the kit's record whole messages, so the logics here send messages that fit a frame.
The capture goes through both as candump and again as python-can writes it in ASC and BLF."""

import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                "reference_host"))
from host_runner import Checks, parse_log_line, run_host, sanitizer_report  # noqa: E402


def compare_hosts(checks, host_options, kit, capture, databases, work_dir, map_options=()):
    """Runs the capture through vexlo_host (host_options: host, module, wine_run, build_dir) and
    through the kit program `kit`, and checks that both sent and printed the same."""
    os.makedirs(work_dir, exist_ok=True)
    runner = argparse.Namespace(host=host_options.host, wine_run=host_options.wine_run,
                                build_dir=host_options.build_dir, work_dir=work_dir)
    # vexlo_host: the frames it logged, on the networks of their interfaces.
    status, table, err = run_host(runner, ["--networks"])
    checks.check(status == 0, "--networks: exit status %d: %s" % (status, err))
    network_of = dict(line.split("\t")[:2] for line in table.splitlines() if "\t" in line)
    log = os.path.join(work_dir, "host.log")
    arguments = ["--replay", os.path.abspath(capture), "--fast", "--log", log, "--no-status"]
    for database in databases:
        arguments += ["--database", database]
    for mapping in map_options:
        arguments += ["--map", mapping]
    status, host_output, err = run_host(runner, arguments + [os.path.abspath(host_options.module)])
    checks.check(status == 0, "vexlo_host: exit status %d: %s" % (status, err))
    checks.check(not sanitizer_report(err), "vexlo_host: a sanitizer reported: " + err)
    host_sent = []
    if os.path.exists(log):
        with open(log, encoding="ascii") as f:
            frames = [parse_log_line(line.rstrip("\n")) for line in f if line.strip()]
        host_sent = [(network_of.get(f[1], f[1]), f[2], f[5].hex().upper()) for f in frames if f]

    # The kit: the same logic, the same capture, in virtual time. Interfaces are the project's
    # own there; a mapped capture is replayed by vexlo_host only.
    written = os.path.join(work_dir, "kit.txt")
    environment = dict(os.environ, VEXLO_CROSS_CAPTURE=os.path.abspath(capture),
                       VEXLO_CROSS_DATABASES=";".join(databases), VEXLO_CROSS_OUTPUT=written)
    command = [kit, "--gtest_filter=KitReplay.*"]
    if host_options.wine_run:
        command = [host_options.wine_run, host_options.build_dir] + command
    result = subprocess.run(command, capture_output=True, text=True, env=environment,
                            timeout=600, cwd=work_dir)
    checks.check(result.returncode == 0, "kit: exit status %d:\n%s\n%s"
                 % (result.returncode, result.stdout, result.stderr))
    kit_sent, kit_output = [], ""
    if os.path.exists(written):
        with open(written, encoding="utf-8") as f:
            sent_part, _, kit_output = f.read().partition("output\n")
        for line in sent_part.splitlines():
            network, ident, data = line[len("sent "):].rsplit(" ", 2)
            kit_sent.append((network, int(ident, 16), data))

    checks.check(len(host_sent) > 0, "vexlo_host sent nothing")
    checks.check(kit_sent == host_sent, "sent messages differ:\nvexlo_host %s\nkit        %s"
                 % (host_sent, kit_sent))
    checks.check(kit_output == host_output,
                 "output differs:\nvexlo_host %r\nkit        %r" % (host_output, kit_output))
    return host_sent, err


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--module", required=True)
    parser.add_argument("--kit", required=True, help="the kit's test program of the same logic")
    parser.add_argument("--capture", required=True)
    parser.add_argument("--database", action="append", default=[],
                        help="[NETWORK=]FILE, for both hosts")
    parser.add_argument("--wine-run")
    parser.add_argument("--build-dir")
    parser.add_argument("--work-dir", required=True)
    options = parser.parse_args()
    checks = Checks("kit agrees with host")
    sent, err = compare_hosts(checks, options, options.kit, options.capture, options.database,
                              options.work_dir)
    # The same frames in the formats field tools record: the same answers as from candump.
    import can
    frames = list(can.LogReader(options.capture))
    for frame in frames:
        frame.channel = int(frame.channel[len("can"):])
    for extension in ("asc", "blf"):
        capture = os.path.join(options.work_dir, "capture." + extension)
        writer = can.Logger(capture)
        for frame in frames:
            writer.on_message_received(frame)
        writer.stop()
        again, err = compare_hosts(checks, options, options.kit, capture, options.database,
                                   os.path.join(options.work_dir, extension))
        checks.check(again == sent, "%s: sent %s, from candump %s" % (extension, again, sent))
    checks.finish("vexlo_host stderr:", err)


if __name__ == "__main__":
    main()
