import { sendNote } from './call';
import { STALL_MS, STALL_NOTE_MS } from './limits';
import { recordStall } from './stats';

/**
 * Counts the stalls of the window: gaps between two animation frames of more than 100 ms while
 * the page is visible. The first frame after a change of visibility is not compared with a
 * frame from before it.
 */
export class FrameWatch {
  private lastFrame = 0;

  constructor(private readonly isVisible: () => boolean) {}

  onFrame(timestamp: number): void {
    if (this.lastFrame > 0 && this.isVisible()) {
      const gap = timestamp - this.lastFrame;
      if (gap > STALL_MS) {
        recordStall(gap);
        if (gap > STALL_NOTE_MS) sendNote(`подвисание окна ${Math.round(gap)} мс`);
      }
    }
    this.lastFrame = timestamp;
  }

  onVisibilityChange(): void {
    this.lastFrame = 0;
  }
}

let started = false;

/** Starts the page's frame watchdog once; later calls do nothing. It runs until the page unloads. */
export function startFrameWatch(): void {
  if (started) return;
  started = true;
  const watch = new FrameWatch(() => document.visibilityState === 'visible');
  document.addEventListener('visibilitychange', () => watch.onVisibilityChange());
  const tick = (timestamp: number) => {
    watch.onFrame(timestamp);
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
}
