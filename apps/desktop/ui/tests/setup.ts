import { cleanup, configure } from '@testing-library/react';
import { afterEach, vi } from 'vitest';

// Waiting for the screen to change may take long on a busy machine.
configure({ asyncUtilTimeout: 10_000 });

// The window's frame watchdog stays off in unit tests: on a busy machine a slow frame is no stalled
// window, and its notes would land among the calls a test records. Its own tests drive FrameWatch.
vi.mock(import('../src/commands/frameWatch'), async (original) => ({
  ...(await original()),
  startFrameWatch: () => {},
}));

// jsdom draws nothing on a canvas; without this it reports every attempt as an error.
HTMLCanvasElement.prototype.getContext = () => null;

afterEach(() => {
  cleanup();
  delete window.velkoraShell;
  window.localStorage.clear();
  delete document.documentElement.dataset.theme;
});
