"""The page server's library: the form's checks (form), the page's install
(install), one run at a time in a child process (runner), the page's answer
(answer), the HTTP handler (handler) and the serve loop (serve). The command
quorvex_tools.serve_page parses its flags and hands over to serve."""
