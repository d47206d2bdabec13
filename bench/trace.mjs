// The browser's own trace of a page (what ran on its thread, when each request went and came),
// for the benches that can keep one with TRACE=file.

import { writeFileSync } from 'node:fs';

// TRACE_JS=1 also samples the page's script (which function ran); the sampling slows the
// traced run, so its figures are not comparable with untraced ones.
export const JS_SAMPLES = process.env.TRACE_JS ? ',disabled-by-default-v8.cpu_profiler' : '';
const CATEGORIES = 'devtools.timeline,disabled-by-default-devtools.timeline,blink,loading,netlog,v8.execute' + JS_SAMPLES;

/** Starts tracing `page`; the returned function ends it and writes the trace to `file`. */
export async function startTrace(page, file) {
  const cdp = await page.context().newCDPSession(page);
  const events = [];
  cdp.on('Tracing.dataCollected', (e) => events.push(...e.value));
  await cdp.send('Tracing.start', { categories: CATEGORIES, transferMode: 'ReportEvents' });
  return async () => {
    const finished = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
    await cdp.send('Tracing.end');
    await finished;
    writeFileSync(file, JSON.stringify({ traceEvents: events }));
    console.log(`trace: ${file} (${events.length} events)`);
  };
}
