export function PlayPauseIcon({ playing, size = 14 }: { playing: boolean; size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 16 16" aria-hidden="true" focusable="false" fill="currentColor">
      {playing ? (
        <>
          <rect x="3" y="2" width="4" height="12" rx="1" />
          <rect x="9" y="2" width="4" height="12" rx="1" />
        </>
      ) : (
        <polygon points="4,2.4 13.2,8 4,13.6" />
      )}
    </svg>
  );
}
