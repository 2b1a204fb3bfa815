"""Runs the tests' python3 scripts inside one interpreter kept for a test
process, so that numpy and scipy are imported once and not once per measure.

The test process sends, over the socket at file descriptor 100, requests of
a length line and then: the working folder, the command line and the
environment entries, all ended by a zero byte. A command of the form

    /usr/bin/python3 SCRIPT.py ARG ... [2>&1 | 2>/dev/null] [< FILE]

runs here as `python3 SCRIPT.py ARG ...` would; the answer is a line
"STATUS LENGTH" and the LENGTH bytes the script printed. Any other command
(pipes, other redirections, shell expansions, options before the script)
is answered "F", and the test process runs it through the shell.
"""
import builtins
import gc
import io
import os
import shlex
import socket
import sys
import threading
import time
import traceback

PYTHON = '/usr/bin/python3'
SHELL_WORDS = {'|', '||', '&', '&&', ';', '>', '>>', '1>', '2>'}


def parse(command):
    """The script's argv, stdin file, and where stderr goes; None if the
    command is not one this server runs."""
    if any(c in command for c in '$`\n'):
        return None
    try:
        words = shlex.split(command)
    except ValueError:
        return None
    if len(words) < 2 or words[0] != PYTHON or not words[1].endswith('.py'):
        return None
    argv, stdin, stderr = [], None, 'own'
    i = 1
    while i < len(words):
        w = words[i]
        if w == '2>&1':
            stderr = 'merge'
        elif w == '2>/dev/null':
            stderr = 'drop'
        elif w == '<' and i + 1 < len(words):
            i += 1
            stdin = words[i]
        elif w.startswith('<') and len(w) > 1:
            stdin = w[1:]
        elif w in SHELL_WORDS or w.startswith('>') or w.startswith('1>') or w.startswith('2>'):
            return None
        else:
            argv.append(w)
        i += 1
    return argv, stdin, stderr


def run(argv, stdin, stderr):
    out = io.BytesIO()
    text = io.TextIOWrapper(out, encoding='utf-8', errors='surrogateescape', write_through=True)
    saved = (sys.argv, sys.stdin, sys.stdout, sys.stderr, list(sys.path))
    scope = {'__name__': '__main__', '__file__': argv[0], '__builtins__': builtins}
    status = 0
    try:
        sys.argv = argv
        if stdin is not None:
            with open(stdin, 'rb') as f:
                sys.stdin = io.TextIOWrapper(io.BytesIO(f.read()), encoding='utf-8', errors='surrogateescape')
        else:
            sys.stdin = io.TextIOWrapper(io.BytesIO(b''), encoding='utf-8')
        sys.stdout = text
        sys.stderr = text if stderr == 'merge' else (io.StringIO() if stderr == 'drop' else sys.__stderr__)
        sys.path.insert(0, os.path.dirname(os.path.abspath(argv[0])))
        with open(argv[0], 'rb') as f:
            code = compile(f.read(), argv[0], 'exec')
        exec(code, scope)
    except SystemExit as e:
        if e.code is None:
            status = 0
        elif isinstance(e.code, int):
            status = e.code & 0xFF
        else:
            print(e.code, file=sys.stderr)
            status = 1
    except BaseException:  # the script's failure is its exit status, as python3's own
        traceback.print_exc(file=sys.stderr)
        status = 1
    finally:
        try:
            sys.stdout.flush()
        except Exception:
            pass
        sys.argv, sys.stdin, sys.stdout, sys.stderr, sys.path[:] = saved
        # What the script left open (sockets, files) closes as it would at
        # its process's end.
        scope.clear()
        gc.collect()
    return status, out.getvalue()


def leave_with_parent():
    """Ends this server when the test process is gone without closing the
    link (killed at its time limit), also while a script runs."""
    parent = os.getppid()

    def watch():
        while os.getppid() == parent:
            time.sleep(0.5)
        os._exit(1)

    threading.Thread(target=watch, daemon=True).start()


def main():
    leave_with_parent()
    link = socket.socket(fileno=100)
    reader = link.makefile('rb')
    while True:
        header = reader.readline()
        if not header:
            return 0
        payload = reader.read(int(header))
        fields = payload.split(b'\0')
        folder = fields[0].decode('utf-8', 'surrogateescape')
        command = fields[1].decode('utf-8', 'surrogateescape')
        parsed = parse(command)
        if parsed is None or not os.path.isfile(parsed[0][0]):
            link.sendall(b'F\n')
            continue
        os.environ.clear()
        for entry in fields[2:]:
            if b'=' in entry:
                key, value = entry.split(b'=', 1)
                os.environb[key] = value
        os.chdir(folder)
        status, data = run(*parsed)
        link.sendall(b'%d %d\n' % (status, len(data)) + data)


if __name__ == '__main__':
    sys.exit(main())
