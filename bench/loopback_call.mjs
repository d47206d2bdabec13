// One command call to a running program in browser mode, on a connection of its own.
import { request } from 'node:http';

/** Resolves { ok } (never rejects): ok when the answer is 200 and says ok. */
export function invoke({ port, token }, message, timeout) {
  return new Promise((resolve) => {
    const body = JSON.stringify(message);
    const req = request(
      { host: '127.0.0.1', port, path: '/api/invoke', method: 'POST', agent: false, timeout,
        headers: { Host: `127.0.0.1:${port}`, 'Content-Type': 'application/json', 'X-Quillo-Token': token, 'Content-Length': Buffer.byteLength(body) } },
      (res) => {
        let text = '';
        res.on('data', (d) => (text += d));
        res.on('end', () => resolve({ ok: res.statusCode === 200 && text.includes('"ok":true') }));
      },
    );
    req.on('timeout', () => req.destroy(new Error('timeout')));
    req.on('error', () => resolve({ ok: false }));
    req.end(body);
  });
}
