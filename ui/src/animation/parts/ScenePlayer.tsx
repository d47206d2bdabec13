import { useEffect, useLayoutEffect, useMemo, useRef, useState, type PointerEvent } from 'react';
import { IconButton } from '../../frame/IconButton';
import { AxisCentreIcon, FitIcon } from '../../frame/icons';
import { Tooltip } from '../../frame/Tooltip';
import { dialogOpen, ownsSpace, useWindowKey } from '../../frame/keys';
import { DEFAULT_PLACEMENT, type ScenePlacement } from '../model/constants';
import { formatSeconds } from '../model/formatSeconds';
import { clampPlacement, coverZoom, isCoverFitted } from '../model/placement';
import type { AnimationFormat } from '../model/buildRequest';
import { startPlayback } from '../model/playback';
import { drawnPixels, movedEnough, playerPictureSide, scenesAhead, storedDelay, surfaceSize, wheelZoom } from '../model/player';
import { effectiveSize, keptScenes, sceneDelay, scenePlacement, setAllowOutside, setPlacement, type AnimationProject, type ProjectScene } from '../model/project';
import type { ProjectEdit } from './hooks/useProjectStore';
import { drawScene } from './drawScene';
import { PlayPauseIcon } from './PlayPauseIcon';
import { PlayerTrack } from './PlayerTrack';
import { usePictureCache, type Picture } from './pictureCache';
import { SceneZoomControl } from './SceneZoomControl';
import { useFitInside } from './useFitInside';

export interface ScenePlayerProps {
  project: AnimationProject;
  /** The file's format: the player plays the delays it will store. */
  format: AnimationFormat;
  active: boolean;
  currentId: string | null;
  setCurrentId: (id: string) => void;
  playing: boolean;
  setPlaying: (playing: boolean | ((was: boolean) => boolean)) => void;
  edit: ProjectEdit;
  gesture: () => ProjectEdit;
}

interface Press {
  pointerId: number;
  x: number;
  y: number;
  start: ScenePlacement;
  /** The drag's own edit, from its first move on. */
  drag: ProjectEdit | null;
}

const PLAYER_TIP =
  '저장을 누르면 실제로 만들어질 모습입니다. 크기, 여백, 뺀 장면, 장면별 시간이 모두 반영됩니다. 아래 재생 버튼이나 스페이스바로 재생하고 멈춥니다. 그림은 사진을 끌어 옮기는 자리라 눌러도 재생되지 않습니다.';
const OUTSIDE_TIP =
  "켜면 사진을 GIF 영역보다 크게 키우거나 밖으로 밀어낼 수 있습니다. 영역을 벗어난 부분은 잘려 나갑니다. 켠 뒤에는 그림을 끌어 옮기고, 옆의 +, − 나 마우스 휠로 크기를 바꿉니다. 끄면 사진 전체가 영역 안에 들어오게 되돌립니다.";
const FIT_TIP =
  "이 장면의 사진을 키워 GIF 영역을 빈자리 없이 채웁니다. 영역을 벗어난 부분은 잘려 나가고, '영역 벗어나기' 도 함께 켜집니다. 한 번 더 누르면 원래대로 돌아갑니다.";

