import { ANIMATION_PAD_COLOR, type ScenePlacement, type Size } from '../model/constants';
import { placeScene } from '../model/placement';
import { pictureSize, type Picture } from './pictureCache';

/**
 * Paints one scene on the drawing surface the way the build paints it on the canvas:
 * the build's own rectangle, scaled from canvas to surface pixels. The preview stands
 * in for the full picture, stretched to the rectangle the full picture would fill.
 * A picture that failed to load leaves the surface as it was.
 */
export function drawScene(
  surface: HTMLCanvasElement,
  img: Picture,
  scene: Size,
  canvas: Size,
  placement: ScenePlacement,
): boolean {
  const natural = pictureSize(img);
  if (natural.width === 0) return false;
  const ctx = surface.getContext('2d');
  if (!ctx) return false;
  const picture = scene.width > 0 && scene.height > 0 ? scene : natural;
  const at = placeScene(picture, canvas, placement);
  const sx = surface.width / canvas.width;
  const sy = surface.height / canvas.height;
  ctx.fillStyle = ANIMATION_PAD_COLOR;
  ctx.fillRect(0, 0, surface.width, surface.height);
  ctx.imageSmoothingEnabled = true;
  ctx.imageSmoothingQuality = 'high';
  ctx.drawImage(img, at.left * sx, at.top * sy, at.width * sx, at.height * sy);
  return true;
}
