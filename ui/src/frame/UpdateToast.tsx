import type { UpdateView } from './updateWatcher';
import './updateToast.css';

/** The update prompt in the header; nothing at all while idle. */
export function UpdateToast({ update }: { update: UpdateView }) {
  if (update.stage === 'idle') return null;
  return (
    <div className="update-toast" role="status">
      {update.stage === 'found' && (
        <>
          <div className="update-title">
            <span>업데이트 하시겠습니까?</span>
            <button type="button" className="update-close" aria-label="닫기" onClick={update.dismiss}>
              ✕
            </button>
          </div>
          <div className="update-line">
            새 버전 {update.currentVersion ? update.currentVersion + ' → ' : ''}
            {update.version}
          </div>
          <div className="update-actions">
            <button type="button" className="btn" onClick={update.dismiss}>
              나중에
            </button>
            <button type="button" className="btn btn-primary" onClick={update.install}>
              지금 업데이트
            </button>
          </div>
        </>
      )}
      {update.stage === 'downloading' && (
        <>
          <div className="update-title">업데이트 내려받는 중</div>
          <div
            className="progress"
            role="progressbar"
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={update.percent}
          >
            <div className="progress-fill" style={{ width: update.percent + '%' }} />
          </div>
          <div className="update-line">{update.percent}%</div>
        </>
      )}
      {update.stage === 'ready' && <div className="update-title">설치를 마쳤습니다. 곧 다시 시작합니다</div>}
      {update.stage === 'failed' && (
        <>
          <div className="update-title">
            <span>업데이트에 실패했습니다</span>
            <button type="button" className="update-close" aria-label="닫기" onClick={update.dismiss}>
              ✕
            </button>
          </div>
          {update.error && <div className="update-error">{update.error}</div>}
          <div className="update-actions">
            <button type="button" className="btn btn-primary" onClick={update.install}>
              다시 시도
            </button>
          </div>
        </>
      )}
    </div>
  );
}
