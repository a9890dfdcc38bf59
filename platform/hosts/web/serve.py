#!/usr/bin/env python3
"""Serves the folder of a web edition's page on 127.0.0.1 (docs/web.md).

    python3 serve.py [--port N] [--dir FOLDER]

Port 0 (the default) takes a free one; the address is printed on the first
line. A file that has FILE.br or FILE.gz beside it goes out as that, with
its Content-Encoding, when the browser accepts it; .wasm goes out as
application/wasm, which the browser needs to compile it while it loads.
"""

import argparse
import http.server
import os
import sys
import urllib.parse

TYPES = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.wasm': 'application/wasm',
    '.webmanifest': 'application/manifest+json',
    '.json': 'application/json',
    '.png': 'image/png',
    '.css': 'text/css; charset=utf-8',
    '.py': 'text/plain; charset=utf-8',
}
ENCODINGS = (('br', '.br'), ('gzip', '.gz'))


def accepted(header):
    """The codings an Accept-Encoding header allows (q=0 refuses one)."""
    out = set()
    for part in (header or '').split(','):
        name, _, params = part.strip().partition(';')
        q = 1.0
        for p in params.split(';'):
            k, _, v = p.strip().partition('=')
            if k == 'q':
                try:
                    q = float(v)
                except ValueError:
                    q = 0.0
        if name and q > 0:
            out.add(name.lower())
    return out


class Handler(http.server.BaseHTTPRequestHandler):
    # HTTP/1.1: connections kept open, and browsers keep and revalidate copies.
    protocol_version = 'HTTP/1.1'
    # The headers and the body go out as two writes; with Nagle's algorithm
    # the body would wait for the browser's delayed acknowledgement of the
    # headers (some 40 ms a file on a kept connection).
    disable_nagle_algorithm = True
    root = '.'
    quiet = False

    def resolve(self):
        """The file the request names inside the folder, or None."""
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        if '\0' in path:
            return None
        if path.endswith('/'):
            path += 'index.html'
        full = os.path.realpath(os.path.join(self.root, path.lstrip('/')))
        root = os.path.realpath(self.root)
        if full != root and not full.startswith(root + os.sep):
            return None
        return full if os.path.isfile(full) else None

    def send(self, head_only):
        name = self.resolve()
        if name is None:
            self.send_error(404)
            return
        ext = os.path.splitext(name)[1].lower()
        sent, coding = name, None
        allowed = accepted(self.headers.get('Accept-Encoding'))
        for c, suffix in ENCODINGS:
            if c in allowed and os.path.isfile(name + suffix):
                sent, coding = name + suffix, c
                break
        st = os.stat(sent)
        tag = f'"{st.st_mtime_ns:x}-{st.st_size:x}-{coding or "id"}"'
        if tag in [t.strip() for t in self.headers.get('If-None-Match', '').split(',')]:
            self.send_response(304)  # the browser's copy is this one: nothing to send again
            self.send_header('ETag', tag)
            self.send_header('Vary', 'Accept-Encoding')
            self.end_headers()
            return
        with open(sent, 'rb') as f:
            data = f.read()
        self.send_response(200)
        self.send_header('ETag', tag)
        self.send_header('Content-Type', TYPES.get(ext, 'application/octet-stream'))
        if coding:
            self.send_header('Content-Encoding', coding)
        self.send_header('Vary', 'Accept-Encoding')
        self.send_header('Cache-Control', 'no-cache')  # every visit asks; the service worker keeps copies
        self.send_header('Content-Length', str(len(data)))
        self.end_headers()
        if not head_only:
            self.wfile.write(data)

    def do_GET(self):  # noqa: N802 (the library's name)
        self.send(False)

    def do_HEAD(self):  # noqa: N802
        self.send(True)

    def log_message(self, fmt, *args):
        if not self.quiet:
            super().log_message(fmt, *args)


def main(argv=None):
    here = os.path.dirname(os.path.abspath(__file__))
    p = argparse.ArgumentParser(description="Serves a web edition's page on 127.0.0.1.")
    p.add_argument('--port', type=int, default=0, help='the port (default: a free one)')
    p.add_argument('--dir', default=here, help='the page\'s folder (default: this file\'s)')
    p.add_argument('--quiet', action='store_true', help='no line for each request')
    args = p.parse_args(argv)
    Handler.root = args.dir
    Handler.quiet = args.quiet
    server = http.server.ThreadingHTTPServer(('127.0.0.1', args.port), Handler)
    print(f'http://127.0.0.1:{server.server_address[1]}/', flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    server.server_close()
    return 0


if __name__ == '__main__':
    sys.exit(main())
