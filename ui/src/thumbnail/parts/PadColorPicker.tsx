import { useRef } from 'react';
import { Tooltip } from '../../frame/Tooltip';

interface EyeDropperResult {
  sRGBHex: string;
}
type EyeDropperCtor = new () => { open: () => Promise<EyeDropperResult> };

/** The web view's colour sampler, where it has one. */
function eyeDropper(): EyeDropperCtor | undefined {
  return (window as unknown as { EyeDropper?: EyeDropperCtor }).EyeDropper;
}

export function PadColorPicker({ color, onChange }: { color: string; onChange: (color: string) => void }) {
  const input = useRef<HTMLInputElement>(null);
  const chooser = () => input.current?.click();
  const sample = async () => {
    const Dropper = eyeDropper();
    if (!Dropper) return chooser();
    try {
      const picked = await new Dropper().open();
      if (/^#[0-9a-f]{6}$/i.test(picked.sRGBHex)) onChange(picked.sRGBHex.toLowerCase());
    } catch {
      // A cancelled pick changes nothing.
    }
  };
  return (
    <span className="pad-picker">
      <Tooltip text="사진 밖으로 삐져나온 자리를 채울 색입니다. 누르면 색 고르기 창이 열립니다.">
        <button type="button" className="pad-swatch" aria-label="여백색" style={{ background: color }} onClick={chooser} />
      </Tooltip>
      <input ref={input} className="pad-input" type="color" value={color} tabIndex={-1} aria-hidden="true" onChange={(e) => onChange(e.target.value)} />
      <Tooltip text="스포이드입니다. 누른 뒤 화면의 아무 곳이나 클릭하면 그 색을 그대로 씁니다.">
        <button type="button" className="btn btn-icon" aria-label="스포이드로 색 찍기" onClick={sample}>
          <svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true">
            <path d="M10.5 2.5l3 3-1.5 1.5-1-1-5.5 5.5-2.5 1 1-2.5 5.5-5.5-1-1z" fill="none" stroke="currentColor" strokeWidth="1.3" strokeLinejoin="round" />
          </svg>
        </button>
      </Tooltip>
    </span>
  );
}
