// The core's events over HTTP: a server-sent event stream read through fetch, so that the
// request can carry the token as a header (EventSource cannot send one).

export interface StreamEvent {
  name: string;
  data: string;
}

/** Cuts a server-sent event stream into events, across chunk boundaries; comments are dropped. */
export class EventStreamParser {
  private pending = '';
  private name = '';
  private data: string[] = [];

  feed(chunk: string): StreamEvent[] {
    this.pending += chunk;
    const out: StreamEvent[] = [];
    let end: number;
    while ((end = this.pending.search(/\r\n|\r|\n/)) >= 0) {
      const line = this.pending.slice(0, end);
      const breakLength = this.pending.startsWith('\r\n', end) ? 2 : 1;
      // A lone "\r" at the end of a chunk may be the first half of "\r\n".
      if (breakLength === 1 && this.pending[end] === '\r' && end === this.pending.length - 1) break;
      this.pending = this.pending.slice(end + breakLength);
      this.line(line, out);
    }
    return out;
  }

  private line(line: string, out: StreamEvent[]) {
    if (line === '') {
      if (this.data.length > 0) out.push({ name: this.name || 'message', data: this.data.join('\n') });
      this.name = '';
      this.data = [];
      return;
    }
    if (line.startsWith(':')) return;
    const colon = line.indexOf(':');
    const field = colon < 0 ? line : line.slice(0, colon);
    let value = colon < 0 ? '' : line.slice(colon + 1);
    if (value.startsWith(' ')) value = value.slice(1);
    if (field === 'event') this.name = value;
    else if (field === 'data') this.data.push(value);
  }
}

export interface FollowOptions {
  fetch: typeof fetch;
  url: string;
  headers: Record<string, string>;
  onEvent: (event: StreamEvent) => void;
  /** Wait before opening the stream again after it ended or failed. */
  retryMs?: number;
}

/** Keeps the event stream open for the page's lifetime, opening it again whenever it ends. */
export function followEvents(opts: FollowOptions): void {
  const retryMs = opts.retryMs ?? 2000;
  const run = async () => {
    for (;;) {
      try {
        const res = await opts.fetch(opts.url, { headers: opts.headers, credentials: 'omit', cache: 'no-store' });
        if (res.ok && res.body) {
          const parser = new EventStreamParser();
          const decoder = new TextDecoder();
          const reader = res.body.getReader();
          for (;;) {
            const { value, done } = await reader.read();
            if (done) break;
            for (const event of parser.feed(decoder.decode(value, { stream: true }))) opts.onEvent(event);
          }
        }
      } catch {
        // The server went or the stream broke: try again below, as EventSource would.
      }
      await new Promise((resolve) => setTimeout(resolve, retryMs));
    }
  };
  void run();
}
