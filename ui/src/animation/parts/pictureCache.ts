import { useRef } from 'react';
import { fileUrl } from '../../bridge';

/**
 * Preview pictures by path, loaded once and kept, so stepping through a long project
 * decodes each preview once and the next scene can be fetched ahead of time.
 */
export function usePictureCache(): (path: string) => HTMLImageElement {
  const pictures = useRef(new Map<string, HTMLImageElement>());
  return (path: string) => {
    let img = pictures.current.get(path);
    if (!img) {
      img = new Image();
      img.decoding = 'async';
      img.src = fileUrl(path);
      pictures.current.set(path, img);
    }
    return img;
  };
}

/** Runs `then` once the picture has loaded or failed (at once when it already has). */
export function whenSettled(img: HTMLImageElement, then: () => void): () => void {
  if (img.complete) {
    then();
    return () => {};
  }
  img.addEventListener('load', then, { once: true });
  img.addEventListener('error', then, { once: true });
  return () => {
    img.removeEventListener('load', then);
    img.removeEventListener('error', then);
  };
}
