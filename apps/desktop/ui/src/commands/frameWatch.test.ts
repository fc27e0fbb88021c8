import { beforeEach, describe, expect, it } from 'vitest';
import { MockBackend } from '../../tests/mock/backend';
import { FrameWatch } from './frameWatch';
import { stallStats, takeCallSummary } from './stats';

let backend: MockBackend;

beforeEach(() => {
  takeCallSummary();
  backend = new MockBackend().install();
});

describe('frame watchdog', () => {
  it.each([
    { gap: 100, stalls: 0, notes: [] },
    { gap: 150, stalls: 1, notes: [] },
    { gap: 260, stalls: 1, notes: ['подвисание окна 260 мс'] },
  ])('a gap of $gap ms counts $stalls stalls', ({ gap, stalls, notes }) => {
    const watch = new FrameWatch(() => true);
    watch.onFrame(1000);
    watch.onFrame(1000 + gap);
    expect(stallStats.count).toBe(stalls);
    expect(backend.notes).toEqual(notes);
  });

  it('does not count the time the page was hidden, nor frames while hidden', () => {
    let visible = true;
    const watch = new FrameWatch(() => visible);
    watch.onFrame(1000);
    visible = false;
    watch.onVisibilityChange();
    watch.onFrame(2000);
    watch.onFrame(30_000);
    visible = true;
    watch.onVisibilityChange();
    watch.onFrame(61_000);
    watch.onFrame(61_016);
    expect(stallStats.count).toBe(0);
    expect(backend.notes).toEqual([]);
  });

  it('compares nothing with the very first frame', () => {
    const watch = new FrameWatch(() => true);
    watch.onFrame(5000);
    expect(stallStats.count).toBe(0);
  });
});
