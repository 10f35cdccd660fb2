"""What the benchmark commands share with the other commands: flags checked
before anything runs (one line on stderr, exit 2), the modules loaded or a
one-line exit 3, Ctrl-C ending at once with exit 130, a closed pipe ending
quietly."""
import argparse
import sys

from quorvex_tools import cli, module_paths, run_settings
from quorvex_tools.lab import runner


def exit_codes(failed=None):
    """The exit codes a benchmark's --help lists; `failed`, where a
    benchmark checks its sides agree, says when it exits 1."""
    lines = ["exit codes:", "  0    the timings were made and printed"]
    if failed is not None:
        lines.append("  1    " + failed)
    lines += ["  2    bad usage: a flag was refused before anything ran (one line on stderr)",
              "  3    the built modules could not be loaded (one line on stderr)",
              "  130  interrupted (Ctrl-C)"]
    return "\n".join(lines)


def parser(prog, description, runs=None, repeat=5, failed=None):
    """A parser with the flags every benchmark takes: --module-dir (and
    --modules, its old name) and --repeat, and --runs where a benchmark
    times a number of runs; its --help ends with the exit codes."""
    p = cli.Parser(prog=prog, description=description, epilog=exit_codes(failed),
                   formatter_class=argparse.RawDescriptionHelpFormatter)
    module_paths.add_module_dir_flag(p)
    p.add_argument("--modules", dest="module_dir", help=argparse.SUPPRESS)
    p.set_defaults(module_dir=module_paths.default_module_dir())  # read as the benchmark starts
    if runs is not None:
        p.add_argument("--runs", default=str(runs), metavar="N", help="runs per timing (default %d)" % runs)
    p.add_argument("--repeat", default=str(repeat), metavar="N",
                   help="timings of each variant, median (default %d)" % repeat)
    return p


def whole(p, args, name, least=1):
    """Replaces args.<name> (text) by its whole number, or refuses it."""
    flag = "--" + name.replace("_", "-")
    try:
        setattr(args, name, run_settings.parse_whole(getattr(args, name), flag, least))
    except cli.UsageError as error:
        cli.refuse(p.prog, str(error))


def load_engine(p, module_dir, load=runner.load_modules):
    """load(module_dir): the built modules, or a one-line exit 3 when they
    can't be loaded."""
    try:
        return load(module_dir)
    except ImportError as error:
        sys.stderr.write("%s: %s\n" % (p.prog, module_paths.load_problem(
            error, "the engine from %s" % module_dir)))
        sys.exit(cli.EXIT_RUN_ERROR)


def run(prog, main):
    """Runs main() as the command `prog`: its exit code, 130 on Ctrl-C; a
    reader that went away (`| head`) ends it quietly."""
    try:
        return main()
    except KeyboardInterrupt:
        sys.stderr.write("%s: interrupted\n" % prog)
        return cli.EXIT_INTERRUPTED
    except BrokenPipeError:
        cli.quiet_closed_pipe()
        return cli.EXIT_OK
