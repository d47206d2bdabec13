// Small line drawings in the current text colour.

export function AxisCentreIcon({ axis, size = 16 }: { axis: 'x' | 'y'; size?: number }) {
  // Drawn for "x" (vertical centre line, horizontal bars) and turned a quarter for "y".
  return (
    <svg width={size} height={size} viewBox="0 0 16 16" aria-hidden="true" focusable="false">
      <g transform={axis === 'y' ? 'rotate(90 8 8)' : undefined}>
        <line x1="8" y1="0.5" x2="8" y2="15.5" stroke="currentColor" strokeWidth="1" strokeDasharray="2 1.5" />
        <rect x="2" y="3.5" width="12" height="3.5" rx="1" fill="currentColor" />
        <rect x="4.5" y="9.5" width="7" height="3.5" rx="1" fill="currentColor" />
      </g>
    </svg>
  );
}

export function FitIcon({ size = 16 }: { size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 16 16" aria-hidden="true" focusable="false">
      <rect x="1.5" y="1.5" width="13" height="13" rx="3" fill="none" stroke="currentColor" strokeWidth="1.3" />
      <rect x="6" y="4" width="4" height="8" rx="0.8" fill="currentColor" />
    </svg>
  );
}

export function PictureIcon({ size = 34 }: { size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 34 34" aria-hidden="true" focusable="false">
      <rect x="3" y="5" width="28" height="24" rx="4" fill="none" stroke="currentColor" strokeWidth="2" />
      <circle cx="12" cy="13" r="3" fill="currentColor" />
      <path d="M5 27l8-8 5 5 5-6 8 9z" fill="currentColor" />
    </svg>
  );
}
