// The size each preview card shows for the shown photo: asked of the core one card at a time once
// the edits have settled, remembered per photo, channel and edit state, so going back to an
// earlier crop or photo shows its size at once and a drag never queues a request per frame.
import type { OutputSize, OutputSizeRequest } from '../../bridge';
import { ceilingText } from './ceiling';
import { buildExportRequest } from './exportRequest';
import type { PhotoEntry } from './photoEntry';
import type { ChannelPreset } from './presets';
import type { AnimSave } from './settings';

/** Quiet time after the last edit before the core is asked. */
export const SETTLE_MS = 400;
/** Answers remembered; a seller's session touches far fewer photo, channel and edit states. */
export const REMEMBERED = 300;

export type SizeAnswer = { size: OutputSize } | { error: string };

export interface WantedSize {
  key: string;
  request: OutputSizeRequest;
}

/** The request for one card, built as the export builds its request, so the estimate is of the same file. */
export function sizeRequest(photo: PhotoEntry, channel: ChannelPreset, padColor: string, animSave: AnimSave): WantedSize {
  const whole = buildExportRequest([photo], [channel], { outDir: '', naming: 'prefix', padColor, animSave });
  const request: OutputSizeRequest = { item: whole.items[0], channel: whole.channels[0], padColor, animFormat: animSave };
  // The channel's name changes no pixel: renaming a channel keeps its answers.
  return { key: JSON.stringify({ ...request, channel: { ...request.channel, name: '' } }), request };
}

/** "약 420KB", in the thousands marketplaces state their limits in. */
export function estimateText(bytes: number): string {
  if (bytes >= 1_000_000) return `약 ${(bytes / 1_000_000).toFixed(1)}MB`;
  if (bytes >= 1000) return `약 ${Math.round(bytes / 1000)}KB`;
  return `약 ${bytes}B`;
}

export interface CardSize {
  text: string;
  /** The file would not fit the channel's ceiling: the export of it would fail. */
  over: boolean;
  tip: string | null;
}

/** What a card shows for its answer; null while unknown, for a moving animation, or when the core could not tell. */
export function cardSize(answer: SizeAnswer | undefined, maxBytes: number | undefined): CardSize | null {
  // A host that answered nothing is treated as one that could not tell.
  if (!answer || 'error' in answer || answer.size?.bytes == null) return null;
  const { size } = answer;
  const text = estimateText(size.bytes!);
  if (!size.fits) {
    const limit = maxBytes ? ceilingText(maxBytes) : '';
    return { text, over: true, tip: size.problem ?? `최대 용량 ${limit}에 맞출 수 없습니다.` };
  }
  if (size.palette) return { text, over: false, tip: '최대 용량에 맞추려고 256색 PNG로 저장됩니다.' };
  return { text, over: false, tip: null };
}

/**
 * Asks the core for the wanted sizes one at a time, SETTLE_MS after the wanted list last changed;
 * a change while one is being worked out waits for that answer (still kept under its key) and then
 * goes on with the new list.
 */
export class SizeEstimates {
  private readonly answers = new Map<string, SizeAnswer>();
  private wanted: WantedSize[] = [];
  private settled: WantedSize[] = [];
  private timer: ReturnType<typeof setTimeout> | null = null;
  private busy = false;
  private stopped = false;

  constructor(
    private readonly ask: (request: OutputSizeRequest) => Promise<OutputSize>,
    private readonly onAnswer: () => void,
  ) {}

  want(list: WantedSize[]): void {
    this.wanted = list;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    if (list.every((w) => this.answers.has(w.key))) return;
    this.timer = setTimeout(() => {
      this.timer = null;
      this.settled = this.wanted;
      void this.work();
    }, SETTLE_MS);
  }

  answer(key: string): SizeAnswer | undefined {
    return this.answers.get(key);
  }

  stop(): void {
    this.stopped = true;
    if (this.timer !== null) clearTimeout(this.timer);
  }

  private async work(): Promise<void> {
    if (this.busy) return;
    this.busy = true;
    try {
      for (;;) {
        const next = this.settled.find((w) => !this.answers.has(w.key));
        if (!next || this.stopped) return;
        let answer: SizeAnswer;
        try {
          answer = { size: await this.ask(next.request) };
        } catch (e) {
          answer = { error: e instanceof Error ? e.message : String(e) };
        }
        this.remember(next.key, answer);
        if (!this.stopped) this.onAnswer();
      }
    } finally {
      this.busy = false;
    }
  }

  private remember(key: string, answer: SizeAnswer): void {
    this.answers.delete(key);
    this.answers.set(key, answer);
    if (this.answers.size > REMEMBERED) this.answers.delete(this.answers.keys().next().value!);
  }
}
