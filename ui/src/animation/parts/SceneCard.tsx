import type { PointerEvent } from 'react';
import { fileUrl } from '../../bridge';
import { cls } from '../../frame/cls';
import type { ScenePlacement, Size } from '../model/constants';
import { formatSeconds } from '../model/formatSeconds';
import type { ProjectScene } from '../model/project';

export interface SceneCardProps {
  scene: ProjectScene;
  canvas: Size;
  placement: ScenePlacement;
  ms: number;
  excluded: boolean;
  selected: boolean;
  current: boolean;
  dragged: boolean;
  dropBefore: boolean;
  dropAfter: boolean;
  onPointerDown: (e: PointerEvent<HTMLDivElement>) => void;
  onPointerMove: (e: PointerEvent<HTMLDivElement>) => void;
  onPointerUp: (e: PointerEvent<HTMLDivElement>) => void;
  onPointerCancel: (e: PointerEvent<HTMLDivElement>) => void;
  onToggleOut: () => void;
  onToggleOne: () => void;
  onTime: (button: HTMLButtonElement) => void;
}

/** A card with a rough image of where its picture sits on the canvas. */
export function SceneCard(props: SceneCardProps) {
  const { scene, canvas, placement, ms, excluded } = props;
  const wide = canvas.width >= canvas.height;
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
      onPointerDown={props.onPointerDown}
      onPointerMove={props.onPointerMove}
      onPointerUp={props.onPointerUp}
      onPointerCancel={props.onPointerCancel}
    >
      <div className="card-picture" onDoubleClick={props.onToggleOne}>
        <div
          className={cls('card-canvas', wide ? 'is-wide' : 'is-tall')}
          style={{ aspectRatio: `${canvas.width} / ${canvas.height}` }}
        >
          <img
            src={fileUrl(scene.thumb)}
            alt=""
            draggable={false}
            loading="lazy"
            style={{ transform: `translate(${placement.x * 100}%, ${placement.y * 100}%) scale(${placement.scale})` }}
          />
        </div>
        <button type="button" className="card-flag" onClick={props.onToggleOut}>
          {excluded ? '다시 넣기' : '빼기'}
        </button>
      </div>
      <button type="button" className="card-time" onClick={(e) => props.onTime(e.currentTarget)}>
        {formatSeconds(ms)} ✎
      </button>
      {scene.width > 0 && scene.height > 0 && (
        <span className="card-size">
          {scene.width}×{scene.height}
        </span>
      )}
    </div>
  );
}
