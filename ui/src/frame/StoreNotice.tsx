import { useState, useSyncExternalStore } from 'react';
import { storeNotice, watchStoreNotice } from './storage';

/** Says once, at the top of the window, that kept work could not all be read or saved. */
export function StoreNotice() {
  const notice = useSyncExternalStore(watchStoreNotice, storeNotice);
  const [dismissed, setDismissed] = useState<string | null>(null);
  if (notice === null || notice === dismissed) return null;
  return (
    <div className="store-notice" role="alert">
      <span className="store-notice-text">{notice}</span>
      <button type="button" className="btn btn-ghost" onClick={() => setDismissed(notice)}>
        닫기
      </button>
    </div>
  );
}
