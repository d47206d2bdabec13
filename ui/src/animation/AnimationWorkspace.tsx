import { useCallback, useState } from 'react';
import { PHOTO_EXTENSIONS, cancelWork, pickImageFiles, revealInFolder } from '../bridge';
import { ClearAllButton } from '../frame/ClearAllButton';
import { cls } from '../frame/cls';
import { EmptyDropPanel } from '../frame/EmptyDropPanel';
import { PictureIcon } from '../frame/icons';
import { watchFileDrops } from '../frame/watchFileDrops';
import './animation.css';
import { runBuild } from './parts/hooks/buildFlow';
import { loadFormat, storeFormat } from './model/formatStore';
import { useHistoryKeys } from '../frame/keys';
import type { AnimationFormat } from './model/buildRequest';
import {
  moveScene,
  newProject,
  removeSource,
  setDelays,
  setExcluded,
} from './model/project';
import { AnimationExportPanel } from './parts/AnimationExportPanel';
import { AnimationOptionsPanel } from './parts/AnimationOptionsPanel';
import { ScenePlayer } from './parts/ScenePlayer';
import { SceneStrip } from './parts/SceneStrip';
import { SourceFileList } from './parts/SourceFileList';
import { addFiles } from './parts/hooks/addFiles';
import { useLatestCallback } from './parts/hooks/useLatestCallback';
import { useProjectStore } from './parts/hooks/useProjectStore';

const DROP_EXTENSIONS = ['gif', ...PHOTO_EXTENSIONS];

export function AnimationWorkspace({ active }: { active: boolean }) {
  const store = useProjectStore();
  const { project, edit, gesture } = store;
  const [format, setFormat] = useState<AnimationFormat>(loadFormat);
  // Loading and building run side by side; each has its own text, the build's shown first.
  const [loading, setLoading] = useState<string | null>(null);
  const [building, setBuilding] = useState<string | null>(null);
  const [done, setDone] = useState<string[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [currentId, setCurrentId] = useState<string | null>(null);
  const [playing, setPlaying] = useState(false);

  const add = useCallback(
    (paths: string[]) => addFiles(paths, { edit: gesture(), setBusy: setLoading, setError, clearDone: () => setDone([]) }),
    [gesture],
  );
  const pick = async () => {
    try {
      await add(await pickImageFiles());
    } catch (e) {
      setError(String(e));
    }
  };
  const hovering = watchFileDrops(add, DROP_EXTENSIONS, active);

  useHistoryKeys(active, (which) => {
    if (!store[which]()) return false;
    setPlaying(false);
    return true;
  });

  // Steady callbacks: the panels are memoised, so a step of playback (a new current
  // scene) renders the player and the strip, not every panel of the workspace.
  const build = useLatestCallback(() =>
    runBuild(project, format, { setBuilding, setError, addDone: (path) => setDone((list) => [...list, path]) }),
  );
  // The build then fails with the core's "취소됨: …" sentence, shown like any other ending.
  const cancelBuild = useCallback(() => {
    setBuilding('취소하는 중…');
    cancelWork().catch(() => undefined);
  }, []);
  // A file manager that cannot be reached is the user's to know about, like any other failure.
  const reveal = useCallback((path: string) => {
    revealInFolder(path).catch((e: unknown) => setError(String(e)));
  }, []);
  const removeFile = useCallback((id: string) => edit((p) => removeSource(p, id)), [edit]);
  const setTitle = useCallback((title: string) => edit((p) => ({ ...p, title }), 'title'), [edit]);
  const chooseFormat = useCallback((f: AnimationFormat) => {
    setFormat(f);
    storeFormat(f);
  }, []);

  if (project.scenes.length === 0) {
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
        busy={loading}
        error={error}
      />
    );
  }

  const clearAll = () => {
    edit(newProject);
    setCurrentId(null);
    setPlaying(false);
    setDone([]);
    setError(null);
  };

  return (
    <div className={cls('anim-workspace', hovering && 'is-hovering')}>
      <div className="panel anim-files">
        <div className="panel-head">
          <h2 className="panel-title">
            파일 목록 <span className="anim-count">{project.sources.length}</span>
          </h2>
          <div className="panel-actions">
            <ClearAllButton
              title="파일 목록 비우기"
              tip="목록의 파일을 모두 뺍니다. 파일 자체는 지워지지 않습니다."
              question={
                <>
                  <b>파일 {project.sources.length}개</b>를 목록에서 모두 뺄까요?
                </>
              }
              note="이어 붙인 장면 순서와 시간 설정도 함께 사라집니다."
              onClear={clearAll}
            />
            <button type="button" className="btn btn-ghost" onClick={pick} disabled={building !== null}>
              + 추가
            </button>
          </div>
        </div>
        <SourceFileList sources={project.sources} onRemove={removeFile} />
      </div>
      <div className="anim-main">
        <ScenePlayer
          project={project}
          format={format}
          active={active}
          currentId={currentId}
          setCurrentId={setCurrentId}
          playing={playing}
          setPlaying={setPlaying}
          edit={edit}
          gesture={gesture}
        />
        <SceneStrip
          project={project}
          format={format}
          currentId={currentId}
          onCurrent={(id) => {
            setCurrentId(id);
            setPlaying(false);
          }}
          onExclude={(ids, out) => edit((p) => setExcluded(p, ids, out))}
          onDelay={(ids, ms) => edit((p) => setDelays(p, ids, ms))}
          onMove={(from, to) => edit((p) => moveScene(p, from, to))}
        />
      </div>
      <div className="anim-side">
        <AnimationOptionsPanel project={project} edit={edit} />
        <AnimationExportPanel
          project={project}
          onTitle={setTitle}
          format={format}
          onFormat={chooseFormat}
          busy={building ?? loading}
          done={done}
          error={error}
          onBuild={build}
          onCancel={building !== null ? cancelBuild : null}
          onReveal={reveal}
        />
      </div>
    </div>
  );
}
