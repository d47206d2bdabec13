import { memo } from 'react';
import { fileUrl } from '../../bridge';
import { cls } from '../../frame/cls';
import type { ScenePlacement } from '../model/constants';
import { formatSeconds } from '../model/formatSeconds';
import { storedNote } from '../model/player';
import type { ProjectScene } from '../model/project';

export interface SceneCardProps {
  scene: ProjectScene;
  /** The file of the picture to show; null while a small copy is being made. */
  picture: string | null;
  canvasWidth: number;
  canvasHeight: number;
  placement: ScenePlacement;
  ms: number;
  /** The time the file will store, when it differs from `ms` (a GIF keeps hundredths). */
  stored: number;
  excluded: boolean;
  selected: boolean;
  current: boolean;
  dragged: boolean;
  dropBefore: boolean;
  dropAfter: boolean;
  /** The flag button: leaves the scene (or the selection it is part of) out, or puts it back. */
  onFlag: (sceneId: string) => void;
  /** A double click on the picture: the same for this scene alone. */
  onFlagOne: (sceneId: string) => void;
  onTime: (sceneId: string, button: HTMLButtonElement) => void;
}

/**
 * A card with a rough image of where its picture sits on the canvas. Memoised, with
 * plain values and steady callbacks: a long strip renders again only the cards whose
 * look changed, not all of them on every step of playback.
 */
export const SceneCard = memo(function SceneCard(props: SceneCardProps) {
  const { scene, canvasWidth, canvasHeight, placement, ms, stored, excluded } = props;
  const wide = canvasWidth >= canvasHeight;
  return (
    <div
      className={cls(
        'scene-card',
        excluded && 'is-out',
        props.selected && 'is-selected',
        props.current && 'is-current',
        props.dragged && 'is-dragged',
        props.dropBefore && 'is-drop-before',
        props.dropAfter && 'is-drop-after',
      )}
      data-scene={scene.id}
    >
      <div className="card-picture" onDoubleClick={() => props.onFlagOne(scene.id)}>
        <div
          className={cls('card-canvas', wide ? 'is-wide' : 'is-tall')}
          style={{ aspectRatio: `${canvasWidth} / ${canvasHeight}` }}
        >
          {props.picture !== null && (
            <img
              src={fileUrl(props.picture)}
              alt=""
              draggable={false}
              loading="lazy"
              style={{ transform: `translate(${placement.x * 100}%, ${placement.y * 100}%) scale(${placement.scale})` }}
            />
          )}
        </div>
        <button type="button" className="card-flag" onClick={() => props.onFlag(scene.id)}>
          {excluded ? '다시 넣기' : '빼기'}
        </button>
      </div>
      <button
        type="button"
        className={cls('card-time', stored !== ms && 'is-rounded')}
        title={stored !== ms ? storedNote(ms, stored) : undefined}
        onClick={(e) => props.onTime(scene.id, e.currentTarget)}
      >
        {formatSeconds(stored)} ✎
      </button>
      {scene.width > 0 && scene.height > 0 && (
        <span className="card-size">
          {scene.width}×{scene.height}
        </span>
      )}
    </div>
  );
});
