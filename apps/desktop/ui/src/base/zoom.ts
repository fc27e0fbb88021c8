import type { ZoomSetting } from './types';

/** The percentages that zooming in and out steps through. */
export const ZOOM_STEPS = [25, 33, 50, 67, 75, 90, 100, 125, 150, 175, 200, 300, 400] as const;

const start = (zoom: ZoomSetting, effective: number) => (typeof zoom === 'number' ? zoom : effective);

/** The next larger step, or 400; from "fit" and "page" it starts at the effective zoom. */
export function zoomInFrom(zoom: ZoomSetting, effective: number): number {
  const from = start(zoom, effective);
  return ZOOM_STEPS.find((step) => step > from + 0.5) ?? ZOOM_STEPS[ZOOM_STEPS.length - 1];
}

/** The next smaller step, or 25. */
export function zoomOutFrom(zoom: ZoomSetting, effective: number): number {
  const from = start(zoom, effective);
  return [...ZOOM_STEPS].reverse().find((step) => step < from - 0.5) ?? ZOOM_STEPS[0];
}