export function ScenePlayer(props: ScenePlayerProps) {
  const { project, format, active, currentId, setCurrentId, playing, setPlaying, edit, gesture } = props;
  const kept = useMemo(() => keptScenes(project), [project]);
  const times = useMemo(() => kept.map((s) => storedDelay(sceneDelay(project, s), format)), [project, kept, format]);
  const total = useMemo(() => times.reduce((a, b) => a + b, 0), [times]);
  const canvas = effectiveSize(project);
  const surface = surfaceSize(canvas);
  const found = kept.findIndex((s) => s.id === currentId);
  const index = found < 0 ? 0 : found;
  const current = kept[index] ?? null;
  const placement = current ? scenePlacement(project, current.id) : DEFAULT_PLACEMENT;
  const cover = current ? coverZoom(current, canvas.width, canvas.height) : 1;
  const fitted = isCoverFitted(cover, placement);

  const pictures = usePictureCache();
  const surfaceRef = useRef<HTMLCanvasElement>(null);
  const stageRef = useRef<HTMLDivElement>(null);
  const shown = useFitInside(stageRef, surface);
  // The drawing has the pixels the screen shows, not more: a large canvas shown in a small
  // window is filled and scaled at the size it is seen.
  const pixels = drawnPixels(surface, shown, window.devicePixelRatio || 1);
  const [scrubbing, setScrubbing] = useState(false);
  const press = useRef<Press | null>(null);

  // Each scene is drawn from a copy no larger than it shows on the drawing.
  const sideOf = (scene: ProjectScene) => playerPictureSide(scene, canvas, pixels, scenePlacement(project, scene.id));
  const side = current ? sideOf(current) : null;

  // Drawn whenever the picture, the surface or the placement changes, and when the surface
  // comes back after every scene was left out; waits for the picture, showing the scene
  // meanwhile from a copy of another length where one is kept (a zoom that needs more pixels).
  const hasScenes = kept.length > 0;
  const sceneKey = current ? `${current.id}|${current.thumb}|${current.width}x${current.height}` : '';
  useLayoutEffect(() => {
    const el = surfaceRef.current;
    // While playback runs it draws, ahead of what the workspace has heard.
    if (!el || !current || looping.current) return;
    const paint = (img: Picture | null) => {
      if (img && drawScene(el, img, current, canvas, placement)) el.dataset.drawn = current.id;
    };
    if (pictures.get(current.thumb, side).settled === undefined) paint(pictures.standIn(current.thumb));
    return pictures.whenReady(current.thumb, side, paint);
  }, [hasScenes, sceneKey, side, pixels.width, pixels.height, canvas.width, canvas.height, placement.scale, placement.x, placement.y]);

  // The scenes playback reaches within the next second or so are fetched and decoded while
  // this one is on show.
  const ahead = kept.length > 1 ? Array.from({ length: scenesAhead(times, index) }, (_, k) => kept[(index + k + 1) % kept.length]) : [];
  const aheadKey = ahead.map((s) => `${sideOf(s)}|${s.thumb}`).join('\n');
  useEffect(() => {
    for (const s of ahead) pictures.get(s.thumb, sideOf(s));
  }, [aheadKey]);

  // Playback runs apart from rendering (see model/playback): it draws each scene when it is
  // due, and the workspace hears of the scene on show now and then, and when it stops. It
  // reads the project as it is at each step. A hidden workspace plays nothing.
  const time = times[index] ?? 0;
  const latest = useRef({ kept, times, project, canvas, pixels });
  latest.current = { kept, times, project, canvas, pixels };
  const looping = useRef(false);
  // The scene the workspace was last told of by playback, and the one it has now: a scene
  // picked while playing (a card, the track) stops playback there, not where it had got to.
  const told = useRef<string | null>(null);
  const currentNow = useRef(currentId);
  currentNow.current = currentId;
  const canPlay = playing && active && !scrubbing && kept.length > 1;
  const sideNow = (scene: ProjectScene) => {
    const { project, canvas, pixels } = latest.current;
    return playerPictureSide(scene, canvas, pixels, scenePlacement(project, scene.id));
  };
  // A layout effect: its end runs before this render's drawing, which then draws the scene
  // where playback left it, or with the placement that stopped it.
  useLayoutEffect(() => {
    const el = surfaceRef.current;
    if (!canPlay || !current || !el) return;
    // The scene on show before the one just drawn: a loop away from being shown again.
    let before: ProjectScene | null = current;
    const stop = startPlayback<ProjectScene>(current.id, {
      now: () => performance.now(),
      after: (ms, then) => {
        const timer = window.setTimeout(then, ms);
        return () => window.clearTimeout(timer);
      },
      scenes: () => latest.current,
      fetchAhead: (scenes) => {
        for (const scene of scenes) pictures.get(scene.thumb, sideNow(scene));
      },
      whenReady: (scene, then) => pictures.whenReady(scene.thumb, sideNow(scene), then),
      draw: (scene, picture) => {
        const { project, canvas } = latest.current;
        if (picture && drawScene(el, picture as Picture, scene, canvas, scenePlacement(project, scene.id))) el.dataset.drawn = scene.id;
        if (before) pictures.passed(before.thumb, sideNow(before));
        before = scene;
      },
      publish: (id) => {
        told.current = id;
        setCurrentId(id);
      },
    });
    looping.current = true;
    told.current = currentNow.current;
    return () => {
      looping.current = false;
      const shown = stop();
      if (currentNow.current === told.current) setCurrentId(shown);
    };
  }, [canPlay]);

  // New pixels (the window resized while playing) leave the drawing blank: the scene on show
  // is drawn again at once, not only when the next one is due.
  useLayoutEffect(() => {
    const el = surfaceRef.current;
    const id = el?.dataset.drawn;
    if (!el || !looping.current || !id) return;
    const { kept, project, canvas } = latest.current;
    const scene = kept.find((s) => s.id === id);
    if (!scene) return;
    const img = pictures.get(scene.thumb, sideNow(scene)).settled ?? pictures.standIn(scene.thumb);
    if (img) drawScene(el, img, scene, canvas, scenePlacement(project, scene.id));
  }, [pixels.width, pixels.height]);

  // Space plays and stops unless a focused control owns it: a focused button is pressed by
  // Space as everywhere else.
  useWindowKey((e) => {
    if (!active || (e.key !== ' ' && e.code !== 'Space') || e.repeat || ownsSpace(e.target) || dialogOpen()) return;
    e.preventDefault();
    setPlaying((was) => !was);
  }, true);

  // Wheel steps can come faster than renders; each must build on the one before.
  const placed = useRef(placement);
  placed.current = placement;
  const place = (p: ScenePlacement, tag = '', by: ProjectEdit = edit) => {
    if (!current) return;
    const id = current.id;
    placed.current = clampPlacement(p);
    by((project) => setPlacement(project, id, p), tag);
  };
  const zoomTo = (zoom: number) => {
    if (!current) return;
    setPlaying(false);
    place({ ...placed.current, scale: zoom }, 'zoom:' + current.id);
  };
  const centre = (axis: 'x' | 'y') => {
    setPlaying(false);
    place({ ...placement, [axis]: 0 });
  };
  const toggleFit = () => {
    setPlaying(false);
    const fit = gesture();
    if (!fitted && !project.allowOutside) fit((project) => setAllowOutside(project, true));
    place(fitted ? DEFAULT_PLACEMENT : { scale: cover, x: 0, y: 0 }, '', fit);
  };

  // The wheel needs a listener that may cancel scrolling, which React's is not.
  const wheel = useRef<(e: WheelEvent) => void>(() => {});
  wheel.current = (e) => {
    if (!project.allowOutside || !current) return;
    e.preventDefault();
    zoomTo(wheelZoom(placed.current.scale, e.deltaX, e.deltaY));
  };
  useEffect(() => {
    const el = surfaceRef.current;
    if (!el) return;
    const listener = (e: WheelEvent) => wheel.current(e);
    el.addEventListener('wheel', listener, { passive: false });
    return () => el.removeEventListener('wheel', listener);
  }, [hasScenes]);

  const pointerDown = (e: PointerEvent<HTMLCanvasElement>) => {
    if (!current || e.button !== 0) return;
    e.currentTarget.setPointerCapture?.(e.pointerId);
    press.current = { pointerId: e.pointerId, x: e.clientX, y: e.clientY, start: placement, drag: null };
    if (project.allowOutside) setPlaying(false);
  };
  const pointerMove = (e: PointerEvent<HTMLCanvasElement>) => {
    const p = press.current;
    if (!p || p.pointerId !== e.pointerId || !project.allowOutside || !current) return;
    const dx = e.clientX - p.x;
    const dy = e.clientY - p.y;
    if (!p.drag) {
      if (!movedEnough(dx, dy)) return;
      p.drag = gesture();
    }
    const r = e.currentTarget.getBoundingClientRect();
    place({ scale: p.start.scale, x: p.start.x + dx / r.width, y: p.start.y + dy / r.height }, '', p.drag);
  };
  const pointerEnd = (e: PointerEvent<HTMLCanvasElement>) => {
    if (press.current?.pointerId === e.pointerId) press.current = null;
  };

  const isDefault = placement.scale === 1 && placement.x === 0 && placement.y === 0;

  return (
    <div className="panel scene-player">
      <div className="panel-head">
        <Tooltip text={PLAYER_TIP}>
          <h2 className="panel-title">재생 미리보기</h2>
        </Tooltip>
        <div className="panel-actions player-tools">
          <IconButton
            tip="이 장면의 사진을 좌우 한가운데로 옮깁니다. 크기는 그대로입니다."
            label="가로 가운데 정렬"
            icon={<AxisCentreIcon axis="x" />}
            disabled={!current || placement.x === 0}
            onClick={() => centre('x')}
          />
          <IconButton
            tip="이 장면의 사진을 위아래 한가운데로 옮깁니다. 크기는 그대로입니다."
            label="세로 가운데 정렬"
            icon={<AxisCentreIcon axis="y" />}
            disabled={!current || placement.y === 0}
            onClick={() => centre('y')}
          />
          <IconButton
            tip={fitted ? '맞추기 전 크기로 되돌립니다.' : FIT_TIP}
            label={fitted ? '맞추기 전 크기로 되돌리기' : '영역 맞추기'}
            icon={<FitIcon />}
            on={fitted}
            disabled={!current || cover <= 1.001}
            onClick={toggleFit}
          />
          <Tooltip text={OUTSIDE_TIP}>
            <label className="check">
              <input
                type="checkbox"
                checked={project.allowOutside}
                onChange={(e) => {
                  const on = e.target.checked;
                  edit((project) => setAllowOutside(project, on));
                }}
              />
              영역 벗어나기
            </label>
          </Tooltip>
          {project.allowOutside && current && (
            <>
              <SceneZoomControl zoom={placement.scale} onChange={zoomTo} />
              <Tooltip text="이 장면의 사진 크기·위치를 처음 상태로 되돌립니다.">
                <button
                  type="button"
                  className="chip chip-small"
                  disabled={isDefault}
                  onClick={() => place(DEFAULT_PLACEMENT)}
                >
                  ↺ 초기화
                </button>
              </Tooltip>
            </>
          )}
          <span className="canvas-size dim">
            {canvas.width}×{canvas.height}
          </span>
        </div>
      </div>
      <div className="player-stage" ref={stageRef}>
        {kept.length === 0 ? (
          <p className="dim">남겨 둔 장면이 없습니다. 아래에서 전부 다시 넣기를 눌러 주세요.</p>
        ) : (
          <canvas
            ref={surfaceRef}
            className={'player-surface' + (project.allowOutside ? ' is-movable' : '')}
            width={pixels.width}
            height={pixels.height}
            style={{ width: shown.width, height: shown.height }}
            onPointerDown={pointerDown}
            onPointerMove={pointerMove}
            onPointerUp={pointerEnd}
            onPointerCancel={pointerEnd}
          />
        )}
      </div>
      <div className="player-bar">
        <button
          type="button"
          className="btn btn-icon"
          aria-label={playing ? '멈추기 (스페이스바)' : '재생 (스페이스바)'}
          disabled={kept.length < 2}
          onClick={(e) => {
            e.currentTarget.blur();
            setPlaying((was) => !was);
          }}
        >
          <PlayPauseIcon playing={playing} />
        </button>
        <PlayerTrack times={times} current={index} onPick={(i) => setCurrentId(kept[i].id)} onScrubbing={setScrubbing} />
        <span className="player-position">
          {kept.length === 0 ? '0장' : `${index + 1}/${kept.length}장, ${formatSeconds(time)} · 전체 ${formatSeconds(total)}`}
        </span>
      </div>
    </div>
  );
}
