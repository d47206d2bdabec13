import { useState } from 'react';
import {
  PHOTO_EXTENSIONS,
  extensionOf,
  loadGif,
  loadImages,
  pickImageFiles,
  type AnimationSource,
} from '../bridge';
import { EmptyDropPanel } from '../frame/EmptyDropPanel';
import { PictureIcon } from '../frame/icons';
import { watchFileDrops } from '../frame/watchFileDrops';

const DROP_EXTENSIONS = ['gif', ...PHOTO_EXTENSIONS];

export function AnimationWorkspace({ active }: { active: boolean }) {
  const [sources, setSources] = useState<AnimationSource[]>([]);
  const [busy, setBusy] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);

  const add = async (paths: string[]) => {
    if (paths.length === 0 || busy) return;
    const gifs = paths.filter((p) => extensionOf(p) === 'gif');
    const photos = paths.filter((p) => extensionOf(p) !== 'gif');
    setError(null);
    try {
      for (const gif of gifs) {
        setBusy('GIF 읽는 중…');
        const src = await loadGif(gif);
        setSources((list) => [...list, src]);
      }
      if (photos.length > 0) {
        setBusy('사진 ' + photos.length + '장 읽는 중…');
        const src = await loadImages(photos);
        setSources((list) => [...list, src]);
      }
    } catch (e) {
      setError(String(e));
    } finally {
      setBusy(null);
    }
  };

  const pick = async () => {
    try {
      await add(await pickImageFiles());
    } catch (e) {
      setError(String(e));
    }
  };

  const hovering = watchFileDrops(add, DROP_EXTENSIONS, active);
  const scenes = sources.reduce((n, s) => n + s.frames.length, 0);

  if (scenes === 0) {
    return (
      <EmptyDropPanel
        hovering={hovering}
        icon={<PictureIcon />}
        title="움직이는 GIF 만들기"
        sub={
          <>
            사진 여러 장을 고르면 순서대로 이어 붙입니다
            <br />
            GIF 파일을 넣으면 편집할 수 있습니다
          </>
        }
        onPick={pick}
        busy={busy}
        error={error}
      />
    );
  }

  return (
    <div className={'panel' + (hovering ? ' is-hovering' : '')}>
      <div className="panel-head">
        <h2 className="panel-title">장면 {scenes}개</h2>
        <button type="button" className="btn" onClick={pick} disabled={busy !== null}>
          + 추가
        </button>
      </div>
      <ul className="photo-rows">
        {sources.map((s, i) => (
          <li key={i} className="photo-row">
            <span className="photo-name">{s.path}</span>
            <span className="dim">
              {s.width}×{s.height}, {s.frames.length}장
            </span>
          </li>
        ))}
      </ul>
      {busy && <p className="dim">{busy}</p>}
      {error && <div className="result-box warn">{error}</div>}
    </div>
  );
}
