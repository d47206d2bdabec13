// The legitimate client of bench/serve_load.mjs, in a thread of its own so that the attackers'
// work in the main thread (writing fixtures, pumping floods) never delays its calls or timing.
// Calls image_info every 100 ms until told to stop, then posts each call's latency.
import { parentPort, workerData } from 'node:worker_threads';
import { invoke } from './loopback_call.mjs';

const { server, picture, timeout } = workerData;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
let running = true;
parentPort.once('message', () => (running = false));

async function legitimateCall() {
  const started = performance.now();
  const { ok } = await invoke(server, { cmd: 'image_info', args: { paths: [picture] } }, timeout);
  const ms = performance.now() - started;
  return { ms: ok ? ms : Math.max(ms, timeout), ok };
}

const calls = [];
while (running) {
  const next = sleep(100);
  calls.push(legitimateCall());
  await next;
}
parentPort.postMessage(await Promise.all(calls));
