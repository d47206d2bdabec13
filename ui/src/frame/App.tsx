import { useState } from 'react';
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

export function App() {
  const [tab, setTab] = useState<Tab>('thumbnail');
  const update = watchUpdates();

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
      <DropStatusBar />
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
