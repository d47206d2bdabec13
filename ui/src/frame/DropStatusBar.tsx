import { useEffect, useState } from 'react';
import { DROP_STATUS_EVENT, listen, type DropStatus } from '../bridge';

/**
 * In the browser host a drop's files travel to the core before any workspace sees them:
 * says how far that is, and why a drop was refused.
 */
export function DropStatusBar() {
  const [status, setStatus] = useState<DropStatus>({ receiving: null, error: null });
  useEffect(() => listen(DROP_STATUS_EVENT, (payload) => setStatus(payload as DropStatus)), []);
  const { receiving, error } = status;
  if (receiving) {
    return (
      <div className="drop-status" role="status">
        놓은 파일 받는 중… {receiving.done}/{receiving.total}
      </div>
    );
  }
  if (!error) return null;
  return (
    <div className="store-notice" role="alert">
      <span className="store-notice-text">{error}</span>
      <button type="button" className="btn btn-ghost" onClick={() => setStatus({ receiving: null, error: null })}>
        닫기
      </button>
    </div>
  );
}
