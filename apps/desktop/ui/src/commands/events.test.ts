import { describe, expect, it, vi } from 'vitest';
import { MockBackend } from '../../tests/mock/backend';
import { listenEvent } from './events';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('listenEvent', () => {
  it('hands payloads on until the subscription ends', async () => {
    const backend = new MockBackend().install();
    const seen = vi.fn();
    const stop = listenEvent('menu', seen);
    await settle();
    backend.emit('menu', 'save-as');
    stop();
    backend.emit('menu', 'open');
    expect(seen.mock.calls).toEqual([['save-as']]);
    expect(backend.listeners('menu')).toBe(0);
  });

  it('ends a subscription that is stopped before the bridge confirmed it', async () => {
    const backend = new MockBackend().install();
    const seen = vi.fn();
    const stop = listenEvent('ocr-progress', seen);
    stop();
    await settle();
    backend.emit('ocr-progress', {});
    expect(seen).not.toHaveBeenCalled();
    expect(backend.listeners('ocr-progress')).toBe(0);
  });

  it('does nothing outside the program window', async () => {
    const stop = listenEvent('menu', vi.fn());
    await settle();
    expect(stop).not.toThrow();
  });
});
