import { useEffect, useState } from 'react';
import { getBridge } from '../bridge';
import { AnimationWorkspace } from '../animation/AnimationWorkspace';
import { ThumbnailWorkspace } from '../thumbnail/ThumbnailWorkspace';
import { BannerStrip } from './BannerStrip';
import { cls } from './cls';
import { StoreNotice } from './StoreNotice';
import { UpdateToast } from './UpdateToast';
import { watchUpdates } from './updateWatcher';
import { WorkspaceBoundary } from './WorkspaceBoundary';

type Tab = 'thumbnail' | 'gif';

const TABS: { id: Tab; label: string }[] = [
  { id: 'thumbnail', label: '썸네일 변환' },
  { id: 'gif', label: 'GIF 편집' },
];

export function App() {
  const [tab, setTab] = useState<Tab>('thumbnail');
  const update = watchUpdates();
  useBrowserDropGuard();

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
              onClick={() => setTab(t.id)}
            >
              {t.label}
            </button>
          ))}
        </div>
        <UpdateToast update={update} />
      </header>
      <StoreNotice />
      <main className="app-body">
        {/* Both workspaces live for the whole session; the hidden one keeps its state. */}
        <section className="workspace" data-workspace="thumbnail" hidden={tab !== 'thumbnail'}>
          <WorkspaceBoundary slot="thumbnail">
            <ThumbnailWorkspace active={tab === 'thumbnail'} />
          </WorkspaceBoundary>
        </section>
        <section className="workspace" data-workspace="gif" hidden={tab !== 'gif'}>
          <WorkspaceBoundary slot="animation">
            <AnimationWorkspace active={tab === 'gif'} />
          </WorkspaceBoundary>
        </section>
      </main>
      <BannerStrip />
    </div>
  );
}

/**
 * A browser given a dropped file would navigate to it and throw away everything the
 * user has set up; in the browser host drops carry no paths anyway, so refuse them.
 */
function useBrowserDropGuard() {
  useEffect(() => {
    if (getBridge().kind !== 'http') return;
    const refuse = (e: DragEvent) => {
      if (e.dataTransfer?.types.includes('Files')) e.preventDefault();
    };
    window.addEventListener('dragover', refuse);
    window.addEventListener('drop', refuse);
    return () => {
      window.removeEventListener('dragover', refuse);
      window.removeEventListener('drop', refuse);
    };
  }, []);
}
