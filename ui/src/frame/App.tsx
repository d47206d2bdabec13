import { useEffect, useState } from 'react';
import { AnimationWorkspace } from '../animation/AnimationWorkspace';
import { ThumbnailWorkspace } from '../thumbnail/ThumbnailWorkspace';
import { BannerStrip } from './BannerStrip';
import { cls } from './cls';
import { DropStatusBar } from './DropStatusBar';
import { StoreNotice } from './StoreNotice';
import { UpdateToast } from './UpdateToast';
import { watchUpdates } from './updateWatcher';
import { WorkspaceBoundary } from './WorkspaceBoundary';

type Tab = 'thumbnail' | 'gif';

const TABS: { id: Tab; label: string }[] = [
  { id: 'thumbnail', label: '썸네일 변환' },
  { id: 'gif', label: 'GIF 편집' },
];

/** Runs `then` once the page has painted what it has now; answers a function that stops it. */
function afterPaint(then: () => void): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  if (typeof requestAnimationFrame !== 'function') {
    timer = setTimeout(then, 0);
    return () => clearTimeout(timer);
  }
  // A frame callback runs just before the paint; a task it starts runs after it.
  const frame = requestAnimationFrame(() => (timer = setTimeout(then, 0)));
  return () => {
    cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
}

export function App() {
  const [tab, setTab] = useState<Tab>('thumbnail');
  const update = watchUpdates();
  // The hidden workspace is drawn once the shown one has been painted (or once it is shown):
  // restoring a long kept project there would otherwise hold back the first sight of the one
  // the seller sees. A workspace once drawn stays.
  const [drawnTabs, setDrawnTabs] = useState<ReadonlySet<Tab>>(() => new Set([tab]));
  useEffect(() => afterPaint(() => setDrawnTabs(new Set(TABS.map((t) => t.id)))), []);
  const show = (t: Tab) => {
    setTab(t);
    setDrawnTabs((was) => (was.has(t) ? was : new Set([...was, t])));
  };
  const drawn = (t: Tab) => drawnTabs.has(t);

  return (
    <div className="app">
      <header className="app-header">
        <div className="tabs" role="tablist">
          {TABS.map((t) => (
            <button
              key={t.id}
              type="button"
              role="tab"
              aria-selected={tab === t.id}
              className={cls('tab', tab === t.id && 'is-active')}
              onClick={() => show(t.id)}
            >
              {t.label}
            </button>
          ))}
        </div>
        <UpdateToast update={update} />
      </header>
      <StoreNotice />
      <DropStatusBar />
      <main className="app-body">
        {/* Both workspaces live for the whole session once drawn; the hidden one keeps its state. */}
        <section className="workspace" data-workspace="thumbnail" hidden={tab !== 'thumbnail'}>
          {drawn('thumbnail') && (
            <WorkspaceBoundary slot="thumbnail">
              <ThumbnailWorkspace active={tab === 'thumbnail'} />
            </WorkspaceBoundary>
          )}
        </section>
        <section className="workspace" data-workspace="gif" hidden={tab !== 'gif'}>
          {drawn('gif') && (
            <WorkspaceBoundary slot="animation">
              <AnimationWorkspace active={tab === 'gif'} />
            </WorkspaceBoundary>
          )}
        </section>
      </main>
      <BannerStrip />
    </div>
  );
}
