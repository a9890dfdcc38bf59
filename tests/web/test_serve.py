"""The page's own server (platform/hosts/web/serve.py): which file and coding
each request gets, the content types, revalidation, and nothing outside the
folder (run by ctest: python3 -m unittest test_serve)."""

import http.client
import importlib.util
import os
import tempfile
import threading
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location(
    'serve', os.path.join(HERE, '..', '..', 'platform', 'hosts', 'web', 'serve.py'))
serve = importlib.util.module_from_spec(spec)
spec.loader.exec_module(serve)


class ServeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        root = os.path.join(cls.tmp.name, 'page')
        os.makedirs(os.path.join(root, 'issue'))
        files = {
            'index.html': b'<p>page', 'index.html.gz': b'GZ-index', 'index.html.br': b'BR-index',
            'kvx-mag.wasm': b'\0asm', 'kvx-mag.wasm.gz': b'GZ-wasm',
            'issue/kvx-mag.zar': b'zar', 'manifest.webmanifest': b'{}',
        }
        for name, data in files.items():
            with open(os.path.join(root, name), 'wb') as f:
                f.write(data)
        with open(os.path.join(cls.tmp.name, 'secret'), 'wb') as f:
            f.write(b'outside')
        serve.Handler.root = root
        serve.Handler.quiet = True
        cls.server = serve.http.server.ThreadingHTTPServer(('127.0.0.1', 0), serve.Handler)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.server.server_close()
        cls.tmp.cleanup()

    def get(self, path, headers=None, method='GET'):
        c = http.client.HTTPConnection('127.0.0.1', self.server.server_address[1], timeout=10)
        c.request(method, path, headers=headers or {})
        r = c.getresponse()
        body = r.read()
        c.close()
        return r, body

    def test_codings_and_types(self):
        cases = [
            # path, Accept-Encoding, status, body, Content-Encoding, Content-Type
            ('/', 'gzip, br', 200, b'BR-index', 'br', 'text/html; charset=utf-8'),
            ('/index.html', 'gzip', 200, b'GZ-index', 'gzip', 'text/html; charset=utf-8'),
            ('/index.html', 'br;q=0, gzip;q=0.5', 200, b'GZ-index', 'gzip', 'text/html; charset=utf-8'),
            ('/index.html', '', 200, b'<p>page', None, 'text/html; charset=utf-8'),
            ('/index.html', 'identity', 200, b'<p>page', None, 'text/html; charset=utf-8'),
            ('/kvx-mag.wasm', 'br, gzip', 200, b'GZ-wasm', 'gzip', 'application/wasm'),
            ('/kvx-mag.wasm?x=1', 'br', 200, b'\0asm', None, 'application/wasm'),
            ('/issue/kvx-mag.zar', 'gzip', 200, b'zar', None, 'application/octet-stream'),
            ('/manifest.webmanifest', '', 200, b'{}', None, 'application/manifest+json'),
        ]
        for path, accept, status, body, coding, ctype in cases:
            with self.subTest(path=path, accept=accept):
                r, got = self.get(path, {'Accept-Encoding': accept} if accept else {})
                self.assertEqual((r.status, got), (status, body))
                self.assertEqual(r.getheader('Content-Encoding'), coding)
                self.assertEqual(r.getheader('Content-Type'), ctype)
                self.assertEqual(r.getheader('Vary'), 'Accept-Encoding')

    def test_head_sends_no_body(self):
        r, body = self.get('/index.html', method='HEAD')
        self.assertEqual((r.status, body, r.getheader('Content-Length')), (200, b'', '7'))  # b'<p>page'

    def test_a_copy_the_browser_has_is_not_sent_again(self):
        r, _ = self.get('/index.html', {'Accept-Encoding': 'br'})
        tag = r.getheader('ETag')
        again, body = self.get('/index.html', {'Accept-Encoding': 'br', 'If-None-Match': tag})
        self.assertEqual((again.status, body), (304, b''))
        other, body = self.get('/index.html', {'Accept-Encoding': 'gzip', 'If-None-Match': tag})
        self.assertEqual((other.status, body), (200, b'GZ-index'))  # another coding is another copy

    def test_nothing_outside_the_folder(self):
        for path in ['/../secret', '/%2e%2e/secret', '/issue/../../secret', '/missing', '/issue/', '/x%00y']:
            with self.subTest(path=path):
                r, body = self.get(path)
                self.assertEqual(r.status, 404)
                self.assertNotIn(b'outside', body)


if __name__ == '__main__':
    unittest.main()
