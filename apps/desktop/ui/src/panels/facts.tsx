/** The rows of the inspector: a key and its value, and a progress bar. */

export function Fact({ label, value, title }: { label: string; value: string; title?: string }) {
  return (
    <div className="prop">
      <span className="k">{label}</span>
      <span className="v" title={title}>
        {value}
      </span>
    </div>
  );
}

/** A bar filled to `value` out of `max` (empty when there is nothing to do). */
export function Progress({ value, max }: { value: number; max: number }) {
  const percent = max > 0 ? (100 * value) / max : 0;
  return (
    <div className="bar" role="progressbar" aria-valuenow={value} aria-valuemin={0} aria-valuemax={max}>
      <div className="i" style={{ width: `${percent}%` }} />
    </div>
  );
}
