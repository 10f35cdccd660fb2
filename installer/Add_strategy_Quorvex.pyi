# Type stub of the Quorvex installer, for editors. Importing the module
# installs the strategy into Rulvanta's page and script.
import os as os
import sys as sys
from typing import Iterable

def add_code_after_line(file_path: str, code_to_add: str, target_line: str) -> None: ...
def add_code_after_two_lines(file_path: str, code_to_add: str, target_line: str) -> None: ...
def add_code_after_three_lines(file_path: str, code_to_add: str, target_line: str) -> None: ...
def delete_blocks_from_html_file(file_path: str, start_markers: Iterable[str]) -> None: ...
def delete_blocks_from_js_file(file_path: str, start_markers: Iterable[str]) -> None: ...

code1: str
code2: str
code3: str
code4: str
base_path: str
file_path_html: str
file_path_js: str
