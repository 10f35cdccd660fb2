"""What the page server is set up with: the command's checked flags."""
import dataclasses

from .. import cli

PROG = cli.command_name(cli.SERVE_PAGE)  # the command's name, as its lines begin
HOST = "127.0.0.1"
DEFAULT_PORT = 8765


@dataclasses.dataclass(frozen=True)
class ServerOptions:
    port: int  # 0: any free port
    page_dir: str  # where the page is installed and served from
    module_dir: str  # the built modules
    data_dir: str  # play's history database, outbox and plots
    appdata: str  # the folder of the settings file
    seed: int  # the wheel's seed of the first run; each later run takes the next one
    max_spins: int
    traceback: bool = False
