/** The shared progress track; an unknown or zero total shows an empty track. */
export function ProgressBar({ done, total, label }: { done: number; total: number; label?: string }) {
  const ratio = total > 0 ? Math.min(1, Math.max(0, done / total)) : 0;
  return (
    <div
      className="progress"
      role="progressbar"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={total}
      aria-valuenow={done}
    >
      <div className="progress-fill" style={{ width: ratio * 100 + '%' }} />
    </div>
  );
}
