"""The Python side of Quorvex: the commands people run (play, size, lab,
merge, serve_page; each `python -m quorvex_tools.NAME`) and the libraries
they share. Importing any of its modules changes nothing global."""
