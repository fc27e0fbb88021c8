import { describe, expect, it } from 'vitest';
import { moveHighlight, placePopover } from './popoverPlacement';

const WINDOW = { width: 1000, height: 700 };
const MENU = { width: 200, height: 150 };

describe('placePopover', () => {
  it.each([
    { name: 'at the anchor', anchor: { x: 100, y: 50 }, alignRight: false, at: { x: 100, y: 50 } },
    { name: 'right edge at the anchor', anchor: { x: 500, y: 50 }, alignRight: true, at: { x: 300, y: 50 } },
    { name: 'held 6 px from the right', anchor: { x: 950, y: 50 }, alignRight: false, at: { x: 794, y: 50 } },
    { name: 'held 6 px from the left', anchor: { x: 100, y: 50 }, alignRight: true, at: { x: 6, y: 50 } },
    { name: 'fits exactly above the bottom margin', anchor: { x: 0, y: 544 }, alignRight: false, at: { x: 6, y: 544 } },
    { name: 'above the anchor near the bottom', anchor: { x: 10, y: 545 }, alignRight: false, at: { x: 10, y: 395 } },
    { name: 'never above the top margin', anchor: { x: 10, y: 100 }, alignRight: false, menu: { width: 200, height: 650 }, at: { x: 10, y: 6 } },
    { name: 'wider than the window keeps its start', anchor: { x: 10, y: 10 }, alignRight: false, menu: { width: 1200, height: 10 }, at: { x: 6, y: 10 } },
  ])('$name', ({ anchor, alignRight, menu, at }) => {
    expect(placePopover(anchor, menu ?? MENU, WINDOW, alignRight)).toEqual(at);
  });
});

describe('moveHighlight', () => {
  const abc = [true, false, true];

  it('cycles over the enabled entries', () => {
    const down = [moveHighlight(abc, -1, 1)];
    for (let i = 0; i < 3; i += 1) down.push(moveHighlight(abc, down[down.length - 1], 1));
    expect(down).toEqual([0, 2, 0, 2]);
    expect(moveHighlight(abc, -1, -1)).toBe(2);
    expect(moveHighlight(abc, 0, -1)).toBe(2);
  });

  it('finds nothing without an enabled entry', () => {
    expect(moveHighlight([false, false], -1, 1)).toBe(-1);
    expect(moveHighlight([], -1, -1)).toBe(-1);
  });
});
