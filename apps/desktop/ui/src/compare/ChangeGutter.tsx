import { useLayoutEffect, useRef } from 'react';
import { bandAt, type ChangeBand } from './lineUp';

export const GUTTER_WIDTH = 28;

/** Fill colours of the bands by kind class; any other class is grey. */
export const BAND_FILL: Record<string, string> = {
  ins: 'rgba(26, 127, 75, 0.35)',
  del: 'rgba(198, 40, 40, 0.35)',
  rep: 'rgba(214, 140, 0, 0.38)',
  mov: 'rgba(37, 99, 235, 0.35)',
};
const OTHER_FILL = 'rgba(120, 120, 128, 0.35)';
const SELECTED_OUTLINE = 'rgba(0, 0, 0, 0.55)';

export interface ChangeGutterProps {
  bands: readonly ChangeBand[];
  height: number;
  onPick: (id: number) => void;
}

function drawBands(context: CanvasRenderingContext2D, bands: readonly ChangeBand[], height: number): void {
  const mid = GUTTER_WIDTH / 2;
  for (const band of bands) {
    if (Math.max(band.aBottom, band.bBottom) < 0 || Math.min(band.aTop, band.bTop) > height) continue;
    context.beginPath();
    context.moveTo(0, band.aTop);
    context.bezierCurveTo(mid, band.aTop, mid, band.bTop, GUTTER_WIDTH, band.bTop);
    context.lineTo(GUTTER_WIDTH, band.bBottom);
    context.bezierCurveTo(mid, band.bBottom, mid, band.aBottom, 0, band.aBottom);
    context.closePath();
    context.fillStyle = BAND_FILL[band.kind] ?? OTHER_FILL;
    context.fill();
    if (band.selected) {
      context.strokeStyle = SELECTED_OUTLINE;
      context.lineWidth = 1.5;
      context.stroke();
    }
  }
}

/**
 * The canvas between the panes that joins each change's place in A to its place in B, drawn
 * whole again whenever the bands or the height change, sharp at the device pixel ratio.
 */
export function ChangeGutter({ bands, height, onPick }: ChangeGutterProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const shownHeight = Math.max(1, height);

  useLayoutEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    const ratio = window.devicePixelRatio || 1;
    canvas.width = Math.round(GUTTER_WIDTH * ratio);
    canvas.height = Math.round(shownHeight * ratio);
    const context = canvas.getContext('2d');
    if (!context) return;
    context.setTransform(ratio, 0, 0, ratio, 0, 0);
    context.clearRect(0, 0, GUTTER_WIDTH, shownHeight);
    drawBands(context, bands, shownHeight);
  }, [bands, shownHeight]);

  return (
    <canvas
      ref={canvasRef}
      className="gutter"
      style={{ width: GUTTER_WIDTH, height: shownHeight, display: 'block' }}
      onClick={(event) => {
        const y = event.clientY - event.currentTarget.getBoundingClientRect().top;
        const id = bandAt(bands, y);
        if (id !== null) onPick(id);
      }}
    />
  );
}
