import { useState } from 'react';
import { IMAGE_EXTENSIONS, pickImageFiles, probeImages, type ImageInfo } from '../bridge';
import { ClearAllButton } from '../frame/ClearAllButton';
import { EmptyDropPanel } from '../frame/EmptyDropPanel';
import { PictureIcon } from '../frame/icons';
import { watchFileDrops } from '../frame/watchFileDrops';

export function ThumbnailWorkspace({ active }: { active: boolean }) {
  const [photos, setPhotos] = useState<ImageInfo[]>([]);
  const [error, setError] = useState<string | null>(null);

  const add = async (paths: string[]) => {
    const known = new Set(photos.map((p) => p.path));
    const fresh = paths.filter((p) => !known.has(p));
    if (fresh.length === 0) return;
    try {
      const infos = await probeImages(fresh);
      setError(null);
      setPhotos((list) => [...list, ...infos.filter((i) => !list.some((p) => p.path === i.path))]);
    } catch (e) {
      setError(String(e));
    }
  };

  const pick = async () => {
    try {
      await add(await pickImageFiles());
    } catch (e) {
      setError(String(e));
    }
  };

  const hovering = watchFileDrops(add, IMAGE_EXTENSIONS, active);

  if (photos.length === 0) {
    return (
      <EmptyDropPanel
        hovering={hovering}
        icon={<PictureIcon />}
        title="채널 썸네일 만들기"
        sub={
          <>
            사진을 고르면 판매채널마다 맞는 크기로 잘라 저장합니다
            <br />
            여러 장을 한 번에 넣어도 됩니다
          </>
        }
        onPick={pick}
        error={error}
      />
    );
  }

  return (
    <div className={'panel photo-list' + (hovering ? ' is-hovering' : '')}>
      <div className="panel-head">
        <h2 className="panel-title">사진 목록</h2>
        <div className="panel-actions">
          <ClearAllButton
            title="사진 목록 비우기"
            tip="목록의 사진을 모두 뺍니다. 사진 파일은 지워지지 않습니다."
            question={
              <>
                <b>사진 {photos.length}장</b>을 목록에서 모두 뺄까요?
              </>
            }
            note="잡아 둔 크롭 영역과 밝기 조절도 함께 사라집니다."
            onClear={() => setPhotos([])}
          />
          <button type="button" className="btn" onClick={pick}>
            + 추가
          </button>
        </div>
      </div>
      <ul className="photo-rows">
        {photos.map((p) => (
          <li key={p.path} className={'photo-row' + (p.error ? ' is-unreadable' : '')} title={p.error ?? undefined}>
            <span className="photo-name">{p.name}</span>
            <span className="dim">{p.error ? '읽기 실패' : p.width + '×' + p.height}</span>
          </li>
        ))}
      </ul>
      {error && <div className="result-box warn">{error}</div>}
    </div>
  );
}
